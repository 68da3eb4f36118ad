#pragma once

// A small online reader for values written in digits and the separators "/ . %": the ink is
// cut into characters by its strokes (strokes over the same stretch of the line belong to one
// character; a dot stands alone), and each character is compared with written samples by the
// directions its strokes take in each part of the character's box. Its per-character
// likelihoods have the same form as the engine's steps, so the field rules rank values by
// both.

#include "ink/ink_model.h"
#include "ink/recognition_decoding.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillchart::recognition {

// The characters of one line: each the indices of its strokes, left to right.
std::vector<std::vector<std::size_t>> group_characters(const ink::Ink& line);

class StrokeReader {
public:
    static constexpr std::size_t cells = 5;      // per side of the character's box
    static constexpr std::size_t directions = 4; // stroke directions, without their sense
    using Features = std::array<float, cells * cells * directions + 1>;

    // The characters the reader knows: digits, '/', '.' and '%'.
    static const std::string& alphabet();

    // Learns `text` from a line written with it: kept only when the line falls into as many
    // characters as the text has. Returns whether it was kept.
    bool learn(const ink::Ink& line, const std::string& text);
    std::size_t samples() const { return samples_.size(); }

    // Steps for the line as the engine gives them (a gap, a character, a gap, ...), empty when
    // the line has a character the reader cannot place (letters joined into one stroke, a
    // character unlike any sample).
    CharacterSteps read(const ink::Ink& line) const;
    // The likelihood of each known character for one group of strokes of a line, most likely
    // first.
    std::vector<std::pair<char, double>> classify(const ink::Ink& line,
                                                  const std::vector<std::size_t>& group) const;

private:
    struct Sample {
        char character;
        Features features;
    };
    std::vector<std::pair<char, double>> classify_features(const Features& features) const;

    std::vector<Sample> samples_;
};

// A reader that learned from the Hershey stroke fonts written with the synthetic hand's
// variation (made once, on first use); null when the fonts are not installed.
std::shared_ptr<const StrokeReader> hershey_stroke_reader();

} // namespace quillchart::recognition
