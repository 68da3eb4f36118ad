#include "ink/handwriting_lexicon.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <stdexcept>

namespace quillchart::recognition {

namespace {

constexpr double pick_length_share = 0.34;
constexpr double pick_margin = 2.0;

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

std::size_t distance_of_keys(std::string_view a, std::string_view b,
                             std::vector<std::size_t>& row) {
    row.resize(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::string lower_a(a);
    std::string lower_b(b);
    for (auto* s : {&lower_a, &lower_b}) {
        std::transform(s->begin(), s->end(), s->begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
    }
    std::vector<std::size_t> row;
    return distance_of_keys(lower_a, lower_b, row);
}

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
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (!text.empty() && text.front() != '#') {
            entries.push_back(text);
        }
    }
    return HandwritingLexicon(std::move(entries));
}

bool HandwritingLexicon::contains(std::string_view text) const {
    return key_set_.count(comparison_key(text)) > 0;
}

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
    std::vector<std::string> keys;
    for (const auto& reading : readings) {
        keys.push_back(comparison_key(reading));
    }
    std::vector<Match> matches;
    if (keys.empty() || limit == 0) {
        return matches;
    }
    std::vector<std::size_t> row;
    std::vector<std::size_t> distances(keys.size());
    // With three or more readings the farthest one is left out for each entry: one drawing
    // the engine misreads badly would otherwise favour short entries.
    const std::size_t counted = keys.size() >= 3 ? keys.size() - 1 : keys.size();
    std::vector<std::pair<double, std::size_t>> scored;
    scored.reserve(keys_.size());
    for (std::size_t e = 0; e < keys_.size(); ++e) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            distances[k] = distance_of_keys(keys[k], keys_[e], row);
        }
        std::sort(distances.begin(), distances.end());
        std::size_t total = 0;
        for (std::size_t k = 0; k < counted; ++k) {
            total += distances[k];
        }
        scored.emplace_back(double(total) / double(counted), e);
    }
    const std::size_t kept = std::min(limit, scored.size());
    // Ties keep the list's order, so the result does not depend on the sort.
    std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(kept), scored.end());
    for (std::size_t i = 0; i < kept; ++i) {
        matches.push_back({entries_[scored[i].second], scored[i].first});
    }
    return matches;
}

std::optional<std::string> HandwritingLexicon::automatic_pick(std::span<const Match> ranked) {
    if (ranked.empty()) {
        return std::nullopt;
    }
    const Match& best = ranked.front();
    const double length = double(comparison_key(best.entry).size());
    if (best.distance > pick_length_share * length) {
        return std::nullopt;
    }
    if (ranked.size() > 1 && ranked[1].distance - best.distance < pick_margin) {
        return std::nullopt;
    }
    return best.entry;
}

} // namespace quillchart::recognition
