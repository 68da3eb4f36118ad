// Patients in and out: text records and their mapping, the test runs that write nothing,
// rejected lines, and a list imported, exported and imported again unchanged.

#include "../../claimbridge/tests/ezclaim_test_support.h"
#include "claimexport/patient_export_unit.h"
#include "claimimport/patient_import_unit.h"
#include "common/messages_unit.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Each case gives the text, the field count, and then for each record its values, the line it
// starts on and whether it carries a failure. Blank lines and line breaks inside quotes still
// count towards the line numbers.
TEST(TextRecords, QuotesKeepDelimitersAndLineBreaksInsideAValue) {
    struct record_case {
        const char* what;
        const char* text;
        int fields;
        std::vector<QStringList> values;
        std::vector<int> lines;
        std::vector<bool> failed;
    };
    const record_case cases[] = {
        {"the quoted example",
         "\"Lee\";\"Ann\";\"\";\"12/31/1970\";\"M\"\n",
         5,
         {{u("Lee"), u("Ann"), u(""), u("12/31/1970"), u("M")}},
         {1},
         {false}},
        {"unquoted values are trimmed, blank lines skipped",
         "  Lee ; Ann\r\n\r\n   \nKim;Bo\n",
         2,
         {{u("Lee"), u("Ann")}, {u("Kim"), u("Bo")}},
         {1, 4},
         {false, false}},
        {"a delimiter and a line break inside quotes",
         "\"Lee; Jr\";\"two\r\nlines\"\nKim;Bo",
         2,
         {{u("Lee; Jr"), u("two\nlines")}, {u("Kim"), u("Bo")}},
         {1, 3},
         {false, false}},
        {"a doubled quote is one quote",
         "\"say \"\"hi\"\"\";x",
         2,
         {{u("say \"hi\""), u("x")}},
         {1},
         {false}},
        {"fewer values than fields", "Lee\n", 3, {{u("Lee")}}, {1}, {false}},
        {"more values than fields",
         "a;b;c\nd;e\n",
         2,
         {{u("a"), u("b"), u("c")}, {u("d"), u("e")}},
         {1, 2},
         {true, false}},
        {"an unclosed quote",
         "ok;fine\n\"Lee;Ann\n",
         2,
         {{u("ok"), u("fine")}, {u("Lee;Ann\n")}},
         {1, 2},
         {false, true}},
    };
    for (const record_case& c : cases) {
        const auto records = split_text_records(u(c.text), QLatin1Char(';'), c.fields);
        // ASSERT ends the whole test at the first case whose record count is wrong, before any
        // record is indexed past the end. The description names that case.
        ASSERT_EQ(records.size(), c.values.size()) << c.what;
        for (std::size_t n = 0; n < records.size(); ++n) {
            EXPECT_EQ(records[n].values, c.values[n]) << c.what;
            EXPECT_EQ(records[n].line, c.lines[n]) << c.what;
            // Only the presence of a failure text is checked, not its wording.
            EXPECT_EQ(!records[n].failure.isEmpty(), c.failed[n]) << c.what;
        }
    }
}

