// Inputs the fuzzer kept for covering new decoder paths (data/fuzz-corpus): each must decode
// or raise IsfError, and whatever decodes must write and read back.
#include "ink/isf_codec.h"
#include "isf_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace quillchart::ink {
namespace {

TEST(FuzzCorpus, EveryInputDecodesOrIsRejected) {
    const auto dir = std::filesystem::path(QC_INK_TEST_DATA) / "fuzz-corpus";
    std::size_t inputs = 0;
    std::size_t decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++inputs;
        Ink ink;
        try {
            ink = decode_isf(testing::read_file(entry.path()));
        } catch (const IsfError&) {
            continue;
        }
        ++decoded;
        for (const Compression compression : {Compression::maximum, Compression::none}) {
            const auto written = encode_isf(ink, compression);
            EXPECT_EQ(encode_isf(decode_isf(written), compression), written);
        }
    }
    EXPECT_GE(inputs, 10u);
    EXPECT_GT(decoded, 0u);
}

} // namespace
} // namespace quillchart::ink
