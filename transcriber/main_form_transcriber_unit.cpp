/*
 * Holds the transcriber's editor window and its two dialogs. TForm_note_list fills a table from
 * the list-to-transcribe query, keeping each note's pn_id in the row item, and previews the
 * selected note. choose_note first asks about unsaved edits, then runs that list and hands the
 * chosen pn_id to open_note. open_note shows the handwriting as ink or as a JPEG picture, along
 * with the recognised text and the stored RTF. The editor's RTF goes back through
 * update_transcription: as to_be_transcribed when saving before a switch or close, and as
 * to_be_approved by send_to_doctor. The settings dialog and save_settings both write into the data
 * module's shared transcriber_settings.
 */
#include "transcriber/main_form_transcriber_unit.h"

#include "common/logs_class_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_canvas.h"
#include "ink/ink_jpeg.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_platform.h"
#include "text/rich_edit_unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace quillchart {

namespace {

// This text replaces any reason that is_permission_refusal identifies as a permission refusal. It
// is shared by show_failure and show_detail.
const QString permission_text = QStringLiteral("You do not have permission for this option.");

void show_failure(const QString& reason) {
    show_warning(is_permission_refusal(reason) ? permission_text : reason);
}

// The payload counts as a JPEG only if it is longer than 3 bytes and starts with FF D8 FF, the
// JPEG start-of-image marker followed by the lead byte of the next marker.
bool is_jpeg(const QByteArray& payload) {
    return payload.size() > 3 && uchar(payload[0]) == 0xFF && uchar(payload[1]) == 0xD8 &&
           uchar(payload[2]) == 0xFF;
}

// This is a view over the payload's own bytes, so it is valid only while that QByteArray lives and
// is unchanged.
std::span<const std::uint8_t> bytes_of(const QByteArray& payload) {
    return {reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size())};
}

// Shows the payload in the panel as the settings say; false with the message.
// Lined paper under a note's ink, as the doctor wrote on it: navy lines from the top offset,
// one every spacing (inches), across the field less 10 pixels each side, over the first 800
// pixels (the progress note's tall page).
void draw_ruled_lines(ink::TInk_view_panel& field, double top_inches, double spacing_inches) {
    // The step is the spacing in screen pixels, rounded. For example, 0.3 inch at 96 dpi gives 29,
    // and a 1-inch top puts lines at y 96, 125, 154 and so on while y is below 800.
    ink::InkOverlay* overlay = field.ink_overlay();
    const int dpi = field.logicalDpiY();
    const int step = int(std::lround(spacing_inches * dpi));
    // The function returns early when there is no overlay to draw on. A non-positive step is also
    // refused, because it would never advance the loop. A field 20 pixels wide or less would leave
    // no line between the 10-pixel insets.
    if (!overlay || top_inches <= 0 || step <= 0 || field.width() <= 20)
        return;
    QImage lines(field.width(), 800, QImage::Format_ARGB32_Premultiplied);
    lines.fill(Qt::transparent);
    {
        QPainter painter(&lines);
        painter.setPen(QPen(QColor(0, 0, 0x80), 1));
        for (int y = int(std::lround(top_inches * dpi)); y < lines.height(); y += step)
            painter.drawLine(10, y, lines.width() - 10, y);
    }
    overlay->canvas()->set_picture(std::move(lines));
}

bool show_handwriting(ink::TInk_view_panel& panel, const QByteArray& payload, bool pure_ink,
                     QString& message) {
    // The view is chosen from the payload and the pure-ink flag. A "none" view clears the panel
    // and counts as success, since there is nothing to show.
    switch (handwriting_view_for(payload, pure_ink)) {
    case handwriting_view::none:
        panel.clear_view();
        return true;
    case handwriting_view::ink:
        return panel.show_ink(bytes_of(payload), message);
    case handwriting_view::picture:
        // decode_jpeg reports failure by throwing. The exception's text becomes the message, so
        // callers see a false result instead of an exception.
        try {
            return panel.show_picture(ink::decode_jpeg(bytes_of(payload)), false, message);
        } catch (const std::exception& error) {
            message = exception_text(error);
            return false;
        }
    }
    // This line is reached only if the enum holds a value outside its three cases.
    return false;
}

} // namespace

