#pragma once

#include "patients/patient_lists_unit.h"
#include "patients/patient_search_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace quillchart {

// The progress window of a running search: what it is doing, and "Cancel".
class TForm_search_progress : public QDialog {
    Q_OBJECT
public:
    explicit TForm_search_progress(QWidget* parent = nullptr);

    void set_status(const QString& status);
    // Lets pending events run (the "Cancel" click among them) and tells whether to stop.
    bool stop_requested();
    void Button_cancelClick();

    QLabel* Label_process = nullptr;
    QPushButton* Button_cancel = nullptr;

private:
    bool stop_ = false;
};

// A date criterion's controls: the check box, its three choices and two dates.
struct date_criterion_controls {
    QCheckBox* check = nullptr;
    QButtonGroup* mode = nullptr; // ids: 0 before, 1 after, 2 between
    QDateEdit* first = nullptr;   // the date of before/after, the start of between
    QDateEdit* second = nullptr;  // the end of between
};

// "Advanced Search": criteria on two pages, the result, the description of what was asked
// and the export. The result and the description live as long as the window.
class TForm_advanced_search : public QDialog {
    Q_OBJECT
public:
    TForm_advanced_search(patient_workspace& workspace, QWidget* parent = nullptr);

    // Reads the lists of the drop-downs; each failure is shown and leaves its list with "All".
    void load_lists();
    void Button_searchClick();
    void Button_exportClick();

    const result_set& result() const;
    TPatient_Serach& search() { return search_; }

    // Chooses the export file; tests replace it. Empty for a cancelled choice.
    std::function<QString()> choose_export_file;

    QTabWidget* PageControl_search = nullptr;
    QWidget* TabSheet_demographics = nullptr;
    QWidget* TabSheet_history = nullptr;
    QWidget* TabSheet_criteria = nullptr;
    // Demographics
    QCheckBox* CheckBox_last_name = nullptr;
    QLineEdit* Edit_last_name_from = nullptr;
    QLineEdit* Edit_last_name_to = nullptr;
    date_criterion_controls dob;
    QComboBox* ComboBox_sex = nullptr;
    QComboBox* ComboBox_marital = nullptr;
    QComboBox* ComboBox_ethnicity = nullptr;
    QLineEdit* Edit_city = nullptr;
    QLineEdit* Edit_state_prov = nullptr;
    QCheckBox* CheckBox_zip = nullptr;
    QLineEdit* Edit_zip_from = nullptr;
    QLineEdit* Edit_zip_to = nullptr;
    QComboBox* ComboBox_pharmacy = nullptr;
    QComboBox* ComboBox_insurance = nullptr;
    date_criterion_controls seen;
    // History
    QLineEdit* Edit_medication = nullptr;
    QLineEdit* Edit_ndc_din = nullptr;
    QLineEdit* Edit_diagnosis = nullptr;
    QLineEdit* Edit_icd = nullptr;
    QLineEdit* Edit_complaint = nullptr;
    QLineEdit* Edit_allergy = nullptr;
    QLineEdit* Edit_med_history = nullptr;
    QLineEdit* Edit_family_history = nullptr;
    QLineEdit* Edit_substance = nullptr;
    QLineEdit* Edit_notes = nullptr;
    QLineEdit* Edit_obs_g = nullptr;
    QLineEdit* Edit_obs_p = nullptr;
    QLineEdit* Edit_obs_a = nullptr;
    QLineEdit* Edit_obs_note = nullptr;
    QLineEdit* Edit_risk_factor = nullptr;
    QLineEdit* Edit_problem = nullptr;
    QComboBox* ComboBox_form = nullptr;
    date_criterion_controls form_date;
    // Both pages
    QComboBox* ComboBox_primary_doctor = nullptr;
    QComboBox* ComboBox_order = nullptr;
    QCheckBox* CheckBox_filter_previous = nullptr;
    QCheckBox* CheckBox_add_to_previous = nullptr;
    QPlainTextEdit* Memo_criteria = nullptr;
    QTableView* Grid_result = nullptr;
    QLabel* Label_result_count = nullptr;
    QPushButton* Button_search = nullptr;
    QPushButton* Button_export = nullptr;
    QPushButton* Button_clear = nullptr;
    QPushButton* Button_close = nullptr;

private:
    void build_demographics();
    void build_history();
    void gather_common();
    bool gather_demographics();
    bool gather_history();
    void show_result(result_set rows);
    void Button_clearClick();

    patient_workspace& workspace_;
    TPatient_Serach search_;
    result_grid_model* model_ = nullptr;
    keyed_names doctors_;
    QVector<int> form_ids_;
    // The criteria page last shown decides the search while the description page is up.
    QWidget* last_criteria_page_ = nullptr;
};

void show_advanced_search(patient_workspace& workspace, QWidget* parent = nullptr);

} // namespace quillchart
