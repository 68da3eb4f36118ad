/*
 * Implements the Unsigned tab: a paged table model of documents and the panel that lists, previews
 * and acts on them. The panel builds a reader closure from its filters and hands it to
 * unsigned_list_model::open. The model reads the first page, then reads each later page after the
 * last loaded row's date-time and doc_id, either when the view scrolls to the end or when the
 * panel searches for a document. Choosing a row marks it current in the model and, unless busy_ is
 * set, loads its patient line and file into the preview. Sign, flag and delete write to the server
 * and then reread the list, with busy_ holding off preview loads while a row is reselected.
 */
#include "doctor/unsigned_documents_unit.h"

#include "common/messages_unit.h"
#include "doctor/document_preview_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "doctor/unsigned_documents_calls_unit.h"
#include "forms/form_calls_unit.h"
#include "ink/ink_functions_unit.h"
#include "patients/patient_unit.h"
#include "patients/patient_workspace_unit.h"
#include "patients/patients_panel_unit.h"
#include "patients/short_formats_unit.h"

#include <QButtonGroup>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Shown in place of any reason that is_permission_refusal recognises, so the server's own wording
// for a refused call never reaches the user.
const QString no_permission = QStringLiteral("You do not have permission for this option.");

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in one expression.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Reads a cell by column name and converts it to text, for the display columns that are plain
// strings.
QString column_text(const result_set& rows, int row, const char* column) {
    return rows.value(row, QLatin1String(column)).toString();
}

} // namespace

// The list's rows ------------------------------------------------------------------------

bool unsigned_list_model::open(page_reader reader, QString& reason) {
    // Clears any earlier list first, so a reopen never appends to rows read with an older reader
    // or older filters.
    close();
    reader_ = std::move(reader);
    // Set before the first read so that read_page is allowed to run. read_page then sets it from
    // the size of that first page.
    more_ = true;
    // On failure the list is closed again, which drops the reader and leaves more_ false, so the
    // view never asks for further pages.
    if (!read_page(reason)) {
        close();
        return false;
    }
    return true;
}

// Wrapped in a model reset so that attached views drop every row and cached index at once. It is
// also called at the start and on failure of open.
void unsigned_list_model::close() {
    beginResetModel();
    result_ = result_set();
    reader_ = nullptr;
    more_ = false;
    current_row_ = -1;
    endResetModel();
}

void unsigned_list_model::set_page_size(int rows) {
    // Keeps the request within 1 to 999 rows. For example, 0 becomes 1 and 5000 becomes 999. Since
    // read_page asks for one row more, a read is at most 1000 rows.
    page_size_ = std::clamp(rows, 1, 999);
}

bool unsigned_list_model::fetch_next_page(QString& reason) {
    // Nothing left to read counts as success. Otherwise the result is that of the read, which sets
    // more_ to false on failure.
    return !more_ || read_page(reason);
}

bool unsigned_list_model::read_page(QString& reason) {
    std::optional<unsigned_page_start> after;
    // The next page starts after the last loaded row. With no rows loaded, after stays empty and
    // the reader returns the first rows.
    const int loaded = result_.row_count();
    if (loaded > 0)
        after = unsigned_page_start{result_.value(loaded - 1, QStringLiteral("_date_time")).toDateTime(),
                                    result_.value(loaded - 1, QStringLiteral("doc_id")).toInt()};
    // One row more than a page tells whether another page follows.
    result_set page;
    // A missing reader is treated like a failed read: no more pages are offered and reason is left
    // as the caller passed it.
    if (!reader_ || !reader_(after, page_size_ + 1, page, reason)) {
        more_ = false;
        return false;
    }
    // For example, with a page size of 200 the reader is asked for 201 rows. If 201 come back, 200
    // are appended and more_ is true. If 150 come back, all 150 are appended and more_ is false.
    more_ = page.row_count() > page_size_;
    const int added = std::min(page.row_count(), page_size_);
    // An empty first page still takes this branch, so the result gets its column names even when
    // it has no rows.
    if (loaded == 0) {
        // The first page brings the column names along.
        beginResetModel();
        result_ = result_set(page.column_names());
        for (int row = 0; row < added; ++row)
            result_.append_row(page.row(row));
        endResetModel();
    } else if (added > 0) {
        // Later pages are reported as an insertion at the end, so existing indexes, the selection
        // and the current row stay valid.
        beginInsertRows({}, loaded, loaded + added - 1);
        for (int row = 0; row < added; ++row)
            result_.append_row(page.row(row));
        endInsertRows();
    }
    return true;
}

