/*
 * Builds and runs the doctor's main window: the constructor lays out the tabs and their panels,
 * wires the panels' signals to the chart-opening methods, and starts two timers and the message
 * panels. A patient's progress notes are reached by three paths: a day-sheet appointment
 * (open_chart), a name typed in the day sheet (Button_progress_notesClick) and a row of the
 * Patients tab (Button_chartClick, open_chart_of). Each path loads the patient through
 * load_patient and ends in show_chart. Each path first sets opened_without_appointment_ and
 * kept_comments_, which show_chart then reads. show_chart tracks the open charts in
 * progress_notes_ through QPointer, so deleted charts drop out, and the destructor writes the pane
 * heights back to the configuration.
 */
#include "doctor/main_form_doctor_unit.h"

#include "billing/billing_panel_unit.h"
#include "common/messages_unit.h"
#include "common/version_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor/documents_entry_unit.h"
#include "doctor/letter_start_unit.h"
#include "doctor/doctor_settings_unit.h"
#include "doctor/unsigned_documents_unit.h"
#include "frontdesk/day_sheets_templates_form_unit.h"
#include "doctor/main_form_rx_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "letters/letter_windows_unit.h"
#include "letters/template_manager_unit.h"
#include "messaging/message_panels_unit.h"
#include "patients/input_panel_unit.h"
#include "patients/patients_panel_unit.h"
#include "patients/short_formats_unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Appended to the warnings shown when a chart cannot be created or loaded; the leading line break
// puts the advice on a line of its own.
const QString restart_advice =
    QStringLiteral("\r\nIf the problem persists you should restart Quillchart.");

// Makes a Settings-tab button that starts disabled with a "not available" tooltip; the constructor
// later enables only the buttons that get a handler and clears their tooltip.
QPushButton* settings_button(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QLatin1String(caption), parent);
    push->setObjectName(QLatin1String(name));
    push->setMinimumSize(330, 36);
    // Each opens a window of its own that this program does not have yet.
    push->setEnabled(false);
    push->setToolTip(QStringLiteral("Not available yet."));
    return push;
}

} // namespace

