// The stroke reader: ink cut into its characters, and values read from strokes alone.
#include "ink/recognition_decoding.h"
#include "ink/stroke_reader.h"
#include "ink/synthetic_ink.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

using namespace quillchart;
using namespace quillchart::recognition;

namespace {

// A stroke through the given corners, sampled every 10 units as a pen would be.
ink::Stroke stroke(std::initializer_list<std::pair<int, int>> corners) {
    // Builds the packets from the corners: the first corner goes in once, then each corner, the
    // first included, adds interpolated packets from the previous one, all with pressure 0.5 and
    // 512 as the last field. Because the first pass starts at the first corner itself, the
    // starting point appears twice. For {{750, 750}, {750, 1200}} that gives (750, 750) twice,
    // then 45 packets stepping 10 down to (750, 1200).
    std::vector<ink::Packet> packets;
    auto previous = *corners.begin();
    packets.push_back({previous.first, previous.second, 0.5f, 512});
    for (const auto& corner : corners) {
        // The step count is the larger of the two distances over 10, truncated, and never below 1.
        // A segment of 0 to 19 units still adds one packet, which lands on its corner.
        const int steps = std::max(1, std::max(std::abs(corner.first - previous.first),
                                               std::abs(corner.second - previous.second)) /
                                          10);
        for (int k = 1; k <= steps; ++k) {
            // Integer arithmetic with k running to steps places the last packet of each segment
            // exactly on the corner, so no rounding error carries into the next segment.
            packets.push_back({previous.first + (corner.first - previous.first) * k / steps,
                               previous.second + (corner.second - previous.second) * k / steps,
                               0.5f, 512});
        }
        // The next segment starts where this one ended, so consecutive corners join without a gap.
        previous = corner;
    }
    return ink::make_stroke(packets);
}

} // namespace

// The expected groups list stroke indices character by character, left to right, and each group's
// indices ascend.
TEST(StrokeReader, GroupsStrokesIntoCharacters) {
    // "4/1.5" drawn upright, 600 high on the baseline y = 1200: a 4 of two strokes, a slash
    // whose box reaches over both neighbours, a 1, a point, and a 5 whose bar was added last.
    ink::Ink ink;
    ink.strokes = {
        stroke({{800, 600}, {500, 1000}, {900, 1000}}),     // 4: down-stroke and bar
        stroke({{750, 750}, {750, 1200}}),                  // 4: stem, crossing the bar
        stroke({{880, 1200}, {1180, 600}}),                 // slash
        stroke({{1230, 600}, {1230, 1200}}),                // 1
        stroke({{1400, 1170}, {1420, 1190}, {1400, 1200}}), // point
        stroke({{1550, 620}, {1530, 880}, {1750, 900}, {1780, 1100}, {1550, 1200}}), // 5
        stroke({{1550, 620}, {1800, 610}}),                                          // 5: its bar
    };
    // The point, stroke 4, stays alone although it sits below the slash's box. The 5's bar, stroke
    // 6, joins stroke 5 although another character's strokes come between them.
    const std::vector<std::vector<std::size_t>> expected = {{0, 1}, {2}, {3}, {4}, {5, 6}};
    EXPECT_EQ(group_characters(ink), expected);
    // Written in another order, the characters are the same strokes, still left to right.
    std::swap(ink.strokes[0], ink.strokes[6]);
    const std::vector<std::vector<std::size_t>> reordered = {{1, 6}, {2}, {3}, {4}, {0, 5}};
    EXPECT_EQ(group_characters(ink), reordered);
}

// Every font and every text must give exactly one group per character, and every stroke must fall
// in exactly one group.
TEST(StrokeReader, TheOwnHandsValuesFallIntoTheirCharacters) {
    const SyntheticHand hand;
    for (const char* font : {"futural", "cursive", "scripts"}) {
        WritingStyle style;
        style.font = font;
        style.joined = std::string(font) != "futural";
        for (const std::string text : {"12/05/1987", "37.5", "98%", "140/90", "99213"}) {
            const ink::Ink ink = hand.write(text, style, 424242);
            const auto groups = group_characters(ink);
            // ASSERT ends this test at the first mismatch, with the font and text in the message.
            ASSERT_EQ(groups.size(), text.size()) << font << ' ' << text;
            std::vector<bool> seen(ink.strokes.size(), false);
            for (const auto& group : groups) {
                for (const std::size_t s : group) {
                    // A stroke seen a second time was put into two characters.
                    EXPECT_FALSE(seen[s]) << font << ' ' << text;
                    seen[s] = true;
                }
            }
            // Any stroke still unseen here was left out of every group.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << font << ' ' << text;
        }
    }
}

TEST(StrokeReader, ReadsValuesOfTheOwnHandFromStrokesAlone) {
    const auto reader = hershey_stroke_reader();
    // A null reader stops the test with this message instead of failing every case below.
    ASSERT_TRUE(reader) << "the Hershey fonts (hershey-fonts-data) are needed";
    const SyntheticHand hand;
    const struct {
        std::string text;
        ink::ValueRules rules;
    } cases[] = {
        {"140/90", ink::ValueRules::blood_pressure()},
        {"03/07/1965", ink::ValueRules::date("MM/dd/yyyy")},
        {"37.5", ink::ValueRules::number(30, 45, 1)},
        {"96%", ink::ValueRules::number(50, 100, 0, true)},
        {"85025", ink::ValueRules::code(5)},
    };
    for (const auto& [text, rules] : cases) {
        // Each case is written in every standard style at typical neatness, with one fixed seed so
        // the ink repeats.
        for (const auto& style : standard_styles(Neatness::typical)) {
            const ink::Ink ink = hand.write(text, style, 900001);
            const CharacterSteps steps = reader->read(ink);
            ASSERT_FALSE(steps.empty()) << style.font << ' ' << text;
            const ValueShapes shapes = value_shapes(rules);
            // The start score of -1e300 lets any decoded text with a finite log-likelihood replace
            // the empty text. If nothing decodes, best stays empty and the comparison below fails.
            ScoredText best{"", -1e300};
            for (const auto& pattern : shapes.patterns) {
                for (const auto& found : decode_pattern(steps, pattern, shapes.plausible, 1)) {
                    // The strict comparison keeps the first of equally scored texts.
                    if (found.log_likelihood > best.log_likelihood) {
                        best = found;
                    }
                }
            }
            EXPECT_EQ(best.text, text) << style.font;
        }
    }
}

// A single zigzag stroke three characters wide cannot be cut into characters, so the reader gives
// no steps at all instead of guessing.
TEST(StrokeReader, GivesNoStepsForCharactersJoinedIntoOneStroke) {
    const auto reader = hershey_stroke_reader();
    ASSERT_TRUE(reader);
    ink::Ink ink;
    // One stroke running on through three characters' width.
    ink.strokes = {stroke({{500, 1200},
                           {700, 600},
                           {900, 1200},
                           {1100, 600},
                           {1300, 1200},
                           {1500, 600},
                           {1700, 1200},
                           {1900, 600},
                           {2100, 1200}})};
    EXPECT_TRUE(reader->read(ink).empty());
    // Ink with no strokes also gives no steps.
    EXPECT_TRUE(reader->read(ink::Ink{}).empty());
}
