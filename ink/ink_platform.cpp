/*
 * Our own ink objects built on InkCanvas. InkCollector only holds a renderer for a device or the
 * primary screen. InkOverlay places a canvas over a window it does not own and keeps it sized
 * through an event filter on that window. InkEdit pairs a text box with a canvas over its
 * viewport: each stroke restarts a single-shot timer, the timer runs an asynchronous recognition,
 * and the queued result is inserted at the caret, the recognised strokes are moved into
 * recognised_ink_, and alternatives are offered until the text is edited. A password mode keeps
 * the real text in secret_ and shows only mask characters.
 */
#include "ink/ink_platform.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QToolButton>

namespace quillchart::ink {

namespace {

// Pen-down and pen-up within a millimetre of each other: a tap, not writing.
bool is_tap(const Stroke& stroke) {
    // A stroke without packets counts as a tap.
    if (stroke.packets.empty())
        return true;
    // The extremes in x and in y are found separately; for x from 1000 to 1080 and y from 500 to
    // 620 the x extent is 80 but the y extent 120 is over 100, so it is not a tap.
    auto [left, right] =
        std::minmax_element(stroke.packets.begin(), stroke.packets.end(),
                            [](const Packet& a, const Packet& b) { return a.x < b.x; });
    auto [top, bottom] =
        std::minmax_element(stroke.packets.begin(), stroke.packets.end(),
                            [](const Packet& a, const Packet& b) { return a.y < b.y; });
    constexpr int tap_extent = 100; // HIMETRIC
    return right->x - left->x <= tap_extent && bottom->y - top->y <= tap_extent;
}

InkRenderer screen_renderer() {
    // Without a primary screen the renderer falls back to its default construction.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        return InkRenderer(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
    }
    return InkRenderer();
}

} // namespace

InkCollector::InkCollector(const QPaintDevice* device)
    : renderer_(device ? InkRenderer::for_device(*device) : screen_renderer()) {}

InkPicture::InkPicture(QWidget* parent) : InkCanvas(parent) {
    setObjectName(QStringLiteral("InkPicture"));
    set_back_color(QColor(Qt::white));
}

InkOverlay::InkOverlay(QWidget* window) : QObject(window), window_(window) {
    // The canvas is a child of the window, not of the overlay, and is raised above the window's
    // other children so it receives the pointer first.
    canvas_ = new InkCanvas(window);
    canvas_->setObjectName(QStringLiteral("InkOverlay"));
    canvas_->setGeometry(window->rect());
    canvas_->raise();
    canvas_->show();
    window->installEventFilter(this);
    connect(canvas_, &InkCanvas::stroke_added, this, &InkOverlay::stroke_added);
    // A new overlay starts disabled, which also makes the canvas transparent to the mouse.
    set_enabled(false);
}

InkOverlay::~InkOverlay() {
    // The window may already be destroyed, so the filter is removed only when it still exists; the
    // canvas is deleted here because the window, not the overlay, is its parent.
    if (window_) {
        window_->removeEventFilter(this);
    }
    delete canvas_.data();
}

bool InkOverlay::enabled() const {
    return canvas_->ink_enabled();
}

void InkOverlay::set_enabled(bool enabled) {
    canvas_->set_ink_enabled(enabled);
    // Disabling also lets mouse events pass through the canvas to the window below.
    canvas_->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

const Ink& InkOverlay::ink() const {
    return canvas_->ink();
}

void InkOverlay::set_ink(Ink ink) {
    canvas_->set_ink(std::move(ink));
}

InkRenderer InkOverlay::renderer() const {
    return canvas_->renderer();
}

const DrawingAttributes& InkOverlay::default_drawing_attributes() const {
    return canvas_->default_drawing_attributes();
}

void InkOverlay::set_default_drawing_attributes(const DrawingAttributes& attributes) {
    canvas_->set_default_drawing_attributes(attributes);
}

bool InkOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The canvas may be gone while the window lives, so its pointer is checked before resizing.
    if (watched == window_ && event->type() == QEvent::Resize && canvas_) {
        canvas_->setGeometry(window_->rect());
    }
    // Events are only observed, never swallowed.
    return QObject::eventFilter(watched, event);
}