// data_module_ is declared before workspace_, so the reference is bound before the workspace is
// built from the same data module and the program's logs.
Tmain_form_doctor::Tmain_form_doctor(TDataModule_doctor_side& data_module, QWidget* parent)
    : Tmain_form(QStringLiteral("main_form_doctor"), data_module,
                 QStringLiteral("Do you want to close Quillchart?"), parent),
      data_module_(data_module), workspace_(data_module, program_logs()) {
    setObjectName(QStringLiteral("main_form_doctor"));
    // Kept so that Timer2 reapplies the formats only when the width later differs from the width
    // the window started with.
    screen_width_ = current_screen_width();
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
    Panel_day_sheets->set_database(data_module.Database1, data_module.user.user_id, program_logs());
    day_sheets_layout->addWidget(Panel_day_sheets);
    connect(Panel_day_sheets, &TDay_sheets_panel::appointment_chosen, this,
            &Tmain_form_doctor::open_chart);
    connect(Panel_day_sheets, &TDay_sheets_panel::progress_notes_by_name, this,
            &Tmain_form_doctor::Button_progress_notesClick);

    // The chart's billing callback in show_chart goes through this member rather than calling
    // open_billing_form directly, so the form it runs can be swapped.
    run_billing_form = [this](QWidget* owner, billing_form_request& request) {
        return open_billing_form(owner, data_module_.Database1, data_module_.user, request);
    };
    auto* billing_layout = new QVBoxLayout(TabSheet_billing);
    Panel_billing = new TBilling_panel(TabSheet_billing);
    Panel_billing->set_database(data_module.Database1, data_module.user,
                                billing_program::doctordesk);
    billing_layout->addWidget(Panel_billing);

    auto* patients_layout = new QVBoxLayout(TabSheet_patients);
    Panel_patients =
        new TPatients_panel(workspace_, TPatients_panel::workstation::doctor, TabSheet_patients);
    patients_layout->addWidget(Panel_patients);
    Panel_patients->Button_chart->setEnabled(true);
    add_documents_button(*Panel_patients, workspace_);
    connect(Panel_patients->Button_chart, &QPushButton::clicked, this,
            &Tmain_form_doctor::Button_chartClick);
    connect(Panel_patients->Grid_patient_list, &QTableView::doubleClicked, this,
            &Tmain_form_doctor::Button_chartClick);
    Panel_patients->Button_open_editor->setEnabled(true);
    // With no valid row the editor opens without a patient; when the patient's record cannot be
    // loaded no editor opens, load_patient having already logged and shown the reason.
    connect(Panel_patients->Button_open_editor, &QPushButton::clicked, this, [this] {
        const int row = Panel_patients->current_row();
        // Any row outside the list's range counts as no selection, so a stale index is never used
        // to read a patient id.
        if (row < 0 || row >= Panel_patients->patient_list().row_count()) {
            open_letter_editor(data_module_, nullptr, this);
            return;
        }
        Tpatient patient;
        if (load_patient(
                Panel_patients->patient_list().value(row, QStringLiteral("patient_id")).toInt(),
                patient, permission_message))
            open_letter_editor(data_module_, &patient, this);
    });

    auto* configuration_layout = new QVBoxLayout(TabSheet_configuration);
    PageControl2 = new QTabWidget(TabSheet_configuration);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    TabSheet_contacts = add_tab(PageControl2, "TabSheet_contacts", "Contacts");
    TabSheet_settings = add_tab(PageControl2, "TabSheet_settings", "Settings");
    configuration_layout->addWidget(PageControl2);
    add_letter_pages(PageControl1, TabSheet_transcriptions, TabSheet_contacts, data_module);
    auto* settings_layout = new QVBoxLayout(TabSheet_settings);
    settings_layout->setSpacing(10);
    Button_doctor_information =
        settings_button(TabSheet_settings, "Button_doctor_information", "Doctor Information");
    Button_day_sheets_templates = settings_button(TabSheet_settings, "Button_day_sheets_templates",
                                                  "Set Day Sheets' Templates and Out Period");
    Button_environment = settings_button(TabSheet_settings, "Button_environment", "Environment");
    Button_prescription = settings_button(TabSheet_settings, "Button_prescription", "Prescription");
    Button_template_manager =
        settings_button(TabSheet_settings, "Button_template_manager", "Private Template Manager");
    // The order of this list is the top-to-bottom order of the buttons on the Settings tab.
    for (QPushButton* push : {Button_doctor_information, Button_day_sheets_templates,
                              Button_environment, Button_prescription, Button_template_manager})
        settings_layout->addWidget(push, 0, Qt::AlignLeft);
    // Only this button and the template manager's are enabled out of the five; their tooltips are
    // cleared because settings_button gave them the "not available" text.
    Button_day_sheets_templates->setEnabled(true);
    Button_day_sheets_templates->setToolTip(QString());
    connect(Button_day_sheets_templates, &QPushButton::clicked, this, [this] {
        open_own_day_sheets_templates(data_module_.Database1, data_module_.user, program_logs(), this);
    });
    Button_template_manager->setEnabled(true);
    Button_template_manager->setToolTip(QString());
    connect(Button_template_manager, &QPushButton::clicked, this, [this] {
        // exec blocks until the manager closes, and the dialog lives on the stack, so it is
        // destroyed when the lambda returns.
        TForm_template_manager manager(data_module_.Database1, data_module_.user, 0, {}, this);
        manager.exec();
    });
    settings_layout->addStretch();
    Label_version = new QLabel(version_label(), TabSheet_settings);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    Label_version->setAlignment(Qt::AlignRight);
    settings_layout->addWidget(Label_version);

    Button_logout = new QPushButton(QStringLiteral("Logout"), PageControl1);
    Button_logout->setObjectName(QStringLiteral("Button_logout"));
    PageControl1->setCornerWidget(Button_logout, Qt::TopRightCorner);
    // Logout closes the window, so it passes through closeEvent: the closing question first, then
    // each open chart.
    connect(Button_logout, &QPushButton::clicked, this, &QWidget::close);

    layout->addWidget(PageControl1);
    setCentralWidget(central);
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
    install_prescriptions(*this, data_module);

    const QDate today = QDate::currentDate();
    Panel_day_sheets->set_day(today);
    Panel_patients->DateTimePicker_dob->setDate(today);
    Panel_day_sheets->set_closed_grid_height(data_module.cfg.doctor_day_sheets_size);
    Panel_billing->set_ink_view_height(data_module.cfg.billing_info);
    // Runs after the panels exist, because it also reformats the day sheet and the date-of-birth
    // picker; the format setters at the top of the constructor ran before any panel was built.
    apply_date_time_formats();
    // Read once per session for the registration dialog.
    workspace_.ethnicities();
    // The doctor starts with today's list.
    Panel_day_sheets->set_open(true);

    // Timer1 ticks every 1000 ms and drives the inbox repaint count and the shutdown check; Timer2
    // ticks every 200 ms and only compares the screen width.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Tmain_form_doctor::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, &Tmain_form_doctor::Timer2Timer);
    Timer1->start();
    Timer2->start();

    Messages =
        new TMessage_panels(this, data_module, message_input::pen_and_keyboard, program_logs());
    // Timer1Timer calls this only while it is set. A refreshed inbox resets the tick count, so a
    // repaint follows six ticks after the latest refresh.
    repaint_inbox = [this] { Messages->repaint_inbox(); };
    Messages->inbox_refreshed = [this] { inbox_refreshed(); };
    // The inbox thread is started only when the data module has a Check_Inbox object.
    if (data_module.Check_Inbox)
        Messages->start_thread(*data_module.Check_Inbox);
    install_doctor_settings(*this);
    install_unsigned_documents(*this, data_module);
}

