// inktool's logic: the text point list and the commands, on real files in a temporary folder.
#include "ink/inktool_unit.h"
#include "ink/isf_codec.h"
#include "isf_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace quillchart::ink {
namespace {

namespace fs = std::filesystem;
using testing::isf_data_dir;
using testing::read_file;

// Exit code and everything the tool wrote to its output and error streams during one run.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// Runs inktool in-process with string streams in place of the console.
ToolRun run(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_inktool(args, out, err);
    return {code, out.str(), err.str()};
}

class InktoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed and the test name make the folder unique to each test and run, so tests
        // never read each other's files.
        dir_ =
            fs::temp_directory_path() /
            ("inktool_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Full path of `name` inside this test's folder.
    std::string path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST(PointList, RoundTripsPointsAndPressure) {
    // Decodes a sample ISF file, turns it into point-list text and parses that back. Coordinates
    // must match exactly. Pressure may differ by half a step of the 0..1023 scale, since text
    // pressure is stored on that scale.
    const Ink ink = decode_isf(read_file(isf_data_dir() / "libisfqt_test3.isf"));
    const Ink back = point_list_to_ink(ink_to_point_list(ink));
    ASSERT_EQ(back.strokes.size(), ink.strokes.size());
    for (std::size_t s = 0; s < ink.strokes.size(); ++s) {
        ASSERT_EQ(back.strokes[s].packets.size(), ink.strokes[s].packets.size());
        for (std::size_t i = 0; i < ink.strokes[s].packets.size(); ++i) {
            EXPECT_EQ(back.strokes[s].packets[i].x, ink.strokes[s].packets[i].x);
            EXPECT_EQ(back.strokes[s].packets[i].y, ink.strokes[s].packets[i].y);
            // Text pressure lands on the default 0..1023 tablet scale.
            EXPECT_NEAR(back.strokes[s].packets[i].pressure, ink.strokes[s].packets[i].pressure,
                        0.5 / 1023 + 1e-6);
        }
    }
}

TEST(PointList, ReadsBlocksAndRejectsBadLines) {
    // Both \r\n and \n end a line. Several blank lines in a row still end one stroke and do not
    // add empty strokes, so three blank lines give two strokes.
    const Ink ink = point_list_to_ink("1 2 0.5\r\n3 4 1\n\n\n-5 6 0\n");
    ASSERT_EQ(ink.strokes.size(), 2u);
    EXPECT_EQ(ink.strokes[0].packets.size(), 2u);
    EXPECT_EQ(ink.strokes[1].packets[0].x, -5);

    // Each line must be refused: one field, four fields, pressure above 1, text in place of
    // numbers, nan, an x too large for int, or a stroke that mixes "x y" and "x y p" lines in
    // either order.
    for (const char* bad : {"1\n", "1 2 0.5 9\n", "1 2 1.5\n", "a b 0.5\n", "1 2 nan\n",
                            "99999999999 0 0.5\n", "1 2\n3 4 0.5\n", "1 2 0.5\n3 4\n"}) {
        EXPECT_THROW(point_list_to_ink(bad), std::runtime_error) << bad;
    }
}

// "x y" lines say the pen gave no pressure, so the stroke gets no pressure channel.
TEST(PointList, StrokesWithoutPressureStayWithout) {
    const std::string text = "1 2\n3 4\n\n5 6 1\n7 8 0\n";
    const Ink ink = point_list_to_ink(text);
    ASSERT_EQ(ink.strokes.size(), 2u);
    EXPECT_FALSE(ink.strokes[0].has_pressure());
    // A stroke read without pressure still gives each packet a pressure of 0.5.
    EXPECT_EQ(ink.strokes[0].packets[1], (Packet{3, 4, 0.5f, 0}));
    EXPECT_TRUE(ink.strokes[1].has_pressure());
    // Saving to ISF and reading back must give equal ink. Printing it must reproduce the input
    // text exactly, so pressures of 1 and 0 print without decimals and strokes without pressure
    // print as two fields.
    const Ink read = decode_isf(encode_isf(ink));
    EXPECT_EQ(read, ink);
    EXPECT_EQ(ink_to_point_list(read), text);
}

TEST_F(InktoolTest, InfoNamesContainerCountsAndBox) {
    // The expected lines state what this sample file holds: its container, its stroke and point
    // counts, and its bounding box.
    const ToolRun r = run({"info", (isf_data_dir() / "wpftest_gif.isf").string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("container: fortified GIF\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("strokes: 11\npoints: 264\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bounding box: 2037 1760 6880 4564"), std::string::npos) << r.out;
}

TEST_F(InktoolTest, ConvertsIsfToTextAndBack) {
    const auto source = (isf_data_dir() / "wpftest_saveload_base64.dat").string();
    // The output file's extension picks the format, and the upper-case .TXT is still taken as
    // text.
    ASSERT_EQ(run({"convert", source, path("points.TXT")}).code, 0);
    ASSERT_EQ(run({"convert", path("points.TXT"), path("again.isf")}).code, 0);
    const Ink original = decode_isf(read_file(source));
    const Ink again = decode_isf(read_file(path("again.isf")));
    EXPECT_EQ(again.strokes.size(), original.strokes.size());
    EXPECT_EQ(again.point_count(), original.point_count());
    // Text keeps only coordinates and pressure, so the checks cover what it keeps: stroke and
    // point counts, the box of the points alone, and which strokes have pressure.
    EXPECT_EQ(again.bounds(BoundsMode::points_only), original.bounds(BoundsMode::points_only));
    for (std::size_t s = 0; s < again.strokes.size(); ++s) {
        EXPECT_EQ(again.strokes[s].has_pressure(), original.strokes[s].has_pressure()) << s;
    }
}

TEST_F(InktoolTest, FailuresSayWhatWentWrong) {
    const auto good = (isf_data_dir() / "libisfqt_line.isf").string();
    // Plain text saved under an .isf name, for the invalid-ink case.
    std::ofstream(path("junk.isf")) << "not ink at all";
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{}, 2, "usage"},
        {{"info"}, 2, "usage"},
        {{"frobnicate", good}, 2, "usage"},
        {{"info", path("missing.isf")}, 1, "not a readable file"},
        {{"info", path("junk.isf")}, 1, "not valid ink"},
        {{"convert", good, path("out.png")}, 1, "unsupported output"},
        {{"convert", good, path("out.jpg")}, 1, "unsupported output"},
        {{"convert", good, path("no-such-dir/out.isf")}, 1, "cannot write"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace quillchart::ink
