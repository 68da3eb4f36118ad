/*
 * Drives the front desk's main window, and the schedule, templates and address-list windows it
 * opens, against the test server, checking both what the user sees and what reaches the server.
 * Each test makes its own doctor and patients and logs in as the office user through
 * office_module. Dialogs are replaced by assigning the std::function hooks (ask_comments,
 * print_day_sheet_on, run_templates_form, run_address_list, run_entry_dialog), so no window waits
 * for a person. Messages and questions land in a TRecorded_messages that init makes fresh; tests
 * read its texts and questions and queue its answers, while statement_trace on the connection
 * shows which server calls were or were not made. initTestCase points the configuration folder at
 * a temporary directory before any window exists, so the notes file and the printed PDF land
 * there.
 */
#include "billing/billing_panel_unit.h"
#include "common/messages_unit.h"
#include "common/program_paths_unit.h"
#include "doctor/day_sheet_unit.h"
#include "frontdesk/Form_pharmacies_unit.h"
#include "frontdesk/configuration_panel_unit.h"
#include "frontdesk/day_sheets_templates_form_unit.h"
#include "frontdesk/main_form_secretary_unit.h"
#include "frontdesk/schedule_panel_unit.h"
#include "frontdesk_test_support.h"
#include "ink/ink_input_panel_unit.h"
#include "patients/patients_panel_unit.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

namespace quillchart::test {

// frontdesk's main window and the windows it opens, against the test server.
class FrontdeskWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void booking_road_to_the_doctors_day_sheet();
    void schedule_guards_before_the_server();
    void out_of_office_booking_asks_first();
    void booking_from_the_patients_tab_and_back();
    void billing_list_is_the_logged_in_users();
    void templates_window();
    void address_list_window_data();
    void address_list_window();
    void notes_file_is_kept();

private:
    // A new module logged in as the office user on each call; a failed login ends the whole run
    // with qFatal, since no test can go on without it.
    std::unique_ptr<TDataModule_secretary_side> office_module();
    // The predicate gets only the row index, so it reads the rows itself; the first match wins and
    // -1 means none.
    static int row_of(const result_set& rows, const std::function<bool(int)>& matches);
    static void screenshot(QWidget& window, const QString& name);

    // Lives as long as the test object, so files written in one test stay until the run ends; its
    // path becomes the configuration folder.
    QTemporaryDir config_dir;
    // Made anew in init, so each test starts with no shown texts, no questions asked and no queued
    // answers.
    std::unique_ptr<TRecorded_messages> recorded;
};

void FrontdeskWindowsTest::initTestCase() {
    QVERIFY(config_dir.isValid());
    // Set once before any window is built, so paths that depend on the configuration folder
    // resolve inside the temporary directory; notes_file_is_kept checks this.
    qputenv(config_dir_variable, config_dir.path().toUtf8());
}

void FrontdeskWindowsTest::init() {
    recorded = std::make_unique<TRecorded_messages>();
}

void FrontdeskWindowsTest::cleanup() {
    // Dropping the recorder after each test keeps one test's messages from counting in the next.
    recorded.reset();
}

std::unique_ptr<TDataModule_secretary_side> FrontdeskWindowsTest::office_module() {
    auto module = std::make_unique<TDataModule_secretary_side>();
    module->cfg.application_kind = application_kind_code::frontdesk;
    QString reason;
    const auto& office = testing::test_environment().office;
    // On failure connect_user returns false and fills reason, which goes into the fatal message.
    if (!module->connect_user(office.login, office.password, reason))
        qFatal("cannot log in: %s", qPrintable(reason));
    return module;
}

int FrontdeskWindowsTest::row_of(const result_set& rows, const std::function<bool(int)>& matches) {
    for (int row = 0; row < rows.row_count(); ++row)
        if (matches(row))
            return row;
    return -1;
}

