/*
 * Turns a stroke's packets into one filled QPainterPath in device pixels. tip_points converts each
 * packet to a pixel position with tip half-sizes scaled by pressure and lifted to a visible
 * minimum; fitted optionally adds points along a Catmull-Rom curve; swept adds one convex polygon
 * per segment, the hull of two ellipses for a ball tip or of eight corners for a rectangle tip.
 * Every polygon is given the same orientation and the path uses the winding fill, so overlaps form
 * a union rather than holes. A round tip of constant width instead goes through
 * QPainterPathStroker, and draw() fills the result with the stroke's colour and composition mode
 * inside a painter save/restore.
 */
#include "ink/ink_renderer.h"

#include <QPaintDevice>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quillchart::ink {

namespace {

// A packet in pixels, with the tip's half width and half height at its pressure.
struct TipPoint {
    QPointF at;
    // Horizontal and vertical half-sizes of the tip, in pixels.
    double rx = 0.5;
    double ry = 0.5;
};

// Thinner than this, anti-aliasing turns a line into a grey haze.
constexpr double minimum_half_size = 0.5;
// Largest distance between an arc and its chords, in pixels.
constexpr double arc_tolerance = 0.1;

// Enough steps that each chord strays at most arc_tolerance from the arc: a chord spanning angle s
// sags r(1 - cos(s/2)), which solves to the step below. For r = 10 the step is about 0.283 rad, so
// a full turn takes 23 steps, clamped to 2..96. Radii up to twice the tolerance take one step per
// quarter turn.
int arc_steps(double angle, double radius) {
    if (radius <= arc_tolerance * 2) {
        return std::max(2, int(std::ceil(angle / (std::numbers::pi / 2))));
    }
    const double step = 2.0 * std::acos(1.0 - arc_tolerance / radius);
    return std::clamp(int(std::ceil(angle / step)), 2, 96);
}

// The shoelace sum; j starts at the last index so the closing edge is included. Callers pass at
// least three points.
double signed_area(const std::vector<QPointF>& polygon) {
    double area = 0.0;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        area += polygon[j].x() * polygon[i].y() - polygon[i].x() * polygon[j].y();
    }
    return area / 2.0;
}

// Every piece goes in with the same orientation so that the winding fill gives their union.
void add_polygon(QPainterPath& path, std::vector<QPointF>& polygon) {
    if (polygon.size() < 3) {
        return;
    }
    // The polygon is reversed in place, so the caller's buffer changes. With mixed orientations,
    // overlapping pieces would cancel under the winding fill and leave holes.
    if (signed_area(polygon) < 0) {
        std::reverse(polygon.begin(), polygon.end());
    }
    path.moveTo(polygon[0]);
    for (std::size_t i = 1; i < polygon.size(); ++i) {
        path.lineTo(polygon[i]);
    }
    path.closeSubpath();
}

// Appends steps + 1 points from `from` to `to` inclusive, working in y-stretched space and
// dividing y back out. The step count uses the larger of the two pixel radii, since when y_scale <
// 1 the vertical radius radius / y_scale is the longer one.
void add_arc(std::vector<QPointF>& out, QPointF centre, double radius, double from, double to,
             double y_scale) {
    const int steps = arc_steps(to - from, radius * std::max(1.0, 1.0 / y_scale));
    for (int i = 0; i <= steps; ++i) {
        const double a = from + (to - from) * i / steps;
        out.emplace_back(centre.x() + radius * std::cos(a),
                         centre.y() + radius * std::sin(a) / y_scale);
    }
}

