/*
 * Qt Test suite that drives doctordesk's main window against a live test server. Each test creates
 * its own patients and to-dos through separate connections, then builds a fresh data module logged
 * in as the medical user and constructs Tmain_form_doctor on it. Tests click buttons or call
 * handlers directly, then check three things: which top-level windows became visible, what
 * TRecorded_messages captured, and what configuration values or server rows resulted. Answers to
 * questions are queued in recorded->answers in the order the code asks them. Modal dialogs are
 * handled by zero-delay timers that fire inside the dialog's own event loop.
 */
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "doctor_test_support.h"
#include "forms/Form_documents_unit.h"
#include "forms/Form_form_list_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "ink/recognition_engine_unit.h"
#include "ink/synthetic_ink.h"
#include "letters/letter_windows_unit.h"
#include "letters/template_manager_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_payload.h"
#include "patients/patients_panel_unit.h"
#include "rx/chart_windows_unit.h"
#include "rx/prescription_unit.h"
#include "patients/short_formats_unit.h"
#include "text/rich_edit_unit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QDateEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

// doctordesk's main window against the test server: charts opened by a typed name and from
// the patient list, the day-sheet pane kept in the configuration, the formats after a turn.
class MainFormDoctorTest : public QObject {
    Q_OBJECT

private slots:
    // Gives each test a new recorder, so contains(), shown and asked only see messages from that
    // test.
    void init();
    // Runs after every test, including failed ones, so windows left open by one test are not
    // counted by open_charts() or open_editors() in the next.
    void cleanup();
    void progress_notes_by_typed_name();
    void several_patients_go_to_the_patient_list();
    void chart_from_the_patient_list();
    void day_sheet_pane_is_kept_in_the_configuration();
    void turned_screen_applies_the_formats_again();
    void next_chart_opens_with_the_lines_last_chosen();
    void chart_by_handwritten_name();
    void closing_asks_the_open_charts_first();
    void forms_and_documents_open_from_the_chart_and_the_patient_list();
    void open_editor_starts_a_letter_for_the_listed_patient();
    void to_do_open_editor_writes_the_patient_and_the_note();
    void to_do_goes_to_the_patients_file_and_deletes();
    void chart_template_button_adds_a_template_to_the_note();

private:
    // Visible top-level progress-notes windows only; a chart that was closed but not yet deleted
    // is hidden and so is not counted.
    static std::vector<TForm_progress_notes*> open_charts();
    static std::vector<TForm_rich_editor*> open_editors();
    // A to-do about a new patient whose note is the handwriting of an ISF sample, stored
    // through the server's calls; the patient's surname.
    static QString store_ink_to_do(gateway_connection& doctor, const QByteArray& isf);
    // Reloads the to-do list from the server, so the result reflects rows just deleted or stored;
    // false if loading fails or no row has the surname.
    static bool select_to_do(TTo_do_panel& list, const QString& surname);
    // A new data module logged in as the medical user; a failed login aborts the whole run rather
    // than one test.
    std::unique_ptr<TDataModule_doctor_side> doctor_module();

    // Replaced in init and dropped in cleanup; the tests read and queue answers through it.
    std::unique_ptr<TRecorded_messages> recorded;
};

std::vector<TForm_progress_notes*> MainFormDoctorTest::open_charts() {
    std::vector<TForm_progress_notes*> found;
    // qobject_cast filters out every other top-level widget, such as the main form itself and
    // dialogs.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* notes = qobject_cast<TForm_progress_notes*>(window); notes && notes->isVisible())
            found.push_back(notes);
    return found;
}

std::vector<TForm_rich_editor*> MainFormDoctorTest::open_editors() {
    std::vector<TForm_rich_editor*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<TForm_rich_editor*>(window); shown && shown->isVisible())
            found.push_back(shown);
    return found;
}

// The patient is added through a separate setup connection, while the to-do is stored through the
// doctor's own connection. Any failure stops the run with qFatal, because the calling tests cannot
// go on without the row.
QString MainFormDoctorTest::store_ink_to_do(gateway_connection& doctor, const QByteArray& isf) {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const QString surname = QStringLiteral("Todo") + unique_word();
    const int patient_id = add_patient(
        *setup, new_patient(surname, QStringLiteral("Vera"), user_id_of(env.medical.login)));
    QString reason;
    // Two procedure calls in one go: the lambda receives the first call's result set and builds
    // the ink save from its to_do_id output. The string argument is the prefix of the failure
    // reason written into reason.
    if (!doctor.run_procedure(sp_todo_save_note_call(patient_id, true, QString()),
                              QStringLiteral("Unable to save the consult todo.\r\nReason: "),
                              reason, [&isf](const result_set& outputs) {
                                  return std::optional<procedure_call>(sp_todo_save_note_ink_call(
                                      outputs.value(0, QStringLiteral("to_do_id")).toInt(), isf));
                              }))
        qFatal("cannot store the to-do: %s", qPrintable(reason));
    return surname;
}

