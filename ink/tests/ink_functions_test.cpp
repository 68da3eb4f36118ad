/*
 * Tests the conversions of stored handwriting: ink is saved to an ISF stream, drawn to a white
 * bitmap, encoded as JPEG and decoded back, and read_stored_handwriting tells ink, picture or
 * nothing apart from raw bytes. Most cases share one fixture stroke whose box ends at pixel (300,
 * 120) at 96 pixels per inch, so the expected bitmap sizes can be worked out. The file also covers
 * copying the strokes inside a pixel rectangle, and the move-only ownership of the turbojpeg
 * handle.
 */
#include "ink/ink_functions_unit.h"
#include "ink/ink_jpeg.h"
#include "ink_test_support.h"

#include <gtest/gtest.h>

namespace quillchart::ink {
namespace {

using testing::ink_of;
using testing::line_stroke;

// A pen two units wide and two high, so a stroke's box reaches one unit beyond its points.
DrawingAttributes thin_pen() {
    DrawingAttributes a;
    a.width = a.height = 2; // one unit each side of the points
    return a;
}

// A stroke from one inch in to (7937, 3174): with the pen its box ends at (7938, 3175),
// pixel (300, 120) at 96 pixels per inch.
Ink ink_ending_at_300_120() {
    // Fifty packets along the line, drawn with the thin pen.
    return ink_of({line_stroke(2540, 2540, 7937, 3174, 50, thin_pen())});
}

TEST(InkToBitmap, IsTwoPixelsLargerThanTheBoxAndWhiteAroundTheStrokes) {
    // The bitmap starts at the ink origin, not at the stroke, so its width is the box's right
    // pixel 300 plus 2, and its height is 120 plus 2.
    const QImage bitmap = ink_to_bitmap(ink_to_stream(ink_ending_at_300_120()));
    EXPECT_EQ(bitmap.size(), QSize(302, 122));
    EXPECT_EQ(bitmap.pixelColor(10, 10), QColor(Qt::white)) << "space above and left is kept";
    EXPECT_EQ(bitmap.pixelColor(301, 5), QColor(Qt::white));
    // Pixel (96, 96) is one inch in at 96 per inch, where the stroke begins at (2540, 2540).
    EXPECT_LT(qGray(bitmap.pixel(96, 96)), 128) << "the stroke starts one inch in";

    // Empty ink still gives the 2 by 2 margin. At 192 per inch the box doubles to 600 by 240, and
    // the bitmap becomes 602 by 242.
    EXPECT_EQ(ink_to_bitmap(Ink{}).size(), QSize(2, 2));
    EXPECT_EQ(ink_to_bitmap(ink_ending_at_300_120(), 192).size(), QSize(602, 242));
    // Three bytes that are not an ISF stream raise rather than produce a picture.
    EXPECT_THROW(ink_to_bitmap(std::vector<std::uint8_t>{1, 2, 3}), InkConversionError);
}

TEST(Jpeg, RoundTripsAPictureOfInk) {
    const QImage bitmap = ink_to_bitmap(ink_ending_at_300_120());
    // JPEG is lossy, so the decoded pixels are checked against gray thresholds rather than exact
    // colours.
    const auto jpeg = bitmap_to_jpeg(bitmap);
    ASSERT_TRUE(is_jpeg(jpeg));
    const QImage back = jpeg_to_bitmap(jpeg);
    EXPECT_EQ(back.size(), bitmap.size());
    EXPECT_GT(qGray(back.pixel(10, 10)), 245);
    EXPECT_LT(qGray(back.pixel(96, 96)), 128);

    // Encoding straight from the ISF stream at maximum compression gives the same 302 by 122
    // picture.
    EXPECT_EQ(jpeg_to_bitmap(isf_stream_to_jpeg(ink_to_stream(ink_ending_at_300_120()),
                                                CompressionCode::maximum))
                  .size(),
              QSize(302, 122));
    EXPECT_THROW(bitmap_to_jpeg(QImage()), InkConversionError);
}

TEST(Jpeg, IsJpegAnswersFalseForWhatTheDecoderRefuses) {
    const auto jpeg = bitmap_to_jpeg(ink_to_bitmap(ink_ending_at_300_120()));
    // Inputs is_jpeg must reject: empty bytes, an ISF stream, plain text, a JPEG cut short, and
    // the first two bytes of a JPEG alone.
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},
        ink_to_stream(ink_ending_at_300_120()),
        {'h', 'e', 'l', 'l', 'o'},
        {jpeg.begin(), jpeg.begin() + 20}, // the start of a JPEG, cut before its header ends
        {0xFF, 0xD8},
    };
    for (const auto& bytes : refused) {
        EXPECT_FALSE(is_jpeg(bytes)) << bytes.size() << " bytes";
    }
    // The truncated JPEG also makes decoding throw.
    EXPECT_THROW(jpeg_to_bitmap(refused[3]), InkConversionError);
}

