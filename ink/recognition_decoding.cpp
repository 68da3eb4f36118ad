/*
 * Scores texts against per-step character likelihoods with a forward pass over gap and character
 * states, and searches for the likeliest texts of a given shape. CharacterSteps holds one
 * 128-entry ASCII table and one gap likelihood per step. text_log_likelihood sums over every way
 * of laying a text onto those steps. TextPattern, through advance and complete, acts as a small
 * state machine that decode_pattern uses to prune a beam of prefixes step by step. value_shapes
 * turns a field's rules into patterns plus a plausibility check, and normalized_value pads dates.
 * Both passes rescale at each step and carry the log of the scale, so long lines do not underflow.
 */
#include "ink/recognition_decoding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace quillchart::recognition {

namespace {

// What a character or gap the engine did not list at a step counts as.
constexpr float unlisted = 1e-4f;
// Log-likelihood returned for a text the steps cannot spell; it is far below any sum of real logs.
constexpr double impossible = -1e9;

} // namespace

void CharacterSteps::add_step(const std::vector<std::pair<std::string, float>>& choices) {
    std::array<float, 128> step;
    // Every character starts at the floor, so one the engine leaves out is very unlikely there,
    // not impossible.
    step.fill(unlisted);
    float listed = 0.0f;
    std::optional<float> gap;
    for (const auto& [text, likelihood] : choices) {
        // An empty text is the gap; if several are given, the last one wins.
        if (text.empty()) {
            gap = likelihood;
        } else if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 128) {
            // A character listed twice keeps its larger likelihood, but both count toward listed.
            // Multi-byte and non-ASCII texts are ignored.
            step[std::size_t(text[0])] = std::max(step[std::size_t(text[0])], likelihood);
            listed += likelihood;
        }
    }
    characters_.push_back(step);
    // With no gap given, the gap gets what the listed characters leave: 'a' at 0.7 and 'o' at 0.2
    // leave 0.1. If they sum to 1 or more, the gap drops to the floor.
    gap_.push_back(std::max(unlisted, gap.value_or(1.0f - listed)));
}

CharacterSteps CharacterSteps::without_case() const {
    CharacterSteps out = *this;
    for (auto& step : out.characters_) {
        for (int c = 'a'; c <= 'z'; ++c) {
            const auto upper = std::size_t(std::toupper(c));
            // Each was floored on its own; only one floor stays.
            float sum = step[std::size_t(c)] + step[upper];
            // 'a' at 0.6 with 'A' unlisted gives 0.6, not 0.6001; both unlisted gives just the
            // floor; both listed gives the full sum.
            if (step[std::size_t(c)] == unlisted || step[upper] == unlisted) {
                sum -= unlisted;
            }
            step[std::size_t(c)] = sum;
            // The upper-case entry goes back to the floor so its mass is not counted twice.
            step[upper] = unlisted;
        }
    }
    return out;
}

double CharacterSteps::character(std::size_t step, char c) const {
    const auto index = static_cast<unsigned char>(c);
    // A char outside ASCII converts to 128 or above and gets the floor.
    return index < 128 ? characters_[step][index] : unlisted;
}

double text_log_likelihood(const CharacterSteps& steps, std::string_view text) {
    const std::size_t count = steps.size();
    // With no steps, only the empty text can be spelled, with likelihood 1 (log 0).
    if (count == 0) {
        return text.empty() ? 0.0 : impossible;
    }
    // States: gap, text[0], gap, text[1], ..., gap.
    const std::size_t states = 2 * text.size() + 1;
    // alpha[s] is the scaled likelihood of having spelled up to state s by the current step; next
    // is the buffer for the following step.
    std::vector<double> alpha(states, 0.0);
    std::vector<double> next(states, 0.0);
    auto emit = [&](std::size_t t, std::size_t s) {
        // Even states are gaps; odd state s is text[s / 2].
        return s % 2 == 0 ? steps.gap(t) : steps.character(t, text[s / 2]);
    };
    // A path may start in the leading gap or directly on the first character; later states cannot
    // be reached at step 0.
    alpha[0] = emit(0, 0);
    if (states > 1) {
        alpha[1] = emit(0, 1);
    }
    double log_scale = 0.0;
    for (std::size_t t = 0;; ++t) {
        double sum = 0.0;
        for (const double a : alpha) {
            sum += a;
        }
        // If every reachable state has no likelihood left, the text cannot be spelled.
        if (sum <= 0.0) {
            return impossible;
        }
        // The true forward sums are the scaled ones times exp(log_scale), so the final log adds it
        // back.
        log_scale += std::log(sum);
        for (double& a : alpha) {
            a /= sum;
        }
        // The loop stops after normalizing the last step and before advancing past it.
        if (t + 1 == count) {
            break;
        }
        for (std::size_t s = 0; s < states; ++s) {
            double from = alpha[s];
            // State s-1 is the move from a gap onto a character, or from a character into the gap
            // after it.
            if (s >= 1) {
                from += alpha[s - 1];
            }
            // A gap may be skipped only between different characters. For "ll" the states are gap,
            // l, gap, l, gap, and state 3 cannot come from state 1, or a held l would read as two.
            if (s % 2 == 1 && s >= 3 && text[s / 2] != text[s / 2 - 1]) {
                from += alpha[s - 2];
            }
            next[s] = from * emit(t + 1, s);
        }
        std::swap(alpha, next);
    }
    // A complete path ends on the last character or in the trailing gap. For an empty text only
    // the single gap state counts.
    const double end = alpha[states - 1] + (states > 1 ? alpha[states - 2] : 0.0);
    return end > 0.0 ? std::log(end) + log_scale : impossible;
}

