// A visit billed from start to end: the doctor saves a note, answers the billing question,
// writes the diagnosis code by hand and it comes back as a listed code; the front desk finds
// the bill in its list and sets it as billed.
#include "../../billing/tests/billing_test_support.h"
#include "billing/Form_billing_unit.h"
#include "billing/billing_panel_unit.h"
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "ink/recognition_engine_unit.h"
#include "ink/synthetic_ink.h"
#include "pen_writing_test_support.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

// One Qt test whose slot drives a progress-notes window and a billing form against the test
// server, then checks the outcome in the front desk's billing panel.
class BillingRoadTest : public QObject {
    Q_OBJECT

private slots:
    // The billing form recognizes written codes, so a handwriting recognizer must be installed
    // before the test; if that fails the run stops with the reason. add_test_codes supplies codes
    // the lookup can find.
    void initTestCase() {
        add_test_codes();
        std::string why;
        QVERIFY2(recognition::install_handwriting_recognizer(why), why.c_str());
    }
    // Removes the recognizer installed in initTestCase.
    void cleanupTestCase() { recognition::uninstall_handwriting_recognizer(); }

    void note_then_bill_then_front_desk() {
        // recorded collects the questions asked and replies with the answers queued in it; answers
        // are set just before each step that asks.
        TRecorded_messages recorded;
        const auto& env = testing::test_environment();
        auto doctor = connect_as(env.medical);
        const int patient_id = patient_of(*doctor, env.medical.login);
        // A random day within 3000 days of a fixed start keeps repeated runs from meeting each
        // other's bills on the same day.
        const QDate day = QDate(2030, 1, 1).addDays(int(QRandomGenerator::global()->bounded(3000)));
        TDoctor_appointment visit;
        visit.patient_id = patient_id;
        visit.doctor_id = user_id_of(env.medical.login);
        TForm_progress_notes notes;
        notes.set_parameters(*doctor, patient_id, QStringLiteral("Road"), visit,
                             QStringLiteral("qc"), progress_notes_settings{});
        QString reason;
        QVERIFY2(notes.load(reason), qPrintable(reason));

        QString written_code;
        // Runs when the notes window opens billing. The bill and form live only in this callback;
        // returning form.saved() tells the notes window whether billing was entered.
        notes.set_open_billing([&] {
            TUser user;
            user.first_name = QStringLiteral("Test");
            user.last_name = QStringLiteral("Doctor");
            TBill bill;
            billing_form_request request;
            request.patient_id = patient_id;
            request.last_name = QStringLiteral("Road");
            request.bill = &bill;
            request.comments = QStringLiteral("Fell at home");
            request.default_start = QDateTime(day, QTime(10, 20));
            TForm_billing form(*doctor, user, request);
            form.resize(900, 700);
            form.show();
            if (!QTest::qWaitForWindowExposed(&form))
                return false;
            // The code is written as strokes and recognized synchronously, so written_code holds
            // the recognizer's text, compared below.
            write_on(form.Ink_Input_Panel_icd_code, "S72.001A");
            form.Ink_Input_Panel_icd_code->recognise_now();
            form.Ink_Input_Panel_icd_code->wait_for_recognition();
            written_code = form.Ink_Input_Panel_icd_code->get_text();
            form.check_code(code_item::diagnosis);
            // Button 3 of the history group; the memo check below expects "Hist: Detailed".
            form.RadioGroup_hist->button(3)->click();
            recorded.answers = {Answer::yes};
            form.Button_save_exitClick();
            return form.saved();
        });
        notes.show();
        notes.text_field()->set_text(QStringLiteral("Right hip pain after a fall."));
        // The yes queued before save_note and the one before close answer the prompts those steps
        // raise; the close prompt is the billing question checked below.
        recorded.answers = {Answer::yes};
        QVERIFY(notes.save_note());
        recorded.answers = {Answer::yes};
        notes.close();
        QVERIFY(recorded.asked.contains(QStringLiteral(
            "You have not entered the Billing Information.\r\nDo you want to enter this "
            "information right now?")));
        QCOMPARE(written_code, QStringLiteral("S72.001A"));
        QVERIFY(notes.billing_entered());

        // The office login is a separate connection, so the bill is read as the front desk sees
        // it.
        auto office = connect_as(env.office);
        TUser desk;
        desk.user_id = user_id_of(env.office.login);
        desk.user_type = 4;
        TBilling_panel panel;
        panel.set_database(*office, desk, billing_program::frontdesk);
        panel.DateTimePicker_billing->setDate(day);
        panel.CheckBox_include_date->setChecked(true);
        QVERIFY(panel.open_billing_list());
        // Keeps the last row for this patient; the test fails if the day lists none.
        int row = -1;
        for (int i = 0; i < panel.rows().row_count(); ++i)
            if (panel.rows().value(i, QStringLiteral("patient_id")).toInt() == patient_id)
                row = i;
        QVERIFY(row >= 0);
        panel.select_row(row);
        const QString memo = panel.Memo_detail->toPlainText();
        // Either line end is accepted, so the check holds whether the memo's breaks come back as
        // CRLF or LF.
        QVERIFY2(
            memo.contains(QStringLiteral("ICD: S72.001A\r\nAdded Info:\r\nFracture of the neck")) ||
                memo.contains(QStringLiteral("ICD: S72.001A\nAdded Info:\nFracture of the neck")),
            qPrintable(memo));
        QVERIFY(memo.contains(QStringLiteral("Hist: Detailed")));
        recorded.answers = {Answer::yes};
        QVERIFY(panel.finish_billing());
        // After finish_billing the patient must have no row left in the list.
        for (int i = 0; i < panel.rows().row_count(); ++i)
            QVERIFY(panel.rows().value(i, QStringLiteral("patient_id")).toInt() != patient_id);
    }
};

QTEST_MAIN(BillingRoadTest)
#include "billing_road_test.moc"