// The timers stop before anything else, so no tick runs while the window is torn down. A thread
// that would not stop is only logged, and the panel heights are saved either way.
Tmain_form_doctor::~Tmain_form_doctor() {
    Timer1->stop();
    Timer2->stop();
    if (!stop_inbox_thread(data_module_.Check_Inbox))
        log_error(inbox_thread_forced_to_close);
    data_module_.cfg.doctor_day_sheets_size = Panel_day_sheets->closed_grid_height();
    data_module_.cfg.billing_info = Panel_billing->ink_view_height();
}

// Without program logs the text is dropped silently.
void Tmain_form_doctor::log_error(const QString& text) const {
    if (Tlogs* logs = program_logs())
        logs->write_log(text, log_type::error);
}

// A window not yet on a screen reports width 0, which screen_turned compares like any other width.
int Tmain_form_doctor::current_screen_width() const {
    const QScreen* shown_on = screen();
    return shown_on ? shown_on->geometry().width() : 0;
}

void Tmain_form_doctor::apply_date_time_formats() {
    set_short_date_format(data_module_.date_format_pattern());
    set_short_time_format(data_module_.time_format_pattern());
    Panel_day_sheets->apply_formats();
    apply_picker_format(*Panel_patients->DateTimePicker_dob);
    Panel_patients->Grid_patient_list->viewport()->update();
}

// Example: with 1280 stored and Timer2 reading 800, the width becomes 800, the formats are
// reapplied and true is returned; the next tick at 800 returns false and does nothing.
bool Tmain_form_doctor::screen_turned(int screen_width) {
    if (screen_width == screen_width_)
        return false;
    screen_width_ = screen_width;
    apply_date_time_formats();
    return true;
}

// While the application is shutting down, the window closes itself and skips the inbox count.
void Tmain_form_doctor::Timer1Timer() {
    if (QCoreApplication::closingDown()) {
        close();
        return;
    }
    // Ticks one to five only count; the sixth resets the count to 0 and repaints the inbox when a
    // repaint function is set.
    if (++inbox_ticks_ >= 6) {
        inbox_ticks_ = 0;
        if (repaint_inbox)
            repaint_inbox();
    }
}

void Tmain_form_doctor::Timer2Timer() {
    screen_turned(current_screen_width());
}

// The base class asks the closing question, and a refusal leaves every chart alone. Otherwise each
// visible chart is asked to close in turn. The first chart that refuses cancels the program's
// close; charts closed before it stay closed, and the charts after it are not asked.
void Tmain_form_doctor::closeEvent(QCloseEvent* event) {
    Tmain_form::closeEvent(event);
    if (!event->isAccepted())
        return;
    for (const QPointer<TForm_progress_notes>& chart : progress_notes_)
        if (chart && chart->isVisible() && !chart->close()) {
            event->ignore();
            return;
        }
}

void Tmain_form_doctor::changeEvent(QEvent* event) {
    Tmain_form::changeEvent(event);
    // Only the first activation of the window clears the day sheet's last-name ink panel; later
    // activations leave it as it is.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_once_) {
        activated_once_ = true;
        Panel_day_sheets->Ink_Input_Panel_last_name->clear_content(true);
    }
}

// A resize reapplies the time format only, not the date format.
void Tmain_form_doctor::resizeEvent(QResizeEvent* event) {
    Tmain_form::resizeEvent(event);
    set_short_time_format(data_module_.time_format_pattern());
}

