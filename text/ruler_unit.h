#pragma once

#include <QWidget>

class QTextBlock;
class QTextEdit;

namespace quillchart::text {

// Lengths of the text's layout: QTextDocument pixels, 96 to the inch, as RTF is read and
// written (15 twips to the pixel).
inline constexpr double layout_pixels_per_inch = 96.0;
// The width the text is laid out in: a Letter page less one-inch margins.
inline constexpr double printable_width = 6.5 * layout_pixels_per_inch;
// Markers move in steps of a sixteenth of an inch, whole twips and whole pixels.
inline constexpr double ruler_step = layout_pixels_per_inch / 16;
// The narrowest a paragraph's lines may become between its markers.
inline constexpr double narrowest_text = layout_pixels_per_inch / 2;

// A paragraph's indents in layout pixels, as QTextBlockFormat keeps them: left and right from
// the edges of the printable width, first_line from the left indent (negative: hanging).
struct paragraph_indents {
    double left = 0;
    double first_line = 0;
    double right = 0;
    bool operator==(const paragraph_indents&) const = default;
};

enum class ruler_marker { none, first_line, left, right };

paragraph_indents indents_of(const QTextBlock& block);

// The indents after a marker is put at x (layout pixels from the printable width's left
// edge): x goes to the nearest step and is held so that no marker leaves the printable width
// and the lines keep at least narrowest_text between the first-line or left marker and the
// right one. The left marker carries the first-line marker with it.
paragraph_indents move_marker(const paragraph_indents& indents, ruler_marker marker, double x,
                              double width);

// The ruler above an editor's text: inches over the printable width and the first-line, left
// and right indent markers of the caret's paragraph (the first one of a selection). Dragging
// a marker sets that indent on every selected paragraph as one undo step. List paragraphs
// take their left indents from the list, so only their right marker moves.
class TRuler : public QWidget {
    Q_OBJECT
public:
    explicit TRuler(QTextEdit* editor, QWidget* parent = nullptr);

    // The width the ruler spans, in layout pixels.
    double text_width() const;
    // The indents the markers show.
    paragraph_indents shown_indents() const;
    // The middle of a marker's handle in the ruler's coordinates.
    QPoint marker_point(ruler_marker marker) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The ruler's x of the printable width's left edge.
    double origin() const;
    // The markers' positions in layout pixels from that edge.
    double marker_x(const paragraph_indents& indents, ruler_marker marker) const;
    bool in_list() const;
    ruler_marker marker_at(const QPoint& point) const;
    void apply(ruler_marker marker, double x);

    QTextEdit* editor_;
    ruler_marker dragging_ = ruler_marker::none;
    double drag_x_ = 0;
    double grab_offset_ = 0;
};

} // namespace quillchart::text
