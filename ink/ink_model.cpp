/*
 * Implements the stroke model's arithmetic: unit rounding, pressure scaling, bounds, moves, stroke
 * deletion and copying by rectangle. A clipped copy runs each segment of a stroke through a
 * Liang-Barsky clip and collects each visible run as ClipPoints. build_piece turns each run into a
 * new stroke with interpolated packets, so one stroke can yield several pieces. Coordinate sums go
 * through to_ink_units, so they round and saturate instead of wrapping.
 */
#include "ink/ink_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quillchart::ink {

namespace {

// The sum is made in double, so INT32_MAX plus 10 saturates at INT32_MAX instead of overflowing.
std::int32_t offset(std::int32_t value, std::int32_t delta) {
    return to_ink_units(static_cast<double>(value) + delta);
}

// Where a segment runs inside an inclusive rectangle, as parameters 0..1 along it
// (Liang-Barsky).
std::optional<std::pair<double, double>> clip_segment(const Packet& a, const Packet& b,
                                                      const Rect& area) {
    // Entries 0..3 belong to the left, right, top and bottom edges. Segment x from -10 to 10
    // against left 0: p0 = -20, q0 = -10, t = 0.5, and a negative p makes that the entry point.
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(a.x) - area.left,
                         static_cast<double>(area.right) - a.x, static_cast<double>(a.y) - area.top,
                         static_cast<double>(area.bottom) - a.y};
    double enter = 0.0;
    double leave = 1.0;
    for (int i = 0; i < 4; ++i) {
        // p of zero means the segment runs parallel to that edge; it is outside entirely when q is
        // negative, and that edge sets no limit otherwise.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return std::nullopt;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    // Entry after exit means the segment's line passes the rectangle without the segment touching
    // it. A zero-length segment inside the area gives {0, 1}.
    if (enter > leave) {
        return std::nullopt;
    }
    return std::pair{enter, leave};
}

// One point of a clipped piece: an original packet, or a point on the segment after `from`.
struct ClipPoint {
    std::size_t from = 0;
    double t = 0.0;
};

// The piece keeps the source's attributes, metrics and properties, but not its id, unknown tags or
// storage hint; its channels start empty and get one value per point.
Stroke build_piece(const Stroke& source, const std::vector<ClipPoint>& points, const Rect& area) {
    Stroke piece;
    piece.attributes = source.attributes;
    piece.pressure_metric = source.pressure_metric;
    piece.properties = source.properties;
    piece.x_metric = source.x_metric;
    piece.y_metric = source.y_metric;
    for (const PacketChannel& channel : source.channels) {
        PacketChannel copy = channel;
        copy.values.clear();
        piece.channels.push_back(std::move(copy));
    }
    for (const ClipPoint& point : points) {
        const Packet& a = source.packets[point.from];
        // t of zero, or a point at the last packet, copies the packet unchanged; otherwise values
        // are interpolated, so t = 0.25 between x 0 and 100 gives x 25.
        const bool at_start = point.t <= 0.0 || point.from + 1 >= source.packets.size();
        const Packet& b = at_start ? a : source.packets[point.from + 1];
        Packet packet = a;
        if (!at_start) {
            const auto lerp = [&](double u, double v) { return u + (v - u) * point.t; };
            // Clamped because rounding could put a point cut at an edge one unit outside the area.
            packet.x = std::clamp(to_ink_units(lerp(a.x, b.x)), area.left, area.right);
            packet.y = std::clamp(to_ink_units(lerp(a.y, b.y)), area.top, area.bottom);
            packet.raw_pressure = to_ink_units(lerp(a.raw_pressure, b.raw_pressure));
            // With a metric, pressure is derived from the interpolated raw value, so the two forms
            // stay consistent.
            packet.pressure =
                source.pressure_metric
                    ? normalised_pressure(packet.raw_pressure, *source.pressure_metric)
                    : static_cast<float>(lerp(a.pressure, b.pressure));
        }
        piece.packets.push_back(packet);
        // Values that cannot be interpolated (buttons, status) come from the nearer packet.
        const std::size_t nearest = point.t < 0.5 || at_start ? point.from : point.from + 1;
        for (std::size_t c = 0; c < source.channels.size(); ++c) {
            const auto& values = source.channels[c].values;
            // A channel with fewer values than packets gives 0 for the missing ones.
            piece.channels[c].values.push_back(nearest < values.size() ? values[nearest] : 0);
        }
    }
    return piece;
}

void append_clipped(const Stroke& stroke, const Rect& area, std::vector<Stroke>& out) {
    const auto& packets = stroke.packets;
    // A one-packet stroke is kept whole or dropped; a stroke without packets adds nothing, as the
    // loop never runs.
    if (packets.size() == 1) {
        if (area.contains(packets[0].x, packets[0].y)) {
            out.push_back(stroke);
        }
        return;
    }
    std::vector<ClipPoint> piece;
    for (std::size_t i = 0; i + 1 < packets.size(); ++i) {
        const auto visible = clip_segment(packets[i], packets[i + 1], area);
        if (!visible) {
            if (!piece.empty()) {
                out.push_back(build_piece(stroke, piece, area));
                piece.clear();
            }
            continue;
        }
        // A run opens at its first segment's entry point; a later segment adds only its end, since
        // its start is the previous end.
        if (piece.empty()) {
            piece.push_back({i, visible->first});
        }
        // Reaching t = 1 means the stroke goes on inside; an earlier exit closes the piece, so a
        // stroke zigzagging across an edge gives several pieces.
        if (visible->second >= 1.0) {
            piece.push_back({i + 1, 0.0});
        } else {
            piece.push_back({i, visible->second});
            out.push_back(build_piece(stroke, piece, area));
            piece.clear();
        }
    }
    if (!piece.empty()) {
        out.push_back(build_piece(stroke, piece, area));
    }
}

} // namespace

