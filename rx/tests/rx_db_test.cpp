// Prescriptions, clinical lists, to-dos and the drug searches against the test server.
#include "../../doctor/tests/doctor_test_support.h"
#include "rx/prescription_unit.h"
#include "rx_test_support.h"
#include "server/drug_databases.h"

#include <gtest/gtest.h>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;

namespace {

// Each test connects as two different medical logins. Members initialise in declaration order, so
// doctor exists before patient_of uses it.
struct RxDb : ::testing::Test {
    std::unique_ptr<gateway_connection> doctor = connect_as(test_environment().medical);
    std::unique_ptr<gateway_connection> other = connect_as(test_environment().medical2);
    int patient = patient_of(*doctor, test_environment().medical.login);

    // The sample prescription is pointed at the fixture's patient, so saves made through doctor
    // reach a patient that doctor can see.
    TPrescription prescription() const {
        TPrescription rx = sample_prescription();
        rx.patient_id = patient;
        return rx;
    }

    // A failed query is recorded as a non-fatal failure with its reason, and the test goes on with
    // whatever result holds.
    result_set rows(gateway_connection& database, const procedure_call& call) {
        result_set result;
        QString reason;
        EXPECT_TRUE(database.open_query(call, result, QString(), reason)) << reason.toStdString();
        return result;
    }
};

} // namespace

// Saved with an ink note and a signature and read back whole; the doctor's name and DEA number
// come from the login, not from the client.
TEST_F(RxDb, PrescriptionWithInkNoteAndSignatureReadsBack) {
    // The test login's own name and DEA number, as the server keeps them (other tests share
    // the login, so they are read, not changed).
    const QStringList writer =
        superuser()
            ->query(QStringLiteral("SELECT btrim(first_name || ' ' || last_name), dea "
                                   "FROM quillchart.table_users WHERE login_name = $1"),
                    {test_environment().medical.login})
            .value(0);
    // Client-side values, with doctor_name and dea_no deliberately wrong, to show the server fills
    // both from the login.
    TPrescription rx = prescription();
    rx.doctor_name = QStringLiteral("Someone Else");
    rx.notes_ink = true;
    rx.notes_text.clear();
    rx.notes_image = ink_payload(3.0, 0.8, 1);
    rx.signature = ink_payload(1.2, 0.4, 2);
    rx.include_dea_no = true;
    rx.dea_no = QStringLiteral("FORGED");
    rx.total_ = QStringLiteral("prn");
    rx.total_qty = QStringLiteral("30");
    rx.fill = QStringLiteral("10");
    rx.refills = QStringLiteral("2");
    rx.duration = QStringLiteral("1");
    rx.duration_unit = QStringLiteral("week");
    QString reason;
    int rx_id = 0;
    // The history row's status then reads 1, matching the 1 passed here.
    ASSERT_TRUE(rx.save(reason, *doctor, QString(), 1, &rx_id)) << reason.toStdString();

    const result_set history = rows(*doctor, sp_rx_select_history_call(patient));
    ASSERT_EQ(history.row_count(), 1);
    EXPECT_EQ(history.value(0, QStringLiteral("rx_id")).toInt(), rx_id);
    EXPECT_EQ(history.value(0, QStringLiteral("status")).toInt(), 1);

    TPrescription read;
    ASSERT_TRUE(read.load(rows(*doctor, sp_rx_get_detail_call(rx_id)), 0, reason, true))
        << reason.toStdString();
    // Both values come from table_users for the test login, not from the fields sent with the
    // prescription.
    EXPECT_EQ(read.doctor_name, writer.value(0));
    EXPECT_EQ(read.dea_no, writer.value(1));
    EXPECT_NE(read.doctor_name, rx.doctor_name);
    EXPECT_NE(read.dea_no, rx.dea_no);
    EXPECT_EQ(read.drug_information, rx.drug_information);
    EXPECT_EQ(read.patient_address, rx.patient_address);
    EXPECT_EQ(read.patient_dob.date(), rx.patient_dob.date());
    EXPECT_EQ(read.rx_date, rx.rx_date);
    EXPECT_TRUE(read.notes_ink);
    EXPECT_EQ(read.notes_image, rx.notes_image);
    EXPECT_EQ(read.signature, rx.signature);
    EXPECT_TRUE(read.notes_are_ink);
    EXPECT_TRUE(read.signature_is_ink);
    EXPECT_FALSE(read.signature_picture.isNull());
    EXPECT_GT(read.signature_right, 0);
    // A duration of 1 with the unit "week" reads back as "week", not a plural.
    EXPECT_EQ(read.duration_unit, QStringLiteral("week")) << "count 1 reads back singular";
    EXPECT_EQ(read.total_, QStringLiteral("prn"));
    EXPECT_EQ(read.total_qty, QStringLiteral("30"));
    EXPECT_EQ(read.fill, QStringLiteral("10"));
    EXPECT_EQ(read.refills, QStringLiteral("2"));
    EXPECT_TRUE(read.do_not_substitute);
    EXPECT_EQ(direction_lines(read), direction_lines(rx));

    // The last prescription date is the date just saved.
    const result_set last = rows(*doctor, sp_rx_select_last_rx_date_call(patient));
    ASSERT_EQ(last.row_count(), 1);
    EXPECT_EQ(last.value(0, QStringLiteral("_date")).toDateTime(), rx.rx_date);
}