bool unsigned_list_model::canFetchMore(const QModelIndex& parent) const {
    // The list is flat, so only the root can fetch. Qt calls fetchMore while this stays true and
    // the view reaches the last row.
    return !parent.isValid() && more_;
}

void unsigned_list_model::fetchMore(const QModelIndex& parent) {
    // Qt may call this without first asking canFetchMore, so both conditions are checked again
    // here.
    if (parent.isValid() || !more_)
        return;
    QString reason;
    // Views cannot receive an error, so a failed page goes to the page_failed callback if one is
    // set. read_page has already cleared more_, so the view stops asking.
    if (!read_page(reason) && page_failed)
        page_failed(reason);
}

void unsigned_list_model::set_current_row(int row) {
    const int before = current_row_;
    // Both the row losing and the row gaining the mark are repainted, because background and font
    // depend on current_row_. Values such as -1, or rows past the end, are skipped.
    current_row_ = row;
    for (int changed : {before, row})
        if (changed >= 0 && changed < rowCount())
            emit dataChanged(index(changed, 0), index(changed, columnCount() - 1));
}

int unsigned_list_model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : result_.row_count();
}

int unsigned_list_model::columnCount(const QModelIndex& parent) const {
    // Four display columns, matching the four captions in headerData and the cases in data.
    return parent.isValid() ? 0 : 4;
}

QVariant unsigned_list_model::headerData(int section, Qt::Orientation orientation,
                                         int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Captions by section index: 0 Date, 1 Patient, 2 File, 3 Format.
    static const char* const captions[] = {"Date", "Patient", "File", "Format"};
    return section >= 0 && section < 4 ? QString::fromLatin1(captions[section]) : QVariant();
}

QVariant unsigned_list_model::data(const QModelIndex& index, int role) const {
    // Rows past the loaded count yield nothing. This covers indexes a view may still hold after a
    // reset.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: {
            const QDateTime when = result_.value(row, QStringLiteral("_date_time")).toDateTime();
            // The date and time come from the single _date_time value, each in the short formats
            // used elsewhere in the program.
            return short_date_text(when.date()) + QLatin1Char(' ') + short_time_text(when.time());
        }
        case 1:
            return column_text(result_, row, "last_name") + QStringLiteral(", ") +
                   column_text(result_, row, "first_name");
        case 2:
            return column_text(result_, row, "file_id");
        case 3:
            // Shown in upper case, which matches how show_current_row compares formats.
            return column_text(result_, row, "_format").toUpper();
        }
        return {};
    case Qt::ForegroundRole:
        // The text colour follows the row's _category through row_colour. The resulting value is
        // taken as a packed RGB.
        return QColor(QRgb(row_colour(result_.value(row, QStringLiteral("_category")).toInt())));
    case Qt::BackgroundRole:
        // The same colour as the stylesheet's selected-item background, so the current row looks
        // alike whether or not the view shows it as selected.
        return row == current_row_ ? QColor(0xBA, 0xC7, 0xC9) : QColor(Qt::white);
    case Qt::FontRole:
        if (row == current_row_) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

// The tab ----------------------------------------------------------------------------------

