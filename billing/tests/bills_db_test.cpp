/*
 * Runs TBill's saves, status changes, lists and detail reads against the test server as a doctor,
 * a second doctor and an office login. The checks cover the rules the server applies whatever the
 * client sends. SetUp gives each test fresh connections and the first doctor's patient. A test
 * that lets the second doctor see that patient inserts a row into table_patient_sharing as the
 * superuser. List checks keep only this patient's rows, so bills of other tests do not disturb
 * them.
 */
#include "billing_test_support.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_payload.h"

#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// Every bill of this test's patient. A count of 0 after a refused save means nothing was stored.
const QString bill_count =
    QStringLiteral("SELECT count(*) FROM quillchart.table_bills WHERE patient_id = $1");

class BillsDb : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& environment = testing::test_environment();
        doctor = connect_as(environment.medical);
        other_doctor = connect_as(environment.medical2);
        office = connect_as(environment.office);
        patient_id = patient_of(*doctor, environment.medical.login);
    }

    // Runs sp_dx_select_detail as the given login. A bill that login may not see gives no rows
    // rather than an error, as the hidden-patient test expects.
    result_set detail_of(gateway_connection& database, int bill_id) {
        result_set rows;
        QString reason;
        EXPECT_TRUE(database.open_query(sp_dx_select_detail_call(bill_id), rows, {}, reason))
            << text_of(reason);
        return rows;
    }

    // Reads a bill as the writing doctor. When the detail is not exactly one row, it fails the
    // test and returns an empty TBill.
    TBill read_back(int bill_id) {
        const result_set rows = detail_of(*doctor, bill_id);
        TBill bill;
        QString reason;
        EXPECT_EQ(rows.row_count(), 1);
        if (rows.row_count() == 1) {
            EXPECT_TRUE(bill.load_from_dataset(rows, 0, reason)) << text_of(reason);
        }
        return bill;
    }

    // The ids of the listed bills of this test's patient.
    QStringList listed(gateway_connection& database, int user_id, int user_type, bool by_date,
                       const QDate& date = {}) {
        result_set rows;
        QString reason;
        EXPECT_TRUE(database.open_query(
            sp_bill_select_list_to_show_in_desktop_call(user_id, user_type, by_date, date), rows,
            {}, reason))
            << text_of(reason);
        QStringList ids;
        for (int row = 0; row < rows.row_count(); ++row)
            if (rows.value(row, QStringLiteral("patient_id")).toInt() == patient_id)
                ids << rows.value(row, QStringLiteral("bill_id")).toString();
        return ids;
    }

    std::unique_ptr<gateway_connection> doctor, other_doctor, office;
    int patient_id = 0;
};

// The start is kept to the minute; the writer's name and the open status are the server's,
// whatever the client sends.
TEST_F(BillsDb, NewBillReadsBackWithServersWriterAndStatus) {
    // The start carries seconds and milliseconds, which the server drops.
    TBill bill = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(10, 37, 45, 500)));
    // A different writer name and the billed status are sent, so the read-back shows the server
    // replacing both.
    bill.doctor_in = QStringLiteral("Somebody Else");
    bill.status = int(bill_status::billed);
    QString reason;
    ASSERT_TRUE(bill.save_new(*doctor, reason)) << text_of(reason);
    EXPECT_GT(bill.bill_id, 0);
    // save_new leaves no transaction open, here after success and in the payload test after
    // failure.
    EXPECT_FALSE(doctor->in_transaction());

    const TBill read = read_back(bill.bill_id);
    EXPECT_EQ(read.start_time, QDateTime(QDate(2026, 3, 5), QTime(10, 37)));
    EXPECT_EQ(read.comments, bill.comments);
    EXPECT_EQ(read.icd_code, QStringLiteral("J06.9"));
    EXPECT_EQ(read.note_text, bill.note_text);
    // The bill was not ticked as ink, so _ink reads back false and the note text is kept.
    EXPECT_FALSE(read._ink);
    EXPECT_EQ(read.status, int(bill_status::open));
    EXPECT_EQ(read.doctor_in, QStringLiteral("Test Doctor"));
    EXPECT_TRUE(read.closed_at.isValid());
    // The six levels and the duration read back as new_bill set them: 2, 3, 2, 15, 3, 2.
    EXPECT_EQ((std::tuple{read.hist, read.exam, read.patient_type, read.duration, read.decision,
                          read.problem}),
              (std::tuple{2, 3, 2, 15, 3, 2}));
}

