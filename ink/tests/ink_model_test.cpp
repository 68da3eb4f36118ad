// Stroke model: bounds, moving, extraction by rectangle, deletion, pressure.
#include "ink/ink_model.h"

#include <gtest/gtest.h>
#include <limits>

namespace quillchart::ink {
namespace {

Stroke line(std::vector<std::pair<int, int>> points, double pen = 10.0) {
    std::vector<Packet> packets;
    for (const auto& [x, y] : points) {
        packets.push_back({x, y, 0.5f, 0});
    }
    DrawingAttributes da;
    da.width = pen;
    da.height = pen;
    return make_stroke(packets, da);
}

TEST(InkModel, BoundsWithAndWithoutThePen) {
    Ink ink;
    EXPECT_FALSE(ink.bounds());
    ink.strokes.push_back(line({{100, 200}, {300, 150}}, 10.0));
    ink.strokes.push_back(line({{-50, 400}}, 5.0));
    EXPECT_EQ(ink.bounds(BoundsMode::points_only), (Rect{-50, 150, 300, 400}));
    // Half the pen on every side: 5 for the first stroke, 3 (2.5 rounded up) for the dot.
    EXPECT_EQ(ink.bounds(), (Rect{-53, 145, 305, 403}));
}

TEST(InkModel, MoveShiftsEveryPointAndSaturates) {
    Ink ink;
    ink.strokes.push_back(line({{0, 0}, {10, 20}}));
    ink.move(5, -7);
    EXPECT_EQ(ink.bounds(BoundsMode::points_only), (Rect{5, -7, 15, 13}));
    ink.move(std::numeric_limits<std::int32_t>::max(), 0);
    EXPECT_EQ(ink.strokes[0].packets[1].x, std::numeric_limits<std::int32_t>::max());
}

TEST(InkModel, CopyFromRectangle) {
    Ink ink;
    ink.strokes.push_back(line({{10, 10}, {20, 20}}));     // inside
    ink.strokes.push_back(line({{0, 50}, {200, 50}}));     // crosses from left to right
    ink.strokes.push_back(line({{500, 500}, {600, 600}})); // far away
    const Rect area{0, 0, 100, 100};

    const struct {
        RectangleSelection selection;
        std::size_t strokes;
    } cases[] = {{RectangleSelection::inside, 1},
                 {RectangleSelection::intersecting, 2},
                 {RectangleSelection::clipped, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(ink.copy_from_rectangle(area, c.selection).strokes.size(), c.strokes);
    }
    EXPECT_EQ(ink.strokes.size(), 3u); // the source keeps its strokes

    const Ink clipped = ink.copy_from_rectangle(area);
    const auto& cut = clipped.strokes[1].packets;
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].x, 0);
    EXPECT_EQ(cut[1].x, 100); // cut at the edge, not at the next point
    EXPECT_EQ(cut[1].y, 50);
}

TEST(InkModel, ClippingSplitsAStrokeThatLeavesAndComesBack) {
    Ink ink;
    Stroke s = line({{10, 10}, {200, 10}, {200, 90}, {10, 90}});
    s.channels.push_back({PropertyId::known(known_property::packet_status),
                          ChannelKind::packet_property,
                          {1, 2, 3, 4},
                          std::nullopt});
    ink.strokes.push_back(s);
    const Ink clipped = ink.copy_from_rectangle({0, 0, 100, 100});
    ASSERT_EQ(clipped.strokes.size(), 2u);
    EXPECT_EQ(clipped.strokes[0].packets.back().x, 100);
    EXPECT_EQ(clipped.strokes[1].packets.front().x, 100);
    EXPECT_EQ(clipped.strokes[1].packets.back().x, 10);
    // Each piece keeps one channel value per packet.
    for (const Stroke& piece : clipped.strokes) {
        EXPECT_EQ(piece.channels[0].values.size(), piece.packets.size());
    }
    EXPECT_EQ(clipped.strokes[1].channels[0].values.back(), 4);
}

TEST(InkModel, DeleteStrokesKeepsTheOrderOfTheRest) {
    Ink ink;
    for (int i = 0; i < 5; ++i) {
        ink.strokes.push_back(line({{i, i}}));
    }
    const std::size_t doomed[] = {3, 0, 99};
    ink.delete_strokes(doomed);
    ASSERT_EQ(ink.strokes.size(), 3u);
    EXPECT_EQ(ink.strokes[0].packets[0].x, 1);
    EXPECT_EQ(ink.strokes[2].packets[0].x, 4);
}

TEST(InkModel, PressureNormalisation) {
    const Metric range{100, 300, 0, 1.0f};
    EXPECT_FLOAT_EQ(normalised_pressure(200, range), 0.5f);
    EXPECT_FLOAT_EQ(normalised_pressure(50, range), 0.0f);                // below the range
    EXPECT_FLOAT_EQ(normalised_pressure(900, range), 1.0f);               // above it
    EXPECT_FLOAT_EQ(normalised_pressure(7, Metric{5, 5, 0, 1.0f}), 0.5f); // no range at all
    EXPECT_EQ(raw_pressure(0.25f, range), 150);
    EXPECT_EQ(raw_pressure(1.0f, default_pressure_metric), 1023);
}

} // namespace
} // namespace quillchart::ink
