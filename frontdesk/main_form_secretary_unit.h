#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"
#include "messaging/check_inbox_unit.h"
#include "patients/patient_workspace_unit.h"

class QLabel;
class QTabWidget;
class QTimer;

namespace quillchart {

class TPatients_panel;
class TBilling_panel;
class TMessage_panels;

class TDataModule_secretary_side : public TDataModule_with_inbox {
public:
    using TDataModule_with_inbox::TDataModule_with_inbox;
};

// frontdesk's main window: a page control of the front desk's areas of work.
class Tmain_form_secretary : public Tmain_form {
    Q_OBJECT
public:
    explicit Tmain_form_secretary(TDataModule_secretary_side& data_module,
                                  QWidget* parent = nullptr);
    // Keeps the billing note view's height in the configuration and stops the inbox-check
    // thread, waiting at most 5000 rounds of 2 ms.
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
    // The floating inbox and "Send Message" panels (typed messages) with the indicator.
    TMessage_panels* Messages = nullptr;
    // One-second tick; the inbox list is repainted every sixth.
    QTimer* Timer1 = nullptr;

private:
    TDataModule_secretary_side& data_module_;
    patient_workspace workspace_;
};

} // namespace quillchart
