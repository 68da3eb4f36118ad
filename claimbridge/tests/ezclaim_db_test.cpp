// The EZClaim database through the SQLite ODBC driver: its data source, the claims and items
// a transfer writes in each mode, and what a failed transfer leaves (nothing, on either side).

#include "claimbridge/ezclaim_bill_lists_unit.h"
#include "claimbridge/ezclaim_transfer_unit.h"
#include "ezclaim_test_support.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// Checks transfer_bills, add_bill_as_item and the claim and item records against a scratch EZClaim
// file reached through the SQLite ODBC driver. Bills are saved on the doctor's session and marked
// through the office session. The fixture adds one EZClaim patient who matches the doctor's system
// patient and loads that patient's defaults, so each test starts with no claims or items for it.
// claims() and items() read the EZClaim side back in insertion order and status_of_bill reads the
// system side, so each test checks both after a run. The last tests need no fixture: an Access
// file that must refuse writes, and the text of a generated statement.
class EzclaimTransfer : public ::testing::Test {
protected:
    // The ASSERTs stop the test before its body if the patient or its defaults cannot be loaded.
    // The loaded defaults are what the one-item test later expects in its items.
    void SetUp() override {
        doctor = connect_as(testing::test_environment().medical);
        office = connect_as(testing::test_environment().office);
        patient_id = patient_of(*doctor, testing::test_environment().medical.login);
        Tpatient patient;
        QString reason;
        ASSERT_TRUE(patient.load_detail(*doctor, patient_id, reason)) << text_of(reason);
        target.patient_id = ezclaim.add_patient(patient.last_name, patient.first_name,
                                                patient.middle_name, patient.dob);
        ASSERT_TRUE(target.load_patient_defaults(ezclaim.database, target.patient_id, reason));
    }

    // Saves a real bill so that marking it waiting has a row to change. It returns that bill's id
    // with the same time and codes the transfer reads.
    transfer_bill bill_at(const QDateTime& start, const QString& icd, const QString& cpt) {
        TBill bill = new_bill(patient_id, start);
        bill.icd_code = icd;
        bill.cpt_code = cpt;
        return {saved_bill(*doctor, bill), start, icd, cpt};
    }

    // Ordering by ClaimID, and for items by BillingItemID, gives the order the run wrote them in.
    result_set claims() {
        return ezclaim.rows(
            QStringLiteral("select ClaimID, dtmFirstClaimDate, Diagnosis1, "
                           "Diagnosis2, Diagnosis3, bReadyForExport from "
                           "\"Claim Form Table\" where PatientID=? order by ClaimID"),
            target.patient_id);
    }
    result_set items() {
        return ezclaim.rows(QStringLiteral("select ClaimID, Diagnosis, CPT, FromDate, ToDate, "
                                           "Place, Charges, EMG from \"Billing Item Table\" "
                                           "where PatientID=? order by BillingItemID"),
                            target.patient_id);
    }

    // Declared first, so the EZClaim file exists before SetUp adds the patient to it.
    ezclaim_file ezclaim;
    std::unique_ptr<gateway_connection> doctor, office;
    int patient_id = 0;
    TEZClaim_Patient target;
    const QDate day{2026, 3, 5};
};

TEST_F(EzclaimTransfer, TheDataSourceIsWrittenPrivatelyForTheSqliteDriver) {
    // ODBCINI is read before the checks and compared after, to show that writing the private
    // odbc.ini did not replace the process-wide data sources.
    const QByteArray before = qgetenv("ODBCINI");
    QFile ini(ezclaim.odbc_ini);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[quill_ezclaim_interface]"))) << text_of(text);
    EXPECT_TRUE(text.contains(QStringLiteral("sqlite3odbc"))) << text_of(text);
    EXPECT_TRUE(text.contains(QStringLiteral("DBQ=") + ezclaim.path)) << text_of(text);
    EXPECT_EQ(qgetenv("ODBCINI"), before); // the system database's data sources stay in reach
    EXPECT_EQ(ezclaim_patient_list(ezclaim.database).row_count(), 21);
    EXPECT_EQ(ezclaim_physician_names(ezclaim.database),
              (QStringList{QStringLiteral("Dr. Smith"), QStringLiteral("Dr. Jones"),
                           QStringLiteral("Dr. Patel")}));
}

