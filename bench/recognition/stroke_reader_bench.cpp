// The stroke reader alone, without the engine: how often each hand's values fall into the
// right number of characters, and how often the likeliest character of each is right.
//
//   stroke_reader_bench [--fields N] [--hands own,sketched]

#include "ink/sketched_hand.h"
#include "ink/stroke_reader.h"
#include "ink/synthetic_ink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace quillchart::recognition;

namespace {

// Builds one random value in one of five shapes chosen by kind: 0 gives a number with one decimal
// (35.0 to 130.9), 1 a whole number from 85 to 100 followed by "%", 2 two numbers joined by "/", 3
// a zero-padded month/day/year with the day at most 28, and kind 4 or any other value a five-digit
// number.
std::string make_value(int kind, std::mt19937& random) {
    // Returns a value in [low, high] inclusive by taking the generator's output modulo the span;
    // for pick(85, 100) the span is 16, so random() % 16 is added to 85.
    auto pick = [&](int low, int high) {
        return low + int(random() % std::uint32_t(high - low + 1));
    };
    char buffer[32];
    switch (kind) {
    case 0:
        std::snprintf(buffer, sizeof buffer, "%d.%d", pick(35, 130), pick(0, 9));
        return buffer;
    case 1:
        return std::to_string(pick(85, 100)) + "%";
    case 2:
        return std::to_string(pick(90, 185)) + "/" + std::to_string(pick(50, 90));
    case 3:
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%d", pick(1, 12), pick(1, 28),
                      pick(1930, 2026));
        return buffer;
    default:
        return std::to_string(pick(10000, 99999));
    }
}

} // namespace

int main(int argc, char** argv) {
    int fields = 100;
    std::vector<std::string> hands = {"own", "sketched"};
    // Options are read in pairs. An option left with no value after it is ignored, and an unknown
    // option is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--fields") {
            // atoi gives 0 for text that is not a number, so the floor of 1 keeps the percentage
            // divisions by fields from dividing by zero.
            fields = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::string(argv[i]) == "--hands") {
            hands.clear();
            std::string list = argv[i + 1];
            // The loop runs while at <= size so that an empty item after a trailing comma is kept.
            // find returns npos after the last comma, and min clamps it to the end. For
            // "own,sketched" it yields "own", then "sketched", and stops when at reaches 13. Any
            // name other than "sketched" is written by the own hand.
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                hands.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const auto reader = hershey_stroke_reader();
    // A null reader means the fonts could not be loaded; the bench exits with status 1 before
    // printing the table.
    if (!reader) {
        std::fprintf(stderr, "the Hershey fonts are not installed\n");
        return 1;
    }
    std::printf("samples learned: %zu in %.0f ms\n\n", reader->samples(),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    std::printf(
        "| hand | level | fields | grouped right %% | read right %% | characters right %% |\n"
        "|---|---|---|---|---|---|\n");
    const SyntheticHand own;
    const SketchedHand sketched;
    for (const auto& hand : hands) {
        for (const Neatness level : {Neatness::neat, Neatness::typical, Neatness::sloppy}) {
            // Every level of every hand reseeds with 77, so each one is scored on the same
            // sequence of values.
            std::mt19937 values(77);
            int grouped = 0;
            int read = 0;
            int characters = 0;
            int characters_right = 0;
            const auto styles = standard_styles(level);
            for (int i = 0; i < fields; ++i) {
                const std::string truth = make_value(i % 5, values);
                // The seed depends on the field index and the level: field 2 gets 500194 plus the
                // level's integer value. The sketched hand multiplies it by 2654435761, wrapping
                // in 32 bits.
                const std::uint32_t seed = std::uint32_t(500000 + 97 * i + int(level));
                const auto ink = hand == "sketched"
                                     ? sketched.write(truth, level, seed * 2654435761u)
                                     : own.write(truth, styles[std::size_t(i) % 3], seed);
                const auto groups = group_characters(ink);
                // Characters are counted for every field, including those grouped wrongly, so
                // mis-grouped fields lower the per-character percentage.
                characters += int(truth.size());
                // A wrong character count fails the field at once; setting QC_BENCH_VERBOSE to any
                // value logs the count.
                if (groups.size() != truth.size()) {
                    if (std::getenv("QC_BENCH_VERBOSE")) {
                        std::fprintf(stderr, "%s %s %s: %zu characters\n", hand.c_str(),
                                     neatness_name(level), truth.c_str(), groups.size());
                    }
                    continue;
                }
                ++grouped;
                std::string text;
                for (std::size_t g = 0; g < groups.size(); ++g) {
                    const auto likely = reader->classify(ink, groups[g]);
                    // The front candidate is the likeliest. With no candidates the character
                    // becomes '?', which make_value never produces, so it always counts as wrong.
                    text += likely.empty() ? '?' : likely.front().first;
                    characters_right += text.back() == truth[g];
                }
                // A field counts as read only if every character matches.
                read += text == truth;
                if (std::getenv("QC_BENCH_VERBOSE") && text != truth) {
                    std::fprintf(stderr, "%s %s %s -> %s (%s)\n", hand.c_str(),
                                 neatness_name(level), truth.c_str(), text.c_str(),
                                 hand == "sketched" ? "sketched"
                                                    : styles[std::size_t(i) % 3].font.c_str());
                }
            }
            // Grouping and reading are rated per field and characters per character, each rounded
            // to a whole percent.
            std::printf("| %s | %s | %d | %.0f | %.0f | %.0f |\n", hand.c_str(),
                        neatness_name(level), fields, 100.0 * grouped / fields,
                        100.0 * read / fields, 100.0 * characters_right / characters);
        }
    }
    return 0;
}
