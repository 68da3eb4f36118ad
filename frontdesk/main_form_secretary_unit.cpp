/*
 * Builds the front desk's main window: six tabs holding the schedule, patients, imported files,
 * scanned documents, billing and configuration panels. It then wires the panels together, so that
 * the schedule can open or add a patient, the patients page can start a booking, and configuration
 * changes reach the schedule and the inbox check. A one-second timer drives the message panels,
 * and the inbox thread is started when an inbox check exists. The destructor stops both, then
 * stores the billing ink view height and the schedule notes.
 */
#include "frontdesk/main_form_secretary_unit.h"

#include "billing/billing_panel_unit.h"
#include "common/messages_unit.h"
#include "common/program_paths_unit.h"
#include "frontdesk/Form_pharmacies_unit.h"
#include "frontdesk/configuration_panel_unit.h"
#include "frontdesk/imported_files_panel_unit.h"
#include "frontdesk/scanned_doc_panel_unit.h"
#include "frontdesk/day_sheets_templates_form_unit.h"
#include "frontdesk/schedule_panel_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "messaging/message_panels_unit.h"
#include "patients/Form_patient_unit.h"
#include "patients/input_panel_unit.h"
#include "patients/patients_panel_unit.h"
#include "patients/short_formats_unit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillchart {

Tmain_form_secretary::Tmain_form_secretary(TDataModule_secretary_side& data_module, QWidget* parent)
    : Tmain_form(QStringLiteral("main_form_secretary"), data_module,
                 QStringLiteral("Do you want to close Quillchart?"), parent),
      data_module_(data_module), workspace_(data_module, program_logs()) {
    setObjectName(QStringLiteral("main_form_secretary"));
    // The date and time formats are set before any panel is built.
    set_short_date_format(data_module.date_format_pattern());
    set_short_time_format(data_module.time_format_pattern());
    workspace_.input_panel_command = input_panel_command(data_module.cfg.file_name);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet_schedule = add_tab(PageControl1, "TabSheet_schedule", "Schedule");
    TabSheet_patients = add_tab(PageControl1, "TabSheet_patients", "Patients");
    TabSheet_imported_files = add_tab(PageControl1, "TabSheet_imported_files", "Imported Files");
    TabSheet_scanned_doc = add_tab(PageControl1, "TabSheet_scanned_doc", "Scanned Doc.");
    TabSheet_billing = add_tab(PageControl1, "TabSheet_billing", "Billing");
    TabSheet_configuration = add_tab(PageControl1, "TabSheet_configuration", "Configuration");

    auto* schedule_layout = new QVBoxLayout(TabSheet_schedule);
    Panel_schedule = new TSchedule_panel(data_module.Database1, program_logs(), TabSheet_schedule);
    schedule_layout->addWidget(Panel_schedule);

    auto* patients_layout = new QVBoxLayout(TabSheet_patients);
    Button_create_appointment =
        new QPushButton(QStringLiteral("Create Appointment"), TabSheet_patients);
    Button_create_appointment->setObjectName(QStringLiteral("Button_create_appointment"));
    patients_layout->addWidget(Button_create_appointment, 0, Qt::AlignLeft);
    Panel_patients = new TPatients_panel(workspace_, TPatients_panel::workstation::front_desk,
                                         TabSheet_patients);
    patients_layout->addWidget(Panel_patients);

    Panel_imported_files = new TImported_files_panel(data_module.Database1, data_module.user,
                                                     TabSheet_imported_files);
    (new QVBoxLayout(TabSheet_imported_files))->addWidget(Panel_imported_files);
    // The patient id is read when the scanned-document page asks for it, so it follows the row
    // currently selected on the Patients page; it is 0 when no row is selected.
    Panel_scanned_doc = new TScanned_doc_panel(
        data_module.Database1, data_module.cfg, data_module.user,
        [this] {
            const int row = Panel_patients->current_row();
            return row < 0 ? 0
                           : Panel_patients->patient_list().value(row, QStringLiteral("patient_id")).toInt();
        },
        TabSheet_scanned_doc);
    (new QVBoxLayout(TabSheet_scanned_doc))->addWidget(Panel_scanned_doc);

    auto* billing_layout = new QVBoxLayout(TabSheet_billing);
    Panel_billing = new TBilling_panel(TabSheet_billing);
    Panel_billing->set_database(data_module.Database1, data_module.user,
                                billing_program::frontdesk);
    billing_layout->addWidget(Panel_billing);
    // The height comes from the configuration and is written back to it in the destructor.
    Panel_billing->set_ink_view_height(data_module.cfg.billing_info);

    auto* configuration_layout = new QVBoxLayout(TabSheet_configuration);
    Panel_configuration = new TConfiguration_panel(data_module.cfg, TabSheet_configuration);
    configuration_layout->addWidget(Panel_configuration);
    // Label_version refers to the configuration panel's own label, not a new one.
    Label_version = Panel_configuration->Label_version;
    connect(Panel_configuration->Button_day_sheets_templates, &QPushButton::clicked, this,
            [this] { open_day_sheets_templates(); });
    connect(Panel_configuration->Button_pharmacies, &QPushButton::clicked, this,
            [this] { open_address_list(pharmacies_list_name); });
    connect(Panel_configuration->Button_insurance_companies, &QPushButton::clicked, this,
            [this] { open_address_list(insurance_companies_list_name); });
    connect(Panel_configuration, &TConfiguration_panel::formats_changed, Panel_schedule,
            &TSchedule_panel::apply_formats);
    // The new period is applied only when an inbox check exists.
    connect(Panel_configuration, &TConfiguration_panel::inbox_period_changed, this,
            [this](int seconds) {
                if (data_module_.Check_Inbox)
                    data_module_.Check_Inbox->set_period(seconds);
            });

    layout->addWidget(PageControl1);
    setCentralWidget(central);
    PageControl1->setCurrentIndex(0);

    // Doctors are loaded before the notes, and the notes file sits next to the executable. The
    // same path is saved again in the destructor.
    Panel_schedule->load_doctors();
    connect_schedule_to_patients();
    notes_file_ = local_file_path(QCoreApplication::applicationFilePath(),
                                  QStringLiteral("wardbook_note.txt"));
    Panel_schedule->load_notes(notes_file_);

    Messages = new TMessage_panels(this, data_module, message_input::keyboard_only, program_logs());
    // The timer fires every 1000 ms and calls Messages' tick on each timeout.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, Messages, &TMessage_panels::tick);
    Timer1->start();
    if (data_module.Check_Inbox)
        Messages->start_thread(*data_module.Check_Inbox);
}

