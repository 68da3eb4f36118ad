/*
 * A white frame that holds at most one input control: a free ink picture, a recognising ink edit,
 * or a single- or multi-line text box. Each make_ call first removes the previous control through
 * clear_fields, then creates one, fills the layout with it and applies the stored pen settings.
 * Queries such as input_kind, get_text and has_content look at whichever guarded pointer is set.
 * Waiting for recognition runs the event loop under a time limit, so callers may see other events
 * handled during it.
 */
#include "ink/ink_input_panel_unit.h"

#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace quillchart::ink {

namespace {

// The old toolkit's colours are 0x00BBGGRR.
QColor from_bgr(std::uint32_t value) {
    // The low byte is red: 0x800000 gives red 0, green 0, blue 128.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Frees a control the panel made; later, since it may be the one sending the current event.
void discard(QWidget* control) {
    // Detaching from the parent takes it out of the panel's children and layout at once, even
    // before deleteLater runs.
    if (control) {
        control->hide();
        control->setParent(nullptr);
        control->deleteLater();
    }
}

} // namespace

bool debug_mode() {
    const QStringList arguments = QCoreApplication::arguments();
    // Only the first argument after the program name counts, compared case-insensitively after
    // uppercasing.
    return arguments.size() > 1 && arguments.at(1).toUpper() == QLatin1String("DEBUG");
}

TInk_Input_Panel::TInk_Input_Panel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    // Zero margins and spacing let the single control cover the whole frame.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TInk_Input_Panel::~TInk_Input_Panel() {
    // No waiting here: a recognition still running ends with the control.
    delete recognition_control_.data();
    delete popup_menu_.data();
    delete ink_control_.data();
    delete keyboard_control_.data();
    delete keyboard_text_control_.data();
    next_control_ = nullptr;
}

void TInk_Input_Panel::fill_with(QWidget* control) {
    // The control takes the panel's font, so set the font before making a field.
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout()->addWidget(control);
    control->setFont(font());
    control->show();
}

void TInk_Input_Panel::make_ink_field(bool focus, int minimum_ink_size) {
    clear_fields();
    // minimum_ink_size_ is the threshold has_content uses for this field.
    minimum_ink_size_ = minimum_ink_size;
    ink_control_ = new InkPicture(this);
    ink_control_->setObjectName(QStringLiteral("InkPicture_ink"));
    ink_control_->set_back_color(from_bgr(ink_background));
    fill_with(ink_control_);
    // Content is cleared after the control is in the layout, then the current pen settings are
    // applied to it.
    clear_content(focus);
    apply_pen();
}

void TInk_Input_Panel::make_recognition_field(int scroll_bars, int recognition_timeout,
                                              const QString& factoid, bool focus, bool multi_line,
                                              int max_length) {
    // Without any recogniser a keyboard field is made instead; scroll_bars == 2 means a vertical
    // scroll bar.
    if (Recognizers::system().count() == 0) {
        if (multi_line) {
            make_multi_line_keyboard_field(focus, max_length, scroll_bars == 2);
        } else {
            make_keyboard_field(focus, max_length);
        }
        return;
    }
    clear_fields();
    recognition_control_ = new InkEdit(this);
    recognition_control_->setObjectName(QStringLiteral("InkEdit_recognition"));
    recognition_control_->set_multi_line(multi_line);
    recognition_control_->set_scroll_bars(scroll_bars == 2 ? InkEdit::ScrollBars::vertical
                                                           : InkEdit::ScrollBars::none);
    recognition_control_->set_max_length(max_length);
    recognition_control_->set_border(false);
    // The menu is parented to the panel but deleted explicitly by clear_fields.
    popup_menu_ = new QMenu(this);
    popup_menu_->setObjectName(QStringLiteral("PopupMenu_recognition"));
    recognition_control_->set_popup_menu(popup_menu_);
    if (!factoid.isEmpty()) {
        recognition_control_->set_factoid(factoid);
    }
    // Zero keeps the control's own timeout.
    if (recognition_timeout != 0) {
        recognition_control_->set_recognition_timeout(recognition_timeout);
    }
    // Returning true consumes Tab and moves focus to next_control_; any other key, or no next
    // control, is left to the edit.
    recognition_control_->set_key_handler([this](QKeyEvent* key) {
        if (key->key() != Qt::Key_Tab || !next_control_) {
            return false;
        }
        // A handwriting field takes focus through its own control, not its frame.
        if (auto* field = qobject_cast<TInk_Input_Panel*>(next_control_.data())) {
            field->focus_field();
        } else if (next_control_->isEnabled() && next_control_->isVisible() &&
                   next_control_->focusPolicy() != Qt::NoFocus) {
            next_control_->setFocus(Qt::TabFocusReason);
        }
        return true;
    });
    fill_with(recognition_control_);
    clear_content(focus);
    apply_pen();
}

