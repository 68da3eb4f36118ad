#pragma once

#include "patients/patient_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTableView;

namespace quillchart {

namespace ink {
class TInk_Input_Panel;
}

// The Patients tab of doctordesk and frontdesk: the patient list looked up by last name,
// date of birth or file id, the six summary boxes of the selected patient and the commands
// on it.
class TPatients_panel : public QWidget {
    Q_OBJECT
public:
    enum class workstation { doctor, front_desk };

    TPatients_panel(patient_workspace& workspace, workstation where, QWidget* parent = nullptr);

    // Reopens the list by the lookup fields; false (shown) turns "Open/Refresh" off.
    bool show_patient_list();
    // Reopens and moves to the patient, when given.
    void refresh_patient_list(int patient_id = 0);
    void show_patient_summary(int row);
    // The selected row of the open list, or -1.
    int current_row() const;
    const result_set& patient_list() const;
    Tpatient& current_patient() { return patient_; }

    void Button_add_patientClick();
    void Button_edit_patientClick();
    void Button_delete_patientClick();
    void Button_patient_sharingClick();
    void Button_insuranceClick();
    void Button_advanced_searchClick();

    ink::TInk_Input_Panel* Ink_Input_Panel_last_name = nullptr;
    QToolButton* Button_clear_last_name = nullptr;
    QCheckBox* CheckBox_dob = nullptr;
    QDateEdit* DateTimePicker_dob = nullptr;
    QLineEdit* Edit_file_id = nullptr;
    QCheckBox* CheckBox_open_refresh = nullptr;
    QTableView* Grid_patient_list = nullptr;
    QPlainTextEdit* Memo_header = nullptr;
    QPlainTextEdit* Memo_demographics = nullptr;
    QPlainTextEdit* Memo_insurance = nullptr;
    QPlainTextEdit* Memo_clinical = nullptr;
    QPlainTextEdit* Memo_notes = nullptr;
    QPlainTextEdit* Memo_appointments = nullptr;
    QPushButton* Button_add_patient = nullptr;
    QPushButton* Button_edit_patient = nullptr;
    QPushButton* Button_delete_patient = nullptr;
    QPushButton* Button_patient_sharing = nullptr;
    QPushButton* Button_insurance = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_open_editor = nullptr;
    QPushButton* Button_chart = nullptr;
    QPushButton* Button_advanced_search = nullptr;
    QPushButton* Button_unsigned_doc = nullptr;

private:
    void CheckBox_open_refreshClick(bool checked);
    void clear_summary();
    // The row's patient id, or 0 with "Please select and open a patient file." shown.
    int selected_patient_id();
    QString row_text(int row, const char* column) const;
    QString row_name(int row) const;

    patient_workspace& workspace_;
    Tpatient patient_;
    result_grid_model* model_ = nullptr;
};

} // namespace quillchart
