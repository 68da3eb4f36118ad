/*
 * Builds the rich-text editor panel: a tool bar whose actions and font boxes edit the QTextEdit,
 * the ruler attached to that same editor, and a status line. Formatting actions all pass through
 * merge_format, and each caret move or format change runs show_caret_state, which sets the
 * buttons, font boxes and position text back from the text under the caret. Text comes in and goes
 * out as RTF through read_rtf and write_rtf, and print rescales paragraph margins to the device
 * before printing a copy.
 */
#include "text/rich_edit_unit.h"

#include "text/rtf_unit.h"
#include "text/ruler_unit.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

namespace quillchart::text {

QString caret_position_text(int line, int column) {
    return QStringLiteral("Line: %1   Col: %2").arg(line, 3).arg(column, 3);
}

TRich_edit::TRich_edit(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RichEditPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAcceptRichText(true);
    RichEdit1->setTabChangesFocus(false);
    // Lines wrap where they will on paper, so the ruler's indents are the printed ones.
    RichEdit1->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The wrap width adds the document margin on both sides to printable_width, because the margin
    // lies inside the wrap width; the text column itself is then printable_width wide.
    RichEdit1->setLineWrapColumnOrWidth(
        int(printable_width + 2 * RichEdit1->document()->documentMargin()));
    Ruler = new TRuler(RichEdit1, this);

    // Makes a tool bar action, gives it an object name and sets the shortcut; the default empty
    // key sequence leaves the action without one.
    auto add = [this](const char* name, const QString& caption, const QKeySequence& keys = {}) {
        QAction* action = ToolBar1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        return action;
    };
    connect(add("UndoButton", tr("Undo"), QKeySequence::Undo), &QAction::triggered, RichEdit1, &QTextEdit::undo);
    connect(add("CutButton", tr("Cut")), &QAction::triggered, RichEdit1, &QTextEdit::cut);
    connect(add("CopyButton", tr("Copy")), &QAction::triggered, RichEdit1, &QTextEdit::copy);
    connect(add("PasteButton", tr("Paste")), &QAction::triggered, RichEdit1, &QTextEdit::paste);
    ToolBar1->addSeparator();

    FontName = new QFontComboBox(ToolBar1);
    FontName->setObjectName(QStringLiteral("FontName"));
    ToolBar1->addWidget(FontName);
    FontSize = new QComboBox(ToolBar1);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setEditable(true);
    // The box lists the font database's standard sizes but is editable, so a typed size also
    // arrives through textActivated.
    for (const int size : QFontDatabase::standardSizes())
        FontSize->addItem(QString::number(size));
    ToolBar1->addWidget(FontSize);
    connect(FontName, &QFontComboBox::textActivated, this, [this](const QString& family) {
        QTextCharFormat format;
        format.setFontFamilies({family});
        merge_format(format);
    });
    connect(FontSize, &QComboBox::textActivated, this, [this](const QString& size) {
        const double points = size.toDouble();
        if (points <= 0)
            return;
        QTextCharFormat format;
        format.setFontPointSize(points);
        merge_format(format);
    });
    ToolBar1->addSeparator();

    BoldButton = add("BoldButton", tr("B"), QKeySequence::Bold);
    ItalicButton = add("ItalicButton", tr("I"), QKeySequence::Italic);
    UnderlineButton = add("UnderlineButton", tr("U"), QKeySequence::Underline);
    // Checkable, so triggered passes the new state; show_caret_state sets these states back from
    // the text whenever the caret or its format changes.
    for (QAction* action : {BoldButton, ItalicButton, UnderlineButton})
        action->setCheckable(true);
    connect(BoldButton, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        merge_format(format);
    });
    connect(ItalicButton, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        merge_format(format);
    });
    connect(UnderlineButton, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        merge_format(format);
    });
    ToolBar1->addSeparator();

    // The group is exclusive, so checking one alignment clears the other two.
    auto* alignment = new QActionGroup(this);
    LeftAlign = add("LeftAlign", tr("Left"));
    CenterAlign = add("CenterAlign", tr("Center"));
    RightAlign = add("RightAlign", tr("Right"));
    for (QAction* action : {LeftAlign, CenterAlign, RightAlign}) {
        action->setCheckable(true);
        alignment->addAction(action);
    }
    connect(LeftAlign, &QAction::triggered, this, [this] { RichEdit1->setAlignment(Qt::AlignLeft); });
    connect(CenterAlign, &QAction::triggered, this, [this] { RichEdit1->setAlignment(Qt::AlignHCenter); });
    connect(RightAlign, &QAction::triggered, this, [this] { RichEdit1->setAlignment(Qt::AlignRight); });
    BulletsButton = add("BulletsButton", tr("Bullets"));
    BulletsButton->setCheckable(true);
    connect(BulletsButton, &QAction::triggered, this, [this](bool on) {
        // Turning bullets on makes the caret's paragraph the first item of a new disc list;
        // turning them off removes only the caret's block from its list.
        QTextCursor cursor = RichEdit1->textCursor();
        if (on) {
            QTextListFormat format;
            format.setStyle(QTextListFormat::ListDisc);
            cursor.createList(format);
        } else if (QTextList* list = cursor.currentList()) {
            // Leaving the list can keep the block's indent level, so it is set back to 0 to bring
            // the paragraph to the margin.
            list->remove(cursor.block());
            QTextBlockFormat block = cursor.blockFormat();
            block.setIndent(0);
            cursor.setBlockFormat(block);
        }
    });

    auto* status = new QHBoxLayout;
    StatusBar_position = new QLabel(caret_position_text(1, 1), this);
    StatusBar_position->setObjectName(QStringLiteral("StatusBar_position"));
    StatusBar_modified = new QLabel(this);
    StatusBar_modified->setObjectName(QStringLiteral("StatusBar_modified"));
    StatusBar_modified->setMinimumWidth(80);
    StatusBar_modified->setContentsMargins(16, 0, 0, 0);
    status->addWidget(StatusBar_position);
    status->addWidget(StatusBar_modified);
    status->addStretch();

    layout->addWidget(ToolBar1);
    layout->addWidget(Ruler);
    layout->addWidget(RichEdit1, 1);
    layout->addLayout(status);

    connect(RichEdit1, &QTextEdit::cursorPositionChanged, this, &TRich_edit::show_caret_state);
    connect(RichEdit1, &QTextEdit::currentCharFormatChanged, this, &TRich_edit::show_caret_state);
    // modificationChanged fires only when the flag flips, including an undo that returns to the
    // unmodified state, so the label and modification_changed follow set_rtf, set_modified and
    // undo alike.
    connect(RichEdit1->document(), &QTextDocument::modificationChanged, this, [this](bool on) {
        StatusBar_modified->setText(on ? tr("Modified") : QString());
        emit modification_changed(on);
    });
    // Fills the position text and button states for the empty editor before any cursor signal has
    // fired.
    show_caret_state();
}

