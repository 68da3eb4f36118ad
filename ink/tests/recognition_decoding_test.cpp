// Reading the engine's per-step likelihoods against what a field allows, on steps made by hand.
#include "ink/recognition_decoding.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace quillchart;
using namespace quillchart::recognition;

namespace {

// Steps from a compact description: each step is "c:p c:p", "_" standing for the gap.
CharacterSteps steps_of(std::initializer_list<const char*> described) {
    // Each described string becomes one add_step call, so the order of the strings is the order of
    // the steps the decoder reads.
    CharacterSteps steps;
    for (const char* step : described) {
        std::vector<std::pair<std::string, float>> choices;
        std::string text(step);
        // Items are split on single spaces; std::min clamps the npos from the last search to the
        // text length, so the last item runs to the end.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string item = text.substr(at, end - at);
            // The first character names the choice and substr(2) skips it and the colon, so
            // "7:0.1" gives "7" with 0.1, while "_" becomes the empty string that stands for the
            // gap.
            const char c = item[0];
            choices.emplace_back(c == '_' ? std::string() : std::string(1, c),
                                 std::stof(item.substr(2)));
            // After the last item, end equals the size, so at moves one past it and the loop
            // stops.
            at = end + 1;
        }
        steps.add_step(choices);
    }
    return steps;
}

} // namespace

TEST(RecognitionDecoding, LikelihoodFollowsTheStepsAndHeldCharactersNeedAGapToRepeat) {
    const auto steps = steps_of({"_:0.9", "1:0.9 7:0.1", "_:0.9", "2:0.8 _:0.2"});
    EXPECT_GT(text_log_likelihood(steps, "12"), text_log_likelihood(steps, "72"));
    EXPECT_GT(text_log_likelihood(steps, "12"), text_log_likelihood(steps, "1"));
    EXPECT_GT(text_log_likelihood(steps, "12"), text_log_likelihood(steps, "21"));
    // A character the engine never listed is unlikely, not impossible.
    EXPECT_GT(text_log_likelihood(steps, "19"), -100.0);
    // "19" must still rank below "72", which uses a listed choice at every step.
    EXPECT_LT(text_log_likelihood(steps, "19"), text_log_likelihood(steps, "72"));

    // One 1 held over two steps is a single 1; a gap between them makes two.
    const auto held = steps_of({"1:0.95", "1:0.95"});
    // With no gap step between them, "11" has nothing to separate its two 1s, so it must score
    // below the single "1".
    EXPECT_GT(text_log_likelihood(held, "1"), text_log_likelihood(held, "11"));
    const auto apart = steps_of({"1:0.95", "_:0.95", "1:0.95"});
    // The middle gap step lets each 1 keep its own step at 0.95, so here "11" wins.
    EXPECT_GT(text_log_likelihood(apart, "11"), text_log_likelihood(apart, "1"));
    // More characters than steps cannot be spelt.
    EXPECT_LT(text_log_likelihood(held, "111"), -1e6);
}

TEST(RecognitionDecoding, LettersCompareWithoutCaseWhenAsked) {
    // without_case merges the two cases of each letter, so the first step offers s at 0.6 + 0.3 =
    // 0.9 and "sm" comes to 0.9 × 0.9 = 0.81, the value checked below; a is not listed, so "am"
    // ranks lower.
    const auto steps = steps_of({"S:0.6 s:0.3", "m:0.9"}).without_case();
    EXPECT_GT(text_log_likelihood(steps, "sm"), text_log_likelihood(steps, "am"));
    EXPECT_NEAR(std::exp(text_log_likelihood(steps, "sm")), 0.9 * 0.9, 1e-3);
}

TEST(RecognitionDecoding, PatternsTakeEachPartBetweenItsBounds) {
    // Each part lists the characters it accepts and the least and most of them in a row: here one
    // or two digits, a slash, one or two digits, a slash and exactly four digits.
    const TextPattern date{{{"0123456789", 1, 2},
                            {"/", 1, 1},
                            {"0123456789", 1, 2},
                            {"/", 1, 1},
                            {"0123456789", 4, 4}}};
    EXPECT_TRUE(date.matches("02/05/1961"));
    EXPECT_TRUE(date.matches("2/5/1961"));
    // "61" has two year digits against a minimum of four, "020" three against a maximum of two,
    // the trailing slash is left over after the last part, and the empty string fails the first
    // part's minimum of one.
    EXPECT_FALSE(date.matches("02/05/61"));
    EXPECT_FALSE(date.matches("020/05/1961"));
    EXPECT_FALSE(date.matches("02/05/1961/"));
    EXPECT_FALSE(date.matches(""));
    // The sign part has a minimum of 0 and may be left out, but the digits may not, which rules
    // out a lone "%".
    const TextPattern percent{{{"0123456789", 1, 3}, {"%", 0, 1}}};
    EXPECT_TRUE(percent.matches("97"));
    EXPECT_TRUE(percent.matches("97%"));
    EXPECT_FALSE(percent.matches("%"));
}

