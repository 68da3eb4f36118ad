/*
 * A panel for files that were imported and are waiting to be filed. It lists them from the
 * database, previews the chosen one, suggests a patient from the file's text and name, and saves
 * the file into that patient's records or deletes it. It can also print the preview or open a PDF
 * in the desktop viewer. files_ holds the waiting list and patients_ the patient list; patients_
 * is loaded only while it is empty. suggested_ and shown_extension_ describe the file now shown.
 * Showing the panel calls refresh, which fills the list and previews its first row, and a
 * successful save or delete calls refresh again.
 */
#include "frontdesk/imported_files_panel_unit.h"

#include "common/messages_unit.h"
#include "doctor/document_preview_unit.h"
#include "frontdesk/external_pdf_unit.h"
#include "text/rtf_unit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <poppler-qt6.h>

namespace quillchart {

// Returns an empty string when Poppler cannot load the bytes or the document is locked. Otherwise
// it returns the text of at most the first 10 pages, each followed by a newline; a 25-page file
// gives pages 0 to 9. A page that cannot be opened is skipped.
QString pdf_text(const QByteArray& pdf) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked())
        return {};
    QString text;
    for (int page = 0; page < std::min(document->numPages(), 10); ++page)
        if (std::unique_ptr<Poppler::Page> p = document->page(page))
            text += p->text(QRectF()) + u'\n';
    return text;
}