void FrontdeskWindowsTest::screenshot(QWidget& window, const QString& name) {
    // For looking at the windows: QC_SCREENSHOT_DIR names a folder.
    const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
    // With the variable unset nothing is saved; no check depends on a screenshot.
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The front desk finds a patient, books them by double-clicking a free place of the
// doctor's template while "All Doctors" is shown, checks them in, comments, prints the day
// sheet to PDF and finally removes the appointment; the doctor's own day sheet follows.
void FrontdeskWindowsTest::booking_road_to_the_doctors_day_sheet() {
    // A doctor of its own, so the template places and the booking below belong to this test alone.
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    const QDate today = QDate::currentDate();
    // Qt numbers Monday 1 to Sunday 7; "% 7 + 1" turns that into 1 = Sunday ... 7 = Saturday, so
    // Monday 1 gives 2 and Sunday 7 gives 1, the numbering the template slot and coming_day use.
    const int week_day = today.dayOfWeek() % 7 + 1;
    for (const QTime at : {QTime(8, 0), QTime(8, 20)}) {
        // Two template places on today's week day, at 8:00 and 8:20, so the schedule shows free
        // rows for this doctor before anything is booked.
        TDay_Sheets_Schedule slot{doctor.id, at, 1, week_day};
        QString reason;
        QVERIFY2(add_template_slot(module->Database1, slot, reason), qPrintable(reason));
    }
    const QString last_name = QStringLiteral("Booked") + unique_word();
    // The unique last name makes the booking search below find exactly one patient.
    const int patient =
        add_patient(module->Database1, new_patient(last_name, QStringLiteral("Anna"), doctor.id));

    Tmain_form_secretary window(*module);
    window.resize(1200, 800);
    window.show();
    TSchedule_panel& schedule = *window.Panel_schedule;
    QCOMPARE(schedule.ComboBox_doctors->itemText(0), QStringLiteral("All Doctors"));
    QVERIFY(schedule.doctor_ids().contains(doctor.id));
    QCOMPARE(schedule.day(), today);
    // Ticking Open/Refresh loads today with "All Doctors", which day() and the combobox default
    // to.
    schedule.CheckBox_open_refresh->setChecked(true);
    QVERIFY(schedule.schedule_open());
    // Finds this doctor's row at a time; it reads schedule_rows anew on every call because each
    // command reloads the model, so a row index from before a reload cannot be reused.
    const auto free_place = [&](const QTime& at) {
        return row_of(schedule.schedule_rows(), [&](int row) {
            const result_set& rows = schedule.schedule_rows();
            return rows.value(row, QStringLiteral("doctor_id")).toInt() == doctor.id &&
                   rows.value(row, QStringLiteral("a_time")).toDateTime().time() == at;
        });
    };
    const int place = free_place(QTime(8, 20));
    QVERIFY(place >= 0);

    // Ticking Add shows the booking panel, and typing the last name runs the search at once,
    // filling the result list and the detail memo.
    schedule.CheckBox_add->setChecked(true);
    QVERIFY(schedule.Panel_booking->isVisible());
    schedule.Edit_last_name->setText(last_name);
    QCOMPARE(schedule.found_patients().row_count(), 1);
    QVERIFY(schedule.Memo_patient_detail->toPlainText().contains(last_name));
    screenshot(window, QStringLiteral("front19-schedule-booking"));

    // With "All Doctors" chosen, "Book at" has no doctor to book with, shows the prompt and
    // returns false.
    QVERIFY(!schedule.Button_book_atClick());
    QVERIFY(recorded->contains(
        QStringLiteral("Please select a Doctor to before book the appointment.")));
    schedule.Edit_comments->setText(QStringLiteral("Sore throat"));
    // The double click takes the time and the doctor from the row: afterwards the combobox shows
    // that doctor, the booking fields are empty and the current row is the new booking with its
    // comment.
    schedule.Grid_scheduleDblClick(place);
    QCOMPARE(schedule.chosen_doctor_id(), doctor.id);
    QVERIFY(schedule.Edit_last_name->text().isEmpty());
    QVERIFY(schedule.Edit_comments->text().isEmpty());
    int row = schedule.current_row();
    QVERIFY(row >= 0);
    QCOMPARE(schedule.schedule_rows().value(row, QStringLiteral("patient_id")).toInt(), patient);
    QCOMPARE(schedule.schedule_rows().value(row, QStringLiteral("comments")).toString(),
             QStringLiteral("Sore throat"));

    // Check in/out reloads the grid, so the current row is read again before its status is
    // checked.
    schedule.Button_check_in_outClick();
    row = schedule.current_row();
    QCOMPARE(schedule.schedule_rows().value(row, QStringLiteral("status")).toInt(),
             appointment_status_checked_in);
    // The dialog is replaced by an answer that appends to the current text, turning "Sore throat"
    // into "Sore throat, fever"; returning an empty optional would mean a cancel.
    schedule.ask_comments = [](const QString& current) -> std::optional<QString> {
        return current + QStringLiteral(", fever");
    };
    schedule.Button_commentsClick();
    row = schedule.current_row();
    QCOMPARE(schedule.schedule_rows().value(row, QStringLiteral("comments")).toString(),
             QStringLiteral("Sore throat, fever"));
    screenshot(window, QStringLiteral("front19-schedule"));

    // What the doctor sees: the visit checked in (drawn green on the day sheet).
    auto doctor_desk = connect_as(login_of(doctor));
    result_set sheet;
    QString reason;
    QVERIFY(load_day_sheet(*doctor_desk, doctor.id, today, appointment_status_open_list, false,
                           sheet, reason));
    // Of the two template places only the booked one is on the doctor's sheet.
    QCOMPARE(sheet.row_count(), 1);
    QCOMPARE(sheet.value(0, QStringLiteral("status")).toInt(), appointment_status_checked_in);
    QCOMPARE(sheet.value(0, QStringLiteral("comments")).toString(),
             QStringLiteral("Sore throat, fever"));

    // The day sheet to PDF, read back as text.
    const QString pdf = config_dir.filePath(QStringLiteral("day_sheet.pdf"));
    // Printing goes to a PDF file at 300 dpi on Letter paper instead of a preview; the paint
    // callback must report success.
    schedule.print_day_sheet_on = [&](const std::function<bool(QPagedPaintDevice&)>& paint) {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QVERIFY(paint(writer));
    };
    schedule.Button_printClick();
    QProcess text;
    // pdftotext must be installed; "-layout" keeps the columns side by side and "-" sends the text
    // to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    // Qt's PDF writer joins "ff", "fi" and "fl" into ligatures; compare the letters.
    const QString printed =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // Each header, the caption of the day, the patient, the comment and the booked time 8:20 must
    // appear in the printed text; a miss shows the whole text.
    for (const QString& expected :
         {QStringLiteral("page 1"), schedule_caption(today), QStringLiteral("(printed at "),
          QStringLiteral("Time"), QStringLiteral("Last Name"), QStringLiteral("Comments/Complaint"),
          QStringLiteral("Info"), last_name, QStringLiteral("Sore throat, fever"),
          QStringLiteral("8:20")})
        QVERIFY2(printed.contains(expected),
                 qPrintable(expected + QStringLiteral(" in ") + printed));
    // After printing, the grid stands on its first row, so the booking is selected again before
    // removing.
    QCOMPARE(schedule.current_row(), 0);

    // Removing asks first; "No" keeps the appointment.
    schedule.select_row(free_place(QTime(8, 20)));
    // One queued "no" answers the confirmation, so the appointment stays booked.
    recorded->answers = {Answer::no};
    schedule.Button_removeClick();
    QCOMPARE(schedule.schedule_rows()
                 .value(free_place(QTime(8, 20)), QStringLiteral("patient_id"))
                 .toInt(),
             patient);
    // With "yes" the booking goes, but the template place stays as a free row, so the same time
    // now has patient_id 0.
    recorded->answers = {Answer::yes};
    schedule.Button_removeClick();
    QVERIFY(recorded->asked.contains(
        QStringLiteral("You will remove the current Appointment.\r\nDo you want to continue?")));
    QCOMPARE(schedule.schedule_rows()
                 .value(free_place(QTime(8, 20)), QStringLiteral("patient_id"))
                 .toInt(),
             0);
    // The doctor's day sheet is empty again once the only booking is gone.
    QVERIFY(load_day_sheet(*doctor_desk, doctor.id, today, appointment_status_open_list, false,
                           sheet, reason));
    QCOMPARE(sheet.row_count(), 0);

    // The other tabs, for looking at them.
    for (int tab = 1; tab < window.PageControl1->count(); ++tab) {
        window.PageControl1->setCurrentIndex(tab);
        screenshot(window,
                   QStringLiteral("front19-tab-") + window.PageControl1->tabText(tab).toLower());
    }
}

void FrontdeskWindowsTest::schedule_guards_before_the_server() {
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    // Tuesday, at least two weeks ahead, so this day is never a passed one.
    const QDate day = coming_day(3, 2);
    const int patient = patient_for(module->Database1, doctor.id);
    // Booked through the server and then given status 5 directly with the superuser; the messages
    // below show the panel refuses to modify or remove an appointment in that state.
    TAppointment closed{appointment_status_scheduled, day, QTime(9, 0), patient, doctor.id, {}};
    QString reason;
    QVERIFY(book_appointment(module->Database1, closed, reason));
    // Only this test's doctor is touched, because the doctor is new to this test.
    superuser()->query(QStringLiteral("UPDATE quillchart.table_appointments SET status = 5 "
                                      "WHERE doctor_id = $1"),
                       {QString::number(doctor.id)});

    Tmain_form_secretary window(*module);
    TSchedule_panel& schedule = *window.Panel_schedule;
    std::vector<QString> statements;
    // Every statement sent on the connection is recorded; an empty list proves the guards answered
    // without the server.
    module->Database1.statement_trace = [&](const QString& text) { statements.push_back(text); };

    // Nothing selected: each command names what it needs.
    schedule.Button_removeClick();
    schedule.Button_check_in_outClick();
    schedule.Button_commentsClick();
    QCOMPARE(recorded->texts(),
             (QStringList{QStringLiteral("Please select an Appointment to delete."),
                          QStringLiteral("Please select an Appointment to check in/out."),
                          QStringLiteral("Please select an Appointment to set the comments.")}));
    // The three prompts came before any statement reached the server.
    QVERIFY(statements.empty());

    schedule.set_day(day);
    schedule.choose_doctor(doctor.id);
    schedule.CheckBox_open_refresh->setChecked(true);
    QCOMPARE(schedule.schedule_rows().row_count(), 1);
    schedule.select_row(0);
    // Earlier messages are dropped so texts() holds only these two refusals.
    recorded->shown.clear();
    schedule.Button_check_in_outClick();
    schedule.Button_removeClick();
    QCOMPARE(recorded->texts(),
             (QStringList{QStringLiteral("You can not modify this Appointment."),
                          QStringLiteral("You can not remove this Appointment.")}));

    // A passed day: no booking and no change, before any call.
    schedule.CheckBox_add->setChecked(true);
    schedule.Edit_last_name->setText(QStringLiteral("Fd"));
    QVERIFY(schedule.found_patients().row_count() > 0);
    // Yesterday, as seen by the panel's today hook, whose default is the current date.
    schedule.set_day(QDate::currentDate().addDays(-1));
    // Statements from the day change are cleared so that only what "Book at" sends is examined.
    statements.clear();
    recorded->shown.clear();
    QVERIFY(!schedule.Button_book_atClick());
    QCOMPARE(recorded->texts(), QStringList{QStringLiteral(
                                    "Sorry, you cannot make an Appointment in a passed date.")});
    // Any statement that mentions "book" would mean a booking was tried despite the passed day.
    for (const QString& statement : statements)
        QVERIFY2(!statement.contains(QLatin1String("book")), qPrintable(statement));
    // The trace captures the local vector by reference, so it is cleared before the vector goes
    // out of scope.
    module->Database1.statement_trace = nullptr;
}

void FrontdeskWindowsTest::out_of_office_booking_asks_first() {
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    // Wednesday, at least two weeks ahead.
    const QDate day = coming_day(4, 2);
    QString reason;
    // The out period covers the whole day, from midnight to the next midnight, so a 10:00 booking
    // falls inside it.
    QVERIFY(add_out_period(module->Database1, doctor.id, QDateTime(day, QTime(0, 0)),
                           QDateTime(day.addDays(1), QTime(0, 0)), QStringLiteral("Vacation"),
                           reason));
    const QString last_name = QStringLiteral("Away") + unique_word();
    add_patient(module->Database1, new_patient(last_name, QStringLiteral("Bo"), doctor.id));

    Tmain_form_secretary window(*module);
    TSchedule_panel& schedule = *window.Panel_schedule;
    schedule.set_day(day);
    schedule.choose_doctor(doctor.id);
    schedule.CheckBox_open_refresh->setChecked(true);
    schedule.CheckBox_add->setChecked(true);
    schedule.Edit_last_name->setText(last_name);
    schedule.TimePicker_book_at->setTime(QTime(10, 0));
    // "No" to the out-of-office question: "Book at" returns false and nothing is booked.
    recorded->answers = {Answer::no};
    QVERIFY(!schedule.Button_book_atClick());
    QCOMPARE(recorded->asked,
             QStringList{QStringLiteral("At this time the doctor will be out of office.\r\n"
                                        "Do you want to book the appointmet anyway?")});
    QCOMPARE(schedule.schedule_rows().row_count(), 0);
    recorded->answers = {Answer::yes};
    // "Yes" books; the row carries second_color 2, one of the inputs schedule_row_color uses for
    // the row's background.
    QVERIFY(schedule.Button_book_atClick());
    QCOMPARE(schedule.schedule_rows().row_count(), 1);
    QCOMPARE(schedule.schedule_rows().value(0, QStringLiteral("second_color")).toInt(), 2);

    // The server refuses the same booking again: the reason is shown and the schedule is not
    // read again.
    schedule.Edit_last_name->setText(last_name);
    schedule.TimePicker_book_at->setTime(QTime(10, 0));
    QStringList statements;
    module->Database1.statement_trace = [&](const QString& text) { statements << text; };
    // The queued "yes" answers the out-of-office question again; this time the server refuses the
    // duplicate.
    recorded->answers = {Answer::yes};
    QVERIFY(!schedule.Button_book_atClick());
    module->Database1.statement_trace = nullptr;
    QCOMPARE(recorded->texts().last(),
             QStringLiteral("Unable to insert the appointment.\r\nReason: The patient has an "
                            "appointment with this doctor at this time already."));
    // No schedule reload after the refusal, so the grid keeps its single row.
    QVERIFY(statements.filter(QStringLiteral("sp_appointment_get_schedule")).isEmpty());
    QCOMPARE(schedule.schedule_rows().row_count(), 1);
}

void FrontdeskWindowsTest::booking_from_the_patients_tab_and_back() {
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    const QString last_name = QStringLiteral("Tab") + unique_word();
    const int patient =
        add_patient(module->Database1, new_patient(last_name, QStringLiteral("Cy"), doctor.id));
    Tmain_form_secretary window(*module);
    TPatients_panel& patients = *window.Panel_patients;
    patients.Ink_Input_Panel_last_name->set_text(last_name);
    // Ticking Open/Refresh on the Patients tab lets show_patient_list load the list for the typed
    // last name; the test expects the only match to be current.
    patients.CheckBox_open_refresh->setChecked(true);
    QVERIFY(patients.show_patient_list());
    QCOMPARE(patients.current_row(), 0);

    // "Create Appointment" moves to the Schedule tab and fills the booking fields with the
    // patient, ticking Add and DOB and choosing the patient in the result list.
    window.Button_create_appointment->click();
    TSchedule_panel& schedule = *window.Panel_schedule;
    QCOMPARE(window.PageControl1->currentWidget(), window.TabSheet_schedule);
    QVERIFY(schedule.CheckBox_add->isChecked());
    QVERIFY(schedule.CheckBox_dob->isChecked());
    QCOMPARE(schedule.DateTimePicker_dob->date(), QDate(1980, 5, 1));
    QCOMPARE(schedule.Edit_last_name->text(), last_name);
    const QModelIndex found = schedule.Grid_found_patients->currentIndex();
    QVERIFY(found.isValid());
    QCOMPARE(schedule.found_patients().value(found.row(), QStringLiteral("patient_id")).toInt(),
             patient);

    // Back on the Patients tab with Open/Refresh unticked; "More Info" must still switch tabs and
    // make the found patient current.
    window.PageControl1->setCurrentIndex(0);
    patients.CheckBox_open_refresh->setChecked(false);
    schedule.Button_more_info->click();
    QCOMPARE(window.PageControl1->currentWidget(), window.TabSheet_patients);
    QVERIFY(patients.current_row() >= 0);
    QCOMPARE(
        patients.patient_list().value(patients.current_row(), QStringLiteral("patient_id")).toInt(),
        patient);
}

// Choosing a doctor for the schedule leaves the session's user alone: the billing list
// still asks for the front desk's own id.
void FrontdeskWindowsTest::billing_list_is_the_logged_in_users() {
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    Tmain_form_secretary window(*module);
    // Choosing a doctor changes only the panel's choice, not the session's user.
    window.Panel_schedule->choose_doctor(doctor.id);
    QCOMPARE(window.Panel_schedule->chosen_doctor_id(), doctor.id);
    QStringList statements;
    module->Database1.statement_trace = [&](const QString& text) { statements << text; };
    QVERIFY(window.Panel_billing->open_billing_list());
    module->Database1.statement_trace = nullptr;
    const QStringList listing =
        statements.filter(QStringLiteral("sp_bill_select_list_to_show_in_desktop"));
    QCOMPARE(listing.size(), 1);
    // The listing must start with the logged-in user's id, not the chosen doctor's.
    QVERIFY2(listing.first().startsWith(
                 QStringLiteral("exec sp_bill_select_list_to_show_in_desktop %1, 4,")
                     .arg(module->user.user_id)),
             qPrintable(listing.first()));
}

void FrontdeskWindowsTest::templates_window() {
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    Tmain_form_secretary window(*module);
    Tday_sheets_templates_form* opened = nullptr;
    // The hook runs while the form is open, in place of showing it modally; every check on the
    // form happens inside it.
    window.run_templates_form = [&](Tday_sheets_templates_form& form) {
        opened = &form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Day Sheets' Template and Out Period"));
        // The form's doctor list holds as many entries as the schedule's, and indexes match
        // doctor_ids, so the doctor's index selects it.
        QCOMPARE(form.ComboBox_doctor->count(), window.Panel_schedule->doctor_ids().size());
        form.ComboBox_doctor->setCurrentIndex(
            int(window.Panel_schedule->doctor_ids().indexOf(doctor.id)));
        QCOMPARE(form.chosen_doctor_id(), doctor.id);
        // Monday is the day chosen when the form opens; the trailing blanks belong to the item
        // text.
        QCOMPARE(form.ComboBox_week_day->currentText(), QStringLiteral("Monday  "));
        QCOMPARE(form.Label_template_on->text(), QStringLiteral("Template on Monday"));

        // An amount of 0 is refused with a prompt; 2 is accepted for the two places that follow.
        form.Edit_amount->setText(QStringLiteral("0"));
        form.Button_addClick();
        QCOMPARE(recorded->texts().last(), QStringLiteral("Please enter a number bigger than 0"));
        form.Edit_amount->setText(QStringLiteral("2"));
        for (const QTime at : {QTime(9, 0), QTime(9, 30)}) {
            form.DateTimePicker_time->setTime(at);
            form.Button_addClick();
        }
        QCOMPARE(form.template_rows().row_count(), 2);
        // After each add the newest template row becomes current.
        QCOMPARE(form.Grid_template->currentIndex().row(), 1);

        // Copying a day onto itself is refused without any question.
        form.Button_copyClick();
        QCOMPARE(recorded->texts().last(),
                 QStringLiteral("You cannot duplicate the same Day to the same Day"));
        QVERIFY(recorded->asked.isEmpty());
        // Choosing Wednesday shows its template, still empty, and the copy label follows the
        // choice.
        form.ComboBox_week_day->setCurrentIndex(3);
        QCOMPARE(form.Label_set_like->text(), QStringLiteral("Set Wednesday like"));
        QCOMPARE(form.template_rows().row_count(), 0);
        recorded->answers = {Answer::yes};
        // The queued "yes" confirms copying Monday onto Wednesday, which then has Monday's two
        // places.
        form.Button_copyClick();
        QCOMPARE(recorded->asked.last(),
                 QStringLiteral("Do you want to set Wednesday the same as Monday?"));
        QCOMPARE(form.template_rows().row_count(), 2);
        form.Grid_template->setCurrentIndex(form.Grid_template->model()->index(0, 0));
        form.Button_deleteClick();
        QCOMPARE(form.template_rows().row_count(), 1);

        // Periods: an empty one is refused before the server; one over two bookings asks.
        const QDate monday = coming_day(2, 2);
        for (int n = 0; n < 2; ++n) {
            QString reason;
            QVERIFY(book_appointment(
                module->Database1,
                {1, monday, QTime(9, 0), patient_for(module->Database1, doctor.id), doctor.id, {}},
                reason));
        }
        // From and to are the same instant, so the period is empty and refused before the server.
        form.DateTimePicker_from_date->setDate(monday);
        form.DateTimePicker_from_time->setTime(QTime(8, 0));
        form.DateTimePicker_to_date->setDate(monday);
        form.DateTimePicker_to_time->setTime(QTime(8, 0));
        form.Button_add_periodClick();
        QCOMPARE(recorded->texts().last(), QStringLiteral("Invalid Period."));
        // 8:00 to 12:00 covers both 9:00 bookings, so the question counts 2 appointments.
        form.DateTimePicker_to_time->setTime(QTime(12, 0));
        form.ComboBox_comments->setCurrentText(QStringLiteral("Hospital"));
        recorded->answers = {Answer::no};
        form.Button_add_periodClick();
        QCOMPARE(recorded->asked.last(),
                 QStringLiteral("Exists 2 appointments in this period.\r\n"
                                "Do you want to create the period anyway?"));
        QCOMPARE(form.period_rows().row_count(), 0);
        recorded->answers = {Answer::yes};
        form.Button_add_periodClick();
        QCOMPARE(form.period_rows().row_count(), 1);
        QCOMPARE(form.Grid_periods->currentIndex().row(), 0);
        // Shown only so that the screenshot has something to grab.
        form.resize(640, 720);
        form.show();
        screenshot(form, QStringLiteral("front19-templates"));
        // Removes the period just added, which is the current row.
        form.Button_delete_periodClick();
        QCOMPARE(form.period_rows().row_count(), 0);
    };
    // Opening calls run_templates_form; opened proves the hook really ran.
    window.open_day_sheets_templates();
    QVERIFY(opened);
}

void FrontdeskWindowsTest::address_list_window_data() {
    // Each data row gives the list's name, the window title and the prompt for a missing name.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("empty_name");
    QTest::newRow("pharmacies") << pharmacies_list_name << "Pharmacies"
                                << "Please enter the Pharmacy name.";
    QTest::newRow("insurers") << insurance_companies_list_name << "Insurance Companies"
                              << "Please enter the Insurance Company name.";
}

void FrontdeskWindowsTest::address_list_window() {
    QFETCH(QString, list);
    QFETCH(QString, caption);
    QFETCH(QString, empty_name);
    auto module = office_module();
    Tmain_form_secretary window(*module);
    const QString name = QStringLiteral("Corner ") + unique_word();
    // Replaces running the list window; all checks on the form happen inside the hook.
    window.run_address_list = [&](TForm_pharmacies& form) {
        QCOMPARE(form.windowTitle(), caption);
        // A name of blanks is refused and the dialog comes back with what was typed; then a
        // name that exists already shows the server's answer and comes back once more.
        QStringList rounds;
        form.run_entry_dialog = [&](TForm_new_pharmacy& dialog) {
            rounds << dialog.windowTitle();
            if (rounds.size() == 1) {
                dialog.Edit_name->setText(QStringLiteral("   "));
                // The phone has blanks around it; the saved entry holds it trimmed.
                dialog.Edit_phone->setText(QStringLiteral(" (555)333-4444 "));
                // A name of blanks fails: Save returns false and the same dialog is filled again
                // with a name that has leading blanks.
                if (dialog.Button_saveClick())
                    return true;
                dialog.Edit_name->setText(QStringLiteral("  ") + name);
                // A two-line address is read back as a list of two lines.
                dialog.Memo_address->setPlainText(QStringLiteral("1 Main St.\nSpringfield"));
                return dialog.Button_saveClick();
            }
            if (rounds.size() == 2)
                return false;
            return false;
        };
        form.Button_addClick();
        // The first shown text is the list's prompt for a missing name.
        QCOMPARE(recorded->texts().first(), empty_name);
        // The name is found without its leading blanks, so the saved name was trimmed.
        QVERIFY(form.select_name(name));
        const Taddress_list_entry added = [&] {
            Taddress_list_entry entry(form.kind());
            entry.load_from(form.rows(), form.current_row());
            return entry;
        }();
        QCOMPARE(added.phone, QStringLiteral("(555)333-4444"));
        QCOMPARE(added.address,
                 (QStringList{QStringLiteral("1 Main St."), QStringLiteral("Springfield")}));

        rounds.clear();
        form.run_entry_dialog = [&](TForm_new_pharmacy& dialog) {
            rounds << dialog.windowTitle();
            if (rounds.size() > 1)
                return false;
            // The same name in capitals counts as existing; the server's refusal is shown and the
            // dialog comes back once, where the second round closes it.
            dialog.Edit_name->setText(name.toUpper());
            return dialog.Button_saveClick();
        };
        form.Button_addClick();
        QCOMPARE(rounds.size(), 2);
        QVERIFY2(recorded->texts().last().startsWith(
                     QStringLiteral("Unable to add record.\r\nReason: \r\n")) &&
                     recorded->texts().last().endsWith(QStringLiteral(" name already exists.")),
                 qPrintable(recorded->texts().last()));

        form.select_name(name);
        form.run_entry_dialog = [&](TForm_new_pharmacy& dialog) {
            // Editing keeps the other fields and changes only the e-mail, which the list then
            // shows.
            dialog.Edit_e_mail->setText(QStringLiteral("orders@example.org"));
            return dialog.Button_saveClick();
        };
        form.Button_editClick();
        QVERIFY(form.select_name(name));
        QCOMPARE(form.rows().value(form.current_row(), QStringLiteral("_e_mail")).toString(),
                 QStringLiteral("orders@example.org"));
        form.show();
        screenshot(form, QStringLiteral("front19-") + QTest::currentDataTag());

        // "Yes" confirms the deletion, after which the name can no longer be selected.
        recorded->answers = {Answer::yes};
        form.Button_deleteClick();
        QVERIFY(recorded->asked.last().startsWith(QStringLiteral("Do you want to delete the ")));
        QVERIFY(!form.select_name(name));
        // With no card current, Edit shows a prompt to select one.
        form.List_cards->setCurrentRow(-1);
        form.Button_editClick();
        QVERIFY(recorded->texts().last().startsWith(QStringLiteral("Please select a ")));
    };
    window.open_address_list(list);
}

void FrontdeskWindowsTest::notes_file_is_kept() {
    auto module = office_module();
    // The notes path depends on the configuration folder, so it lies inside the temporary
    // directory.
    const QString notes = local_file_path(QCoreApplication::applicationFilePath(),
                                          QStringLiteral("wardbook_note.txt"));
    QVERIFY(notes.startsWith(config_dir.path()));
    {
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written before the window exists, so the window reads it while being built.
        file.write("Call Dr Lee back\n");
    }
    {
        Tmain_form_secretary window(*module);
        QPlainTextEdit& memo = *window.Panel_schedule->Memo_notes;
        QCOMPARE(memo.toPlainText(), QStringLiteral("Call Dr Lee back\n"));
        // Notes with text give the memo a non-white background; clearing them turns it white.
        QVERIFY(memo.palette().color(QPalette::Base) != QColor(Qt::white));
        window.Panel_schedule->Button_clear_notes->click();
        QCOMPARE(memo.palette().color(QPalette::Base), QColor(Qt::white));
        // Typed into the memo while the window still exists; the scope's end destroys the window
        // before the file is read back.
        memo.setPlainText(QStringLiteral("Fax for room 2"));
    }
    QFile file(notes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly the typed text, without an added line break.
    QCOMPARE(file.readAll(), QByteArray("Fax for room 2"));
}

} // namespace quillchart::test

// QTEST_MAIN makes the application object and runs every private slot, calling init and cleanup
// around each test.
QTEST_MAIN(quillchart::test::FrontdeskWindowsTest)
#include "frontdesk_windows_test.moc"
