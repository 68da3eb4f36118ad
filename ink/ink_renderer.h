#pragma once

// Draws strokes with QPainter the way handwriting looks on a tablet: a ball (ellipse) or
// rectangle tip swept along the points, the width following the pen's pressure unless the
// stroke ignores it, a smooth curve through the points when the stroke asks to be fitted,
// and the marker (mask-pen raster operation) multiplied into what lies under it.
//
// A stroke is filled as one shape, the union of the tip swept over each segment, so that a
// see-through stroke has no darker joints and a changing width has no steps.

#include "ink/ink_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <cstddef>
#include <span>

class QPaintDevice;

namespace quillchart::ink {

// How much a pressure of 0..1 scales the pen's width: 1 at the middle pressure a pen without
// a pressure sensor reports.
double pressure_width_factor(float pressure);

QColor stroke_color(const DrawingAttributes& attributes);
QPainter::CompositionMode stroke_composition(const DrawingAttributes& attributes);

class InkRenderer {
public:
    explicit InkRenderer(double dpi_x = 96.0, double dpi_y = 96.0);
    // At the device's logical resolution (a screen's, a printer's, an image's).
    static InkRenderer for_device(const QPaintDevice& device);

    double dpi_x() const { return dpi_x_; }
    double dpi_y() const { return dpi_y_; }

    QPointF ink_space_to_pixel(double x, double y) const;
    QPointF pixel_to_ink_space(QPointF pixel) const;
    // Corners rounded to whole pixels and whole ink-space units, as the platform's did.
    QRect ink_space_to_pixel(const Rect& area) const;
    Rect pixel_to_ink_space(const QRect& area) const;

    void draw(QPainter& painter, const Ink& ink) const;
    void draw(QPainter& painter, std::span<const Stroke> strokes) const;
    void draw(QPainter& painter, const Stroke& stroke) const;

    // The shape draw() fills for a stroke, in pixels.
    QPainterPath outline(const Stroke& stroke) const;
    // The tip swept over the segments from packet `first` to packet `last`, without fitting:
    // what capture paints while the pen is still down.
    QPainterPath outline(const Stroke& stroke, std::size_t first, std::size_t last) const;

private:
    double dpi_x_;
    double dpi_y_;
};

} // namespace quillchart::ink
