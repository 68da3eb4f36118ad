#pragma once

// Our own stand-ins for the tablet ink objects the windows were written against: InkPicture
// (a box that collects ink over a colour and a picture), InkOverlay (ink collected over an
// existing window), InkEdit (a text box that turns handwriting into text), and InkCollector
// (used for its renderer). Drawing attributes are ink_model.h's DrawingAttributes, the
// renderer is InkRenderer and the recogniser registry is Recognizers.

#include "ink/ink_canvas.h"
#include "ink/ink_recognizers.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QKeyEvent;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace quillchart::ink {

// Ink space to pixels on a device, or on the primary screen when none is given.
class InkCollector {
public:
    explicit InkCollector(const QPaintDevice* device = nullptr);
    const InkRenderer& renderer() const { return renderer_; }

private:
    InkRenderer renderer_;
};

class InkPicture : public InkCanvas {
    Q_OBJECT

public:
    explicit InkPicture(QWidget* parent = nullptr);
};

// Collects and shows ink over a window it does not own. The window keeps its own painting;
// when the overlay is disabled the window gets the pointer as before.
class InkOverlay : public QObject {
    Q_OBJECT

public:
    explicit InkOverlay(QWidget* window);
    ~InkOverlay() override;

    QWidget* window() const { return window_; }
    bool enabled() const;
    void set_enabled(bool enabled);
    const Ink& ink() const;
    void set_ink(Ink ink);
    InkRenderer renderer() const;
    const DrawingAttributes& default_drawing_attributes() const;
    void set_default_drawing_attributes(const DrawingAttributes& attributes);
    InkCanvas* canvas() const { return canvas_; }

signals:
    void stroke_added(std::size_t position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<InkCanvas> canvas_;
};

// A text box one can also write in: strokes collect over the text, and once the pen has
// rested for the recognition time-out (or recognize() is called) the installed recogniser
// turns them into text at the cursor. Without a recogniser it is a plain text box.
class InkEdit : public QWidget {
    Q_OBJECT

public:
    enum class ScrollBars { none = 0, vertical = 2 };
    // The platform's default pause before recognising.
    static constexpr int default_recognition_timeout = 2000;

    explicit InkEdit(QWidget* parent = nullptr);
    ~InkEdit() override;

    QString text() const;
    void set_text(const QString& text);
    int max_length() const { return max_length_; } // 0: no limit
    void set_max_length(int length);
    bool multi_line() const { return multi_line_; }
    void set_multi_line(bool multi_line);
    void set_scroll_bars(ScrollBars bars);
    void set_border(bool border);
    void set_popup_menu(QMenu* menu);
    // A password field: what is recognised is kept aside and shown as this character,
    // one per character, and no alternatives are kept. A null character turns it off.
    void set_password_char(QChar mask);
    bool masked() const { return !mask_.isNull(); }

    QString factoid() const;
    void set_factoid(const QString& factoid);
    // The word list the field's handwriting is read against (ink::word_list), none when empty.
    QString word_list() const;
    void set_word_list(const QString& name);
    // The shape and range of the value, when the field knows them.
    void set_value_rules(const ValueRules& rules);
    int recognition_timeout() const { return timer_.interval(); }
    void set_recognition_timeout(int milliseconds);

    const DrawingAttributes& drawing_attributes() const;
    void set_drawing_attributes(const DrawingAttributes& attributes);

    // Idle once nothing written waits for recognition.
    RecognitionStatus status() const;
    // Recognises at once what has been written so far.
    void recognize();
    // The alternatives of the last recognition, best first.
    const std::vector<RecognitionAlternative>& alternatives() const { return alternatives_; }
    // The alternatives are offered while the text the last recognition inserted is still as it
    // was put in; any other edit withdraws them, and a masked field never offers them.
    bool alternatives_offered() const;
    // Opens the pick-list of alternatives under the recognised text (the "▾" button does too).
    void show_alternatives();
    // Puts alternative `index` in place of the text the last recognition inserted.
    bool choose_alternative(std::size_t index);
    QMenu* alternatives_menu() const { return alternatives_menu_; }
    QToolButton* alternatives_button() const { return alternatives_button_; }

    // The strokes recognised into the text since the field was last cleared, so the owner can
    // keep the handwriting with what was read from it. A masked field keeps none.
    const Ink& recognised_ink() const { return recognised_ink_; }
    // Empties the text and forgets the recognised ink and the alternatives.
    void clear();

    // Sees every key before the text box; returning true swallows the key.
    void set_key_handler(std::function<bool(QKeyEvent*)> handler);

    QPlainTextEdit* editor() const { return editor_; }
    InkCanvas* canvas() const { return canvas_; }

signals:
    void text_changed();
    void recognition_finished(bool succeeded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(std::uint64_t request, const RecognitionResult& result, std::size_t strokes);
    void limit_text();
    void take_recognised_strokes(std::size_t strokes);
    void withdraw_alternatives();
    void update_alternatives_button();

    QPlainTextEdit* editor_ = nullptr;
    InkCanvas* canvas_ = nullptr;
    QTimer timer_;
    std::unique_ptr<RecognizerContext> context_;
    std::uint64_t awaited_ = 0;
    bool waiting_ = false;
    int max_length_ = 0;
    bool multi_line_ = true;
    QChar mask_;
    QString secret_; // the text of a password field
    QPointer<QMenu> popup_menu_;
    std::vector<RecognitionAlternative> alternatives_;
    // Where the last recognised text sits in the editor; -1 once it is no longer offered.
    int recognised_position_ = -1;
    int recognised_length_ = 0;
    bool replacing_ = false; // our own edits do not withdraw the alternatives
    Ink recognised_ink_;
    QToolButton* alternatives_button_ = nullptr;
    QMenu* alternatives_menu_ = nullptr;
    std::function<bool(QKeyEvent*)> key_handler_;
};

} // namespace quillchart::ink
