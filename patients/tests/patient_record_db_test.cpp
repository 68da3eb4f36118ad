// The patient record against the test server: its procedures, through the real data source.
#include "common/messages_unit.h"
#include "patient_test_support.h"
#include "patients/patient_lists_unit.h"
#include "patients/patient_unit.h"

#include <gtest/gtest.h>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;

namespace {

// Each test connects as the medical user, looks up both doctors' user ids and builds a "Rec"
// surname from unique_word(); the tests count and find rows by this surname and expect only their
// own.
class PatientRecord : public ::testing::Test {
protected:
    void SetUp() override {
        doctor = connect_as(test_environment().medical);
        doctor_id = user_id_of(test_environment().medical.login);
        doctor2_id = user_id_of(test_environment().medical2.login);
        surname = QStringLiteral("Rec") + unique_word();
    }

    // The statements a connection sends, as their logged text.
    QStringList& trace(gateway_connection& connection) {
        // The callback captures this fixture and appends each logged statement to statements;
        // tests set statement_trace back to nullptr when later statements should not be counted.
        connection.statement_trace = [this](const QString& text) { statements << text; };
        return statements;
    }

    // Matches on a substring, so a trailing blank in the name, as in "sp_patient_update ", keeps
    // longer names such as sp_patient_update_primary_doctor from being counted.
    static int count_sent(const QStringList& statements, const QString& procedure) {
        int count = 0;
        for (const QString& text : statements)
            count += text.contains(procedure) ? 1 : 0;
        return count;
    }

    // Questions shown during a test collect in asked; each answer pushed beforehand is the reply
    // to a later question.
    TRecorded_messages shown;
    std::unique_ptr<gateway_connection> doctor;
    int doctor_id = 0;
    int doctor2_id = 0;
    QString surname;
    QStringList statements;
};

} // namespace

// Same last name, first name and birth date, whatever the case and blanks: asked first; No
// adds nothing and gives the silent reason, Yes adds a second patient with its own file id.
TEST_F(PatientRecord, PossibleDuplicateIsAskedAboutBeforeAnyInsert) {
    // No patient with this surname exists yet, so the first add must ask nothing.
    const int first = add_patient(*doctor, new_patient(surname, "Ann", doctor_id));
    EXPECT_TRUE(shown.asked.isEmpty());

    // The surname gets blanks on both sides and upper case, and the first name is lower case; the
    // duplicate check must still match the first patient.
    Tpatient again = new_patient(QStringLiteral("  ") + surname.toUpper() + QStringLiteral(" "),
                                 QStringLiteral("ann"), doctor_id);
    // A No reply makes add_to_database return false with the reason "to verifier patient" and set
    // id to 0, and no row is inserted.
    shown.answers.push_back(Answer::no);
    QString reason;
    int id = -1;
    EXPECT_FALSE(again.add_to_database(*doctor, reason, id));
    EXPECT_EQ(reason, "to verifier patient");
    EXPECT_EQ(id, 0);
    ASSERT_EQ(shown.asked.size(), 1);
    // The question quotes the names as typed: the last name "  SURNAME " with its blanks, a
    // separating blank, then "ann", which gives two blanks on each side of the surname.
    EXPECT_EQ(shown.asked[0], "At less one Patient with same Last Name, First Name and DOB (  " +
                                  surname.toUpper() +
                                  "  ann) exists in the database.\r\nDo you want to continue?");
    const QString count_sql =
        "SELECT count(*) FROM quillchart.table_patients WHERE lower(last_name) = lower($1)";
    // The count compares lower-cased last names, so it would also count the upper-case spelling if
    // it had been stored.
    EXPECT_EQ(server_value(count_sql, {surname}), "1");

    // A Yes reply lets the insert go ahead and leaves duplicate_confirmed set on the record.
    shown.answers.push_back(Answer::yes);
    ASSERT_TRUE(again.add_to_database(*doctor, reason, id)) << text_of(reason);
    EXPECT_TRUE(again.duplicate_confirmed);
    EXPECT_EQ(server_value(count_sql, {surname}), "2");
    // Each insert gets its own file id from the server, even for a confirmed duplicate.
    const QString file_sql = "SELECT file_id FROM quillchart.table_patients WHERE patient_id = $1";
    EXPECT_NE(server_value(file_sql, {QString::number(first)}),
              server_value(file_sql, {QString::number(id)}));

    // Another birth date is another patient: nothing is asked.
    Tpatient other = new_patient(surname, "Ann", doctor_id);
    // asked already holds two questions, one from the No round and one from the Yes round; a
    // different birth date must not add a third.
    other.dob = QDate(1981, 5, 1);
    add_patient(*doctor, other);
    EXPECT_EQ(shown.asked.size(), 2);
}