namespace {

// A read-only grid: a click selects a whole row, only one row at a time, and the last column takes
// the spare width.
QTableWidget* make_grid(const QString& name, const QStringList& headers, QWidget* parent) {
    auto* grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

QPushButton* make_button(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TImported_files_panel::TImported_files_panel(gateway_connection& connection, const TUser& user,
                                             QWidget* parent)
    : QWidget(parent), connection_(connection), user_(user) {
    setObjectName(QStringLiteral("Panel_imported_files"));
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    auto* list_box = new QGroupBox(QStringLiteral("Document List"), left);
    auto* list_layout = new QVBoxLayout(list_box);
    auto* list_top = new QHBoxLayout;
    list_top->addWidget(new QLabel(QStringLiteral("Current Files"), list_box));
    list_top->addStretch();
    Button_refresh = make_button(QStringLiteral("Button_refresh"), QStringLiteral("Refresh"), list_box);
    list_top->addWidget(Button_refresh);
    list_layout->addLayout(list_top);
    Grid_files = make_grid(QStringLiteral("Grid_files"),
                           {QStringLiteral("File Name"), QStringLiteral("Date-Time")}, list_box);
    list_layout->addWidget(Grid_files);
    left_layout->addWidget(list_box, 2);

    auto* patient_box = new QGroupBox(QStringLiteral("Patient"), left);
    auto* patient_layout = new QVBoxLayout(patient_box);
    Label_suggestion = new QLabel(patient_box);
    Label_suggestion->setObjectName(QStringLiteral("Label_suggestion"));
    Label_suggestion->setWordWrap(true);
    Button_use_suggestion = make_button(QStringLiteral("Button_use_suggestion"),
                                        QStringLiteral("Select Suggested Patient"), patient_box);
    // The suggestion takes its own line: a long name wraps instead of being cut.
    Label_suggestion->setMinimumHeight(2 * Label_suggestion->fontMetrics().lineSpacing() + 4);
    patient_layout->addWidget(Label_suggestion);
    auto* suggestion_row = new QHBoxLayout;
    suggestion_row->addStretch();
    suggestion_row->addWidget(Button_use_suggestion);
    patient_layout->addLayout(suggestion_row);
    Grid_patients = make_grid(QStringLiteral("Grid_patients"),
                              {QStringLiteral("Last Name"), QStringLiteral("First Name"),
                               QStringLiteral("File Id"), QStringLiteral("Date of Birth")},
                              patient_box);
    // Every column shares the width except File Id and Date of Birth, which are sized to their
    // contents.
    Grid_patients->horizontalHeader()->setStretchLastSection(false);
    Grid_patients->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid_patients->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    Grid_patients->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    patient_layout->addWidget(Grid_patients);
    left_layout->addWidget(patient_box, 3);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel(QStringLiteral("Category"), left));
    ComboBox_category = new QComboBox(left);
    ComboBox_category->setObjectName(QStringLiteral("ComboBox_category"));
    ComboBox_category->addItems(intake_category_names());
    // The category combo starts with nothing chosen, so save asks for a category until the user
    // picks one.
    ComboBox_category->setCurrentIndex(-1);
    file_row->addWidget(ComboBox_category);
    DateTimePicker_document = new QDateEdit(QDate::currentDate(), left);
    DateTimePicker_document->setObjectName(QStringLiteral("DateTimePicker_document"));
    DateTimePicker_document->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    DateTimePicker_document->setCalendarPopup(true);
    file_row->addWidget(DateTimePicker_document);
    Button_save = make_button(QStringLiteral("Button_save"), QStringLiteral("Save"), left);
    Button_delete = make_button(QStringLiteral("Button_delete"), QStringLiteral("Delete"), left);
    file_row->addWidget(Button_save);
    file_row->addWidget(Button_delete);
    left_layout->addLayout(file_row);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    auto* zoom_row = new QHBoxLayout;
    zoom_row->addWidget(new QLabel(QStringLiteral("Zoom:"), right));
    ComboBox_zoom = zoom_box(preview_zoom::page_width, right);
    zoom_row->addWidget(ComboBox_zoom);
    zoom_row->addStretch();
    Button_print = make_button(QStringLiteral("Button_print"), QStringLiteral("Print"), right);
    Button_show_pdf = make_button(QStringLiteral("Button_show_pdf"),
                                  QStringLiteral("Open in PDF Viewer"), right);
    zoom_row->addWidget(Button_print);
    zoom_row->addWidget(Button_show_pdf);
    right_layout->addLayout(zoom_row);
    Label_notice = new QLabel(right);
    Label_notice->setObjectName(QStringLiteral("Label_notice"));
    Label_notice->hide();
    right_layout->addWidget(Label_notice);
    Preview = new TDocument_preview(right);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->set_zoom(preview_zoom::page_width);
    right_layout->addWidget(Preview, 1);
    // The splitter gives the file and patient side 2 parts of the width and the preview 3.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    connect(Button_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    // Moving the current cell in the file grid previews the new row; row is -1 when no row is
    // current, which shows the "no item selected" message.
    connect(Grid_files, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { show_preview(row); });
    connect(Button_use_suggestion, &QPushButton::clicked, this, [this] { use_suggestion(); });
    connect(Button_save, &QPushButton::clicked, this, [this] { save(); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { delete_file(); });
    connect(ComboBox_zoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { Preview->set_zoom(preview_zoom(std::max(0, index))); });
    connect(Button_print, &QPushButton::clicked, this, [this] { print(); });
    connect(Button_show_pdf, &QPushButton::clicked, this, [this] { show_pdf_external(); });
    // These three buttons stay disabled until show_preview finds something to enable them for.
    Button_use_suggestion->setEnabled(false);
    Button_print->setEnabled(false);
    Button_show_pdf->setEnabled(false);
    choose_printer = printer_dialog(this);
    // show_pdf_external tests opener for null before using it.
    opener = std::make_unique<desktop_opener>();
}

TImported_files_panel::~TImported_files_panel() = default;

void TImported_files_panel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the panel is shown, the file list is reloaded from the database.
    refresh();
}

void TImported_files_panel::show_message(const QString& text) {
    Preview->show_document(message_document(text));
}

void TImported_files_panel::refresh() {
    QString reason;
    result_set rows;
    // When the query fails, files_ and the grid keep their old rows and only a warning is shown.
    if (!connection_.open_query(sp_imported_files_select_waiting_list_call(), rows, QString(), reason)) {
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("Unable to show the list of files. \r\nYou do not have permission for this option.")
                         : QStringLiteral("Unable to show the list of files. \r\n") + reason);
        return;
    }
    files_ = rows;
    // Signals are blocked while rows are rebuilt, so the grid does not call show_preview for each
    // change; the preview is requested once at the end.
    const QSignalBlocker block(Grid_files);
    Grid_files->setRowCount(files_.row_count());
    for (int row = 0; row < files_.row_count(); ++row) {
        // The shown name is the file name, a dot and the lower-case extension; "scan" with "PDF"
        // becomes "scan.pdf".
        const QString name = files_.value(row, QStringLiteral("file_name")).toString() + u'.'
                             + files_.value(row, QStringLiteral("file_extension")).toString().toLower();
        Grid_files->setItem(row, 0, new QTableWidgetItem(name));
        Grid_files->setItem(row, 1, new QTableWidgetItem(
            files_.value(row, QStringLiteral("datetime_imported")).toDateTime()
                .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
    }
    Grid_files->resizeColumnToContents(0);
    // The patient list is fetched only the first time; later refreshes keep the list already
    // loaded.
    if (patients_.empty())
        refresh_patients();
    if (files_.row_count() > 0) {
        // Selecting the first row happens while signals are still blocked, so show_preview is
        // called directly here.
        Grid_files->setCurrentCell(0, 0);
        show_preview(0);
    } else {
        show_preview(-1);
    }
}

void TImported_files_panel::refresh_patients() {
    QString reason;
    result_set rows;
    // When the query fails, the reason is shown as it is and patients_ keeps its previous content.
    if (!connection_.open_query(sp_imported_files_select_patient_list_call(), rows, QString(), reason)) {
        show_warning(reason);
        return;
    }
    patients_ = patient_choices(rows);
    Grid_patients->setRowCount(int(patients_.size()));
    for (int row = 0; row < int(patients_.size()); ++row) {
        const patient_choice& p = patients_[size_t(row)];
        Grid_patients->setItem(row, 0, new QTableWidgetItem(p.last_name));
        Grid_patients->setItem(row, 1, new QTableWidgetItem(p.first_name));
        Grid_patients->setItem(row, 2, new QTableWidgetItem(p.file_id));
        Grid_patients->setItem(row, 3, new QTableWidgetItem(p.dob.toString(QStringLiteral("yyyy/MM/dd"))));
    }
}

int TImported_files_panel::selected_file_row() const {
    const int row = Grid_files->currentRow();
    // Returns -1 when no row is current or when the grid has more rows than files_.
    return row >= 0 && row < files_.row_count() ? row : -1;
}

int TImported_files_panel::selected_patient_id() const {
    const int row = Grid_patients->currentRow();
    // Returns 0 when no patient row is selected or the row is outside patients_.
    return row >= 0 && row < int(patients_.size()) ? patients_[size_t(row)].patient_id : 0;
}

void TImported_files_panel::show_preview(int row) {
    // The suggestion, print state and PDF button are cleared first, so every early return below
    // leaves them off.
    suggested_.reset();
    Label_suggestion->setText(QStringLiteral("No patient suggested."));
    Button_use_suggestion->setEnabled(false);
    shown_extension_.clear();
    Button_print->setEnabled(false);
    Button_show_pdf->setEnabled(false);
    if (row < 0 || row >= files_.row_count()) {
        show_message(QStringLiteral("no item selected"));
        return;
    }
    const int file_id = files_.value(row, QStringLiteral("file_id")).toInt();
    const QString name = files_.value(row, QStringLiteral("file_name")).toString();
    const QString extension = files_.value(row, QStringLiteral("file_extension")).toString().toUpper();
    QString reason;
    result_set detail;
    if (!connection_.open_query(sp_imported_files_get_detail_call(file_id), detail, QString(), reason)) {
        show_message(QStringLiteral("Unable to load file from database.\r\nReason: ") + reason);
        return;
    }
    // The file's bytes are the first column of the first row of the detail; no rows at all is
    // treated the same as an empty file.
    const QByteArray content = detail.empty() ? QByteArray() : detail.value(0, 0).toByteArray();
    if (content.isEmpty()) {
        show_message(QStringLiteral("File not found, please refresh the table information."));
        return;
    }
    QString text;
    try {
        // The extension was upper-cased above, so "jpg" and "Jpeg" take this branch too. JPEG
        // files give no text, so their patient suggestion rests on the file name alone.
        if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG")) {
            const QImage picture = QImage::fromData(content, "JPEG");
            if (picture.isNull())
                throw std::runtime_error("the file is not a JPEG picture");
            Preview->show_document(picture_document(picture, QStringLiteral("Quillchart imported Doc.")));
        } else if (extension == QLatin1String("RTF")) {
            Preview->show_document(rtf_document(content, QStringLiteral("Quillchart imported Doc.")));
            text = text::rtf_to_plain_text(content);
        } else if (extension == QLatin1String("PDF")) {
            Preview->show_document(pdf_document(content, QStringLiteral("Quillchart imported Doc.")));
            text = pdf_text(content);
        } else {
            throw std::runtime_error("files of this kind cannot be shown");
        }
        // Only a preview built without throwing sets shown_extension_ and enables Print, which are
        // the conditions print checks.
        shown_extension_ = extension;
        Button_print->setEnabled(true);
    } catch (const std::exception& error) {
        show_message(QStringLiteral("Unable to show %1 file.\r\nReason: ").arg(extension)
                     + QString::fromUtf8(error.what()));
    }
    // This depends only on the extension, so the PDF button is enabled even when the PDF preview
    // failed.
    Button_show_pdf->setEnabled(extension == QLatin1String("PDF"));
    if (patients_.empty())
        refresh_patients();
    // The text and the file name go to suggest_patient along with the loaded patients. The label
    // shows the patient whose id matches the suggestion.
    suggested_ = suggest_patient({text, name}, patients_);
    if (suggested_) {
        for (const patient_choice& p : patients_)
            if (p.patient_id == *suggested_)
                Label_suggestion->setText(
                    QStringLiteral("Suggested patient: %1, %2 (%3, born %4)")
                        .arg(p.last_name, p.first_name, p.file_id,
                             p.dob.toString(QStringLiteral("yyyy/MM/dd"))));
        Button_use_suggestion->setEnabled(true);
    }
}

void TImported_files_panel::use_suggestion() {
    if (!suggested_)
        return;
    for (int row = 0; row < int(patients_.size()); ++row)
        if (patients_[size_t(row)].patient_id == *suggested_) {
            // The matching row becomes current and is scrolled into view; if several rows share
            // the id, the last one ends up current.
            Grid_patients->setCurrentCell(row, 0);
            Grid_patients->scrollToItem(Grid_patients->item(row, 0));
        }
}

void TImported_files_panel::save() {
    const int row = selected_file_row();
    if (row < 0) {
        show_warning(QStringLiteral("Please select a file to save"));
        return;
    }
    const std::optional<int> category = intake_category_code(ComboBox_category->currentIndex());
    if (!category) {
        show_warning(QStringLiteral("Please select a category"));
        return;
    }
    const int patient_row = Grid_patients->currentRow();
    // A nonzero id also means patient_row is within patients_, so the index below is valid.
    if (selected_patient_id() == 0) {
        show_warning(QStringLiteral("Please select a patient to save the file"));
        return;
    }
    const patient_choice& patient = patients_[size_t(patient_row)];
    const QString file_name = Grid_files->item(row, 0)->text();
    // The question reads, for example, "Do you want to save the file: scan.pdf", then "into the
    // records of patient: Doe Jane F123?". trimmed removes the extra space when one of the names
    // is empty.
    if (messages().ask(QStringLiteral("Do you want to save the file: ") + file_name
                           + QStringLiteral("\r\ninto the records of patient: ")
                           + (patient.last_name + u' ' + patient.first_name).trimmed() + u' '
                           + patient.file_id + u'?',
                       Question::yes_no) != Answer::yes)
        return;
    TFile_import filing;
    filing.patient_id = patient.patient_id;
    filing.file_id = files_.value(row, QStringLiteral("file_id")).toInt();
    filing.category = *category;
    filing.file_sign = user_.initials();
    // Only the date picked by the user is stored; the time is set to the start of that day.
    filing.date_time = DateTimePicker_document->date().startOfDay();
    QString reason;
    if (!filing.save_into_patient_file(connection_, reason)) {
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("Unable to save the file. \r\nYou do not have permission for this option.")
                         : reason);
        return;
    }
    // After a successful save, the waiting list is reloaded and its first row previewed.
    refresh();
}

void TImported_files_panel::delete_file() {
    const int row = selected_file_row();
    if (row < 0) {
        show_warning(QStringLiteral("Please select a file to delete"));
        return;
    }
    if (messages().ask(QStringLiteral("Do you want to delete the file: ")
                           + Grid_files->item(row, 0)->text() + u'?',
                       Question::yes_no) != Answer::yes)
        return;
    TFile_import filing;
    // Deleting needs only the file id; no patient or category is required.
    filing.file_id = files_.value(row, QStringLiteral("file_id")).toInt();
    QString reason;
    if (!filing.delete_file(connection_, reason)) {
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("Unable to delete the file. \r\nYou do not have permission for this option.")
                         : reason);
        return;
    }
    refresh();
}

