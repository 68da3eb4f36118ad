#pragma once

// Test ink of our own: words written as pen strokes from the Hershey stroke fonts, with the
// variation real hands show (slant, size, a wobbling baseline, jitter, letters joined or
// printed, pressure) at three levels of care. The same text, style and seed always give the
// same strokes, so tests and the benchmark are repeatable.

#include "ink/ink_model.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillchart::recognition {

// Where Debian's hershey-fonts-data puts the fonts; QC_HERSHEY_FONTS overrides it.
std::filesystem::path hershey_font_directory();

// One font of the Hershey collection (.jhf): a polyline glyph for each printable ASCII
// character, in font units with y down and the baseline at y = 9.
class HersheyFont {
public:
    struct Glyph {
        int left = 0;
        int right = 0;
        std::vector<std::vector<std::pair<int, int>>> strokes;
    };

    // Throws std::runtime_error when the file cannot be read or is not a Hershey font.
    static HersheyFont load(const std::filesystem::path& file);

    // Null for characters the font lacks.
    const Glyph* glyph(char c) const;

private:
    std::map<char, Glyph> glyphs_;
};

enum class Neatness { neat, typical, sloppy };

const char* neatness_name(Neatness level);

struct WritingStyle {
    std::string font = "futural"; // file name without ".jhf": futural, rowmans, cursive, scripts
    Neatness neatness = Neatness::typical;
    // Joins the strokes of neighbouring letters where the font's connectors meet, as a pen
    // that is not lifted would; meant for the script fonts.
    bool joined = false;
    double cap_height = 600.0; // HIMETRIC, before the random change of size
    double pen_width = 53.0;   // HIMETRIC
    // Fixes the lean of the word (degrees, positive to the right) instead of drawing it at
    // random; each letter still varies around it.
    std::optional<double> slant_degrees;
};

// Three hands the benchmark writes with: block print and two joined scripts.
std::vector<WritingStyle> standard_styles(Neatness level);

// Safe to use from several threads at once.
class SyntheticHand {
public:
    // Reads fonts from `font_directory` as they are first asked for.
    explicit SyntheticHand(std::filesystem::path font_directory = hershey_font_directory());

    // One line of text written with its baseline at y = `baseline` from x = `left`.
    ink::Ink write(std::string_view text, const WritingStyle& style, std::uint32_t seed,
                   std::int32_t left = 500, std::int32_t baseline = 1200) const;
    // Several lines one under the other, `line_spacing` times the cap height apart.
    ink::Ink write_page(std::span<const std::string> lines, const WritingStyle& style,
                        std::uint32_t seed, double line_spacing = 2.2) const;

private:
    const HersheyFont& font(const std::string& name) const;

    std::filesystem::path directory_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, HersheyFont> fonts_;
};

} // namespace quillchart::recognition
