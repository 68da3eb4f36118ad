// The patient windows on the offscreen platform, against the test server.
#include "common/datamodule_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "patient_test_support.h"
#include "patients/Form_advanced_search_unit.h"
#include "patients/Form_insurance_unit.h"
#include "patients/Form_patient_unit.h"
#include "patients/Form_sharing_unit.h"
#include "patients/input_panel_unit.h"
#include "patients/patients_panel_unit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;
using quillchart::testing::TestLogin;

namespace {

// A data module logged in as a test login, and the workspace of the windows over it.
struct session {
    // The workspace member is built over the module before this body runs, so connect_user logs
    // the module in only after the workspace already exists. A refused login throws with the
    // server's reason, so the test stops before any window is made.
    explicit session(const TestLogin& login) {
        QString reason;
        if (!module.connect_user(login.login, login.password, reason))
            throw std::runtime_error(reason.toStdString());
    }
    // Declared before workspace so that it is constructed first. The workspace member is then
    // constructed from an already built module.
    TDataModule1 module;
    patient_workspace workspace{module};
};

// Reads the login's "last first" display name as the superuser and looks for that exact text in
// the combo. When no entry matches, findText gives -1, and setCurrentIndex(-1) then leaves the
// combo with no selection.
int combo_index_of_doctor(const QComboBox* box, const QString& login) {
    const auto rows = superuser()->query(
        "SELECT last_name || ' ' || first_name FROM quillchart.table_users WHERE login_name = $1",
        {login});
    return box->findText(rows.value(0).value(0));
}

// The column name is put into the SQL text with arg rather than bound, so callers pass a fixed
// column name. The last name is bound as $1, and each test uses a unique_word surname so that one
// patient row matches.
QString stored(const QString& column, const QString& last_name) {
    return server_value(
        QString("SELECT %1 FROM quillchart.table_patients WHERE last_name = $1").arg(column),
        {last_name});
}

} // namespace

// Each private slot is one Qt Test case, run in declaration order by the runner that QTEST_MAIN
// builds. Every case opens its own session, so no login state carries over between cases.
class PatientWindows : public QObject {
    Q_OBJECT

private slots:
    // Primary doctor first, then the last name before the first name; the salutation left
    // unselected is stored as the empty seventh entry.
    void registration_checks_in_order_and_stores_the_empty_salutation() {
        session doctor(test_environment().medical);
        // In use throughout to read the messages shown (texts, shown), the questions asked
        // (asked), and to queue the answers given to those questions.
        TRecorded_messages shown;
        TForm_patient form(doctor.workspace);
        form.load_lists();
        // Starts the add with an empty last name, first name and date, so the save checks below
        // have nothing filled in.
        form.prepare_for_add({}, {}, {});
        Tpatient patient;
        int new_id = 0;
        int saves = 0;
        // The save action is replaced so the test can count how often the form gets past its
        // checks. saves stays 0 while any check refuses.
        form.save_action = [&] {
            ++saves;
            return save_new_patient(doctor.workspace, form, patient, new_id);
        };
        form.ComboBox_primary_doctor->setCurrentIndex(-1);
        // The test leaves page 2 open on purpose. The compare below shows that a missing doctor
        // brings the form back to the first page.
        form.PageControl_patient->setCurrentIndex(2);
        form.Button_save->click();
        QCOMPARE(shown.texts(), QStringList{"Please select the Primary Doctor."});
        QCOMPARE(form.PageControl_patient->currentIndex(), 0);

        form.ComboBox_primary_doctor->setCurrentIndex(
            combo_index_of_doctor(form.ComboBox_primary_doctor, test_environment().medical.login));
        form.Button_save->click();
        QCOMPARE(shown.texts().last(), QString("Please enter the Last Name."));
        const QString surname = "Win" + unique_word();
        // The surname is padded on both sides. stored() looks it up with an exact match, so the
        // later compares only find the row if the form trimmed the text before saving.
        form.Ink_Input_Panel_last_name->set_text("  " + surname + " ");
        form.Button_save->click();
        QCOMPARE(shown.texts().last(), QString("Please enter the First Name."));
        QCOMPARE(saves, 0);

        form.Ink_Input_Panel_first_name->set_text("Ann");
        // The leading spaces, trailing spaces and newline must all be trimmed, giving "keep me" on
        // the server.
        form.Memo_notes->setPlainText("  keep me  \n");
        form.Button_save->click();
        QCOMPARE(saves, 1);
        QCOMPARE(shown.texts().last(), QString("Patient Added to the database."));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Nothing was chosen, yet the combo ends at index 6 and the server holds "6". This is the
        // empty seventh entry that the test's comment names.
        QCOMPARE(form.ComboBox_salutation->currentIndex(), 6);
        QCOMPARE(stored("salutation", surname), QString("6"));
        QCOMPARE(stored("notes", surname), QString("keep me"));
        // The id that save_new_patient reports must be the patient_id the server assigned to the
        // row.
        QCOMPARE(new_id, stored("patient_id", surname).toInt());
    }

