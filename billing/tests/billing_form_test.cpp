// The billing form, its code lookup and definitions on real widgets and the test server.
#include "../../doctor/tests/pen_writing_test_support.h"
#include "billing/Form_billing_codes_unit.h"
#include "billing/Form_billing_unit.h"
#include "billing/billing_windows_unit.h"
#include "billing_test_support.h"
#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "ink/recognition_engine_unit.h"
#include "ink/synthetic_ink.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Every bill of the visit's patient. count_of returns its single value as text, so the tests
// compare against "0", "1" or "2".
const QString bill_count =
    QStringLiteral("SELECT count(*) FROM quillchart.table_bills WHERE patient_id = $1");

// One visit of the medical login to that login's patient. The form's doctor is named Test Doctor,
// and the request asks for a new bill that starts by default at 2026-03-05 09:41.
struct patient_visit {
    patient_visit() {
        doctor = connect_as(testing::test_environment().medical);
        patient_id = patient_of(*doctor, testing::test_environment().medical.login);
        user.first_name = QStringLiteral("Test");
        user.last_name = QStringLiteral("Doctor");
        request.patient_id = patient_id;
        request.first_name = QStringLiteral("Ann");
        request.last_name = QStringLiteral("Lee");
        // The request holds the address of this visit's own bill. A form built from it must not
        // outlive the visit, and any copy of the request still points at this same bill.
        request.bill = &bill;
        request.default_start = QDateTime(QDate(2026, 3, 5), QTime(9, 41));
    }
    // The column text is pasted into the query, so an expression joining several columns comes
    // back as one value. Only the patient's newest bill, the one with the highest bill_id, is
    // read.
    QString bill_value(const QString& column) const {
        return count_of(QStringLiteral("SELECT ") + column +
                            QStringLiteral(" FROM quillchart.table_bills WHERE patient_id = $1 "
                                           "ORDER BY bill_id DESC LIMIT 1"),
                        patient_id);
    }

    // The forms take *doctor by reference and are declared after the visit, so each connection is
    // destroyed after the form that uses it.
    std::unique_ptr<gateway_connection> doctor;
    int patient_id = 0;
    TUser user;
    TBill bill;
    billing_form_request request;
};

} // namespace

class BillingFormTest : public QObject {
    Q_OBJECT

private slots:
    // The code tables must hold the test codes before any code check, lookup or recognition test
    // below runs.
    void initTestCase() { add_test_codes(); }

    // Levels alone are no content; the start is stored to the minute; "&Save" twice makes
    // two bills, the second with what was entered after the first save.
    void save_needs_content_and_saves_again() {
        // Declared before the form so that it outlives it. It records each message shown and each
        // question asked, and it answers questions from its answers list.
        TRecorded_messages messages;
        patient_visit visit;
        TForm_billing form(*visit.doctor, visit.user, visit.request);
        QCOMPARE(form.windowTitle(), QStringLiteral("Patient Billing for: Ann Lee"));
        // History button 2 is the only thing chosen. The save stops at the message, writes no row
        // and leaves saved() false.
        form.RadioGroup_hist->button(2)->click();
        form.Button_saveClick();
        QVERIFY(messages.contains(QStringLiteral("Please enter some information.")));
        QCOMPARE(count_of(bill_count, visit.patient_id), QStringLiteral("0"));
        QVERIFY(!form.saved());

        // With a complaint, an ICD code and decision 5 the save goes through. asked.value(1) is
        // the second question recorded in this test.
        form.Ink_Input_Panel_comments->set_text(QStringLiteral("Sore throat"));
        form.Ink_Input_Panel_icd_code->set_text(QStringLiteral("J06.9"));
        form.RadioGroup_decision->button(5)->click();
        form.Button_saveClick();
        QVERIFY(form.saved());
        QCOMPARE(messages.asked.value(1),
                 QStringLiteral("Do you want to save the Billing information?"));
        // The 09:41 taken from request.default_start reads back as 09:41:00.
        QCOMPARE(visit.bill_value(QStringLiteral("start_time")),
                 QStringLiteral("2026-03-05 09:41:00"));
        // "2 5 2" is history 2 and decision 5 as clicked, and patient type 2 although no patient
        // type button was clicked.
        QCOMPARE(visit.bill_value(QStringLiteral("hist || ' ' || decision || ' ' || patient_type")),
                 QStringLiteral("2 5 2"));
        // A successful save empties the fields and resets modified(), so the next entry starts a
        // fresh bill.
        QVERIFY(form.Ink_Input_Panel_comments->get_text().isEmpty());
        QVERIFY(!form.modified());

        // Only the complaint is entered again. The second save inserts a second row, and its
        // icd_code is empty because the first save cleared the ICD field.
        form.Ink_Input_Panel_comments->set_text(QStringLiteral("Follow-up"));
        form.Button_saveClick();
        QCOMPARE(count_of(bill_count, visit.patient_id), QStringLiteral("2"));
        QCOMPARE(visit.bill_value(QStringLiteral("comments")), QStringLiteral("Follow-up"));
        QCOMPARE(visit.bill_value(QStringLiteral("icd_code")), QString());
    }