std::string Guid::to_string() const {
    const auto& b = bytes;
    char text[40];
    // The first three fields are stored little-endian, so their bytes are printed in reverse; the
    // last eight are printed in order.
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::int32_t to_ink_units(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Clamping in double before the cast keeps out-of-range values from an undefined conversion.
    return static_cast<std::int32_t>(std::clamp(std::round(value), low, high));
}

float normalised_pressure(std::int32_t raw, const Metric& range) {
    // An empty or inverted range gives 0.5, the value for a pen without pressure; otherwise raw
    // 512 in 0..1023 gives about 0.5005.
    if (range.maximum <= range.minimum) {
        return 0.5f;
    }
    const double span = static_cast<double>(range.maximum) - range.minimum;
    const double value = (static_cast<double>(raw) - range.minimum) / span;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

std::int32_t raw_pressure(float normalised, const Metric& range) {
    const double span = static_cast<double>(range.maximum) - range.minimum;
    // 0.5 in 0..1023 gives 511.5, which std::round turns into 512.
    const double p = std::isnan(normalised) ? 0.5 : std::clamp<double>(normalised, 0.0, 1.0);
    return to_ink_units(range.minimum + p * span);
}

Rect Rect::united(const Rect& other) const {
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

std::optional<Rect> Stroke::bounds(BoundsMode mode) const {
    if (packets.empty()) {
        return std::nullopt;
    }
    Rect box{packets[0].x, packets[0].y, packets[0].x, packets[0].y};
    for (const Packet& p : packets) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    if (mode == BoundsMode::with_pen) {
        // Half of the pen size is rounded up: a width of 53 grows each side by 27.
        const std::int32_t half_width = to_ink_units(std::ceil(attributes.width / 2.0));
        const std::int32_t half_height = to_ink_units(std::ceil(attributes.height / 2.0));
        box = {offset(box.left, -half_width), offset(box.top, -half_height),
               offset(box.right, half_width), offset(box.bottom, half_height)};
    }
    return box;
}

void Stroke::move(std::int32_t dx, std::int32_t dy) {
    for (Packet& p : packets) {
        p.x = offset(p.x, dx);
        p.y = offset(p.y, dy);
    }
}

Stroke make_stroke(std::span<const Packet> points, const DrawingAttributes& attributes) {
    Stroke stroke;
    stroke.attributes = attributes;
    stroke.pressure_metric = default_pressure_metric;
    stroke.packets.reserve(points.size());
    for (Packet p : points) {
        // Through the raw value, pressure is quantised to the default range's steps (0.5 becomes
        // 512/1023), so both forms agree.
        p.raw_pressure = raw_pressure(p.pressure, default_pressure_metric);
        p.pressure = normalised_pressure(p.raw_pressure, default_pressure_metric);
        stroke.packets.push_back(p);
    }
    return stroke;
}

std::size_t Ink::point_count() const {
    std::size_t count = 0;
    for (const Stroke& s : strokes) {
        count += s.packets.size();
    }
    return count;
}

std::optional<Rect> Ink::bounds(BoundsMode mode) const {
    std::optional<Rect> box;
    for (const Stroke& s : strokes) {
        if (const auto b = s.bounds(mode)) {
            // Strokes without packets add nothing, so an ink of none or only empty strokes has no
            // bounds.
            box = box ? box->united(*b) : *b;
        }
    }
    return box;
}

void Ink::move(std::int32_t dx, std::int32_t dy) {
    for (Stroke& s : strokes) {
        s.move(dx, dy);
    }
}

Ink Ink::copy_from_rectangle(const Rect& area, RectangleSelection selection) const {
    Ink result;
    result.properties = properties;
    for (const Stroke& stroke : strokes) {
        if (selection == RectangleSelection::clipped) {
            append_clipped(stroke, area, result.strokes);
            continue;
        }
        // The other modes test the stroke's point-only bounds, not the pen-grown ones.
        const auto box = stroke.bounds(BoundsMode::points_only);
        if (!box) {
            continue;
        }
        const bool take =
            selection == RectangleSelection::inside ? area.contains(*box) : area.intersects(*box);
        if (take) {
            result.strokes.push_back(stroke);
        }
    }
    return result;
}

void Ink::delete_strokes(std::span<const std::size_t> positions) {
    // Duplicate positions mark a stroke once; compacting in one pass keeps the order of the
    // strokes that remain.
    std::vector<bool> doomed(strokes.size(), false);
    for (std::size_t p : positions) {
        if (p < doomed.size()) {
            doomed[p] = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (!doomed[i]) {
            if (kept != i) {
                strokes[kept] = std::move(strokes[i]);
            }
            ++kept;
        }
    }
    strokes.resize(kept);
}

} // namespace quillchart::ink