TEST(PhoneValues, UntouchedFieldsAreNullAndAnEmptyExtensionLosesItsWord) {
    // The bare phone mask counts as untouched and becomes nullopt, which is stored as null.
    EXPECT_EQ(home_phone_value("(   )   -   "), std::nullopt);
    EXPECT_EQ(home_phone_value("(555)123-4567"), QString("(555)123-4567"));
    // Anything else is kept exactly as typed, leading blank included.
    EXPECT_EQ(home_phone_value(" (555)123-4567"), QString(" (555)123-4567"));
    EXPECT_EQ(phone_with_extension_value("(   )   -     ext"), std::nullopt);
    // An extension with no digits loses the word "ext" but keeps the blank before it.
    EXPECT_EQ(phone_with_extension_value("(555)123-4567 ext"), QString("(555)123-4567 "));
    EXPECT_EQ(phone_with_extension_value("(555)123-4567 ext 12"), QString("(555)123-4567 ext 12"));
}

// What reaches the server: the work and contact phones trimmed (also in the record), the
// untouched ones stored as null.
TEST_F(PatientRecord, PhonesAreNormalisedOnTheWayToTheServer) {
    Tpatient patient = new_patient(surname, "Phone", doctor_id);
    // The home phone is the bare mask and the contact phone is never set, so both are expected to
    // come back null ("t" for IS NULL).
    patient.home_phone = "(   )   -   ";
    // The trailing blanks and the empty extension leave "(555)123-4567 " in the work phone column.
    patient.work_phone = "(555)123-4567 ext      ";
    const int id = add_patient(*doctor, patient);
    const QString sql = "SELECT home_phone IS NULL, work_phone, contact_phone IS NULL "
                        "FROM quillchart.table_patients WHERE patient_id = $1";
    const auto row = superuser()->query(sql, {QString::number(id)});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0], (QStringList{"t", "(555)123-4567 ", "t"}));

    Tpatient loaded;
    QString reason;
    ASSERT_TRUE(loaded.load_detail(*doctor, id, reason)) << text_of(reason);
    // Keeping the previous owner equal to the current one marks the primary doctor as unchanged
    // for update_in_database.
    loaded.previous_owner_user_id = loaded.owner_user_id;
    loaded.home_phone = "(555)765-4321";
    // The contact phone is trimmed in the record itself, and the work phone loaded as
    // "(555)123-4567 " goes back trimmed to "(555)123-4567".
    loaded.contact_phone = "  (555)000-1111 ext 42   ";
    ASSERT_TRUE(loaded.update_in_database(*doctor, reason)) << text_of(reason);
    EXPECT_EQ(loaded.contact_phone, "(555)000-1111 ext 42");
    EXPECT_EQ(superuser()->query(sql, {QString::number(id)})[0],
              (QStringList{"f", "(555)123-4567", "f"}));
}

