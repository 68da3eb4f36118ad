#pragma once

#include "common/configuration_unit.h"
#include "common/gateway_unit.h"
#include "doctor/chart_report_unit.h"
#include "patients/patient_unit.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quillchart {

// The chart report's preview: one page at a time, drawn when it is shown, so a long chart
// opens at once and holds one page in memory.
class TForm_chart_preview : public QDialog {
    Q_OBJECT
public:
    TForm_chart_preview(const Tpatient& patient, const chart_report_options& options,
                        chart_report_source& source, QWidget* parent = nullptr);

    void show_page(int page);
    int page() const { return page_; }
    // Known once the last page was reached.
    int known_page_count() const { return page_count_; }
    const QImage& page_image() const { return image_; }

    QLabel* Label_page = nullptr;
    QLabel* Label_page_number = nullptr;
    QPushButton* Button_first = nullptr;
    QPushButton* Button_previous = nullptr;
    QPushButton* Button_next = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_close = nullptr;

private:
    const Tpatient& patient_;
    chart_report_options options_;
    chart_report_source& source_;
    QImage image_;
    int page_ = 0;
    int page_count_ = 0;
};

// "Print Patient Information": the sections and the period of a patient's chart report,
// printed through the preview or saved as a PDF file.
class TForm_print_patient_info : public QDialog {
    Q_OBJECT
public:
    TForm_print_patient_info(gateway_connection& database, const Tpatient& patient, TCFG& cfg,
                             QWidget* parent = nullptr);
    ~TForm_print_patient_info() override;

    chart_report_options options() const;
    // "Save as PDF" into the given file, with the progress window; true when written whole.
    bool save_pdf(const QString& file_name);
    void Button_printClick();
    void Button_save_pdfClick();

    // Asks for the PDF file; tests replace it.
    std::function<QString(const QString& proposed)> choose_pdf_file;
    // Runs the preview; tests replace it.
    std::function<void(TForm_chart_preview& preview)> run_preview;
    // Told of each page written (the progress window by default); false cancels.
    std::function<bool(int page)> page_written;

    std::array<QCheckBox*, chart_section_count> CheckBoxes{};
    std::array<QSpinBox*, chart_counted_sections> SpinEdits_count{};
    QLineEdit* Edit_other1_title = nullptr;
    QLineEdit* Edit_other2_title = nullptr;
    QComboBox* ComboBox_period = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_save_pdf = nullptr;
    QPushButton* Button_close = nullptr;

private:
    void keep_choices();

    const Tpatient& patient_;
    TCFG& cfg_;
    server_chart_source source_;
};

// Prints the report on a printer the user chose, with the progress window.
bool print_chart_report(QWidget* parent, const Tpatient& patient,
                        const chart_report_options& options, chart_report_source& source);

} // namespace quillchart