bool MainFormDoctorTest::select_to_do(TTo_do_panel& list, const QString& surname) {
    if (!list.load_list())
        return false;
    // Column 1 of the grid holds the surname; the match then selects column 0 of that row, making
    // it the current to-do for the panel's buttons.
    for (int row = 0; row < list.Grid_to_do->rowCount(); ++row)
        if (list.Grid_to_do->item(row, 1)->text() == surname) {
            list.Grid_to_do->setCurrentCell(row, 0);
            return true;
        }
    return false;
}

std::unique_ptr<TDataModule_doctor_side> MainFormDoctorTest::doctor_module() {
    auto module = std::make_unique<TDataModule_doctor_side>();
    QString reason;
    const auto& doctor = testing::test_environment().medical;
    if (!module->connect_user(doctor.login, doctor.password, reason))
        qFatal("cannot log in: %s", qPrintable(reason));
    return module;
}

void MainFormDoctorTest::init() {
    recorded = std::make_unique<TRecorded_messages>();
}

// Marking each editor's document unmodified lets close() go through without a save question, which
// would otherwise use up or wait for queued answers.
void MainFormDoctorTest::cleanup() {
    for (TForm_progress_notes* chart : open_charts())
        chart->close();
    for (TForm_rich_editor* editor : open_editors()) {
        editor->Editor->RichEdit1->document()->setModified(false);
        editor->close();
    }
    // Deletes windows that closing scheduled with deleteLater, so they are really gone before the
    // next test. The recorder is dropped only afterwards, so messages raised while closing still
    // go to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recorded.reset();
}

void MainFormDoctorTest::progress_notes_by_typed_name() {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    // A second doctor's connection, used to create a patient that the logged-in doctor must not
    // reach.
    auto other = connect_as(env.medical2);
    const int doctor_id = user_id_of(env.medical.login);
    const QString surname = QStringLiteral("Typed") + unique_word();
    const int patient_id =
        add_patient(*setup, new_patient(surname, QStringLiteral("Ada"), doctor_id));
    // Another doctor's patient of the same surname, not shared.
    add_patient(*other,
                new_patient(surname, QStringLiteral("Hidden"), user_id_of(env.medical2.login)));

    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    TDay_sheets_panel* day_sheets = main_form.Panel_day_sheets;

    // Blanks only: nothing to look for.
    day_sheets->Ink_Input_Panel_last_name->set_text(QStringLiteral("   "));
    // The click handler is called directly; the form is never shown in this test.
    main_form.Button_progress_notesClick();
    QVERIFY(recorded->contains(QStringLiteral("Please enter a patient name.")));
    QVERIFY(open_charts().empty());

    // A patient the doctor may not see gets no window, and is told as one that is not there.
    day_sheets->Ink_Input_Panel_last_name->set_text(surname);
    // Surname plus this first name matches only the other doctor's patient, which must be reported
    // exactly like a missing one.
    day_sheets->Ink_Input_Panel_first_name->set_text(QStringLiteral("Hidden"));
    main_form.Button_progress_notesClick();
    QVERIFY(recorded->contains(QStringLiteral("Patient not found.")));
    QVERIFY(open_charts().empty());

    // Tab from the first name opens the chart as the button does; the names are trimmed.
    day_sheets->Ink_Input_Panel_last_name->set_text(QLatin1Char(' ') + surname.toLower());
    day_sheets->Ink_Input_Panel_first_name->set_text(QStringLiteral("ada "));
    QWidget* first_name = day_sheets->Ink_Input_Panel_first_name->inner_control();
    // Keys go to the focus proxy when the inner control has one, since that child is the widget
    // that actually receives Tab.
    if (first_name->focusProxy())
        first_name = first_name->focusProxy();
    QTest::keyClick(first_name, Qt::Key_Tab);
    QCOMPARE(day_sheets->Ink_Input_Panel_first_name->get_text(), QStringLiteral("ada"));
    auto charts = open_charts();
    QCOMPARE(charts.size(), std::size_t(1));
    TForm_progress_notes* chart = charts.front();
    QCOMPARE(chart->patient_id(), patient_id);
    QVERIFY(chart->windowTitle().startsWith(QStringLiteral("Progress Notes - ")));
    // A chart opened from typed names has no appointment; both the main form and the chart keep
    // that flag, and the appointment comments are empty.
    QVERIFY(main_form.opened_without_appointment());
    QVERIFY(chart->opened_without_appointment());
    QVERIFY(chart->appointment_comments().isEmpty());

    // The chart has a visit of its own: saving records today's closed visit of this doctor.
    chart->text_field()->set_text(QStringLiteral("Seen without appointment"));
    // On failure, the recorded message texts joined by '|' become the diagnostic.
    QVERIFY2(chart->save_and_exit(), qPrintable(recorded->texts().join(QLatin1Char('|'))));
    // Exactly one matching row must exist: this patient, this doctor, today's date and status 5.
    QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_appointments "
                                         "WHERE patient_id = $1::integer AND doctor_id = "
                                         "$2::integer AND a_date = current_date AND status = 5"),
                          {QString::number(patient_id), QString::number(doctor_id)}),
             QStringLiteral("1"));
}