// Only "F" has an obstetrical history: read, shown in the summary and written.
TEST_F(PatientRecord, ObstetricalHistoryBelongsToFemalePatientsOnly) {
    // Only the female code expects the obstetrical procedure to be sent, the summary section, the
    // loaded values and the stored row; both neutered codes and male expect none.
    for (const int sex :
         {sex_code::male, sex_code::female, sex_code::neutered_male, sex_code::neutered_female}) {
        SCOPED_TRACE(sex);
        Tpatient patient = new_patient(surname, "Obs" + unique_word(3), doctor_id, sex);
        // The blanks around P and A must not reach the summary lines checked below.
        patient.obs_g = "2";
        patient.obs_p = " 1";
        patient.obs_a = "0 ";
        patient.obs_note = "twins";
        const int id = add_patient(*doctor, patient);

        // Only the load and summary calls of this round are traced; earlier statements are
        // dropped.
        statements.clear();
        trace(*doctor);
        Tpatient loaded;
        result_set insurance, obstetrical, detail, appointments, sharing;
        QString reason;
        ASSERT_TRUE(
            loaded.load_detail_to_datasets(*doctor, id, insurance, obstetrical, detail, reason))
            << text_of(reason);
        patient_summary summary;
        ASSERT_TRUE(loaded.build_summary(*doctor, detail, obstetrical, reason, summary, insurance,
                                         appointments, sharing))
            << text_of(reason);
        // Tracing stops here, so the counts below cover just this patient's load and summary.
        doctor->statement_trace = nullptr;

        const bool female = sex == sex_code::female;
        EXPECT_EQ(count_sent(statements, "sp_patient_get_obstetrical_info_by_patient_id"),
                  female ? 1 : 0);
        EXPECT_EQ(summary.clinical.contains("  OBSTETRICAL HISTORY:"), female);
        EXPECT_EQ(loaded.obs_g, female ? "2" : "");
        if (female) {
            // The obstetrical section ends the clinical lines, so its values are the last four
            // entries.
            EXPECT_EQ(summary.clinical.mid(summary.clinical.size() - 4),
                      (QStringList{"  G: 2", "  P: 1", "  A: 0", "  NOTE: twins"}));
        }
        EXPECT_EQ(server_value("SELECT count(*) FROM quillchart.table_patient_obstetrical "
                               "WHERE patient_id = $1",
                               {QString::number(id)}),
                  female ? "1" : "0");
    }
}

// A demographic edit sends no primary-doctor call; a change of doctor does, in the same
// transaction, so a refused change keeps the demographic edit out as well.
TEST_F(PatientRecord, PrimaryDoctorChangeRunsInTheUpdatesTransaction) {
    const int id = add_patient(*doctor, new_patient(surname, "Owner", doctor_id));
    Tpatient patient;
    QString reason;
    ASSERT_TRUE(patient.load_detail(*doctor, id, reason));
    // Same owner before and after, so this update must send only sp_patient_update.
    patient.previous_owner_user_id = patient.owner_user_id;
    patient.addr_city = "Shelbyville";
    trace(*doctor);
    ASSERT_TRUE(patient.update_in_database(*doctor, reason)) << text_of(reason);
    EXPECT_EQ(count_sent(statements, "sp_patient_update "), 1);
    EXPECT_EQ(count_sent(statements, "sp_patient_update_primary_doctor"), 0);

    const QString sql =
        "SELECT addr_city, owner_user_id FROM quillchart.table_patients WHERE patient_id = $1";
    patient.addr_city = "Capital City";
    // This user is not on the medical staff, so the primary-doctor call fails.
    patient.owner_user_id = user_id_of(test_environment().office.login); // not a doctor
    EXPECT_FALSE(patient.update_in_database(*doctor, reason));
    EXPECT_EQ(reason, "The primary doctor must be a member of the Medical Staff.");
    // The primary-doctor call was sent, yet the row still has Shelbyville and the first doctor.
    // The city edit was rolled back together with the refused change, and the connection is left
    // outside any transaction.
    EXPECT_EQ(count_sent(statements, "sp_patient_update_primary_doctor"), 1);
    EXPECT_EQ(superuser()->query(sql, {QString::number(id)})[0],
              (QStringList{"Shelbyville", QString::number(doctor_id)}));
    EXPECT_FALSE(doctor->in_transaction());

    // A valid second doctor lets both the city and the owner change land together.
    patient.owner_user_id = doctor2_id;
    ASSERT_TRUE(patient.update_in_database(*doctor, reason)) << text_of(reason);
    EXPECT_EQ(superuser()->query(sql, {QString::number(id)})[0],
              (QStringList{"Capital City", QString::number(doctor2_id)}));
    // Given away: the first doctor no longer sees it, as if it were not there.
    EXPECT_FALSE(patient.load_detail(*doctor, id, reason));
    EXPECT_EQ(reason, "Patient not found.");
}

