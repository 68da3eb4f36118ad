/*
 * Draws an inch scale over the editor's text width, with the first-line, left and right indent
 * markers of the paragraph at the selection's start, and turns drags of those markers into block
 * formats. move_marker is the one rule for where a marker may go. shown_indents runs it on the
 * live drag position, so the drawn marker is held exactly where apply will put it, and apply runs
 * it again for each selected paragraph inside one edit block. A press records the marker and the
 * press's offset from the marker's middle, each move updates drag_x_ and repaints, and release
 * clears dragging_ before applying. origin() converts between widget x and layout pixels
 * throughout.
 */
#include "text/ruler_unit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <algorithm>
#include <cmath>

namespace quillchart::text {

namespace {

// The ruler's rows, top to bottom: the first-line marker hangs from the top into the scale
// band; the left and right markers stand on the bottom with their points in the band, and the
// left one has a box under its point.
constexpr int ruler_height = 27;
constexpr int band_top = 4;
constexpr int band_bottom = 19;
constexpr int marker_half_width = 5;
constexpr int point_height = 6;
constexpr int box_height = 5;
// How far from a marker's middle a press still takes it.
constexpr int grab_distance = marker_half_width + 1;

// Rounds to the nearest multiple of ruler_step (6 pixels): 20 gives 3.33 steps and so 18, while 21
// gives 3.5 steps, which rounds away from zero to 4 and so 24.
double snapped(double x) {
    return std::round(x / ruler_step) * ruler_step;
}

} // namespace

paragraph_indents indents_of(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return {format.leftMargin(), format.textIndent(), format.rightMargin()};
}

paragraph_indents move_marker(const paragraph_indents& indents, ruler_marker marker, double x,
                              double width) {
    x = snapped(x);
    paragraph_indents moved = indents;
    switch (marker) {
    case ruler_marker::first_line: {
        // The first-line marker is clamped as an absolute position and then made relative to the
        // left indent. With width 624, right 0 and left 96, highest is 576, and an x of 30 gives
        // first_line -66, a hanging indent.
        const double highest = std::max(0.0, width - indents.right - narrowest_text);
        moved.first_line = std::clamp(x, 0.0, highest) - indents.left;
        break;
    }
    case ruler_marker::left: {
        // The first line moves along, so it too must stay on the page.
        const double lowest = std::max(0.0, -indents.first_line);
        const double highest =
            width - indents.right - narrowest_text - std::max(0.0, indents.first_line);
        // Raising the upper bound to at least lowest keeps the bounds ordered, as std::clamp
        // requires, even on a page too narrow for both limits.
        moved.left = std::clamp(x, lowest, std::max(lowest, highest));
        break;
    }
    case ruler_marker::right: {
        // The text starts at whichever of the first line and the other lines lies further right.
        // With left 96 and first_line 48, text_start is 144 and lowest is 192, so an x of 100
        // (snapped to 102) is held at 192, and right becomes 624 - 192 = 432.
        const double text_start = indents.left + std::max(0.0, indents.first_line);
        const double lowest = std::min(width, std::max(0.0, text_start) + narrowest_text);
        // The clamped absolute position is turned back into an indent measured from the right
        // edge.
        moved.right = width - std::clamp(x, lowest, width);
        break;
    }
    case ruler_marker::none:
        break;
    }
    return moved;
}

TRuler::TRuler(QTextEdit* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("Ruler"));
    setFixedHeight(ruler_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true); // the cursor shows where a marker can be taken
    // Each of these signals only triggers a repaint, because the markers are read fresh from the
    // caret's block on every paint.
    const auto repaint = [this] { update(); };
    connect(editor_, &QTextEdit::cursorPositionChanged, this, repaint);
    connect(editor_->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    // Undo, redo and a new text change the formats without moving the caret.
    connect(editor_->document(), &QTextDocument::contentsChanged, this, repaint);
}

QSize TRuler::sizeHint() const {
    // The printable width (624 pixels) plus 40 pixels of room on either side for the markers.
    return {int(printable_width) + 40, ruler_height};
}

double TRuler::text_width() const {
    const QTextDocument* document = editor_->document();
    const QTextFrameFormat root = document->rootFrame()->frameFormat();
    // The layout width without the root frame's margins. When the document has no positive text
    // width, the printable width stands in, so the scale and the clamps still have a span.
    const double width = document->textWidth() - root.leftMargin() - root.rightMargin();
    return width > 0 ? width : printable_width;
}

double TRuler::origin() const {
    // The viewport's top-left is mapped through the shared top-level window, because the ruler and
    // the viewport need not share a parent.
    const QPoint viewport = editor_->viewport()->mapTo(window(), QPoint(0, 0));
    const QTextFrameFormat root = editor_->document()->rootFrame()->frameFormat();
    // The root frame's left margin moves the origin onto the text itself. Subtracting the scroll
    // value makes the scale move with the text when it is scrolled sideways.
    return mapFrom(window(), viewport).x() + root.leftMargin() -
           editor_->horizontalScrollBar()->value();
}

bool TRuler::in_list() const {
    // Only the block at the selection's start counts, the same block whose markers are shown.
    return editor_->document()->findBlock(editor_->textCursor().selectionStart()).textList() !=
           nullptr;
}

paragraph_indents TRuler::shown_indents() const {
    const QTextDocument* document = editor_->document();
    const QTextBlock block = document->findBlock(editor_->textCursor().selectionStart());
    paragraph_indents indents = indents_of(block);
    // Qt lays out list items at their list's indent level times the document's indentWidth. Adding
    // this to the left indent puts the marker where the list's text actually starts: level 2 with
    // an indentWidth of 40 adds 80.
    if (const QTextList* list = block.textList())
        indents.left += list->format().indent() * document->indentWidth();
    // During a drag the markers show the clamped drag position instead of the stored one, so the
    // user sees the limit before letting go.
    if (dragging_ != ruler_marker::none)
        indents = move_marker(indents, dragging_, drag_x_, text_width());
    return indents;
}

double TRuler::marker_x(const paragraph_indents& indents, ruler_marker marker) const {
    // The first-line marker is relative to the left indent and the right marker to the right edge.
    // Both are turned here into distances from the left edge.
    switch (marker) {
    case ruler_marker::first_line:
        return indents.left + indents.first_line;
    case ruler_marker::left:
        return indents.left;
    case ruler_marker::right:
        return text_width() - indents.right;
    case ruler_marker::none:
        break;
    }
    return 0;
}

QPoint TRuler::marker_point(ruler_marker marker) const {
    // The x comes from the same shown indents as painting, so during a drag it follows the marker
    // being moved.
    const int x = int(std::lround(origin() + marker_x(shown_indents(), marker)));
    switch (marker) {
    case ruler_marker::first_line:
        return {x, band_top + 2};
    case ruler_marker::left:
        return {x, band_bottom + 2};
    case ruler_marker::right:
        return {x, band_bottom - 2};
    case ruler_marker::none:
        break;
    }
    return {};
}

ruler_marker TRuler::marker_at(const QPoint& point) const {
    const paragraph_indents indents = shown_indents();
    const double x = point.x() - origin();
    const auto near = [&](ruler_marker marker) {
        return std::abs(x - marker_x(indents, marker)) <= grab_distance;
    };
    // Presses above y 11, the band's middle row, can only take the first-line marker, and presses
    // below can only take the left or right one. In a list paragraph, neither the first-line nor
    // the left marker can be taken.
    const bool upper = point.y() < (band_top + band_bottom) / 2;
    if (upper)
        return near(ruler_marker::first_line) && !in_list() ? ruler_marker::first_line
                                                            : ruler_marker::none;
    // The left and right markers can meet only on a page narrower than the narrowest text;
    // the nearer one wins.
    const double to_left = std::abs(x - marker_x(indents, ruler_marker::left));
    const double to_right = std::abs(x - marker_x(indents, ruler_marker::right));
    // At an equal distance the left marker wins.
    if (near(ruler_marker::left) && !in_list() && to_left <= to_right)
        return ruler_marker::left;
    if (near(ruler_marker::right))
        return ruler_marker::right;
    return ruler_marker::none;
}

void TRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press that misses every marker starts no drag, and the event is taken without further
    // handling.
    const ruler_marker marker = marker_at(event->position().toPoint());
    if (marker == ruler_marker::none)
        return;
    const double x = event->position().x() - origin();
    // The marker keeps where it was taken: a press beside its middle does not jump it.
    grab_offset_ = x - marker_x(shown_indents(), marker);
    dragging_ = marker;
    // Subtracting the grab offset makes drag_x_ equal to the marker's current position, so a press
    // alone moves nothing.
    drag_x_ = x - grab_offset_;
    update();
}

