/*
 * Prints or exports as PDF a patient's chart report, with a paged preview in between.
 * TForm_print_patient_info collects the chosen sections, item counts, period and titles into
 * chart_report_options through options(); Print opens a TForm_chart_preview, whose own Print
 * button calls print_chart_report, and Save as PDF calls write_chart_report_pdf. Every rendering
 * builds a fresh chart_report_writer over the same chart_report_source, created once per options
 * window for the patient's id. Section failures reported by the writer are logged and shown by
 * log_failures, and the period and item counts are written back to the configuration when the
 * options window is destroyed.
 */
#include "doctor/Form_print_patient_info_unit.h"

#include "common/main_form_unit.h"
#include "common/messages_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Indexed like chart_section, so entry i is the caption of the checkbox whose state goes to
// options().sections[i].
const char* const section_captions[chart_section_count] = {
    "Demographic Information", "Insurance Info",   "Obstetrical History", "Allergies and Reactions",
    "Past Medical History",    "Familly History",  "Substance Used",      "Medicines",
    "Risk factors",            "Notes",            "Dx History",          "Rx History",
    "Progress Notes.",         "Blood Pressure",   "Weight",              "Other1 as",
    "Other2 as"};
const char* const section_names[chart_section_count] = {
    "CheckBox_demographic", "CheckBox_insurance",  "CheckBox_obstetrical", "CheckBox_allergies",
    "CheckBox_past_history", "CheckBox_family",    "CheckBox_substance",   "CheckBox_medicines",
    "CheckBox_risk_factors", "CheckBox_notes",     "CheckBox_dx",          "CheckBox_rx",
    "CheckBox_progress_notes", "CheckBox_bp",      "CheckBox_weight",      "CheckBox_other1",
    "CheckBox_other2"};

// Each failure is logged when a program log exists and is also shown; a permission failure shows a
// general message instead of the logged text.
void log_failures(const std::vector<chart_section_failure>& failures) {
    for (const chart_section_failure& failure : failures) {
        if (Tlogs* logs = program_logs())
            logs->write_log(failure.log_text, log_type::error);
        show_warning(failure.permission
                         ? QStringLiteral("You do not have permission for this option.")
                         : failure.log_text);
    }
}

// The progress window of a report being written; false once Cancel was pressed.
std::function<bool(int)> progress_of(QProgressDialog& progress) {
    // Captures the progress window by reference, so the callback must not outlive it. page counts
    // from zero, hence the +1 in the label.
    return [&progress](int page) {
        progress.setLabelText(QStringLiteral("Making page ") + QString::number(page + 1) +
                              QStringLiteral(" ..."));
        // The bar runs 0 to 100 and wraps, so page 130 shows 30.
        progress.setValue(page % 100);
        // Lets the Cancel click be processed while the report is being written.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
}

} // namespace

// The preview --------------------------------------------------------------------------------

TForm_chart_preview::TForm_chart_preview(const Tpatient& patient,
                                         const chart_report_options& options,
                                         chart_report_source& source, QWidget* parent)
    : QDialog(parent), patient_(patient), options_(options), source_(source) {
    setObjectName(QStringLiteral("Form_chart_preview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const char* caption) {
        auto* push = new QPushButton(QLatin1String(caption), this);
        push->setObjectName(QLatin1String(name));
        buttons->addWidget(push);
        return push;
    };
    Button_first = button("Button_first", "First");
    Button_previous = button("Button_previous", "Previous");
    Button_next = button("Button_next", "Next");
    Label_page_number = new QLabel(this);
    Label_page_number->setObjectName(QStringLiteral("Label_page_number"));
    buttons->addWidget(Label_page_number);
    buttons->addStretch();
    Button_print = button("Button_print", "Print...");
    Button_close = button("Button_close", "Close");
    layout->addLayout(buttons);
    auto* scroll = new QScrollArea(this);
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setAlignment(Qt::AlignHCenter);
    Label_page = new QLabel(scroll);
    Label_page->setObjectName(QStringLiteral("Label_page"));
    scroll->setWidget(Label_page);
    layout->addWidget(scroll, 1);
    resize(900, 1000);
    connect(Button_first, &QPushButton::clicked, this, [this] { show_page(1); });
    connect(Button_previous, &QPushButton::clicked, this, [this] { show_page(page_ - 1); });
    connect(Button_next, &QPushButton::clicked, this, [this] { show_page(page_ + 1); });
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_print, &QPushButton::clicked, this,
            [this] { print_chart_report(this, patient_, options_, source_); });
    show_page(1);
}