// A patient hidden from the doctor is not told apart from one that does not exist.
TEST_F(PatientRecord, LoadByNameTellsSeveralFromMissingAndHidesTheHidden) {
    auto doctor2 = connect_as(test_environment().medical2);
    // Two "Twin" patients with different birth dates, one "Only" patient with insurance, and one
    // "Hidden" patient owned by the second doctor.
    add_patient(*doctor, new_patient(surname, "Twin", doctor_id));
    Tpatient second = new_patient(surname, "Twin", doctor_id);
    second.dob = QDate(1990, 1, 1);
    add_patient(*doctor, second);
    Tpatient single = new_patient(surname, "Only", doctor_id);
    const int single_id = add_patient(*doctor, single);
    add_patient(*doctor2, new_patient(surname, "Hidden", doctor2_id));

    const QString company = "Load Co " + unique_word();
    add_insurance_company(company);
    Tinsurance_info insurance;
    insurance.patient_id = single_id;
    insurance.company_name = company;
    insurance.ins_number = "P-1";
    QString reason;
    ASSERT_TRUE(insurance.add_insurance(*doctor, reason)) << text_of(reason);

    Tpatient patient;
    patient.p_height = "left over from before";
    // The lower-case "twin" matches both twins, so the load refuses with "Several patients." and
    // does not pick one.
    EXPECT_FALSE(patient.load_by_name(*doctor, reason, surname, "twin"));
    EXPECT_EQ(reason, "Several patients.");
    // The hidden patient and a name nobody has give the same reason.
    EXPECT_FALSE(patient.load_by_name(*doctor, reason, surname, "Hidden"));
    EXPECT_EQ(reason, "Patient not found.");
    EXPECT_FALSE(patient.load_by_name(*doctor, reason, surname, "Nobody"));
    EXPECT_EQ(reason, "Patient not found.");
    // Blanks and case differences in both names are ignored, and the load also fills the primary
    // insurance.
    ASSERT_TRUE(patient.load_by_name(*doctor, reason, " " + surname.toLower(), "ONLY "))
        << text_of(reason);
    EXPECT_EQ(patient.patient_id, single_id);
    EXPECT_EQ(patient.first_name, "Only");
    // This is the birth date from new_patient, since the test sets none for this patient.
    EXPECT_EQ(patient.dob, QDate(1980, 5, 1));
    EXPECT_EQ(patient.insurance.company_name, company);
    EXPECT_EQ(patient.p_height, "");

    // The second doctor sees their own one only.
    ASSERT_TRUE(patient.load_by_name(*doctor2, reason, surname, "Hidden")) << text_of(reason);
    EXPECT_FALSE(patient.load_by_name(*doctor2, reason, surname, "Only"));
    EXPECT_EQ(reason, "Patient not found.");
}