TEST_F(BillsDb, HandwrittenNoteTravelsWithTheBill) {
    TBill bill = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
    bill._ink = true;
    const ink::Ink written = written_ink(4);
    // The note is stored as an ink stream, and decoding it after the read gives the same points.
    bill.note_stream = ink::byte_array_of(ink::ink_to_stream(written));
    QString reason;
    ASSERT_TRUE(bill.save_new(*doctor, reason)) << text_of(reason);

    TBill read = read_back(bill.bill_id);
    EXPECT_TRUE(read._ink);
    EXPECT_TRUE(read.note_text.isEmpty()) << "a handwritten bill keeps no note text";
    EXPECT_EQ(points_of(ink::stream_to_ink(ink::bytes_of(read.note_stream))), points_of(written));
    // prepare_note_picture makes a picture of the stored ink and marks the note as ink. describe()
    // then leaves out the note text section.
    read.prepare_note_picture();
    EXPECT_TRUE(read.note_is_ink);
    EXPECT_FALSE(read.note_picture.isNull());
    EXPECT_FALSE(read.describe().contains(QStringLiteral("Doctor Note:")));

    // Ink ticked but nothing written: no payload statement, no note text.
    TBill empty = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 50)));
    empty._ink = true;
    ASSERT_TRUE(empty.save_new(*doctor, reason)) << text_of(reason);
    const TBill read_empty = read_back(empty.bill_id);
    EXPECT_TRUE(read_empty.note_stream.isEmpty());
    EXPECT_TRUE(read_empty.note_text.isEmpty());
}

// The payload statement fails after the bill row was written: no bill without its note.
TEST_F(BillsDb, FailingPayloadLeavesNoBill) {
    // The constraint is named after the patient and refuses only this patient's rows that carry a
    // note image, so bills of other tests still save.
    const QString constraint = QStringLiteral("refuse_bill_ink_") + QString::number(patient_id);
    superuser()->query(QStringLiteral("ALTER TABLE quillchart.table_bills ADD CONSTRAINT %1 "
                                      "CHECK (patient_id <> %2 OR note_image IS NULL)")
                           .arg(constraint)
                           .arg(patient_id));
    // The destructor drops the constraint when the test ends, also after a failed check, so later
    // tests can save notes for this patient.
    struct drop_constraint {
        QString name;
        ~drop_constraint() {
            superuser()->query(
                QStringLiteral("ALTER TABLE quillchart.table_bills DROP CONSTRAINT %1").arg(name));
        }
    } cleanup{constraint};

    TBill bill = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
    bill._ink = true;
    bill.note_stream = ink::byte_array_of(ink::ink_to_stream(written_ink()));
    QString reason;
    // The bill row's insert is undone together with the failed payload. No transaction stays open,
    // no row remains and bill_id stays 0.
    EXPECT_FALSE(bill.save_new(*doctor, reason));
    // The reason is the fixed insert message followed by the server's own text.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unabled to insert information.\r\nReason: ")))
        << text_of(reason);
    EXPECT_FALSE(doctor->in_transaction());
    EXPECT_EQ(count_of(bill_count, patient_id), QStringLiteral("0"));
    EXPECT_EQ(bill.bill_id, 0);
}

// An update corrects levels, times, codes and complaint; the note, the writer and the
// status stay as they were.
TEST_F(BillsDb, UpdateKeepsNoteWriterAndStatus) {
    // The office first sets the bill to waiting, status 10, so the check below shows that an
    // update keeps that status.
    TBill bill = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
    bill.bill_id = saved_bill(*doctor, bill);
    QString reason;
    ASSERT_TRUE(bill.set_as_waiting(*office, reason)) << text_of(reason);

    // History 4, decision 5, the new procedure code and the complaint are kept, and the start of
    // 14:05:30 reads back as 14:05. The changed note text is not kept.
    bill.hist = 4;
    bill.decision = 5;
    bill.start_time = QDateTime(QDate(2026, 3, 6), QTime(14, 5, 30));
    bill.cpt_code = QStringLiteral("99214");
    bill.comments = QStringLiteral("Corrected");
    bill.note_text = {QStringLiteral("changed note")};
    ASSERT_TRUE(bill.save_changes(*office, reason)) << text_of(reason);

    const TBill read = read_back(bill.bill_id);
    EXPECT_EQ(read.hist, 4);
    EXPECT_EQ(read.decision, 5);
    EXPECT_EQ(read.start_time, QDateTime(QDate(2026, 3, 6), QTime(14, 5)));
    EXPECT_EQ(read.cpt_code, QStringLiteral("99214"));
    EXPECT_EQ(read.comments, QStringLiteral("Corrected"));
    EXPECT_EQ(read.note_text, new_bill(0, {}).note_text);
    // The writer stays the doctor, although the office login saved the changes.
    EXPECT_EQ(read.doctor_in, QStringLiteral("Test Doctor"));
    EXPECT_EQ(read.status, int(bill_status::waiting));
}