void TForm_chart_preview::show_page(int page) {
    // Pages below 1, or past the last page once it is known, are ignored and the current page
    // stays shown.
    if (page < 1 || (page_count_ > 0 && page > page_count_))
        return;
    try {
        // The whole report is written again from the start for every page shown, and only the
        // requested page is kept by the target.
        single_page_target target(page, 96);
        chart_report_writer report(patient_, options_, source_);
        report.write(target);
        image_ = target.page();
        // The page shown is the one the target reports, not necessarily the one asked for.
        page_ = target.page_number();
        // page_count_ becomes known only once the writer reached the report's end; until then it
        // stays 0.
        if (target.report_ended())
            page_count_ = page_;
    } catch (const std::exception& error) {
        show_warning(QStringLiteral("Error Printing.\r\n") + QString::fromUtf8(error.what()));
        // On error the label, page number and buttons keep showing the previous page.
        return;
    }
    Label_page->setPixmap(QPixmap::fromImage(image_));
    Label_page->resize(image_.size());
    Label_page_number->setText(QStringLiteral("page ") + QString::number(page_) +
                               (page_count_ > 0 ? QStringLiteral(" of ") + QString::number(page_count_)
                                                : QString()));
    Button_previous->setEnabled(page_ > 1);
    // Next stays enabled while the page count is unknown, so the end can be found by stepping
    // forward.
    Button_next->setEnabled(page_count_ == 0 || page_ < page_count_);
}

bool print_chart_report(QWidget* parent, const Tpatient& patient,
                        const chart_report_options& options, chart_report_source& source) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Patient Information"));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Declared before the try block so it outlives the target whose page_done callback refers to
    // it.
    QProgressDialog progress(QStringLiteral("Making page 1 ..."), QStringLiteral("Cancel"), 0, 100,
                             parent);
    progress.setWindowModality(Qt::WindowModal);
    // Zero makes the progress window appear at once instead of after the default delay.
    progress.setMinimumDuration(0);
    try {
        paged_device_target target(printer);
        target.page_done = progress_of(progress);
        chart_report_writer report(patient, options, source);
        const bool complete = report.write(target);
        // Failures are logged and shown even when the report completed; the return value reflects
        // only completion.
        log_failures(report.failures());
        return complete;
    } catch (const std::exception& error) {
        if (Tlogs* logs = program_logs())
            logs->write_log(QString::fromUtf8(error.what()), log_type::error);
        show_warning(QStringLiteral("Unable to print. Please verify if the printer is working."));
        return false;
    }
}

// The options window ------------------------------------------------------------------------

TForm_print_patient_info::TForm_print_patient_info(gateway_connection& database,
                                                   const Tpatient& patient, TCFG& cfg,
                                                   QWidget* parent)
    : QDialog(parent), patient_(patient), cfg_(cfg),
      source_(database, patient.patient_id) {
    setObjectName(QStringLiteral("Form_print_patient_info"));
    // The middle name is trimmed off when empty: first "Ann", no middle, last "Lee" gives "Ann
    // Lee" without a double space.
    setWindowTitle(QStringLiteral("Print Patient Information for: ") +
                   (patient.first_name + QLatin1Char(' ') + patient.middle_name).trimmed() +
                   QLatin1Char(' ') + patient.last_name);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Select the information to print."), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    const chart_report_options defaults;
    const std::array<int, chart_counted_sections> counts = {
        cfg.print_dx_items_number,           cfg.print_rx_items_number,
        cfg.print_progress_notes_items_number, cfg.print_blood_presure_items_number,
        cfg.print_weight_items_number,       cfg.print_other1_items_number,
        cfg.print_other2_items_number};
    for (int i = 0; i < chart_section_count; ++i) {
        auto* box = new QCheckBox(QLatin1String(section_captions[i]), this);
        box->setObjectName(QLatin1String(section_names[i]));
        // Initial checks come from a default chart_report_options, not from the configuration, so
        // they are not remembered between windows.
        box->setChecked(defaults.sections[std::size_t(i)]);
        CheckBoxes[std::size_t(i)] = box;
        grid->addWidget(box, i, 0);
        // Only sections from dx_history onward have an item count; counted is their index into
        // counts and SpinEdits_count, e.g. dx_history gives 0.
        const int counted = i - int(chart_section::dx_history);
        if (counted >= 0) {
            auto* count = new QSpinBox(this);
            count->setObjectName(QStringLiteral("SpinEdit_count_") + QString::number(counted));
            count->setRange(1, 100000);
            count->setPrefix(QStringLiteral("Last "));
            // The spin box minimum is 1, and a stored 0 or negative count is raised to 1 here.
            count->setValue(std::max(1, counts[std::size_t(counted)]));
            SpinEdits_count[std::size_t(counted)] = count;
            grid->addWidget(count, i, 2);
        }
    }
    Edit_other1_title = new QLineEdit(QStringLiteral("Other1"), this);
    Edit_other1_title->setObjectName(QStringLiteral("Edit_other1_title"));
    Edit_other2_title = new QLineEdit(QStringLiteral("Other2"), this);
    Edit_other2_title->setObjectName(QStringLiteral("Edit_other2_title"));
    // Rows in the grid equal section indexes, so the title edits sit beside the other1 and other2
    // checkboxes.
    grid->addWidget(Edit_other1_title, int(chart_section::other1), 1);
    grid->addWidget(Edit_other2_title, int(chart_section::other2), 1);
    layout->addLayout(grid);
    ComboBox_period = new QComboBox(this);
    ComboBox_period->setObjectName(QStringLiteral("ComboBox_period"));
    ComboBox_period->addItems(chart_period_names());
    ComboBox_period->setCurrentIndex(
        std::clamp(cfg.print_limit_information_to, 0, int(chart_period_names().size()) - 1));
    layout->addWidget(ComboBox_period);
    auto* buttons = new QHBoxLayout;
    Button_print = new QPushButton(QStringLiteral("Print"), this);
    Button_print->setObjectName(QStringLiteral("Button_print"));
    Button_save_pdf = new QPushButton(QStringLiteral("Save as PDF"), this);
    Button_save_pdf->setObjectName(QStringLiteral("Button_save_pdf"));
    Button_close = new QPushButton(QStringLiteral("Close"), this);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    buttons->addWidget(Button_print);
    buttons->addWidget(Button_save_pdf);
    buttons->addStretch();
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);

    choose_pdf_file = [this](const QString& proposed) {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save"), proposed,
                                                    QStringLiteral("Adobe Acrobat (*.pdf)"));
        // The extension test ignores case; a name without it gets ".PDF", so "Lee Ann" becomes
        // "Lee Ann.PDF". An empty name from Cancel stays empty.
        if (!name.isEmpty() && !name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            name += QStringLiteral(".PDF");
        return name;
    };
    // The default shows the preview modally; it can be replaced so the preview is not run through
    // exec.
    run_preview = [](TForm_chart_preview& preview) { preview.exec(); };
    connect(Button_print, &QPushButton::clicked, this,
            &TForm_print_patient_info::Button_printClick);
    connect(Button_save_pdf, &QPushButton::clicked, this,
            &TForm_print_patient_info::Button_save_pdfClick);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
}