handwriting_view handwriting_view_for(const QByteArray& payload, bool application_is_pure_ink) {
    // An empty payload means there is no handwriting. Otherwise the pure-ink setting forces ink
    // even for JPEG bytes. Without that setting, the JPEG signature chooses a picture and any
    // other bytes are treated as ink.
    if (payload.isEmpty())
        return handwriting_view::none;
    return application_is_pure_ink || !is_jpeg(payload) ? handwriting_view::ink : handwriting_view::picture;
}

QString note_information_line(const TTranscription& note, const transcriber_settings& settings) {
    // The C locale formats the date with the settings' date and time patterns joined by a space,
    // so the text does not vary with the system locale.
    return QStringLiteral("Author: ") + note.user_in + QStringLiteral(" ") + QStringLiteral("Date-Time: ") +
           QLocale::c().toString(note.a_date_time, settings.date_pattern() + QLatin1Char(' ') + settings.time_pattern());
}

// ---------------------------------------------------------------------------------------

TForm_note_list::TForm_note_list(TDataModule_transcriber& data_module, QWidget* parent)
    : QDialog(parent), data_module_(data_module) {
    setObjectName(QStringLiteral("Form_note_list"));
    setWindowTitle(QStringLiteral("Quillchart - Transcription Editor."));
    auto* layout = new QHBoxLayout(this);
    auto* list_box = new QGroupBox(QStringLiteral("Handwriting to Transcrip"), this);
    auto* list_layout = new QVBoxLayout(list_box);
    // The table has one column, read-only rows and single-row selection. This means currentRow
    // identifies exactly one note.
    ListView1 = new QTableWidget(0, 1, list_box);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHorizontalHeaderLabels({QStringLiteral("Date-Time")});
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->verticalHeader()->hide();
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_layout->addWidget(ListView1);

    auto* detail_box = new QGroupBox(QStringLiteral("Detail Information"), this);
    auto* detail_layout = new QVBoxLayout(detail_box);
    Label_author = new QLabel(QStringLiteral("Author"), detail_box);
    Label_author->setObjectName(QStringLiteral("Label_author"));
    Preview = new ink::TInk_view_panel(detail_box);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setMinimumSize(360, 240);
    Preview_text = new QPlainTextEdit(detail_box);
    Preview_text->setObjectName(QStringLiteral("Preview_text"));
    Preview_text->setReadOnly(true);
    Preview_text->setMaximumHeight(80);
    detail_layout->addWidget(Label_author);
    detail_layout->addWidget(Preview, 1);
    detail_layout->addWidget(Preview_text);
    auto* buttons = new QHBoxLayout;
    Button_open = new QPushButton(QStringLiteral("Open"), detail_box);
    Button_open->setObjectName(QStringLiteral("Button_open"));
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), detail_box);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    buttons->addStretch();
    buttons->addWidget(Button_open);
    buttons->addWidget(Button_cancel);
    detail_layout->addLayout(buttons);

    layout->addWidget(list_box, 1);
    layout->addWidget(detail_box, 2);
    resize(760, 420);

    // Both Open and a double-click accept only when the current row carries a positive pn_id. As a
    // result, an accepted dialog always names a note.
    connect(Button_open, &QPushButton::clicked, this, [this] {
        if (selected_pn_id() > 0)
            accept();
    });
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QTableWidget::cellDoubleClicked, this, [this] {
        if (selected_pn_id() > 0)
            accept();
    });
    // Every change of current cell rebuilds the preview, including the first-row selection that
    // refresh makes.
    connect(ListView1, &QTableWidget::currentCellChanged, this, [this] { show_detail(); });
}