// Maps one quoted line field by field and then probes the failure texts and the code tables of
// apply_import_field, all on one patient whose state carries from one call to the next.
TEST(TextRecords, FieldsMapOntoThePatient) {
    Tpatient patient;
    bool insurance = false;
    const QStringList fields = {u("Last Name"), u("First Name"), u("Middle Name"), u("DOB"),
                                u("Sex")};
    const auto records =
        split_text_records(u("\"Lee\";\"Ann\";\"\";\"12/31/1970\";\"M\""), u';', 5);
    // With date format 0, "12/31/1970" is read month first and gives 1970-12-31. The empty Middle
    // Name is still accepted, with no failure text.
    for (int n = 0; n < fields.size(); ++n)
        EXPECT_EQ(apply_import_field(patient, insurance, fields[n], records[0].values[n], 0),
                  QString());
    EXPECT_EQ(patient.last_name, u("Lee"));
    EXPECT_EQ(patient.middle_name, QString());
    EXPECT_EQ(patient.dob, QDate(1970, 12, 31));
    EXPECT_EQ(patient.sex, sex_code::male);

    struct field_case {
        const char* field;
        const char* value;
        int format;
        const char* failure;
    };
    // The failure text is "Invalid DOB" plus the value for a date, just the field name and value
    // for the insurance expiry (month 13 is refused), and "Invalid Field Name" plus the name for
    // an unmapped column.
    const field_case failing[] = {
        {"DOB", "31/12/1970", 0, "Invalid DOB 31/12/1970"},
        {"DOB", "1970-12-31", 1, "Invalid DOB 1970-12-31"},
        {"Insurance Exp Date", "13/2027", 0, "Insurance Exp Date 13/2027"},
        {"Shoe Size", "9", 0, "Invalid Field Name Shoe Size"},
    };
    for (const field_case& c : failing)
        EXPECT_EQ(apply_import_field(patient, insurance, u(c.field), u(c.value), c.format),
                  u(c.failure));
    // The same day-first date refused under format 0 is taken under format 2.
    EXPECT_EQ(apply_import_field(patient, insurance, u("DOB"), u("31/12/1970"), 2), QString());
    EXPECT_EQ(patient.dob, QDate(1970, 12, 31));

    // Field, value and the code expected afterwards. Words, abbreviations and digits are all
    // accepted: "NF" gives Sex 3, "Sep" gives Marital Status 3 and "Spouse" gives relationship 1.
    // Some digit values come back unchanged ("2", "9", "5"), while "12" for Ethnicity gives 0 and
    // "7" for the relationship gives 3.
    const std::tuple<const char*, const char*, int> codes[] = {
        {"Sex", "NF", 3},
        {"Sex", "2", 2},
        {"Sex", "x", 0},
        {"Ethnicity", "hispanic latino", 5},
        {"Ethnicity", "12", 0},
        {"Ethnicity", "9", 9},
        {"Marital Status", "Sep", 3},
        {"Marital Status", "5", 5},
        {"Marital Status", "?", 0},
        {"Insured Relationship", "Spouse", 1},
        {"Insured Relationship", "7", 3}};
    for (const auto& [field, value, code] : codes) {
        apply_import_field(patient, insurance, u(field), u(value), 0);
        // Reads back only the member of the field just set; any field other than the first three
        // is taken as the insurance relationship.
        const int got = QString(u(field)) == u("Sex")              ? patient.sex
                        : QString(u(field)) == u("Ethnicity")      ? patient.ethnicity_code
                        : QString(u(field)) == u("Marital Status") ? patient.marital_status
                                                                   : patient.insurance.relationship;
        EXPECT_EQ(got, code) << field << " " << value;
    }
    // None of DOB, Sex, Ethnicity, Marital Status or the relationship has set the insurance flag;
    // the company name below does.
    EXPECT_FALSE(insurance);
    apply_import_field(patient, insurance, u("Insurance Exp Date"), u("07/15/2027"), 0);
    // A full date is kept as month and two-digit year: 07/15/2027 becomes "07/27", and the day is
    // dropped.
    EXPECT_EQ(patient.insurance.exp_date, u("07/27"));
    apply_import_field(patient, insurance, u("Insurance Company Name"), u("Aetna"), 0);
    EXPECT_TRUE(insurance);
}