// Quotes, accents, symbols and long texts are values, not syntax: stored, listed and found
// as they were typed.
TEST_F(PatientRecord, UnusualTextsAreStoredAndFoundUnchanged) {
    // The quote, accents and SQL-like fragment must be stored as plain text.
    const QString last = "O'Brien-Ñúñez" + unique_word() + "; DROP TABLE x; --";
    const QString first = "Zoë \"Jo\" 李";
    const QString long_notes =
        QString("Line with 'quotes', %percent% and \\backslash.\r\n").repeated(400);
    Tpatient patient = new_patient(last, first, doctor_id);
    patient.notes = long_notes;
    patient.allergies = "Pénicilline";
    patient.middle_name = "Ä";
    const int id = add_patient(*doctor, patient);

    result_set list;
    QString reason;
    // "O'Brien-Ñúñez" is 13 characters, so mid(13, 4) takes the first four characters of
    // unique_word(). This lower-case prefix must list exactly one row, which shows the lookup is
    // by prefix and ignores case.
    ASSERT_TRUE(show_patient_list(*doctor, int(patient_list_mode::by_last_name),
                                  "o'brien-ñúñez" + last.mid(13, 4), {}, {}, list, reason))
        << text_of(reason);
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_EQ(list.value(0, "last_name").toString(), last);
    EXPECT_EQ(list.value(0, "first_name").toString(), first);

    Tpatient loaded;
    ASSERT_TRUE(loaded.load_detail(*doctor, id, reason)) << text_of(reason);
    EXPECT_EQ(loaded.last_name, last);
    EXPECT_EQ(loaded.first_name, first);
    EXPECT_EQ(loaded.middle_name, "Ä");
    EXPECT_EQ(loaded.notes, long_notes);
    EXPECT_EQ(loaded.allergies, "Pénicilline");
    // An upper-cased last name still finds the patient by name.
    ASSERT_TRUE(loaded.load_by_name(*doctor, reason, last.toUpper(), first)) << text_of(reason);
    EXPECT_EQ(loaded.patient_id, id);

    // A prefix with pattern characters matches only literally.
    ASSERT_TRUE(show_patient_list(*doctor, int(patient_list_mode::by_last_name), "O_Brien", {}, {},
                                  list, reason));
    EXPECT_EQ(list.row_count(), 0);
}

TEST_F(PatientRecord, ListsByDateOfBirthAndFileIdAndRefusesAnUnknownMode) {
    Tpatient patient = new_patient(surname, "Dated", doctor_id);
    patient.dob = QDate(1901, 2, 3); // a day no other test uses
    const int id = add_patient(*doctor, patient);
    const QString file_id =
        server_value("SELECT file_id FROM quillchart.table_patients WHERE patient_id = $1",
                     {QString::number(id)});
    // The file id comes from the server and is at least six characters long.
    EXPECT_GE(file_id.size(), 6);

    result_set list;
    QString reason;
    ASSERT_TRUE(show_patient_list(*doctor, int(patient_list_mode::by_dob), {}, QDate(1901, 2, 3),
                                  {}, list, reason));
    // row_with_value is expected to give 0, so the new patient is the first row of the birth-date
    // list.
    EXPECT_EQ(row_with_value(list, "patient_id", id), 0);
    ASSERT_TRUE(show_patient_list(*doctor, int(patient_list_mode::by_file_id), {}, {},
                                  " " + file_id + " ", list, reason));
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_EQ(list.value(0, "patient_id").toInt(), id);
    // A mode number outside the ones the lister knows fails with a reason and no list.
    EXPECT_FALSE(show_patient_list(*doctor, 7, {}, {}, {}, list, reason));
    EXPECT_EQ(reason, "Invalid selection criteria.");

    // The file id stays what the server gave, edit after edit.
    Tpatient loaded;
    ASSERT_TRUE(loaded.load_detail(*doctor, id, reason));
    loaded.previous_owner_user_id = loaded.owner_user_id;
    // Any file id set on the record is left out of the update, so the server's value survives.
    loaded.file_id = "tampered";
    ASSERT_TRUE(loaded.update_in_database(*doctor, reason));
    ASSERT_TRUE(loaded.load_detail(*doctor, id, reason));
    EXPECT_EQ(loaded.file_id, file_id);
}