bool TForm_note_list::refresh() {
    result_set rows;
    QString reason;
    // When the query fails, its reason is shown through show_failure and the list is left
    // unfilled, so the caller does not open the dialog.
    if (!data_module_.Database1.open_query(sp_transcription_get_list_to_transcribe_call(), rows,
                                           unable_to(QStringLiteral("load the list of notes")), reason)) {
        show_failure(reason);
        return false;
    }
    const transcriber_settings& settings = data_module_.settings;
    const QString pattern = settings.date_pattern() + QLatin1Char(' ') + settings.time_pattern();
    // The row count is set first so that setItem can fill each row. Each item shows the formatted
    // date and keeps pn_id under Qt::UserRole for selected_pn_id.
    ListView1->setRowCount(rows.row_count());
    for (int row = 0; row < rows.row_count(); ++row) {
        auto* item = new QTableWidgetItem(
            QLocale::c().toString(rows.value(row, QStringLiteral("a_date_time")).toDateTime(), pattern));
        item->setData(Qt::UserRole, rows.value(row, QStringLiteral("pn_id")).toInt());
        ListView1->setItem(row, 0, item);
    }
    // Selecting the first row fires currentCellChanged, so the first note is previewed as soon as
    // the list appears.
    if (rows.row_count() > 0)
        ListView1->setCurrentCell(0, 0);
    return true;
}