// Phones go to EZClaim as bare digits and come back laid out. A seven-digit number gets three
// spaces for its missing area code. Two-digit years are placed relative to 2026 (71 gives 1971, 25
// gives 2025). A card ends on the last day of its month, so 02/28 gives the leap day 2028-02-29. A
// bad month or non-date text gives no date.
TEST(PatientExchange, PhonesAndInsuranceDatesConvert) {
    EXPECT_EQ(digits_only_phone(u("(555) 123-4567")), u("5551234567"));
    EXPECT_EQ(phone_layout(u("5551234567")), u("(555)123-4567"));
    EXPECT_EQ(phone_layout(u("1234567")), u("(   )123-4567"));
    EXPECT_EQ(two_digit_year_to_four(u("71"), 2026), u("1971"));
    EXPECT_EQ(two_digit_year_to_four(u("25"), 2026), u("2025"));
    EXPECT_EQ(card_termination(u("07/71"), 2026), QDate(1971, 7, 31));
    EXPECT_EQ(card_termination(u("07/25"), 2026), QDate(2025, 7, 31));
    EXPECT_EQ(card_termination(u("02/28"), 2026), QDate(2028, 2, 29));
    EXPECT_FALSE(card_termination(u("13/25"), 2026));
    EXPECT_FALSE(card_termination(u("July"), 2026));
}

// Export values must fit one record. The allergies' line breaks and blank line collapse to
// "Penicillin. Latex", and DOB under format 3 is written day first. A value is quoted only when it
// holds the delimiter, a quote (doubled inside) or a line break, so under a tab delimiter "Lee;
// Jr" stays bare. Delimiter choice 2 is a tab.
TEST(PatientExport, ValuesAreOneRecordEach) {
    Tpatient patient;
    patient.first_name = u("Ann");
    patient.last_name = u("Lee; Jr");
    patient.dob = QDate(1970, 12, 31);
    patient.allergies = u("Penicillin\r\n\r\nLatex");
    EXPECT_EQ(export_field_value(patient, u("Allergies"), 0), u("Penicillin. Latex"));
    EXPECT_EQ(export_field_value(patient, u("DOB"), 3), u("31/12/1970"));
    EXPECT_EQ(quoted_export_value(u("Lee; Jr"), u';'), u("\"Lee; Jr\""));
    EXPECT_EQ(quoted_export_value(u("Lee; Jr"), u'\t'), u("Lee; Jr"));
    EXPECT_EQ(quoted_export_value(u("say \"hi\""), u','), u("\"say \"\"hi\"\"\""));
    EXPECT_EQ(quoted_export_value(u("a\nb"), u','), u("\"a\nb\""));
    EXPECT_EQ(export_delimiter(2), u'\t');

    QTemporaryDir folder;
    QStringList memo;
    // A destination inside a folder that does not exist ends the export unfinished, with one memo
    // line and a null connection.
    const export_summary refused = export_text_file(
        nullptr, {1}, {u("Last Name")}, 0, u';', folder.filePath(u("missing/out.txt")),
        {[&memo](const QString& line) { memo << line; }, {}, {}});
    EXPECT_FALSE(refused.finished);
    EXPECT_EQ(memo, QStringList{u("Please check the destination folder.")});
}

class PatientLists : public ::testing::Test {
protected:
    // Every test connects as the office user and files its patients under the medical user as
    // primary doctor. The tag, upper-cased at its first letter, starts every last name the tests
    // create, so counts and filters by tag see only those patients.
    void SetUp() override {
        office = connect_as(testing::test_environment().office);
        doctor_id = user_id_of(testing::test_environment().medical.login);
        doctors.primary_doctor_id = doctor_id;
        tag = unique_word(6);
        tag[0] = tag[0].toUpper();
    }

    // The pattern goes to SQL LIKE as parameter $1, so callers add "%" themselves to match by
    // prefix.
    int patients_named(const QString& pattern) {
        return server_value(
                   u("SELECT count(*) FROM quillchart.table_patients WHERE last_name LIKE $1"),
                   {pattern})
            .toInt();
    }

    // Only the memo is collected; progress and stop are left empty for the importer to run without
    // them.
    import_callbacks recorded() {
        return {[this](const QString& line) { memo << line; }, {}, {}};
    }