InkEdit::InkEdit(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InkEdit"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("InkEdit_text"));
    layout->addWidget(editor_);
    setFocusProxy(editor_);
    editor_->installEventFilter(this);
    // Our own inserts set replacing_, so they keep the alternatives; any other edit withdraws
    // them. limit_text blocks signals while truncating, so it does not re-enter this handler.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        limit_text();
        if (!replacing_) {
            withdraw_alternatives();
        }
        emit text_changed();
    });

    // A tap on the viewport is ink, so the list opens from a button of its own.
    alternatives_button_ = new QToolButton(this);
    alternatives_button_->setObjectName(QStringLiteral("InkEdit_alternatives_button"));
    alternatives_button_->setText(QStringLiteral("\u25BE"));
    alternatives_button_->setToolTip(tr("Other readings of the handwriting"));
    alternatives_button_->setFocusPolicy(Qt::NoFocus);
    alternatives_button_->setAutoRaise(true);
    alternatives_button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Hidden until a recognition leaves alternatives to offer.
    alternatives_button_->hide();
    layout->addWidget(alternatives_button_);
    connect(alternatives_button_, &QToolButton::clicked, this, &InkEdit::show_alternatives);
    alternatives_menu_ = new QMenu(this);
    alternatives_menu_->setObjectName(QStringLiteral("InkEdit_alternatives"));

    // Single-shot: each stroke restarts it, so recognition runs only once the pen has rested for
    // the whole interval.
    timer_.setSingleShot(true);
    timer_.setInterval(default_recognition_timeout);
    connect(&timer_, &QTimer::timeout, this, &InkEdit::recognize);

    // Without a default recogniser no context or canvas is made, canvas_ stays null and every ink
    // path checks it.
    if (auto engine = Recognizers::system().default_recognizer()) {
        context_ = std::make_unique<RecognizerContext>(std::move(engine));
        canvas_ = new InkCanvas(editor_->viewport());
        canvas_->setObjectName(QStringLiteral("InkEdit_ink"));
        canvas_->setGeometry(editor_->viewport()->rect());
        // A press on the canvas gives focus to the editor, not to the canvas.
        canvas_->setFocusProxy(editor_);
        canvas_->show();
        editor_->viewport()->installEventFilter(this);
        connect(canvas_, &InkCanvas::stroke_added, this, [this](std::size_t position) {
            // A tap on a field with nothing written yet is a click that puts the caret there;
            // after other strokes it is a dot or a full stop and stays ink.
            if (canvas_->ink().strokes.size() == 1 && is_tap(canvas_->ink().strokes.at(position))) {
                canvas_->delete_all_strokes();
                editor_->setFocus(Qt::MouseFocusReason);
                return;
            }
            // Restarting the timer pushes recognition back after every stroke.
            timer_.start();
        });
    }
}

InkEdit::~InkEdit() {
    // Waits for a running recognition; its result is dropped with this object's events.
    context_.reset();
}

QString InkEdit::text() const {
    // In a masked field the editor holds only mask characters, so the real text comes from
    // secret_.
    return masked() ? secret_ : editor_->toPlainText();
}

void InkEdit::set_text(const QString& text) {
    // A one-line field turns line breaks into spaces, so "a\nb" becomes "a b".
    const QString line =
        multi_line_ ? text : QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (masked()) {
        secret_ = max_length_ > 0 ? line.left(max_length_) : line;
        // Signals are blocked so the textChanged handler does not run on the mask; text_changed is
        // emitted by hand instead.
        const QSignalBlocker blocker(editor_);
        editor_->setPlainText(QString(secret_.size(), mask_));
        editor_->moveCursor(QTextCursor::End);
        emit text_changed();
        return;
    }
    // Unmasked, this fires textChanged, which applies the length limit and withdraws any
    // alternatives.
    editor_->setPlainText(line);
    // Writing goes on after what is there.
    editor_->moveCursor(QTextCursor::End);
}

