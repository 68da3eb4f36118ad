#pragma once

#include "patients/patient_workspace_unit.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTableView;

namespace quillchart {

// "Sharing Patient" + the patient's name: the doctors who may see the patient besides its
// primary doctor, the other doctors, and the open file.
class TForm_sharing : public QDialog {
    Q_OBJECT
public:
    TForm_sharing(patient_workspace& workspace, int patient_id, int primary_doctor_id,
                  bool open_file, const QString& patient_name, QWidget* parent = nullptr);

    // Reads both lists; failures are shown and leave their grid empty.
    void open_lists();
    const result_set& sharing() const;
    const result_set& doctors() const;

    void Button_add_oneClick();
    void Button_add_allClick();
    void Button_remove_oneClick();
    void Button_remove_allClick();

    QTableView* Grid_sharing = nullptr;
    QTableView* Grid_doctors = nullptr;
    QPushButton* Button_add_one = nullptr;
    QPushButton* Button_add_all = nullptr;
    QPushButton* Button_remove_one = nullptr;
    QPushButton* Button_remove_all = nullptr;
    QCheckBox* CheckBox_open_file = nullptr;
    QPushButton* Button_close = nullptr;

private:
    void read_sharing();
    bool add(int row);
    bool remove(int doctor_id);
    void CheckBox_open_fileClick(bool checked);

    patient_workspace& workspace_;
    int patient_id_;
    int primary_doctor_id_;
    result_grid_model* sharing_model_ = nullptr;
    result_grid_model* doctors_model_ = nullptr;
};

void share_patient(patient_workspace& workspace, int patient_id, int primary_doctor_id,
                   bool open_file, const QString& patient_name, QWidget* parent = nullptr);

} // namespace quillchart