// Two patients share both names, so the typed lookup is ambiguous. The handler must then switch to
// the Patients tab with the surname copied, the date-of-birth filter unticked and "Open" ticked.
void MainFormDoctorTest::several_patients_go_to_the_patient_list() {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const int doctor_id = user_id_of(env.medical.login);
    const QString surname = QStringLiteral("Twin") + unique_word();
    for (int i = 0; i < 2; ++i)
        add_patient(*setup, new_patient(surname, QStringLiteral("Same"), doctor_id));

    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    TPatients_panel* patients = main_form.Panel_patients;
    // Preset values that the handler is expected to override; the file id matches no file, yet the
    // list still shows both patients.
    patients->CheckBox_dob->setChecked(true);
    patients->Edit_file_id->setText(QStringLiteral("no such file"));
    main_form.Panel_day_sheets->Ink_Input_Panel_last_name->set_text(surname);
    main_form.Panel_day_sheets->Ink_Input_Panel_first_name->set_text(QStringLiteral("Same"));
    main_form.Button_progress_notesClick();

    QVERIFY(recorded->contains(
        QStringLiteral("Several Patients found, please try in the patient list.")));
    QVERIFY(open_charts().empty());
    QCOMPARE(main_form.PageControl1->currentWidget(), main_form.TabSheet_patients);
    QCOMPARE(patients->Ink_Input_Panel_last_name->get_text(), surname);
    QVERIFY(!patients->CheckBox_dob->isChecked());
    QVERIFY(patients->CheckBox_open_refresh->isChecked());
    QCOMPARE(patients->patient_list().row_count(), 2);
}

// The chart button is enabled before any list exists; it must report "no selection" both with no
// list and with an empty list.
void MainFormDoctorTest::chart_from_the_patient_list() {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const int doctor_id = user_id_of(env.medical.login);
    const QString surname = QStringLiteral("Listed") + unique_word();
    const int patient_id =
        add_patient(*setup, new_patient(surname, QStringLiteral("Bo"), doctor_id));

    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    TPatients_panel* patients = main_form.Panel_patients;
    QVERIFY(patients->Button_chart->isEnabled());

    // No list open yet.
    patients->Button_chart->click();
    QVERIFY(recorded->contains(QStringLiteral("Please select an Patient.")));
    QVERIFY(open_charts().empty());

    // An open list that found nobody.
    patients->Ink_Input_Panel_last_name->set_text(QStringLiteral("Nobody") + unique_word());
    patients->CheckBox_open_refresh->setChecked(true);
    QVERIFY(patients->show_patient_list());
    // Clears the earlier message, so the next contains() proves the empty list raised its own.
    recorded->shown.clear();
    patients->Button_chart->click();
    QVERIFY(recorded->contains(QStringLiteral("Please select an Patient.")));
    QVERIFY(open_charts().empty());

    patients->Ink_Input_Panel_last_name->set_text(surname);
    QVERIFY(patients->show_patient_list());
    // The double-click signal is emitted with the grid's current index; this relies on
    // show_patient_list having selected the only row.
    emit patients->Grid_patient_list->doubleClicked(patients->Grid_patient_list->currentIndex());
    const auto charts = open_charts();
    QCOMPARE(charts.size(), std::size_t(1));
    QCOMPARE(charts.front()->patient_id(), patient_id);
    // A chart opened from the patient list does not count as opened without an appointment.
    QVERIFY(!main_form.opened_without_appointment());
    QVERIFY(!charts.front()->opened_without_appointment());
}