// Checks of the server, each with its message; nothing is stored.
TEST_F(BillsDb, RefusedArgumentsStoreNothing) {
    // Each case changes one field of an otherwise valid bill. The reason is the server's message
    // alone, with no prefix.
    struct refusal {
        std::function<void(TBill&)> change;
        QString message;
    };
    // The limits are tested one past them: 1001 complaint characters against 1000, and 21 code
    // characters against 20. Decision 2, history 5, a duration of -5 and an empty start are
    // refused outright.
    const std::vector<refusal> cases = {
        {[](TBill& b) { b.comments = QString(1001, QLatin1Char('x')); },
         QStringLiteral("The chief complaint may have at most 1000 characters.")},
        {[](TBill& b) { b.icd_code = QString(21, QLatin1Char('9')); },
         QStringLiteral("The diagnosis code may have at most 20 characters.")},
        {[](TBill& b) { b.decision = 2; }, QStringLiteral("Invalid decision level.")},
        {[](TBill& b) { b.hist = 5; }, QStringLiteral("Invalid history level.")},
        {[](TBill& b) { b.duration = -5; },
         QStringLiteral("The duration must be from 0 to 1440 minutes.")},
        {[](TBill& b) { b.start_time = QDateTime(); },
         QStringLiteral("The start time is required.")},
    };
    for (const refusal& each : cases) {
        TBill bill = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
        each.change(bill);
        QString reason;
        EXPECT_FALSE(bill.save_new(*doctor, reason));
        EXPECT_EQ(reason, each.message);
    }
    // After all six refusals the patient still has no bill.
    EXPECT_EQ(count_of(bill_count, patient_id), QStringLiteral("0"));
}

// A patient the caller may not see answers exactly as one that does not exist.
TEST_F(BillsDb, HiddenPatientAnswersAsMissing) {
    const int bill_id =
        saved_bill(*doctor, new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41))));
    // missing_id lies 100000 above the new id and is taken as a bill that does not exist.
    const int missing_id = bill_id + 100000;
    QString reason;

    TBill for_hidden = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
    // The second doctor cannot see the patient. Saving for it, or for patient 0, gives the same
    // "Patient not found.".
    EXPECT_FALSE(for_hidden.save_new(*other_doctor, reason));
    EXPECT_EQ(reason, QStringLiteral("Patient not found."));
    for_hidden.patient_id = 0;
    EXPECT_FALSE(for_hidden.save_new(*other_doctor, reason));
    EXPECT_EQ(reason, QStringLiteral("Patient not found."));

    // For the hidden bill and the missing one alike, update, delete, finish and detail all answer
    // as not found, so the answers do not tell them apart.
    for (const int id : {bill_id, missing_id}) {
        TBill bill = new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
        bill.bill_id = id;
        EXPECT_FALSE(bill.save_changes(*other_doctor, reason));
        EXPECT_EQ(reason, QStringLiteral("The bill was not found."));
        EXPECT_FALSE(bill.delete_bill(*other_doctor, reason));
        EXPECT_EQ(reason, QStringLiteral("The bill was not found."));
        EXPECT_FALSE(bill.set_as_billed(*other_doctor, reason));
        EXPECT_EQ(reason, QStringLiteral("The bill was not found."));
        EXPECT_EQ(detail_of(*other_doctor, id).row_count(), 0);
    }
    // With user id 0 and type 4 the list holds every visible open bill, and none of this patient's
    // show for the second doctor.
    EXPECT_TRUE(listed(*other_doctor, 0, 4, false).isEmpty());

    // Sharing the patient opens the bill to the second doctor.
    TBill shared;
    shared.bill_id = bill_id;
    // The sharing row, inserted as the superuser, is enough for the second doctor to see both the
    // detail and the listed bill.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_patient_sharing "
                                      "(patient_id, doctor_id) VALUES ($1, $2)"),
                       {QString::number(patient_id),
                        QString::number(user_id_of(testing::test_environment().medical2.login))});
    EXPECT_EQ(detail_of(*other_doctor, bill_id).row_count(), 1);
    EXPECT_EQ(listed(*other_doctor, 0, 4, false), QStringList{QString::number(bill_id)});
}