void TInk_Input_Panel::make_keyboard_field(bool focus, int max_length, QChar password_char) {
    clear_fields();
    keyboard_control_ = new QLineEdit(this);
    keyboard_control_->setObjectName(QStringLiteral("Edit_keyboard"));
    keyboard_control_->setFrame(false);
    // Zero or negative keeps QLineEdit's default length.
    if (max_length > 0) {
        keyboard_control_->setMaxLength(max_length);
    }
    if (!password_char.isNull()) {
        keyboard_control_->setEchoMode(QLineEdit::Password);
        keyboard_control_->setStyleSheet(
            QStringLiteral("lineedit-password-character: %1;").arg(password_char.unicode()));
    }
    fill_with(keyboard_control_);
    keyboard_control_->clear();
    if (focus) {
        keyboard_control_->setFocus();
    }
}

void TInk_Input_Panel::make_multi_line_keyboard_field(bool focus, int max_length,
                                                      bool vertical_scroll_bar) {
    clear_fields();
    keyboard_text_control_ = new QPlainTextEdit(this);
    keyboard_text_control_->setObjectName(QStringLiteral("Memo_keyboard"));
    keyboard_text_control_->setFrameShape(QFrame::NoFrame);
    keyboard_text_control_->setTabChangesFocus(true);
    keyboard_text_control_->setVerticalScrollBarPolicy(
        vertical_scroll_bar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // QPlainTextEdit has no length limit, so text is cut after each change: with a limit of 10,
    // pasting 15 characters keeps the first 10 and puts the cursor at the end.
    if (max_length > 0) {
        QPlainTextEdit* const memo = keyboard_text_control_;
        connect(memo, &QPlainTextEdit::textChanged, this, [memo, max_length] {
            const QString text = memo->toPlainText();
            if (text.size() > max_length) {
                // Blocks the memo's signals while resetting the text, so the handler does not run
                // again and change handlers do not see the cut.
                const QSignalBlocker quiet(memo);
                memo->setPlainText(text.left(max_length));
                memo->moveCursor(QTextCursor::End);
            }
        });
    }
    fill_with(keyboard_text_control_);
    if (focus) {
        keyboard_text_control_->setFocus();
    }
}

void TInk_Input_Panel::clear_fields() {
    if (recognition_control_) {
        // The pending recognition is allowed to finish before the popup is unhooked and deleted.
        wait_for_recognition();
        recognition_control_->set_popup_menu(nullptr);
        delete popup_menu_.data();
        discard(recognition_control_);
        // Pointers are reset at once even though deletion is deferred, so queries see no control
        // straight away.
        recognition_control_ = nullptr;
    }
    discard(ink_control_);
    ink_control_ = nullptr;
    discard(keyboard_control_);
    keyboard_control_ = nullptr;
    discard(keyboard_text_control_);
    keyboard_text_control_ = nullptr;
}

void TInk_Input_Panel::clear_content(bool focus) {
    if (ink_control_) {
        ink_control_->delete_all_strokes();
        if (focus) {
            ink_control_->setFocus();
        }
    }
    if (recognition_control_) {
        recognition_control_->clear();
        if (focus) {
            recognition_control_->setFocus();
        }
    }
    if (keyboard_control_) {
        keyboard_control_->clear();
        if (focus) {
            keyboard_control_->setFocus();
        }
    }
    if (keyboard_text_control_) {
        keyboard_text_control_->clear();
        if (focus) {
            keyboard_text_control_->setFocus();
        }
    }
}

// Recognition is checked first, then ink, then either keyboard control.
int TInk_Input_Panel::input_kind() const {
    if (recognition_control_) {
        return int(InputKind::recognition);
    }
    if (ink_control_) {
        return int(InputKind::ink);
    }
    if (keyboard_control_ || keyboard_text_control_) {
        return int(InputKind::keyboard);
    }
    return int(InputKind::none);
}

const Ink& TInk_Input_Panel::get_ink() const {
    if (input_kind() != int(InputKind::ink)) {
        throw InkPanelError("The control has no ink information.");
    }
    // The reference is valid only until the field is replaced.
    return ink_control_->ink();
}

QString TInk_Input_Panel::get_text() const {
    if (recognition_control_) {
        return recognition_control_->text();
    }
    if (keyboard_control_) {
        return keyboard_control_->text();
    }
    if (keyboard_text_control_) {
        return keyboard_text_control_->toPlainText();
    }
    return {};
}

void TInk_Input_Panel::set_text(const QString& text) {
    if (recognition_control_) {
        recognition_control_->set_text(text);
    } else if (keyboard_control_) {
        keyboard_control_->setText(text);
    } else if (keyboard_text_control_) {
        keyboard_text_control_->setPlainText(text);
    }
}

// Trimmed text is written back into single-line controls, so this call also changes their content.
bool TInk_Input_Panel::has_content() {
    if (recognition_control_) {
        wait_for_recognition();
        const QString text = recognition_control_->text().trimmed();
        recognition_control_->set_text(text);
        return !text.isEmpty();
    }
    if (keyboard_control_) {
        const QString text = keyboard_control_->text().trimmed();
        keyboard_control_->setText(text);
        return !text.isEmpty();
    }
    if (keyboard_text_control_) {
        // Lines the doctor laid out stay as they are; only blank text is no content.
        return !keyboard_text_control_->toPlainText().trimmed().isEmpty();
    }
    if (ink_control_) {
        const Ink& ink = ink_control_->ink();
        // A negative minimum counts as 0; with a minimum of 100, ink of size 100 has no content
        // and 101 has.
        return !ink.strokes.empty() && ink_size(ink) > std::size_t(std::max(0, minimum_ink_size_));
    }
    return false;
}

void TInk_Input_Panel::apply_pen() {
    const auto update = [this](DrawingAttributes attributes) {
        // Width and height both take pen_width_, giving a round pen; keyboard fields are
        // untouched.
        attributes.ignore_pressure = ignore_pressure_;
        attributes.width = pen_width_;
        attributes.height = pen_width_;
        // Handwriting reads better as a curve through the samples than as a polyline.
        attributes.fit_to_curve = true;
        return attributes;
    };
    if (recognition_control_) {
        recognition_control_->set_drawing_attributes(
            update(recognition_control_->drawing_attributes()));
    }
    if (ink_control_) {
        ink_control_->set_default_drawing_attributes(
            update(ink_control_->default_drawing_attributes()));
    }
}

void TInk_Input_Panel::set_ignore_pressure(bool ignore) {
    ignore_pressure_ = ignore;
    apply_pen();
}

void TInk_Input_Panel::set_pen_width(double width) {
    pen_width_ = width;
    apply_pen();
}

void TInk_Input_Panel::recognise_now() {
    if (recognition_control_) {
        recognition_control_->recognize();
    }
}

void TInk_Input_Panel::wait_for_recognition() {
    if (!recognition_control_) {
        return;
    }
    // Timed rather than counted, so that a busy machine does not stretch the wait.
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms while handling events; the control is checked each pass since handled
    // events may remove it. A timeout only shows a warning.
    while (waited.elapsed() < recognition_wait_ms) {
        if (!recognition_control_ || recognition_control_->status() == RecognitionStatus::idle) {
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(10);
    }
    show_warning(QStringLiteral("The controls is not responding"));
}

// Connects only the control present now; a field made later has no connection, an ink field never
// gets one, and calling this twice for one field runs the handler twice per change.
void TInk_Input_Panel::set_on_change(std::function<void()> handler) {
    on_change_ = std::move(handler);
    if (recognition_control_) {
        connect(recognition_control_, &InkEdit::text_changed, this, [this] {
            if (on_change_) {
                on_change_();
            }
        });
    } else if (keyboard_control_) {
        connect(keyboard_control_, &QLineEdit::textChanged, this, [this] {
            if (on_change_) {
                on_change_();
            }
        });
    } else if (keyboard_text_control_) {
        connect(keyboard_text_control_, &QPlainTextEdit::textChanged, this, [this] {
            if (on_change_) {
                on_change_();
            }
        });
    }
}

void TInk_Input_Panel::focus_field() {
    if (QWidget* control = inner_control()) {
        control->setFocus();
    }
}

// Unlike input_kind, ink comes last here; null when no field exists.
QWidget* TInk_Input_Panel::inner_control() const {
    if (recognition_control_) {
        return recognition_control_;
    }
    if (keyboard_control_) {
        return keyboard_control_;
    }
    if (keyboard_text_control_) {
        return keyboard_text_control_;
    }
    return ink_control_;
}

void TInk_Input_Panel::ink_in_bounds(Ink& ink) const {
    if (!ink_control_) {
        throw InkPanelError("Control is not a InkPicture");
    }
    // The rectangle follows the panel's current size; strokes are copied and cut at its edges into
    // the caller's ink.
    ink = ink_from_rectangle(ink_control_->ink(), QRect(QPoint(0, 0), QPoint(width(), height())),
                             ink_control_->renderer());
}

bool TInk_Input_Panel::load_ink(std::span<const std::uint8_t> payload, QString& message) {
    try {
        // The new empty field is made before parsing, so a failed load still leaves an empty ink
        // field.
        make_ink_field(false, 100);
        Ink loaded = stream_to_ink(payload);
        ink_control_->set_ink_enabled(false);
        ink_control_->set_ink(std::move(loaded));
        ink_control_->set_ink_enabled(true);
        message.clear();
        return true;
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
        return false;
    }
}

// Height comes before width; zero for either takes the picture's own size.
bool TInk_Input_Panel::show_picture(const QImage& bitmap, int height, int width, QString& message) {
    try {
        make_ink_field(false, 100);
        ink_control_->set_back_color(QColor(Qt::white));
        QImage picture = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (debug_mode() && !picture.isNull()) {
            QPainter marker(&picture);
            marker.fillRect(QRect(picture.width() / 2 - 3, picture.height() / 2 - 3, 6, 6),
                            QColor(255, 0, 0));
        }
        clear_background();
        // The picture is centred: a 200-pixel picture in a 300-pixel panel starts at x 50.
        resize(width != 0 ? width : picture.width(), height != 0 ? height : picture.height());
        QImage background(size(), QImage::Format_ARGB32_Premultiplied);
        background.fill(Qt::white);
        {
            QPainter painter(&background);
            painter.drawImage((this->width() - picture.width()) / 2,
                              (this->height() - picture.height()) / 2, picture);
        }
        ink_control_->set_picture(std::move(background));
        message.clear();
        return true;
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
        return false;
    }
}

void TInk_Input_Panel::clear_background() {
    if (ink_control_) {
        ink_control_->set_picture(QImage());
    }
}

void TInk_Input_Panel::fit_to_content(int width, int height) {
    if (!ink_control_) {
        return;
    }
    const auto box = ink_control_->ink().bounds();
    if (box && !ink_control_->ink().strokes.empty()) {
        const auto to_pixels = [](std::int32_t units, int dpi) {
            // Ink units to inches to pixels plus a 10-pixel margin; zero width or height means the
            // computed size.
            return int(std::lround(units * inches_per_himetric * dpi)) + 10;
        };
        resize(width != 0 ? width : to_pixels(box->right, logicalDpiX()),
               height != 0 ? height : to_pixels(box->bottom, logicalDpiY()));
        return;
    }
    // Without strokes the panel takes the picture's size.
    const QSize picture = ink_control_->picture().size();
    resize(width != 0 ? width : picture.width(), height != 0 ? height : picture.height());
}

void TInk_Input_Panel::draw_lines(bool tall, double top_inches, double spacing_inches) {
    // Only an ink field with no picture and nonzero top and spacing gets lines; once drawn, the
    // picture blocks further calls until clear_background.
    if (!ink_control_ || !ink_control_->picture().isNull() || top_inches == 0 ||
        spacing_inches == 0) {
        return;
    }
    const int dpi = logicalDpiY();
    const int step = int(std::lround(spacing_inches * dpi));
    QImage lines(width(), tall ? 800 : height(), QImage::Format_ARGB32_Premultiplied);
    if (lines.isNull() || step <= 0) {
        return;
    }
    lines.fill(Qt::transparent);
    {
        QPainter painter(&lines);
        painter.setPen(QPen(from_bgr(0x800000), 1));
        // At 96 dpi, top 0.5 and spacing 0.25 give lines at 48, 72, 96 and so on, inset 10 pixels
        // on each side over a transparent image.
        for (int y = int(std::lround(top_inches * dpi)); y < lines.height(); y += step) {
            painter.drawLine(10, y, lines.width() - 10, y);
        }
    }
    ink_control_->set_picture(std::move(lines));
}

QToolButton* make_clear_button(TInk_Input_Panel* field, const QString& name, QWidget* parent,
                               int size) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("X"));
    if (size > 0) {
        button->setFixedSize(size, size);
    }
    button->hide();
    // The field is the connection context, so the click handler goes with the field; a click
    // clears it and gives it focus.
    QObject::connect(button, &QToolButton::clicked, field, [field] { field->clear_content(true); });
    return button;
}

} // namespace quillchart::ink