    void closing_asks_only_about_content() {
        TRecorded_messages messages;
        patient_visit visit;
        {
            TForm_billing form(*visit.doctor, visit.user, visit.request);
            form.show();
            form.RadioGroup_exam->button(1)->click();
            form.Button_cancelClick();
            QVERIFY(messages.asked.isEmpty());
            QVERIFY(!form.isVisible());
        }
        TForm_billing form(*visit.doctor, visit.user, visit.request);
        form.show();
        // keyClicks types into the field's inner widget as a user would, so the form sees the code
        // as entered text.
        QTest::keyClicks(form.Ink_Input_Panel_cpt_code->inner_control(), QStringLiteral("T0001"));
        // Answering Cancel keeps the window open. Answering No closes it without saving, and the
        // bill count stays at 0.
        messages.answers = {Answer::cancel};
        form.Button_cancelClick();
        QVERIFY(form.isVisible());
        messages.answers = {Answer::no};
        form.Button_cancelClick();
        QVERIFY(!form.isVisible());
        QCOMPARE(messages.asked.last(),
                 QStringLiteral("Do you want to save the billing information before close?"));
        QCOMPARE(count_of(bill_count, visit.patient_id), QStringLiteral("0"));
    }

    // The check beside a code field writes the code as the table has it and its description.
    void code_check_fills_the_description() {
        TRecorded_messages messages;
        patient_visit visit;
        TForm_billing form(*visit.doctor, visit.user, visit.request);
        // With an empty ICD field the check only shows a message.
        form.check_code(code_item::diagnosis);
        QVERIFY(messages.contains(QStringLiteral("Please enter the ICD Code.")));
        // Lower case and a missing dot still find the code: "e119" is replaced by the table's
        // "E11.9" and its description is filled in.
        form.Ink_Input_Panel_icd_code->set_text(QStringLiteral("e119"));
        form.check_code(code_item::diagnosis);
        QCOMPARE(form.Ink_Input_Panel_icd_code->get_text(), QStringLiteral("E11.9"));
        QCOMPARE(form.Ink_Input_Panel_icd_info->get_text(),
                 QStringLiteral("Diabetes of type 2 with no complication noted"));
        // A9270 is not found among the supply codes. Besides the message, the old description is
        // cleared.
        form.Ink_Input_Panel_spt_code->set_text(QStringLiteral("A9270"));
        form.Ink_Input_Panel_spt_info->set_text(QStringLiteral("old text"));
        form.check_code(code_item::supply);
        QVERIFY(messages.contains(QStringLiteral("Code not found.")));
        QVERIFY(form.Ink_Input_Panel_spt_info->get_text().isEmpty());
    }