// Refills "None" is stored as 0 and a medicine is added once, by its product name only.
TEST_F(RxDb, RefillsAndCurrentMedicines) {
    TPrescription rx = prescription();
    QString reason;
    int rx_id = 0;
    const QString drug_text =
        QStringLiteral("AMOXORA 500 CAPSULE\r\nDIN: 02400004\r\nINGREDIENTS:");
    // Saving twice with the same drug text leaves one medicine. Only the first line, the product
    // name, is kept; the DIN and ingredient lines are not.
    ASSERT_TRUE(rx.save(reason, *doctor, drug_text, 0, &rx_id)) << reason.toStdString();
    ASSERT_TRUE(rx.save(reason, *doctor, drug_text, 0)) << reason.toStdString();
    EXPECT_EQ(
        count_of(QStringLiteral("SELECT refills FROM quillchart.table_rx WHERE rx_id = $1"), rx_id),
        QStringLiteral("0"));
    const result_set medicines = rows(*doctor, sp_patient_select_medicines_call(patient));
    EXPECT_EQ(medicines.value(0, QStringLiteral("medicines")).toString(),
              QStringLiteral("AMOXORA 500 CAPSULE"));
}

// A medicine the server refuses rolls the whole prescription back.
TEST_F(RxDb, FailedSaveLeavesNothing) {
    TPrescription rx = prescription();
    QString reason;
    // 1200 characters exceed the server's limit of 1000. The whole save is refused, with the
    // server's reason after "Reason: ".
    EXPECT_FALSE(rx.save(reason, *doctor, QString(1200, QLatin1Char('x')), 0));
    EXPECT_EQ(reason, QStringLiteral("Unable to save the medicine information.\r\nReason: "
                                     "The medicine may have at most 1000 characters."));
    EXPECT_EQ(rows(*doctor, sp_rx_select_history_call(patient)).row_count(), 0);
    // No history row and no open transaction remain, so the connection is usable after a failed
    // save.
    EXPECT_FALSE(doctor->in_transaction());
}

// A patient hidden from the second doctor is as missing: nothing read, nothing written.
TEST_F(RxDb, HiddenPatientIsRefused) {
    TPrescription rx = prescription();
    QString reason;
    int rx_id = 0;
    ASSERT_TRUE(rx.save(reason, *doctor, QString(), 0, &rx_id)) << reason.toStdString();

    // The second doctor gets the same "Patient not found." as for a patient that does not exist.
    EXPECT_FALSE(rx.save(reason, *other, QString(), 0));
    EXPECT_EQ(reason, QStringLiteral("Patient not found."));
    EXPECT_EQ(rows(*other, sp_rx_select_history_call(patient)).row_count(), 0);
    EXPECT_EQ(rows(*other, sp_rx_get_detail_call(rx_id)).row_count(), 0);
    EXPECT_EQ(rows(*other, sp_patient_select_info_to_pn_call(patient)).row_count(), 0);
    EXPECT_EQ(rows(*other, sp_dx_show_history_by_patient_call(patient)).row_count(), 0);
    // A status change on another doctor's prescription is refused with its own message, as if the
    // prescription did not exist.
    EXPECT_FALSE(other->run_procedure(sp_rx_set_status_call(rx_id, 1), QString(), reason));
    EXPECT_EQ(reason, QStringLiteral("Pescription not found."));
    EXPECT_FALSE(other->run_procedure(
        sp_patient_update_info_from_pn_call(patient, {QStringLiteral("x")}, {}, {}), QString(),
        reason));
    EXPECT_EQ(reason, QStringLiteral("Patient not found."));
    // execute reports a refusal by throwing, unlike run_procedure and open_query, which return
    // false with a reason.
    EXPECT_THROW(other->execute(sp_rx_save_ink_call(rx_id, QByteArray(), ink_payload(1, 1))),
                 std::exception);
    // After every refusal the first doctor's single prescription is still the only row.
    EXPECT_EQ(
        count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_rx WHERE patient_id = $1"),
                 patient),
        QStringLiteral("1"));
}

