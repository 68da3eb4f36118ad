/*
 * The chart's side windows around prescriptions: a strip showing the patient's last Rx and last Dx
 * lines with five buttons, and the modal dialogs those buttons open. The dialogs are allergies and
 * history lists, Rx history with print, PDF, flag and refill, Dx history built from billing
 * detail, and a To Do note in ink or text; there is also a to-do list panel. Each dialog reads its
 * rows through gateway_connection queries into a result_set it keeps. The list's current row then
 * drives a show_row that loads that row's detail. Writes run start_transaction, run_procedure and
 * commit_transaction, rolling back on any failure, and errors go through fail, which logs the full
 * reason and shows a fixed text for permission refusals. The strip builds each dialog on the
 * stack, runs exec only after its load succeeds (To Do has no load step), and a refill picked in
 * Rx history is passed on to open_new_rx.
 */
#include "rx/chart_windows_unit.h"

#include "billing/billing_unit.h"
#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_recognizers.h"
#include "rx/rx_page_unit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// The single text shown in place of any reason that is_permission_refusal recognises, so the
// refusal wording from the database is logged but never shown to the user.
const QString permission_text = QStringLiteral("You do not have permission for this option.");

// Writes to the program log only when program_logs returns one; without a log the error text is
// dropped.
void log_error(const QString& text) {
    if (Tlogs* logs = program_logs())
        logs->write_log(text, log_type::error);
}

// The common failure path for loads and saves with no special wording: the full reason always goes
// to the log, while the user sees either permission_text or the reason itself.
void fail(const QString& reason) {
    log_error(reason);
    show_error(is_permission_refusal(reason) ? permission_text : reason);
}

// Every button gets an object name so tests and style sheets can find it by name; several dialogs
// reuse the same names, such as "Button_close".
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* push = new QPushButton(caption, parent);
    push->setObjectName(QLatin1String(name));
    return push;
}