    void lookup_searches_and_inserts() {
        TRecorded_messages messages;
        patient_visit visit;
        TForm_billing form(*visit.doctor, visit.user, visit.request);
        // Under the default program the procedure button and label both read "Proc. Code"; under
        // claimbridge, further below, the button reads "CPT Codes".
        QCOMPARE(form.Button_cpt_codes->text(), QStringLiteral("Proc. Code"));
        QCOMPARE(form.Label_cpt->text(), QStringLiteral("Proc. Code"));
        QString title;
        // run_lookup_dialog takes the place of running the dialog. The lambda drives the open
        // dialog and hands its result back to lookup.
        form.run_lookup_dialog = [&](TForm_billing_codes& dialog) {
            title = dialog.windowTitle();
            // The search text is trimmed, so "  di " leaves two characters, too few to search.
            // Inserting then, with no row selected, gives the second message.
            dialog.Ink_Input_Panel_search->set_text(QStringLiteral("  di "));
            dialog.Button_searchClick();
            dialog.Button_insertClick();
            // " diabetes high " matches E11.65. Insert works without a select_row call, so a
            // search with results leaves a row selected, and the insert fills both ICD fields.
            dialog.Ink_Input_Panel_search->set_text(QStringLiteral(" diabetes high "));
            dialog.Button_searchClick();
            dialog.Button_insertClick();
            return dialog.result();
        };
        form.lookup(code_table::icd9diag);
        QCOMPARE(title, QStringLiteral("Search in ICD Table"));
        QVERIFY(
            messages.contains(QStringLiteral("Please enter a word with at less 3 characters.")));
        QVERIFY(messages.contains(QStringLiteral("Please select a Code and Description")));
        QCOMPARE(form.Ink_Input_Panel_icd_code->get_text(), QStringLiteral("E11.65"));
        QCOMPARE(form.Ink_Input_Panel_icd_info->get_text(),
                 QStringLiteral("Diabetes of type 2 with high blood sugar"));

        form.run_lookup_dialog = [](TForm_billing_codes& dialog) {
            // Searched by code, "A42" gives at least two HCPCS rows. Row 1, the second one, is
            // A4259, which is written to the supply field.
            dialog.set_by_code(true);
            dialog.Ink_Input_Panel_search->set_text(QStringLiteral("A42"));
            dialog.Button_searchClick();
            dialog.select_row(1);
            dialog.Button_insertClick();
            return dialog.result();
        };
        form.lookup(code_table::hcpcs);
        QCOMPARE(form.Ink_Input_Panel_spt_code->get_text(), QStringLiteral("A4259"));
        // After a cancelled lookup the supply field is empty, as the check below expects.
        form.run_lookup_dialog = [](TForm_billing_codes& dialog) {
            dialog.Button_cancel->click();
            return dialog.result();
        };
        form.lookup(code_table::hcpcs);
        QVERIFY(form.Ink_Input_Panel_spt_code->get_text().isEmpty());

        billing_form_request claimbridge = visit.request;
        claimbridge.program = billing_program::claimbridge;
        TForm_billing in_claimbridge(*visit.doctor, visit.user, claimbridge);
        QCOMPARE(in_claimbridge.Button_cpt_codes->text(), QStringLiteral("CPT Codes"));
        QCOMPARE(code_lookup_title(code_table::cpt_code, true),
                 QStringLiteral("Search in CPT Table"));
    }