TEST_F(RxDb, FlagTurnsOnAndOff) {
    TPrescription rx = prescription();
    QString reason;
    int rx_id = 0;
    ASSERT_TRUE(rx.save(reason, *doctor, QString(), 0, &rx_id));
    // The status is set to 1 and then back to 0, and the history shows each value in turn.
    for (const int status : {1, 0}) {
        ASSERT_TRUE(doctor->run_procedure(sp_rx_set_status_call(rx_id, status), QString(), reason))
            << reason.toStdString();
        EXPECT_EQ(rows(*doctor, sp_rx_select_history_call(patient))
                      .value(0, QStringLiteral("status"))
                      .toInt(),
                  status);
    }
}

TEST_F(RxDb, ClinicalListsToDosAndDiagnoses) {
    QString reason;
    // The three lists go in as separate arguments. The allergies read back joined with "\r\n".
    ASSERT_TRUE(
        doctor->run_procedure(sp_patient_update_info_from_pn_call(
                                  patient, {QStringLiteral("Penicillin"), QStringLiteral("latex")},
                                  {QStringLiteral("Ramicor 5")}, {QStringLiteral("Hypertension")}),
                              QString(), reason))
        << reason.toStdString();
    const result_set lists = rows(*doctor, sp_patient_select_info_to_pn_call(patient));
    ASSERT_EQ(lists.row_count(), 1);
    EXPECT_EQ(lists.value(0, QStringLiteral("allergies")).toString(),
              QStringLiteral("Penicillin\r\nlatex"));
    EXPECT_EQ(lists.value(0, QStringLiteral("p_problems")).toString(),
              QStringLiteral("Hypertension"));

    // A to-do in ink keeps its recognised text too.
    result_set outputs;
    // The lambda builds the ink save from the to_do_id the first call returned, so both run as one
    // call; outputs then holds a row carrying that id.
    ASSERT_TRUE(doctor->run_procedure(
        sp_todo_save_note_call(patient, true, QStringLiteral("call the cardiologist")), QString(),
        reason,
        [](const result_set& saved) {
            return std::optional(sp_todo_save_note_ink_call(
                saved.value(0, QStringLiteral("to_do_id")).toInt(), ink_payload(2, 0.5)));
        },
        &outputs))
        << reason.toStdString();
    const int to_do_id = outputs.value(0, QStringLiteral("to_do_id")).toInt();
    const result_set detail = rows(*doctor, sp_todo_load_detail_call(to_do_id));
    ASSERT_EQ(detail.row_count(), 1);
    EXPECT_EQ(detail.value(0, QStringLiteral("_text")).toString(),
              QStringLiteral("call the cardiologist"));
    EXPECT_FALSE(detail.value(0, QStringLiteral("_image")).toByteArray().isEmpty());
    bool listed = false;
    const result_set list = rows(*doctor, sp_todo_load_list_call());
    for (int i = 0; i < list.row_count(); ++i)
        listed = listed || list.value(i, QStringLiteral("to_do_id")).toInt() == to_do_id;
    EXPECT_TRUE(listed);
    // Another doctor cannot load this to-do.
    EXPECT_EQ(rows(*other, sp_todo_load_detail_call(to_do_id)).row_count(), 0)
        << "another doctor's to-do";
    ASSERT_TRUE(doctor->run_procedure(sp_todo_del_call(to_do_id), QString(), reason))
        << reason.toStdString();
    EXPECT_EQ(rows(*doctor, sp_todo_load_detail_call(to_do_id)).row_count(), 0);

    // Diagnoses are the patient's bills.
    superuser()->query(
        QStringLiteral(
            "INSERT INTO quillchart.table_bills (patient_id, start_time, icd_code, icd_info, "
            "user_id, doctor_in) VALUES ($1, '2026-02-03 09:00', 'I10', 'I10 Essential "
            "hypertension', "
            "(SELECT user_id FROM quillchart.table_users WHERE login_name = $2), 'Ann Smith')"),
        {QString::number(patient), test_environment().medical.login});
    // The last diagnosis is read from the bill inserted above for this patient and login.
    const result_set last_dx = rows(*doctor, sp_dx_select_last_dx_info_call(patient));
    ASSERT_EQ(last_dx.row_count(), 1);
    EXPECT_EQ(last_dx.value(0, QStringLiteral("icd_info")).toString(),
              QStringLiteral("I10 Essential hypertension"));
    EXPECT_EQ(rows(*doctor, sp_dx_show_history_by_patient_call(patient)).row_count(), 1);
    EXPECT_EQ(rows(*doctor, sp_dx_select_icd_info_history_call(patient)).row_count(), 1);
}

