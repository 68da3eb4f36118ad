/*
 * Ink-collecting widget: mouse, tablet and touch events become InkSamples through sample_at and go
 * to pen_down, pen_move and pen_up. These drive one gesture at a time (inking, erasing,
 * rubber-band selection or moving the selection), tracked by pen_down_ and gesture_, which are
 * always reset together. Painting uses cache_, which holds the background and finished strokes and
 * is either rebuilt whole or repainted by area, and live_, a layer for the stroke being drawn.
 * paintEvent composes cache, live layer, moving selection and rubber band. selection_ holds
 * indices into ink_.strokes, so every change to the strokes clears it.
 */
#include "ink/ink_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>
#include <span>

namespace quillchart::ink {

namespace {

// Room around a painted piece for anti-aliasing.
constexpr int paint_margin = 2;

// Pixel rectangle covering the area, grown by paint_margin on each side: (10.5, 10.5, 5×5) becomes
// (8, 8) to (17, 17).
QRect padded(const QRectF& area) {
    return area.toAlignedRect().adjusted(-paint_margin, -paint_margin, paint_margin, paint_margin);
}

} // namespace

InkCanvas::InkCanvas(QWidget* parent) : QWidget(parent) {
    // Without this attribute, touch events never reach event() and handle_touch.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Focus on click is what lets Delete reach keyPressEvent after a selection.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
}

InkCanvas::~InkCanvas() = default;

// Any gesture in progress is dropped, and the selection is cleared because its indices point into
// the old strokes. The whole cache is rebuilt at the next paint.
void InkCanvas::set_ink(Ink ink) {
    builder_.cancel();
    gesture_ = Gesture::none;
    pen_down_ = false;
    ink_ = std::move(ink);
    selection_.clear();
    invalidate_cache();
    emit ink_changed();
}

void InkCanvas::delete_all_strokes() {
    Ink empty;
    // The ink-level properties survive; only the strokes go.
    empty.properties = ink_.properties;
    set_ink(std::move(empty));
}

void InkCanvas::set_default_drawing_attributes(const DrawingAttributes& attributes) {
    // Read by pen_down when a stroke begins.
    attributes_ = attributes;
}

void InkCanvas::set_ink_enabled(bool enabled) {
    ink_enabled_ = enabled;
    // A gesture in progress is abandoned only when input is switched off during it.
    if (!enabled && pen_down_) {
        builder_.cancel();
        pen_down_ = false;
        gesture_ = Gesture::none;
        invalidate_cache();
    }
}

void InkCanvas::set_editing_mode(EditingMode mode) {
    mode_ = mode;
    // A selection exists only in select mode; leaving that mode clears it and emits
    // selection_changed.
    if (mode != EditingMode::select && !selection_.empty()) {
        select({});
    }
    setCursor(mode == EditingMode::select ? Qt::ArrowCursor : Qt::CrossCursor);
}

void InkCanvas::set_eraser_mode(EraserMode mode) {
    eraser_mode_ = mode;
}

void InkCanvas::set_eraser_width(double himetric) {
    // Clamped to at least 1 HIMETRIC, so the eraser radius is never zero.
    eraser_width_ = std::max(1.0, himetric);
}

void InkCanvas::set_back_color(std::optional<QColor> colour) {
    back_color_ = colour;
    // Only a fully opaque colour lets Qt skip painting what lies beneath the widget.
    setAttribute(Qt::WA_OpaquePaintEvent, colour.has_value() && colour->alpha() == 255);
    invalidate_cache();
}

void InkCanvas::set_picture(QImage picture) {
    picture_ = std::move(picture);
    invalidate_cache();
}

void InkCanvas::select(std::vector<std::size_t> positions) {
    // Indices past the end are dropped, while order and duplicates are kept. The cache stays
    // valid, because the selection frame is painted over it.
    std::erase_if(positions, [this](std::size_t i) { return i >= ink_.strokes.size(); });
    selection_ = std::move(positions);
    update();
    emit selection_changed();
}

void InkCanvas::delete_selection() {
    if (selection_.empty()) {
        return;
    }
    ink_.delete_strokes(selection_);
    selection_.clear();
    invalidate_cache();
    emit selection_changed();
    emit ink_changed();
}

InkRenderer InkCanvas::renderer() const {
    return InkRenderer::for_device(*this);
}

// Converts pixels to HIMETRIC at the widget's logical DPI. Pressure is clamped to 0..1; without
// pressure the sample gets 0.5 with has_pressure false.
InkSample InkCanvas::sample_at(QPointF position, std::optional<float> pressure, SampleDevice device,
                               std::int64_t time_ms) const {
    InkSample sample;
    sample.x = pixels_to_himetric(position.x(), logicalDpiX());
    sample.y = pixels_to_himetric(position.y(), logicalDpiY());
    sample.has_pressure = pressure.has_value();
    sample.pressure = pressure ? std::clamp(*pressure, 0.0f, 1.0f) : 0.5f;
    sample.device = device;
    sample.time_ms = time_ms;
    return sample;
}

QPointF InkCanvas::to_pixels(const InkSample& sample) const {
    return {himetric_to_pixels(sample.x, logicalDpiX()),
            himetric_to_pixels(sample.y, logicalDpiY())};
}

void InkCanvas::pen_down(const InkSample& sample) {
    // A second down while the pen is down is ignored, so one press gives one gesture.
    if (!ink_enabled_ || pen_down_) {
        return;
    }
    pen_down_ = true;
    const QPointF at = to_pixels(sample);
    // The eraser end of a pen erases in every mode.
    if (sample.device == SampleDevice::eraser || mode_ == EditingMode::erase) {
        gesture_ = Gesture::erasing;
        erase_at(sample);
        return;
    }
    if (mode_ == EditingMode::select) {
        gesture_start_ = gesture_now_ = at;
        // Pressing inside the current selection's frame starts a move; pressing anywhere else
        // starts a rubber band and drops the old selection.
        if (!selection_.empty() && selection_rectangle().contains(at.toPoint())) {
            gesture_ = Gesture::moving;
            invalidate_cache(); // the selection floats above the cache while it moves
        } else {
            gesture_ = Gesture::rubber_band;
            if (!selection_.empty()) {
                select({});
            }
        }
        return;
    }
    gesture_ = Gesture::inking;
    builder_.begin(attributes_);
    builder_.add(sample);
    // Zero makes the first live piece start at packet 0.
    painted_up_to_ = 0;
    draw_live_piece();
}

void InkCanvas::pen_move(const InkSample& sample) {
    if (!pen_down_) {
        return;
    }
    switch (gesture_) {
    case Gesture::inking:
        // Only samples that the builder keeps cause painting.
        if (builder_.add(sample)) {
            draw_live_piece();
        }
        break;
    case Gesture::erasing:
        erase_at(sample);
        break;
    case Gesture::rubber_band: {
        // Both the old band and the new band are repainted, with 2 px around them for the dashed
        // border.
        const QRect before = QRectF(gesture_start_, gesture_now_).normalized().toAlignedRect();
        gesture_now_ = to_pixels(sample);
        const QRect after = QRectF(gesture_start_, gesture_now_).normalized().toAlignedRect();
        update(before.united(after).adjusted(-2, -2, 2, 2));
        break;
    }
    case Gesture::moving:
        gesture_now_ = to_pixels(sample);
        update();
        break;
    case Gesture::none:
        break;
    }
}

void InkCanvas::pen_up(const InkSample& sample) {
    if (!pen_down_) {
        return;
    }
    // The release position is handled as a last move, so it is drawn, erased or kept before the
    // gesture ends.
    pen_move(sample);
    pen_down_ = false;
    // Cleared before the cases run, so the repaints and the cache rebuild below see no gesture.
    // This makes ensure_cache draw the moved strokes again and makes paintEvent drop the live
    // layer.
    const Gesture ended = std::exchange(gesture_, Gesture::none);
    const InkRenderer r = renderer();
    switch (ended) {
    case Gesture::inking:
        finish_stroke();
        break;
    case Gesture::rubber_band: {
        const QRect band = QRectF(gesture_start_, gesture_now_).normalized().toAlignedRect();
        update(band.adjusted(-2, -2, 2, 2));
        // The band is turned into ink space, and strokes_in_rectangle decides which strokes it
        // takes.
        select(strokes_in_rectangle(ink_, r.pixel_to_ink_space(band)));
        break;
    }
    case Gesture::moving: {
        // The pixel offset becomes ink-space units, rounded to whole HIMETRIC for the integer
        // coordinates.
        const QPointF delta = r.pixel_to_ink_space(gesture_now_ - gesture_start_);
        move_strokes(ink_, selection_, std::int32_t(std::lround(delta.x())),
                     std::int32_t(std::lround(delta.y())));
        invalidate_cache();
        emit ink_changed();
        break;
    }
    case Gesture::erasing:
    case Gesture::none:
        break;
    }
}

void InkCanvas::draw_live_piece() {
    const Stroke& stroke = builder_.stroke();
    if (stroke.packets.empty()) {
        return;
    }
    // The layer matches the widget in device pixels; after a resize it is made again, empty.
    const QSize wanted = size() * devicePixelRatio();
    if (live_.size() != wanted) {
        live_ = QImage(wanted, QImage::Format_ARGB32_Premultiplied);
        live_.setDevicePixelRatio(devicePixelRatio());
        live_.fill(Qt::transparent);
        live_dirty_ = QRect();
    }
    const std::size_t last = stroke.packets.size() - 1;
    // Each piece starts one packet back so it joins the last one: with 5 packets painted and 8
    // present, packets 4 to 7 are outlined and painted_up_to_ becomes 8.
    const std::size_t first = painted_up_to_ == 0 ? 0 : painted_up_to_ - 1;
    const QPainterPath piece = renderer().outline(stroke, first, last);
    {
        // Opaque on the layer: the stroke's see-through and marker settings apply once, when
        // the layer is laid over the cache, so overlapping pieces do not darken.
        QPainter painter(&live_);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = stroke_color(stroke.attributes);
        colour.setAlpha(255);
        painter.fillPath(piece, colour);
    }
    painted_up_to_ = last + 1;
    const QRect dirty = padded(piece.boundingRect());
    // Collects everything painted on the layer so that finish_stroke can clear just that area.
    live_dirty_ = live_dirty_.united(dirty);
    update(dirty);
}

void InkCanvas::finish_stroke() {
    Stroke stroke = builder_.finish();
    // Only the area painted on the layer is cleared, which leaves it transparent for the next
    // stroke.
    const QRect live_area = live_dirty_;
    if (!live_.isNull() && !live_area.isEmpty()) {
        QPainter painter(&live_);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(live_area, Qt::transparent);
    }
    live_dirty_ = QRect();
    // An empty stroke is not added, but the wiped layer area is still repainted.
    if (stroke.packets.empty()) {
        update(live_area);
        return;
    }
    const InkRenderer r = renderer();
    const QRect stroke_area = padded(r.outline(stroke).boundingRect());
    ink_.strokes.push_back(std::move(stroke));
    // A valid cache gets the new stroke drawn on top instead of being rebuilt; an invalid one will
    // include it when rebuilt.
    if (cache_valid_) {
        QPainter painter(&cache_);
        r.draw(painter, ink_.strokes.back());
    }
    update(live_area.united(stroke_area));
    // The new stroke is always last, so its index is size - 1.
    emit stroke_added(ink_.strokes.size() - 1);
    emit ink_changed();
}

void InkCanvas::erase_at(const InkSample& sample) {
    // Width is a diameter, so the default 400 HIMETRIC hits within 200 of the sample.
    const double radius = eraser_width_ / 2.0;
    const auto hit = strokes_hit(ink_, sample.x, sample.y, radius);
    if (hit.empty()) {
        return;
    }
    // Only what the erased strokes covered needs painting again.
    const QRect area = pixel_area(hit);
    if (eraser_mode_ == EraserMode::by_point) {
        erase_at_point(ink_, sample.x, sample.y, radius);
    } else {
        ink_.delete_strokes(hit);
    }
    // Erasing can remove or move strokes, so the selection indices no longer hold and are cleared.
    if (!selection_.empty()) {
        selection_.clear();
        emit selection_changed();
        update();
    }
    refresh_cache(area);
    emit ink_changed();
}

QRect InkCanvas::pixel_area(std::span<const std::size_t> positions) const {
    // No bounds, for example no positions, gives an empty rectangle, which refresh_cache treats as
    // nothing to redraw.
    const auto box = selection_bounds(ink_, positions);
    return box ? padded(renderer().ink_space_to_pixel(*box)) : QRect();
}

void InkCanvas::refresh_cache(const QRect& area) {
    // An invalid cache is rebuilt whole at the next paint, so a plain repaint is enough here.
    if (!cache_valid_ || area.isEmpty()) {
        update(area);
        return;
    }
    QPainter painter(&cache_);
    // The clip keeps strokes that cross the edge from painting outside the cleared area.
    painter.setClipRect(area);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_background(painter);
    const InkRenderer r = renderer();
    for (const Stroke& stroke : ink_.strokes) {
        const auto box = stroke.bounds();
        // Only strokes whose padded pixel bounds touch the area are drawn again.
        if (box && padded(r.ink_space_to_pixel(*box)).intersects(area)) {
            r.draw(painter, stroke);
        }
    }
    update(area);
}

QRect InkCanvas::selection_rectangle() const {
    const auto box = selection_bounds(ink_, selection_);
    return box ? renderer().ink_space_to_pixel(*box) : QRect();
}

void InkCanvas::invalidate_cache() {
    cache_valid_ = false;
    update();
}

void InkCanvas::paint_background(QPainter& painter) const {
    if (back_color_) {
        painter.fillRect(QRect(QPoint(0, 0), size()), *back_color_);
    }
    if (!picture_.isNull()) {
        painter.drawImage(QPoint(0, 0), picture_);
    }
}

void InkCanvas::ensure_cache() {
    // Rebuilt when marked invalid or when the widget's device size has changed.
    const QSize wanted = size() * devicePixelRatio();
    if (cache_valid_ && cache_.size() == wanted) {
        return;
    }
    cache_ = QImage(wanted, QImage::Format_ARGB32_Premultiplied);
    cache_.setDevicePixelRatio(devicePixelRatio());
    cache_.fill(Qt::transparent);
    QPainter painter(&cache_);
    paint_background(painter);
    const InkRenderer r = renderer();
    const bool floating = gesture_ == Gesture::moving;
    for (std::size_t i = 0; i < ink_.strokes.size(); ++i) {
        // During a move the selected strokes are left out, because paintEvent draws them at the
        // pointer's offset.
        if (floating && std::find(selection_.begin(), selection_.end(), i) != selection_.end()) {
            continue;
        }
        r.draw(painter, ink_.strokes[i]);
    }
    cache_valid_ = true;
}

void InkCanvas::paintEvent(QPaintEvent* event) {
    ensure_cache();
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatio();
    // The cache is in device pixels, so the dirty area is scaled by the pixel ratio to read from
    // it.
    const QRectF source(area.topLeft() * ratio, area.size() * ratio);
    painter.drawImage(QRectF(area), cache_, source);

    if (gesture_ == Gesture::inking && !live_.isNull()) {
        const DrawingAttributes& a = builder_.stroke().attributes;
        painter.save();
        // The stroke's see-through setting is applied once to the whole layer: a transparency of
        // 128 gives an opacity of about 0.5.
        painter.setOpacity((255 - a.transparency) / 255.0);
        painter.setCompositionMode(stroke_composition(a));
        painter.drawImage(QRectF(area), live_, source);
        painter.restore();
    }

    if (!selection_.empty()) {
        const InkRenderer r = renderer();
        QRect box = selection_rectangle();
        if (gesture_ == Gesture::moving) {
            const QPointF delta = gesture_now_ - gesture_start_;
            painter.save();
            painter.translate(delta);
            // While moving, the selected strokes are drawn shifted by the pointer's offset, and
            // the frame is shifted with them.
            for (std::size_t i : selection_) {
                r.draw(painter, ink_.strokes[i]);
            }
            painter.restore();
            box.translate(delta.toPoint());
        }
        painter.setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
    if (gesture_ == Gesture::rubber_band) {
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.setBrush(QColor(0, 120, 215, 30));
        painter.drawRect(QRectF(gesture_start_, gesture_now_).normalized());
    }
}

void InkCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cache is rebuilt at the next paint; the live layer is made again by the next piece that
    // is drawn.
    cache_valid_ = false;
    live_ = QImage();
}

InkSample InkCanvas::mouse_sample(const QMouseEvent* event) const {
    return sample_at(event->position(), std::nullopt, SampleDevice::mouse,
                     std::int64_t(event->timestamp()));
}

// Events arrive accepted; the base class, which ignores them, sees only what is not ours.
void InkCanvas::mousePressEvent(QMouseEvent* event) {
    // Only the left button draws; other buttons go to the base class.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pen_down(mouse_sample(event));
}

void InkCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Hover moves with no button down are not ours.
    if (!pen_down_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    pen_move(mouse_sample(event));
}

void InkCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pen_up(mouse_sample(event));
}