TUnsigned_documents_panel::TUnsigned_documents_panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_unsigned"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CheckBox_open_refresh = named(new QCheckBox(QStringLiteral("Open/Refresh"), this),
                                  "CheckBox_open_refresh");
    CheckBox_date = named(new QCheckBox(this), "CheckBox_date");
    DateTimePicker_unsigned = named(new QDateEdit(QDate::currentDate(), this),
                                    "DateTimePicker_unsigned");
    DateTimePicker_unsigned->setCalendarPopup(true);
    // Stays disabled until CheckBox_date is ticked. The toggled handler below keeps the two in
    // step.
    DateTimePicker_unsigned->setEnabled(false);
    ComboBox_own_other = named(new QComboBox(this), "ComboBox_own_other");
    ComboBox_own_other->addItems({QStringLiteral("Own patients"), QStringLiteral("Other patients")});
    SpeedButton_only_this_patient = named(
        new QToolButton(this), "SpeedButton_only_this_patient");
    SpeedButton_only_this_patient->setText(QStringLiteral("only this patient's doc."));
    SpeedButton_all_patients = named(new QToolButton(this), "SpeedButton_all_patients");
    SpeedButton_all_patients->setText(QStringLiteral("all patient's doc."));
    for (QToolButton* toggle : {SpeedButton_only_this_patient, SpeedButton_all_patients})
        toggle->setCheckable(true);
    // The button group makes the two toggles exclusive. "All" is checked to match the initial
    // patient_filter_ of 0.
    auto* toggles = new QButtonGroup(this);
    toggles->addButton(SpeedButton_only_this_patient);
    toggles->addButton(SpeedButton_all_patients);
    SpeedButton_all_patients->setChecked(true);
    top->addWidget(CheckBox_open_refresh);
    top->addWidget(CheckBox_date);
    top->addWidget(DateTimePicker_unsigned);
    top->addWidget(ComboBox_own_other);
    top->addWidget(SpeedButton_only_this_patient);
    top->addWidget(SpeedButton_all_patients);
    top->addStretch();
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    DBGrid_unsigned = named(new QTableView(splitter), "DBGrid_unsigned");
    DBGrid_unsigned->setModel(&model_);
    DBGrid_unsigned->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_unsigned->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_unsigned->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_unsigned->verticalHeader()->setVisible(false);
    DBGrid_unsigned->horizontalHeader()->setStretchLastSection(true);
    // Fixes the colour of selected cells so it matches the model's BackgroundRole for the current
    // row.
    DBGrid_unsigned->setStyleSheet(
        QStringLiteral("QTableView::item:selected { background: #BAC7C9; color: black; }"));
    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    Edit_patient_info = named(new QLineEdit(right), "Edit_patient_info");
    Edit_patient_info->setReadOnly(true);
    auto* commands = new QHBoxLayout;
    Button_print = named(new QPushButton(QStringLiteral("Print"), right), "Button_print");
    Button_sign = named(new QPushButton(QStringLiteral("Sign"), right), "Button_sign");
    ComboBox_categorize = named(new QComboBox(right), "ComboBox_categorize");
    ComboBox_categorize->addItems(unsigned_category_names());
    // No category is chosen at first, so the index is -1 and only the placeholder shows until the
    // user picks one. signed_category receives that -1 on Sign.
    ComboBox_categorize->setCurrentIndex(-1);
    ComboBox_categorize->setPlaceholderText(QStringLiteral("Categorize"));
    Button_flag = named(new QPushButton(QStringLiteral("Flag/Alert/Clear"), right), "Button_flag");
    Button_delete = named(new QPushButton(QStringLiteral("Delete"), right), "Button_delete");
    ComboBox_zoom = named(new QComboBox(right), "ComboBox_zoom");
    ComboBox_zoom->addItems({QStringLiteral("%50"), QStringLiteral("%100"), QStringLiteral("%150"),
                             QStringLiteral("Page Width"), QStringLiteral("Whole Page")});
    // Index 1 is "%100". Zoom indexes are passed as they are to preview_zoom, both here and in
    // show_current_row.
    ComboBox_zoom->setCurrentIndex(1);
    Button_chart = named(new QPushButton(QStringLiteral("Chart"), right), "Button_chart");
    ComboBox_categorize->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox_categorize->setMinimumContentsLength(10);
    ComboBox_zoom->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    commands->addWidget(Button_sign);
    commands->addWidget(ComboBox_categorize);
    commands->addWidget(Button_flag);
    commands->addWidget(Button_delete);
    commands->addStretch();
    auto* view_commands = new QHBoxLayout;
    view_commands->addWidget(Button_print);
    view_commands->addWidget(new QLabel(QStringLiteral("Zoom:"), right));
    view_commands->addWidget(ComboBox_zoom);
    view_commands->addWidget(Button_chart);
    view_commands->addStretch();
    auto* info = new QHBoxLayout;
    info->addWidget(new QLabel(QStringLiteral("Patient Info"), right));
    info->addWidget(Edit_patient_info, 1);
    right_layout->addLayout(info);
    right_layout->addLayout(commands);
    right_layout->addLayout(view_commands);
    Preview = new TDocument_preview(right);
    Preview->setObjectName(QStringLiteral("Preview_unsigned"));
    right_layout->addWidget(Preview, 1);
    splitter->addWidget(DBGrid_unsigned);
    splitter->addWidget(right);
    DBGrid_unsigned->setMinimumWidth(260);
    DBGrid_unsigned->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({360, 720});
    layout->addWidget(splitter, 1);

    // The default printer action can be replaced by assigning print_document. Button_printClick
    // calls whatever is set.
    print_document = [this] {
        const preview_document* shown = Preview->document();
        if (!shown)
            return;
        QPrinter printer;
        printer.setDocName(shown->title);
        QPrintDialog dialog(&printer, this);
        // The dialog's range runs from 1 to the preview's page tab count, and is never below 1
        // even when the preview has no tabs.
        dialog.setMinMax(1, std::max(1, Preview->TabControl_pages->count()));
        if (dialog.exec() != QDialog::Accepted)
            return;
        // A page bound of 0 means the user chose no range, so printing runs from page 1 to the
        // document's page_count.
        const int first = printer.fromPage() > 0 ? printer.fromPage() : 1;
        const int last = printer.toPage() > 0 ? printer.toPage() : shown->page_count;
        // Errors thrown while printing are shown as a warning and not passed on to the Qt event
        // loop.
        try {
            TDocument_preview::print_pages(*shown, printer, first, last);
            show_information(QStringLiteral("Document sent to printer (") + printer.printerName() +
                             QLatin1Char(')'));
        } catch (const std::exception& error) {
            show_warning(QStringLiteral("Unable to print document.\r\nDocument sent to printer (") +
                         printer.printerName() + QStringLiteral(")\r\nError: ") +
                         QString::fromUtf8(error.what()));
        }
    };

    // Pages the view fetches by scrolling report failures through the panel's page_failed, which
    // logs and warns.
    model_.page_failed = [this](const QString& reason) { page_failed(reason); };
    connect(CheckBox_open_refresh, &QCheckBox::clicked, this,
            [this] { CheckBox_open_refreshClick(); });
    // A filter change rereads the list only while Open/Refresh is checked. Otherwise the new
    // filter waits for the next open.
    const auto refresh = [this] {
        if (CheckBox_open_refresh->isChecked())
            CheckBox_open_refreshClick();
    };
    // Ticking the box turns date filtering on and enables the picker. Unticking clears the day
    // filter on the next read.
    connect(CheckBox_date, &QCheckBox::toggled, this, [this, refresh](bool on) {
        DateTimePicker_unsigned->setEnabled(on);
        refresh();
    });
    connect(DateTimePicker_unsigned, &QDateEdit::dateChanged, this, refresh);
    connect(ComboBox_own_other, &QComboBox::currentIndexChanged, this, refresh);
    // The model's current row follows the view's current row even while busy_ is set, so the bold
    // row is always correct.
    connect(DBGrid_unsigned->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                model_.set_current_row(current.row());
                // While busy_ is set the panel moves through rows without loading each one. The
                // operation that set it calls show_current_row once at the end, or restores the
                // preview itself.
                if (!busy_)
                    show_current_row();
            });
    connect(SpeedButton_only_this_patient, &QToolButton::clicked, this,
            &TUnsigned_documents_panel::Button_only_this_patientClick);
    connect(SpeedButton_all_patients, &QToolButton::clicked, this,
            &TUnsigned_documents_panel::Button_all_patientsClick);
    connect(Button_sign, &QPushButton::clicked, this, &TUnsigned_documents_panel::Button_signClick);
    connect(Button_flag, &QPushButton::clicked, this, &TUnsigned_documents_panel::Button_flagClick);
    connect(Button_delete, &QPushButton::clicked, this,
            &TUnsigned_documents_panel::Button_deleteClick);
    connect(Button_print, &QPushButton::clicked, this,
            &TUnsigned_documents_panel::Button_printClick);
    connect(Button_chart, &QPushButton::clicked, this,
            &TUnsigned_documents_panel::Button_chartClick);
    // A negative index is treated as 0 so preview_zoom always gets a valid entry.
    connect(ComboBox_zoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { Preview->set_zoom(preview_zoom(std::max(index, 0))); });
}

