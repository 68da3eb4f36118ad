#include "doctor/main_form_doctor_unit.h"

#include "common/messages_unit.h"
#include "common/version_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "patients/input_panel_unit.h"
#include "patients/patients_panel_unit.h"
#include "patients/short_formats_unit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillchart {

namespace {

Tlogs* program_logs() {
    auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
    return application ? application->logs : nullptr;
}

QWidget* add_tab(QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = new QWidget(tabs);
    page->setObjectName(QLatin1String(name));
    tabs->addTab(page, QLatin1String(caption));
    return page;
}

// The progress notes' part of the workstation's configuration.
progress_notes_settings progress_notes_settings_of(const TCFG& cfg) {
    progress_notes_settings settings;
    settings.save_as_isf = cfg.save_ink_as == 1;
    settings.application_ink_pure = cfg.application_ink_pure;
    settings.pen_size = cfg.pen_size;
    settings.lines_top = cfg.lines_top_margen;
    settings.lines_space = cfg.lines_space_between;
    settings.use_lines = cfg.use_lines_in_pn;
    return settings;
}

} // namespace

Tmain_form_doctor::Tmain_form_doctor(TDataModule_doctor_side& data_module, QWidget* parent)
    : Tmain_form(QStringLiteral("main_form_doctor"), data_module,
                 QStringLiteral("Do you want to close Quillchart?"), parent),
      data_module_(data_module), workspace_(data_module, program_logs()) {
    setObjectName(QStringLiteral("main_form_doctor"));
    set_short_date_format(data_module.date_format_pattern());
    set_short_time_format(data_module.time_format_pattern());
    workspace_.input_panel_command = input_panel_command(data_module.cfg.file_name);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet_day_sheets = add_tab(PageControl1, "TabSheet_day_sheets", "DaySheets");
    TabSheet_patients = add_tab(PageControl1, "TabSheet_patients", "Patients");
    TabSheet_drug_database = add_tab(PageControl1, "TabSheet_drug_database", "Drug Database");
    TabSheet_to_do = add_tab(PageControl1, "TabSheet_to_do", "To Do");
    TabSheet_billing = add_tab(PageControl1, "TabSheet_billing", "Billing");
    TabSheet_unsigned = add_tab(PageControl1, "TabSheet_unsigned", "Unsigned");
    TabSheet_transcriptions = add_tab(PageControl1, "TabSheet_transcriptions", "Transcriptions");
    TabSheet_configuration = add_tab(PageControl1, "TabSheet_configuration", "Configuration");

    auto* day_sheets_layout = new QVBoxLayout(TabSheet_day_sheets);
    Panel_day_sheets = new TDay_sheets_panel(TabSheet_day_sheets);
    Panel_day_sheets->set_database(data_module.Database1, data_module.user.user_id);
    day_sheets_layout->addWidget(Panel_day_sheets);
    connect(Panel_day_sheets, &TDay_sheets_panel::appointment_chosen, this,
            &Tmain_form_doctor::open_chart);

    auto* patients_layout = new QVBoxLayout(TabSheet_patients);
    Panel_patients =
        new TPatients_panel(workspace_, TPatients_panel::workstation::doctor, TabSheet_patients);
    patients_layout->addWidget(Panel_patients);

    auto* configuration_layout = new QVBoxLayout(TabSheet_configuration);
    PageControl2 = new QTabWidget(TabSheet_configuration);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    TabSheet_contacts = add_tab(PageControl2, "TabSheet_contacts", "Contacts");
    TabSheet_settings = add_tab(PageControl2, "TabSheet_settings", "Settings");
    configuration_layout->addWidget(PageControl2);
    auto* settings_layout = new QVBoxLayout(TabSheet_settings);
    settings_layout->addStretch();
    Label_version = new QLabel(version_label(), TabSheet_settings);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    Label_version->setAlignment(Qt::AlignRight);
    settings_layout->addWidget(Label_version);

    Button_logout = new QPushButton(QStringLiteral("Logout"), PageControl1);
    Button_logout->setObjectName(QStringLiteral("Button_logout"));
    PageControl1->setCornerWidget(Button_logout, Qt::TopRightCorner);
    connect(Button_logout, &QPushButton::clicked, this, &QWidget::close);

    layout->addWidget(PageControl1);
    setCentralWidget(central);
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);

    // Read once per session for the registration dialog.
    workspace_.ethnicities();
}

void Tmain_form_doctor::open_chart(const TDoctor_appointment& appointment,
                                   const QString& comments) {
    Q_UNUSED(comments)
    for (const QPointer<TForm_progress_notes>& open : progress_notes_)
        if (open && open->patient_id() == appointment.patient_id) {
            open->showMaximized();
            open->raise();
            return;
        }
    // At most two progress-notes windows at once.
    std::erase_if(progress_notes_,
                  [](const QPointer<TForm_progress_notes>& open) { return open.isNull(); });
    if (progress_notes_.size() >= 2) {
        const Answer answer = messages().ask(
            QStringLiteral("Quillchart is only allow to open two Progress Notes at the same "
                           "time.\r\nDo you want to close the opened Progress Notes?\r\nSelect "
                           "\"Yes\" to see the Progress Notes for the selected patient.\r\nSelect "
                           "\"No\" to see the openned Progress Notes."),
            Question::yes_no);
        TForm_progress_notes* first = progress_notes_.front();
        if (answer != Answer::yes) {
            first->showMaximized();
            first->raise();
            return;
        }
        if (!first->close())
            return;
        progress_notes_.erase(progress_notes_.begin());
    }
    Tpatient patient;
    QString reason;
    if (!patient.load_detail(data_module_.Database1, appointment.patient_id, reason)) {
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        show_information(is_permission_refusal(reason)
                             ? QStringLiteral("You do not have permission for this option.")
                             : reason);
        return;
    }
    auto* form = new TForm_progress_notes();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->set_parameters(data_module_.Database1, appointment.patient_id, patient.caption_line(),
                         appointment, data_module_.user.login_name,
                         progress_notes_settings_of(data_module_.cfg));
    if (!form->load(reason) && !reason.isEmpty())
        show_warning(reason);
    form->show();
    progress_notes_.push_back(form);
    // The visit's new state shows without "Refresh".
    Panel_day_sheets->refresh();
}

} // namespace quillchart