int TForm_note_list::selected_pn_id() const {
    // With no current row, item() returns null and the result is 0; callers treat any value of 0
    // or less as "nothing chosen".
    const QTableWidgetItem* item = ListView1->item(ListView1->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TForm_note_list::show_detail() {
    // The preview is cleared before loading. A failed load or an empty selection therefore leaves
    // an empty preview with the plain "Author" label.
    const int pn_id = selected_pn_id();
    Preview->clear_view();
    Preview_text->clear();
    Label_author->setText(QStringLiteral("Author"));
    if (pn_id <= 0)
        return;
    TTranscription note;
    QString reason;
    if (!note.load_secretary_side(data_module_.Database1, pn_id, reason)) {
        if (is_permission_refusal(reason))
            show_warning(permission_text);
        else
            show_warning(QStringLiteral("Unabel to show detail information.\r\nReason: ") + reason);
        return;
    }
    Label_author->setText(QStringLiteral("Author: ") + note.user_in);
    QString message;
    // The message is not shown, so a handwriting payload that cannot be rendered leaves the
    // preview blank without a warning.
    show_handwriting(*Preview, note.image_note, data_module_.settings.application_is_pure_ink, message);
    Preview_text->setPlainText(note.text_note);
}

// ---------------------------------------------------------------------------------------

TForm_transcriber_settings::TForm_transcriber_settings(transcriber_settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("Form_settings"));
    setWindowTitle(QStringLiteral("Transacription Editor Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* ink_box = new QGroupBox(QStringLiteral("Ink Format in the Database"), this);
    auto* ink_layout = new QVBoxLayout(ink_box);
    CheckBox_pure_ink = new QCheckBox(QStringLiteral("All handwriting is saved as Ink Format"), ink_box);
    CheckBox_pure_ink->setObjectName(QStringLiteral("CheckBox_pure_ink"));
    CheckBox_pure_ink->setChecked(settings.application_is_pure_ink);
    ink_layout->addWidget(CheckBox_pure_ink);
    auto* formats = new QGroupBox(QStringLiteral("Date and Time formats"), this);
    auto* formats_layout = new QHBoxLayout(formats);
    ListBox_date = new QListWidget(formats);
    ListBox_date->setObjectName(QStringLiteral("ListBox_date"));
    // Patterns are read by index until date_format_pattern returns an empty string, which marks
    // the end of the list. The same rule applies to the time patterns below.
    for (int i = 0; !date_format_pattern(i).isEmpty(); ++i)
        ListBox_date->addItem(date_format_pattern(i));
    // The stored index selects the matching row in the list.
    ListBox_date->setCurrentRow(settings.date_format);
    ListBox_time = new QListWidget(formats);
    ListBox_time->setObjectName(QStringLiteral("ListBox_time"));
    for (int i = 0; !time_format_pattern(i).isEmpty(); ++i)
        ListBox_time->addItem(time_format_pattern(i));
    ListBox_time->setCurrentRow(settings.time_format);
    formats_layout->addWidget(ListBox_date);
    formats_layout->addWidget(ListBox_time);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(ink_box);
    layout->addWidget(formats);
    layout->addWidget(buttons);
}

void TForm_transcriber_settings::accept() {
    // The shared settings change only when OK is pressed; Cancel leaves them untouched. If no row
    // is selected, currentRow is -1 and std::max stores 0 instead.
    settings_.application_is_pure_ink = CheckBox_pure_ink->isChecked();
    settings_.date_format = std::max(0, ListBox_date->currentRow());
    settings_.time_format = std::max(0, ListBox_time->currentRow());
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------

Tmain_form_transcriber::Tmain_form_transcriber(TDataModule_transcriber& data_module, QWidget* parent)
    : Tmain_form(QStringLiteral("Editor"), data_module, QString(), parent), module_(data_module) {
    setObjectName(QStringLiteral("Editor"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    QMenuBar* menu = menuBar();

    QMenu* file = menu->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open..."));
    open->setObjectName(QStringLiteral("FileOpenItem"));
    QAction* save_as = file->addAction(QStringLiteral("Save &As..."));
    save_as->setObjectName(QStringLiteral("FileSaveAsItem"));
    QAction* print = file->addAction(QStringLiteral("&Print"));
    print->setObjectName(QStringLiteral("FilePrintItem"));
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    QAction* send = menu->addAction(QStringLiteral("Send to Doctor"));
    send->setObjectName(QStringLiteral("SendToDoctorItem"));
    QAction* settings = menu->addAction(QStringLiteral("Settings"));
    settings->setObjectName(QStringLiteral("SettingsItem"));

    Label_information = new QLabel(this);
    Label_information->setObjectName(QStringLiteral("Label_information"));
    auto* top = new QWidget(this);
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox_ink = new QScrollArea(top);
    ScrollBox_ink->setObjectName(QStringLiteral("ScrollBox_ink"));
    ScrollBox_ink->setBackgroundRole(QPalette::Base);
    InkEdit1 = new ink::TInk_view_panel;
    InkEdit1->setObjectName(QStringLiteral("InkEdit1"));
    // The panel starts 10 pixels high. clear_note and open_note later set its real size.
    InkEdit1->setFixedHeight(10);
    ScrollBox_ink->setWidget(InkEdit1);
    Bevel_separator = new QFrame(top);
    Bevel_separator->setObjectName(QStringLiteral("Bevel_separator"));
    Bevel_separator->setFrameShape(QFrame::HLine);
    Memo_recognized = new QPlainTextEdit(top);
    Memo_recognized->setObjectName(QStringLiteral("Memo_recognized"));
    Memo_recognized->setReadOnly(true);
    top_layout->addWidget(ScrollBox_ink, 1);
    top_layout->addWidget(Bevel_separator);
    top_layout->addWidget(Memo_recognized);
    Editor = new text::TRich_edit(this);
    Editor->setObjectName(QStringLiteral("Editor_text"));
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(top);
    Splitter1->addWidget(Editor);
    // The top pane gets three times the stored size, but never less than 303 pixels. For example,
    // a stored 150 gives 450 for the top pane against 300 for the editor, while a stored 40 gives
    // 303.
    Splitter1->setSizes({std::max(101, module_.settings.splitter_size) * 3, 300});
    layout->addWidget(Label_information);
    layout->addWidget(Splitter1, 1);
    setCentralWidget(central);
    // The separator and the recognised-text box stay hidden until open_note finds non-blank
    // recognised text.
    Bevel_separator->hide();
    Memo_recognized->hide();
    resize(900, 700);

    connect(open, &QAction::triggered, this, &Tmain_form_transcriber::choose_note);
    connect(send, &QAction::triggered, this, &Tmain_form_transcriber::send_to_doctor);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(settings, &QAction::triggered, this, [this] {
        TForm_transcriber_settings dialog(module_.settings, this);
        dialog.exec();
    });
    connect(save_as, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                          QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT)"));
        if (path.isEmpty())
            return;
        QSaveFile file(path);
        // A path ending in .txt, in any case, is saved as the editor's lines joined with CRLF and
        // encoded as UTF-8. Any other path is saved as the editor's RTF bytes.
        const QByteArray bytes = path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
                                     ? Editor->text_lines().join(QStringLiteral("\r\n")).toUtf8()
                                     : Editor->rtf();
        // QSaveFile replaces the target only on commit, so a failed open, a short write or a
        // failed commit leaves any existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            show_warning(QStringLiteral("error: ") + file.errorString());
    });
    connect(print, &QAction::triggered, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            Editor->print(&printer);
    });

    // The configured user name is recorded as the last user and written to the settings file as
    // soon as the window is built.
    module_.settings.last_user_name = module_.cfg.user_name;
    save_settings();
}

Tmain_form_transcriber::~Tmain_form_transcriber() = default;

void Tmain_form_transcriber::save_settings() {
    // With no settings path, nothing is saved, not even the splitter size.
    if (module_.settings_path.isEmpty())
        return;
    const QList<int> sizes = Splitter1->sizes();
    // Only a positive first-pane size is stored, so a collapsed top pane keeps the earlier value.
    if (!sizes.isEmpty() && sizes.first() > 0)
        module_.settings.splitter_size = sizes.first();
    QString error;
    // A failed save is only logged, and only when a program log exists; the user is not told.
    if (!module_.settings.save(module_.settings_path, error) && program_logs())
        program_logs()->write_log(QStringLiteral("Unable to save the settings.\r\nReason: ") + error, log_type::error);
}

void Tmain_form_transcriber::clear_note() {
    // The note is reset to a default TTranscription. All panes are then emptied and the ink panel
    // shrinks back to the viewport width and a height of 10.
    note_ = TTranscription{};
    Label_information->clear();
    InkEdit1->clear_view();
    InkEdit1->setFixedSize(ScrollBox_ink->viewport()->width(), 10);
    Bevel_separator->hide();
    Memo_recognized->hide();
    Memo_recognized->clear();
    QString ignored;
    // Empty RTF clears the editor; any error from set_rtf is ignored here.
    Editor->set_rtf({}, ignored);
}

bool Tmain_form_transcriber::open_note(int pn_id) {
    // The note is loaded into a local copy first. If loading fails, the note already open stays on
    // screen unchanged.
    TTranscription note;
    QString reason;
    if (!note.load_secretary_side(module_.Database1, pn_id, reason)) {
        show_failure(reason);
        return false;
    }
    clear_note();
    note_ = note;
    Label_information->setText(note_information_line(note_, module_.settings));
    // An empty stored text leaves the editor cleared. An RTF that cannot be read is reported, but
    // the note still opens.
    if (!note_.text.isEmpty() && !Editor->set_rtf(note_.text.toUtf8(), reason))
        show_warning(reason);

    QString message;
    const handwriting_view view = handwriting_view_for(note_.image_note, module_.settings.application_is_pure_ink);
    if (view == handwriting_view::ink) {
        // The ink area is 7.0729 by 11 inches at the screen's logical DPI. At 96 dpi that is 679
        // by 1056 pixels.
        const int width = int(std::lround(7.0729 * logicalDpiX()));
        InkEdit1->setFixedSize(width, int(std::lround(11.0 * logicalDpiY())));
        if (!show_handwriting(*InkEdit1, note_.image_note, true, message))
            show_warning(message);
        // The ruled lines are drawn after the ink is shown, using the note's own top offset and
        // spacing.
        draw_ruled_lines(*InkEdit1, note_.lines_top, note_.lines_space);
    } else if (view == handwriting_view::picture) {
        if (show_handwriting(*InkEdit1, note_.image_note, false, message)) {
            // Once the picture has been shown, the payload is decoded again only to size the
            // panel: the picture plus 10 pixels in each direction.
            const QImage picture = ink::decode_jpeg(bytes_of(note_.image_note));
            InkEdit1->setFixedSize(picture.width() + 10, picture.height() + 10);
        } else {
            show_warning(message);
        }
    }
    if (!note_.text_note.trimmed().isEmpty()) {
        Memo_recognized->setPlainText(note_.text_note);
        // The height comes from the line count, which is the number of newlines plus 1. For
        // example, 3 lines at a 16-pixel spacing give 60 pixels, and the height is capped at 200.
        const int lines = int(note_.text_note.count(QLatin1Char('\n'))) + 1;
        Memo_recognized->setFixedHeight(std::min(200, lines * fontMetrics().lineSpacing() + 12));
        Bevel_separator->show();
        Memo_recognized->show();
    }
    // The editor is marked unmodified, so loading a note does not count as an edit for the save
    // prompts in choose_note and closeEvent.
    Editor->set_modified(false);
    return true;
}

bool Tmain_form_transcriber::send_to_doctor() {
    // With no note open, the function returns false without asking anything.
    if (note_.pn_id <= 0)
        return false;
    if (messages().ask(QStringLiteral("Do you want to save the changes and send this Transcription to the Doctor?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    // The editor's RTF is stored with the status to_be_approved. Only a successful update clears
    // the window; a failure keeps the note and its edits on screen.
    if (!update_transcription(module_.Database1, note_.pn_id, QString::fromLatin1(Editor->rtf()),
                              int(transcription_status::to_be_approved), reason)) {
        show_failure(reason);
        return false;
    }
    clear_note();
    return true;
}

void Tmain_form_transcriber::choose_note() {
    // The user is asked only when a note is open and its text has been edited. Cancel stops the
    // switch, and No discards the edits. Yes stores them with the status to_be_transcribed, and a
    // failed store also stops the switch.
    if (note_.pn_id > 0 && Editor->modified()) {
        const Answer answer = messages().ask(QStringLiteral("Do you want to save the current information."),
                                             Question::yes_no_cancel);
        if (answer == Answer::cancel)
            return;
        if (answer == Answer::yes) {
            QString reason;
            if (!update_transcription(module_.Database1, note_.pn_id, QString::fromLatin1(Editor->rtf()),
                                      int(transcription_status::to_be_transcribed), reason)) {
                show_failure(reason);
                return;
            }
        }
    }
    TForm_note_list list(module_, this);
    // A failed refresh has already shown its reason, so the list is not shown.
    if (!list.refresh())
        return;
    // The note is opened only when the list is accepted, and the list accepts only when a positive
    // pn_id is selected.
    if (list.exec() == QDialog::Accepted)
        open_note(list.selected_pn_id());
}

void Tmain_form_transcriber::closeEvent(QCloseEvent* event) {
    // This uses the same prompt as choose_note. Cancel, or a failed store, ignores the close event
    // so the window stays open with its edits.
    if (note_.pn_id > 0 && Editor->modified()) {
        const Answer answer = messages().ask(QStringLiteral("Do you want to save the current information."),
                                             Question::yes_no_cancel);
        if (answer == Answer::cancel) {
            event->ignore();
            return;
        }
        if (answer == Answer::yes) {
            QString reason;
            if (!update_transcription(module_.Database1, note_.pn_id, QString::fromLatin1(Editor->rtf()),
                                      int(transcription_status::to_be_transcribed), reason)) {
                show_failure(reason);
                event->ignore();
                return;
            }
        }
    }
    // The splitter size and other settings are saved only when the window is actually closing,
    // before the base class handles the close.
    save_settings();
    Tmain_form::closeEvent(event);
}

} // namespace quillchart
