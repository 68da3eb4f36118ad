// How long a full letter page of handwriting takes to draw, against a plain fixed-width
// polyline of the same points as the baseline, and what one new piece costs while writing.

#include "ink/ink_functions_unit.h"
#include "ink/ink_renderer.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace {

using namespace quillchart::ink;

constexpr int page_width = 816;   // 8.5 inches at 96 pixels per inch
constexpr int page_height = 1056; // 11 inches

// Cursive-like loops along 24 ruled lines: about 40 strokes a line, 10 to 14 points each,
// some 11,000 points in all, with pressure swelling and easing along each stroke.
Ink handwritten_page(DrawingAttributes attributes) {
    // The fixed seed makes every benchmark draw the same page.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-20.0, 20.0);
    Ink ink;
    for (int line = 0; line < 24; ++line) {
        const double baseline = 2540 * 0.9 + line * 1000.0;
        double x = 1500;
        // Strokes start at 1500 and step by 480 while x stays below 20500, which gives 40 strokes
        // a line and 960 in all. At an average of 12 points that is about 11,500 points.
        while (x < 20500) {
            std::vector<Packet> points;
            // random() % 5 gives 0 to 4, so a stroke has 10 to 14 points. count - 1 is at least 9,
            // so t never divides by zero.
            const int count = 10 + int(random() % 5);
            for (int i = 0; i < count; ++i) {
                const double t = double(i) / (count - 1);
                // 4π over the stroke draws two loops.
                const double angle = t * 4 * 3.14159;
                points.push_back(
                    Packet{int(x + t * 350 + 90 * std::sin(angle) + jitter(random)),
                           int(baseline - 250 - 200 * std::cos(angle) + jitter(random)),
                           float(0.3 + 0.5 * std::sin(t * 3.14159)), 0});
            }
            ink.strokes.push_back(make_stroke(points, attributes));
            x += 480;
        }
    }
    return ink;
}

DrawingAttributes pen(bool ignore_pressure, bool fit_to_curve) {
    DrawingAttributes a;
    a.width = a.height = 53;
    a.ignore_pressure = ignore_pressure;
    a.fit_to_curve = fit_to_curve;
    return a;
}

// The page is cleared in each iteration so every draw starts from white. The painter is ended
// before constBits, so all drawing is finished inside the timed loop.
void render_page(benchmark::State& state, const Ink& ink) {
    QImage page(page_width, page_height, QImage::Format_ARGB32_Premultiplied);
    const InkRenderer renderer;
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter painter(&page);
        renderer.draw(painter, ink);
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
    }
    state.counters["points"] = double(ink.point_count());
    state.counters["points/s"] = benchmark::Counter(double(ink.point_count()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_baseline_fixed_polylines(benchmark::State& state) {
    // Polygons are built before the loop, so only drawing is timed. The renderer's own mapping
    // puts each point where the rendered pages put it.
    const Ink ink = handwritten_page(pen(true, false));
    QImage page(page_width, page_height, QImage::Format_ARGB32_Premultiplied);
    const InkRenderer renderer;
    std::vector<QPolygonF> lines;
    for (const Stroke& s : ink.strokes) {
        QPolygonF line;
        for (const Packet& p : s.packets) {
            line << renderer.ink_space_to_pixel(p.x, p.y);
        }
        lines.push_back(line);
    }
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 2-pixel pen with round caps and joins draws every stroke at one width, ignoring
        // pressure.
        painter.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const QPolygonF& line : lines) {
            painter.drawPolyline(line);
        }
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
    }
    state.counters["points"] = double(ink.point_count());
}
BENCHMARK(BM_baseline_fixed_polylines)->Unit(benchmark::kMillisecond);

void BM_page_pressure_fitted(benchmark::State& state) {
    render_page(state, handwritten_page(pen(false, true)));
}
BENCHMARK(BM_page_pressure_fitted)->Unit(benchmark::kMillisecond);

void BM_page_pressure(benchmark::State& state) {
    render_page(state, handwritten_page(pen(false, false)));
}
BENCHMARK(BM_page_pressure)->Unit(benchmark::kMillisecond);

void BM_page_fixed_width_fitted(benchmark::State& state) {
    render_page(state, handwritten_page(pen(true, true)));
}
BENCHMARK(BM_page_fixed_width_fitted)->Unit(benchmark::kMillisecond);

void BM_page_marker(benchmark::State& state) {
    // Starts from a fixed-width pen and changes colour, raster operation, tip and size to make a
    // yellow rectangular marker 100 by 800.
    DrawingAttributes marker = pen(true, false);
    marker.color = {255, 255, 0};
    marker.raster_operation = RasterOperation::mask_pen;
    marker.tip = PenTip::rectangle;
    marker.width = 100;
    marker.height = 800;
    render_page(state, handwritten_page(marker));
}
BENCHMARK(BM_page_marker)->Unit(benchmark::kMillisecond);

// What capture does for each new sample: the outline of the newest segment, filled.
void BM_live_piece(benchmark::State& state) {
    const Ink ink = handwritten_page(pen(false, false));
    // The layer is never cleared, so filled pieces pile up across iterations as they would while a
    // stroke is written.
    const Stroke& stroke = ink.strokes[5];
    QImage layer(page_width, page_height, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const InkRenderer renderer;
    std::size_t i = 1;
    for (auto _ : state) {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(renderer.outline(stroke, i - 1, i), Qt::black);
        // Cycles the end packet through 1 to size - 1 and then back to 1. With 12 packets, i runs
        // 1 to 11 and then restarts, so each piece spans two neighbouring packets.
        i = i + 1 < stroke.packets.size() ? i + 1 : 1;
    }
}
BENCHMARK(BM_live_piece)->Unit(benchmark::kMicrosecond);

// The JPEG payload of a page: render on white and encode.
void BM_page_to_jpeg(benchmark::State& state) {
    const Ink ink = handwritten_page(pen(false, true));
    for (auto _ : state) {
        // Times rendering to a bitmap and JPEG encoding together.
        benchmark::DoNotOptimize(bitmap_to_jpeg(ink_to_bitmap(ink)));
    }
}
BENCHMARK(BM_page_to_jpeg)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