void TImported_files_panel::print() {
    const preview_document* shown = Preview->document();
    // Nothing is printed unless the last preview succeeded, since shown_extension_ is empty after
    // any failure.
    if (shown_extension_.isEmpty() || !shown)
        return;
    // RTF pages are the tabs; a picture or a one-page text is page 1; a PDF has its pages.
    const int last_page = std::max(1, Preview->TabControl_pages->count());
    report_print_outcome(print_document(*shown, last_page, choose_printer, Label_notice));
}

void TImported_files_panel::show_pdf_external() {
    const int row = selected_file_row();
    if (row < 0) {
        show_warning(QStringLiteral("no item selected"));
        return;
    }
    const int file_id = files_.value(row, QStringLiteral("file_id")).toInt();
    QString reason;
    result_set detail;
    // The bytes are fetched again from the database for the file selected now, not taken from the
    // preview.
    if (!connection_.open_query(sp_imported_files_get_detail_call(file_id), detail, QString(), reason)) {
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("Unable to save temporal file.\r\nYou do not have permission for this option.")
                         : QStringLiteral("Unable to save temporal file.\r\nReason: ") + reason);
        return;
    }
    const QByteArray content = detail.empty() ? QByteArray() : detail.value(0, 0).toByteArray();
    if (content.isEmpty()) {
        show_warning(QStringLiteral("The file is empty."));
        return;
    }
    QString path;
    // pdf_folder, when set, takes the place of the default per-user folder.
    if (!write_temporary_pdf(pdf_folder.isEmpty() ? external_pdf_folder() : pdf_folder, content,
                             path, reason)) {
        show_warning(QStringLiteral("Unable to save temporal file.Reason: ") + reason);
        return;
    }
    // A failure is reported both when no opener is set and when no program accepted the file.
    if (!opener || !opener->open(path))
        show_warning(QStringLiteral("Unable to open PDF file.\r\nReason: no program opened ") + path);
}

} // namespace quillchart
