#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"
#include "doctor/day_sheet_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QPointer>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;

namespace quillchart {

class TPatients_panel;
class TDay_sheets_panel;
class TForm_progress_notes;

class TDataModule_doctor_side : public TDataModule1 {
public:
    using TDataModule1::TDataModule1;
};

// doctordesk's main window: a page control with a tab for each area of the doctor's work.
class Tmain_form_doctor : public Tmain_form {
    Q_OBJECT
public:
    explicit Tmain_form_doctor(TDataModule_doctor_side& data_module, QWidget* parent = nullptr);

    patient_workspace& workspace() { return workspace_; }

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_day_sheets = nullptr;
    QWidget* TabSheet_patients = nullptr;
    QWidget* TabSheet_drug_database = nullptr;
    QWidget* TabSheet_to_do = nullptr;
    QWidget* TabSheet_billing = nullptr;
    QWidget* TabSheet_unsigned = nullptr;
    QWidget* TabSheet_transcriptions = nullptr;
    QWidget* TabSheet_configuration = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QWidget* TabSheet_contacts = nullptr;
    QWidget* TabSheet_settings = nullptr;
    TPatients_panel* Panel_patients = nullptr;
    TDay_sheets_panel* Panel_day_sheets = nullptr;
    QLabel* Label_version = nullptr;
    QPushButton* Button_logout = nullptr;

    // Opens the progress notes of the appointment's patient, or shows them when open.
    void open_chart(const TDoctor_appointment& appointment, const QString& comments);

private:
    TDataModule_doctor_side& data_module_;
    patient_workspace workspace_;
    std::vector<QPointer<TForm_progress_notes>> progress_notes_;
};

} // namespace quillchart