// The convex hull of two ellipses of one aspect ratio: the ellipses become circles once y is
// stretched by `y_scale`, and the hull of two circles is two arcs and their outer tangents.
void add_ball_segment(QPainterPath& path, const TipPoint& a, const TipPoint& b,
                      std::vector<QPointF>& scratch) {
    // Only a's ratio is read: within one stroke every tip has the same rx/ry ratio, because
    // pressure, lift and linear interpolation scale both halves alike.
    const double y_scale = a.rx / a.ry;
    const QPointF c0(a.at.x(), a.at.y() * y_scale);
    const QPointF c1(b.at.x(), b.at.y() * y_scale);
    const double r0 = a.rx;
    const double r1 = b.rx;
    const double dx = c1.x() - c0.x();
    const double dy = c1.y() - c0.y();
    const double d = std::hypot(dx, dy);
    scratch.clear();
    const auto to_pixels = [y_scale](QPointF p) { return QPointF(p.x(), p.y() / y_scale); };
    // One circle lies inside the other, including the single-packet case where d = 0 and the radii
    // match, so the hull is just the larger one.
    if (d + std::min(r0, r1) <= std::max(r0, r1)) {
        const bool first = r0 >= r1;
        add_arc(scratch, to_pixels(first ? c0 : c1), first ? r0 : r1, 0, 2 * std::numbers::pi,
                y_scale);
        // Drops the point at 2π, which repeats the one at 0.
        scratch.pop_back();
        add_polygon(path, scratch);
        return;
    }
    const double phi = std::atan2(dy, dx);
    // theta is the angle between the centre line and each tangent point; the clamp guards against
    // rounding past ±1. Example: r0 = 3, r1 = 1, d = 4 gives cos theta = 0.5, theta = 60°; equal
    // radii give 90°.
    const double theta = std::acos(std::clamp((r0 - r1) / d, -1.0, 1.0));
    // Around the back of the first tip, then around the front of the second.
    add_arc(scratch, to_pixels(c0), r0, phi + theta, phi + 2 * std::numbers::pi - theta, y_scale);
    // The tangent segments are the implied edges between the two arcs' end points, which close the
    // outline.
    add_arc(scratch, to_pixels(c1), r1, phi - theta, phi + theta, y_scale);
    add_polygon(path, scratch);
}

// Positive when o, a, b turn one way, negative the other way, zero when collinear.
double cross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Convex hull by the monotone chain; `points` is reordered.
void convex_hull(std::vector<QPointF>& points, std::vector<QPointF>& hull) {
    std::sort(points.begin(), points.end(), [](QPointF p, QPointF q) {
        return p.x() < q.x() || (p.x() == q.x() && p.y() < q.y());
    });
    // 2n slots are enough for both chains.
    hull.assign(2 * points.size(), QPointF());
    std::size_t k = 0;
    for (const QPointF& p : points) {
        // <= 0 also drops collinear points, so the hull keeps corners only.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // Builds the upper chain back from the second-to-last point; lower stops it popping into the
    // lower chain.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The last point repeats the first.
    hull.resize(k > 1 ? k - 1 : k);
}

// When a rectangle moves straight from one end to the other, the area it sweeps is the convex hull
// of its corners at both ends.
void add_rectangle_segment(QPainterPath& path, const TipPoint& a, const TipPoint& b,
                           std::vector<QPointF>& scratch, std::vector<QPointF>& hull) {
    scratch.clear();
    for (const TipPoint* t : {&a, &b}) {
        scratch.emplace_back(t->at.x() - t->rx, t->at.y() - t->ry);
        scratch.emplace_back(t->at.x() + t->rx, t->at.y() - t->ry);
        scratch.emplace_back(t->at.x() + t->rx, t->at.y() + t->ry);
        scratch.emplace_back(t->at.x() - t->rx, t->at.y() + t->ry);
    }
    convex_hull(scratch, hull);
    add_polygon(path, hull);
}

// Catmull-Rom through the points, a few pixels per piece; pressure follows along.
std::vector<TipPoint> fitted(const std::vector<TipPoint>& points) {
    // Fewer than three points are returned unchanged.
    if (points.size() < 3) {
        return points;
    }
    std::vector<TipPoint> out;
    out.reserve(points.size() * 4);
    const std::size_t n = points.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // At the ends the missing neighbour is the end point itself.
        const QPointF p0 = points[i == 0 ? 0 : i - 1].at;
        const QPointF p1 = points[i].at;
        const QPointF p2 = points[i + 1].at;
        const QPointF p3 = points[std::min(i + 2, n - 1)].at;
        const double length = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        // About one step per 4 pixels, 1..16: a 10-pixel piece takes 3 steps at t = 0, 1/3 and
        // 2/3. t = 1 is the next piece's start, and the final point is appended after the loop.
        const int steps = std::clamp(int(std::ceil(length / 4.0)), 1, 16);
        for (int s = 0; s < steps; ++s) {
            const double t = double(s) / steps;
            const double t2 = t * t;
            const double t3 = t2 * t;
            // Passes through p1 at t = 0 and p2 at t = 1.
            const QPointF p =
                0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                       (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
            // The radii follow linearly, not along the curve.
            const double rx = points[i].rx + (points[i + 1].rx - points[i].rx) * t;
            const double ry = points[i].ry + (points[i + 1].ry - points[i].ry) * t;
            out.push_back({p, rx, ry});
        }
    }
    out.push_back(points.back());
    return out;
}

bool uses_pressure(const Stroke& stroke) {
    return stroke.has_pressure() && !stroke.attributes.ignore_pressure;
}

} // namespace