// Insurance rows through their three procedures, the primary company first, and the summary
// lines that show them.
TEST_F(PatientRecord, InsuranceRowsAddEditDeleteAndSummarise) {
    const int id = add_patient(*doctor, new_patient(surname, "Insured", doctor_id));
    const QString alpha = "Alpha " + unique_word();
    const QString beta = "Beta " + unique_word();
    add_insurance_company(alpha);
    add_insurance_company(beta);

    Tinsurance_info insurance;
    insurance.patient_id = id;
    insurance.company_name = alpha;
    insurance.ins_number = "A-1";
    // The empty date mask is cleared to "" in the record by add_insurance.
    insurance.exp_date = " / ";
    insurance.co_pay = "10";
    insurance.per_cent = "80";
    insurance.insured_name = "Self, Me";
    QString reason;
    ASSERT_TRUE(insurance.add_insurance(*doctor, reason)) << text_of(reason);
    EXPECT_EQ(insurance.exp_date, "");
    // The same number with the same company cannot be added twice for one patient.
    EXPECT_FALSE(insurance.add_insurance(*doctor, reason));
    EXPECT_EQ(reason, "The patient has this insurance number with this company already.");

    insurance.company_name = beta;
    insurance.ins_number = "B-2";
    // is_default makes Beta the primary, and relationship 1 shows as SPOUSE in the summary below.
    insurance.is_default = 1;
    insurance.relationship = 1;
    insurance.exp_date = "12/30";
    ASSERT_TRUE(insurance.add_insurance(*doctor, reason)) << text_of(reason);
    // A company name that is not in the companies list is refused, and the reason says so.
    insurance.company_name = "No Such Company " + unique_word();
    EXPECT_FALSE(insurance.add_insurance(*doctor, reason));
    EXPECT_TRUE(reason.contains("is not in the list")) << text_of(reason);

    // Edit the first row: its key is the old number and company.
    result_set rows;
    ASSERT_TRUE(doctor->open_query(insurance.insurance_list_query(), rows, {}, reason));
    ASSERT_EQ(rows.row_count(), 2);
    // The primary company is listed first, so row 1 is the Alpha row.
    EXPECT_EQ(rows.value(0, "_name").toString(), beta); // the primary one first
    Tinsurance_info edit;
    edit.patient_id = id;
    // The edit finds its row by the old number and company id, because the number itself is being
    // changed.
    edit.old_ins_number = rows.value(1, "insurance_number").toString();
    edit.old_ins_co_id = rows.value(1, "insurance_company_id").toInt();
    edit.company_name = alpha;
    edit.ins_number = "A-9";
    // Relationship 7 shows as OTHER, and is_default moves the primary to Alpha. The edit's blank
    // insured name, co-pay and per cent replace the old values, while Beta keeps "Self, Me", 10
    // and 80.
    edit.relationship = 7;
    edit.is_default = 1;
    ASSERT_TRUE(edit.update_insurance(*doctor, reason)) << text_of(reason);

    Tpatient loaded;
    result_set insurance_set, obstetrical, detail, appointments, sharing;
    ASSERT_TRUE(
        loaded.load_detail_to_datasets(*doctor, id, insurance_set, obstetrical, detail, reason));
    // The loaded insurance is the primary row, which is now Alpha.
    EXPECT_EQ(loaded.insurance.company_name, alpha);
    EXPECT_EQ(loaded.insurance.ins_number, "A-9");
    patient_summary summary;
    ASSERT_TRUE(loaded.build_summary(*doctor, detail, obstetrical, reason, summary, insurance_set,
                                     appointments, sharing));
    EXPECT_EQ(
        summary.insurance,
        (QStringList{"  INSURANCE INFO:", "  Primary Company", "  NAME/NUMBER: " + alpha + "/A-9",
                     "  EXP DATE: ", "  RELATIONSHIP BETWEEN INSURED-PATIENT: OTHER",
                     "  INSURED NAME: ", "  CO-PAY:  PER CENT: ", "  --",
                     "  NAME/NUMBER: " + beta + "/B-2", "  EXP DATE: 12/30",
                     "  RELATIONSHIP BETWEEN INSURED-PATIENT: SPOUSE", "  INSURED NAME: Self, Me",
                     "  CO-PAY: 10 PER CENT: 80", "  --"}));

    Tinsurance_info removed;
    removed.patient_id = id;
    // Deletion is keyed by company id and number; row 0 is Beta.
    removed.insurance_company_id = rows.value(0, "insurance_company_id").toInt();
    removed.ins_number = "B-2";
    ASSERT_TRUE(removed.delete_insurance(*doctor, reason)) << text_of(reason);
    // A second delete finds nothing and fails with its own reason.
    EXPECT_FALSE(removed.delete_insurance(*doctor, reason));
    EXPECT_EQ(reason, "The insurance information was not found.");
}