    std::unique_ptr<gateway_connection> office;
    int doctor_id = 0;
    patient_doctors doctors;
    QString tag;
    QStringList memo;
    // The tests fill answers before an import, in the order the questions are expected, and read
    // the questions asked back from it.
    TRecorded_messages answers;
};

// The 23 columns in the order of the test text. The expiry goes under its "(MM/YY)" name, and an
// "07/27" value is stored as given.
const QStringList all_fields = {u("Last Name"),
                                u("First Name"),
                                u("Middle Name"),
                                u("DOB"),
                                u("Sex"),
                                u("Ethnicity"),
                                u("Addr Street Number"),
                                u("Addr Apt"),
                                u("Addr City"),
                                u("Addr State/Province"),
                                u("Addr Postal Code"),
                                u("Home phone"),
                                u("E-mail"),
                                u("Marital Status"),
                                u("Allergies"),
                                u("Notes"),
                                u("Insurance Number"),
                                u("Insurance Company Name"),
                                u("Insurance Exp Date (MM/YY)"),
                                u("Insured Name"),
                                u("Insured Relationship"),
                                u("Insurance CO-PAY"),
                                u("Insurance PER CENT")};

TEST_F(PatientLists, ImportExportImportGivesTheSamePatients) {
    const QString text =
        u("\"%1One\";\"Ann\";\"B\";\"12/31/1970\";\"F\";\"Asian\";\"1 Elm St\";\"4\";\"Salem\";"
          "\"OR\";\"97301\";\"(503)555-0101\";\"ann@example.org\";\"M\";\"Latex\";\"Likes; "
          "semicolons\";\"P-1\";\"Aetna\";\"07/27\";\"Ann Lee\";\"self\";\"20.00\";\"10\"\n"
          "\"%1Two\";\"Jos\u00e9\";\"\";\"01/02/1985\";\"M\";\"\";\"\";\"\";\"\";\"\";\"\";"
          "\"\";\"\";\"S\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\"\n"
          "\"%1Bad\";\"Day\";\"\";\"31/12/1970\";\"M\"\n")
            .arg(tag);
    const auto records = split_text_records(text, u';', int(all_fields.size()));

    // A test run reads and checks every line and writes nothing.
    patient_importer tester(nullptr, doctors, true, recorded());
    // With a null connection and test_only set, the bad line is still found and reported, and the
    // count by tag shows nothing written.
    const import_summary tested = tester.import_text(records, all_fields, 1);
    EXPECT_EQ(tested.rejected, 1);
    EXPECT_EQ(patients_named(tag + u("%")), 0);
    EXPECT_TRUE(memo.contains(u("Invalid DOB 31/12/1970")));
    EXPECT_TRUE(memo.contains(u("Can not import line 3")));

    memo.clear();
    patient_importer importer(office.get(), doctors, false, recorded());
    const import_summary imported = importer.import_text(records, all_fields, 1);
    EXPECT_EQ(imported.added, 2) << text_of(memo.join(u'|'));
    EXPECT_EQ(imported.rejected, 1);
    EXPECT_EQ(patients_named(tag + u("%")), 2);
    EXPECT_EQ(patients_named(tag + u("Bad")), 0);

    // Out to a text file with every column, and in again.
    QTemporaryDir folder;
    const QString file = folder.filePath(u("patients.txt"));
    QList<int> ids;
    ASSERT_TRUE(select_export_patients(*office, true, {}, ids,
                                       {[this](const QString& line) { memo << line; }, {}, {}}))
        << text_of(memo.join(u'|'));
    QList<int> ours;
    // Narrows all patients to this test's two by loading each and keeping the tagged last names.
    for (const int id : ids) {
        Tpatient patient;
        QString reason;
        patient.load_detail(*office, id, reason);
        if (patient.last_name.startsWith(tag))
            ours << id;
    }
    ASSERT_EQ(ours.size(), 2);
    // Two records end in CRLF each; the quoted notes show the exported semicolon value is
    // protected.
    const export_summary exported =
        export_text_file(office.get(), ours, all_fields, 1, u';', file, {});
    ASSERT_TRUE(exported.finished);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString exported_text = QString::fromUtf8(written.readAll());
    EXPECT_EQ(exported_text.count(u("\r\n")), 2);
    EXPECT_TRUE(exported_text.contains(u("\"Likes; semicolons\"")));

    const auto again = split_text_records(exported_text, u';', int(all_fields.size()));
    ASSERT_EQ(again.size(), 2u);
    // The second import finds both patients already present and asks; two yes answers add them
    // again, giving four tagged patients.
    answers.answers = {Answer::yes, Answer::yes}; // they are there already: add them anyway
    memo.clear();
    patient_importer second(office.get(), doctors, false, recorded());
    EXPECT_EQ(second.import_text(again, all_fields, 1).added, 2) << text_of(memo.join(u'|'));
    EXPECT_EQ(patients_named(tag + u("%")), 4);

    // Both copies of each patient hold the same values in every column.
    ASSERT_TRUE(select_export_patients(*office, true, {}, ids, {}));
    QStringList lines;
    // Writes each tagged patient back through export_field_value in every column, insurance
    // included. Sorting puts the copies of each patient next to each other, because the last names
    // differ between the two patients.
    for (const int id : ids) {
        Tpatient patient;
        QString reason;
        patient.load_detail(*office, id, reason);
        patient.load_insurance(*office, reason);
        if (!patient.last_name.startsWith(tag))
            continue;
        QStringList values;
        for (const QString& field : all_fields)
            values << export_field_value(patient, field, 1);
        lines << values.join(u'|');
    }
    ASSERT_EQ(lines.size(), 4);
    lines.sort();
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[2], lines[3]);
    EXPECT_TRUE(lines.join(QString()).contains(u("Jos\u00e9")));
}

