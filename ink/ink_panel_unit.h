#pragma once

// TInk_view_panel: shows one stored value that may be handwriting, a picture or text, and can
// collect new ink over itself (the signature).

#include "ink/ink_platform.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace quillchart::ink {

class InkViewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ViewState { empty_or_text = 0, collecting = 1, stored_ink = 2, picture = 3 };

class TInk_view_panel : public QFrame {
    Q_OBJECT

public:
    explicit TInk_view_panel(QWidget* parent = nullptr);
    ~TInk_view_panel() override;

    void clear_view();
    // Shows "Unable to prepare input ink.\r\nError: " + reason when it fails.
    void prepare_input();
    bool show_ink(std::span<const std::uint8_t> payload, QString& message);
    bool show_picture(const QImage& bitmap, bool centred, QString& message);
    bool show_text(const QString& text, QString& message);

    QString view_text() const;
    // Throws InkViewError("No ink information.") without an overlay.
    const Ink& view_ink() const;
    bool has_ink() const;

    void set_view_ignore_pressure(bool ignore);
    void set_view_pen_width(double width);

    ViewState state() const { return state_; }
    QString caption() const { return caption_; }
    void set_caption(const QString& caption);

    InkOverlay* ink_overlay() const { return overlay_; }
    QLabel* picture_child() const { return picture_; }
    QPlainTextEdit* text_child() const { return text_; }

signals:
    // The panel's click, also when the click lands on the picture or the text.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void set_colour(const QColor& colour);
    void apply_pen();

    QPointer<InkOverlay> overlay_;
    QPointer<QLabel> picture_;
    QPointer<QPlainTextEdit> text_;
    QPointer<QWidget> text_viewport_;
    double pen_width_ = 53.0;
    bool ignore_pressure_ = false;
    ViewState state_ = ViewState::empty_or_text;
    QString caption_;
};

} // namespace quillchart::ink