void InkEdit::set_password_char(QChar mask) {
    // Read before the mask changes, because text() reads secret_ or the editor depending on
    // masked().
    const QString current = text();
    mask_ = mask;
    // The shown characters are only a mask: typing into them would garble the text.
    editor_->setReadOnly(masked());
    alternatives_.clear();
    withdraw_alternatives();
    recognised_ink_.strokes.clear();
    // Shows the kept text again in the new mode; turning the mask off puts secret_ back as plain
    // text.
    set_text(current);
}

void InkEdit::set_max_length(int length) {
    // A negative length becomes 0, meaning no limit, and text already over a new limit is cut at
    // once.
    max_length_ = std::max(0, length);
    limit_text();
}

void InkEdit::limit_text() {
    // With a limit of 5, "abcdefg" becomes "abcde" with the caret at the end.
    if (max_length_ > 0 && editor_->toPlainText().size() > max_length_) {
        const QSignalBlocker blocker(editor_);
        editor_->setPlainText(editor_->toPlainText().left(max_length_));
        editor_->moveCursor(QTextCursor::End);
    }
}

void InkEdit::set_multi_line(bool multi_line) {
    multi_line_ = multi_line;
    editor_->setLineWrapMode(multi_line ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    editor_->setTabChangesFocus(!multi_line);
    // Turning multi-line back on does not restore the scroll bars; set_scroll_bars sets the
    // vertical one again.
    if (!multi_line) {
        editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void InkEdit::set_scroll_bars(ScrollBars bars) {
    editor_->setVerticalScrollBarPolicy(bars == ScrollBars::vertical ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
}

void InkEdit::set_border(bool border) {
    editor_->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
}

void InkEdit::set_popup_menu(QMenu* menu) {
    popup_menu_ = menu;
    editor_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops the handler of an earlier call so one right-click opens only one menu; a deleted or
    // empty menu is not shown.
    disconnect(editor_, &QWidget::customContextMenuRequested, this, nullptr);
    connect(editor_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (popup_menu_ && !popup_menu_->isEmpty()) {
            popup_menu_->popup(editor_->mapToGlobal(at));
        }
    });
}

QString InkEdit::factoid() const {
    // Without a recogniser the default factoid is reported, and set_factoid has no effect.
    return context_ ? QString::fromStdString(context_->settings().factoid)
                    : QString::fromLatin1(factoid::default_factoid);
}

void InkEdit::set_factoid(const QString& value) {
    if (context_) {
        // Copy, change and store back, so the other settings are kept; the word list and value
        // rules below work the same way.
        RecognitionSettings settings = context_->settings();
        settings.factoid = value.toStdString();
        context_->set_settings(settings);
    }
}

QString InkEdit::word_list() const {
    return context_ ? QString::fromStdString(context_->settings().word_list) : QString();
}

void InkEdit::set_word_list(const QString& name) {
    if (context_) {
        RecognitionSettings settings = context_->settings();
        settings.word_list = name.toStdString();
        context_->set_settings(settings);
    }
}

void InkEdit::set_value_rules(const ValueRules& rules) {
    if (context_) {
        RecognitionSettings settings = context_->settings();
        settings.rules = rules;
        context_->set_settings(settings);
    }
}

void InkEdit::set_recognition_timeout(int milliseconds) {
    // A negative time-out becomes 0.
    timer_.setInterval(std::max(0, milliseconds));
}

const DrawingAttributes& InkEdit::drawing_attributes() const {
    // A static default is returned without a canvas, so the reference always stays valid.
    static const DrawingAttributes none;
    return canvas_ ? canvas_->default_drawing_attributes() : none;
}

void InkEdit::set_drawing_attributes(const DrawingAttributes& attributes) {
    if (canvas_) {
        canvas_->set_default_drawing_attributes(attributes);
    }
}

RecognitionStatus InkEdit::status() const {
    // Busy while the pen is down, while the timer is pending or while a request is awaited.
    const bool collecting = canvas_ && (canvas_->pen_is_down() || timer_.isActive());
    return collecting || waiting_ ? RecognitionStatus::busy : RecognitionStatus::idle;
}

void InkEdit::recognize() {
    // Stopping the timer keeps a call made before the time-out from recognising the same strokes
    // twice.
    timer_.stop();
    if (!context_ || !canvas_ || canvas_->ink().strokes.empty()) {
        return;
    }
    // The stroke count at request time tells apply how many strokes belong to this request;
    // strokes written afterwards stay for the next one.
    const std::size_t strokes = canvas_->ink().strokes.size();
    waiting_ = true;
    awaited_ = context_->recognize(
        canvas_->ink(), [this, strokes](std::uint64_t request, const RecognitionResult& result) {
            // Queued so apply runs from this object's event loop rather than inside the
            // recogniser's callback.
            QMetaObject::invokeMethod(
                this, [this, request, result, strokes] { apply(request, result, strokes); },
                Qt::QueuedConnection);
        });
}

void InkEdit::apply(std::uint64_t request, const RecognitionResult& result, std::size_t strokes) {
    if (request != awaited_) {
        return; // a newer request holds this ink too
    }
    waiting_ = false;
    alternatives_ = result.alternatives;
    // Success needs no error and at least one alternative; on failure the strokes stay on the
    // canvas.
    const bool succeeded = result.error.empty() && !result.alternatives.empty();
    if (succeeded && masked()) {
        alternatives_.clear();
        // Spaces are dropped before appending, so "ab" plus a reading "c d" gives "abcd".
        set_text(secret_ + QString::fromStdString(result.text()).remove(QLatin1Char(' ')));
        // The handwriting of a password would give it away: it goes with the strokes.
        take_recognised_strokes(strokes);
    } else if (succeeded) {
        QString text = QString::fromStdString(result.text());
        if (!multi_line_) {
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        QTextCursor cursor = editor_->textCursor();
        const QString before = editor_->toPlainText().left(cursor.position());
        int separator = 0;
        // With "hello" before the caret and the reading "world", " world" is inserted and
        // separator 1 keeps the recorded position past the space.
        if (!text.isEmpty() && !before.isEmpty() && !before.back().isSpace() &&
            !text.front().isSpace()) {
            text.prepend(QLatin1Char(' '));
            separator = 1;
        }
        // insertText replaces any selection, so the text starts where the selection starts.
        const int start = cursor.selectionStart() + separator;
        replacing_ = true;
        cursor.insertText(text);
        replacing_ = false;
        editor_->setTextCursor(cursor);
        // A length limit may have cut the recognised text short.
        const int shown = int(editor_->toPlainText().size());
        // With a limit of 10, "hello" and " world" give "hello worl": position 6, shown 10, and
        // the length is min(5, 4) = 4.
        recognised_position_ = std::min(start, shown);
        recognised_length_ = std::min(int(text.size()) - separator, shown - recognised_position_);
        const Ink& written = canvas_->ink();
        // The recognised strokes are kept before leaving the canvas; the min guards against the
        // canvas now holding fewer than were counted.
        recognised_ink_.strokes.insert(
            recognised_ink_.strokes.end(), written.strokes.begin(),
            written.strokes.begin() + std::ptrdiff_t(std::min(strokes, written.strokes.size())));
        take_recognised_strokes(strokes);
        update_alternatives_button();
    }
    // Emitted on failure as well, with false.
    emit recognition_finished(succeeded);
}

void InkEdit::take_recognised_strokes(std::size_t strokes) {
    // Strokes written after the request stay for the next recognition.
    Ink rest = canvas_->ink();
    // With 3 strokes recognised and 5 now on the canvas, the last 2 remain.
    const auto keep_from = std::min(strokes, rest.strokes.size());
    rest.strokes.erase(rest.strokes.begin(), rest.strokes.begin() + std::ptrdiff_t(keep_from));
    canvas_->set_ink(std::move(rest));
}

bool InkEdit::alternatives_offered() const {
    // A withdrawn recognition has position -1, so nothing is offered until the next one.
    return !masked() && recognised_position_ >= 0 && !alternatives_.empty();
}

void InkEdit::withdraw_alternatives() {
    recognised_position_ = -1;
    recognised_length_ = 0;
    // The menu's actions refer to the old position, so an open menu is closed.
    alternatives_menu_->hide();
    update_alternatives_button();
}

void InkEdit::update_alternatives_button() {
    alternatives_button_->setVisible(alternatives_offered());
}

void InkEdit::show_alternatives() {
    if (!alternatives_offered()) {
        return;
    }
    // The menu is rebuilt on each call from the current alternatives.
    alternatives_menu_->clear();
    const QString current = editor_->toPlainText().mid(recognised_position_, recognised_length_);
    for (std::size_t i = 0; i < alternatives_.size(); ++i) {
        const QString text = QString::fromStdString(alternatives_[i].text);
        // An empty reading would only erase what was written.
        if (text.trimmed().isEmpty()) {
            continue;
        }
        QAction* action = alternatives_menu_->addAction(text);
        // Bold, not a tick box: the readings are one choice, not a set.
        if (text == current) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
        // The index into alternatives_ is captured rather than the menu position, because skipped
        // empty readings make the two differ.
        connect(action, &QAction::triggered, this, [this, i] { choose_alternative(i); });
    }
    if (alternatives_menu_->isEmpty()) {
        return;
    }
    QTextCursor at(editor_->document());
    at.setPosition(recognised_position_);
    // cursorRect is in viewport coordinates, so the viewport maps it to the screen; the menu opens
    // under the start of the recognised text.
    const QRect text_box = editor_->cursorRect(at);
    alternatives_menu_->popup(editor_->viewport()->mapToGlobal(text_box.bottomLeft()));
}

bool InkEdit::choose_alternative(std::size_t index) {
    if (!alternatives_offered() || index >= alternatives_.size()) {
        return false;
    }
    QString text = QString::fromStdString(alternatives_[index].text);
    if (!multi_line_) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    QTextCursor cursor(editor_->document());
    cursor.setPosition(recognised_position_);
    // Selects exactly the recognised range so the new reading replaces it.
    cursor.setPosition(recognised_position_ + recognised_length_, QTextCursor::KeepAnchor);
    // replacing_ keeps the alternatives offered, so another reading can still be chosen.
    replacing_ = true;
    cursor.insertText(text);
    replacing_ = false;
    editor_->setTextCursor(cursor);
    // The new length is clipped to the text, so the next choice replaces exactly what is shown
    // now.
    recognised_length_ =
        std::min(int(text.size()), int(editor_->toPlainText().size()) - recognised_position_);
    return true;
}

void InkEdit::clear() {
    set_text(QString());
    // In a masked field set_text blocks signals, so the alternatives and recognised ink are
    // cleared here explicitly.
    alternatives_.clear();
    withdraw_alternatives();
    recognised_ink_.strokes.clear();
}

void InkEdit::set_key_handler(std::function<bool(QKeyEvent*)> handler) {
    key_handler_ = std::move(handler);
}

bool InkEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The installed handler sees the key first and can swallow it.
        if (key_handler_ && key_handler_(key)) {
            return true;
        }
        if (!multi_line_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // No line break in a one-line field; the key goes to the window, so that a
            // dialog's default button still answers it.
            if (QWidget* top = window(); top != this) {
                // A copy goes to the top-level window because the original is swallowed; when the
                // field is itself the window, the key is just dropped.
                QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(top, &forwarded);
            }
            return true;
        }
        // The shown mask is read-only; typing goes to the kept text instead.
        if (masked()) {
            if (key->key() == Qt::Key_Backspace) {
                // An empty secret chops 0 characters, so Backspace on an empty field leaves it
                // empty.
                set_text(secret_.chopped(secret_.isEmpty() ? 0 : 1));
                return true;
            }
            const QString typed = key->text();
            // Only printable text is appended; other keys, such as arrows, go on to the read-only
            // editor.
            if (!typed.isEmpty() && typed.at(0).isPrint()) {
                set_text(secret_ + typed);
                return true;
            }
        }
    }
    if (canvas_ && watched == editor_->viewport() && event->type() == QEvent::Resize) {
        // Keeps the canvas covering the whole viewport as it resizes.
        canvas_->setGeometry(editor_->viewport()->rect());
    }
    // Everything not handled above goes on to its target.
    return QWidget::eventFilter(watched, event);
}

} // namespace quillchart::ink