void TRich_edit::merge_format(const QTextCharFormat& format) {
    // Works on a copy of the caret's cursor, so the caret and any selection the user made stay as
    // they are.
    QTextCursor cursor = RichEdit1->textCursor();
    // Without a selection the format goes to the word under the caret; when the caret is on no
    // word the selection stays empty.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Also sets the format the caret types with next, so text typed after a button click takes it
    // even where no word was selected.
    RichEdit1->mergeCurrentCharFormat(format);
    RichEdit1->setFocus();
}

void TRich_edit::show_caret_state() {
    const QTextCursor cursor = RichEdit1->textCursor();
    // blockNumber and positionInBlock count from zero, hence the +1; a line here is a paragraph,
    // not a wrapped screen line.
    StatusBar_position->setText(caret_position_text(cursor.blockNumber() + 1, cursor.positionInBlock() + 1));
    const QTextCharFormat format = RichEdit1->currentCharFormat();
    // Only weights of QFont::Bold and above check B, so a DemiBold run shows B unchecked.
    BoldButton->setChecked(format.fontWeight() >= QFont::Bold);
    ItalicButton->setChecked(format.fontItalic());
    UnderlineButton->setChecked(format.fontUnderline());
    const QFont font = RichEdit1->currentFont();
    FontName->setCurrentFont(font);
    FontSize->setEditText(QString::number(font.pointSizeF()));
    // Only the horizontal bits count; justified text matches neither the centre nor the right test
    // and so checks Left.
    const Qt::Alignment alignment = RichEdit1->alignment() & Qt::AlignHorizontal_Mask;
    (alignment & Qt::AlignHCenter ? CenterAlign : alignment & Qt::AlignRight ? RightAlign : LeftAlign)
        ->setChecked(true);
    BulletsButton->setChecked(cursor.currentList() != nullptr);
}