// The pane size round trip: it is read from cfg when the form opens, written back into cfg when
// the form ends, and saved to the ini file only when the data module is destroyed.
void MainFormDoctorTest::day_sheet_pane_is_kept_in_the_configuration() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString ini = folder.filePath(QStringLiteral("Quillchart.ini"));
    {
        auto module = doctor_module();
        // Points the configuration at a temporary file, so the real settings are not touched.
        module->cfg.file_name = ini;
        module->cfg.application_kind = application_kind_code::doctordesk;
        module->cfg.doctor_day_sheets_size = 230;
        // An unrelated setting that must come through unchanged, to prove that only the pane size
        // is rewritten.
        module->cfg.billing_info = 321;
        {
            Tmain_form_doctor main_form(*module);
            // Today's list is shown without ticking "Open".
            QVERIFY(main_form.Panel_day_sheets->is_open());
            main_form.resize(1280, 800);
            main_form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main_form));
            // Checked after the window is exposed, when layout has given the closed grid its
            // stored height of 230.
            QCOMPARE(main_form.Panel_day_sheets->closed_grid()->height(), 230);
            auto* splitter = main_form.Panel_day_sheets->findChild<QSplitter*>();
            // Keeps the splitter's overall size and gives the second pane 180. For example, sizes
            // of 420 and 230 give a total of 650, which becomes {470, 180}.
            const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
            splitter->setSizes({total - 180, 180});
            main_form.hide();
        }
        // The inner scope has ended, so the form is destroyed and has copied the splitter size
        // into cfg.
        QCOMPARE(module->cfg.doctor_day_sheets_size, 180);
        QCOMPARE(module->cfg.billing_info, 321);
    }
    // Written when the data module ends.
    QSettings written(ini, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("size/doctor_day_sheets_size")).toInt(), 180);
    QCOMPARE(written.value(QStringLiteral("size/billing_info")).toInt(), 321);
}

