/*
 * Turns input samples into strokes and carries out the pen's edits on an Ink: point erasing that
 * can split strokes, hit tests by circle or rectangle, selection bounds and moving. StrokeBuilder
 * holds one stroke in progress between begin and finish or cancel, rounding each sample into
 * integer ink space and merging repeats of one point. The helpers measure a point's distance to
 * each segment of a stroke, widening the radius by half the pen, and the eraser rebuilds the
 * stroke list from untouched strokes and cut pieces that keep their channel values.
 */
#include "ink/ink_editing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillchart::ink {

namespace {

// Rounds to the nearest unit and clamps into the int32 range before the cast, so the cast never
// sees an out-of-range value; 3.5 gives 4 and 1e12 gives 2147483647.
std::int32_t to_ink_space(double value) {
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::round(value), low, high));
}

// The larger pen dimension stands for both, so a 40 by 20 pen counts as reaching 20 units from the
// line.
double half_pen(const Stroke& stroke) {
    return std::max(stroke.attributes.width, stroke.attributes.height) / 2.0;
}

// Squared distance from (x, y) to the segment a..b.
double distance_to_segment_squared(double x, double y, const Packet& a, const Packet& b) {
    // The differences are taken in double, so subtracting far-apart int32 coordinates cannot
    // overflow.
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double length_squared = dx * dx + dy * dy;
    double t = 0.0;
    if (length_squared > 0.0) {
        // Projects the point onto the line and clamps to the ends; a=(0,0), b=(10,0), point (15,3)
        // gives t=1.5, clamped to 1, and a squared distance of 25+9=34. A zero-length segment
        // keeps t=0 and measures to a.
        t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length_squared, 0.0, 1.0);
    }
    const double px = a.x + t * dx - x;
    const double py = a.y + t * dy - y;
    return px * px + py * py;
}

bool stroke_passes_within(const Stroke& stroke, double x, double y, double radius) {
    // Comparing squared distances avoids a square root; an empty stroke never matches, and a
    // one-packet stroke is tested as a dot.
    const double reach = radius + half_pen(stroke);
    const double reach_squared = reach * reach;
    const auto& p = stroke.packets;
    if (p.size() == 1) {
        return distance_to_segment_squared(x, y, p[0], p[0]) <= reach_squared;
    }
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (distance_to_segment_squared(x, y, p[i - 1], p[i]) <= reach_squared) {
            return true;
        }
    }
    return false;
}

// The packets [begin, end) of a stroke as a stroke of their own, with their channel values.
Stroke piece_of(const Stroke& stroke, std::size_t begin, std::size_t end) {
    // Attributes, pressure metric and properties are copied whole; each channel keeps the values
    // at the same indices, stopping at its own length if it is shorter than the packets.
    Stroke piece;
    piece.attributes = stroke.attributes;
    piece.pressure_metric = stroke.pressure_metric;
    piece.properties = stroke.properties;
    piece.packets.assign(stroke.packets.begin() + std::ptrdiff_t(begin),
                         stroke.packets.begin() + std::ptrdiff_t(end));
    for (const PacketChannel& channel : stroke.channels) {
        PacketChannel copy = channel;
        copy.values.clear();
        for (std::size_t i = begin; i < end && i < channel.values.size(); ++i) {
            copy.values.push_back(channel.values[i]);
        }
        piece.channels.push_back(std::move(copy));
    }
    return piece;
}

} // namespace

// Scales by himetric_per_inch over dpi; dpi must not be zero.
double pixels_to_himetric(double pixels, double dpi) {
    return pixels * himetric_per_inch / dpi;
}

double himetric_to_pixels(double himetric, double dpi) {
    return himetric * dpi / himetric_per_inch;
}

// Any unfinished stroke is dropped.
void StrokeBuilder::begin(const DrawingAttributes& attributes) {
    stroke_ = Stroke{};
    stroke_.attributes = attributes;
    active_ = true;
    pressure_seen_ = false;
}

bool StrokeBuilder::add(const InkSample& sample) {
    if (!active_) {
        return false;
    }
    Packet packet;
    packet.x = to_ink_space(sample.x);
    packet.y = to_ink_space(sample.y);
    // Without device pressure the middle value 0.5 is used; pressure goes to a raw value and back,
    // so the stored normalised value is exactly what the raw value gives.
    const float pressure = sample.has_pressure ? std::clamp(sample.pressure, 0.0f, 1.0f) : 0.5f;
    packet.raw_pressure = raw_pressure(pressure, default_pressure_metric);
    packet.pressure = normalised_pressure(packet.raw_pressure, default_pressure_metric);
    pressure_seen_ = pressure_seen_ || sample.has_pressure;
    // Rounding can merge neighbours: samples at x 10.2 and 9.8 both land on 10.
    if (!stroke_.packets.empty() && stroke_.packets.back().x == packet.x &&
        stroke_.packets.back().y == packet.y) {
        // Keep the harder press: a pen resting on one spot should not thin the dot.
        Packet& last = stroke_.packets.back();
        if (packet.pressure > last.pressure) {
            last = packet;
        }
        // Returns false even when the harder press replaced the last packet.
        return false;
    }
    stroke_.packets.push_back(packet);
    return true;
}