// Returns true when the full record is loaded. On failure the reason is always logged; a
// permission refusal shows the caller's own text, and any other failure shows the reason itself.
bool Tmain_form_doctor::load_patient(int patient_id, Tpatient& patient,
                                     const QString& permission_text) {
    QString reason;
    if (patient.load_detail(data_module_.Database1, patient_id, reason))
        return true;
    log_error(reason);
    if (is_permission_refusal(reason))
        show_warning(permission_text);
    else
        show_information(reason);
    return false;
}

// The flag and the comments are set before loading, because show_chart reads both. The comments
// are later handed to the chart and to its billing request.
void Tmain_form_doctor::open_chart(const TDoctor_appointment& appointment,
                                   const QString& comments) {
    opened_without_appointment_ = false;
    kept_comments_ = comments;
    Tpatient patient;
    if (!load_patient(appointment.patient_id, patient, permission_message))
        return;
    show_chart(patient, appointment);
}

// A false from read_patient_name ends the click with nothing opened and nothing shown here.
// Otherwise the name goes to load_by_name, and the reason it returns picks one of three outcomes:
// a chart, the patient list, or a message.
void Tmain_form_doctor::Button_progress_notesClick() {
    opened_without_appointment_ = true;
    kept_comments_.clear();
    ink::TInk_Input_Panel* last_name = Panel_day_sheets->Ink_Input_Panel_last_name;
    ink::TInk_Input_Panel* first_name = Panel_day_sheets->Ink_Input_Panel_first_name;
    if (!Panel_day_sheets->read_patient_name())
        return;
    Tpatient patient;
    QString reason;
    if (patient.load_by_name(data_module_.Database1, reason, last_name->get_text(),
                             first_name->get_text())) {
        // The chart's caption needs the whole record.
        const QString typed_permission =
            permission_message + QStringLiteral(" (get patient information)");
        if (!load_patient(patient.patient_id, patient, typed_permission))
            return;
        TDoctor_appointment visit;
        visit.patient_id = patient.patient_id;
        visit.doctor_id = data_module_.user.user_id;
        show_chart(patient, visit);
        return;
    }
    // This exact reason text is the only one that sends the doctor to the Patients tab instead of
    // showing an error.
    if (reason == QLatin1String("Several patients.")) {
        list_patients_named(last_name->get_text());
        return;
    }
    log_error(reason);
    if (is_permission_refusal(reason))
        show_warning(permission_message + QStringLiteral(" (get patient information)"));
    else
        show_information(reason);
}

// Sets the Patients tab's search to the last name with the date-of-birth filter off and the
// refresh option on, then shows the list and switches to that tab.
void Tmain_form_doctor::list_patients_named(const QString& last_name) {
    show_information(QStringLiteral("Several Patients found, please try in the patient list."));
    Panel_patients->Ink_Input_Panel_last_name->set_text(last_name);
    // A file id would win over the name in the list's lookup.
    Panel_patients->Edit_file_id->clear();
    Panel_patients->CheckBox_dob->setChecked(false);
    Panel_patients->CheckBox_open_refresh->setChecked(true);
    Panel_patients->show_patient_list();
    PageControl1->setCurrentWidget(TabSheet_patients);
}

// The grid's double-click also lands here; the clicked index is ignored and the current row is
// used instead.
void Tmain_form_doctor::Button_chartClick() {
    const int row = Panel_patients->current_row();
    if (row < 0 || row >= Panel_patients->patient_list().row_count()) {
        show_information(QStringLiteral("Please select an Patient."));
        return;
    }
    open_chart_of(Panel_patients->patient_list().value(row, QStringLiteral("patient_id")).toInt());
}

// The flag stays false here, unlike the name path, so show_chart uses this visit as it is rather
// than building its own.
void Tmain_form_doctor::open_chart_of(int patient_id) {
    opened_without_appointment_ = false;
    kept_comments_.clear();
    Tpatient patient;
    if (!load_patient(patient_id, patient, permission_message))
        return;
    // The current doctor's visit of today; there is no day-sheet row behind it.
    TDoctor_appointment visit;
    visit.patient_id = patient_id;
    visit.doctor_id = data_module_.user.user_id;
    show_chart(patient, visit);
}