void TUnsigned_documents_panel::set_database(gateway_connection& database, const TUser& user,
                                             Tlogs* logs) {
    // Only the addresses are stored. The connection, user and logs must outlive the panel. Without
    // set_database, every database action returns early.
    database_ = &database;
    user_ = &user;
    logs_ = logs;
}

void TUnsigned_documents_panel::log_error(const QString& text) const {
    // Logs are optional; with none set, errors are only shown to the user.
    if (logs_)
        logs_->write_log(text, log_type::error);
}

void TUnsigned_documents_panel::show_failure(const QString& reason, bool information) {
    // information chooses an information box over a warning for ordinary reasons. Permission
    // refusals are always warnings with the fixed text.
    if (is_permission_refusal(reason))
        show_warning(no_permission);
    else if (information)
        show_information(reason);
    else
        show_warning(reason);
}

int TUnsigned_documents_panel::current_row() const {
    const QModelIndex current = DBGrid_unsigned->currentIndex();
    // -1 when the view has no current index, for example after the list is closed or when it is
    // empty.
    return current.isValid() ? current.row() : -1;
}

int TUnsigned_documents_panel::current_doc_id() const {
    const int row = current_row();
    // 0 stands for no document when no row is current.
    return row < 0 ? 0 : model_.result().value(row, QStringLiteral("doc_id")).toInt();
}

