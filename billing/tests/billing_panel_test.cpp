// The billing list of the Billing tabs on real widgets: a doctor's bill found by the front
// desk, shown with its patient and note, finished; a doctor deleting a bill.
#include "billing/billing_panel_unit.h"
#include "billing_test_support.h"
#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_payload.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Builds the user the panel is opened as: the login's id and a user type. The tests pass 4 for the
// office login and 2 for the doctor.
TUser user_of(const testing::TestLogin& login, int user_type) {
    TUser user;
    user.user_id = user_id_of(login.login);
    user.login_name = login.login;
    user.user_type = user_type;
    return user;
}

// A day no other test bills on.
QDate unique_day() {
    // bounded(3000) gives 0 to 2999, so the day falls within 3000 days of 2030-01-01. Another test
    // billing on the same day is unlikely.
    return QDate(2030, 1, 1).addDays(int(QRandomGenerator::global()->bounded(3000)));
}

// The row of a bill in the panel's list, or -1.
int row_of(const TBilling_panel& panel, int bill_id) {
    // Scans the panel's loaded rows by their bill_id column.
    for (int row = 0; row < panel.rows().row_count(); ++row)
        if (panel.rows().value(row, QStringLiteral("bill_id")).toInt() == bill_id)
            return row;
    return -1;
}

} // namespace

class BillingPanelTest : public QObject {
    Q_OBJECT

private slots:
    // An office user with no list loaded. Delete and finish each show the same message, ask
    // nothing and return false, and print never calls print_text.
    void closed_list_asks_for_a_bill() {
        TRecorded_messages messages;
        auto office = connect_as(testing::test_environment().office);
        TBilling_panel panel;
        panel.set_database(*office, user_of(testing::test_environment().office, 4),
                           billing_program::frontdesk);
        QVERIFY(!panel.delete_billing());
        QVERIFY(!panel.finish_billing());
        QCOMPARE(messages.texts(),
                 QStringList(2, QStringLiteral("Please select the Billing Information.")));
        QVERIFY(messages.asked.isEmpty());
        bool printed = false;
        // print_text takes the place of the printer, so the test sees what would be printed.
        panel.print_text = [&printed](const QString&) { printed = true; };
        panel.Button_print_billing_infoClick();
        QVERIFY(!printed); // nothing to print
    }

