#pragma once

// Reading the engine's per-step character likelihoods against what a field allows. The engine
// reports, for each step across the drawing of a line, how likely each character is there and
// how likely the gap between characters; from those follow the likelihood of any given text
// (to rank word-list entries) and the most likely texts of a given shape (a 5-digit code,
// a date, two numbers and a slash), even where the engine's own first reading has a character
// too few or a slash read as a 1.

#include "ink/ink_recognizers.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillchart::recognition {

// The engine's steps over one drawing of one line. Characters outside ASCII are left out.
class CharacterSteps {
public:
    // One step: (character, likelihood) pairs as the engine gives them; an empty text is the gap.
    void add_step(const std::vector<std::pair<std::string, float>>& choices);

    std::size_t size() const { return gap_.size(); }
    bool empty() const { return gap_.empty(); }
    // The same steps with upper- and lower-case letters counted as one (held as lower case).
    CharacterSteps without_case() const;

    double character(std::size_t step, char c) const;
    double gap(std::size_t step) const { return gap_[step]; }

private:
    std::vector<std::array<float, 128>> characters_;
    std::vector<float> gap_;
};

// The natural logarithm of the likelihood that the steps spell `text` (any number of gaps
// around and between its characters, a character held over several steps). A character the
// engine did not list at a step counts as very unlikely there, not impossible.
double text_log_likelihood(const CharacterSteps& steps, std::string_view text);

// A shape of text: parts one after another, each a set of characters taken between `least`
// and `most` times (digits 1 to 3 times, then one slash, ...). A part's characters must differ
// from those of the part after it.
struct TextPattern {
    struct Part {
        std::string characters;
        int least = 1;
        int most = 1;
    };
    std::vector<Part> parts;

    bool matches(std::string_view text) const;
};

struct ScoredText {
    std::string text;
    double log_likelihood = 0.0;
    bool operator==(const ScoredText&) const = default;
};

// The most likely texts of the pattern's shape that `accept` allows, best first, at most
// `wanted`; found by a beam search over the steps (so very unlikely ones may be missed).
std::vector<ScoredText> decode_pattern(const CharacterSteps& steps, const TextPattern& pattern,
                                       const std::function<bool(std::string_view)>& accept,
                                       std::size_t wanted, std::size_t beam = 32);

// The shapes a field's value may take under its rules (a number with or without its point is
// two shapes), and whether a text of one of them is a plausible value: a real date within the
// years, a number within its range, a systolic pressure above the diastolic.
struct ValueShapes {
    std::vector<TextPattern> patterns;
    std::function<bool(std::string_view)> plausible;
};
// Empty patterns for rules of kind `any`.
ValueShapes value_shapes(const ink::ValueRules& rules);

// A plausible value written the way the rules write it (a date's day and month with two digits
// when its format has them); other texts are returned as they are.
std::string normalized_value(const ink::ValueRules& rules, std::string_view text);

} // namespace quillchart::recognition
