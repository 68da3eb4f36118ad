#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"
#include "messaging/check_inbox_unit.h"
#include "patients/patient_workspace_unit.h"

#include <functional>

class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace quillchart {

class TPatients_panel;
class TSchedule_panel;
class TConfiguration_panel;
class Tday_sheets_templates_form;
class TForm_pharmacies;
class TBilling_panel;
class TImported_files_panel;
class TScanned_doc_panel;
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

    // "Set Day Sheets' Templates and Out Period" with every doctor of the schedule's list.
    void open_day_sheets_templates();
    // "Pharmacies" (table_pharmacies) or "Insurance Companies" (table_ins_companies).
    void open_address_list(const QString& list_name);
    // Run the opened windows; tests drive them without a modal loop.
    std::function<void(Tday_sheets_templates_form& form)> run_templates_form;
    std::function<void(TForm_pharmacies& form)> run_address_list;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_schedule = nullptr;
    QWidget* TabSheet_patients = nullptr;
    QWidget* TabSheet_billing = nullptr;
    QWidget* TabSheet_configuration = nullptr;
    TSchedule_panel* Panel_schedule = nullptr;
    TPatients_panel* Panel_patients = nullptr;
    TConfiguration_panel* Panel_configuration = nullptr;
    // On the Patients tab: the selected patient into the schedule's booking fields.
    QPushButton* Button_create_appointment = nullptr;
    TBilling_panel* Panel_billing = nullptr;
    // "Imported Files": the files fileimportsvc stored, filed into patients' documents.
    QWidget* TabSheet_imported_files = nullptr;
    TImported_files_panel* Panel_imported_files = nullptr;
    // "Scanned Doc.": the scan folder's pages into the Patients tab's chosen patient.
    QWidget* TabSheet_scanned_doc = nullptr;
    TScanned_doc_panel* Panel_scanned_doc = nullptr;
    QLabel* Label_version = nullptr;
    // The floating inbox and "Send Message" panels (typed messages) with the indicator.
    TMessage_panels* Messages = nullptr;
    // One-second tick; the inbox list is repainted every sixth.
    QTimer* Timer1 = nullptr;

private:
    // "New Patient", "More Info" and "Create Appointment" between the two tabs.
    void connect_schedule_to_patients();

    TDataModule_secretary_side& data_module_;
    patient_workspace workspace_;
    QString notes_file_; // "wardbook_note.txt" beside the program's INI file
};

} // namespace quillchart