// screen_turned reapplies the date and time formats only when the width differs from the last one
// it saw, and returns whether it did.
void MainFormDoctorTest::turned_screen_applies_the_formats_again() {
    auto module = doctor_module();
    module->cfg.ShortDateFormat = 2; // MM/dd/yyyy
    Tmain_form_doctor main_form(*module);
    // Building the form already applied format 2.
    QCOMPARE(short_date_format(), QStringLiteral("MM/dd/yyyy"));
    const int width = main_form.screen()->geometry().width();
    QVERIFY(!main_form.screen_turned(width));

    module->cfg.ShortDateFormat = 10; // yyyy-MM-dd
    module->cfg.ShortTimeFormat = 3;  // HH:mm
    // The configuration changed, but the width did not, so nothing is reapplied and the old date
    // format stays.
    QVERIFY(!main_form.screen_turned(width));
    QCOMPARE(short_date_format(), QStringLiteral("MM/dd/yyyy"));

    // A new width reapplies both formats, including to the day picker and the date-of-birth
    // picker.
    QVERIFY(main_form.screen_turned(width + 1));
    QCOMPARE(short_date_format(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(short_time_format(), QStringLiteral("HH:mm"));
    QCOMPARE(main_form.Panel_day_sheets->day_picker()->displayFormat(),
             QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(main_form.Panel_patients->DateTimePicker_dob->displayFormat(),
             QStringLiteral("yyyy-MM-dd"));
    // width + 1 is now the remembered width, so a repeat call is not treated as a turn.
    QVERIFY(!main_form.screen_turned(width + 1));
}

// Each chart's "lines" box starts from cfg.use_lines_in_pn, and clicking it writes the choice back
// to cfg. Trace: cfg false gives an unticked box, and the click sets cfg true; the next chart then
// opens ticked, and its click sets cfg false again.
void MainFormDoctorTest::next_chart_opens_with_the_lines_last_chosen() {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    auto module = doctor_module();
    module->cfg.use_lines_in_pn = false;
    Tmain_form_doctor main_form(*module);
    for (bool lines : {true, false}) {
        TDoctor_appointment visit;
        visit.patient_id = patient_of(*setup, env.medical.login);
        visit.doctor_id = user_id_of(env.medical.login);
        // Opens the chart directly with a visit built for the doctor's patient; the second
        // argument is left empty.
        main_form.open_chart(visit, {});
        const auto charts = open_charts();
        QCOMPARE(charts.size(), std::size_t(1));
        auto* box = charts.front()->findChild<QCheckBox*>(QStringLiteral("CheckBox_lines"));
        QVERIFY(box);
        QCOMPARE(box->isChecked(), !lines);
        box->click();
        QCOMPARE(module->cfg.use_lines_in_pn, lines);
        charts.front()->close();
        // Destroys the closed chart before the next pass opens another one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The doctor writes the patient's names with the pen on the day sheet and asks for the chart.
void MainFormDoctorTest::chart_by_handwritten_name() {
    // Skipped where no handwriting recogniser can be installed; the scope guard uninstalls it
    // however the test ends.
    std::string failure;
    if (!recognition::install_handwriting_recognizer(failure))
        QSKIP(failure.c_str());
    const auto uninstall = qScopeGuard([] { recognition::uninstall_handwriting_recognizer(); });
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const int patient_id =
        add_patient(*setup, new_patient(QStringLiteral("Thornbury"), QStringLiteral("Edith"),
                                        user_id_of(env.medical.login)));

    // The module and form are built after installing the recogniser; the panel is then checked to
    // be in recognition mode with its clear button shown.
    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    main_form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main_form));
    TDay_sheets_panel* day_sheets = main_form.Panel_day_sheets;
    QCOMPARE(day_sheets->Ink_Input_Panel_last_name->kind(), ink::InputKind::recognition);
    QVERIFY(day_sheets->Button_clear_last_name->isVisible());
    const recognition::SyntheticHand hand;
    const recognition::WritingStyle neat =
        recognition::standard_styles(recognition::Neatness::neat)[0];
    // Synthetic pen strokes are put straight on each canvas; the button must then recognise both
    // names and look up the chart.
    day_sheets->Ink_Input_Panel_last_name->recognition_control()->canvas()->set_ink(
        hand.write("Thornbury", neat, 3, 150, 800));
    day_sheets->Ink_Input_Panel_first_name->recognition_control()->canvas()->set_ink(
        hand.write("Edith", neat, 4, 150, 800));
    // A real mouse click on the shown window, unlike the direct handler calls in the typed-name
    // test.
    QTest::mouseClick(day_sheets->Button_progress_notes, Qt::LeftButton);
    const auto charts = open_charts();
    // On failure, shows what the surname field recognised together with the recorded messages.
    QVERIFY2(charts.size() == 1, qPrintable(day_sheets->Ink_Input_Panel_last_name->get_text() +
                                            QLatin1Char('|') + recorded->texts().join('|')));
    QCOMPARE(charts.front()->patient_id(), patient_id);
}

// Ending doctordesk never drops a note being written: each open chart asks first.
void MainFormDoctorTest::closing_asks_the_open_charts_first() {
    // Closing the main form first asks whether to quit, then lets each open chart ask about its
    // unsaved note; cancelling any step keeps every window open.
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    main_form.show();
    TDoctor_appointment visit;
    visit.patient_id = patient_of(*setup, env.medical.login);
    visit.doctor_id = user_id_of(env.medical.login);
    main_form.open_chart(visit, {});
    QCOMPARE(open_charts().size(), std::size_t(1));
    TForm_progress_notes* chart = open_charts().front();
    chart->text_field()->set_text(QStringLiteral("Half-written note"));

    // Yes to closing Quillchart, Cancel to the unsaved note: both windows stay.
    recorded->answers = {Answer::yes, Answer::cancel};
    // close() returns false because the close was refused, and the half-written text is still in
    // the chart.
    QVERIFY(!main_form.close());
    QVERIFY(main_form.isVisible());
    QCOMPARE(open_charts().size(), std::size_t(1));
    QCOMPARE(chart->text_field()->get_text(), QStringLiteral("Half-written note"));

    // Yes, then No to saving: the chart closes without a note, then the window.
    recorded->answers = {Answer::yes, Answer::no};
    // With "no" to saving, the chart closes, the main window closes too, and no progress-note row
    // is written for the patient.
    QVERIFY(main_form.close());
    QVERIFY(open_charts().empty());
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_progress_notes "
                                     "WHERE patient_id = $1::integer"),
                      visit.patient_id),
             QStringLiteral("0"));
}