// Splits on Windows, Unix or old Mac line ends and drops lines that are empty or only whitespace,
// keeping each kept line untrimmed; for example "a\r\n\r\n b" gives "a" and " b".
QStringList lines_of(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

// Item texts in the list's current row order; for the sorted allergy lists that means sorted
// order, not the order the entries were added.
QStringList entries(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// True when the system has at least one handwriting recogniser, or when the first command-line
// argument is exactly "PILOTS"; the dialogs use it to size pen fields and to show the clear
// buttons and the Ink switch.
bool pen_switch_available() {
    const QStringList arguments = QCoreApplication::arguments();
    return ink::Recognizers::system().count() > 0 ||
           (arguments.size() > 1 && arguments.at(1) == QLatin1String("PILOTS"));
}

// An invalid date-time gives an empty string rather than locale text, so a missing date column
// shows as blank.
QString short_date(const QDateTime& moment) {
    return moment.isValid() ? QLocale().toString(moment.date(), QLocale::ShortFormat) : QString();
}

// Locale short date and time; unlike short_date it does not check validity first.
QString date_time_text(const QDateTime& moment) {
    return QLocale().toString(moment, QLocale::ShortFormat);
}

} // namespace

// First and middle names are joined and trimmed before the last name is added, so an empty middle
// name leaves no double space: "Ann", "" and "Lee" give "Ann Lee".
QString rx_patient_name(const Tpatient& patient) {
    return (patient.first_name + QLatin1Char(' ') + patient.middle_name).trimmed() +
           QLatin1Char(' ') + patient.last_name;
}

// The strip's Rx line. A failed query returns the reason itself, or a short refusal text, as the
// line, so the label always shows something; only row 0 of the result is read.
QString last_rx_line(gateway_connection& database, int patient_id) {
    result_set rows;
    QString reason;
    if (!database.open_query(sp_rx_select_last_rx_date_call(patient_id), rows,
                             unable_to(QStringLiteral("load Rx information")), reason)) {
        log_error(reason);
        return is_permission_refusal(reason) ? QStringLiteral("no access to Rx") : reason;
    }
    if (rows.empty())
        return QStringLiteral("Has no Rx History");
    return QStringLiteral("Last Rx: ") +
           short_date(rows.value(0, QStringLiteral("_date")).toDateTime());
}

// Same pattern as last_rx_line for the diagnosis line, adding row 0's ICD info after the date, as
// in "Last Dx: <date>  ICD: <icd_info>".
QString last_dx_line(gateway_connection& database, int patient_id) {
    result_set rows;
    QString reason;
    if (!database.open_query(sp_dx_select_last_dx_info_call(patient_id), rows,
                             unable_to(QStringLiteral("load Dx information")), reason)) {
        log_error(reason);
        return is_permission_refusal(reason) ? QStringLiteral("no access to Dx History") : reason;
    }
    if (rows.empty())
        return QStringLiteral("Has no Dx History");
    return QStringLiteral("Last Dx: ") +
           short_date(rows.value(0, QStringLiteral("start_time")).toDateTime()) +
           QStringLiteral("  ICD: ") + rows.value(0, QStringLiteral("icd_info")).toString();
}

// Allergies ----------------------------------------------------------------------------------

TForm_allergies::TForm_allergies(gateway_connection& database, int patient_id,
                                 const QString& patient_name, QWidget* parent)
    : QDialog(parent), database_(database), patient_id_(patient_id) {
    // Builds three identical groups for allergies, medicines and problems in one loop. The index 0
    // to 2 ties together lists, fields, add_buttons and delete_buttons, and add_entry, load and
    // save use the same index to tell the lists apart.
    setObjectName(QStringLiteral("Form_allergies"));
    setWindowTitle(QStringLiteral("Allergies and History:") + QLatin1Char(' ') + patient_name);
    auto* layout = new QGridLayout(this);
    const char* titles[] = {"Allergies and Adverse Reactions", "Medicines", "Problems"};
    const char* list_names[] = {"ListBox_allergies", "ListBox_medicines", "ListBox_problems"};
    const char* field_names[] = {"Ink_Input_Panel_allergy", "Ink_Input_Panel_medicine",
                                 "Ink_Input_Panel_problem"};
    // Read once: pen input makes the fields taller (44 rather than 30) and shows their clear
    // buttons.
    const bool pen = pen_switch_available();
    for (int i = 0; i < 3; ++i) {
        auto* group = new QGroupBox(QLatin1String(titles[i]), this);
        auto* box = new QGridLayout(group);
        lists[i] = new QListWidget(group);
        lists[i]->setObjectName(QLatin1String(list_names[i]));
        // Sorting is on, so an added entry takes its sorted place and save writes the lists back
        // in sorted order.
        lists[i]->setSortingEnabled(true);
        fields[i] = new ink::TInk_Input_Panel(group);
        fields[i]->setObjectName(QLatin1String(field_names[i]));
        fields[i]->setFixedHeight(pen ? 44 : 30);
        fields[i]->setFrameShape(QFrame::StyledPanel);
        fields[i]->make_recognition_field(0, 1000, QStringLiteral("DEFAULT"), false, false, 60);
        add_buttons[i] = button(group, "Button_add", QStringLiteral("Add"));
        delete_buttons[i] = button(group, "Button_delete", QStringLiteral("Delete"));
        auto* clear = ink::make_clear_button(fields[i], QStringLiteral("Button_clear"), group, 28);
        clear->setVisible(pen);
        box->addWidget(lists[i], 0, 0, 1, 4);
        box->addWidget(fields[i], 1, 0);
        box->addWidget(clear, 1, 1);
        box->addWidget(add_buttons[i], 1, 2);
        box->addWidget(delete_buttons[i], 1, 3);
        // Grid cells i/2, i%2 place the groups at (0,0), (0,1) and (1,0); the past history group
        // takes the free cell (1,1) and Dx history spans the whole of row 2.
        layout->addWidget(group, i / 2, i % 2);
        connect(add_buttons[i], &QPushButton::clicked, this, [this, i]() { add_entry(i); });
        // Deleting the current item removes it from the list. With no current item the pointer is
        // null and delete does nothing; nothing reaches the database until Save.
        connect(delete_buttons[i], &QPushButton::clicked, this,
                [this, i]() { delete lists[i]->currentItem(); });
        // Double-clicking copies an entry into the field for editing; the old entry stays in the
        // list until it is deleted.
        connect(lists[i], &QListWidget::itemDoubleClicked, this,
                [this, i](QListWidgetItem* item) { fields[i]->set_text(item->text()); });
    }
    auto* history = new QGroupBox(QStringLiteral("Past Medical History"), this);
    auto* history_layout = new QVBoxLayout(history);
    Memo_past_history = new QPlainTextEdit(history);
    Memo_past_history->setObjectName(QStringLiteral("Memo_past_history"));
    // Past medical history is shown read-only and is not written by save.
    Memo_past_history->setReadOnly(true);
    history_layout->addWidget(Memo_past_history);
    layout->addWidget(history, 1, 1);
    auto* dx = new QGroupBox(QStringLiteral("Dx History"), this);
    auto* dx_layout = new QVBoxLayout(dx);
    Grid_dx = new QTableWidget(dx);
    Grid_dx->setObjectName(QStringLiteral("Grid_dx"));
    Grid_dx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_dx->verticalHeader()->hide();
    Grid_dx->horizontalHeader()->setStretchLastSection(true);
    dx_layout->addWidget(Grid_dx);
    layout->addWidget(dx, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    Button_save = button(this, "Button_save", QStringLiteral("Save"));
    auto* close = button(this, "Button_close", QStringLiteral("Close"));
    buttons->addStretch();
    buttons->addWidget(Button_save);
    buttons->addWidget(close);
    layout->addLayout(buttons, 3, 0, 1, 2);
    // The dialog closes only when the write succeeded; on failure it stays open with the edited
    // lists intact.
    connect(Button_save, &QPushButton::clicked, this, [this]() {
        if (save())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(860, 700);
}

// Waits for recognition to finish so recent pen strokes are included. It adds the trimmed text
// only when non-empty, then clears the field either way, so a blank entry is simply discarded.
void TForm_allergies::add_entry(int list) {
    fields[list]->wait_for_recognition();
    const QString text = fields[list]->get_text().trimmed();
    if (!text.isEmpty())
        lists[list]->addItem(text);
    fields[list]->clear_content(true);
}

// Fills the three lists from row 0's line-separated columns; with no row the lists are emptied and
// the history memo is left unchanged. A failed first query returns false, so the strip never opens
// the dialog.
bool TForm_allergies::load() {
    result_set rows;
    QString reason;
    if (!database_.open_query(
            sp_patient_select_info_to_pn_call(patient_id_), rows,
            QStringLiteral(
                "Unabled to load the information of Allergies and Medicines.\r\nReason: "),
            reason)) {
        fail(reason);
        return false;
    }
    // Column order matches the lists' index order 0 to 2.
    const char* columns[] = {"allergies", "medicines", "p_problems"};
    for (int i = 0; i < 3; ++i) {
        lists[i]->clear();
        if (!rows.empty())
            lists[i]->addItems(lines_of(rows.value(0, QLatin1String(columns[i])).toString()));
    }
    if (!rows.empty())
        Memo_past_history->setPlainText(
            rows.value(0, QStringLiteral("past_medical_history")).toString());
    // A failed Dx history query is reported but not fatal: the grid is still set up and load
    // returns true, so the dialog still opens for editing.
    result_set dx;
    if (!database_.open_query(sp_dx_select_icd_info_history_call(patient_id_), dx,
                              unable_to(QStringLiteral("show Dx History")), reason)) {
        log_error(reason);
        show_error(
            is_permission_refusal(reason)
                ? QStringLiteral("You do not have permission for this option. See Dx History")
                : reason);
    }
    Grid_dx->setColumnCount(2);
    Grid_dx->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Info")});
    // The row count comes from dx, so with zero rows the grid shows only its two headers.
    Grid_dx->setRowCount(dx.row_count());
    for (int row = 0; row < dx.row_count(); ++row) {
        Grid_dx->setItem(row, 0,
                         new QTableWidgetItem(
                             short_date(dx.value(row, QStringLiteral("closed_at")).toDateTime())));
        Grid_dx->setItem(
            row, 1, new QTableWidgetItem(dx.value(row, QStringLiteral("icd_info")).toString()));
    }
    return true;
}

// All three lists are written by one procedure inside a transaction. The || chain stops at the
// first failing step (start, run or commit), then rolls back and reports the reason; saved_ is set
// only on success.
bool TForm_allergies::save() {
    QString reason;
    if (!database_.start_transaction(reason) ||
        !database_.run_procedure(sp_patient_update_info_from_pn_call(patient_id_, entries(lists[0]),
                                                                     entries(lists[1]),
                                                                     entries(lists[2])),
                                 unable_to(QStringLiteral("update information")), reason) ||
        !database_.commit_transaction(reason)) {
        database_.rollback_transaction();
        fail(reason);
        return false;
    }
    saved_ = true;
    return true;
}

// Rx history ---------------------------------------------------------------------------------

TForm_rx_history::TForm_rx_history(const rx_window_context& context, const QString& patient_name,
                                   QWidget* parent)
    : QDialog(parent), context_(context), patient_name_(patient_name) {
    // The two function members get working defaults here. The PDF chooser leaves the overwrite
    // question to Button_export_pdfClick. Printing goes to the configured Rx printer, or "Default"
    // when there is no configuration.
    setObjectName(QStringLiteral("Form_rx_history"));
    setWindowTitle(QStringLiteral("Rx History of : ") + patient_name);
    // DontConfirmOverwrite stops the file dialog from asking about replacing a file, because
    // Button_export_pdfClick asks that itself; without it the user would be asked twice.
    choose_pdf_file = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save the Prescription"), proposed,
                                            QStringLiteral("PDF files (*.PDF)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    print_prescription = [this](const TPrescription& rx, bool choose, QString& printer,
                                QString& reason) {
        return print_prescription_page(
            rx, context_.cfg ? context_.cfg->rx_printer_name : QStringLiteral("Default"), choose,
            this, printer, reason);
    };
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    ListBox_dates = new QListWidget(this);
    ListBox_dates->setObjectName(QStringLiteral("ListBox_dates"));
    ListBox_dates->setFixedWidth(200);
    // The selected row: bold, two points larger, black on white.
    QFont selected = ListBox_dates->font();
    ListBox_dates->setStyleSheet(
        QStringLiteral("QListWidget::item:selected { background: white; color: black; "
                       "font-weight: bold; font-size: %1pt; }")
            .arg(selected.pointSize() + 2));
    left->addWidget(ListBox_dates, 1);
    Button_print = button(this, "Button_print", QStringLiteral("Print"));
    Button_optional_print = button(this, "Button_optional_print", QStringLiteral("Optional Print"));
    Button_export_pdf = button(this, "Button_export_pdf", QStringLiteral("Export as PDF"));
    Button_flag = button(this, "Button_flag", QStringLiteral("Flag/Unflag"));
    Button_refill = button(this, "Button_refill", QStringLiteral("Refill"));
    auto* close = button(this, "Button_close", QStringLiteral("Close"));
    for (QPushButton* push : {Button_print, Button_optional_print, Button_export_pdf, Button_flag,
                              Button_refill, close})
        left->addWidget(push);
    layout->addLayout(left);
    auto* scroll = new QScrollArea(this);
    // The page sits centred on a dark background, so its edges stand out in the scroll area.
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setAlignment(Qt::AlignCenter);
    Image_page = new QLabel(scroll);
    Image_page->setObjectName(QStringLiteral("Image_page"));
    scroll->setWidget(Image_page);
    layout->addWidget(scroll, 1);
    // Choosing a date loads and renders that prescription. load_list blocks this signal while it
    // rebuilds the list and calls show_row itself once.
    connect(ListBox_dates, &QListWidget::currentRowChanged, this,
            [this](int row) { show_row(row); });
    connect(Button_print, &QPushButton::clicked, this, [this]() { print(false); });
    connect(Button_optional_print, &QPushButton::clicked, this, [this]() { print(true); });
    connect(Button_export_pdf, &QPushButton::clicked, this,
            &TForm_rx_history::Button_export_pdfClick);
    connect(Button_flag, &QPushButton::clicked, this, &TForm_rx_history::Button_flagClick);
    connect(Button_refill, &QPushButton::clicked, this, &TForm_rx_history::Button_refillClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 700);
}

// With keep_rx_id 0 this is a fresh load that selects the first row. A non-zero id (after
// flagging) selects that prescription again and warns when it is gone. rows_ is replaced only
// after a successful query, so a failed refresh keeps the previous list.
bool TForm_rx_history::load_list(int keep_rx_id) {
    QString reason;
    result_set rows;
    if (!context_.database->open_query(
            sp_rx_select_history_call(context_.patient.patient_id), rows,
            keep_rx_id ? unable_to(QStringLiteral("show refresh the information"))
                       : unable_to(QStringLiteral("show Rx History")),
            reason)) {
        fail(reason);
        return false;
    }
    rows_ = rows;
    // Without the blocker, clear, addItem and setCurrentRow would each fire currentRowChanged and
    // reload a page from the database.
    const QSignalBlocker block(ListBox_dates);
    ListBox_dates->clear();
    int keep_row = -1;
    for (int row = 0; row < rows_.row_count(); ++row) {
        auto* item = new QListWidgetItem(
            date_time_text(rows_.value(row, QStringLiteral("_date")).toDateTime()));
        // Flagged prescriptions stand out in red.
        if (rows_.value(row, QStringLiteral("status")).toInt() == 1)
            item->setForeground(Qt::red);
        ListBox_dates->addItem(item);
        if (rows_.value(row, QStringLiteral("rx_id")).toInt() == keep_rx_id)
            keep_row = row;
    }
    // When the kept prescription is missing, the rebuilt list has no row selected here and false
    // is returned.
    if (keep_rx_id && keep_row < 0) {
        show_warning(QStringLiteral("Pescription not found."));
        return false;
    }
    // The kept row wins, otherwise the first row, otherwise -1. For example three rows and
    // keep_rx_id 0 give row 0, while an empty history gives -1, which show_row treats as just
    // clearing the page.
    const int row = keep_row >= 0 ? keep_row : (rows_.row_count() > 0 ? 0 : -1);
    ListBox_dates->setCurrentRow(row);
    show_row(row);
    return true;
}

// Clears the page first, so any failure leaves it blank. It loads the detail by the row's rx_id
// into shown_ and renders it; shown_ is the prescription that print, export and refill act on.
bool TForm_rx_history::show_row(int row) {
    Image_page->clear();
    if (row < 0 || row >= rows_.row_count())
        return false;
    result_set detail;
    QString reason;
    if (!context_.database->open_query(
            sp_rx_get_detail_call(rows_.value(row, QStringLiteral("rx_id")).toInt()), detail,
            unable_to(QStringLiteral("load then Prescription information")), reason)) {
        fail(reason);
        return false;
    }
    if (detail.empty()) {
        show_warning(QStringLiteral("Detail information not found."));
        return false;
    }
    // Page geometry and the doctor-info setting come from the configuration, with defaults of
    // rx_page_geometry() and true when there is none.
    shown_.page =
        context_.cfg ? rx_page_geometry::from_configuration(*context_.cfg) : rx_page_geometry();
    shown_.show_doctor_info = context_.cfg ? context_.cfg->show_doctor_info_in_rx : true;
    if (!shown_.load(detail, 0, reason, context_.cfg ? context_.cfg->application_ink_pure : true)) {
        fail(reason);
        return false;
    }
    // Rendered at 96 dots per inch; the label is resized to the image so the scroll area can
    // scroll a page larger than the window.
    const QImage page = render_prescription(shown_, 96, {true, false});
    Image_page->setPixmap(QPixmap::fromImage(page));
    Image_page->resize(page.size());
    return true;
}

// Toggles the status: 1 (shown in red) becomes 0 and any other value becomes 1. The change is
// committed in its own transaction, and the list is then reloaded with the same prescription kept
// selected.
bool TForm_rx_history::Button_flagClick() {
    const int row = ListBox_dates->currentRow();
    if (row < 0 || row >= rows_.row_count())
        return false;
    const int rx_id = rows_.value(row, QStringLiteral("rx_id")).toInt();
    const int status = rows_.value(row, QStringLiteral("status")).toInt() == 1 ? 0 : 1;
    QString reason;
    if (!context_.database->start_transaction(reason) ||
        !context_.database->run_procedure(sp_rx_set_status_call(rx_id, status),
                                          unable_to(QStringLiteral("set the Rx status")), reason) ||
        !context_.database->commit_transaction(reason)) {
        context_.database->rollback_transaction();
        fail(reason);
        return false;
    }
    return load_list(rx_id);
}

// Keeps a copy of the shown prescription and closes the dialog as accepted; the strip reads
// refill() after exec returns. Nothing happens when no date is selected.
void TForm_rx_history::Button_refillClick() {
    if (ListBox_dates->currentRow() < 0)
        return;
    refill_ = shown_;
    accept();
}

// Prints shown_ through the hook; Optional Print passes true so the printer dialog appears first.
// A failure with an empty reason means the printer dialog was cancelled, so nothing is shown.
bool TForm_rx_history::print(bool choose_printer) {
    if (ListBox_dates->currentRow() < 0)
        return false;
    QString printer;
    QString reason;
    if (!print_prescription(shown_, choose_printer, printer, reason)) {
        if (!reason.isEmpty()) {
            log_error(reason);
            show_error(
                QStringLiteral("Unable to print Prescription.\r\nPrescription sent to printer (") +
                printer + QStringLiteral(")") + QStringLiteral("\r\nReason: ") + reason);
        }
        return false;
    }
    show_information(QStringLiteral("Prescription sent to printer (") + printer +
                     QStringLiteral(")"));
    return true;
}

// Proposes a file in the configured PDF folder, or the home folder when none is set. The base name
// is the patient's name with spaces turned into underscores plus "_copy", so "Ann Lee" gives
// "Ann_Lee_copy", passed to rx_pdf_file_name with the prescription date.
bool TForm_rx_history::Button_export_pdfClick() {
    if (ListBox_dates->currentRow() < 0)
        return false;
    const QString folder = context_.cfg ? context_.cfg->rx_save_as_pdf_folder : QString();
    QString name = patient_name_;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString proposed =
        QDir(folder.isEmpty() ? QDir::homePath() : folder)
            .filePath(rx_pdf_file_name(name + QStringLiteral("_copy"), shown_.rx_date));
    const QString file = choose_pdf_file(proposed);
    // An empty file name means the file dialog was cancelled.
    if (file.isEmpty())
        return false;
    // Overwriting needs an explicit yes; any other answer ends the export without writing.
    if (QFileInfo::exists(file) &&
        messages().ask(file + QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!write_prescription_pdf(shown_, file, {true, false}, reason)) {
        // The writer's "Error saving Doc." wording is swapped for "Error Printing Doc." before the
        // reason is logged and shown.
        reason.replace(QStringLiteral("Error saving Doc."), QStringLiteral("Error Printing Doc."));
        log_error(reason);
        show_error(QStringLiteral("Unable to save prescription.\r\nReason: ") + reason);
        return false;
    }
    show_information(QStringLiteral("Rx saved as file."));
    return true;
}

// Dx history ---------------------------------------------------------------------------------

TForm_dx_history::TForm_dx_history(gateway_connection& database, const Tpatient& patient,
                                   QWidget* parent)
    : QDialog(parent), database_(database), patient_id_(patient.patient_id) {
    // Shows the patient's name and date of birth over a list of visit dates, with the selected
    // visit's ICD text and bill text on the right.
    setObjectName(QStringLiteral("Form_dx_history"));
    setWindowTitle(QStringLiteral("Dx History"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Name: ") + rx_patient_name(patient) +
                                QStringLiteral("   DOB: ") +
                                QLocale().toString(patient.dob, QLocale::ShortFormat),
                            this);
    name->setObjectName(QStringLiteral("Label_name"));
    layout->addWidget(name);
    auto* body = new QHBoxLayout;
    ListBox_dates = new QListWidget(this);
    ListBox_dates->setObjectName(QStringLiteral("ListBox_dates"));
    ListBox_dates->setFixedWidth(180);
    body->addWidget(ListBox_dates);
    auto* right = new QVBoxLayout;
    Label_icd = new QLabel(this);
    Label_icd->setObjectName(QStringLiteral("Label_icd"));
    Memo_bill = new QPlainTextEdit(this);
    Memo_bill->setObjectName(QStringLiteral("Memo_bill"));
    Memo_bill->setReadOnly(true);
    right->addWidget(Label_icd);
    right->addWidget(Memo_bill, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);
    auto* close = button(this, "Button_close", QStringLiteral("Close"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox_dates, &QListWidget::currentRowChanged, this,
            [this](int row) { show_row(row); });
    resize(720, 520);
}

// Queries straight into rows_ and lists each row's start time. It selects and shows the first row
// with signals blocked, and returns true even with no rows, so the dialog can open empty.
bool TForm_dx_history::load() {
    QString reason;
    if (!database_.open_query(sp_dx_show_history_by_patient_call(patient_id_), rows_,
                              unable_to(QStringLiteral("load the Dx History")), reason)) {
        fail(reason);
        return false;
    }
    const QSignalBlocker block(ListBox_dates);
    ListBox_dates->clear();
    for (int row = 0; row < rows_.row_count(); ++row)
        ListBox_dates->addItem(
            date_time_text(rows_.value(row, QStringLiteral("start_time")).toDateTime()));
    if (rows_.row_count() > 0) {
        ListBox_dates->setCurrentRow(0);
        show_row(0);
    }
    return true;
}

// Clears the ICD label and bill text first, so a failure leaves them empty. Both come from
// read_billing_detail for the row's bill_id in dx_history mode.
bool TForm_dx_history::show_row(int row) {
    Memo_bill->clear();
    Label_icd->clear();
    if (row < 0 || row >= rows_.row_count())
        return false;
    TBill bill;
    billing_detail detail;
    QString reason;
    if (!read_billing_detail(database_, rows_.value(row, QStringLiteral("bill_id")).toInt(),
                             patient_id_, detail_mode::dx_history, bill, detail, reason)) {
        fail(reason);
        return false;
    }
    Memo_bill->setPlainText(detail.text);
    Label_icd->setText(detail.icd_text);
    return true;
}

// To Do --------------------------------------------------------------------------------------

TForm_to_do::TForm_to_do(gateway_connection& database, const TCFG* cfg, int patient_id,
                         const QString& patient_name, const QDate& date, QWidget* parent)
    : QDialog(parent), database_(database), cfg_(cfg), patient_id_(patient_id) {
    // The caption adds " / date" only when the date is valid. The Ink switch starts checked and
    // the note starts as an ink field; without pen input the switch is hidden, so the note stays
    // ink.
    setObjectName(QStringLiteral("Form_to_do"));
    setWindowTitle(QStringLiteral("To Do"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* name = new QLabel(date.isValid() ? patient_name + QStringLiteral(" / ") +
                                                 QLocale().toString(date, QLocale::ShortFormat)
                                           : patient_name,
                            this);
    name->setObjectName(QStringLiteral("Label_patient"));
    CheckBox_ink = new QCheckBox(QStringLiteral("Ink"), this);
    CheckBox_ink->setObjectName(QStringLiteral("CheckBox_ink"));
    CheckBox_ink->setChecked(true);
    CheckBox_ink->setVisible(pen_switch_available());
    head->addWidget(name, 1);
    head->addWidget(CheckBox_ink);
    layout->addLayout(head);
    Ink_Input_Panel_note = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_note->setObjectName(QStringLiteral("Ink_Input_Panel_note"));
    Ink_Input_Panel_note->setMinimumSize(520, 220);
    Ink_Input_Panel_note->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(Ink_Input_Panel_note, 1);
    auto* buttons = new QHBoxLayout;
    auto* clear = button(this, "Button_clear", QStringLiteral("Clear"));
    Button_save = button(this, "Button_save", QStringLiteral("Save"));
    auto* close = button(this, "Button_close", QStringLiteral("Close"));
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(Button_save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    set_note_kind(true);
    connect(clear, &QPushButton::clicked, this,
            [this]() { Ink_Input_Panel_note->clear_content(true); });
    connect(Button_save, &QPushButton::clicked, this, [this]() {
        if (save())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Asks before switching throws away a written note. On any answer but yes, the checkbox is put
    // back with switching_ set, because setChecked fires toggled again and would otherwise ask a
    // second time.
    connect(CheckBox_ink, &QCheckBox::toggled, this, [this](bool on) {
        if (switching_)
            return;
        if (Ink_Input_Panel_note->has_content() &&
            messages().ask(QStringLiteral("You will lost the current information in the note.\r\n"
                                          "Do you want to continue?"),
                           Question::yes_no) != Answer::yes) {
            switching_ = true;
            CheckBox_ink->setChecked(!on);
            switching_ = false;
            return;
        }
        set_note_kind(on);
    });
}

// clear_fields runs first, so switching kind discards the old field and its content. An ink field
// takes the configured pen width and pressure setting only when there is a configuration.
void TForm_to_do::set_note_kind(bool ink) {
    Ink_Input_Panel_note->clear_fields();
    if (ink) {
        Ink_Input_Panel_note->make_ink_field(false, 100);
        if (cfg_) {
            Ink_Input_Panel_note->set_pen_width(cfg_->pen_size);
            Ink_Input_Panel_note->set_ignore_pressure(cfg_->pen_ignore_presure);
        }
    } else {
        Ink_Input_Panel_note->make_recognition_field(2, 1000, QStringLiteral("DEFAULT"), false,
                                                     true, 4000);
    }
}

// The note kind is read from the panel, not from the checkbox. In text mode it waits for
// recognition so the last strokes count, and an empty note is refused before anything is written.
bool TForm_to_do::save() {
    const bool ink = Ink_Input_Panel_note->kind() == ink::InputKind::ink;
    if (!ink)
        Ink_Input_Panel_note->wait_for_recognition();
    if (!Ink_Input_Panel_note->has_content()) {
        show_warning(QStringLiteral("Please write the note."));
        return false;
    }
    QByteArray payload;
    QString text;
    if (ink) {
        const ink::Ink& strokes = Ink_Input_Panel_note->get_ink();
        // Ink is stored as a stroke stream when there is no configuration, the configuration is
        // ink-pure, or save_ink_as is 1; otherwise as a JPEG at maximum compression. For example,
        // a non-pure configuration with save_ink_as 2 stores a JPEG.
        const bool as_isf = !cfg_ || cfg_->application_ink_pure || cfg_->save_ink_as == 1;
        payload =
            ink::byte_array_of(as_isf ? ink::ink_to_stream(strokes)
                                      : ink::ink_to_jpeg(strokes, ink::CompressionCode::maximum));
        // The handwriting is kept with what the recogniser reads of it.
        if (const auto engine = ink::Recognizers::system().default_recognizer())
            text = QString::fromStdString(
                engine->recognize(strokes, ink::RecognitionSettings{}).text());
    } else {
        text = Ink_Input_Panel_note->get_text().trimmed();
    }
    QString reason;
    const bool saved = database_.run_procedure(
        sp_todo_save_note_call(patient_id_, ink, text),
        unable_to(QStringLiteral("save the consult todo")), reason,
        [&](const result_set& outputs) -> std::optional<procedure_call> {
            if (!ink)
                return std::nullopt;
            return sp_todo_save_note_ink_call(outputs.value(0, QStringLiteral("to_do_id")).toInt(),
                                              payload);
        });
    if (!saved) {
        fail(reason);
        return false;
    }
    show_information(QStringLiteral("\"To Do\" saved."));
    return true;
}

// To-do list ---------------------------------------------------------------------------------

TTo_do_panel::TTo_do_panel(QWidget* parent) : QWidget(parent) {
    // A grid of to-dos on the left, and the selected one's patient and note on the right. Open and
    // a double-click both emit open_patient for the selected row, and emit nothing when no row
    // gives a patient id.
    setObjectName(QStringLiteral("To_do_panel"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    Grid_to_do = new QTableWidget(this);
    Grid_to_do->setObjectName(QStringLiteral("Grid_to_do"));
    Grid_to_do->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_to_do->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_to_do->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_to_do->verticalHeader()->hide();
    Grid_to_do->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(Grid_to_do, 1);
    auto* buttons = new QHBoxLayout;
    Button_refresh = button(this, "Button_refresh", QStringLiteral("Refresh"));
    Button_delete = button(this, "Button_delete", QStringLiteral("&Delete"));
    Button_open = button(this, "Button_open", QStringLiteral("&Go to the Patient's File"));
    Button_open_editor = button(this, "Button_open_editor", QStringLiteral("Open Editor"));
    buttons->addWidget(Button_refresh);
    buttons->addWidget(Button_delete);
    buttons->addStretch();
    buttons->addWidget(Button_open_editor);
    buttons->addWidget(Button_open);
    left->addLayout(buttons);
    layout->addLayout(left, 2);
    auto* right = new QVBoxLayout;
    Label_patient = new QLabel(QStringLiteral("Patient Name:"), this);
    Label_patient->setObjectName(QStringLiteral("Label_patient"));
    Ink_view_note = new ink::TInk_view_panel(this);
    Ink_view_note->setObjectName(QStringLiteral("Ink_view_note"));
    Ink_view_note->setMinimumSize(420, 260);
    right->addWidget(Label_patient);
    right->addWidget(Ink_view_note, 1);
    layout->addLayout(right, 3);
    connect(Button_refresh, &QPushButton::clicked, this, &TTo_do_panel::load_list);
    connect(Button_delete, &QPushButton::clicked, this, &TTo_do_panel::Button_deleteClick);
    connect(Grid_to_do, &QTableWidget::currentCellChanged, this,
            [this](int row) { show_row(row); });
    auto open = [this]() {
        if (const int patient_id = current_patient_id())
            emit open_patient(patient_id);
    };
    connect(Button_open, &QPushButton::clicked, this, open);
    connect(Grid_to_do, &QTableWidget::cellDoubleClicked, this, open);
}

// The panel does nothing until a database is set here: load_list returns false while database_ is
// null. ink_pure_ decides how stored ink images are shown.
void TTo_do_panel::set_database(gateway_connection& database, bool ink_pure) {
    database_ = &database;
    ink_pure_ = ink_pure;
    load_list();
}

// Queries straight into rows_, then rebuilds the grid with signals blocked. The first row is set
// current and shown explicitly, because the blocked signal would not call show_row.
bool TTo_do_panel::load_list() {
    if (!database_)
        return false;
    QString reason;
    if (!database_->open_query(sp_todo_load_list_call(), rows_,
                               unable_to(QStringLiteral("show consult todo")), reason)) {
        fail(reason);
        return false;
    }
    const QSignalBlocker block(Grid_to_do);
    Grid_to_do->clear();
    Grid_to_do->setColumnCount(3);
    Grid_to_do->setHorizontalHeaderLabels(
        {QStringLiteral("Date"), QStringLiteral("Last Name"), QStringLiteral("First Name")});
    Grid_to_do->setRowCount(rows_.row_count());
    for (int row = 0; row < rows_.row_count(); ++row) {
        Grid_to_do->setItem(row, 0,
                            new QTableWidgetItem(date_time_text(
                                rows_.value(row, QStringLiteral("_date_time")).toDateTime())));
        Grid_to_do->setItem(
            row, 1, new QTableWidgetItem(rows_.value(row, QStringLiteral("last_name")).toString()));
        Grid_to_do->setItem(
            row, 2,
            new QTableWidgetItem(rows_.value(row, QStringLiteral("first_name")).toString()));
    }
    Grid_to_do->setColumnWidth(0, 150);
    if (rows_.row_count() > 0)
        Grid_to_do->setCurrentCell(0, 0);
    show_row(rows_.row_count() > 0 ? 0 : -1);
    return true;
}

// Resets the view and the name label before loading, so a failure leaves them empty. It loads the
// detail by to_do_id, and messages from the view are logged rather than shown.
bool TTo_do_panel::show_row(int row) {
    Ink_view_note->clear_view();
    Label_patient->setText(QStringLiteral("Patient Name:"));
    if (row < 0 || row >= rows_.row_count())
        return false;
    result_set detail;
    QString reason;
    if (!database_->open_query(
            sp_todo_load_detail_call(rows_.value(row, QStringLiteral("to_do_id")).toInt()), detail,
            unable_to(QStringLiteral("show consult todo")), reason)) {
        fail(reason);
        return false;
    }
    QString message;
    if (detail.empty()) {
        Ink_view_note->show_text(QStringLiteral("detail information not found."), message);
        return false;
    }
    Label_patient->setText(
        QStringLiteral("Patient Name: ") + detail.value(0, QStringLiteral("last_name")).toString() +
        QStringLiteral(", ") + detail.value(0, QStringLiteral("first_name")).toString());
    const QByteArray image = detail.value(0, QStringLiteral("_image")).toByteArray();
    // Ink notes with an image are drawn as strokes when the panel is ink-pure or the bytes are not
    // a JPEG; a JPEG is shown as a picture. This mirrors the two formats TForm_to_do::save can
    // write. Anything else shows the stored text.
    if (detail.value(0, QStringLiteral("ink")).toInt() == 1 && !image.isEmpty()) {
        const auto bytes = ink::bytes_of(image);
        if (ink_pure_ || !ink::is_jpeg(bytes))
            Ink_view_note->show_ink(bytes, message);
        else
            Ink_view_note->show_picture(ink::jpeg_to_bitmap(bytes), false, message);
    } else {
        Ink_view_note->show_text(detail.value(0, QStringLiteral("_text")).toString(), message);
    }
    if (!message.isEmpty())
        log_error(message);
    return true;
}

// Returns 0 when no valid row is selected; callers treat 0 as "none".
int TTo_do_panel::current_to_do_id() const {
    const int row = Grid_to_do->currentRow();
    if (row < 0 || row >= rows_.row_count())
        return 0;
    return rows_.value(row, QStringLiteral("to_do_id")).toInt();
}

int TTo_do_panel::current_patient_id() const {
    const int row = Grid_to_do->currentRow();
    if (row < 0 || row >= rows_.row_count())
        return 0;
    return rows_.value(row, QStringLiteral("patient_id")).toInt();
}

// Needs a selected row and a yes to the question. The delete runs without a transaction, and the
// reload afterwards selects the first row again.
bool TTo_do_panel::Button_deleteClick() {
    const int row = Grid_to_do->currentRow();
    if (row < 0 || row >= rows_.row_count()) {
        show_warning(QStringLiteral("Please select a consult todo."));
        return false;
    }
    if (messages().ask(QStringLiteral("Do you want to delete the consult information?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!database_->run_procedure(
            sp_todo_del_call(rows_.value(row, QStringLiteral("to_do_id")).toInt()),
            unable_to(QStringLiteral("delete the consult todo")), reason)) {
        fail(reason);
        return false;
    }
    return load_list();
}

// The progress-notes strip -------------------------------------------------------------------

TRx_chart_strip::TRx_chart_strip(const rx_window_context& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    // Two labels for the last Rx and Dx and five buttons in a row. load_lines runs at the end, so
    // the labels are filled as soon as the strip is created.
    setObjectName(QStringLiteral("Rx_chart_strip"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 4);
    Label_last_rx = new QLabel(this);
    Label_last_rx->setObjectName(QStringLiteral("Label_last_rx"));
    Label_last_dx = new QLabel(this);
    Label_last_dx->setObjectName(QStringLiteral("Label_last_dx"));
    Label_last_dx->setWordWrap(true);
    outer->addWidget(Label_last_rx);
    outer->addWidget(Label_last_dx);
    auto* layout = new QHBoxLayout;
    outer->addLayout(layout);
    Button_new_rx = button(this, "Button_new_rx", QStringLiteral("New Rx"));
    Button_rx_history = button(this, "Button_rx_history", QStringLiteral("Rx History"));
    Button_dx_history = button(this, "Button_dx_history", QStringLiteral("Dx History"));
    Button_allergies = button(this, "Button_allergies", QStringLiteral("Allerg/Hist"));
    Button_to_do = button(this, "Button_to_do", QStringLiteral("To Do"));
    for (QPushButton* push :
         {Button_new_rx, Button_rx_history, Button_dx_history, Button_allergies, Button_to_do})
        layout->addWidget(push);
    connect(Button_new_rx, &QPushButton::clicked, this, [this]() { open_new_rx(); });
    connect(Button_rx_history, &QPushButton::clicked, this, &TRx_chart_strip::open_rx_history);
    connect(Button_dx_history, &QPushButton::clicked, this, &TRx_chart_strip::open_dx_history);
    connect(Button_allergies, &QPushButton::clicked, this, &TRx_chart_strip::open_allergies);
    connect(Button_to_do, &QPushButton::clicked, this, &TRx_chart_strip::open_to_do);
    load_lines();
}

// With no database the labels keep their previous text.
void TRx_chart_strip::load_lines() {
    if (!context_.database)
        return;
    Label_last_rx->setText(last_rx_line(*context_.database, context_.patient.patient_id));
    Label_last_dx->setText(last_dx_line(*context_.database, context_.patient.patient_id));
}

// Runs the prescription window modally on the stack with the patient's caption, prefilled when
// refilling. The lines are reloaded afterwards so a newly saved Rx shows as the last one.
void TRx_chart_strip::open_new_rx(const TPrescription* refill_from) {
    TForm_rx form(context_, window());
    form.set_patient_caption(rx_patient_name(context_.patient));
    if (refill_from)
        form.prefill(*refill_from);
    form.exec();
    load_lines();
}

// The history window opens only when its list loaded. A refill picked there opens a prefilled
// prescription window after the history closes, and the lines are reloaded in every case.
void TRx_chart_strip::open_rx_history() {
    TForm_rx_history history(context_, rx_patient_name(context_.patient), window());
    if (!history.load_list())
        return;
    history.exec();
    if (history.refill())
        open_new_rx(&*history.refill());
    load_lines();
}

// Requires context_.database to be set; the dialog opens only when its history loaded.
void TRx_chart_strip::open_dx_history() {
    TForm_dx_history history(*context_.database, context_.patient, window());
    if (history.load())
        history.exec();
}

// Requires context_.database to be set; the dialog opens only when the lists loaded.
void TRx_chart_strip::open_allergies() {
    TForm_allergies allergies(*context_.database, context_.patient.patient_id,
                              rx_patient_name(context_.patient), window());
    if (allergies.load())
        allergies.exec();
}

// Has no load step; the note is captioned with today's date and saves on its own Save button.
void TRx_chart_strip::open_to_do() {
    TForm_to_do to_do(*context_.database, context_.cfg, context_.patient.patient_id,
                      rx_patient_name(context_.patient), QDate::currentDate(), window());
    to_do.exec();
}

} // namespace quillchart