Tmain_form_secretary::~Tmain_form_secretary() {
    // The timer is stopped first so that no tick reaches the message panels while they are being
    // torn down. If the inbox thread does not stop, that is logged as an error, and the remaining
    // saves still happen.
    Timer1->stop();
    if (!stop_inbox_thread(data_module_.Check_Inbox))
        if (Tlogs* logs = program_logs())
            logs->write_log(inbox_thread_forced_to_close, log_type::error);
    data_module_.cfg.billing_info = Panel_billing->ink_view_height();
    Panel_schedule->save_notes(notes_file_);
}

void Tmain_form_secretary::connect_schedule_to_patients() {
    // Each new patient starts from an empty Tpatient, and the value from add_patient goes back to
    // the schedule.
    Panel_schedule->add_new_patient = [this](const QString& last_name, const QString& first_name,
                                             const QDate& dob) {
        Tpatient patient;
        return add_patient(workspace_, patient, last_name, first_name, dob, this);
    };
    // The search is set to last name only: the date-of-birth filter is turned off and the file id
    // cleared. The list is then refreshed with patient_id, and the Patients tab is shown.
    Panel_schedule->show_patient_information = [this](const QString& last_name, int patient_id) {
        Panel_patients->Ink_Input_Panel_last_name->set_text(last_name);
        Panel_patients->CheckBox_dob->setChecked(false);
        Panel_patients->Edit_file_id->clear();
        Panel_patients->CheckBox_open_refresh->setChecked(true);
        Panel_patients->refresh_patient_list(patient_id);
        PageControl1->setCurrentWidget(TabSheet_patients);
    };
    connect(Button_create_appointment, &QPushButton::clicked, this, [this] {
        const int row = Panel_patients->current_row();
        // Without a selected row there is nothing to book, so the user is asked to open a patient
        // file.
        if (row < 0) {
            show_information(QStringLiteral("Please select and open a patient file."));
            return;
        }
        const result_set& list = Panel_patients->patient_list();
        Panel_schedule->prepare_booking(list.value(row, QStringLiteral("last_name")).toString(),
                                        list.value(row, QStringLiteral("first_name")).toString(),
                                        list.value(row, QStringLiteral("dob")).toDate(),
                                        list.value(row, QStringLiteral("patient_id")).toInt());
        PageControl1->setCurrentWidget(TabSheet_schedule);
    });
}

// A run_templates_form hook replaces the modal exec when it is set. Either way, the schedule is
// refreshed afterwards, however the form was closed.
void Tmain_form_secretary::open_day_sheets_templates() {
    Tday_sheets_templates_form form(data_module_.Database1, program_logs(), this);
    form.set_doctors(Panel_schedule->doctors().names, Panel_schedule->doctors().ids);
    if (run_templates_form)
        run_templates_form(form);
    else
        form.exec();
    Panel_schedule->refresh_schedule();
}

// list_name selects the pharmacies list or the insurance companies list. run_address_list, when
// set, replaces the modal exec.
void Tmain_form_secretary::open_address_list(const QString& list_name) {
    TForm_pharmacies form(data_module_.Database1, list_name, program_logs(), this);
    if (run_address_list)
        run_address_list(form);
    else
        form.exec();
}

} // namespace quillchart