void TRuler::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ == ruler_marker::none) {
        setCursor(marker_at(event->position().toPoint()) == ruler_marker::none ? Qt::ArrowCursor
                                                                               : Qt::SizeHorCursor);
        return;
    }
    drag_x_ = event->position().x() - origin() - grab_offset_;
    update();
}

void TRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ == ruler_marker::none || event->button() != Qt::LeftButton)
        return;
    const ruler_marker marker = dragging_;
    const double x = event->position().x() - origin() - grab_offset_;
    // dragging_ is cleared before apply so that the following repaint reads the newly stored
    // formats rather than clamping the drag again.
    dragging_ = ruler_marker::none;
    apply(marker, x);
    update();
}

// The same absolute x is clamped separately against each paragraph's own indents, so paragraphs
// with different indents can end up at different positions. Between beginEditBlock and
// endEditBlock, all the changes form one undo step.
void TRuler::apply(ruler_marker marker, double x) {
    QTextDocument* document = editor_->document();
    const QTextCursor selection = editor_->textCursor();
    const QTextBlock first = document->findBlock(selection.selectionStart());
    const QTextBlock last = document->findBlock(selection.selectionEnd());
    const double width = text_width();
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // List paragraphs take their left and first-line indents from the list, so only a
        // right-marker drag changes them.
        if (marker == ruler_marker::right || !block.textList()) {
            const paragraph_indents now = indents_of(block);
            const paragraph_indents moved = move_marker(now, marker, x, width);
            // Paragraphs already at the clamped position are left alone. The format merged in
            // carries only the three indents, so alignment, spacing and list membership stay as
            // they were.
            if (moved != now) {
                QTextBlockFormat format;
                format.setLeftMargin(moved.left);
                format.setTextIndent(moved.first_line);
                format.setRightMargin(moved.right);
                edit.setPosition(block.position());
                edit.mergeBlockFormat(format);
            }
        }
        // The loop stops after the block holding the selection's end. The isValid test ends it at
        // the document's end as well.
        if (block == last)
            break;
    }
    edit.endEditBlock();
}

