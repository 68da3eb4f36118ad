// Decoding the third-party ISF files in data/isf and writing them back.
#include "ink/isf_codec.h"
#include "isf_test_support.h"

#include <gtest/gtest.h>

namespace quillchart::ink {
namespace {

using testing::isf_data_dir;
using testing::read_file;

struct IsfFile {
    const char* name;
    std::size_t strokes;
    std::size_t points;
    Container container;
};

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

TEST_P(IsfFileTest, DecodesToTheListedCounts) {
    const IsfFile& file = GetParam();
    const DecodedIsf decoded = decode_isf_file(read_file(isf_data_dir() / file.name));
    EXPECT_EQ(decoded.container, file.container);
    EXPECT_EQ(decoded.ink.strokes.size(), file.strokes);
    EXPECT_EQ(decoded.ink.point_count(), file.points);
}

TEST_P(IsfFileTest, RoundTripsThroughBothCompressions) {
    const Ink original = decode_isf(read_file(isf_data_dir() / GetParam().name));
    for (const Compression compression : {Compression::maximum, Compression::none}) {
        const auto bytes = encode_isf(original, compression);
        EXPECT_EQ(decode_isf(bytes), original)
            << (compression == Compression::none ? "none" : "max");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, IsfFileTest, ::testing::ValuesIn(isf_files), [](const auto& info) {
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
