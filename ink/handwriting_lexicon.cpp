/*
 * Ranks a list of practice words against what the handwriting engine read, so a field can offer
 * the nearest entries and sometimes take one itself. Each entry is stored twice by index: as
 * trimmed text in entries_ and as a comparison key in keys_, with key_set_ used to drop duplicate
 * keys. rank() scores every key with a shape-aware edit distance, counted in half edits through
 * half_edits(), keeps the best few, and then adds plain edit counts for those. automatic_pick()
 * works on rank()'s output, and rank_by_likelihood() is a separate scoring by the engine's step
 * likelihoods.
 */
#include "ink/handwriting_lexicon.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <stdexcept>

namespace quillchart::recognition {

namespace {

// Used by automatic_pick: for a 6-character key the best match may be at most 2.04 plain edits
// from the readings.
constexpr double pick_length_share = 0.34;
constexpr double pick_margin = 2.0;

// Keeps only letters, digits, hyphens and apostrophes, lower-cased, so "O'Neil-Smith " and
// "o'neil-smith" give the same key; text with none of these gives an empty key.
std::string comparison_key(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '\'') {
            key += char(std::tolower(c));
        }
    }
    return key;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Substitution costs: 2 for different characters, 1 for the pairs of similar shape that the
// engine mixes up in handwriting; kept in whole numbers so that the sums stay exact.
struct ShapeCosts {
    // Indexed by 7-bit character codes; each similar pair is entered both ways, so the table stays
    // symmetric.
    std::uint8_t cost[128][128];

    ShapeCosts() {
        for (int a = 0; a < 128; ++a) {
            for (int b = 0; b < 128; ++b) {
                cost[a][b] = a == b ? 0 : 2;
            }
        }
        const char* similar[] = {"ao", "oe", "ec", "au", "ou", "co", "ae", "nr", "nu",
                                 "mn", "hn", "rv", "li", "lt", "ij", "tf", "hk", "bh",
                                 "bk", "bd", "br", "pr", "dp", "gq", "gy", "yj", "qy",
                                 "vu", "wu", "vy", "wm", "cg", "ef", "sd", "o0", "l1",
                                 "i1", "s5", "z2", "b6", "g9", "b8", "sz", "ks", "tc"};
        for (const char* pair : similar) {
            cost[int(pair[0])][int(pair[1])] = 1;
            cost[int(pair[1])][int(pair[0])] = 1;
        }
    }
};

// Built on first use and shared by every call after that.
const ShapeCosts& shape_costs() {
    static const ShapeCosts costs;
    return costs;
}

// Edit distance in half edits: insertions and deletions cost 2, substitutions 2 or 1.
std::size_t half_edits(std::string_view a, std::string_view b, bool by_shape,
                       std::vector<std::size_t>& row) {
    const ShapeCosts& costs = shape_costs();
    // Keeps one row of the table: before column j is overwritten, row[j] still holds the previous
    // row's value and diagonal holds the previous row's j-1 value. The caller's buffer is reused
    // across calls, which spares an allocation per call.
    row.resize(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = 2 * j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = 2 * i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Masking to 7 bits keeps any byte inside the 128-wide table.
            const auto ca = static_cast<unsigned char>(a[i - 1]) & 0x7f;
            const auto cb = static_cast<unsigned char>(b[j - 1]) & 0x7f;
            // Plain mode always charges 2, so the result is even and halving it is exact; "ao"
            // against "oo" gives 1 by shape and 2 plain.
            const std::size_t change =
                a[i - 1] == b[j - 1] ? 0 : (by_shape ? costs.cost[ca][cb] : 2);
            row[j] = std::min({row[j] + 2, row[j - 1] + 2, diagonal + change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

// Lower-cases both texts first; a plain half-edit count halved gives whole edits, so "Bat" against
// "cat" is 1.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row;
    return half_edits(lower(a), lower(b), false, row) / 2;
}

// "ao" against "oo" comes out as 0.5, because a/o is a similar pair.
double shape_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row;
    return double(half_edits(lower(a), lower(b), true, row)) / 2.0;
}

// The first spelling of a key wins and later ones are skipped. entries_ and keys_ grow together,
// so index e refers to the same word in both.
HandwritingLexicon::HandwritingLexicon(std::vector<std::string> entries) {
    for (auto& entry : entries) {
        std::string text = trimmed(entry);
        std::string key = comparison_key(text);
        if (key.empty() || !key_set_.insert(key).second) {
            continue;
        }
        entries_.push_back(std::move(text));
        keys_.push_back(std::move(key));
    }
}

HandwritingLexicon HandwritingLexicon::from_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read the word list " + file.string());
    }
    std::vector<std::string> entries;
    std::string line;
    // Lines are trimmed before the '#' test, so an indented comment line is skipped as well.
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (!text.empty() && text.front() != '#') {
            entries.push_back(text);
        }
    }
    return HandwritingLexicon(std::move(entries));
}

bool HandwritingLexicon::contains(std::string_view text) const {
    // An empty key is never stored, so text with no letters or digits is never contained.
    return key_set_.count(comparison_key(text)) > 0;
}

// Takes whole entries, including spaces and other characters that comparison keys drop; std::set
// returns them sorted by char value and without repeats.
std::string HandwritingLexicon::characters() const {
    std::set<char> used;
    for (const auto& entry : entries_) {
        for (unsigned char c : entry) {
            used.insert(char(c));
            if (std::isalpha(c)) {
                used.insert(char(std::tolower(c)));
                used.insert(char(std::toupper(c)));
            }
        }
    }
    return std::string(used.begin(), used.end());
}

