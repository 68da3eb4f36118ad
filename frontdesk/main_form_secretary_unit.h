#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"
#include "patients/patient_workspace_unit.h"

class QLabel;
class QTabWidget;

namespace quillchart {

class TPatients_panel;
class TBilling_panel;

class TDataModule_secretary_side : public TDataModule1 {
public:
    using TDataModule1::TDataModule1;
};

// frontdesk's main window: a page control of the front desk's areas of work.
class Tmain_form_secretary : public Tmain_form {
    Q_OBJECT
public:
    explicit Tmain_form_secretary(TDataModule_secretary_side& data_module,
                                  QWidget* parent = nullptr);
    // Keeps the billing note view's height in the configuration.
    ~Tmain_form_secretary() override;

    patient_workspace& workspace() { return workspace_; }

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_schedule = nullptr;
    QWidget* TabSheet_patients = nullptr;
    QWidget* TabSheet_billing = nullptr;
    QWidget* TabSheet_configuration = nullptr;
    TPatients_panel* Panel_patients = nullptr;
    TBilling_panel* Panel_billing = nullptr;
    QLabel* Label_version = nullptr;

private:
    patient_workspace workspace_;
    TDataModule_secretary_side& data_module_;
};

} // namespace quillchart