// The open lists hold bills with status 0 and 10; user type 2 narrows them to the writer's
// bills, the date flag to one day.
TEST_F(BillsDb, ListsFollowStatusWriterAndDate) {
    // Five bills on one patient. The waiting one starts at 23:59, the last minute of the day, and
    // next_day_id at 00:00 of the next day, so both edges of the date filter are tested.
    const QDate day(2026, 3, 5);
    const int doctor_id = user_id_of(testing::test_environment().medical.login);
    const int open_id = saved_bill(*doctor, new_bill(patient_id, QDateTime(day, QTime(9, 0))));
    const int waiting_id = saved_bill(*doctor, new_bill(patient_id, QDateTime(day, QTime(23, 59))));
    const int billed_id = saved_bill(*doctor, new_bill(patient_id, QDateTime(day, QTime(11, 0))));
    const int next_day_id =
        saved_bill(*doctor, new_bill(patient_id, QDateTime(day.addDays(1), QTime(0, 0))));
    // The sharing row lets the second doctor write others_id for the same patient.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_patient_sharing "
                                      "(patient_id, doctor_id) VALUES ($1, $2)"),
                       {QString::number(patient_id),
                        QString::number(user_id_of(testing::test_environment().medical2.login))});
    const int others_id =
        saved_bill(*other_doctor, new_bill(patient_id, QDateTime(day, QTime(10, 0))));

    TBill work;
    QString reason;
    // A TBill carrying only an id is enough for a status change.
    work.bill_id = waiting_id;
    ASSERT_TRUE(work.set_as_waiting(*office, reason)) << text_of(reason);
    work.bill_id = billed_id;
    ASSERT_TRUE(work.set_as_billed(*office, reason)) << text_of(reason);

    auto ids = [](std::initializer_list<int> list) {
        QStringList texts;
        for (const int id : list)
            texts << QString::number(id);
        return texts;
    };
    // The expected order follows the start times 09:00, 10:00, 23:59 and the next day, and the
    // billed bill never shows. With the date set, next_day_id drops out.
    EXPECT_EQ(listed(*office, 0, 4, false), ids({open_id, others_id, waiting_id, next_day_id}));
    EXPECT_EQ(listed(*office, 0, 4, true, day), ids({open_id, others_id, waiting_id}));
    // Type 2 with the doctor's id drops others_id, written by the second doctor. The same doctor
    // with id 0 and type 4 sees it again.
    EXPECT_EQ(listed(*doctor, doctor_id, 2, false), ids({open_id, waiting_id, next_day_id}));
    EXPECT_EQ(listed(*doctor, doctor_id, 2, true, day.addDays(1)), ids({next_day_id}));
    EXPECT_EQ(listed(*doctor, 0, 4, true, day), ids({open_id, others_id, waiting_id}));
}

