#pragma once

// The widget that collects ink: pen (QTabletEvent, with pressure), touch and mouse input is
// turned into InkSample once, here, and everything after works on samples and strokes.
//
// Painting keeps up with the pen: finished strokes live in a cached image (background colour,
// background picture and ink), and while the pen is down only the newest piece of the stroke
// is painted, onto a layer of its own that is laid over the cache with the stroke's
// see-through and marker settings.

#include "ink/ink_editing.h"
#include "ink/ink_renderer.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>
#include <span>
#include <vector>

class QTabletEvent;
class QTouchEvent;

namespace quillchart::ink {

// The old platform's editing modes and their codes.
enum class EditingMode { ink = 0, erase = 1, select = 2 };
enum class EraserMode { by_stroke, by_point };

class InkCanvas : public QWidget {
    Q_OBJECT

public:
    explicit InkCanvas(QWidget* parent = nullptr);
    ~InkCanvas() override;

    const Ink& ink() const { return ink_; }
    void set_ink(Ink ink);
    void delete_all_strokes();

    // New strokes take these.
    const DrawingAttributes& default_drawing_attributes() const { return attributes_; }
    void set_default_drawing_attributes(const DrawingAttributes& attributes);

    // When false the canvas shows its ink but takes no input.
    bool ink_enabled() const { return ink_enabled_; }
    void set_ink_enabled(bool enabled);

    EditingMode editing_mode() const { return mode_; }
    void set_editing_mode(EditingMode mode);
    EraserMode eraser_mode() const { return eraser_mode_; }
    void set_eraser_mode(EraserMode mode);
    double eraser_width() const { return eraser_width_; } // HIMETRIC
    void set_eraser_width(double himetric);

    // None: the canvas is see-through, for collecting over another widget.
    std::optional<QColor> back_color() const { return back_color_; }
    void set_back_color(std::optional<QColor> colour);
    // Drawn at the top left over the background colour, under the ink.
    const QImage& picture() const { return picture_; }
    void set_picture(QImage picture);

    // Positions in ink() of the selected strokes.
    const std::vector<std::size_t>& selection() const { return selection_; }
    void select(std::vector<std::size_t> positions);
    void delete_selection();

    // Ink space to this widget's pixels at its logical resolution.
    InkRenderer renderer() const;
    // Converts a position in this widget to a sample.
    InkSample sample_at(QPointF position, std::optional<float> pressure, SampleDevice device,
                        std::int64_t time_ms = 0) const;

    // The device input, already converted; also how tests and other widgets feed the canvas.
    void pen_down(const InkSample& sample);
    void pen_move(const InkSample& sample);
    void pen_up(const InkSample& sample);
    bool pen_is_down() const { return pen_down_; }

signals:
    void stroke_added(std::size_t position);
    void ink_changed();
    void selection_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Gesture { none, inking, erasing, rubber_band, moving };

    void invalidate_cache();
    // Repaints the background and the strokes of one area of the cache.
    void refresh_cache(const QRect& area);
    QRect pixel_area(std::span<const std::size_t> positions) const;
    void ensure_cache();
    void paint_background(QPainter& painter) const;
    void draw_live_piece();
    void finish_stroke();
    void erase_at(const InkSample& sample);
    QPointF to_pixels(const InkSample& sample) const;
    InkSample mouse_sample(const QMouseEvent* event) const;
    QRect selection_rectangle() const;
    bool handle_touch(QTouchEvent* event);

    Ink ink_;
    DrawingAttributes attributes_;
    bool ink_enabled_ = true;
    EditingMode mode_ = EditingMode::ink;
    EraserMode eraser_mode_ = EraserMode::by_stroke;
    double eraser_width_ = 400.0;
    std::optional<QColor> back_color_;
    QImage picture_;

    QImage cache_;
    bool cache_valid_ = false;
    QImage live_;
    QRect live_dirty_;

    bool pen_down_ = false;
    Gesture gesture_ = Gesture::none;
    StrokeBuilder builder_;
    std::size_t painted_up_to_ = 0;

    std::vector<std::size_t> selection_;
    QPointF gesture_start_;
    QPointF gesture_now_;
};

} // namespace quillchart::ink