TEST(ReadStoredHandwriting, TellsInkFromPictures) {
    const auto isf = ink_to_stream(ink_ending_at_300_120());
    const auto jpeg = bitmap_to_jpeg(ink_to_bitmap(isf));

    // Empty bytes mean nothing stored, whatever the second flag says.
    EXPECT_EQ(read_stored_handwriting({}, false).kind, StoredHandwriting::Kind::nothing);
    EXPECT_EQ(read_stored_handwriting({}, true).kind, StoredHandwriting::Kind::nothing);
    // With either flag, an ISF stream reads back as ink with its one stroke.
    for (bool pure : {false, true}) {
        const auto stored = read_stored_handwriting(isf, pure);
        EXPECT_EQ(stored.kind, StoredHandwriting::Kind::ink);
        EXPECT_EQ(stored.ink.strokes.size(), 1u);
    }
    // A workstation that reads everything as ink still shows a picture saved elsewhere.
    for (bool pure : {false, true}) {
        const auto picture = read_stored_handwriting(jpeg, pure);
        EXPECT_EQ(picture.kind, StoredHandwriting::Kind::picture);
        EXPECT_EQ(picture.picture.size(), QSize(302, 122));
    }
    // Bytes that are neither keep the reason they cannot be read.
    const std::vector<std::uint8_t> neither{0x00, 0x05, 0x01, 0x02, 0x03};
    // Bytes that are neither ink nor JPEG throw under either flag; rfind from position 0 checks
    // that the message starts with the prefix.
    for (bool pure : {false, true}) {
        try {
            read_stored_handwriting(neither, pure);
            FAIL() << "unreadable bytes were shown";
        } catch (const InkConversionError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Unable to convert Stream into Ink.\r\n", 0), 0u);
        }
    }
}

TEST(InkFromRectangle, CopiesTheStrokesInsideAPixelRectangle) {
    // Two strokes, one in the first inch and one in the third.
    const Ink ink = ink_of({line_stroke(100, 100, 2000, 2000, 10, thin_pen()),
                            line_stroke(5200, 5200, 7000, 7000, 10, thin_pen())});
    // At 96 pixels per inch, a 96 pixel square covers the first inch, or 2540 units. The first
    // stroke (100 to 2000) lies inside it, and the second, starting at 5200, lies beyond.
    const Ink first = ink_from_rectangle(ink, QRect(QPoint(0, 0), QPoint(96, 96)), InkRenderer());
    ASSERT_EQ(first.strokes.size(), 1u);
    EXPECT_EQ(first.strokes[0].packets.front().x, 100);
    EXPECT_EQ(ink.strokes.size(), 2u) << "the source keeps its strokes";
    // The same window at twice the resolution reaches only half as far.
    const Ink half =
        ink_from_rectangle(ink, QRect(QPoint(0, 0), QPoint(96, 96)), InkRenderer(192, 192));
    ASSERT_EQ(half.strokes.size(), 1u);
    EXPECT_LE(half.strokes[0].packets.back().x, 1270);
    // A rectangle from pixel 300 to 400 wide and 50 high lies clear of both strokes and copies
    // nothing.
    EXPECT_EQ(ink_from_rectangle(ink, QRect(QPoint(300, 0), QPoint(400, 50)), InkRenderer())
                  .strokes.size(),
              0u);
}

TEST(TurboJpegHandle, OwnsItsHandle) {
    // Moving a handle carries the raw pointer across and leaves the source null; move assignment
    // replaces the target's own handle.
    TurboJpegHandle a(TurboJpegHandle::Kind::compressor);
    void* raw = a.get();
    ASSERT_NE(raw, nullptr);
    TurboJpegHandle b(std::move(a));
    EXPECT_EQ(b.get(), raw);
    EXPECT_EQ(a.get(), nullptr);
    TurboJpegHandle c(TurboJpegHandle::Kind::decompressor);
    c = std::move(b);
    EXPECT_EQ(c.get(), raw);
}

} // namespace
} // namespace quillchart::ink