std::vector<HandwritingLexicon::Match>
HandwritingLexicon::rank(std::span<const std::string> readings, std::size_t limit) const {
    // Strings become readings that have no other spellings.
    std::vector<Reading> plain;
    for (const auto& text : readings) {
        plain.push_back({text, {}});
    }
    return rank(std::span<const Reading>(plain), limit);
}

std::vector<HandwritingLexicon::Match> HandwritingLexicon::rank(std::span<const Reading> readings,
                                                                std::size_t limit) const {
    struct Keys {
        std::string text;
        std::vector<std::string> others;
    };
    std::vector<Keys> keys;
    for (const auto& reading : readings) {
        Keys k{comparison_key(reading.text), {}};
        for (const auto& other : reading.others) {
            k.others.push_back(comparison_key(other));
        }
        keys.push_back(std::move(k));
    }
    std::vector<Match> matches;
    // No readings, or a limit of 0, gives an empty result without scoring anything.
    if (keys.empty() || limit == 0) {
        return matches;
    }
    std::vector<std::size_t> row;
    // A reading's distance to an entry, in half edits: to its text, or to another spelling
    // the engine allowed at one half edit more.
    auto reading_distance = [&](const Keys& k, const std::string& entry) {
        // The shared row buffer is reused for every pair.
        std::size_t best = half_edits(k.text, entry, true, row);
        for (const auto& other : k.others) {
            best = std::min(best, half_edits(other, entry, true, row) + 1);
        }
        return best;
    };
    // With three or more readings the farthest one is left out for each entry: one drawing
    // the engine misreads badly would otherwise favour short entries.
    const std::size_t counted = keys.size() >= 3 ? keys.size() - 1 : keys.size();
    std::vector<std::pair<std::size_t, std::size_t>> distances(keys.size()); // half edits, reading
    // Sorts each reading's distance together with its index, nearest first; ties go to the lower
    // reading index. Only the first `counted` pairs are summed.
    auto closest = [&](const std::string& entry) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            distances[k] = {reading_distance(keys[k], entry), k};
        }
        std::sort(distances.begin(), distances.end());
    };
    std::vector<std::pair<double, std::size_t>> scored;
    scored.reserve(keys_.size());
    for (std::size_t e = 0; e < keys_.size(); ++e) {
        closest(keys_[e]);
        std::size_t total = 0;
        for (std::size_t k = 0; k < counted; ++k) {
            total += distances[k].first;
        }
        // Turned into mean whole edits: with three readings at 2, 3 and 10 half edits, counted is
        // 2, so the score is (2+3)/2/2 = 1.25.
        scored.emplace_back(double(total) / 2.0 / double(counted), e);
    }
    const std::size_t kept = std::min(limit, scored.size());
    // Ties keep the list's order, so the result does not depend on the sort.
    std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(kept), scored.end());
    for (std::size_t i = 0; i < kept; ++i) {
        const std::size_t e = scored[i].second;
        // Run again because `distances` holds only the last entry that was scored; this brings
        // back the same readings that this entry's score used.
        closest(keys_[e]);
        // Plain edits to the texts themselves: the other spellings never make a pick easier.
        std::size_t edits = 0;
        for (std::size_t k = 0; k < counted; ++k) {
            // Plain half edits are even, so dividing by 2 is exact.
            edits += half_edits(keys[distances[k].second].text, keys_[e], false, row) / 2;
        }
        matches.push_back({entries_[e], scored[i].first, double(edits) / double(counted)});
    }
    return matches;
}

std::vector<HandwritingLexicon::Likely>
HandwritingLexicon::rank_by_likelihood(std::span<const CharacterSteps> drawings,
                                       std::size_t limit) const {
    std::vector<Likely> out;
    if (drawings.empty() || limit == 0) {
        return out;
    }
    std::vector<std::pair<double, std::size_t>> scored;
    scored.reserve(keys_.size());
    std::vector<double> each(drawings.size());
    // Each entry's score is the log of the mean of exp(log-likelihood) over the drawings, found by
    // shifting by the largest value. For example, values -2 and -4 give -2 + log((1 + e^-2)/2) ≈
    // -2.57.
    for (std::size_t e = 0; e < keys_.size(); ++e) {
        // A mixture over the drawings: one misread badly does not sink the entry.
        double best = -1e300;
        for (std::size_t d = 0; d < drawings.size(); ++d) {
            each[d] = text_log_likelihood(drawings[d], keys_[e]);
            best = std::max(best, each[d]);
        }
        double sum = 0.0;
        for (const double value : each) {
            sum += std::exp(value - best);
        }
        // Stored negated so that the ascending partial_sort puts the most likely entries first;
        // the sign is turned back when the result is written.
        scored.emplace_back(-(best + std::log(sum / double(drawings.size()))), e);
    }
    const std::size_t kept = std::min(limit, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(kept), scored.end());
    for (std::size_t i = 0; i < kept; ++i) {
        out.push_back({entries_[scored[i].second], -scored[i].first});
    }
    return out;
}

// An empty list gives no pick. A single match is picked whenever it is close enough.
std::optional<std::string> HandwritingLexicon::automatic_pick(std::span<const Match> ranked) {
    if (ranked.empty()) {
        return std::nullopt;
    }
    const Match& best = ranked.front();
    // Measured on the comparison key, the same text that edits were counted on.
    const double length = double(comparison_key(best.entry).size());
    if (best.edits > pick_length_share * length) {
        return std::nullopt;
    }
    // The runner-up by edits may sit anywhere in the list, which is ordered by shape.
    for (std::size_t i = 1; i < ranked.size(); ++i) {
        // Every other match must trail the best one by at least 2 plain edits; one that comes
        // nearer stops the pick.
        if (ranked[i].edits - best.edits < pick_margin) {
            return std::nullopt;
        }
    }
    return best.entry;
}

} // namespace quillchart::recognition
