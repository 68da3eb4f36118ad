#pragma once

// The practice's own words for a field (patient surnames, drug names, billing codes), against
// which the engine's readings of the ink are ranked. The engine alone reads names poorly; the
// right entry is nearly always among the closest few, so the field offers those and takes one
// by itself only when it clearly stands out.

#include "ink/recognition_decoding.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillchart::recognition {

// Levenshtein distance between two texts, compared without case.
std::size_t edit_distance(std::string_view a, std::string_view b);
// The same with a substitution between letters of similar shape (a/o, n/r, l/t, b/d, ...)
// counted as half an edit.
double shape_distance(std::string_view a, std::string_view b);

class HandwritingLexicon {
public:
    struct Match {
        std::string entry;
        // Mean distance to the readings, with letters the engine confuses (a/o, n/r, B/D, ...)
        // a half edit apart: what the entries are ordered by.
        double distance = 0.0;
        // Mean plain edit distance to the same readings: what the automatic pick goes by.
        double edits = 0.0;
        bool operator==(const Match&) const = default;
    };

    HandwritingLexicon() = default;
    // Blank entries are dropped, duplicates (without case) kept once.
    explicit HandwritingLexicon(std::vector<std::string> entries);
    // One entry per line; blank lines and lines starting with '#' are skipped. Throws
    // std::runtime_error when the file cannot be read.
    static HandwritingLexicon from_file(const std::filesystem::path& file);

    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Whether `text` is one of the entries, compared as rank() compares.
    bool contains(std::string_view text) const;
    // Every character the entries use, in both cases: what the engine may read for them.
    std::string characters() const;

    // What the engine read in one drawing of the ink, and other spellings it allowed.
    struct Reading {
        std::string text;
        std::vector<std::string> others;
    };

    // Entries closest to the readings of the same ink, best first, at most `limit`. Readings
    // are compared on letters, digits, hyphens and apostrophes, without case; another
    // spelling of a reading counts at half an edit more than its text.
    std::vector<Match> rank(std::span<const Reading> readings, std::size_t limit) const;
    std::vector<Match> rank(std::span<const std::string> readings, std::size_t limit) const;

    struct Likely {
        std::string entry;
        // The mean over the drawings of the log-likelihood that the engine's steps spell it.
        double log_likelihood = 0.0;
    };
    // Entries most likely to be what the engine's steps over the drawings of the same ink
    // spell, best first, at most `limit`; compared without case, on the same characters as
    // rank(). The steps should be without case (CharacterSteps::without_case).
    std::vector<Likely> rank_by_likelihood(std::span<const CharacterSteps> drawings,
                                           std::size_t limit) const;

    // The entry a field may take without asking: the best one when it lies within a third of
    // its length of the readings and at least 2 closer than the runner-up, in plain edits.
    static std::optional<std::string> automatic_pick(std::span<const Match> ranked);

private:
    std::vector<std::string> entries_;
    std::vector<std::string> keys_; // entries as compared
    std::set<std::string> key_set_;
};

} // namespace quillchart::recognition
