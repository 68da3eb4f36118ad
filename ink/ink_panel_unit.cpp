/*
 * Shows one stored value at a time, as handwriting on an ink overlay, a picture in a label or text
 * in a read-only memo, and can switch to collecting new ink over itself. Each show or prepare call
 * first runs clear_view, which deletes whatever child was there and resets colour, caption and
 * state, then builds the one child it needs and records the mode in state_. The children are held
 * in QPointer fields, so a child already gone reads as null. Pen width and pressure settings live
 * in fields and are pushed to each new overlay by apply_pen. Clicks on the panel itself, or on the
 * memo's viewport through the event filter, come out as the clicked signal.
 */
#include "ink/ink_panel_unit.h"

#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_payload.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

namespace quillchart::ink {

namespace {

// Window colour used by prepare_input while new ink is being collected; clear_view puts white
// back.
const QColor light_green(0xC0, 0xDC, 0xC0);

} // namespace

TInk_view_panel::TInk_view_panel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    // Without auto-fill the palette's Window colour is never painted, and set_colour would have no
    // visible effect.
    setAutoFillBackground(true);
    set_colour(Qt::white);
}

TInk_view_panel::~TInk_view_panel() {
    // Runs the overlay's teardown, which removes its filter from this panel and deletes its
    // canvas, before the base class destroys the children; a null pointer makes this a no-op.
    delete overlay_.data();
}

void TInk_view_panel::set_colour(const QColor& colour) {
    // Only the Window role of a copy is changed, so the other palette roles keep their values.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
}

void TInk_view_panel::set_caption(const QString& caption) {
    caption_ = caption;
    update();
}

void TInk_view_panel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // The caption is drawn only while no memo is shown, since the memo covers the whole panel;
    // view_text reports it in that case.
    if (!caption_.isEmpty() && !text_) {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, caption_);
    }
}

void TInk_view_panel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Only the memo is stretched to the panel; the picture keeps its position, and the overlay's
    // canvas follows through the overlay's own filter on this panel.
    if (text_) {
        text_->setGeometry(rect());
    }
}

// Deleting through data() is a no-op for a child that is already gone, so repeated calls are
// harmless; each QPointer reads null afterwards.
void TInk_view_panel::clear_view() {
    caption_.clear();
    set_colour(Qt::white);
    state_ = ViewState::empty_or_text;
    delete picture_.data();
    delete overlay_.data();
    delete text_.data();
    update();
}

void TInk_view_panel::apply_pen() {
    if (!overlay_) {
        return;
    }
    // Starting from the overlay's current defaults keeps every attribute not set below.
    DrawingAttributes attributes = overlay_->default_drawing_attributes();
    attributes.tip = PenTip::ball;
    attributes.width = pen_width_;
    attributes.height = pen_width_;
    attributes.ignore_pressure = ignore_pressure_;
    attributes.fit_to_curve = true;
    overlay_->set_default_drawing_attributes(attributes);
}

// The fresh overlay starts disabled, which lets the pointer through, so it must be enabled before
// the pen can write. A failure is shown through show_error rather than returned.
void TInk_view_panel::prepare_input() {
    try {
        clear_view();
        overlay_ = new InkOverlay(this);
        overlay_->set_enabled(true);
        set_colour(light_green);
        state_ = ViewState::collecting;
        apply_pen();
    } catch (const std::exception& e) {
        show_error(QStringLiteral("Unable to prepare input ink.\r\nError: ") +
                   QString::fromStdString(e.what()));
    }
}

// The overlay stays disabled here, so the stored ink is only shown and clicks reach
// mouseReleaseEvent. If decoding throws, the empty overlay created just before stays in place and
// the state stays empty_or_text.
bool TInk_view_panel::show_ink(std::span<const std::uint8_t> payload, QString& message) {
    try {
        clear_view();
        overlay_ = new InkOverlay(this);
        overlay_->set_ink(stream_to_ink(payload));
        state_ = ViewState::stored_ink;
        apply_pen();
        message.clear();
        return true;
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
        return false;
    }
}

bool TInk_view_panel::show_picture(const QImage& bitmap, bool centred, QString& message) {
    try {
        clear_view();
        QImage shown = bitmap;
        // QPainter cannot paint on every image format, so the copy is converted first. For a
        // 200x100 image the 6x6 red marker covers (97,47) to (102,52).
        if (debug_mode() && !shown.isNull()) {
            shown = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter marker(&shown);
            marker.fillRect(QRect(shown.width() / 2 - 3, shown.height() / 2 - 3, 6, 6),
                            QColor(255, 0, 0));
        }
        picture_ = new QLabel(this);
        picture_->setObjectName(QStringLiteral("Image_view"));
        picture_->setPixmap(QPixmap::fromImage(shown));
        picture_->resize(shown.size());
        // For a 300x200 panel and a 200x100 image the centred position is (50,50); an image larger
        // than the panel gets a negative offset and is cut on both sides.
        picture_->move(centred
                           ? QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2)
                           : QPoint(4, 4));
        picture_->show();
        state_ = ViewState::picture;
        message.clear();
        return true;
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
        return false;
    }
}

bool TInk_view_panel::show_text(const QString& text, QString& message) {
    try {
        clear_view();
        // No state is set for the memo: it stays empty_or_text from clear_view.
        text_ = new QPlainTextEdit(this);
        text_->setObjectName(QStringLiteral("Memo_view"));
        text_->setReadOnly(true);
        text_->setFrameShape(QFrame::NoFrame);
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QPalette colours = text_->palette();
        colours.setColor(QPalette::Base, palette().color(QPalette::Button));
        text_->setPalette(colours);
        text_->setPlainText(text);
        text_->setGeometry(rect());
        // Mouse events arrive at the viewport rather than the memo, so the filter is installed
        // there.
        text_viewport_ = text_->viewport();
        text_viewport_->installEventFilter(this);
        text_->show();
        message.clear();
        return true;
    } catch (const std::exception& e) {
        message =
            QStringLiteral("Unable to show text.\r\nError: ") + QString::fromStdString(e.what());
        return false;
    }
}

QString TInk_view_panel::view_text() const {
    return text_ ? text_->toPlainText() : caption_;
}

const Ink& TInk_view_panel::view_ink() const {
    if (!overlay_) {
        throw InkViewError("No ink information.");
    }
    return overlay_->ink();
}

// A panel just prepared for input reports false until at least one stroke has been written.
bool TInk_view_panel::has_ink() const {
    return overlay_ && !overlay_->ink().strokes.empty();
}

void TInk_view_panel::set_view_ignore_pressure(bool ignore) {
    ignore_pressure_ = ignore;
    // The setting takes effect on the current overlay at once and is kept for any later one.
    apply_pen();
}

void TInk_view_panel::set_view_pen_width(double width) {
    pen_width_ = width;
    apply_pen();
}

void TInk_view_panel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the panel counts, so a press dragged out and released
    // elsewhere is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QFrame::mouseReleaseEvent(event);
}

bool TInk_view_panel::eventFilter(QObject* watched, QEvent* event) {
    // The picture leaves its clicks to the panel; the memo keeps them, so they are passed on.
    // The memo itself is not asked for its viewport: events reach here while it is destroyed.
    if (event->type() == QEvent::MouseButtonRelease && watched == text_viewport_ &&
        text_viewport_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit clicked();
    }
    // The event is never swallowed, so the memo still handles its own click.
    return QFrame::eventFilter(watched, event);
}

} // namespace quillchart::ink
