#pragma once

// The steps around the engine: straightening and splitting the ink, drawing it as the engine
// likes to see it, what each factoid asks of the engine, and the clean-up of what it read.
// Nothing here talks to the engine, so each step can be checked on its own.

#include "ink/ink_model.h"

#include <QImage>
#include <string>
#include <string_view>
#include <vector>

namespace quillchart::recognition {

// The lean of the writing in radians, positive when it leans right: the length-weighted
// median angle of the near-vertical pieces of the strokes. 0 for ink without such pieces.
double estimate_slant(const ink::Ink& ink);
// Shears the ink about its vertical centre so that writing leaning by `slant` stands upright.
ink::Ink remove_slant(const ink::Ink& ink, double slant);

// The lines of a page, top to bottom, each with its strokes left to right. Strokes are put on
// a line by where their middles lie, so ascenders, descenders and i-dots stay with their line.
std::vector<ink::Ink> split_lines(const ink::Ink& ink);

struct RenderOptions {
    // 96 dots per inch measured best; finer drawings read worse.
    double dpi = 96.0;
    // The thinnest line drawn, in pixels: a fine pen at 96 dpi is too thin to read.
    double min_pen_pixels = 2.0;
    double pen_scale = 1.0; // widens the pen's own width
    int margin = 12;        // white border in pixels
};

// Black ink on white, 8-bit grey, cropped to the ink with a margin. A null image for ink
// without points.
QImage render_for_recognition(const ink::Ink& ink, const RenderOptions& options = {});

// What the engine is told for a factoid and what is checked afterwards.
enum class TextFormat {
    free_text,
    digits,
    number,
    percent,
    date,
    time,
    telephone,
    postal_code,
    single_character,
    word_list,
};

struct FactoidProfile {
    std::string factoid;    // the canonical name
    bool dictionary = true; // the engine's English word lists
    std::string whitelist;  // characters the engine may read; empty for all
    bool single_character = false;
    bool remove_spaces = false;
    bool repair_digits = false;
    TextFormat format = TextFormat::free_text;
};

// Unknown factoids are read as "DEFAULT". "WORDLIST" (and any name the recogniser has a word
// list for) reads letters, apostrophes and hyphens for ranking against a lexicon.
FactoidProfile profile_for_factoid(std::string_view factoid);
// The factoids that have a profile of their own.
std::vector<std::string> known_factoids();

// Letters the engine confuses with digits, turned into those digits (O→0, l→1, S→5, ...).
// Other characters are kept.
std::string repair_digits(std::string_view text);
// Whether `text` is a well-formed value of the format (dates and times also in range).
bool is_well_formed(TextFormat format, std::string_view text);
// Single spaces between words, none at the ends; line breaks kept.
std::string tidy_spaces(std::string_view text);

// The profile's clean-up of one reading: spaces, digit repair.
std::string clean_reading(const FactoidProfile& profile, std::string_view text);

} // namespace quillchart::recognition