    // A doctor giving the patient to another doctor is asked, and No keeps the dialog open
    // with nothing stored; office staff are never asked.
    void giving_a_patient_to_another_doctor_is_asked_of_doctors_only() {
        // One surname is used for both logins. The final count of 1 proves that the doctor's No
        // stored nothing and that the office login stored its patient.
        const QString surname = "Own" + unique_word();
        for (const TestLogin& login : {test_environment().medical, test_environment().office}) {
            session user(login);
            TRecorded_messages shown;
            // Only one answer is queued: the doctor's question is answered No. The office login is
            // expected to ask nothing, so the No goes unused there.
            shown.answers = {Answer::no};
            TForm_patient form(user.workspace);
            form.load_lists();
            form.prepare_for_add(surname, login.login, {});
            // medical2 is chosen so that the primary doctor differs from the login that adds the
            // patient.
            form.ComboBox_primary_doctor->setCurrentIndex(combo_index_of_doctor(
                form.ComboBox_primary_doctor, test_environment().medical2.login));
            Tpatient patient;
            int new_id = 0;
            form.save_action = [&] {
                return save_new_patient(user.workspace, form, patient, new_id);
            };
            form.Button_save->click();
            // Of the two logins in the loop, only medical is treated as a doctor.
            const bool doctor = login.login == test_environment().medical.login;
            QCOMPARE(shown.asked.size(), doctor ? 1 : 0);
            if (doctor) {
                QVERIFY(shown.asked[0].startsWith(
                    "You will set the primary doctor of the patient as Doctor: "));
                QVERIFY(shown.asked[0].contains("at least you assigned yourself"));
                // A result of 0 means the dialog was not accepted, so it is still open for
                // changes.
                QCOMPARE(form.result(), 0); // still open
                QCOMPARE(new_id, 0);
            } else {
                QVERIFY(new_id > 0);
            }
        }
        QCOMPARE(server_value("SELECT count(*) FROM quillchart.table_patients WHERE last_name = $1",
                              {surname}),
                 QString("1"));
    }

    void obstetrical_fields_follow_the_sex_and_keep_what_they_hold() {
        session doctor(test_environment().medical);
        TForm_patient form(doctor.workspace);
        // The obstetrical group starts disabled for the form's initial sex, before any value is
        // chosen.
        QVERIFY(!form.GroupBox_obstetrical->isEnabled());
        form.ComboBox_sex->setCurrentIndex(sex_code::female);
        QVERIFY(form.GroupBox_obstetrical->isEnabled());
        form.MaskEdit_obs_g->setText("3");
        form.Edit_obs_note->setText("twins");
        // Switching to male disables the group but does not clear it. The compares below show that
        // both the note and obs_g keep their values, and copy_to still copies obs_g.
        form.ComboBox_sex->setCurrentIndex(sex_code::male);
        QVERIFY(!form.GroupBox_obstetrical->isEnabled());
        QCOMPARE(form.Edit_obs_note->text(), QString("twins"));
        Tpatient patient;
        form.copy_to(patient);
        QCOMPARE(patient.obs_g, QString("3"));
        // An unfilled phone field copies as its mask text. home_phone_value turns that mask into
        // no value rather than a number.
        QCOMPARE(patient.home_phone, QString("(   )   -    "));
        QCOMPARE(home_phone_value(patient.home_phone), std::nullopt);
    }