TEST_F(PatientRecord, SummaryOfAPatientWithoutExtras) {
    Tpatient patient = new_patient(surname, "Plain", doctor_id, sex_code::male);
    // Salutation 5 shows as "Dr." and ethnicity 2 as "Asian" in the demographics below.
    patient.salutation = 5;
    patient.middle_name = "Q";
    patient.addr_number_street = "12 Elm St";
    patient.addr_apt_number = "4B";
    patient.addr_state_province = "IL";
    patient.addr_postal_code = "62701";
    patient.ethnicity_code = 2;
    // Each allergy line, split at CRLF, becomes its own indented summary line.
    patient.allergies = "Peanuts\r\nLatex";
    patient.notes = "Prefers mornings";
    const int id = add_patient(*doctor, patient);

    Tpatient loaded;
    result_set insurance, obstetrical, detail, appointments, sharing;
    QString reason;
    ASSERT_TRUE(
        loaded.load_detail_to_datasets(*doctor, id, insurance, obstetrical, detail, reason));
    patient_summary summary;
    ASSERT_TRUE(loaded.build_summary(*doctor, detail, obstetrical, reason, summary, insurance,
                                     appointments, sharing));
    // The header gives the primary doctor's name and says the patient is not shared.
    EXPECT_EQ(summary.header,
              (QStringList{"  PRIMARY DOCTOR: Test Doctor", "  THIS PATIENT IS NOT SHARED."}));
    EXPECT_EQ(summary.demographics.mid(0, 6),
              (QStringList{"  PATIENT FILE: " + loaded.file_id, "  NAME: Dr. Plain Q " + surname,
                           "  ADDRESS:", "  12 Elm St APT 4B", "  Springfield, IL", "  62701"}));
    EXPECT_TRUE(summary.demographics.contains("  ETHNICITY: Asian"));
    EXPECT_TRUE(summary.demographics.contains("  PREFERRED PHARMACY: NONE."));
    EXPECT_TRUE(summary.demographics.contains("  SEX: M"));
    EXPECT_EQ(summary.insurance,
              (QStringList{"  INSURANCE INFO:", "  THIS PATIENT HAS NO INSURANCE INFORMATION"}));
    EXPECT_EQ(summary.clinical.mid(0, 4),
              (QStringList{"  ALLERGIES:", "  Peanuts", "  Latex", "  "}));
    EXPECT_EQ(summary.notes, (QStringList{"  ", "  NOTES:", "  Prefers mornings"}));
    EXPECT_EQ(summary.appointments, (QStringList{"  APPOINTMENTS:", "  HAS NO APPOINTMENT"}));
    // all holds the six sections and nothing else.
    EXPECT_EQ(summary.all.size(), summary.header.size() + summary.demographics.size() +
                                      summary.insurance.size() + summary.clinical.size() +
                                      summary.notes.size() + summary.appointments.size());

    // With no detail row there is nothing to build from.
    ASSERT_TRUE(loaded.build_summary(*doctor, result_set(), obstetrical, reason, summary, insurance,
                                     appointments, sharing));
    EXPECT_EQ(summary.header, (QStringList{"PATIENT NOT FOUND", "REFRESH THE PATIENT LIST"}));
    EXPECT_TRUE(summary.demographics.isEmpty());
}

