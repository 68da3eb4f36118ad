// Decoding the third-party ISF files in data/isf and writing them back.
#include "ink/isf_codec.h"
#include "isf_test_support.h"

#include <gtest/gtest.h>
#include <limits>

namespace quillchart::ink {
namespace {

using testing::isf_data_dir;
using testing::read_file;

// Expected counts for one data file, with the container decode_isf_file should report: plain,
// base64, GIF or base64 GIF.
struct IsfFile {
    const char* name;
    std::size_t strokes;
    std::size_t points;
    Container container;
};

// Shows the file name instead of every field in gtest output.
void PrintTo(const IsfFile& file, std::ostream* out) {
    *out << file.name;
}

// Counts as listed in data/isf/README.md.
const IsfFile isf_files[] = {
    {"wpftest_Bezier.isf", 8, 1401, Container::isf},
    {"wpftest_lasso.isf", 5, 2660, Container::isf},
    {"wpftest_multiStrokeGesture.isf", 12, 608, Container::isf},
    {"wpftest_saveload.isf", 179, 11903, Container::isf},
    {"wpftest_saveload_base64.dat", 179, 11903, Container::base64_isf},
    {"wpftest_gif.isf", 11, 264, Container::fortified_gif},
    {"wpftest_wispExtProp.isf", 60, 2748, Container::isf},
    {"wpftest_inkcanvas_initialink.isf", 1, 105, Container::isf},
    {"wpftest_inkcanvas_inkcollection.isf", 150, 8149, Container::isf},
    {"wpftest_inkcanvas_lasso.isf", 1, 177, Container::isf},
    {"libisfqt_test1.isf", 1, 1, Container::isf},
    {"libisfqt_test2.isf", 1, 88, Container::isf},
    {"libisfqt_test3.isf", 4, 129, Container::isf},
    {"libisfqt_test4.isf", 7, 201, Container::isf},
    {"libisfqt_test5.isf", 7, 157, Container::isf},
    {"libisfqt_test6.isf", 6, 393, Container::isf},
    {"libisfqt_test8.isf", 4, 919, Container::isf},
    {"libisfqt_test9.isf", 12, 773, Container::isf},
    {"libisfqt_mess.isf", 2, 713, Container::isf},
    {"libisfqt_signature.isf", 5, 481, Container::isf},
    {"libisfqt_line.isf", 1, 18, Container::isf},
    {"libisfqt_line2.isf", 1, 6, Container::isf},
    // Also in data/isf but not in the README table: counted by this decoder, each stream
    // read to exactly its declared size.
    {"libisfqt_test7.isf", 5, 476, Container::isf},
    {"wpftest_InterX.isf", 3, 1539, Container::isf},
    {"wpftest_hittest.isf", 11, 511, Container::isf},
    {"wpftest_base64gif.isf", 13, 520, Container::base64_fortified_gif},
};

class IsfFileTest : public ::testing::TestWithParam<IsfFile> {};

// Counts come from the ink after the container has been unwrapped; point_count sums over all
// strokes.
TEST_P(IsfFileTest, DecodesToTheListedCounts) {
    const IsfFile& file = GetParam();
    const DecodedIsf decoded = decode_isf_file(read_file(isf_data_dir() / file.name));
    EXPECT_EQ(decoded.container, file.container);
    EXPECT_EQ(decoded.ink.strokes.size(), file.strokes);
    EXPECT_EQ(decoded.ink.point_count(), file.points);
}

// Whatever the file carries besides strokes also has to come back equal under both compressions,
// because Ink is compared as a whole.
TEST_P(IsfFileTest, RoundTripsThroughBothCompressions) {
    const Ink original = decode_isf(read_file(isf_data_dir() / GetParam().name));
    for (const Compression compression : {Compression::maximum, Compression::none}) {
        const auto bytes = encode_isf(original, compression);
        EXPECT_EQ(decode_isf(bytes), original)
            << (compression == Compression::none ? "none" : "max");
    }
}

TEST_P(IsfFileTest, MaximumCompressionIsNoLargerThanTheFile) {
    const DecodedIsf decoded = decode_isf_file(read_file(isf_data_dir() / GetParam().name));
    // isf_size is the declared ISF stream size, so a base64 or GIF wrapper around it does not
    // count toward the limit.
    EXPECT_LE(encode_isf(decoded.ink).size(), decoded.isf_size);
}

// Read, change, write: delete the first stroke, move the last (so the way the file stored it
// no longer gives its points) and add one of our own. Everything else goes back as it came,
// and the strokes left alone are stored as the file stored them.
TEST_P(IsfFileTest, AChangeKeepsTheRest) {
    const Ink original = decode_isf(read_file(isf_data_dir() / GetParam().name));
    Ink changed = original;
    const std::size_t first[] = {0};
    // A file with a single stroke keeps it, so back() below stays valid and that same stroke is
    // the one moved.
    if (changed.strokes.size() > 1) {
        changed.delete_strokes(first);
    }
    // After the shift of (7, -3), the file's stored transform no longer yields the points, so the
    // encoder has to store this stroke anew.
    changed.strokes.back().move(7, -3);
    std::vector<Packet> ours;
    for (int i = 0; i < 30; ++i) {
        // Thirty points, with pressure rising from 0.25 to 0.83.
        ours.push_back({1000 + 41 * i + i % 3, 2000 - 17 * i, 0.25f + 0.02f * i, 0});
    }
    changed.strokes.push_back(make_stroke(ours));

    const Ink read = decode_isf(encode_isf(changed));
    ASSERT_EQ(read.strokes.size(), changed.strokes.size());
    Ink expected = changed;
    // New ids are expected only when the file numbers its strokes. Otherwise our stroke stays
    // without one.
    if (std::any_of(changed.strokes.begin(), changed.strokes.end(),
                    [](const Stroke& s) { return s.id.has_value(); })) {
        // Our stroke is numbered after the file's own.
        std::int32_t last_id = 0;
        // last_id starts at 0, so missing or negative ids count as 0. For example, ids 5 and 9
        // make ours 10, and ids that are all negative make it 1.
        for (const Stroke& s : changed.strokes) {
            last_id = std::max(last_id, s.id.value_or(0));
        }
        expected.strokes.back().id = last_id + 1;
    }
    EXPECT_EQ(read, expected);
    // The condition i + 2 skips the last two strokes: the moved stroke and ours. Every stroke
    // before them, shifted down by the deletion, must keep the transform the file gave it.
    for (std::size_t i = 0; i + 2 < changed.strokes.size(); ++i) {
        EXPECT_EQ(read.strokes[i].storage.transform, changed.strokes[i].storage.transform)
            << "stroke " << i;
    }
}

// Gtest parameter names allow only letters, digits and underscores, so for example
// wpftest_Bezier.isf becomes wpftest_Bezier_isf.
INSTANTIATE_TEST_SUITE_P(Files, IsfFileTest, ::testing::ValuesIn(isf_files), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
});

// What some files state about themselves besides their strokes, as their bytes say it.
struct FileFacts {
    const char* name;
    // Each optional member stays nullopt when the file states nothing, and the test then expects
    // the decoder to report nothing.
    std::optional<Rect> ink_space_rect;
    std::optional<std::array<std::int64_t, 2>> himetric_size;
    std::optional<std::uint64_t> persistent_format;
    std::optional<std::int32_t> first_id;
    Metric x_metric;          // of the first stroke
    PointTransform transform; // of the first stroke
};

void PrintTo(const FileFacts& facts, std::ostream* out) {
    *out << facts.name;
}

// A pure scale; every other member keeps PointTransform's default.
PointTransform scale(double x, double y, bool double_precision = false) {
    PointTransform m;
    m.m11 = x;
    m.m22 = y;
    m.double_precision = double_precision;
    return m;
}

PointTransform scale_and_translate(double s, double dx, double dy) {
    PointTransform m = scale(s, s);
    m.dx = dx;
    m.dy = dy;
    return m;
}

// The float last member of the first stroke's x metric in both saveload files.
constexpr float infinite = std::numeric_limits<float>::infinity();

// Scales from 32-bit tables are written as float literals, so the expected value equals the
// single-precision number the file holds and the comparison can be exact. The double entries carry
// double_precision.
const FileFacts file_facts[] = {
    {.name = "wpftest_saveload.isf",
     .ink_space_rect = Rect{0, 0, 20000, 15000},
     .himetric_size = {{756, 567}},
     .x_metric = {0, 8600, 0, infinite},
     .transform = scale(115.61431121826172f, 103.37979125976562f)},
    {.name = "wpftest_saveload_base64.dat",
     .ink_space_rect = Rect{0, 0, 20000, 15000},
     .himetric_size = {{756, 567}},
     .persistent_format = 0x10000,
     .x_metric = {0, 8600, 0, infinite},
     .transform = scale(4.3696746826171875f, 3.9072675704956055f)},
    {.name = "libisfqt_test9.isf",
     .himetric_size = {{340, 230}},
     .persistent_format = 0x10000,
     .first_id = 28,
     .x_metric = {0, 1232, 2, 38.0f},
     .transform = scale_and_translate(26.458333969116211f, 0.125f, 0.1669921875f)},
    {.name = "libisfqt_test1.isf",
     .himetric_size = {{8, 8}},
     .first_id = 5,
     .x_metric = {0, 1024, 2, 32.0f},
     .transform = scale_and_translate(26.458333969116211f, -0.416656494140625f, 0.1669921875f)},
    {.name = "wpftest_gif.isf",
     .himetric_size = {{183, 105}},
     .persistent_format = 1,
     .x_metric = {-1280, 1280, 2, 67.0f},
     .transform = scale(26.458333969116211f, 26.458333969116211f)},
    // A 64-bit transform table overrides the 32-bit one.
    {.name = "wpftest_inkcanvas_initialink.isf",
     .x_metric = {0, 1152, 2, 38.0f},
     .transform = scale(26.458333333333332, 26.458333333333332, true)},
    {.name = "wpftest_multiStrokeGesture.isf",
     .x_metric = {0, 24780, 1, 3003.636474609375f},
     .transform = scale(1.0933548560667206, 1.0907139023081052, true)},
};

class IsfFileFacts : public ::testing::TestWithParam<FileFacts> {};

TEST_P(IsfFileFacts, AreReadAndWrittenBack) {
    const FileFacts& facts = GetParam();
    const Ink ink = decode_isf(read_file(isf_data_dir() / facts.name));
    EXPECT_EQ(ink.ink_space_rect, facts.ink_space_rect);
    EXPECT_EQ(ink.himetric_size, facts.himetric_size);
    EXPECT_EQ(ink.persistent_format, facts.persistent_format);
    const Stroke& first = ink.strokes.at(0);
    EXPECT_EQ(first.id, facts.first_id);
    EXPECT_EQ(first.x_metric, facts.x_metric);
    // Compared exactly, not within a tolerance, because each expected value is the one the table
    // holds.
    EXPECT_EQ(first.storage.transform, facts.transform);

    const Ink read = decode_isf(encode_isf(ink));
    EXPECT_EQ(read, ink);
    // Equal points are not enough here: each stroke must also go back with the transform it was
    // stored with.
    for (std::size_t i = 0; i < ink.strokes.size(); ++i) {
        EXPECT_EQ(read.strokes[i].storage.transform, ink.strokes[i].storage.transform) << i;
    }
}

// The same name cleanup as for IsfFileTest, because these names also contain dots.
INSTANTIATE_TEST_SUITE_P(Files, IsfFileFacts, ::testing::ValuesIn(file_facts),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace quillchart::ink