    void declined_duplicate_shows_nothing_and_clear_all_resets() {
        session doctor(test_environment().medical);
        const QString surname = "Dup" + unique_word();
        // The duplicate is seeded through a separate connection, so it already exists on the
        // server when the form runs its check.
        add_patient(*connect_as(test_environment().medical),
                    new_patient(surname, "Eve", user_id_of(test_environment().medical.login)));
        TRecorded_messages shown;
        // The duplicate question is answered No. Nothing is then shown and the dialog stays open
        // with no save.
        shown.answers = {Answer::no};
        TForm_patient form(doctor.workspace);
        form.load_lists();
        form.prepare_for_add(surname, "Eve", QDate(1980, 5, 1));
        form.ComboBox_primary_doctor->setCurrentIndex(
            combo_index_of_doctor(form.ComboBox_primary_doctor, test_environment().medical.login));
        Tpatient patient;
        int new_id = 0;
        form.save_action = [&] {
            return save_new_patient(doctor.workspace, form, patient, new_id);
        };
        form.Button_save->click();
        QCOMPARE(shown.asked.size(), 1);
        QVERIFY(shown.shown.empty());
        QCOMPARE(form.result(), 0);

        // Yes is queued before Clear All. The values set next show what Clear All resets and what
        // it keeps.
        shown.answers = {Answer::yes};
        form.ComboBox_salutation->setCurrentIndex(2);
        form.ComboBox_sex->setCurrentIndex(1);
        form.Edit_city->setText("Springfield");
        form.Button_clear_all->click();
        QCOMPARE(form.Ink_Input_Panel_last_name->get_text(), QString());
        QCOMPARE(form.Edit_city->text(), QString());
        // The salutation keeps index 2, while sex goes back to 0, the doctor to no selection and
        // the date of birth to today.
        QCOMPARE(form.ComboBox_salutation->currentIndex(), 2);
        QCOMPARE(form.ComboBox_sex->currentIndex(), 0);
        QCOMPARE(form.ComboBox_primary_doctor->currentIndex(), -1);
        QCOMPARE(form.DateTimePicker_dob->date(), QDate::currentDate());
    }