// "Documents" beside "Chart" and the chart's "Doc." show the patient's documents; the
// chart's "Forms" opens the form list.
void MainFormDoctorTest::forms_and_documents_open_from_the_chart_and_the_patient_list() {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const QString surname = QStringLiteral("Papers") + unique_word();
    add_patient(*setup, new_patient(surname, QStringLiteral("Di"), user_id_of(env.medical.login)));
    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    TPatients_panel* patients = main_form.Panel_patients;
    // Found by object name, since the panel does not expose this button as a member.
    auto* documents = patients->findChild<QPushButton*>(QStringLiteral("Button_documents"));
    QVERIFY(documents);
    // Same filter as open_charts(), for document windows.
    auto open_documents = [] {
        std::vector<forms::TForm_documents*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<forms::TForm_documents*>(window);
                shown && shown->isVisible())
                found.push_back(shown);
        return found;
    };
    patients->Ink_Input_Panel_last_name->set_text(surname);
    patients->CheckBox_open_refresh->setChecked(true);
    QVERIFY(patients->show_patient_list());
    documents->click();
    QCOMPARE(open_documents().size(), std::size_t(1));
    QCOMPARE(open_documents().front()->windowTitle(),
             QStringLiteral("Documents - ") + surname + QStringLiteral(", Di"));
    open_documents().front()->close();

    // "Chart" uses the list row that show_patient_list selected.
    patients->Button_chart->click();
    QCOMPARE(open_charts().size(), std::size_t(1));
    TForm_progress_notes* chart = open_charts().front();
    auto* chart_documents = chart->findChild<QPushButton*>(QStringLiteral("Button_documents"));
    auto* chart_forms = chart->findChild<QPushButton*>(QStringLiteral("Button_forms"));
    QVERIFY(chart_documents->isEnabled() && chart_forms->isEnabled());
    chart_documents->click();
    QCOMPARE(open_documents().size(), std::size_t(1));
    QVERIFY(open_documents().front()->windowTitle().contains(surname));
    open_documents().front()->close();

    QString list_title;
    // The form list is modal, so click() does not return until it closes. The zero-delay timer
    // runs inside that dialog's event loop, records its title and presses Cancel. If no modal list
    // appears, list_title stays empty and the compare fails.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<forms::TForm_form_list*>(QApplication::activeModalWidget());
        if (!list)
            return;
        list_title = list->windowTitle();
        list->Button_cancel->click();
    });
    chart_forms->click();
    QCOMPARE(list_title, QStringLiteral("Form List"));
}

// "Open Editor" on the Patients tab starts a letter with the doctor's heading and the
// selected patient's lines; a second click asks before the text is replaced.
void MainFormDoctorTest::open_editor_starts_a_letter_for_the_listed_patient() {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const QString surname = QStringLiteral("Letter") + unique_word();
    add_patient(*setup, new_patient(surname, QStringLiteral("Ida"), user_id_of(env.medical.login)));
    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    TPatients_panel* patients = main_form.Panel_patients;
    // The editor button is enabled before any list is shown.
    QVERIFY(patients->Button_open_editor->isEnabled());
    patients->Ink_Input_Panel_last_name->set_text(surname);
    patients->CheckBox_open_refresh->setChecked(true);
    QVERIFY(patients->show_patient_list());
    auto open_editors = [] {
        std::vector<TForm_rich_editor*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<TForm_rich_editor*>(window); shown && shown->isVisible())
                found.push_back(shown);
        return found;
    };
    patients->Button_open_editor->click();
    QCOMPARE(open_editors().size(), std::size_t(1));
    TForm_rich_editor* editor = open_editors().front();
    const QString text = editor->Editor->RichEdit1->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Dr. ") + module->user.first_name), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Patient Name: Ida ") + surname), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("DOB: ")));
    // The block after the first, the doctor's heading, must be right-aligned; the mask drops the
    // vertical alignment bits before comparing.
    QCOMPARE(editor->Editor->RichEdit1->document()->firstBlock().next().blockFormat().alignment() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);

    // Open again: "Yes" keeps the text that is there.
    editor->Editor->RichEdit1->append(QStringLiteral("Kept words"));
    recorded->answers = {Answer::yes};
    patients->Button_open_editor->click();
    QVERIFY(recorded->asked.join(QLatin1Char('|')).contains(
        QStringLiteral("The Quillchart Editor is open.")));
    QCOMPARE(open_editors().size(), std::size_t(1));
    QVERIFY(open_editors().front()->Editor->RichEdit1->toPlainText().contains(
        QStringLiteral("Kept words")));
    // Unmodified, so closing does not ask about saving.
    editor->Editor->RichEdit1->document()->setModified(false);
    editor->close();
}

