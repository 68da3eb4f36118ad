// Bytes that are not valid ISF must raise IsfError with a reason, never crash, read out of
// bounds or allocate what a size field claims. Run under the sanitizer build to see the
// "never" part.
#include "ink/isf_codec.h"
#include "isf_test_support.h"

#include <gtest/gtest.h>
#include <random>
#include <string_view>

namespace quillchart::ink {
namespace {

using testing::isf_data_dir;
using testing::read_file;
using Bytes = std::vector<std::uint8_t>;

// Copies each character as one byte; used for the base64 prefix and the GIF signature below.
Bytes text(std::string_view s) {
    return {s.begin(), s.end()};
}

// A minimal GIF89a: header, 1x1 screen without colour table, then the given blocks.
Bytes gif(const Bytes& blocks) {
    Bytes out = text("GIF89a");
    // Seven bytes: screen width and height of 1 each as little-endian 16-bit values, then the
    // flags, background index and aspect ratio, all zero.
    out.insert(out.end(), {1, 0, 1, 0, 0, 0, 0});
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

struct CorruptCase {
    const char* name;
    Bytes bytes;
    const char* reason; // part of the message
};

// Gtest prints a failing parameter through PrintTo; printing only the name keeps the byte vectors
// out of the report.
void PrintTo(const CorruptCase& c, std::ostream* out) {
    *out << c.name;
}

// A stream is a version byte, then a size in 7-bit groups, low group first, with the high bit
// meaning another follows. For example huge_point_count claims 0xFFFFFFFF points (four 0xFF
// groups, then 0x0F) in a stroke of six bytes, so the decoder has to refuse before it allocates
// for them.
const CorruptCase corrupt_cases[] = {
    {"empty", {}, "empty"},
    {"version_one", {0x01, 0x00}, "version 1"},
    {"size_beyond_data", {0x00, 0x7F, 0x0A}, "declared size"},
    {"size_field_too_long",
     {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
     "longer than 64 bits"},
    {"header_cut", {0x00}, "ends"},
    {"stroke_size_beyond_stream", {0x00, 0x03, 0x0A, 0x40, 0x01}, "exceeds"},
    {"huge_point_count", {0x00, 0x08, 0x0A, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x82}, "claims"},
    {"unknown_huffman_table", {0x00, 0x05, 0x0A, 0x03, 0x01, 0x89, 0x00}, "Huffman table"},
    {"unknown_packet_compression", {0x00, 0x05, 0x0A, 0x03, 0x01, 0x45, 0x00}, "compression"},
    {"huffman_data_cut", {0x00, 0x05, 0x0A, 0x03, 0x05, 0x82, 0xFF}, "ends"},
    {"attribute_index_out_of_range",
     {0x00, 0x08, 0x09, 0x05, 0x0A, 0x04, 0x01, 0x01, 0x01, 0x01},
     "index 5"},
    {"custom_tag_without_guid", {0x00, 0x03, 0x64, 0x00, 0x00}, "no GUID"},
    {"buttons_beyond_descriptor", {0x00, 0x04, 0x05, 0x02, 0x06, 0x7F}, "buttons"},
    {"bad_base64", text("base64:AA@A"), "base64"},
    {"gif_without_ink", gif({0x21, 0xFE, 0x02, 'h', 'i', 0x00, 0x3B}), "no ink"},
    {"gif_cut", gif({0x21, 0xFE, 0x40, 0x00}), "exceeds"},
    {"gif_unknown_block", gif({0x77}), "GIF"},
    {"jpeg_bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'}, "version"},
};

class CorruptInput : public ::testing::TestWithParam<CorruptCase> {};

// A decode that returns fails the case. An exception of any other type escapes the catch, and
// gtest reports it as an error.
TEST_P(CorruptInput, RaisesIsfErrorWithAReason) {
    try {
        decode_isf(GetParam().bytes);
        FAIL() << "decoded";
    } catch (const IsfError& e) {
        // The reason is only a substring, so the message may add detail around it.
        EXPECT_NE(std::string_view(e.what()).find(GetParam().reason), std::string_view::npos)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CorruptInput, ::testing::ValuesIn(corrupt_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Decoding either succeeds or raises IsfError; anything else fails the test.
void decode_or_reject(const Bytes& bytes) {
    // Used where the input may or may not be valid. Only a crash, a sanitizer report or a foreign
    // exception fails, and even a rejection has to carry a non-empty message.
    try {
        decode_isf(bytes);
    } catch (const IsfError& e) {
        EXPECT_GT(std::string_view(e.what()).size(), 0u);
    }
}

// Rewrites the declared size so that the body really is cut short, not just rejected.
Bytes with_body_cut(const Bytes& file, std::size_t body_size) {
    // Writes version 0, then body_size in the 7-bit groups the format uses. For example, 300
    // (0x12C) gives 0xAC, then 0x02.
    Bytes out{0x00};
    for (std::uint64_t v = body_size;; v >>= 7) {
        out.push_back(static_cast<std::uint8_t>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
        if (v < 0x80) {
            break;
        }
    }
    // Skips the file's own header: the version byte, every size byte with the high bit set, and
    // the final size byte. For example, 0x00 0x99 0x08 gives a header of 3.
    std::size_t header = 1;
    while (file[header] & 0x80) {
        ++header;
    }
    ++header;
    // Copies exactly body_size bytes of the original body, so the declared size is honest and the
    // decoder meets the cut inside its data. Callers keep body_size below the real body length.
    out.insert(out.end(), file.begin() + header, file.begin() + header + body_size);
    return out;
}

TEST(CorruptFiles, EveryTruncationOfRealStreams) {
    for (const char* name : {"wpftest_inkcanvas_initialink.isf", "libisfqt_test5.isf",
                             "wpftest_wispExtProp.isf", "libisfqt_test9.isf"}) {
        SCOPED_TRACE(name);
        const Bytes file = read_file(isf_data_dir() / name);
        const std::size_t body = decode_isf_file(file).isf_size - 2;
        // Tries every prefix of the body, from empty up to the body length or 1500 bytes,
        // whichever is smaller.
        for (std::size_t cut = 0; cut < body && cut < 1500; ++cut) {
            decode_or_reject(with_body_cut(file, cut));
        }
    }
}

TEST(CorruptFiles, FlippedAndRandomBytes) {
    // A fixed seed damages the same bytes on every run, so a failure repeats.
    std::mt19937 random(20240613);
    for (const char* name : {"libisfqt_test2.isf", "libisfqt_signature.isf", "wpftest_gif.isf",
                             "wpftest_inkcanvas_inkcollection.isf"}) {
        SCOPED_TRACE(name);
        const Bytes file = read_file(isf_data_dir() / name);
        for (int round = 0; round < 400; ++round) {
            Bytes damaged = file;
            // Rounds cycle through 1, 2, 3 and 4 changed bytes.
            const int flips = 1 + round % 4;
            for (int i = 0; i < flips; ++i) {
                // XOR with a value from 1 to 255 always changes the byte; a zero mask would leave
                // it as it was.
                damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            }
            decode_or_reject(damaged);
        }
    }
    for (int round = 0; round < 500; ++round) {
        // Lengths run from 0 to 299, so empty input is among them.
        Bytes garbage(random() % 300);
        for (auto& b : garbage) {
            b = static_cast<std::uint8_t>(random());
        }
        // Even rounds keep a random first byte and so mostly test rejection of the version.
        if (!garbage.empty() && round % 2) {
            garbage[0] = 0; // a plausible version, so the body is looked at
        }
        decode_or_reject(garbage);
    }
}

} // namespace
} // namespace quillchart::ink