// The searches, on a small extract of each kind loaded into the test server.
TEST(RxDrugsDb, SearchesReadBothKindsAndTheCommonList) {
    // The superuser loads both kinds; the searches then run as a medical login.
    auto database = superuser();
    using namespace quillchart::server;
    load_drug_extract(
        *database, read_drug_extract(DrugKind::canada, QStringLiteral(QC_DRUG_TEST_DATA "/dpd")));
    load_drug_extract(*database, read_drug_extract(DrugKind::us, QStringLiteral(QC_DRUG_TEST_DATA
                                                                                "/ndc_legacy")));
    auto doctor = connect_as(test_environment().medical);
    QString reason;
    result_set found;
    // "testa" matches TESTAMOX. drug_information_text joins the name and "DIN: " + number with
    // "\r\n".
    ASSERT_TRUE(
        doctor->open_query(sp_drugs_search_by_name_call(QStringLiteral("testa"), drug_kind::canada),
                           found, QString(), reason));
    ASSERT_EQ(found.row_count(), 1);
    EXPECT_EQ(drug_information_text(found, 0, drug_kind::canada, true),
              QStringLiteral("TESTAMOX 500 CAPSULE\r\nDIN: 02230001"));

    ASSERT_TRUE(doctor->open_query(
        sp_drugs_search_by_ingredient_call(QStringLiteral("hydrochloro"), drug_kind::us), found,
        QString(), reason));
    ASSERT_EQ(found.row_count(), 1);
    EXPECT_EQ(found.value(0, QStringLiteral("TRADENAME")).toString(), QStringLiteral("DUOPRIL"));
    // US products are found again by LISTING_SEQ_NO in the follow-up calls.
    const QString key = found.value(0, QStringLiteral("LISTING_SEQ_NO")).toString();
    ASSERT_TRUE(doctor->open_query(sp_drugs_get_ingredients_info_call(key, drug_kind::us), found,
                                   QString(), reason));
    EXPECT_EQ(found.row_count(), 2);
    EXPECT_EQ(found.value(0, QStringLiteral("INGREDIENT_NAME")).toString(),
              QStringLiteral("HYDROCHLOROTHIAZIDE"));
    ASSERT_TRUE(doctor->open_query(sp_drugs_get_package_info_call(key, drug_kind::us), found,
                                   QString(), reason));
    EXPECT_EQ(found.value(0, QStringLiteral("PACKTYPE")).toString(),
              QStringLiteral("BOTTLE, PLASTIC"));
    ASSERT_TRUE(doctor->open_query(
        sp_drugs_get_package_info_call(QStringLiteral("1003"), drug_kind::canada), found, QString(),
        reason));
    EXPECT_EQ(found.row_count(), 0) << "a product without packages";

    // Adding the same common drug twice leaves one row, and one delete empties the list.
    ASSERT_TRUE(doctor->execute_query(sp_drugs_add_common_drug_call(drug_kind::us, key), QString(),
                                      reason));
    ASSERT_TRUE(doctor->execute_query(sp_drugs_add_common_drug_call(drug_kind::us, key), QString(),
                                      reason));
    ASSERT_TRUE(doctor->open_query(sp_drugs_load_common_drug_call(drug_kind::us), found, QString(),
                                   reason));
    EXPECT_EQ(found.row_count(), 1);
    ASSERT_TRUE(doctor->execute_query(sp_drugs_del_common_durg_call(drug_kind::us, key), QString(),
                                      reason));
    ASSERT_TRUE(doctor->open_query(sp_drugs_load_common_drug_call(drug_kind::us), found, QString(),
                                   reason));
    EXPECT_EQ(found.row_count(), 0);

    // A raw call with kind 3 is refused with "Invalid database.".
    EXPECT_FALSE(
        doctor->open_query(procedure_call(QStringLiteral("sp_drugs_load_common_drug")).integer(3),
                           found, QString(), reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("Invalid database."))) << reason.toStdString();
    // An office login is refused the search as a permission matter.
    auto office = connect_as(test_environment().office);
    EXPECT_FALSE(
        office->open_query(sp_drugs_search_by_name_call(QStringLiteral("testa"), drug_kind::canada),
                           found, QString(), reason));
    EXPECT_TRUE(is_permission_refusal(reason));
}