namespace {

// slot is the index of the current part and count how many characters it has taken; {0, 0} means
// nothing has been consumed yet.
struct PatternState {
    int slot = 0;
    int count = 0;
};

bool in_slot(const TextPattern& pattern, std::size_t slot, char c) {
    return slot < pattern.parts.size() &&
           pattern.parts[slot].characters.find(c) != std::string::npos;
}

std::optional<PatternState> advance(const TextPattern& pattern, PatternState state, char c) {
    const auto& parts = pattern.parts;
    const auto slot = std::size_t(state.slot);
    // Staying in the current part is tried first, so the choice is greedy: a character that fits
    // both this part and the next stays here.
    if (slot < parts.size() && state.count < parts[slot].most && in_slot(pattern, slot, c)) {
        return PatternState{state.slot, state.count + 1};
    }
    // The current part cannot be left before it has its least.
    if (slot < parts.size() && state.count < parts[slot].least) {
        return std::nullopt;
    }
    // Later parts are searched past optional ones (least 0) up to the first required one. With
    // digits {1,3} and "%" {0,1}, '%' after "12" starts part 1 with count 1.
    for (std::size_t next = slot + 1; next < parts.size(); ++next) {
        if (in_slot(pattern, next, c) && parts[next].most > 0) {
            return PatternState{int(next), 1};
        }
        if (parts[next].least > 0) {
            break;
        }
    }
    return std::nullopt;
}

// Done when the current part has its least and every later part is optional.
bool complete(const TextPattern& pattern, PatternState state) {
    const auto& parts = pattern.parts;
    const auto slot = std::size_t(state.slot);
    if (slot < parts.size() && state.count < parts[slot].least) {
        return false;
    }
    for (std::size_t next = slot + 1; next < parts.size(); ++next) {
        if (parts[next].least > 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// An empty text matches only when the first part and all parts after it allow zero characters.
bool TextPattern::matches(std::string_view text) const {
    PatternState state;
    for (const char c : text) {
        const auto next = advance(*this, state, c);
        if (!next) {
            return false;
        }
        state = *next;
    }
    return complete(*this, state);
}

std::vector<ScoredText> decode_pattern(const CharacterSteps& steps, const TextPattern& pattern,
                                       const std::function<bool(std::string_view)>& accept,
                                       std::size_t wanted, std::size_t beam) {
    // Each distinct character of any part, once, so each prefix is extended by each candidate once
    // per step.
    std::string alphabet;
    for (const auto& slot : pattern.parts) {
        for (const char c : slot.characters) {
            if (alphabet.find(c) == std::string::npos) {
                alphabet += c;
            }
        }
    }
    // A prefix ends either in a gap or in its last character (the one that may be held).
    struct Entry {
        // The prefix spelled so far; advance is deterministic, so the same text always has the
        // same state.
        std::string text;
        PatternState state;
        // Mass is split by how the prefix ends, because a repeat of the last character may only
        // follow a gap.
        double ends_in_gap = 0.0;
        double ends_in_character = 0.0;
        double total() const { return ends_in_gap + ends_in_character; }
    };
    // Start with the empty prefix, all of its mass in the gap.
    std::vector<Entry> entries{{std::string(), PatternState{}, 1.0, 0.0}};
    double log_scale = 0.0;
    // Maps a prefix to its place in next, so different paths reaching the same prefix add their
    // mass together.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t t = 0; t < steps.size(); ++t) {
        std::vector<Entry> next;
        index.clear();
        auto slot_for = [&](const std::string& text, PatternState state) -> Entry& {
            const auto [found, added] = index.emplace(text, next.size());
            if (added) {
                next.push_back({text, state, 0.0, 0.0});
            }
            return next[found->second];
        };
        for (const Entry& entry : entries) {
            const double total = entry.total();
            // Either ending may move into, or stay in, the gap.
            slot_for(entry.text, entry.state).ends_in_gap += total * steps.gap(t);
            if (!entry.text.empty()) {
                // Holding the last character continues only from mass that ends on that character.
                slot_for(entry.text, entry.state).ends_in_character +=
                    entry.ends_in_character * steps.character(t, entry.text.back());
            }
            for (const char c : alphabet) {
                const auto state = advance(pattern, entry.state, c);
                if (!state) {
                    continue;
                }
                const double p = steps.character(t, c);
                // A new character equal to the last one must follow a gap; a different one may
                // follow either ending.
                const double from =
                    !entry.text.empty() && entry.text.back() == c ? entry.ends_in_gap : total;
                slot_for(entry.text + c, *state).ends_in_character += from * p;
            }
        }
        // Keeps the beam prefixes with the highest totals; the order among them does not matter.
        if (next.size() > beam) {
            std::nth_element(next.begin(), next.begin() + std::ptrdiff_t(beam), next.end(),
                             [](const Entry& a, const Entry& b) { return a.total() > b.total(); });
            next.resize(beam);
        }
        double best = 0.0;
        for (const Entry& entry : next) {
            best = std::max(best, entry.total());
        }
        // If every prefix is dead, no text of the shape fits.
        if (best <= 0.0) {
            return {};
        }
        // Dividing by the best makes the leader 1; its log goes into log_scale.
        for (Entry& entry : next) {
            entry.ends_in_gap /= best;
            entry.ends_in_character /= best;
        }
        log_scale += std::log(best);
        entries = std::move(next);
    }
    std::vector<ScoredText> out;
    for (const Entry& entry : entries) {
        // A prefix counts only if its mass is positive, the pattern is complete, and accept, when
        // given, allows it.
        if (entry.total() > 0.0 && complete(pattern, entry.state) &&
            (!accept || accept(entry.text))) {
            out.push_back({entry.text, std::log(entry.total()) + log_scale});
        }
    }
    std::sort(out.begin(), out.end(), [](const ScoredText& a, const ScoredText& b) {
        return a.log_likelihood > b.log_likelihood;
    });
    if (out.size() > wanted) {
        out.resize(wanted);
    }
    return out;
}

namespace {

const std::string digits = "0123456789";

// The result always has at least one part: "120/80" gives {"120", "80"}, and "/" gives {"", ""}.
std::vector<std::string> split_on(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Fails on a length outside the range or any non-digit, so an empty text never passes with
// least_digits of 1 or more.
bool whole_number(std::string_view text, int least_digits, int most_digits, int& value) {
    if (int(text.size()) < least_digits || int(text.size()) > most_digits ||
        text.find_first_not_of(digits) != std::string_view::npos) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return true;
}

// A written number has no leading zero ("07" is not how anyone writes 7).
bool leading_zero(std::string_view whole) {
    return whole.size() > 1 && whole.front() == '0';
}

int days_in_month(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not. The caller checks the month before
    // indexing.
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) {
        return 29;
    }
    return days[month - 1];
}

// The parts of a date format in order ('d', 'M', 'y'), each with its number of letters.
struct DateFormat {
    std::vector<std::pair<char, int>> parts;
    char separator = '/';
};

// Runs of d, M or y become parts with their letter count; any other character is the separator,
// the last one seen winning. "dd/MM/yyyy" gives (d,2), (M,2), (y,4) with '/'.
DateFormat parse_date_format(std::string_view format) {
    DateFormat out;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == 'd' || c == 'M' || c == 'y') {
            std::size_t j = i;
            while (j < format.size() && format[j] == c) {
                ++j;
            }
            out.parts.emplace_back(c, int(j - i));
            i = j;
        } else {
            out.separator = c;
            ++i;
        }
    }
    return out;
}

} // namespace

ValueShapes value_shapes(const ink::ValueRules& rules) {
    using Kind = ink::ValueRules::Kind;
    ValueShapes shapes;
    switch (rules.kind) {
    case Kind::any:
        break;
    case Kind::code:
        // Exactly rules.digits digits; any such code is plausible.
        shapes.patterns = {{{{digits, rules.digits, rules.digits}}}};
        shapes.plausible = [](std::string_view) { return true; };
        break;
    case Kind::blood_pressure:
        shapes.patterns = {{{{digits, 2, 3}, {"/", 1, 1}, {digits, 2, 3}}}};
        // "120/80" passes; "80/120" fails because systolic must exceed diastolic.
        shapes.plausible = [](std::string_view text) {
            const auto parts = split_on(text, '/');
            int systolic = 0;
            int diastolic = 0;
            return parts.size() == 2 && whole_number(parts[0], 2, 3, systolic) &&
                   whole_number(parts[1], 2, 3, diastolic) && !leading_zero(parts[0]) &&
                   !leading_zero(parts[1]) && systolic >= 50 && systolic <= 300 &&
                   diastolic >= 20 && diastolic <= 200 && systolic > diastolic;
        };
        break;
    case Kind::number: {
        // A maximum of 250 gives floor(2.39) + 1 = 3 whole digits; a maximum below 10 gives 1, and
        // the inner max keeps log10 off zero and negatives.
        const int whole_digits =
            std::max(1, int(std::floor(std::log10(std::max(1.0, rules.maximum)))) + 1);
        TextPattern plain{{{digits, 1, whole_digits}}};
        if (rules.percent) {
            plain.parts.push_back({"%", 0, 1});
        }
        shapes.patterns.push_back(plain);
        if (rules.decimals > 0) {
            TextPattern pointed{
                {{digits, 1, whole_digits}, {".", 1, 1}, {digits, 1, rules.decimals}}};
            if (rules.percent) {
                pointed.parts.push_back({"%", 0, 1});
            }
            shapes.patterns.push_back(pointed);
        }
        shapes.plausible = [rules](std::string_view text) {
            if (!text.empty() && text.back() == '%') {
                text.remove_suffix(1);
            }
            // Rejects a leading zero in the whole part ("07.5") and a trailing point; "0.5" passes
            // because its whole part is one digit.
            if (text.empty() || leading_zero(text.substr(0, text.find('.'))) ||
                text.back() == '.') {
                return false;
            }
            // The range check includes both ends.
            const double value = std::strtod(std::string(text).c_str(), nullptr);
            return value >= rules.minimum && value <= rules.maximum;
        };
        break;
    }
    case Kind::date: {
        const DateFormat format = parse_date_format(rules.date_format);
        TextPattern pattern;
        for (std::size_t i = 0; i < format.parts.size(); ++i) {
            if (i > 0) {
                pattern.parts.push_back({std::string(1, format.separator), 1, 1});
            }
            const auto [part, letters] = format.parts[i];
            if (part == 'y') {
                // A year must have exactly as many digits as its letters; day and month take one
                // or two.
                pattern.parts.push_back({digits, letters, letters});
            } else {
                pattern.parts.push_back({digits, 1, 2});
            }
        }
        shapes.patterns = {pattern};
        shapes.plausible = [format, rules](std::string_view text) {
            const auto parts = split_on(text, format.separator);
            if (parts.size() != format.parts.size()) {
                return false;
            }
            int day = 0;
            int month = 0;
            // Without a year part, 2000 is assumed, a leap year, so day 29 of month 2 is allowed.
            int year = 2000;
            bool two_digit_year = false;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const auto [part, letters] = format.parts[i];
                int value = 0;
                if (!whole_number(parts[i], 1, part == 'y' ? letters : 2, value)) {
                    return false;
                }
                if (part == 'd') {
                    day = value;
                } else if (part == 'M') {
                    month = value;
                } else {
                    year = value;
                    // A year written with fewer than four letters skips the range check, and its
                    // written value is what the leap-year test sees.
                    two_digit_year = letters < 4;
                }
            }
            if (!two_digit_year && (year < rules.first_year || year > rules.last_year)) {
                return false;
            }
            // Month is checked first, so days_in_month never indexes outside its table.
            return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(month, year);
        };
        break;
    }
    }
    return shapes;
}

std::string normalized_value(const ink::ValueRules& rules, std::string_view text) {
    if (rules.kind != ink::ValueRules::Kind::date) {
        return std::string(text);
    }
    const DateFormat format = parse_date_format(rules.date_format);
    const auto parts = split_on(text, format.separator);
    if (parts.size() != format.parts.size()) {
        return std::string(text);
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += format.separator;
        }
        const auto [part, letters] = format.parts[i];
        // A one-digit day or month under a two-letter format gets a leading zero: "3" under "dd"
        // becomes "03".
        if (part != 'y' && letters == 2 && parts[i].size() == 1) {
            out += '0';
        }
        out += parts[i];
    }
    return out;
}

} // namespace quillchart::recognition