TEST_F(PatientRecord, DeleteRemovesThePatientAndRefusesAnotherDoctorsOne) {
    auto doctor2 = connect_as(test_environment().medical2);
    const int mine = add_patient(*doctor, new_patient(surname, "Mine", doctor_id));
    const int theirs = add_patient(*doctor2, new_patient(surname, "Theirs", doctor2_id));
    Tpatient patient;
    patient.patient_id = theirs;
    QString reason;
    // Another doctor's patient cannot be deleted and looks as if it does not exist.
    EXPECT_FALSE(patient.delete_from_database(*doctor, reason));
    EXPECT_EQ(reason, "Patient not found.");
    patient.patient_id = mine;
    ASSERT_TRUE(patient.delete_from_database(*doctor, reason)) << text_of(reason);
    // Exactly one of the two rows remains, which is the other doctor's patient.
    EXPECT_EQ(
        server_value("SELECT count(*) FROM quillchart.table_patients WHERE patient_id IN ($1, $2)",
                     {QString::number(mine), QString::number(theirs)}),
        "1");
    // Deleting again, or checking existence afterwards, gives the not-found reason.
    EXPECT_FALSE(patient.delete_from_database(*doctor, reason));
    EXPECT_EQ(reason, "Patient not found.");
    EXPECT_FALSE(patient_exists_by_id(*doctor, mine, reason));
    EXPECT_EQ(reason, "Patient not found.");
}

TEST(PatientTexts, CaptionLineAgeAndSexWord) {
    Tpatient patient;
    patient.first_name = "Ann";
    patient.middle_name = "";
    patient.last_name = "Lee";
    patient.sex = sex_code::neutered_female;
    patient.p_height = "170cm";
    patient.insurance.company_name = "Blue Shield";
    const QDate today(2024, 6, 15);
    // Born 1984-06-14, the day before this date, so the patient turned 40 yesterday; the date
    // shows as M/D/YY.
    patient.dob = today.addYears(-40).addDays(-1);
    // The empty middle name adds no extra blank, and the neutered-female code shows as "Female".
    EXPECT_EQ(patient.caption_line(today),
              "Patient: Ann Lee / Female / DOB: [6/14/84] / 40 Y.O. / 170cm / Blue Shield");
    patient.sex = 9;
    // Born 1984-06-16, so the 40th birthday is tomorrow and the age is 39; the unknown sex code 9
    // leaves the sex word empty.
    patient.dob = today.addYears(-40).addDays(1);
    EXPECT_EQ(patient.caption_line(today),
              "Patient: Ann Lee /  / DOB: [6/16/84] / 39 Y.O. / 170cm / Blue Shield");
}

TEST(PatientTexts, FixedLists) {
    EXPECT_EQ(salutation_text(4), "Rev");
    // Codes outside the salutation list give an empty text.
    EXPECT_EQ(salutation_text(6), "");
    EXPECT_EQ(salutation_text(-1), "");
    EXPECT_EQ(ethnicity_text(1), "African American");
    EXPECT_EQ(ethnicity_text(9), "Inter racial");
    // Ethnicity codes outside 1 to 9 fall back to "Other".
    EXPECT_EQ(ethnicity_text(0), "Other");
    EXPECT_EQ(ethnicity_text(10), "Other");
    // Both CRLF and LF end a line, and the final empty piece is dropped; an empty text gives no
    // lines at all.
    EXPECT_EQ(text_lines("a\r\nb\nc\r\n"), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(text_lines("").isEmpty());
}