    void front_desk_finds_the_bill_and_finishes_it() {
        TRecorded_messages messages;
        const auto& environment = testing::test_environment();
        auto doctor = connect_as(environment.medical);
        auto office = connect_as(environment.office);
        const int patient_id = patient_of(*doctor, environment.medical.login);
        const QDate day = unique_day();
        TBill bill = new_bill(patient_id, QDateTime(day, QTime(9, 41)));
        bill._ink = true;
        // The note is an ink stream rather than a JPEG. The panel's ink view is expected to report
        // ink for it.
        bill.note_stream = ink::byte_array_of(ink::ink_to_stream(written_ink(5)));
        const int bill_id = saved_bill(*doctor, bill);

        TBilling_panel panel;
        panel.resize(900, 500);
        panel.set_database(*office, user_of(environment.office, 4), billing_program::frontdesk);
        // The day and the include-date box are set first. Clicking open-refresh then loads the
        // list of that day only.
        panel.DateTimePicker_billing->setDate(day);
        panel.CheckBox_include_date->setChecked(true);
        panel.CheckBox_open_refresh->click();
        QVERIFY(panel.CheckBox_open_refresh->isChecked());
        const int row = row_of(panel, bill_id);
        QVERIFY(row >= 0);
        panel.select_row(row);
        const QString memo = panel.Memo_detail->toPlainText();
        // The memo begins with the patient part and holds the bill's ICD code. Printing passes
        // exactly this memo text.
        QVERIFY2(memo.startsWith(QStringLiteral("PATIENT NAME: ")), qPrintable(memo));
        QVERIFY(memo.contains(QStringLiteral("ICD: J06.9")));
        QVERIFY(panel.Ink_view_billing->has_ink());
        QString printed;
        panel.print_text = [&printed](const QString& text) { printed = text; };
        panel.Button_print_billing_infoClick();
        QCOMPARE(printed, memo);

        // The billing process window follows the list and finishes from it.
        const int second_id =
            saved_bill(*doctor, new_bill(patient_id, QDateTime(day, QTime(9, 50))));
        // The unique day holds only this test's two bills, so reopening the list gives exactly two
        // rows.
        panel.open_billing_list();
        QCOMPARE(panel.row_count(), 2);
        bool shown = false;
        // run_billing_process takes the place of showing the window. The lambda steps through the
        // window, and the shown flag proves it ran.
        panel.run_billing_process = [&](TForm_small_billing_window& window) {
            shown = true;
            QCOMPARE(window.windowTitle(), QStringLiteral("Quillchart - Billing Process"));
            QCOMPARE(window.TrackBar_opacity->value(), 240);
            // go_last moves to the 9:50 bill. The time is accepted with or without a leading zero,
            // whichever the short time format gives.
            window.go_last();
            QVERIFY(window.Memo_detail->toPlainText().contains(QStringLiteral("9:50")) ||
                    window.Memo_detail->toPlainText().contains(QStringLiteral("09:50")));
            messages.answers = {Answer::yes};
            // Set as billed, answered yes, also drops the bill from the panel's list, leaving one
            // row. go_first then shows the same memo as the panel.
            window.Button_set_as_billedClick();
            QCOMPARE(panel.row_count(), 1);
            window.go_first();
            QCOMPARE(window.Memo_detail->toPlainText(), panel.Memo_detail->toPlainText());
            QVERIFY(window.Ink_view->has_ink());
        };
        panel.Button_billing_processClick();
        QVERIFY(shown);
        // The second bill is left with status 1 by set as billed.
        QCOMPARE(
            count_of(QStringLiteral("SELECT status FROM quillchart.table_bills WHERE bill_id = $1"),
                     second_id),
            QStringLiteral("1"));
        panel.select_row(row_of(panel, bill_id));

        // Answering No refuses the finish and keeps the row. Answering Yes removes the row from
        // the list and leaves status 1 on the server.
        messages.answers = {Answer::no};
        QVERIFY(!panel.finish_billing());
        QVERIFY(row_of(panel, bill_id) >= 0);
        messages.answers = {Answer::yes};
        QVERIFY(panel.finish_billing());
        QCOMPARE(messages.asked.last(),
                 QStringLiteral("Are you sure you want finish with this billing?"));
        QCOMPARE(row_of(panel, bill_id), -1);
        QCOMPARE(
            count_of(QStringLiteral("SELECT status FROM quillchart.table_bills WHERE bill_id = $1"),
                     bill_id),
            QStringLiteral("1"));
    }

    void doctor_edits_and_deletes_from_the_list() {
        TRecorded_messages messages;
        const auto& environment = testing::test_environment();
        auto doctor = connect_as(environment.medical);
        const int patient_id = patient_of(*doctor, environment.medical.login);
        const QDate day = unique_day();
        const int bill_id = saved_bill(*doctor, new_bill(patient_id, QDateTime(day, QTime(8, 0))));

        TBilling_panel panel;
        panel.set_database(*doctor, user_of(environment.medical, 2), billing_program::doctordesk);
        // With no list loaded, edit only shows a message.
        panel.Button_edit_infoClick();
        QVERIFY(messages.contains(QStringLiteral("Please select a Billing information")));
        panel.DateTimePicker_billing->setDate(day);
        panel.CheckBox_include_date->setChecked(true);
        QVERIFY(panel.open_billing_list());
        QCOMPARE(panel.rows().row_count(), 1);

        billing_form_request seen;
        // run_billing_form takes the place of opening the form. The lambda keeps a copy of the
        // request and returns false.
        panel.run_billing_form = [&seen](billing_form_request& request) {
            seen = request;
            return false;
        };
        panel.Button_edit_infoClick();
        // Editing from the list opens the selected bill read-only, with the stored complaint that
        // new_bill gave it.
        QVERIFY(seen.edit && seen.read_only);
        QCOMPARE(seen.bill->bill_id, bill_id);
        QCOMPARE(seen.comments, new_bill(0, {}).comments);

        // Delete asks first. Answered yes, the bill leaves both the list and the table.
        messages.answers = {Answer::yes};
        QVERIFY(panel.delete_billing());
        QCOMPARE(panel.rows().row_count(), 0);
        QCOMPARE(count_of(QStringLiteral(
                              "SELECT count(*) FROM quillchart.table_bills WHERE bill_id = $1"),
                          bill_id),
                 QStringLiteral("0"));
    }
};

QTEST_MAIN(BillingPanelTest)
#include "billing_panel_test.moc"