    // An edited bill shows its stored JPEG note as a picture, keeps the note, and saves
    // the corrections as an update.
    void edit_shows_the_note_and_updates() {
        TRecorded_messages messages;
        patient_visit visit;
        // The stored bill carries a JPEG of written_ink(2) at maximum compression as its note. It
        // is saved through save_new directly, not through the form.
        TBill stored = new_bill(visit.patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
        stored._ink = true;
        stored.note_stream =
            ink::byte_array_of(ink::ink_to_jpeg(written_ink(2), ink::CompressionCode::maximum));
        QString reason;
        QVERIFY2(stored.save_new(*visit.doctor, reason), qPrintable(reason));
        // read_billing_detail fills visit.bill, the bill the request points at, so the form opens
        // on the stored bill. The complaint is passed on the request separately.
        billing_detail detail;
        QVERIFY(read_billing_detail(*visit.doctor, stored.bill_id, visit.patient_id,
                                    detail_mode::billing_list, visit.bill, detail, reason));
        visit.request.edit = true;
        visit.request.read_only = true;
        visit.request.comments = visit.bill.comments;
        TForm_billing form(*visit.doctor, visit.user, visit.request);
        QVERIFY(!form.Button_save->isEnabled());
        QVERIFY(!form.Ink_Input_Panel_note->isEnabled());
        QVERIFY(form.Ink_Input_Panel_note->ink_control());
        QVERIFY(form.Ink_Input_Panel_note->get_ink().strokes.empty()); // shown as a picture
        // Exam 3, duration 15 and J06.9 are new_bill's values as read back from the server.
        QCOMPARE(form.RadioGroup_exam->checkedId(), 3);
        QCOMPARE(form.ComboBox_duration->currentText(), QStringLiteral("15"));
        QCOMPARE(form.Ink_Input_Panel_icd_code->get_text(), QStringLiteral("J06.9"));

        form.RadioGroup_problem->button(5)->click();
        form.Ink_Input_Panel_cpt_code->set_text(QStringLiteral("T0002"));
        // The Save & Exit handler is called directly, so the disabled save button does not stop
        // it.
        form.Button_save_exitClick();
        QVERIFY(form.saved());
        // There is still one row, so an edited bill saves as an update. "5T00021" joins problem 5,
        // the new code T0002 and _ink kept as 1.
        QCOMPARE(count_of(bill_count, visit.patient_id), QStringLiteral("1"));
        QCOMPARE(visit.bill_value(QStringLiteral("problem || cpt_code || _ink")),
                 QStringLiteral("5T00021"));
        QVERIFY(visit.bill.closed_at.isValid());
    }

    void definitions_open_with_their_text() {
        TRecorded_messages messages;
        auto doctor = connect_as(testing::test_environment().medical);
        TForm_definition_of popup(*doctor, definition_caption(4), 4);
        QCOMPARE(popup.windowTitle(), QStringLiteral("Definition of Cromprehensive"));
        QVERIFY(popup.RichEdit_text->toPlainText().startsWith(QStringLiteral("Comprehensive")));
        // A number with no definition shows this text whatever the caption.
        TForm_definition_of missing(*doctor, QStringLiteral("x"), 99);
        QCOMPARE(missing.RichEdit_text->toPlainText(), QStringLiteral("Information not found."));
        // Number 6 clicked at x 900 on a screen 1024 wide would run off, so it opens at 900 − 344
        // = 556. Number 3 lies outside 5 to 8 and stays. Number 8 at x 600 fits and stays.
        QCOMPARE(definition_position(QPoint(900, 50), 6, 1024), QPoint(556, 50));
        QCOMPARE(definition_position(QPoint(900, 50), 3, 1024), QPoint(900, 50));
        QCOMPARE(definition_position(QPoint(600, 50), 8, 1024), QPoint(600, 50));
    }

    // A code written by hand comes back as a listed code: the recogniser ranks what it reads
    // against the diagnosis codes.
    void handwritten_code_becomes_a_listed_code() {
        std::string why;
        // The recogniser is installed for the whole program. It is uninstalled at the end, after
        // the inner block has destroyed the form.
        QVERIFY2(recognition::install_handwriting_recognizer(why), why.c_str());
        TRecorded_messages messages;
        patient_visit visit;
        {
            TForm_billing form(*visit.doctor, visit.user, visit.request);
            // The form is shown and exposed so that the ink field can take written strokes.
            form.resize(900, 700);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ink::TInk_Input_Panel* field = form.Ink_Input_Panel_icd_code;
            QVERIFY(field->recognition_control());
            // write_on lays down synthetic strokes of the text. recognise_now and
            // wait_for_recognition make the result ready before get_text reads it.
            write_on(field, "S72.001A");
            field->recognise_now();
            field->wait_for_recognition();
            QCOMPARE(field->get_text(), QStringLiteral("S72.001A"));
        }
        recognition::uninstall_handwriting_recognizer();
    }
};

QTEST_MAIN(BillingFormTest)
#include "billing_form_test.moc"