TEST(RecognitionDecoding, AShapedReadingRestoresASlashTheEngineReadAsAOne) {
    // The engine's best path spells "120180": the slash looked like a 1.
    const auto steps =
        steps_of({"1:0.9 _:0.1", "_:0.9", "2:0.9 7:0.1", "_:0.9", "0:0.9 6:0.1", "_:0.9",
                  "1:0.6 /:0.3 7:0.1", "_:0.9", "8:0.8 3:0.2", "_:0.9", "0:0.9 6:0.1"});
    const ValueShapes shapes = value_shapes(ink::ValueRules::blood_pressure());
    ASSERT_EQ(shapes.patterns.size(), 1u);
    // The shapes' plausible check goes along with the pattern; the test takes found.front() as the
    // best reading.
    const auto found = decode_pattern(steps, shapes.patterns.front(), shapes.plausible, 3);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().text, "120/80");
    // The beam drops only paths far less likely than the one kept.
    EXPECT_NEAR(found.front().log_likelihood, text_log_likelihood(steps, "120/80"), 1e-2);
}

TEST(RecognitionDecoding, ImplausibleValuesGiveWayToTheNextLikeliest) {
    // A pulse read as 997: only the values a pulse can take are offered, here 97.
    const auto steps = steps_of({"9:0.8 _:0.2", "_:0.9", "9:0.9", "_:0.9", "7:0.9"});
    const ValueShapes shapes = value_shapes(ink::ValueRules::number(20, 250));
    const auto found = decode_pattern(steps, shapes.patterns.front(), shapes.plausible, 3);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().text, "97");
    // Every reading returned, not only the first, must pass the field's plausibility check.
    for (const auto& value : found) {
        EXPECT_TRUE(shapes.plausible(value.text)) << value.text;
    }
}

TEST(RecognitionDecoding, PlausibleValuesOfEachKind) {
    using ink::ValueRules;
    struct Case {
        ValueRules rules;
        const char* text;
        bool plausible;
    };
    // A case counts as plausible only when some pattern matches and plausible accepts it, as the
    // loop below combines them; 02/29/2000 is a leap day because 2000 divides by 400, 1900 does
    // not, April has 30 days, and dd/MM/yyyy lets 13 be the day.
    const Case cases[] = {
        {ValueRules::blood_pressure(), "120/80", true},
        {ValueRules::blood_pressure(), "80/120", false}, // diastolic above systolic
        {ValueRules::blood_pressure(), "120/08", false}, // leading zero
        {ValueRules::blood_pressure(), "420/80", false},
        {ValueRules::number(20, 250), "997", false},
        {ValueRules::number(20, 250), "72", true},
        {ValueRules::number(20, 250), "072", false},
        {ValueRules::number(30, 45, 1), "37.2", true},
        {ValueRules::number(30, 45, 1), "372", false},
        {ValueRules::number(0.5, 350, 1), "0.5", true},
        {ValueRules::number(50, 100, 0, true), "97%", true},
        {ValueRules::number(50, 100, 0, true), "101%", false},
        {ValueRules::date("MM/dd/yyyy"), "02/29/2000", true},
        {ValueRules::date("MM/dd/yyyy"), "02/29/1900", false},
        {ValueRules::date("MM/dd/yyyy"), "13/05/1961", false},
        {ValueRules::date("MM/dd/yyyy"), "04/31/1999", false},
        {ValueRules::date("MM/dd/yyyy"), "01/01/1850", false},
        {ValueRules::date("dd/MM/yyyy"), "13/05/1961", true},
        {ValueRules::date("dd.MM.yy"), "31.12.99", true},
        {ValueRules::code(5), "99213", true},
    };
    for (const Case& c : cases) {
        const ValueShapes shapes = value_shapes(c.rules);
        const bool shaped = std::any_of(shapes.patterns.begin(), shapes.patterns.end(),
                                        [&](const TextPattern& p) { return p.matches(c.text); });
        EXPECT_EQ(shaped && shapes.plausible(c.text), c.plausible) << c.text;
    }
    // Rules made with no arguments give no patterns at all.
    EXPECT_TRUE(value_shapes(ValueRules{}).patterns.empty());
    // Four digits do not match the shape of code(5), which took the five-digit 99213.
    EXPECT_FALSE(value_shapes(ValueRules::code(5)).patterns.front().matches("9921"));
}

TEST(RecognitionDecoding, DatesAreWrittenInTheFieldsFormat) {
    // With MM and dd the month and day are padded to two digits; with M and d the text stays as
    // written, and a plain number passes through unchanged.
    EXPECT_EQ(normalized_value(ink::ValueRules::date("MM/dd/yyyy"), "2/5/1961"), "02/05/1961");
    EXPECT_EQ(normalized_value(ink::ValueRules::date("M/d/yyyy"), "2/5/1961"), "2/5/1961");
    EXPECT_EQ(normalized_value(ink::ValueRules::number(0, 300), "7"), "7");
}