int TUnsigned_documents_panel::current_code() const {
    const int row = current_row();
    // -1 when no row is current. signed_category and next_unsigned_flag receive this value as it
    // is.
    return row < 0 ? -1 : model_.result().value(row, QStringLiteral("_category")).toInt();
}

void TUnsigned_documents_panel::close_list() {
    model_.close();
    Preview->clear();
    Edit_patient_info->clear();
}

bool TUnsigned_documents_panel::CheckBox_open_refreshClick() {
    // Always clears first, so an unchecked box, a missing database or a failed read each leave an
    // empty list and preview.
    close_list();
    if (!CheckBox_open_refresh->isChecked() || !database_)
        return true;
    std::optional<QDate> day;
    if (CheckBox_date->isChecked())
        day = DateTimePicker_unsigned->date();
    // The filters are copied here so every later page of this list uses them, even if the controls
    // change before the user scrolls.
    const int patient_filter = patient_filter_;
    const bool own_patients = ComboBox_own_other->currentIndex() == 0;
    // Every page keeps the filters the list was opened with.
    const auto read_page = [this, patient_filter, own_patients,
                            day](const std::optional<unsigned_page_start>& after, int rows,
                                 result_set& page, QString& reason) {
        const procedure_call call =
            sp_scanned_doc_select_unsigned_page_call(patient_filter, own_patients, day, after, rows);
        // Only the first page's statement is kept, so last_statement shows what opened the list
        // rather than the latest page read.
        if (!after)
            last_statement_ = call.statement_text();
        return database_->open_query(
            call, page, QStringLiteral("Unable to load the document list.\r\nReason: "), reason);
    };
    QString reason;
    if (!model_.open(read_page, reason)) {
        // The box is unchecked so the filter handlers do not retry a list that just failed.
        CheckBox_open_refresh->setChecked(false);
        log_error(reason);
        show_failure(reason, false);
        return false;
    }
    // Making row 0 current fires currentRowChanged, which loads the preview unless busy_ is set.
    if (model_.rowCount() > 0)
        DBGrid_unsigned->setCurrentIndex(model_.index(0, 0));
    return true;
}

void TUnsigned_documents_panel::reopen() {
    // setChecked does not emit clicked, so each step calls the handler directly: the first call
    // clears, the second reads from the server.
    CheckBox_open_refresh->setChecked(false);
    CheckBox_open_refreshClick();
    CheckBox_open_refresh->setChecked(true);
    CheckBox_open_refreshClick();
}

