#pragma once

#include "patients/patient_lists_unit.h"
#include "patients/patient_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace quillchart {

namespace ink {
class TInk_Input_Panel;
}

// The registration dialog, in its two uses: adding a patient and editing one. It checks what
// was typed and hands it to the record; the commands below run the record's operations.
class TForm_patient : public QDialog {
    Q_OBJECT
public:
    explicit TForm_patient(patient_workspace& workspace, QWidget* parent = nullptr);

    // Fills the drop-downs; each failure is shown and leaves its list empty.
    void load_lists();
    // The names and date of birth of the search fields (an invalid date gives today).
    void prepare_for_add(const QString& last_name, const QString& first_name, const QDate& dob);
    void prepare_for_edit(const Tpatient& patient);

    // The checks of "Save": false, with the message shown, when the dialog must stay open.
    bool check_entries();
    // Every control into the record, which was cleared before.
    void copy_to(Tpatient& patient) const;
    // The chosen primary doctor's id, 0 when none.
    int chosen_doctor_id() const;
    QString chosen_doctor_name() const;

    // Runs when the entries pass their checks; the dialog closes when it returns true.
    std::function<bool()> save_action;

    QTabWidget* PageControl_patient = nullptr;
    QComboBox* ComboBox_primary_doctor = nullptr;
    QComboBox* ComboBox_salutation = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_last_name = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_first_name = nullptr;
    QLineEdit* Edit_middle_name = nullptr;
    QLabel* Label_dob = nullptr;
    QDateEdit* DateTimePicker_dob = nullptr;
    QComboBox* ComboBox_sex = nullptr;
    QLineEdit* Edit_ssn = nullptr;
    QComboBox* ComboBox_ethnicity = nullptr;
    QLineEdit* Edit_street = nullptr;
    QLineEdit* Edit_apt = nullptr;
    QLineEdit* Edit_city = nullptr;
    QLineEdit* Edit_state = nullptr;
    QLineEdit* Edit_postal_code = nullptr;
    QLineEdit* MaskEdit_home_phone = nullptr;
    QLineEdit* MaskEdit_work_phone = nullptr;
    QLineEdit* Edit_e_mail = nullptr;
    QComboBox* ComboBox_pharmacy = nullptr;
    QComboBox* ComboBox_marital_status = nullptr;
    QLineEdit* Edit_spouse_name = nullptr;
    QLineEdit* Edit_contact_name = nullptr;
    QLineEdit* MaskEdit_contact_phone = nullptr;
    QLineEdit* Edit_next_of_kin = nullptr;
    QPlainTextEdit* Memo_allergies = nullptr;
    QPlainTextEdit* Memo_past_medical_history = nullptr;
    QPlainTextEdit* Memo_family_history = nullptr;
    QGroupBox* GroupBox_obstetrical = nullptr;
    QLineEdit* MaskEdit_obs_g = nullptr;
    QLineEdit* MaskEdit_obs_p = nullptr;
    QLineEdit* MaskEdit_obs_a = nullptr;
    QLineEdit* Edit_obs_note = nullptr;
    QPlainTextEdit* Memo_substance_used = nullptr;
    QLineEdit* Edit_risk_factors = nullptr;
    QLineEdit* Edit_height = nullptr;
    QPlainTextEdit* Memo_notes = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_clear_all = nullptr;
    QPushButton* Button_cancel = nullptr;
    QPushButton* Button_input_panel = nullptr;

private:
    void Button_saveClick();
    void Button_clear_allClick();
    void Button_input_panelClick();
    void ComboBox_sexChange();
    void build_page_1(QWidget* page);
    void build_page_2(QWidget* page);
    void build_page_3(QWidget* page);

    patient_workspace& workspace_;
    keyed_names doctors_;
};

// Adds a patient through the dialog; the names and date of birth start it. Returns the new
// patient's id, 0 when the dialog was cancelled.
int add_patient(patient_workspace& workspace, Tpatient& patient, const QString& last_name,
                const QString& first_name, const QDate& dob, QWidget* parent = nullptr);
// Edits the loaded patient through the dialog; true once saved.
bool edit_patient(patient_workspace& workspace, Tpatient& patient, QWidget* parent = nullptr);

// The two ways the save commands run, kept apart from the dialog's loop for tests.
bool save_new_patient(patient_workspace& workspace, TForm_patient& form, Tpatient& patient,
                      int& new_patient_id);
bool save_edited_patient(patient_workspace& workspace, TForm_patient& form, Tpatient& patient);

} // namespace quillchart