double pressure_width_factor(float pressure) {
    // Pressure clamped to 0..1 gives factors from 0.25 to 1.75, with 0.5 giving 1.0.
    return 0.25 + 1.5 * double(std::clamp(pressure, 0.0f, 1.0f));
}

QColor stroke_color(const DrawingAttributes& attributes) {
    return QColor(attributes.color.red, attributes.color.green, attributes.color.blue,
                  255 - attributes.transparency);
}

QPainter::CompositionMode stroke_composition(const DrawingAttributes& attributes) {
    return attributes.raster_operation == RasterOperation::mask_pen
               ? QPainter::CompositionMode_Multiply
               : QPainter::CompositionMode_SourceOver;
}

InkRenderer::InkRenderer(double dpi_x, double dpi_y) : dpi_x_(dpi_x), dpi_y_(dpi_y) {}

InkRenderer InkRenderer::for_device(const QPaintDevice& device) {
    return InkRenderer(device.logicalDpiX(), device.logicalDpiY());
}

QPointF InkRenderer::ink_space_to_pixel(double x, double y) const {
    // himetric_per_inch ink units become dpi pixels, one inch either way.
    return {x * dpi_x_ / himetric_per_inch, y * dpi_y_ / himetric_per_inch};
}

QPointF InkRenderer::pixel_to_ink_space(QPointF pixel) const {
    return {pixel.x() * himetric_per_inch / dpi_x_, pixel.y() * himetric_per_inch / dpi_y_};
}

QRect InkRenderer::ink_space_to_pixel(const Rect& area) const {
    const QPointF top_left = ink_space_to_pixel(area.left, area.top);
    const QPointF bottom_right = ink_space_to_pixel(area.right, area.bottom);
    // Each corner is rounded on its own.
    return QRect(QPoint(qRound(top_left.x()), qRound(top_left.y())),
                 QPoint(qRound(bottom_right.x()), qRound(bottom_right.y())));
}

Rect InkRenderer::pixel_to_ink_space(const QRect& area) const {
    const QPointF top_left = pixel_to_ink_space(QPointF(area.left(), area.top()));
    // Reads right() and bottom() as the QRect constructor above sets them, so the two conversions
    // pair up.
    const QPointF bottom_right = pixel_to_ink_space(QPointF(area.right(), area.bottom()));
    return Rect{std::int32_t(std::lround(top_left.x())), std::int32_t(std::lround(top_left.y())),
                std::int32_t(std::lround(bottom_right.x())),
                std::int32_t(std::lround(bottom_right.y()))};
}

void InkRenderer::draw(QPainter& painter, const Ink& ink) const {
    draw(painter, std::span<const Stroke>(ink.strokes));
}

void InkRenderer::draw(QPainter& painter, std::span<const Stroke> strokes) const {
    for (const Stroke& stroke : strokes) {
        draw(painter, stroke);
    }
}

void InkRenderer::draw(QPainter& painter, const Stroke& stroke) const {
    // Empty or fully transparent strokes draw nothing.
    if (stroke.packets.empty() || stroke.attributes.transparency == 255) {
        return;
    }
    // save/restore keeps the hint and composition mode from leaking to later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(stroke_composition(stroke.attributes));
    painter.fillPath(outline(stroke), stroke_color(stroke.attributes));
    painter.restore();
}