    // "<<" goes down the list and stops at the first refusal: the one before is shared, the
    // reason shown, the ones after left alone.
    void share_all_stops_at_the_first_refusal() {
        session doctor(test_environment().medical);
        const int doctor_id = user_id_of(test_environment().medical.login);
        // The suffix makes the three new doctor logins unique, so the list holds at least three
        // doctors whatever the server already had.
        const QString suffix = unique_word(5);
        for (const char* name : {"a", "b", "c"})
            new_doctor(QString("qc_share_%1_%2").arg(QLatin1String(name), suffix));
        const int id = add_patient(*connect_as(test_environment().medical),
                                   new_patient("Shr" + unique_word(), "Sam", doctor_id));
        TRecorded_messages shown;
        TForm_sharing window(doctor.workspace, id, doctor_id, false, "Sam");
        window.open_lists();
        QVERIFY(window.doctors().row_count() >= 3);
        // The second doctor of the list stops being a doctor before "<<".
        const QString second = window.doctors().value(1, "login_name").toString();
        const QString restore_type = server_value(
            "SELECT user_type FROM quillchart.table_users WHERE login_name = $1", {second});
        superuser()->query("UPDATE quillchart.table_users SET user_type = 4 WHERE login_name = $1",
                           {second});
        window.Button_add_allClick();
        // The type is restored before any compare. A failed QCOMPARE returns from the test, and
        // would otherwise leave the user changed for later tests.
        superuser()->query("UPDATE quillchart.table_users SET user_type = $2 WHERE login_name = $1",
                           {second, restore_type});
        QCOMPARE(shown.texts(), QStringList{"A patient can be shared with doctors only."});
        // Only the first doctor, the one before the refusal, is shared. Nothing after it is added.
        QCOMPARE(window.sharing().row_count(), 1);
        QCOMPARE(window.sharing().value(0, "doctor_id").toInt(),
                 window.doctors().value(0, "user_id").toInt());

        window.Button_remove_allClick();
        QCOMPARE(window.sharing().row_count(), 0);
        // With the sharing list already empty, there is no selection, so "remove one" warns
        // instead of removing.
        window.Button_remove_oneClick();
        QCOMPARE(shown.texts().last(), QString("Please select a Doctor."));

        // The open file: ticked sets it; a refusal puts the box back.
        window.CheckBox_open_file->click();
        QCOMPARE(
            server_value("SELECT open_file FROM quillchart.table_patients WHERE patient_id = $1",
                         {QString::number(id)}),
            QString("1"));
        // id + 1000000 is taken as an id with no patient. Ticking its box is refused, and the box
        // goes back to unchecked.
        TForm_sharing missing(doctor.workspace, id + 1000000, doctor_id, false, "nobody");
        missing.CheckBox_open_file->click();
        QVERIFY(!missing.CheckBox_open_file->isChecked());
        QCOMPARE(shown.texts().last(), QString("Patient not found."));
    }

    void patients_tab_lists_summarises_and_deletes() {
        session doctor(test_environment().medical);
        const int doctor_id = user_id_of(test_environment().medical.login);
        const QString surname = "Tab" + unique_word();
        auto connection = connect_as(test_environment().medical);
        Tpatient first = new_patient(surname, "Ann", doctor_id);
        first.allergies = "Latex";
        add_patient(*connection, first);
        add_patient(*connection, new_patient(surname, "Bob", doctor_id, sex_code::male));

        TRecorded_messages shown;
        TPatients_panel panel(doctor.workspace, TPatients_panel::workstation::doctor);
        // With no patient file open, delete only warns, and the chart button stays disabled.
        panel.Button_delete_patientClick();
        QCOMPARE(shown.texts(), QStringList{"Please select and open a patient file."});
        QVERIFY(!panel.Button_chart->isEnabled());

        // Only the first seven characters, lowercased, are typed. Both patients are still found,
        // so the search matches this prefix whatever the case of the letters.
        panel.Ink_Input_Panel_last_name->set_text(surname.left(7).toLower());
        panel.CheckBox_open_refresh->click();
        QCOMPARE(panel.patient_list().row_count(), 2);
        QCOMPARE(panel.current_row(), 0);
        // The first row, Ann, is selected. The three memos summarise her doctor, her Latex allergy
        // and her lack of appointments.
        QVERIFY(panel.Memo_header->toPlainText().contains("PRIMARY DOCTOR: Test Doctor"));
        QVERIFY(panel.Memo_clinical->toPlainText().contains("Latex"));
        QVERIFY(panel.Memo_appointments->toPlainText().contains("HAS NO APPOINTMENT"));

        // Row 1 is Bob, as the delete question below names him.
        panel.Grid_patient_list->selectRow(1);
        shown.answers = {Answer::yes};
        panel.Button_delete_patientClick();
        QCOMPARE(shown.asked.last(),
                 "You will delete the patient: Bob " + surname + ".\r\nDo you want to continue?");
        QCOMPARE(panel.patient_list().row_count(), 1);

        // A second click unchecks the box. This empties the list and the header memo.
        panel.CheckBox_open_refresh->click();
        QCOMPARE(panel.patient_list().row_count(), 0);
        QVERIFY(panel.Memo_header->toPlainText().isEmpty());
    }

