// Ranking a field's readings against the practice's words, and when a field may take the best
// entry without asking.
#include "ink/handwriting_lexicon.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillchart::recognition;

namespace {

const HandwritingLexicon surnames({"Thompson", "Thomson", "Johnson", "Jackson", "Smith", "Smyth",
                                   "Robles", "Doyle", "Boyle", "O'Brien", "Smith-Jones"});

std::vector<std::string> texts(const std::vector<HandwritingLexicon::Match>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) {
        out.push_back(m.entry);
    }
    return out;
}

} // namespace

TEST(EditDistance, CountsEditsWithoutCase) {
    EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
    EXPECT_EQ(edit_distance("SMITH", "smith"), 0u);
    EXPECT_EQ(edit_distance("", "abc"), 3u);
    EXPECT_EQ(edit_distance("abc", ""), 3u);
    // Letters of similar shape are half an edit apart; others a whole one.
    EXPECT_DOUBLE_EQ(shape_distance("Boyle", "Doyle"), 0.5);
    EXPECT_DOUBLE_EQ(shape_distance("Harmon", "Hanmon"), 0.5);
    EXPECT_DOUBLE_EQ(shape_distance("Smith", "Smxth"), 1.0);
    EXPECT_DOUBLE_EQ(shape_distance("Smith", "Smit"), 1.0);
}

TEST(HandwritingLexicon, RanksEntriesByMeanDistanceToTheCloserReadings) {
    // Each reading alone is ambiguous; together they point at one entry. The farthest of three
    // readings is left out, so one wild reading does not decide.
    const std::vector<std::string> readings = {"Thompsan", "Tbompson", "Xqzzy"};
    const auto ranked = surnames.rank(readings, 3);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].entry, "Thompson");
    EXPECT_DOUBLE_EQ(ranked[0].distance, 0.5); // a/o and b/h look alike
    EXPECT_DOUBLE_EQ(ranked[0].edits, 1.0);
    EXPECT_EQ(ranked[1].entry, "Thomson");
    EXPECT_LT(ranked[0].distance, ranked[1].distance);
    // Shapes decide the order: "Boyle" read, "Doyle" is nearer than "Hoyle".
    EXPECT_EQ(texts(surnames.rank(std::vector<std::string>{"Boyle", "Eoyle"}, 3))[1], "Doyle");
    // Case, spaces and stray marks do not count; hyphens and apostrophes do.
    EXPECT_EQ(surnames.rank(std::vector<std::string>{"o' brien."}, 1)[0].entry, "O'Brien");
    EXPECT_EQ(surnames.rank(std::vector<std::string>{"SMITH JONES"}, 1)[0].entry, "Smith-Jones");
    EXPECT_TRUE(surnames.rank(std::vector<std::string>{}, 3).empty());
    EXPECT_EQ(surnames.rank(readings, 100).size(), surnames.size());
}

TEST(HandwritingLexicon, PicksOnlyAClearWinner) {
    struct Case {
        std::vector<std::string> readings;
        std::optional<std::string> pick;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{"Robles", "Rob1es", "Roblcs"}, "Robles", "close and far ahead of the rest"},
        {{"Smith", "Smith", "Smith"}, std::nullopt, "Smyth is only one edit behind"},
        {{"Doyle", "Doyle", "Doyle"}, std::nullopt, "Boyle is only one edit behind"},
        {{"Rbs", "Rbs", "Rbs"}, std::nullopt, "too far from Robles for its length"},
        {{"Jxcksqm", "Jxcksqm", "Jxcksqm"}, std::nullopt, "3 of 7 is more than a third"},
        {{"Thompsan", "Thompsan", "Thompson"}, std::nullopt, "Thomson within two of Thompson"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto ranked = surnames.rank(c.readings, 5);
        EXPECT_EQ(HandwritingLexicon::automatic_pick(ranked), c.pick)
            << texts(ranked)[0] << ' ' << ranked[0].distance << " vs " << ranked[1].distance;
    }
    EXPECT_EQ(HandwritingLexicon::automatic_pick({}), std::nullopt);
    const HandwritingLexicon one({"Warfarin"});
    EXPECT_EQ(HandwritingLexicon::automatic_pick(one.rank(std::vector<std::string>{"Warfarn"}, 5)),
              "Warfarin");
}

TEST(HandwritingLexicon, LoadsAListFileSkippingCommentsBlanksAndRepeats) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("qc_lexicon_test_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "# drugs\nMetformin\r\n\n  Lisinopril  \nmetformin\nWarfarin\n";
    const HandwritingLexicon drugs = HandwritingLexicon::from_file(file);
    EXPECT_EQ(drugs.entries(), (std::vector<std::string>{"Metformin", "Lisinopril", "Warfarin"}));
    const std::string characters = drugs.characters();
    for (const char c : std::string("MmEeTtWwLl")) {
        EXPECT_NE(characters.find(c), std::string::npos) << c;
    }
    EXPECT_EQ(characters.find('z'), std::string::npos);
    std::filesystem::remove(file);
    EXPECT_THROW(HandwritingLexicon::from_file(file), std::runtime_error);
}