Stroke StrokeBuilder::finish() {
    active_ = false;
    // Without any pressure sample, every packet gets 0.5 and raw 0, and the stroke keeps the
    // metric of a default Stroke; the moved-from stroke_ is not used again before the next begin.
    if (pressure_seen_) {
        stroke_.pressure_metric = default_pressure_metric;
    } else {
        for (Packet& p : stroke_.packets) {
            p.pressure = 0.5f;
            p.raw_pressure = 0;
        }
    }
    return std::move(stroke_);
}

// Also empties the stroke, so stroke() shows nothing until the next begin.
void StrokeBuilder::cancel() {
    active_ = false;
    stroke_ = Stroke{};
}

bool erase_at_point(Ink& ink, double x, double y, double radius) {
    bool erased = false;
    // Untouched strokes are moved in and pieces of hit strokes are added where their source stood,
    // so order is kept, but positions from strokes_hit no longer match afterwards.
    std::vector<Stroke> kept;
    kept.reserve(ink.strokes.size());
    for (Stroke& stroke : ink.strokes) {
        if (!stroke_passes_within(stroke, x, y, radius)) {
            kept.push_back(std::move(stroke));
            continue;
        }
        erased = true;
        // Cut out every packet the eraser covers; a segment that crosses the eraser with both
        // ends outside it is cut as well.
        const double reach = radius + half_pen(stroke);
        const double reach_squared = reach * reach;
        const auto& p = stroke.packets;
        std::size_t begin = 0;
        // The extra pass at i == size flushes the last run; begin is the first packet of the run
        // not yet emitted, and a one-packet stroke under the eraser leaves no piece.
        for (std::size_t i = 0; i <= p.size(); ++i) {
            bool cut_before = i == p.size();
            if (!cut_before) {
                const bool covered = distance_to_segment_squared(x, y, p[i], p[i]) <= reach_squared;
                const bool crossing =
                    i > begin && distance_to_segment_squared(x, y, p[i - 1], p[i]) <= reach_squared;
                if (covered) {
                    if (i > begin) {
                        kept.push_back(piece_of(stroke, begin, i));
                    }
                    begin = i + 1;
                    continue;
                }
                // Packets 0, 10, 20, 30 on a line with the eraser at 15 and reach 3: at i=2 the
                // segment 10..20 crosses, so [0,2) is kept and a new run starts at 20, giving
                // pieces [0,2) and [2,4).
                cut_before = crossing;
            }
            if (cut_before) {
                if (i > begin) {
                    kept.push_back(piece_of(stroke, begin, i));
                }
                begin = i;
            }
        }
    }
    ink.strokes = std::move(kept);
    return erased;
}

std::vector<std::size_t> strokes_hit(const Ink& ink, double x, double y, double radius) {
    std::vector<std::size_t> hit;
    for (std::size_t i = 0; i < ink.strokes.size(); ++i) {
        if (stroke_passes_within(ink.strokes[i], x, y, radius)) {
            hit.push_back(i);
        }
    }
    return hit;
}

// Only packet points are tested, not segments or pen width, so a segment crossing the rectangle
// with both ends outside does not select its stroke.
std::vector<std::size_t> strokes_in_rectangle(const Ink& ink, const Rect& area) {
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < ink.strokes.size(); ++i) {
        const auto& packets = ink.strokes[i].packets;
        if (std::any_of(packets.begin(), packets.end(),
                        [&](const Packet& p) { return area.contains(p.x, p.y); })) {
            inside.push_back(i);
        }
    }
    return inside;
}

std::optional<Rect> selection_bounds(const Ink& ink, std::span<const std::size_t> positions) {
    std::optional<Rect> box;
    // Out-of-range positions and strokes without bounds are skipped; duplicates do not change the
    // union.
    for (std::size_t i : positions) {
        if (i < ink.strokes.size()) {
            if (const auto b = ink.strokes[i].bounds()) {
                box = box ? box->united(*b) : *b;
            }
        }
    }
    return box;
}

void move_strokes(Ink& ink, std::span<const std::size_t> positions, std::int32_t dx,
                  std::int32_t dy) {
    // Out-of-range positions are skipped; a position listed twice moves its stroke twice.
    for (std::size_t i : positions) {
        if (i < ink.strokes.size()) {
            ink.strokes[i].move(dx, dy);
        }
    }
}

} // namespace quillchart::ink
