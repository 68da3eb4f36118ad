#pragma once

// TInk_Input_Panel: the one input field of every window where a user may write by hand. The
// owner picks what it hosts: an ink box, a text box that recognises handwriting, or a plain
// keyboard box. Without an installed recogniser a recognition field is a keyboard field.

#include "ink/ink_platform.h"

#include <QChar>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

class QAbstractButton;
class QMenu;
class QToolButton;

namespace quillchart::ink {

class InkPanelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the program was started with "DEBUG" as its first argument.
bool debug_mode();

enum class InputKind { none = 0, ink = 1, recognition = 2, keyboard = 3 };

class TInk_Input_Panel : public QFrame {
    Q_OBJECT

public:
    static constexpr std::uint32_t ink_background = 0xC0DCC0;
    // How long reading a recognition field waits for the recogniser: 501 rounds of 10 ms.
    static constexpr int recognition_wait_ms = 5010;

    explicit TInk_Input_Panel(QWidget* parent = nullptr);
    ~TInk_Input_Panel() override;

    void make_ink_field(bool focus, int minimum_ink_size);
    // scroll_bars: 0 none, 2 vertical. recognition_timeout 0 keeps the control's own;
    // max_length 0 means no limit.
    void make_recognition_field(int scroll_bars, int recognition_timeout, const QString& factoid,
                                bool focus, bool multi_line, int max_length);
    // A null password character shows the text.
    void make_keyboard_field(bool focus, int max_length, QChar password_char = QChar());
    // A keyboard box of several lines, what a multi-line recognition field falls back to.
    void make_multi_line_keyboard_field(bool focus, int max_length, bool vertical_scroll_bar);
    void clear_fields();
    void clear_content(bool focus);

    int input_kind() const;
    InputKind kind() const { return InputKind(input_kind()); }

    // Throws InkPanelError("The control has no ink information.") unless this is an ink field.
    const Ink& get_ink() const;
    QString get_text() const;
    void set_text(const QString& text);
    bool has_content();

    void set_ignore_pressure(bool ignore);
    void set_pen_width(double width);
    bool ignore_pressure() const { return ignore_pressure_; }
    double pen_width() const { return pen_width_; }

    void recognise_now();
    void wait_for_recognition();

    void set_on_change(std::function<void()> handler);
    void focus_field();
    QWidget* inner_control() const;

    // Throws InkPanelError("Control is not a InkPicture") without an ink control.
    void ink_in_bounds(Ink& ink) const;
    // Never throws: false and the reason in `message`.
    bool load_ink(std::span<const std::uint8_t> payload, QString& message);
    bool show_picture(const QImage& bitmap, int height, int width, QString& message);
    void clear_background();
    void fit_to_content(int width, int height);
    void draw_lines(bool tall, double top_inches, double spacing_inches);

    QWidget* next_control() const { return next_control_; }
    void set_next_control(QWidget* control) { next_control_ = control; }

    int minimum_ink_size() const { return minimum_ink_size_; }

    InkEdit* recognition_control() const { return recognition_control_; }
    InkPicture* ink_control() const { return ink_control_; }
    QLineEdit* keyboard_control() const { return keyboard_control_; }
    QPlainTextEdit* keyboard_text_control() const { return keyboard_text_control_; }

private:
    void apply_pen();
    void fill_with(QWidget* control);

    QPointer<InkEdit> recognition_control_;
    QPointer<InkPicture> ink_control_;
    QPointer<QLineEdit> keyboard_control_;
    QPointer<QPlainTextEdit> keyboard_text_control_;
    int minimum_ink_size_ = 100;
    double pen_width_ = 53.0;
    bool ignore_pressure_ = false;
    QPointer<QMenu> popup_menu_;
    QPointer<QWidget> next_control_;
    std::function<void()> on_change_;
};

// The "X" beside a handwriting field: empties the field and gives it the focus. Made hidden;
// callers show it where the pen writes (with a recogniser installed, for instance).
QToolButton* make_clear_button(TInk_Input_Panel* field, const QString& name, QWidget* parent,
                               int size = 0);

} // namespace quillchart::ink