// A chart already open for the same patient is raised as it is; the appointment passed in is not
// applied to it.
void Tmain_form_doctor::show_chart(const Tpatient& patient,
                                   const TDoctor_appointment& appointment) {
    for (const QPointer<TForm_progress_notes>& open : progress_notes_)
        if (open && open->patient_id() == patient.patient_id) {
            open->showMaximized();
            open->raise();
            return;
        }
    // At most two progress-notes windows at once.
    std::erase_if(progress_notes_,
                  [](const QPointer<TForm_progress_notes>& open) { return open.isNull(); });
    // Example: with two charts open and a third patient chosen, "No" raises the oldest chart and
    // opens nothing. "Yes" closes the oldest; if that chart refuses to close, nothing opens, and
    // otherwise its entry is removed and the new chart is created.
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

    // Only std::exception is caught, for the creation here and for the two steps below.
    TForm_progress_notes* form = nullptr;
    try {
        form = new TForm_progress_notes();
    } catch (const std::exception& error) {
        log_error(QStringLiteral("Unable to create the Progress Notes Form.\r\nReason: ") +
                  exception_text(error));
        show_warning(QStringLiteral("Unable to create the Progress Notes Form.") + restart_advice);
        return;
    }
    // Closing the chart deletes it, which nulls its QPointer in progress_notes_ and in the billing
    // callback.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Opened by name, the chart gets a visit of its own: today's, with the current doctor.
    TDoctor_appointment visit = appointment;
    if (opened_without_appointment_) {
        visit = TDoctor_appointment();
        visit.doctor_id = data_module_.user.user_id;
        visit.patient_id = patient.patient_id;
    }
    try {
        form->set_parameters(data_module_.Database1, patient.patient_id, patient.caption_line(),
                             visit, data_module_.user.login_name,
                             progress_notes_settings_from(data_module_.cfg));
        form->cursor().page_size = 10;
        form->set_opened_without_appointment(opened_without_appointment_);
        form->set_appointment_comments(kept_comments_);
        attach_prescriptions(*form, patient, visit, data_module_);
        // A chart can outlive this window (it is closed last when the program ends), so
        // the billing form is asked for only while this window is still there.
        form->set_open_billing([self = QPointer<Tmain_form_doctor>(this), form, patient, visit,
                                comments = kept_comments_] {
            if (!self)
                return false;
            Tmain_form_doctor* const main = self.data();
            billing_form_request request;
            request.patient_id = patient.patient_id;
            request.first_name = patient.first_name;
            request.middle_name = patient.middle_name;
            request.last_name = patient.last_name;
            request.comments = comments;
            // Example: a day-sheet visit with a date starts at that date and its time; a visit
            // opened by name has no date and starts now.
            request.default_start = visit.a_date ? QDateTime(*visit.a_date, visit.a_time)
                                                 : QDateTime::currentDateTime();
            request.show_picture = main->data_module_.cfg.application_ink_pure ||
                                   main->data_module_.cfg.save_ink_as == 1;
            request.pen_size = main->data_module_.cfg.pen_size;
            request.pen_ignore_pressure = main->data_module_.cfg.pen_ignore_presure;
            TBill bill;
            // The bill lives only for the call; the request points at it just while the billing
            // form runs.
            request.bill = &bill;
            return main->run_billing_form(form, request);
        });
        connect_chart_forms(*form, workspace_, patient);
        add_template_buttons(*form, data_module_.Database1, data_module_.user);
    } catch (const std::exception& error) {
        log_error(QStringLiteral("Unable to create the Progress Notes Parameters.\r\nReason: ") +
                  exception_text(error));
        show_warning(QStringLiteral("Unable to create the Progress Notes Parameters.") +
                     restart_advice);
        // The chart is deleted before it is shown or recorded, so progress_notes_ never holds a
        // half-built chart.
        delete form;
        return;
    }
    try {
        QString reason;
        // A load that returns false shows its reason without logging it, unlike the exception path
        // below.
        if (!form->load(reason)) {
            show_warning(reason);
            delete form;
            return;
        }
    } catch (const std::exception& error) {
        log_error(QStringLiteral("Unable to load information in Progress Notes.\r\nReason: ") +
                  exception_text(error));
        show_warning(QStringLiteral("Unable to load information in Progress Notes.") +
                     restart_advice);
        delete form;
        return;
    }
    // A chart is recorded only after it has loaded and been shown.
    form->show();
    progress_notes_.push_back(form);
    // The visit's new state shows without "Refresh": now, and once its note is saved.
    Panel_day_sheets->refresh();
    connect(form, &TForm_progress_notes::visit_saved_and_closed, Panel_day_sheets,
            &TDay_sheets_panel::refresh);
    // Turning lines on or off in any chart is written straight into the configuration's
    // use_lines_in_pn.
    connect(form, &TForm_progress_notes::lines_choice_changed, this,
            [this](bool on) { data_module_.cfg.use_lines_in_pn = on; });
}

} // namespace quillchart