// "Open Editor" on the To Do tab: the selected to-do's patient, then what the recogniser reads
// in the to-do's handwriting (nothing without a recogniser), then the signature lines; with no
// row, the signature lines only; an open editor is asked about first.
void MainFormDoctorTest::to_do_open_editor_writes_the_patient_and_the_note() {
    // A sample ISF file from the QC_ISF_SAMPLES folder becomes the to-do's note, and a two-line
    // signature is configured, so the letter's tail is known line by line.
    QFile sample(QStringLiteral(QC_ISF_SAMPLES "/libisfqt_test9.isf"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray isf = sample.readAll();
    auto module = doctor_module();
    const QStringList signature{QStringLiteral("Yours sincerely,"), QStringLiteral("Ann Smith")};
    module->cfg.personnel_signature = signature;
    const QString surname = store_ink_to_do(module->Database1, isf);
    Tmain_form_doctor main_form(*module);
    auto* to_do = main_form.TabSheet_to_do->findChild<TTo_do_panel*>();
    QVERIFY(to_do);
    QVERIFY(select_to_do(*to_do, surname));
    // The lines after the patient's, or after the heading's date without a patient.
    const auto letter_tail = [](const QString& after) {
        const QStringList lines = open_editors().front()->Editor->RichEdit1->toPlainText().split(
            QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(after))
                return lines.mid(i + 1);
        return QStringList{QStringLiteral("no line starting with ") + after};
    };

    to_do->Button_open_editor->click();
    QCOMPARE(open_editors().size(), std::size_t(1));
    const QString text = open_editors().front()->Editor->RichEdit1->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Patient Name: Vera ") + surname), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("DOB: ")));
    // No recogniser: the note's line stays empty.
    QCOMPARE(letter_tail(QStringLiteral("Insurance Number:")),
             QStringList({QString(), QString(), QString()}) + signature);

    // Open again: "No" replaces the text.
    open_editors().front()->Editor->RichEdit1->append(QStringLiteral("Kept words"));
    // The document is marked unmodified, but the question is still expected, so it depends on an
    // editor being open rather than on unsaved text.
    open_editors().front()->Editor->RichEdit1->document()->setModified(false);
    // (-1, -1) clears the selection, so the next click runs the no-row case.
    to_do->Grid_to_do->setCurrentCell(-1, -1);
    recorded->answers = {Answer::no};
    to_do->Button_open_editor->click();
    QVERIFY(recorded->asked.join(QLatin1Char('|'))
                .contains(QStringLiteral("The Quillchart Editor is open.")));
    QCOMPARE(open_editors().size(), std::size_t(1));
    const QString replaced = open_editors().front()->Editor->RichEdit1->toPlainText();
    QVERIFY2(!replaced.contains(QStringLiteral("Kept words")), qPrintable(replaced));
    // No row: no patient, the signature lines after the heading.
    QVERIFY(!replaced.contains(QStringLiteral("Patient Name:")));
    // The heading's date line, in English as "MMM d, yyyy"; with no patient, the two empty lines
    // and the signature follow it.
    const QString today =
        QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("MMM d, yyyy"));
    QCOMPARE(letter_tail(today), QStringList({QString(), QString()}) + signature);

    std::string failure;
    if (!recognition::install_handwriting_recognizer(failure))
        QSKIP(failure.c_str());
    const auto uninstall = qScopeGuard([] { recognition::uninstall_handwriting_recognizer(); });
    // Recognises the same ISF bytes directly, so the expected text is whatever this recogniser
    // reads, not a fixed string.
    const QString read = QString::fromStdString(
        recognition::handwriting_recognizer()
            ->recognize(ink::stream_to_ink(ink::bytes_of(isf)), ink::RecognitionSettings{})
            .text());
    QVERIFY(!read.trimmed().isEmpty());
    QVERIFY(select_to_do(*to_do, surname));
    recorded->answers = {Answer::no};
    to_do->Button_open_editor->click();
    // Expected tail: an empty line, each line read, another empty line, then the signature. For
    // example, a reading of "a\nb" gives {"", "a", "b", ""} followed by the signature.
    QCOMPARE(letter_tail(QStringLiteral("Insurance Number:")),
             QStringList{QString()} + read.trimmed().split(QLatin1Char('\n')) +
                 QStringList{QString()} + signature);
    // Only when QC_DOCTOR_SCREENSHOTS names a folder, a picture of the editor is saved there;
    // nothing is checked on it.
    if (const QString folder = qEnvironmentVariable("QC_DOCTOR_SCREENSHOTS"); !folder.isEmpty()) {
        TForm_rich_editor* editor = open_editors().front();
        editor->resize(900, 700);
        QCoreApplication::processEvents();
        editor->grab().save(folder + QStringLiteral("/todo-editor.png"));
    }
}

// The To Do tab's "Go to the Patient's File" opens the to-do's patient's progress notes;
// "Delete" wants a row, asks, and takes the to-do off the list.
void MainFormDoctorTest::to_do_goes_to_the_patients_file_and_deletes() {
    auto module = doctor_module();
    // Ink from written_ink() is turned into stream bytes, so the to-do carries a note without
    // needing the sample file.
    const QString surname =
        store_ink_to_do(module->Database1, ink::byte_array_of(ink::ink_to_stream(written_ink())));
    Tmain_form_doctor main_form(*module);
    auto* to_do = main_form.TabSheet_to_do->findChild<TTo_do_panel*>();
    QVERIFY(to_do);
    QVERIFY(select_to_do(*to_do, surname));
    // Screenshot of the To Do tab when QC_DOCTOR_SCREENSHOTS is set. The row is selected again
    // after switching tabs, because select_to_do reloads the list.
    if (const QString folder = qEnvironmentVariable("QC_DOCTOR_SCREENSHOTS"); !folder.isEmpty()) {
        main_form.PageControl1->setCurrentWidget(main_form.TabSheet_to_do);
        QVERIFY(select_to_do(*to_do, surname));
        main_form.resize(1100, 700);
        main_form.show();
        QCoreApplication::processEvents();
        main_form.grab().save(folder + QStringLiteral("/todo-tab.png"));
    }
    // "Open" goes to the selected to-do's patient; the chart title must name that patient.
    to_do->Button_open->click();
    const auto charts = open_charts();
    QCOMPARE(charts.size(), std::size_t(1));
    QVERIFY2(charts.front()->windowTitle().startsWith(QStringLiteral("Progress Notes - ")) &&
                 charts.front()->windowTitle().contains(surname),
             qPrintable(charts.front()->windowTitle()));
    charts.front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    to_do->Grid_to_do->setCurrentCell(-1, -1);
    // With no row, the click only reports the missing selection and asks nothing.
    to_do->Button_delete->click();
    QVERIFY(recorded->contains(QStringLiteral("Please select a consult todo.")));
    QVERIFY(select_to_do(*to_do, surname));
    // "No" keeps the to-do, which select_to_do then still finds after reloading.
    recorded->answers = {Answer::no};
    to_do->Button_delete->click();
    QVERIFY(select_to_do(*to_do, surname));
    recorded->answers = {Answer::yes};
    to_do->Button_delete->click();
    // Two questions in all: the refused one and the accepted one; the no-row click asked none.
    QCOMPARE(recorded->asked.count(QStringLiteral("Do you want to delete the consult information?")),
             2);
    // After "yes", a reload no longer finds the surname, so the row is gone on the server.
    QVERIFY(!select_to_do(*to_do, surname));
}

// The chart's template buttons open the Template Manager on their category; "Add to Note"
// puts the chosen template's text into the visit note.
void MainFormDoctorTest::chart_template_button_adds_a_template_to_the_note() {
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const QString surname = QStringLiteral("Templ") + unique_word();
    add_patient(*setup, new_patient(surname, QStringLiteral("Uma"), user_id_of(env.medical.login)));
    const QString name = QStringLiteral("Sore throat ") + unique_word();
    // Inserted through the superuser under category 1, the category that Button_template_1 is
    // expected to open; the unique name tells it apart from other templates.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_templates (category_id, user_id, "
                                      "template_name, template_text) VALUES (1, 0, $1, $2)"),
                       {name, QStringLiteral("Throat red, no exudate.")});
    auto module = doctor_module();
    Tmain_form_doctor main_form(*module);
    TPatients_panel* patients = main_form.Panel_patients;
    patients->Ink_Input_Panel_last_name->set_text(surname);
    patients->CheckBox_open_refresh->setChecked(true);
    QVERIFY(patients->show_patient_list());
    patients->Button_chart->click();
    QCOMPARE(open_charts().size(), std::size_t(1));
    TForm_progress_notes* chart = open_charts().front();
    // Button 0 is labelled "All"; button 1 is the category under test.
    auto* all = chart->findChild<QPushButton*>(QStringLiteral("Button_template_0"));
    QVERIFY(all);
    QCOMPARE(all->text(), QStringLiteral("All"));
    auto* category = chart->findChild<QPushButton*>(QStringLiteral("Button_template_1"));
    QVERIFY(category);
    bool chosen = false;
    // The Template Manager is modal; the timer selects the template by name and records whether
    // "Add to Note" can be used before clicking it. If no manager appears, chosen stays false.
    QTimer::singleShot(0, [&] {
        auto* manager = qobject_cast<TForm_template_manager*>(QApplication::activeModalWidget());
        if (!manager)
            return;
        for (int row = 0; row < manager->List_templates->count(); ++row)
            if (manager->List_templates->item(row)->text() == name)
                manager->List_templates->setCurrentRow(row);
        chosen = manager->Button_add_to_note->isVisible() && manager->Button_add_to_note->isEnabled();
        manager->Button_add_to_note->click();
    });
    category->click();
    QVERIFY(chosen);
    // The visit note's input panel, found by object name; it must now contain the template's text.
    auto* note = chart->findChild<ink::TInk_Input_Panel*>(QStringLiteral("Ink_Input_Panel_text"));
    QVERIFY(note);
    QVERIFY2(note->get_text().contains(QStringLiteral("Throat red, no exudate.")),
             qPrintable(note->get_text()));
}

// Creates the application object and runs the private slots in declaration order, calling init
// before and cleanup after each one.
QTEST_MAIN(MainFormDoctorTest)
#include "main_form_doctor_test.moc"