bool TRich_edit::set_rtf(const QByteArray& rtf, QString& reason) {
    bool ok = true;
    // Bytes that are empty or only whitespace clear the editor; bytes that do not begin with
    // {\rtf, after leading whitespace, are taken as UTF-8 plain text.
    if (rtf.trimmed().isEmpty()) {
        RichEdit1->document()->clear();
    } else if (looks_like_rtf(rtf)) {
        try {
            read_rtf(rtf, *RichEdit1->document());
        } catch (const rtf_error& error) {
            reason = error.text();
            ok = false;
        }
    } else {
        RichEdit1->setPlainText(QString::fromUtf8(rtf));
    }
    // Loading is not an edit: the flag is cleared after every branch, including a failed read,
    // whose document read_rtf has already cleared.
    RichEdit1->document()->setModified(false);
    RichEdit1->moveCursor(QTextCursor::Start);
    show_caret_state();
    return ok;
}

QByteArray TRich_edit::rtf() const {
    return write_rtf(*RichEdit1->document());
}

QStringList TRich_edit::text_lines() const {
    QString text = RichEdit1->document()->toPlainText();
    // Soft line breaks come out of toPlainText as U+2028; turning them into '\n' makes each one a
    // line of its own, and an empty document gives one empty line.
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

void TRich_edit::set_plain_text(const QString& text) {
    RichEdit1->setPlainText(text);
}

void TRich_edit::insert_lines(const QStringList& lines) {
    QTextCursor cursor = RichEdit1->textCursor();
    // One edit block, so a single undo removes all the lines; each line after the first opens a
    // new paragraph, and the caret ends after the last one.
    cursor.beginEditBlock();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(lines.at(i));
    }
    cursor.endEditBlock();
    RichEdit1->setTextCursor(cursor);
}

bool TRich_edit::modified() const {
    return RichEdit1->document()->isModified();
}

void TRich_edit::set_modified(bool modified) {
    RichEdit1->document()->setModified(modified);
}

void TRich_edit::print(QPagedPaintDevice* device) const {
    // QTextDocument::print scales fonts and page margins to the device but takes paragraph
    // margins as device pixels: a copy carries them in the device's pixels.
    const std::unique_ptr<QTextDocument> copy(RichEdit1->document()->clone());
    // Device dots per layout pixel: a 600 dpi printer with a layout_pixels_per_inch of 96 gives
    // 6.25, turning a 24-pixel indent into 150 device pixels.
    const double across = device->logicalDpiX() / layout_pixels_per_inch;
    const double down = device->logicalDpiY() / layout_pixels_per_inch;
    QTextCursor cursor(copy.get());
    // The margins are rescaled only on the clone, so the editor's document and its undo history
    // are left untouched.
    cursor.beginEditBlock();
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setLeftMargin(format.leftMargin() * across);
        format.setRightMargin(format.rightMargin() * across);
        format.setTextIndent(format.textIndent() * across);
        format.setTopMargin(format.topMargin() * down);
        format.setBottomMargin(format.bottomMargin() * down);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    copy->print(device);
}

} // namespace quillchart::text
