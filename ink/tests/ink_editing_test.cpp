/*
 * Tests the ink editing helpers: converting between screen pixels and himetric units at a given
 * resolution, building strokes from input samples, erasing by point and finding strokes by hit,
 * and picking, bounding and moving strokes in a rectangle. Each test builds its own ink with
 * ink_of and line_stroke, so no state passes between tests.
 */
#include "ink/ink_editing.h"
#include "ink_test_support.h"

#include <gtest/gtest.h>

namespace quillchart::ink {
namespace {

using testing::ink_of;
using testing::line_stroke;

// One inch is 2540 himetric units: 96 pixels at 96 per inch is one inch, and 2540 units at 144 per
// inch come back as 144 pixels.
TEST(Samples, ConvertPixelsAtTheScreenResolution) {
    EXPECT_DOUBLE_EQ(pixels_to_himetric(96, 96), 2540.0);
    EXPECT_DOUBLE_EQ(pixels_to_himetric(1, 120), 2540.0 / 120);
    EXPECT_DOUBLE_EQ(himetric_to_pixels(2540, 144), 144.0);
}

// The first two samples round to the same point (10, 21): 10.4 and 10.2 both give 10, and 20.6 and
// 21.4 both give 21. The second add is refused but its higher pressure replaces the first.
TEST(StrokeBuilder, KeepsPressureOnlyWhenTheDeviceHasIt) {
    StrokeBuilder builder;
    DrawingAttributes red;
    red.color = {255, 0, 0};
    builder.begin(red);
    EXPECT_TRUE(builder.add({10.4, 20.6, 0.9f, true}));
    EXPECT_FALSE(builder.add({10.2, 21.4, 0.95f, true})) << "same ink-space point";
    EXPECT_TRUE(builder.add({30, 40, 0.2f, true}));
    const Stroke pen = builder.finish();
    ASSERT_EQ(pen.packets.size(), 2u);
    EXPECT_EQ(pen.packets[0].x, 10);
    EXPECT_EQ(pen.packets[0].y, 21);
    EXPECT_NEAR(pen.packets[0].pressure, 0.95f, 0.002f) << "the harder press is kept";
    EXPECT_NEAR(pen.packets[1].pressure, 0.2f, 0.002f);
    EXPECT_TRUE(pen.has_pressure());
    EXPECT_EQ(pen.attributes.color, red.color);
    EXPECT_FALSE(builder.active());

    // Samples given without pressure come from a mouse; the stroke then reports no pressure, and
    // its packets hold 0.5.
    builder.begin({});
    builder.add({0, 0});
    builder.add({5, 5});
    const Stroke mouse = builder.finish();
    EXPECT_FALSE(mouse.has_pressure());
    EXPECT_FLOAT_EQ(mouse.packets[0].pressure, 0.5f);
}

TEST(Erasing, ByPointCutsStrokesAndByStrokeFindsWholeStrokes) {
    DrawingAttributes thin;
    thin.width = thin.height = 10;
    // A horizontal stroke with a packet every 100 units, and one far below.
    Ink ink =
        ink_of({line_stroke(0, 0, 2000, 0, 21, thin), line_stroke(0, 5000, 2000, 5000, 21, thin)});

    // A hit 40 units below the middle packet with radius 50 finds stroke 0 only; a point 2500
    // units from both strokes finds none.
    EXPECT_EQ(strokes_hit(ink, 1000, 40, 50), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(strokes_hit(ink, 1000, 2500, 50).empty());

    EXPECT_FALSE(erase_at_point(ink, 1000, 2500, 50));
    // Radius 150 around (1000, 0) takes the packets at 900, 1000 and 1100. The left part keeps 800
    // as its last packet, the right part starts at 1200, and the far stroke shifts to index 2.
    ASSERT_TRUE(erase_at_point(ink, 1000, 0, 150));
    ASSERT_EQ(ink.strokes.size(), 3u) << "the first stroke is cut in two";
    EXPECT_EQ(ink.strokes[0].packets.back().x, 800);
    EXPECT_EQ(ink.strokes[1].packets.front().x, 1200);
    EXPECT_EQ(ink.strokes[2].packets.front().y, 5000);

    // Two packets far apart, the eraser between them: the segment is cut, nothing is left
    // joining across the erased spot.
    Ink sparse = ink_of({line_stroke(0, 0, 4000, 0, 2, thin)});
    // The packets at 0 and 4000 both lie outside the eraser, yet the stroke still splits into two
    // strokes of one packet each.
    ASSERT_TRUE(erase_at_point(sparse, 2000, 0, 100));
    ASSERT_EQ(sparse.strokes.size(), 2u);
    EXPECT_EQ(sparse.strokes[0].packets.size(), 1u);
    EXPECT_EQ(sparse.strokes[1].packets.size(), 1u);
}

TEST(Selection, PicksStrokesInARectangleAndMovesThem) {
    Ink ink = ink_of({line_stroke(0, 0, 1000, 0), line_stroke(5000, 5000, 6000, 6000),
                      line_stroke(900, 900, 3000, 3000)});
    // Stroke 2 only reaches into the rectangle from (900, 900) and is still picked; stroke 1 lies
    // far outside.
    const auto picked = strokes_in_rectangle(ink, Rect{-10, -10, 1000, 1000});
    EXPECT_EQ(picked, (std::vector<std::size_t>{0, 2}));

    const auto box = selection_bounds(ink, picked);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, ink.strokes[0].bounds()->united(*ink.strokes[2].bounds()));
    // An empty selection has no bounds.
    EXPECT_FALSE(selection_bounds(ink, {}));

    // Moving by (100, -50) takes stroke 0 from x 0 to 100 and stroke 2 from y 900 to 850, and
    // leaves the unpicked stroke 1 where it was.
    move_strokes(ink, picked, 100, -50);
    EXPECT_EQ(ink.strokes[0].packets.front().x, 100);
    EXPECT_EQ(ink.strokes[2].packets.front().y, 850);
    EXPECT_EQ(ink.strokes[1].packets.front().x, 5000);
}

} // namespace
} // namespace quillchart::ink