TEST_F(BillsDb, FinishingDeletingAndWaitingFollowTheStatusRules) {
    const QDateTime start(QDate(2026, 3, 5), QTime(9, 0));
    TBill bill = new_bill(patient_id, start);
    bill.bill_id = saved_bill(*doctor, bill);
    QString reason;

    // Only office staff mark bills as written into the outside billing product.
    EXPECT_FALSE(bill.set_as_waiting(*doctor, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
    EXPECT_TRUE(reason.startsWith(
        QStringLiteral("Unable to set record as waiting for billing side.\r\nReason: ")));

    // The writing doctor may finish the bill.
    ASSERT_TRUE(bill.set_as_billed(*doctor, reason)) << text_of(reason);
    EXPECT_TRUE(bill.set_as_billed(*office, reason)) << "finishing twice changes nothing";
    // A billed bill can neither go back to waiting nor be deleted, and its row remains.
    EXPECT_FALSE(bill.set_as_waiting(*office, reason));
    EXPECT_EQ(reason, QStringLiteral("The bill was billed already."));
    EXPECT_FALSE(bill.delete_bill(*office, reason));
    EXPECT_EQ(reason, QStringLiteral("The bill was billed already and cannot be deleted."));
    EXPECT_EQ(count_of(bill_count, patient_id), QStringLiteral("1"));

    // A doctor deletes only the bills the doctor wrote; office staff delete any open one.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_patient_sharing "
                                      "(patient_id, doctor_id) VALUES ($1, $2)"),
                       {QString::number(patient_id),
                        QString::number(user_id_of(testing::test_environment().medical2.login))});
    TBill second = new_bill(patient_id, start);
    second.bill_id = saved_bill(*doctor, second);
    // Sharing is now in place, so the second doctor gets a permission refusal instead of "not
    // found".
    EXPECT_FALSE(second.delete_bill(*other_doctor, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
    ASSERT_TRUE(second.delete_bill(*doctor, reason)) << text_of(reason);
    TBill third = new_bill(patient_id, start);
    third.bill_id = saved_bill(*doctor, third);
    ASSERT_TRUE(third.delete_bill(*office, reason)) << text_of(reason);
    // Only the billed first bill remains.
    EXPECT_EQ(count_of(bill_count, patient_id), QStringLiteral("1"));
}

// The detail memo: patient, insurance, then the bill; in Dx mode an open bill is flagged.
TEST_F(BillsDb, DetailShowsPatientInsuranceAndBill) {
    add_insurance_company(QStringLiteral("Blue Meadow Health"));
    QString reason;
    const int bill_id =
        saved_bill(*doctor, new_bill(patient_id, QDateTime(QDate(2026, 3, 5), QTime(9, 41))));
    TBill bill;
    billing_detail detail;
    ASSERT_TRUE(read_billing_detail(*office, bill_id, patient_id, detail_mode::billing_list, bill,
                                    detail, reason))
        << text_of(reason);
    // Without insurance rows the memo says so. It ends with the bill's own description, because
    // read_billing_detail fills bill from the same read.
    EXPECT_TRUE(detail.found);
    EXPECT_TRUE(detail.text.startsWith(QStringLiteral("PATIENT NAME: ")));
    EXPECT_TRUE(detail.text.contains(
        QStringLiteral("INSURANCE INFO:\r\nTHIS PATIENT HAS NO INSURANCE INFORMATION\r\n\r\n")))
        << text_of(detail.text);
    EXPECT_TRUE(detail.text.endsWith(bill.describe()));

    // Insurance is added as the doctor. The memo then shows it as the Primary Company entry with
    // expiry, relationship, insured name, co-pay and per cent.
    ASSERT_TRUE(
        doctor->run_procedure(procedure_call(QStringLiteral("sp_patient_add_insurance_info"))
                                  .integer(patient_id)
                                  .text(QStringLiteral("XK-100"))
                                  .text(QStringLiteral("Blue Meadow Health"))
                                  .integer(1)
                                  .text(QStringLiteral("12/2027"))
                                  .text(QStringLiteral("20"))
                                  .text(QStringLiteral("Pat Self"))
                                  .integer(1)
                                  .text(QStringLiteral("80"))
                                  .output(QStringLiteral("@str_result"), sql_type::text),
                              {}, reason))
        << text_of(reason);
    ASSERT_TRUE(read_billing_detail(*office, bill_id, patient_id, detail_mode::billing_list, bill,
                                    detail, reason));
    EXPECT_TRUE(detail.text.contains(QStringLiteral(
        "INSURANCE INFO:\r\nPrimary Company\r\nNAME/NUMBER: Blue Meadow Health/XK-100\r\n"
        "EXP DATE: 12/2027\r\nRELATIONSHIP BETWEEN INSURED-PATIENT: Spouse\r\n"
        "INSURED NAME: Pat Self\r\nCO-PAY: 20 PER CENT: 80\r\n---\r\n\r\n")))
        << text_of(detail.text);

    // In Dx history mode an open bill's memo starts with still_open_line and a blank line, and
    // icd_text carries the ICD description.
    ASSERT_TRUE(read_billing_detail(*doctor, bill_id, patient_id, detail_mode::dx_history, bill,
                                    detail, reason));
    EXPECT_TRUE(detail.text.startsWith(still_open_line + QStringLiteral("\r\n\r\n")));
    EXPECT_EQ(detail.icd_text, QStringLiteral("ICD Info: Upper respiratory infection"));
    bill.bill_id = bill_id;
    // A waiting bill, status 10, keeps the flag; only a billed one loses it.
    ASSERT_TRUE(bill.set_as_waiting(*office, reason));
    ASSERT_TRUE(read_billing_detail(*doctor, bill_id, patient_id, detail_mode::dx_history, bill,
                                    detail, reason));
    EXPECT_TRUE(detail.text.startsWith(still_open_line)) << "status 10 is still open";
    ASSERT_TRUE(bill.set_as_billed(*office, reason));
    ASSERT_TRUE(read_billing_detail(*doctor, bill_id, patient_id, detail_mode::dx_history, bill,
                                    detail, reason));
    EXPECT_FALSE(detail.text.contains(still_open_line));

    // The second doctor cannot see this patient here, so the detail is not found and the text asks
    // to refresh the list. The call itself still returns true.
    ASSERT_TRUE(read_billing_detail(*other_doctor, bill_id, patient_id, detail_mode::billing_list,
                                    bill, detail, reason));
    EXPECT_FALSE(detail.found);
    EXPECT_EQ(detail.text,
              QStringLiteral("Detail Information not found. Please refresh the Billing List."));
}

} // namespace
} // namespace quillchart::test