bool TUnsigned_documents_panel::select_document(int doc_id) {
    // row is not reset between passes, so after each fetched page only the newly appended rows are
    // scanned.
    int row = 0;
    for (;;) {
        for (; row < model_.rowCount(); ++row)
            if (model_.result().value(row, QStringLiteral("doc_id")).toInt() == doc_id) {
                DBGrid_unsigned->setCurrentIndex(model_.index(row, 0));
                return true;
            }
        // The whole list has been read without a match.
        if (!model_.has_more())
            return false;
        QString reason;
        // The failure is reported here, since the caller only learns that the document was not
        // selected.
        if (!model_.fetch_next_page(reason)) {
            page_failed(reason);
            return false;
        }
    }
}

void TUnsigned_documents_panel::select_following(const unsigned_page_start& start) {
    // A row follows the given one when it is earlier, or has the same date-time and a smaller
    // doc_id. The list is expected in that descending order, the same order read_page pages by.
    const auto follows = [&](int row) {
        const QDateTime when = model_.result().value(row, QStringLiteral("_date_time")).toDateTime();
        return when < start.date_time ||
               (when == start.date_time &&
                model_.result().value(row, QStringLiteral("doc_id")).toInt() < start.doc_id);
    };
    // Rows are scanned in list order and pages are fetched as needed, as in select_document.
    int row = 0;
    for (;;) {
        for (; row < model_.rowCount(); ++row)
            if (follows(row)) {
                DBGrid_unsigned->setCurrentIndex(model_.index(row, 0));
                return;
            }
        if (!model_.has_more())
            break;
        QString reason;
        if (!model_.fetch_next_page(reason)) {
            page_failed(reason);
            break;
        }
    }
    // When no row follows, for example when the signed row was the last, or a page failed, the
    // last loaded row becomes current instead.
    if (model_.rowCount() > 0)
        DBGrid_unsigned->setCurrentIndex(model_.index(model_.rowCount() - 1, 0));
}

void TUnsigned_documents_panel::page_failed(const QString& reason) {
    // Used both for pages the view fetched and for pages the panel's own searches fetched.
    log_error(reason);
    show_failure(reason, false);
}

void TUnsigned_documents_panel::show_current_row() {
    // The old preview and patient line are cleared first, so a failed load never leaves the
    // previous document on screen.
    Preview->clear();
    Edit_patient_info->clear();
    const int row = current_row();
    if (row < 0 || !database_)
        return;
    const result_set& rows = model_.result();
    Tpatient patient;
    QString reason;
    // The patient line is filled only when the patient loads. If that fails, the field stays empty
    // and the file is still loaded.
    if (patient.load_detail(*database_, rows.value(row, QStringLiteral("patient_id")).toInt(),
                            reason))
        Edit_patient_info->setText(QStringLiteral("Name: ") + patient.first_name + QLatin1Char(' ') +
                                   patient.last_name + QStringLiteral("   DOB: ") +
                                   short_date_text(patient.dob));
    result_set detail;
    // Failures are shown inside the preview rather than as a dialog, so moving through rows is
    // never held up by message boxes.
    if (!database_->open_query(forms::sp_scanned_doc_select_detail_call(current_doc_id()), detail,
                               QStringLiteral("Unable to load file from database.\r\nReason: "),
                               reason)) {
        Preview->show_document(message_document(
            is_permission_refusal(reason)
                ? QStringLiteral("Unable to load file from database.\r\nReason: ") + no_permission
                : reason));
        return;
    }
    // An empty result means the row is no longer on the server. The user is asked to refresh.
    if (detail.empty()) {
        Preview->show_document(
            message_document(QStringLiteral("File not found, please refresh the table information.")));
        return;
    }
    // The file's bytes are taken from the first column of the detail row. The format is read by
    // name.
    const QByteArray content = detail.value(0, 0).toByteArray();
    const QString format = detail.value(0, QStringLiteral("_format")).toString().toUpper();
    // JPG and RTF have their own viewers. Any other format, including an empty one, is opened as
    // PDF.
    if (format == QLatin1String("JPG")) {
        try {
            Preview->show_document(picture_document(ink::jpeg_to_bitmap(ink::bytes_of(content)),
                                                    QStringLiteral("Quillchart Scanned Doc.")));
        } catch (const std::exception& error) {
            Preview->show_document(message_document(QStringLiteral("Unable to show JPG file.\r\nReason: ") +
                                                    QString::fromUtf8(error.what())));
        }
    } else if (format == QLatin1String("RTF")) {
        try {
            Preview->show_document(
                rtf_document(content, QStringLiteral("Quillchart unsigned Doc.")));
        } catch (const std::exception& error) {
            Preview->show_document(message_document(QStringLiteral("Unable to show RTF file.\r\nReason: ") +
                                                    QString::fromUtf8(error.what())));
        }
    } else {
        try {
            Preview->show_document(pdf_document(content, QStringLiteral("Quillchart Scanned Doc.")));
        } catch (const std::exception& error) {
            Preview->show_document(message_document(QStringLiteral("Unable to show the PDF file.\r\nReason: ") +
                                                    QString::fromUtf8(error.what())));
        }
    }
    // A new document resets the view, so the zoom chosen in the combo box is applied again.
    Preview->set_zoom(preview_zoom(std::max(ComboBox_zoom->currentIndex(), 0)));
}