    void insurance_window_adds_edits_and_deletes_rows() {
        session doctor(test_environment().medical);
        const int id = add_patient(*connect_as(test_environment().medical),
                                   new_patient("Ins" + unique_word(), "Ivy",
                                               user_id_of(test_environment().medical.login)));
        const QString company = "Window Co " + unique_word();
        add_insurance_company(company);
        TRecorded_messages shown;
        TForm_insurance window(doctor.workspace, id, "Ivy");
        QVERIFY(window.open_list());
        QCOMPARE(window.rows().row_count(), 0);

        // The entry dialog is run by this function instead of being shown modally. Its first Save
        // has no plan chosen, so it must warn before the fields are filled.
        window.run_entry_dialog = [&](TForm_insurance_entry& entry) {
            entry.Button_save->click(); // no plan chosen yet
            entry.ComboBox_plan_name->setCurrentIndex(entry.ComboBox_plan_name->findText(company));
            // The padded number is stored as "W-1", so the entry dialog trims it.
            entry.Edit_ins_number->setText(" W-1 ");
            entry.MaskEdit_exp_date->setText("07/29");
            // Button id 2 of the relationship group is stored as the value 2.
            entry.RadioGroup_relationship->button(2)->setChecked(true);
            entry.Button_save->click();
            return entry.result();
        };
        window.Button_addClick();
        QCOMPARE(shown.texts().first(), QString("Please select the Insurance (Plan) Name."));
        QCOMPARE(window.rows().row_count(), 1);
        QCOMPARE(window.rows().value(0, "insurance_number").toString(), QString("W-1"));
        QCOMPARE(window.rows().value(0, "exp_date").toString(), QString("07/29"));
        QCOMPARE(window.rows().value(0, "patient_relationship_to_insured").toInt(), 2);

        // The function returns 0 unless the dialog opened in edit mode with the row's number
        // already loaded. A return of 0 makes the compare after Edit fail.
        window.run_entry_dialog = [&](TForm_insurance_entry& entry) {
            if (entry.windowTitle() != "Edit Insurance Information" ||
                entry.Edit_ins_number->text() != "W-1")
                return 0;
            entry.Edit_ins_number->setText("W-2");
            entry.Button_save->click();
            return entry.result();
        };
        window.select_row(0);
        window.Button_editClick();
        QCOMPARE(window.rows().value(0, "insurance_number").toString(), QString("W-2"));

        // Two answers are queued: the first delete is refused and leaves the row, and the second
        // is accepted.
        shown.answers = {Answer::no, Answer::yes};
        window.Button_deleteClick();
        QCOMPARE(window.rows().row_count(), 1);
        window.Button_deleteClick();
        QCOMPARE(shown.asked.last(),
                 "You will delete the insure information:\r\nCompany Name: " + company +
                     "\r\nInsurance Number: W-2\r\nDo you want to continue?");
        QCOMPARE(window.rows().row_count(), 0);
    }

