/*
 * Tests InkRenderer by drawing strokes on white ARGB images and reading pixels back; a pixel
 * counts as inked when its gray value is below 128. Lengths are written in pixels and turned into
 * ink-space units by u(), at 2540 units per inch and 96 pixels per inch. The tests expect a
 * default-constructed renderer to draw those lengths back at the same pixel sizes. They cover
 * coordinate conversion, pressure-scaled width, see-through strokes, raster operations, tip
 * shapes, empty strokes and curve fitting.
 */
#include "ink/ink_renderer.h"
#include "ink_test_support.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace quillchart::ink {
namespace {

using testing::line_stroke;

QImage white_canvas(int width = 200, int height = 100) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The canvas is taken by value, so every call draws on its own copy and the default white canvas
// is new each time.
QImage render(const Stroke& stroke, QImage canvas = white_canvas()) {
    QPainter painter(&canvas);
    InkRenderer().draw(painter, stroke);
    return canvas;
}

bool inked(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// Inked pixels down one column.
int thickness(const QImage& image, int x) {
    // The count is summed over the column, so gaps are counted out along with the background.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        count += inked(image, x, y) ? 1 : 0;
    }
    return count;
}

// Ink-space units for a length in pixels at 96 pixels per inch.
constexpr double unit = 2540.0 / 96;
// The result is rounded to the nearest unit: u(8) is 8 × 26.458 = 211.67, which gives 212.
int u(double pixels) {
    return int(std::lround(pixels * unit));
}

TEST(InkRenderer, ConvertsBetweenInkSpaceAndPixels) {
    // The two resolutions differ on purpose. At 96 pixels per inch across and 192 down, 2540 units
    // (one inch) maps to (96, 192), and 48 pixels maps back to 1270 and 635 units.
    const InkRenderer renderer(96, 192);
    EXPECT_EQ(renderer.ink_space_to_pixel(2540, 2540), QPointF(96, 192));
    EXPECT_EQ(renderer.pixel_to_ink_space(QPointF(48, 48)), QPointF(1270, 635));
    // 1270 units is half an inch, which at 192 pixels per inch is 96 pixels high, so the rectangle
    // comes out square.
    EXPECT_EQ(renderer.ink_space_to_pixel(Rect{0, 0, 2540, 1270}),
              QRect(QPoint(0, 0), QPoint(96, 96)));
}

TEST(InkRenderer, WidthFollowsPressureUnlessIgnored) {
    DrawingAttributes pen;
    pen.width = pen.height = u(8);
    // Draws a horizontal 40-packet stroke at y = 50 px from x = 20 to 180 and measures how thick
    // it is at column 100.
    const auto drawn = [&](float pressure, bool ignore) {
        DrawingAttributes a = pen;
        a.ignore_pressure = ignore;
        return thickness(render(line_stroke(u(20), u(50), u(180), u(50), 40, a, pressure)), 100);
    };
    // Pressure 0.9 must draw at least twice as thick as 0.2. With ignore_pressure set, both draw
    // the same width as the pen.
    EXPECT_GE(drawn(0.9f, false), 2 * drawn(0.2f, false));
    EXPECT_EQ(drawn(0.9f, true), drawn(0.2f, true));
    EXPECT_NEAR(drawn(0.2f, true), 8, 1);
    EXPECT_NEAR(drawn(0.5f, false), 8, 1) << "the middle pressure draws the pen's width";

    Stroke mouse = line_stroke(u(20), u(50), u(180), u(50), 40, pen, 0.9f);
    // Clearing the pressure metric means the stroke has no pressure recorded, so the 0.9 in its
    // packets is not used.
    mouse.pressure_metric.reset();
    EXPECT_NEAR(thickness(render(mouse), 100), 8, 1) << "no pressure recorded, no scaling";
}

TEST(InkRenderer, ASeeThroughStrokeOfChangingWidthHasNoDarkerJoints) {
    DrawingAttributes glass;
    glass.width = glass.height = u(10);
    glass.transparency = 128;
    std::vector<Packet> packets;
    for (int i = 0; i <= 60; ++i) {
        // i % 7 walks pressure up from 0.3 to 0.9 in steps of 0.1 and then drops it back. i % 3
        // makes the gaps between packets uneven, so the width changes at irregular joints.
        const float pressure = 0.3f + 0.6f * float(i % 7) / 6.0f; // a jagged press
        packets.push_back(Packet{u(20 + 2 * i + (i % 3)), u(50), pressure, 0});
    }
    const QImage image = render(make_stroke(packets, glass));
    int lightest = 255;
    int darkest = 0;
    // Scans the middle row across the stroke. Overlapping pieces drawn on top of each other would
    // show as darker spots and widen the range.
    for (int x = 30; x < 130; ++x) {
        lightest = std::min(lightest, qRed(image.pixel(x, 50)));
        darkest = std::max(darkest, qRed(image.pixel(x, 50)));
    }
    EXPECT_LE(darkest - lightest, 2) << "pieces were blended over each other";
    // Transparency 128 out of 255 is about half, so black over white leaves red near 127.
    EXPECT_NEAR(lightest, 127, 3) << "half see-through black over white";
}

TEST(InkRenderer, MarkerLetsWhatIsUnderItShowThrough) {
    // Paints a navy band over rows 45 to 54. Then it draws a yellow marker with a rectangle tip,
    // 40 px wide, down x = 100 from y = 10 to 90, crossing the band.
    const auto with_marker = [](RasterOperation operation) {
        QImage canvas = white_canvas();
        {
            QPainter painter(&canvas);
            painter.fillRect(QRect(0, 45, 200, 10), QColor(0, 0, 128)); // a ruled line
        }
        DrawingAttributes marker;
        marker.color = {255, 255, 0};
        marker.width = marker.height = u(40);
        marker.tip = PenTip::rectangle;
        marker.raster_operation = operation;
        return render(line_stroke(u(100), u(10), u(100), u(90), 10, marker), canvas);
    };
    const QImage mask = with_marker(RasterOperation::mask_pen);
    EXPECT_EQ(mask.pixelColor(100, 20), QColor(255, 255, 0)) << "yellow over white";
    // With mask_pen, yellow over the navy band comes out nearly black, while over white it stays
    // pure yellow.
    EXPECT_LT(qGray(mask.pixel(100, 50)), 40) << "the line stays dark under the marker";
    const QImage copy = with_marker(RasterOperation::copy_pen);
    EXPECT_EQ(copy.pixelColor(100, 50), QColor(255, 255, 0)) << "a copy pen covers the line";
}

TEST(InkRenderer, TipShapeAndEmptyStrokes) {
    DrawingAttributes square;
    square.width = square.height = u(20);
    square.tip = PenTip::rectangle;
    DrawingAttributes ball = square;
    ball.tip = PenTip::ball;
    const Stroke dot_square = line_stroke(u(50), u(50), u(50), u(50), 1, square);
    const Stroke dot_ball = line_stroke(u(50), u(50), u(50), u(50), 1, ball);
    // A 20 px square tip centred on (50, 50) covers 40 to 60 on both axes, so (41, 41) falls in
    // its corner. A ball tip of the same size misses that corner but still covers (50, 41) on its
    // top edge.
    EXPECT_TRUE(inked(render(dot_square), 41, 41)) << "a rectangle tip fills its corners";
    EXPECT_FALSE(inked(render(dot_ball), 41, 41));
    EXPECT_TRUE(inked(render(dot_ball), 50, 41));

    DrawingAttributes tall = ball;
    tall.width = u(4);
    tall.height = u(30);
    // The tip is 4 px wide and 30 px tall. (50, 37) is 13 px above the centre, inside the 15 px
    // half-height; (56, 50) is 6 px to the right, past the 2 px half-width.
    const QImage ellipse = render(line_stroke(u(50), u(50), u(50), u(50), 1, tall));
    EXPECT_TRUE(inked(ellipse, 50, 37));
    EXPECT_FALSE(inked(ellipse, 56, 50));

    DrawingAttributes invisible = ball;
    invisible.transparency = 255;
    // Full transparency (255) and a stroke with no packets must both leave the canvas exactly as
    // it was.
    EXPECT_EQ(render(line_stroke(0, 0, 5000, 2000, 10, invisible)), white_canvas());
    EXPECT_EQ(render(Stroke{}), white_canvas());
}

TEST(InkRenderer, FittedStrokesFollowTheCurveBetweenTheirPoints) {
    DrawingAttributes thin;
    thin.width = thin.height = u(2);
    const double radius = 40;
    std::vector<Packet> circle;
    // Nine samples at 45° steps close a circle of radius 40 px centred on (100, 50); the first and
    // last samples coincide.
    for (int i = 0; i <= 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        circle.push_back(Packet{int((100 + radius * std::cos(a)) * unit),
                                int((50 + radius * std::sin(a)) * unit), 0.5f, 0});
    }
    // Halfway between the second and third samples the chord is three pixels inside the
    // circle.
    const double mid = 3 * std::numbers::pi / 8;
    // This pixel lies on the circle at 67.5°. Straight segments pass about 3 px inside it, so only
    // a stroke fitted to a curve inks it.
    const int x = int(std::floor(100 + radius * std::cos(mid)));
    const int y = int(std::floor(50 + radius * std::sin(mid)));
    thin.fit_to_curve = false;
    EXPECT_FALSE(inked(render(make_stroke(circle, thin)), x, y));
    thin.fit_to_curve = true;
    EXPECT_TRUE(inked(render(make_stroke(circle, thin)), x, y));
}

} // namespace
} // namespace quillchart::ink