TForm_print_patient_info::~TForm_print_patient_info() {
    // Only the period and the item counts are kept in cfg_; the checked sections and titles are
    // not, and nothing is written to the file here.
    keep_choices();
}

void TForm_print_patient_info::keep_choices() {
    cfg_.print_limit_information_to = ComboBox_period->currentIndex();
    int* const counts[chart_counted_sections] = {
        &cfg_.print_dx_items_number,           &cfg_.print_rx_items_number,
        &cfg_.print_progress_notes_items_number, &cfg_.print_blood_presure_items_number,
        &cfg_.print_weight_items_number,       &cfg_.print_other1_items_number,
        &cfg_.print_other2_items_number};
    for (int i = 0; i < chart_counted_sections; ++i)
        *counts[i] = SpinEdits_count[std::size_t(i)]->value();
}

chart_report_options TForm_print_patient_info::options() const {
    chart_report_options chosen;
    for (int i = 0; i < chart_section_count; ++i)
        chosen.sections[std::size_t(i)] = CheckBoxes[std::size_t(i)]->isChecked();
    for (int i = 0; i < chart_counted_sections; ++i)
        chosen.counts[std::size_t(i)] = SpinEdits_count[std::size_t(i)]->value();
    chosen.period = ComboBox_period->currentIndex();
    chosen.other1_title = Edit_other1_title->text();
    chosen.other2_title = Edit_other2_title->text();
    // Taken from the configuration rather than from a control of this window.
    chosen.application_ink_pure = cfg_.application_ink_pure;
    return chosen;
}

void TForm_print_patient_info::Button_printClick() {
    // The preview is built with a snapshot of the current options, so later changes here do not
    // reach it.
    TForm_chart_preview preview(patient_, options(), source_, this);
    run_preview(preview);
}

bool TForm_print_patient_info::save_pdf(const QString& file_name) {
    QProgressDialog progress(QStringLiteral("Making page 1 ..."), QStringLiteral("Cancel"), 0, 100,
                             this);
    progress.setWindowModality(Qt::WindowModal);
    // Waits half a second before showing, so short reports finish without a progress window.
    progress.setMinimumDuration(500);
    QString reason;
    std::vector<chart_section_failure> failures;
    const bool written =
        write_chart_report_pdf(file_name, patient_, options(), source_,
                               page_written ? page_written : progress_of(progress), reason,
                               &failures);
    log_failures(failures);
    // A cancellation by the user is neither logged nor warned about; only real failures are.
    if (!written && reason != QLatin1String("Cancelled.")) {
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        show_warning(reason);
    }
    return written;
}

void TForm_print_patient_info::Button_save_pdfClick() {
    // The proposed file name is the patient's last name, a space, then the first name.
    const QString file = choose_pdf_file(patient_.last_name + QLatin1Char(' ') + patient_.first_name);
    if (!file.isEmpty())
        save_pdf(file);
}

} // namespace quillchart