TEST_F(PatientLists, PatientsGoIntoEzclaimAndComeBack) {
    // The original keeps its phone as typed, with a space after the area code, so the round trip
    // below can be told apart from it.
    Tpatient patient = new_patient(tag + u("Ez"), u("Eve"), doctor_id);
    patient.middle_name = u("Q");
    patient.home_phone = u("(503) 555-0199");
    patient.addr_number_street = u("9 Oak Ave");
    patient.addr_apt_number = u("12");
    patient.marital_status = 1;
    const int id = add_patient(*office, patient);
    add_insurance_company(u("Cigna"));
    Tinsurance_info insurance;
    insurance.patient_id = id;
    insurance.company_name = u("Cigna");
    insurance.ins_number = u("C-77");
    insurance.exp_date = u("07/71");
    insurance.co_pay = u("15");
    insurance.is_default = 1;
    QString reason;
    ASSERT_TRUE(insurance.add_insurance(*office, reason)) << text_of(reason);

    ezclaim_file ezclaim(3);
    const export_summary tested =
        export_ezclaim_file(*office, {id}, ezclaim.path, ezclaim.odbc_ini, true, 0, {});
    EXPECT_TRUE(tested.finished);
    // The EZClaim file starts with three patient rows, and the test export leaves it at three.
    EXPECT_EQ(ezclaim_patient_list(ezclaim.database).row_count(), 3); // a test appends nothing

    // The real export writes one row and converts as it goes. The phone becomes digits, the
    // apartment is appended as "APT 12", the sex and marital codes change numbering, and the
    // "07/71" expiry becomes the card termination 1971-07-31.
    const export_summary exported =
        export_ezclaim_file(*office, {id}, ezclaim.path, ezclaim.odbc_ini, false, 0, {});
    EXPECT_EQ(exported.written, 1);
    const result_set rows =
        ezclaim.database.execute(u("select * from \"Patient Table\" where PatientLastName=?"),
                                 {sql_value::text(tag + u("Ez"))});
    ASSERT_EQ(rows.row_count(), 1);
    EXPECT_EQ(rows.value(0, u("PatientPhoneNo")).toString(), u("5035550199"));
    EXPECT_EQ(rows.value(0, u("PatientStreetAddress")).toString(), u("9 Oak Ave APT 12"));
    EXPECT_EQ(rows.value(0, u("PatientSex")).toInt(), 2);
    EXPECT_EQ(rows.value(0, u("PatientMarriedStatus")).toInt(), 2);
    EXPECT_EQ(rows.value(0, u("InsCardTerminate")).toDate(), QDate(1971, 7, 31));
    EXPECT_EQ(rows.value(0, u("InsuredPlanName")).toString(), u("Cigna"));
    EXPECT_EQ(rows.value(0, u("PatientRel")).toInt(), 1);
    EXPECT_TRUE(ezclaim_has_patient(ezclaim.database, patient));

    // The importer's test run creates and removes its data source and writes nothing.
    memo.clear();
    const int before = patients_named(tag + u("%"));
    patient_importer tester(nullptr, doctors, true, recorded());
    // The test import reads all four rows, three existing plus the one exported. It adds and
    // removes its temporary data source in the given ini, and no section named for it stays
    // behind.
    const import_summary tested_import = tester.import_ezclaim(ezclaim.path, ezclaim.odbc_ini);
    EXPECT_EQ(tested_import.read, 4);
    EXPECT_TRUE(memo.contains(u("Created temporal ODBC alias."))) << text_of(memo.join(u'|'));
    EXPECT_TRUE(memo.contains(u("Removed temporal ODBC Alias.")));
    EXPECT_EQ(patients_named(tag + u("%")), before);
    QFile ini(ezclaim.odbc_ini);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("quill_import_from_ezclaim"));

    // The real import brings the patient back with its phone laid out again.
    answers.answers = {Answer::yes, Answer::yes, Answer::yes, Answer::yes};
    memo.clear();
    patient_importer importer(office.get(), doctors, false, recorded());
    const import_summary imported = importer.import_ezclaim(ezclaim.path, ezclaim.odbc_ini);
    EXPECT_EQ(imported.added, 4) << text_of(memo.join(u'|'));
    Tpatient back;
    // Two patients with this name now exist, so "Several patients." also counts as finding it.
    ASSERT_TRUE(back.load_by_name(*office, reason, tag + u("Ez"), u("Eve")) ||
                reason == u("Several patients."));
    const QString list =
        server_value(u("SELECT string_agg(home_phone || '/' || middle_name || '/' || dob::date || "
                       "'/' || sex, ',' "
                       "ORDER BY patient_id) FROM quillchart.table_patients WHERE last_name = $1"),
                     {tag + u("Ez")});
    // Ordered by patient id: the original keeps "(503) 555-0199", while the imported copy has the
    // digits laid out again as "(503)555-0199". Middle name, birth date and sex survive the round
    // trip.
    EXPECT_EQ(list, u("(503) 555-0199/Q/1980-05-01/1,(503)555-0199/Q/1980-05-01/1"));
}

TEST_F(PatientLists, NoToTheDuplicateQuestionStopsTheImport) {
    // The second line repeats the first patient.
    const QString text =
        u("%1Dup;Ann;01/01/1990\n%1Dup;Ann;01/01/1990\n%1Next;Bo;01/01/1990\n").arg(tag);
    const QStringList fields = {u("Last Name"), u("First Name"), u("DOB")};
    // Both answers are no: one for the duplicate, then one for whether to go on, which stops the
    // run before the third line. Only the first line is added.
    answers.answers = {Answer::no, Answer::no};
    patient_importer importer(office.get(), doctors, false, recorded());
    const import_summary summary =
        importer.import_text(split_text_records(text, u';', 3), fields, 1);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(patients_named(tag + u("Next")), 0);
    EXPECT_EQ(answers.asked.last(), u("Do you want to continue?"));
}

} // namespace
} // namespace quillchart::test
