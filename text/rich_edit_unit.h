#pragma once

#include <QWidget>

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QPagedPaintDevice;
class QTextCharFormat;
class QTextEdit;
class QToolBar;

namespace quillchart::text {

class TRuler;

// The rich-text editing area of the editor windows: a tool bar (undo, cut, copy, paste,
// font, size, bold, italic, underline, alignment, bullets), the ruler with the paragraph
// indents, the text laid out in the printable width, and a status line with
// "Line: %3d   Col: %3d" and "Modified". The text travels as RTF.
class TRich_edit : public QWidget {
    Q_OBJECT
public:
    explicit TRich_edit(QWidget* parent = nullptr);

    // Replaces the text with the RTF; false with the reason when it cannot be read (the text
    // is then empty). Leaves the editor unmodified.
    bool set_rtf(const QByteArray& rtf, QString& reason);
    QByteArray rtf() const;
    // The text as lines, as an e-mail body takes it.
    QStringList text_lines() const;
    void set_plain_text(const QString& text);
    // Inserts at the caret.
    void insert_lines(const QStringList& lines);

    bool modified() const;
    void set_modified(bool modified);

    // Prints the text on a printer or PDF writer of any resolution, indents as on the ruler.
    void print(QPagedPaintDevice* device) const;

    QTextEdit* RichEdit1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    TRuler* Ruler = nullptr;
    QFontComboBox* FontName = nullptr;
    QComboBox* FontSize = nullptr;
    QAction* BoldButton = nullptr;
    QAction* ItalicButton = nullptr;
    QAction* UnderlineButton = nullptr;
    QAction* LeftAlign = nullptr;
    QAction* CenterAlign = nullptr;
    QAction* RightAlign = nullptr;
    QAction* BulletsButton = nullptr;
    QLabel* StatusBar_position = nullptr;
    QLabel* StatusBar_modified = nullptr;

signals:
    void modification_changed(bool modified);

private:
    void merge_format(const QTextCharFormat& format);
    void show_caret_state();
};

// "Line: %3d   Col: %3d", one-based.
QString caret_position_text(int line, int column);

} // namespace quillchart::text