void InkCanvas::tabletEvent(QTabletEvent* event) {
    // The eraser end of a stylus becomes an eraser sample, which pen_down turns into erasing.
    const SampleDevice device = event->pointerType() == QPointingDevice::PointerType::Eraser
                                    ? SampleDevice::eraser
                                    : SampleDevice::pen;
    const InkSample sample = sample_at(event->position(), float(event->pressure()), device,
                                       std::int64_t(event->timestamp()));
    switch (event->type()) {
    case QEvent::TabletPress:
        pen_down(sample);
        break;
    case QEvent::TabletMove:
        pen_move(sample);
        break;
    case QEvent::TabletRelease:
        pen_up(sample);
        break;
    default:
        break;
    }
    // Accepted, so no mouse event is made from it as well.
    event->accept();
}

bool InkCanvas::handle_touch(QTouchEvent* event) {
    // A touch event with no points is still taken, and nothing is done with it.
    if (event->points().isEmpty()) {
        return true;
    }
    // Only the first touch point is followed; any other fingers are ignored.
    const QEventPoint& point = event->points().constFirst();
    std::optional<float> pressure;
    // Pressure is used only when the device reports it; otherwise the sample gets the default.
    if (event->device() &&
        event->device()->capabilities().testFlag(QInputDevice::Capability::Pressure)) {
        pressure = float(point.pressure());
    }
    const InkSample sample = sample_at(point.position(), pressure, SampleDevice::touch,
                                       std::int64_t(event->timestamp()));
    switch (event->type()) {
    case QEvent::TouchBegin:
        pen_down(sample);
        break;
    case QEvent::TouchUpdate:
        pen_move(sample);
        break;
    case QEvent::TouchEnd:
        pen_up(sample);
        break;
    case QEvent::TouchCancel:
        // A cancelled touch throws away only a stroke in progress; other gestures are left as they
        // are.
        if (pen_down_ && gesture_ == Gesture::inking) {
            builder_.cancel();
            pen_down_ = false;
            gesture_ = Gesture::none;
            live_ = QImage();
            update();
        }
        break;
    default:
        break;
    }
    event->accept();
    // Always reports the event as handled, so it does not reach the base class.
    return true;
}

bool InkCanvas::event(QEvent* event) {
    // Touch events are routed here first because QWidget has no touch handlers to override.
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handle_touch(static_cast<QTouchEvent*>(event));
    default:
        return QWidget::event(event);
    }
}

void InkCanvas::keyPressEvent(QKeyEvent* event) {
    // Delete and Backspace remove the selection only in select mode; other keys go to the base
    // class.
    if (mode_ == EditingMode::select && !selection_.empty() &&
        (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        delete_selection();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quillchart::ink
