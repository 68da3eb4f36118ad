#pragma once

#include "patients/patient_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace quillchart {

// "New Insurance Information" / "Edit Insurance Information": one insurance row.
class TForm_insurance_entry : public QDialog {
    Q_OBJECT
public:
    explicit TForm_insurance_entry(QWidget* parent = nullptr);

    void set_company_names(const QStringList& names);
    // Fills the fields from a row of the patient's insurance list.
    void fill_from(const result_set& rows, int row);
    // Checks and trims; false, with the message shown, when the dialog must stay open.
    bool check_entries();
    void copy_to(Tinsurance_info& insurance) const;

    // Runs when the entries pass their checks; the dialog closes when it returns true.
    std::function<bool()> save_action;

    QComboBox* ComboBox_plan_name = nullptr;
    QLineEdit* Edit_ins_number = nullptr;
    QLineEdit* MaskEdit_exp_date = nullptr;
    QLineEdit* Edit_co_pay = nullptr;
    QLineEdit* Edit_per_cent = nullptr;
    QLineEdit* Edit_insured_name = nullptr;
    QCheckBox* CheckBox_primary = nullptr;
    QButtonGroup* RadioGroup_relationship = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_clear = nullptr;
    QPushButton* Button_cancel = nullptr;

private:
    void Button_clearClick();
};

// "Insurance Information: " + the patient's name: the patient's insurance rows and their
// commands.
class TForm_insurance : public QDialog {
    Q_OBJECT
public:
    TForm_insurance(patient_workspace& workspace, int patient_id, const QString& patient_name,
                    QWidget* parent = nullptr);

    // Reads the rows; false (reason shown) when they could not be read.
    bool open_list();
    const result_set& rows() const;
    int current_row() const;
    void select_row(int row);

    void Button_addClick();
    void Button_editClick();
    void Button_deleteClick();
    void Button_refreshClick();

    // Shows an entry dialog and runs `save` on each save until it succeeds or is cancelled.
    // Tests replace it to drive the dialog.
    std::function<int(TForm_insurance_entry& entry)> run_entry_dialog;

    QTableView* Grid_insurance = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_edit = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_close = nullptr;

private:
    bool reopen(const QString& failure);
    // Moves to the row of this company name and number, if it is there.
    void locate(const QString& company_name, const QString& number);
    void run_entry(Tinsurance_info insurance, bool editing, const result_set& rows, int row);

    patient_workspace& workspace_;
    int patient_id_;
    result_grid_model* model_ = nullptr;
};

// Opens the insurance window of a patient.
void show_insurance(patient_workspace& workspace, int patient_id, const QString& first_name,
                    const QString& middle_name, const QString& last_name,
                    QWidget* parent = nullptr);

} // namespace quillchart