namespace {

std::vector<TipPoint> tip_points(const InkRenderer& renderer, const Stroke& stroke,
                                 std::size_t first, std::size_t last) {
    const DrawingAttributes& a = stroke.attributes;
    // Negative widths count as 0.
    const double half_width = std::max(a.width, 0.0) * renderer.dpi_x() / himetric_per_inch / 2;
    const double half_height = std::max(a.height, 0.0) * renderer.dpi_y() / himetric_per_inch / 2;
    const bool pressure = uses_pressure(stroke);
    std::vector<TipPoint> points;
    points.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        const Packet& p = stroke.packets[i];
        const double factor = pressure ? pressure_width_factor(p.pressure) : 1.0;
        double rx = half_width * factor;
        double ry = half_height * factor;
        // Keep the tip's shape when lifting a thin side to the visible minimum.
        const double lift = std::max(
            {1.0, minimum_half_size / std::max(rx, 1e-9), minimum_half_size / std::max(ry, 1e-9)});
        // A side of zero gives a round dot of minimum_half_size. Otherwise the lift keeps the
        // shape: rx = 0.2, ry = 1 gives lift 2.5, so rx = 0.5 and ry = 2.5.
        if (rx <= 0 || ry <= 0) {
            rx = ry = minimum_half_size;
        } else {
            rx *= lift;
            ry *= lift;
        }
        points.push_back({renderer.ink_space_to_pixel(p.x, p.y), rx, ry});
    }
    return points;
}

QPainterPath swept(const std::vector<TipPoint>& points, PenTip tip) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    std::vector<QPointF> scratch;
    std::vector<QPointF> hull;
    const auto segment = [&](const TipPoint& a, const TipPoint& b) {
        if (tip == PenTip::rectangle) {
            add_rectangle_segment(path, a, b, scratch, hull);
        } else {
            add_ball_segment(path, a, b, scratch);
        }
    };
    // A single point becomes a segment to itself, which the ball and rectangle builders draw as a
    // lone tip; no points give an empty path.
    if (points.size() == 1) {
        segment(points[0], points[0]);
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        segment(points[i - 1], points[i]);
    }
    return path;
}

// True only for a ball tip that is circular and keeps the same radius, within 1e-6, at every
// point; reads front(), so points must be non-empty.
bool constant_round_tip(const std::vector<TipPoint>& points, PenTip tip) {
    if (tip != PenTip::ball) {
        return false;
    }
    const TipPoint& first = points.front();
    if (std::abs(first.rx - first.ry) > 1e-6) {
        return false;
    }
    return std::all_of(points.begin(), points.end(),
                       [&](const TipPoint& t) { return std::abs(t.rx - first.rx) < 1e-6; });
}

} // namespace

QPainterPath InkRenderer::outline(const Stroke& stroke) const {
    if (stroke.packets.empty()) {
        return {};
    }
    std::vector<TipPoint> points = tip_points(*this, stroke, 0, stroke.packets.size() - 1);
    if (stroke.attributes.fit_to_curve) {
        points = fitted(points);
    }
    const PenTip tip = stroke.attributes.tip;
    // Pressure-varying or elliptical tips, and single points, go through swept().
    if (points.size() > 1 && constant_round_tip(points, tip)) {
        // One width all along: the path stroker gives the same union with far fewer pieces.
        QPainterPath centre_line(points.front().at);
        for (std::size_t i = 1; i < points.size(); ++i) {
            centre_line.lineTo(points[i].at);
        }
        QPainterPathStroker stroker;
        stroker.setWidth(2 * points.front().rx);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath shape = stroker.createStroke(centre_line);
        shape.setFillRule(Qt::WindingFill);
        return shape;
    }
    return swept(points, tip);
}

QPainterPath InkRenderer::outline(const Stroke& stroke, std::size_t first, std::size_t last) const {
    // No packets or a reversed range give an empty path; last is clamped to the final packet.
    if (stroke.packets.empty() || first > last) {
        return {};
    }
    last = std::min(last, stroke.packets.size() - 1);
    // No fitting and no stroker shortcut, so this outline can differ slightly from the one
    // outline(stroke) gives for the same packets.
    return swept(tip_points(*this, stroke, first, last), stroke.attributes.tip);
}

} // namespace quillchart::ink
