/*
 * Checks the ink payload helpers: hex literals of byte buffers, the size check on saved ink,
 * conversion between Ink and ISF streams, and moving and measuring ink in inches. Inks come from
 * the shared test helpers, are saved with ink_to_stream and read back with stream_to_ink. A search
 * helper finds an ink whose saved form is an exact byte count, so the size limit can be tested on
 * both sides of its boundary.
 */
#include "ink/ink_payload.h"
#include "ink_test_support.h"

#include <gtest/gtest.h>
#include <optional>

namespace quillchart::ink {
namespace {

using testing::ink_of;
using testing::line_stroke;

// The cases cover lower-case input (0xcd prints as CD) and an empty vector, which yields the
// prefix alone.
TEST(ToHexLiteral, WritesTwoUpperCaseDigitsPerByte) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0x00, 0x0A, 0xFF}, "0x000AFF"},
        {{}, "0x"},
        {{0xAB, 0xcd, 0x01, 0x10}, "0xABCD0110"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_hex_literal(c.bytes), c.text);
    }
}

// An ink whose maximum-compression ISF is exactly `size` bytes, found among growing strokes.
std::optional<Ink> ink_of_compressed_size(std::size_t size) {
    // Steps run 1, 8, 15 and so on up to 393, for 1 to 199 points. Saved size grows unevenly with
    // both, so a wide grid is tried; when nothing hits `size`, nullopt reaches the caller's
    // assertion.
    for (int points = 1; points < 200; ++points) {
        for (int step = 1; step < 400; step += 7) {
            Ink ink = ink_of({line_stroke(0, 0, points * step, points * step / 3, points)});
            if (ink_to_stream(ink).size() == size) {
                return ink;
            }
        }
    }
    return std::nullopt;
}

TEST(CheckInkInformation, RejectsEmptyAndSmallInkAtFiftyBytes) {
    // The message starts out stale to show that every call overwrites it, and that success clears
    // it to an empty string.
    std::string message = "stale";
    EXPECT_FALSE(check_ink_information(Ink{}, message));
    EXPECT_EQ(message, "Not ink information.");

    const auto fifty = ink_of_compressed_size(50);
    const auto fifty_one = ink_of_compressed_size(51);
    ASSERT_TRUE(fifty && fifty_one) << "no stroke saves to 50 or 51 bytes";
    // 50 bytes is refused and 51 accepted, which pins the limit between the two.
    EXPECT_FALSE(check_ink_information(*fifty, message));
    EXPECT_EQ(message, "Ink information too small.");
    EXPECT_TRUE(check_ink_information(*fifty_one, message));
    EXPECT_EQ(message, "");
}

TEST(StreamToInk, RoundTripsAndWrapsDecoderErrors) {
    const Ink ink = ink_of({line_stroke(100, 200, 3000, 900), line_stroke(0, 0, 10, 10, 2)});
    // The packets of the first stroke must survive unchanged with both compressed and uncompressed
    // saving.
    for (CompressionCode code : {CompressionCode::maximum, CompressionCode::none}) {
        const Ink back =
            stream_to_ink(ink_to_stream(ink, PersistenceFormat::ink_serialized_format, code));
        ASSERT_EQ(back.strokes.size(), 2u);
        EXPECT_EQ(back.strokes[0].packets, ink.strokes[0].packets);
    }
    // ink_size is expected to report more than the size of the stream saved with default settings.
    EXPECT_GT(ink_size(ink), ink_to_stream(ink).size());

    // A JPEG's first bytes, as when a JPEG payload is read as ink.
    const std::vector<std::uint8_t> not_isf = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};
    try {
        stream_to_ink(not_isf);
        FAIL() << "garbage loaded as ink";
    } catch (const InkConversionError& e) {
        const std::string text = e.what();
        // rfind at position 0 tests for a prefix. The whole text must be longer than
        // unable_to_convert_stream, so the decoder's own reason is appended after it.
        EXPECT_EQ(text.rfind("Unable to convert Stream into Ink.\r\n", 0), 0u) << text;
        EXPECT_GT(text.size(), std::string(unable_to_convert_stream).size()) << "no reason given";
    }
}

TEST(MoveInkAndExtent, UseInchesAndTheBoundingBox) {
    DrawingAttributes thin;
    thin.width = thin.height = 2;
    Ink ink = ink_of({line_stroke(1000, 2000, 5000, 3000, 5, thin)});
    // 1 inch is 2540 units; the box grows by half the pen (1 unit) on each side.
    EXPECT_EQ(ink_extent(ink, ExtentMode::absolute), (Extent{5001, 3001}));
    // Size mode gives the padded width and height: 4000 + 2 by 1000 + 2. Absolute mode gives the
    // right and bottom edges, 5000 + 1 and 3000 + 1.
    EXPECT_EQ(ink_extent(ink, ExtentMode::size), (Extent{4002, 1002}));

    // Offsets are in inches: 1.0 moves right by 2540 units and -0.5 moves up by 1270.
    move_ink(ink, 1.0, -0.5);
    EXPECT_EQ(ink.strokes[0].packets.front().x, 1000 + 2540);
    EXPECT_EQ(ink.strokes[0].packets.front().y, 2000 - 1270);
    // The extent read from a saved stream matches the moved ink's own box.
    EXPECT_EQ(ink_extent(ink_to_stream(ink), ExtentMode::absolute),
              (Extent{5001 + 2540, 3001 - 1270}));

    EXPECT_EQ(ink_extent(Ink{}, ExtentMode::absolute), (Extent{0, 0}));
    // Empty ink measures zero. An offset of 1e12 inches cannot fit in a coordinate, so move_ink
    // throws instead of moving.
    EXPECT_THROW(move_ink(ink, 1e12, 0), InkConversionError);
}

} // namespace
} // namespace quillchart::ink
