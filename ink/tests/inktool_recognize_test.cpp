// inktool recognize: what a support person sees for a file of ink.
#include "ink/inktool_recognize.h"
#include "ink/inktool_unit.h"
#include "ink/isf_codec.h"
#include "ink/synthetic_ink.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace quillchart;
using namespace quillchart::recognition;

namespace {

// Exit code and everything the tool wrote to its output and error streams during one run.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the recognize command in-process with string streams in place of the console; args start
// with the subcommand name.
ToolRun inktool(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_inktool_recognize(args, out, err);
    return {code, out.str(), err.str()};
}

class InktoolRecognize : public ::testing::Test {
protected:
    // The folder name carries the process id so test processes running side by side do not share
    // files; TearDown removes everything written.
    void SetUp() override { std::filesystem::create_directories(folder_); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& content) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // Writes `text` in synthetic handwriting, using the first neat style.
    ink::Ink neat(const std::string& text) {
        return SyntheticHand().write(text, standard_styles(Neatness::neat).front(), 1);
    }

    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("qc_inktool_recognize_" + std::to_string(::getpid()));
};

} // namespace

TEST_F(InktoolRecognize, PrintsScoredAlternativesBestFirstForPointListsAndIsf) {
    // The digits are saved as a text point list. The tool prints one line per alternative: a
    // five-character score, a tab, then the text. substr(6) takes the text of the first, best
    // line.
    const std::string points = write("code.txt", ink::ink_to_point_list(neat("99213")));
    const ToolRun digits = inktool({"recognize", "--factoid", "DIGIT", points});
    ASSERT_EQ(digits.code, 0) << digits.err;
    EXPECT_EQ(digits.out.substr(0, digits.out.find('\n')).substr(6), "99213") << digits.out;
    // 2.0 sits above any five-character score, so the first comparison always passes and each
    // later score must be no higher than the one before.
    double previous = 2.0;
    std::istringstream lines(digits.out);
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line[5], '\t') << line;
        const double score = std::stod(line.substr(0, 5));
        EXPECT_LE(score, previous);
        previous = score;
    }

    const auto bytes = ink::encode_isf(neat("Metformin"));
    const std::string isf = write("drug.isf", std::string(bytes.begin(), bytes.end()));
    const std::string drugs = write("drugs.txt", "Metformin\nMetoprolol\nWarfarin\n");
    const ToolRun drug = inktool({"recognize", "--lexicon", drugs, isf});
    ASSERT_EQ(drug.code, 0) << drug.err;
    // Finding "\tMetformin\n" at offset 5 means the first line, the best alternative, is the
    // lexicon word Metformin.
    EXPECT_TRUE(drug.out.find("\tMetformin\n") == 5) << drug.out;
}

TEST_F(InktoolRecognize, RefusesWrongUsageAndUnreadableFiles) {
    // Usage mistakes exit with 2: no file, --factoid with no value, or two files. Problems with a
    // file exit with 1.
    EXPECT_EQ(inktool({"recognize"}).code, 2);
    EXPECT_EQ(inktool({"recognize", "--factoid"}).code, 2);
    EXPECT_EQ(inktool({"recognize", "a.isf", "b.isf"}).code, 2);
    const ToolRun missing = inktool({"recognize", (folder_ / "absent.isf").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("not a readable file"), std::string::npos);
    const ToolRun garbage = inktool({"recognize", write("bad.isf", "not ink at all")});
    EXPECT_EQ(garbage.code, 1);
    EXPECT_NE(garbage.err.find("not valid ink"), std::string::npos);
    // none.txt is never created, so the lexicon cannot be read and the run fails with code 1.
    const ToolRun no_words = inktool({"recognize", "--lexicon", (folder_ / "none.txt").string(),
                                      write("x.txt", ink::ink_to_point_list(neat("x")))});
    EXPECT_EQ(no_words.code, 1);
}