TEST_F(EzclaimTransfer, OneItemPerClaimWritesAClaimAndItsItemForEachBill) {
    const std::vector<transfer_bill> bills = {
        bill_at(QDateTime(day, QTime(10, 0)), QStringLiteral("J06.9"), QStringLiteral("99213")),
        bill_at(QDateTime(day, QTime(11, 30)), QStringLiteral("I10"), QStringLiteral("93000"))};
    // Empty options mean one item per claim with defaults on. Each bill becomes its own claim, and
    // its item points at Diagnosis1 with "1".
    const transfer_result result = transfer_bills(ezclaim.database, *office, target, bills, {});
    ASSERT_TRUE(result.written) << text_of(result.messages.join(u'|'));

    const result_set claim_rows = claims();
    ASSERT_EQ(claim_rows.row_count(), 2);
    EXPECT_EQ(column_of(claim_rows, QStringLiteral("Diagnosis1")),
              (QStringList{QStringLiteral("J06.9"), QStringLiteral("I10")}));
    EXPECT_EQ(claim_rows.value(0, QStringLiteral("dtmFirstClaimDate")).toDate(), day);
    EXPECT_EQ(claim_rows.value(0, QStringLiteral("bReadyForExport")).toInt(), 1);
    const result_set item_rows = items();
    ASSERT_EQ(item_rows.row_count(), 2);
    EXPECT_EQ(column_of(item_rows, QStringLiteral("Diagnosis")),
              (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(column_of(item_rows, QStringLiteral("CPT")),
              (QStringList{QStringLiteral("99213"), QStringLiteral("93000")}));
    EXPECT_EQ(item_rows.value(1, QStringLiteral("ClaimID")),
              claim_rows.value(1, QStringLiteral("ClaimID")));
    EXPECT_EQ(item_rows.value(0, QStringLiteral("FromDate")).toDate(), day);
    EXPECT_EQ(item_rows.value(0, QStringLiteral("ToDate")).toDate(), day);
    // The EZClaim patient's defaults went into the items.
    EXPECT_EQ(item_rows.value(0, QStringLiteral("Place")).toString(), QStringLiteral("11"));
    EXPECT_DOUBLE_EQ(item_rows.value(0, QStringLiteral("Charges")).toDouble(), 82.5);
    EXPECT_EQ(item_rows.value(0, QStringLiteral("EMG")).toString(), QStringLiteral("Y"));
    for (const transfer_bill& bill : bills)
        EXPECT_EQ(status_of_bill(bill.bill_id), 10);
}

TEST_F(EzclaimTransfer, BillsOfTheSameTimeShareAClaimOnItsDiagnosisLines) {
    const std::vector<transfer_bill> bills = {
        bill_at(QDateTime(day, QTime(10, 0)), QStringLiteral("J06.9"), QStringLiteral("99213")),
        bill_at(QDateTime(day, QTime(10, 0)), QStringLiteral("R05"), QStringLiteral("36415")),
        bill_at(QDateTime(day, QTime(11, 0)), QStringLiteral("I10"), QStringLiteral("93000"))};
    transfer_options options;
    options.mode = transfer_mode::same_time_in_one_claim;
    options.use_defaults = false;
    const transfer_result result =
        transfer_bills(ezclaim.database, *office, target, bills, options);
    ASSERT_TRUE(result.written) << text_of(result.messages.join(u'|'));

    const result_set claim_rows = claims();
    ASSERT_EQ(claim_rows.row_count(), 2);
    EXPECT_EQ(claim_rows.value(0, QStringLiteral("Diagnosis1")).toString(),
              QStringLiteral("J06.9"));
    EXPECT_EQ(claim_rows.value(0, QStringLiteral("Diagnosis2")).toString(), QStringLiteral("R05"));
    EXPECT_TRUE(claim_rows.value(0, QStringLiteral("Diagnosis3")).isNull());
    EXPECT_EQ(claim_rows.value(1, QStringLiteral("Diagnosis1")).toString(), QStringLiteral("I10"));
    EXPECT_TRUE(claim_rows.value(1, QStringLiteral("Diagnosis2")).isNull());
    const result_set item_rows = items();
    EXPECT_EQ(column_of(item_rows, QStringLiteral("Diagnosis")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(item_rows.value(1, QStringLiteral("ClaimID")),
              claim_rows.value(0, QStringLiteral("ClaimID")));
    EXPECT_EQ(item_rows.value(2, QStringLiteral("ClaimID")),
              claim_rows.value(1, QStringLiteral("ClaimID")));
    EXPECT_TRUE(item_rows.value(0, QStringLiteral("Place")).isNull()); // defaults not asked for
    for (const transfer_bill& bill : bills)
        EXPECT_EQ(status_of_bill(bill.bill_id), 10);
}

// A run that fails after part of it is written leaves no claim in EZClaim and no bill
// marked: five items for one claim, an item the EZClaim database refuses, and bills the
// system refuses to mark after the EZClaim commit.
TEST_F(EzclaimTransfer, AFailedRunLeavesBothSidesAsTheyWere) {
    // SQLite aborts any item insert whose CPT is REFUSED with 'item refused'. This lets a run fail
    // in the middle of the EZClaim transaction after earlier rows were written.
    ezclaim.database.execute(
        QStringLiteral("create trigger refuse_item before insert on \"Billing Item Table\" "
                       "when new.CPT = 'REFUSED' begin select raise(abort, 'item refused'); end"));
    struct failing_run {
        const char* what;
        transfer_mode mode;
        std::vector<QString> cpts; // one bill each; times below
        bool same_time;
        bool bill_billed_first; // the last bill is billed before the run
        QString message;
    };
    // Four runs: a fifth item over the limit of four, a refusal in the third one-item claim, a
    // refusal inside a shared claim, and a marking failure after the EZClaim commit.
    const failing_run runs[] = {
        {"five items in one claim",
         transfer_mode::same_time_in_one_claim,
         {"99213", "99214", "99203", "93000", "36415"},
         true,
         false,
         too_many_items_text},
        {"EZClaim refuses an item half-way",
         transfer_mode::one_item_per_claim,
         {"99213", "99214", "REFUSED"},
         false,
         false,
         QStringLiteral("item refused")},
        {"EZClaim refuses in one claim",
         transfer_mode::same_time_in_one_claim,
         {"99213", "REFUSED"},
         true,
         false,
         QStringLiteral("item refused")},
        {"a bill cannot be marked waiting",
         transfer_mode::one_item_per_claim,
         {"99213", "99214"},
         false,
         true,
         QStringLiteral("The bill was billed already.")},
    };
    int hour = 8;
    for (const failing_run& run : runs) {
        std::vector<transfer_bill> bills;
        // Same-time runs give every bill the run's hour so they fall into one claim. The others
        // add n hours so each bill has its own start time.
        for (std::size_t n = 0; n < run.cpts.size(); ++n)
            bills.push_back(bill_at(QDateTime(day, QTime(run.same_time ? hour : hour + int(n), 0)),
                                    QStringLiteral("J06.9"), run.cpts[n]));
        hour += 6;
        QString reason;
        // The last bill is set as billed beforehand, so marking it waiting fails only after
        // EZClaim has committed. That forces the run to take its claims and items out again.
        if (run.bill_billed_first) {
            TBill billed;
            billed.bill_id = bills.back().bill_id;
            ASSERT_TRUE(billed.set_as_billed(*office, reason)) << text_of(reason);
        }
        transfer_options options;
        options.mode = run.mode;
        const transfer_result result =
            transfer_bills(ezclaim.database, *office, target, bills, options);
        EXPECT_FALSE(result.written) << run.what;
        EXPECT_TRUE(result.messages.join(u'|').contains(run.message))
            << run.what << ": " << text_of(result.messages.join(u'|'));
        // Zero claims and items after every run, including the fourth, whose EZClaim transaction
        // had committed before the marking failed.
        EXPECT_EQ(claims().row_count(), 0) << run.what;
        EXPECT_EQ(items().row_count(), 0) << run.what;
        // Only the pre-billed last bill of the fourth run shows 1; every other bill is left at 0,
        // unmarked.
        for (std::size_t n = 0; n < bills.size(); ++n)
            EXPECT_EQ(status_of_bill(bills[n].bill_id),
                      run.bill_billed_first && n + 1 == bills.size() ? 1 : 0)
                << run.what;
        // Each failure must end the EZClaim transaction, or the next run would start inside it.
        EXPECT_FALSE(ezclaim.database.in_transaction()) << run.what;
    }
}

TEST_F(EzclaimTransfer, AnItemAlreadyInEzclaimIsSkippedAndTheOthersGoOn) {
    const transfer_bill first =
        bill_at(QDateTime(day, QTime(9, 0)), QStringLiteral("J06.9"), QStringLiteral("99213"));
    // The first run puts J06.9 with 99213 into EZClaim. The next bill repeats those codes at
    // another hour, so its item counts as already there.
    ASSERT_TRUE(transfer_bills(ezclaim.database, *office, target, {first}, {}).written);
    const transfer_bill again =
        bill_at(QDateTime(day, QTime(15, 0)), QStringLiteral("J06.9"), QStringLiteral("99213"));
    const transfer_bill other =
        bill_at(QDateTime(day, QTime(16, 0)), QStringLiteral("I10"), QStringLiteral("93000"));

    const transfer_result result =
        transfer_bills(ezclaim.database, *office, target, {again, other}, {});
    // The run still counts as written: the duplicate bill is skipped with its one message and left
    // at 0, while the other bill gets its claim and is marked.
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.messages,
              QStringList{QStringLiteral("A Item with same information is already created.")});
    EXPECT_EQ(claims().row_count(), 2);
    EXPECT_EQ(status_of_bill(again.bill_id), 0);
    EXPECT_EQ(status_of_bill(other.bill_id), 10);

    // An item added to a claim by hand ("Add as Item") has no diagnosis line.
    int item_id = 0;
    QString message;
    const transfer_bill extra =
        bill_at(QDateTime(day, QTime(17, 0)), QStringLiteral("R05"), QStringLiteral("36415"));
    // claim_ids.value(0) is the claim the second run wrote for the I10 bill. The extra bill is
    // added there with defaults off.
    ASSERT_TRUE(add_bill_as_item(ezclaim.database, *office, target, result.claim_ids.value(0),
                                 extra, false, item_id, message))
        << text_of(message);
    EXPECT_EQ(status_of_bill(extra.bill_id), 10);
    // Adding the same bill to the same claim a second time is refused with the duplicate-item
    // message.
    EXPECT_FALSE(add_bill_as_item(ezclaim.database, *office, target, result.claim_ids.value(0),
                                  extra, false, item_id, message));
    EXPECT_EQ(message, QStringLiteral("A Item with same information is already created."));
}

TEST_F(EzclaimTransfer, ClaimsAndItemsAreEditedAndDeletedByHand) {
    QString message;
    TEZClaim_Claim claim;
    claim.claim_date = day;
    // The apostrophes and semicolon check that the diagnosis reaches the database as a value and
    // is stored intact.
    claim.diagnosis1 = QStringLiteral("O'Brien's; code");
    ASSERT_TRUE(claim.add(ezclaim.database, true, target.patient_id, message)) << text_of(message);
    // The copy keeps claim_id. Its add is refused as a duplicate and leaves the id unchanged.
    TEZClaim_Claim same = claim;
    EXPECT_FALSE(same.add(ezclaim.database, true, target.patient_id, message));
    EXPECT_EQ(message, QStringLiteral("A Claim with same information is already created."));
    EXPECT_EQ(same.claim_id, claim.claim_id);

    claim.diagnosis1 = QStringLiteral("V70.0");
    claim.physician_name = QStringLiteral("Dr. Jones");
    ASSERT_TRUE(claim.update(ezclaim.database, message)) << text_of(message);
    const result_set list = ezclaim_claim_list(ezclaim.database, target.patient_id);
    EXPECT_EQ(list.value(0, QStringLiteral("Diagnosis1")).toString(), QStringLiteral("V70.0"));
    EXPECT_EQ(list.value(0, QStringLiteral("PhyName")).toString(), QStringLiteral("Dr. Jones"));
    // An update naming a physician EZClaim does not list is refused and reports it.
    claim.physician_name = QStringLiteral("Dr. Nobody");
    EXPECT_FALSE(claim.update(ezclaim.database, message));
    EXPECT_EQ(message, QStringLiteral("Physician not found."));

    TEZClaim_Item item;
    item.from_date = item.to_date = day;
    item.cpt = QStringLiteral("99213");
    item.diagnosis = QStringLiteral("1");
    item.use_defaults = true;
    // "$1,250.5" is accepted as a charge, while "lots" is refused on update with the
    // invalid-charges message.
    item.charges = QStringLiteral("$1,250.5");
    ASSERT_TRUE(item.add(ezclaim.database, false, target.patient_id, claim.claim_id, message));
    item.charges = QStringLiteral("lots");
    EXPECT_FALSE(item.update(ezclaim.database, message));
    EXPECT_EQ(message, QStringLiteral("Invalid Charges."));
    item.charges = QStringLiteral("40");
    item.modifier = QStringLiteral("25");
    ASSERT_TRUE(item.update(ezclaim.database, message)) << text_of(message);
    const result_set item_list =
        ezclaim_item_list(ezclaim.database, claim.claim_id, target.patient_id);
    ASSERT_EQ(item_list.row_count(), 1);
    EXPECT_DOUBLE_EQ(item_list.value(0, QStringLiteral("Charges")).toDouble(), 40.0);
    EXPECT_EQ(item_list.value(0, QStringLiteral("Modifier")).toString(), QStringLiteral("25"));

    // Removing the claim removes its items too; both tables come back empty for the patient.
    ASSERT_TRUE(claim.remove(ezclaim.database, message)) << text_of(message);
    EXPECT_EQ(claims().row_count(), 0);
    EXPECT_EQ(items().row_count(), 0);
}

// An Access file goes to MDB Tools, which only reads: every write is refused before any
// statement runs, with a message that names the driver and offers the text export.
TEST(EzclaimAccessFile, WritesAreRefusedUpFront) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("billing.mdb"));
    // The file only carries the .mdb name, not real Access content. The test expects the MDB Tools
    // driver to be chosen and the connection marked read-only anyway.
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an access file");
    junk.close();
    ezclaim_connection database(ezclaim_data_source::interface_name,
                                ezclaim_data_source::interface_description,
                                folder.filePath(QStringLiteral("odbc.ini")));
    QString reason;
    database.open(file, reason);
    ASSERT_TRUE(database.read_only());
    QFile ini(database.odbc_ini());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("libmdbodbc"));

    const QString refusal = ezclaim_read_only_text(file);
    EXPECT_TRUE(refusal.contains(QStringLiteral("MDB Tools")));
    EXPECT_TRUE(refusal.contains(QStringLiteral("text")));
    QString message;
    TEZClaim_Claim claim;
    EXPECT_FALSE(claim.add(database, true, 1, message));
    EXPECT_EQ(message, refusal);
    TEZClaim_Item item;
    EXPECT_FALSE(item.add(database, true, 1, 1, message));
    EXPECT_EQ(message, refusal);
    EXPECT_FALSE(claim.remove(database, message));
    EXPECT_EQ(message, refusal);
    // The refusal comes before the system session is used, so an unconnected gateway and an empty
    // patient are enough.
    gateway_connection unused;
    const transfer_result result =
        transfer_bills(database, unused, TEZClaim_Patient(), {transfer_bill{1, {}, {}, {}}}, {});
    EXPECT_EQ(result.messages, QStringList{refusal});

    // A mistyped path is refused, not made into an empty database.
    const QString missing = folder.filePath(QStringLiteral("typo.sqlite"));
    // Opening a path that does not exist fails and no file is created there.
    EXPECT_FALSE(database.open(missing, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("does not exist"))) << text_of(reason);
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
} // namespace quillchart::test

namespace quillchart::test {
namespace {

TEST(ClaimbridgeLists, ThePatientListStatementCarriesTheDayAsEightDigits) {
    // The day 2008-03-05 goes into the statement as the quoted eight digits '20080305', after the
    // two flags written as 0.
    EXPECT_EQ(
        sp_bill_select_patient_list_from_EZClaim_interface_call(false, false, QDate(2008, 3, 5))
            .statement_text(),
        QStringLiteral("exec sp_bill_select_patient_list_from_EZClaim_interface 0, 0, '20080305'"));
}

} // namespace
} // namespace quillchart::test