void TRuler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.window());
    const double left = origin();
    const double width = text_width();

    // The scale band: the margins beyond the printable width grey, the width itself white.
    const QRectF band(0, band_top, this->width(), band_bottom - band_top);
    // The grey fill spans the whole ruler, and the white page over the text width is then painted
    // on top of it.
    painter.fillRect(band, colours.mid().color().lighter(125));
    const QRectF page(left, band_top, width, band_bottom - band_top);
    painter.fillRect(page, colours.base());
    painter.setPen(colours.mid().color());
    painter.drawRect(page.adjusted(0, 0, -1, -1));

    // Eighths of an inch, longer at halves, the inch numbers in between.
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(colours.text().color());
    const double middle = (band_top + band_bottom) / 2.0;
    // A tick every twelve pixels. A width of 624 gives 52 ticks: numbers at every eighth tick (1
    // to 6), longer ticks at the half inches, and short ones at the rest.
    const int eighths = int(width / (layout_pixels_per_inch / 8));
    for (int i = 1; i <= eighths; ++i) {
        // The half-pixel shift centres a one-pixel line on a pixel, so it is drawn sharp under
        // antialiasing.
        const double x = std::round(left + i * layout_pixels_per_inch / 8) + 0.5;
        if (i % 8 == 0) {
            const QRectF label(x - 10, band_top, 20, band_bottom - band_top);
            painter.drawText(label, Qt::AlignCenter, QString::number(i / 8));
        } else if (i % 4 == 0) {
            painter.drawLine(QPointF(x, middle - 3), QPointF(x, middle + 3));
        } else {
            painter.drawLine(QPointF(x, middle - 1), QPointF(x, middle + 1));
        }
    }

    // The markers, grey where the paragraph's list sets them.
    painter.setRenderHint(QPainter::Antialiasing);
    const paragraph_indents indents = shown_indents();
    const bool list = in_list();
    const QColor outline = colours.windowText().color();
    // The first-line triangle hangs from 3 pixels above the band and points down. The other two
    // triangles stand on y 21 and point up, and the left marker's box runs from 21 to 26, inside
    // the ruler's 27 rows.
    const auto draw = [&](ruler_marker marker, bool enabled) {
        const double x = std::round(left + marker_x(indents, marker)) + 0.5;
        QPainterPath path;
        if (marker == ruler_marker::first_line) {
            path.moveTo(x - marker_half_width, band_top - 3);
            path.lineTo(x + marker_half_width, band_top - 3);
            path.lineTo(x, band_top - 3 + point_height);
            path.closeSubpath();
        } else {
            const double base = band_bottom + 2;
            path.moveTo(x, base - point_height);
            path.lineTo(x + marker_half_width, base);
            path.lineTo(x - marker_half_width, base);
            path.closeSubpath();
            if (marker == ruler_marker::left)
                path.addRect(
                    QRectF(x - marker_half_width, base, 2 * marker_half_width, box_height));
        }
        // Markers the paragraph's list sets are drawn with the mid palette colour and the window
        // brush, so they blend into the ruler.
        painter.setPen(QPen(enabled ? outline : colours.mid().color(), 1));
        painter.setBrush(enabled ? colours.button() : colours.window());
        painter.drawPath(path);
        // While a marker is dragged, a dotted line across the band marks its position on the
        // scale.
        if (dragging_ == marker) {
            painter.setPen(QPen(outline, 1, Qt::DotLine));
            painter.drawLine(QPointF(x, band_top), QPointF(x, band_bottom));
        }
    };
    draw(ruler_marker::first_line, !list);
    draw(ruler_marker::left, !list);
    // The right marker is always enabled, because list paragraphs keep their own right indent.
    draw(ruler_marker::right, true);
}

} // namespace quillchart::text