    void advanced_search_window_runs_describes_and_exports() {
        session doctor(test_environment().medical);
        const int doctor_id = user_id_of(test_environment().medical.login);
        const QString city = "Wintown " + unique_word();
        auto connection = connect_as(test_environment().medical);
        for (const char* first : {"Ada", "Bea"}) {
            Tpatient patient = new_patient("Adv" + unique_word(), first, doctor_id);
            patient.addr_city = city;
            add_patient(*connection, patient);
        }
        TRecorded_messages shown;
        TForm_advanced_search window(doctor.workspace);
        window.load_lists();
        // The lists load seven marital entries and one form entry.
        QVERIFY(window.ComboBox_marital->count() == 7);
        QCOMPARE(window.ComboBox_form->count(), 1);

        window.Button_searchClick();
        QCOMPARE(shown.texts(), QStringList{"Please select a selection criteria."});
        window.PageControl_search->setCurrentWidget(window.TabSheet_history);
        window.Edit_medication->setText("ab");
        // A two-character medication is refused, and the result stays empty.
        window.Button_searchClick();
        QCOMPARE(shown.texts().last(),
                 QString("Invalid Medication. This text must have at least 3 characters."));
        QVERIFY(window.result().empty());

        window.PageControl_search->setCurrentWidget(window.TabSheet_demographics);
        // The city is typed in upper case and still matches both patients, so the city comparison
        // ignores case.
        window.Edit_city->setText(city.toUpper());
        window.ComboBox_sex->setCurrentIndex(2); // F
        window.Button_searchClick();
        QCOMPARE(window.result().row_count(), 2);
        QCOMPARE(window.Label_result_count->text(), QString("2 patient(s)"));
        // The criteria memo lists sex before city, then the sort order.
        QCOMPARE(window.Memo_criteria->toPlainText(),
                 "with SEX F\nwith CITY \"" + city.toUpper() + "\"\nOrder result by Last Name");

        QTemporaryDir folder;
        const QString chosen = folder.filePath("result");
        // The file dialog is replaced by a fixed path. The export adds ".TXT" to the chosen name.
        window.choose_export_file = [&] { return chosen; };
        window.Button_exportClick();
        QFile file(chosen + ".TXT");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // For this two-row result, the exported text has exactly 13 line breaks.
        QCOMPARE(QString::fromLocal8Bit(file.readAll()).count('\n'), 13);
        shown.answers = {Answer::no};
        // A second export to the same file asks before replacing it. The answer is No.
        window.Button_exportClick();
        QCOMPARE(shown.asked.last(), chosen + ".TXT already exists.\r\nDo you want to replace it?");
    }

    void progress_window_stops_only_when_confirmed() {
        TRecorded_messages shown;
        TForm_search_progress progress;
        // The first Cancel is answered No, so the search goes on and the status label is kept. The
        // second is answered Yes.
        shown.answers = {Answer::no, Answer::yes};
        progress.set_status("filtering by SEX ...");
        progress.Button_cancel->click();
        QVERIFY(!progress.stop_requested());
        QCOMPARE(progress.Label_process->text(), QString("filtering by SEX ..."));
        progress.Button_cancel->click();
        QVERIFY(progress.stop_requested());
        // Once a stop is confirmed, the label shows the stopping text in place of the status.
        QCOMPARE(progress.Label_process->text(), QString("Stoping ..."));
        QCOMPARE(shown.asked, (QStringList{"Do you want to stop the search?",
                                           "Do you want to stop the search?"}));
    }

    void input_panel_command_is_configured_and_started_without_a_shell() {
        QTemporaryDir folder;
        const QString ini = folder.filePath("doctordesk.ini");
        // The ini file does not exist yet, so the default command comes back.
        QCOMPARE(input_panel_command(ini), default_input_panel_command);
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[general]\ninput_panel_command=true --geometry '600x200'\n");
        file.close();
        QCOMPARE(input_panel_command(ini), QString("true --geometry '600x200'"));
        QString reason;
        // "true" runs and exits with success, and the single-quoted argument is accepted.
        QVERIFY(start_input_panel(input_panel_command(ini), reason));
        const QString marker = folder.filePath("never");
        // The text after ";" would create the marker if a shell ran the command. The marker must
        // not exist afterwards, so the command is started without a shell.
        QVERIFY(!start_input_panel("/nonexistent/keyboard; touch " + marker, reason));
        QVERIFY(reason.startsWith("Unable to start the input panel.\r\nReason: "));
        QVERIFY(!QFile::exists(marker));
    }
};

QTEST_MAIN(PatientWindows)
#include "patient_windows_db_test.moc"