void TUnsigned_documents_panel::Button_signClick() {
    if (current_row() < 0 || !database_)
        return;
    // The code to store comes from the row's current code and the chosen category index. No value
    // means no valid category was chosen.
    const std::optional<int> code =
        signed_category(current_code(), ComboBox_categorize->currentIndex());
    if (!code) {
        show_information(QStringLiteral("Please select a category."));
        return;
    }
    QString reason;
    // The signing user's initials are stored with the new category.
    if (!database_->run_procedure(
            forms::sp_scanned_doc_update_category_call(current_doc_id(), user_->initials(), *code),
            QStringLiteral("Unable to update the category.\r\nReason: "), reason)) {
        log_error(reason);
        show_failure(reason, false);
        return;
    }
    // The list is read anew and the document after the signed one becomes current, so the
    // doctor goes on down the list.
    const unsigned_page_start signed_row{
        model_.result().value(current_row(), QStringLiteral("_date_time")).toDateTime(),
        current_doc_id()};
    // The date-time and doc_id are captured before reopen, because reopen replaces the rows. busy_
    // keeps the row changes during reopen and select_following from loading a preview for each
    // row. The document that ends up current is loaded once afterwards.
    busy_ = true;
    reopen();
    select_following(signed_row);
    busy_ = false;
    show_current_row();
}

void TUnsigned_documents_panel::Button_flagClick() {
    if (current_row() < 0 || !database_)
        return;
    const int doc_id = current_doc_id();
    // The next flag code comes from the row's current code. No value means the current code has no
    // flag step.
    const std::optional<int> code = next_unsigned_flag(current_code());
    if (!code) {
        show_information(QStringLiteral("Invalid category"));
        return;
    }
    // Set for the whole operation, so that reopening and reselecting rows does not reload the
    // preview.
    busy_ = true;
    QString reason;
    // Empty initials are passed, unlike in Sign.
    if (database_->run_procedure(forms::sp_scanned_doc_update_category_call(doc_id, QString(), *code),
                                 QStringLiteral("Unable to update the category.\r\nReason: "),
                                 reason)) {
        // The preview shows the same document; only the list is read again.
        CheckBox_open_refresh->setChecked(true);
        // A copy is needed because CheckBox_open_refreshClick clears the preview and the patient
        // line before rereading.
        const preview_document* shown = Preview->document();
        std::optional<preview_document> kept;
        if (shown)
            kept = *shown;
        const QString patient_info = Edit_patient_info->text();
        // The box was just checked, so this reads the list rather than only clearing it.
        CheckBox_open_refreshClick();
        // If the document is not found, the current row stays on the first row, while the kept
        // preview still shows the flagged document.
        select_document(doc_id);
        if (kept)
            Preview->show_document(std::move(*kept));
        Edit_patient_info->setText(patient_info);
    } else {
        log_error(reason);
        // Other failures are shown as information; permission refusals still give the fixed
        // warning.
        show_failure(reason, true);
    }
    busy_ = false;
}

void TUnsigned_documents_panel::Button_deleteClick() {
    if (current_row() < 0 || !database_)
        return;
    // Nothing is deleted unless the user answers yes.
    if (messages().ask(QStringLiteral("Are you sure you want to delete the current scanned document?"),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    // No prefix is passed, so reason comes back bare and gets different wording for the log and
    // for the message box.
    if (!database_->run_procedure(forms::sp_scanned_doc_delete_call(current_doc_id()), QString(),
                                  reason)) {
        log_error(QStringLiteral("Unable to delete unsigned doc.\r\nReason: ") + reason);
        if (is_permission_refusal(reason))
            show_warning(no_permission);
        else
            show_warning(QStringLiteral("Unable to delete scanned doc.\r\nReason: ") + reason);
        return;
    }
    // The deleted row disappears and the first row of the reread list becomes current.
    reopen();
}

void TUnsigned_documents_panel::Button_printClick() {
    if (current_row() < 0)
        return;
    // Does nothing when print_document has been cleared. The default action itself does nothing
    // when the preview shows no document.
    if (print_document)
        print_document();
}

void TUnsigned_documents_panel::Button_chartClick() {
    const int row = current_row();
    if (row < 0) {
        show_information(QStringLiteral("Please select an Patient."));
        return;
    }
    // open_chart is set by install_unsigned_documents. Without it, the button does nothing.
    if (open_chart)
        open_chart(model_.result().value(row, QStringLiteral("patient_id")).toInt());
}

void TUnsigned_documents_panel::Button_only_this_patientClick() {
    const int row = current_row();
    if (row < 0) {
        show_information(QStringLiteral("No patient selected."));
        // The click has already checked this toggle through the button group, so "all patients" is
        // checked again to match the unchanged filter.
        SpeedButton_all_patients->setChecked(true);
        return;
    }
    SpeedButton_only_this_patient->setChecked(true);
    // The filter takes the current row's patient. It applies at once only when the list is open;
    // otherwise it waits for the next open.
    patient_filter_ = model_.result().value(row, QStringLiteral("patient_id")).toInt();
    if (CheckBox_open_refresh->isChecked())
        reopen();
}

void TUnsigned_documents_panel::Button_all_patientsClick() {
    SpeedButton_all_patients->setChecked(true);
    // 0 as the patient filter stands for all patients.
    patient_filter_ = 0;
    if (CheckBox_open_refresh->isChecked())
        reopen();
}

void TUnsigned_documents_panel::show_patient(int patient_id) {
    // reopen is called regardless of the box, because reopen itself checks the box and reads the
    // list.
    SpeedButton_only_this_patient->setChecked(true);
    patient_filter_ = patient_id;
    reopen();
}

void install_unsigned_documents(Tmain_form_doctor& main, TDataModule_doctor_side& data_module) {
    // The layout is given to the tab sheet and the panel is its child, so the tab owns both.
    auto* layout = new QVBoxLayout(main.TabSheet_unsigned);
    main.Panel_unsigned = new TUnsigned_documents_panel(main.TabSheet_unsigned);
    main.Panel_unsigned->set_database(data_module.Database1, data_module.user, program_logs());
    layout->addWidget(main.Panel_unsigned);
    // Captures the main window by reference, so the window must outlive the panel that calls this.
    main.Panel_unsigned->open_chart = [&main](int patient_id) { main.open_chart_of(patient_id); };
    TPatients_panel* patients = main.Panel_patients;
    patients->Button_unsigned_doc->setEnabled(true);
    QObject::connect(patients->Button_unsigned_doc, &QPushButton::clicked, &main, [&main, patients] {
        const int row = patients->current_row();
        // The Patients tab's row is checked against its own list, so a stale or missing selection
        // only shows a message.
        if (row < 0 || row >= patients->patient_list().row_count()) {
            show_information(QStringLiteral("Please select a patient file."));
            return;
        }
        main.Panel_unsigned->show_patient(
            patients->patient_list().value(row, QStringLiteral("patient_id")).toInt());
        // The Unsigned tab is brought to the front after the list has been reread for the patient.
        main.PageControl1->setCurrentWidget(main.TabSheet_unsigned);
    });
}

} // namespace quillchart
