// The advanced search against the test server: the sequence of calls, the matching rules,
// the previous result, stopping and the description.
#include "common/messages_unit.h"
#include "patient_test_support.h"
#include "patients/patient_lists_unit.h"
#include "patients/patient_search_unit.h"

#include <gtest/gtest.h>
#include <set>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;

namespace {

// Each test gets its own connection as the medical login and a city and surname made unique per
// run, so a search limited to that city sees only the patients this test adds.
class PatientSearch : public ::testing::Test {
protected:
    void SetUp() override {
        doctor = connect_as(test_environment().medical);
        doctor_id = user_id_of(test_environment().medical.login);
        // A city of this test's own: every search below starts from it.
        city = "Searchville " + unique_word();
        surname = "Srch" + unique_word();
        // The pharmacy is added under the fixed name that the pharmacy search later matches by
        // name.
        add_pharmacy(pharmacy);
    }

    // Builds a patient owned by the connected doctor, with the shared surname and city. The
    // optional fill runs last, so it can override the date of birth or the city. The id is kept
    // under the first name, and a repeated first name replaces the earlier id.
    int add(const QString& first, int sex, const QDate& dob,
            const std::function<void(Tpatient&)>& fill = {}) {
        Tpatient patient = new_patient(surname, first, doctor_id, sex);
        patient.dob = dob;
        patient.addr_city = city;
        // An empty std::function means there is nothing extra to set, so it is skipped.
        if (fill)
            fill(patient);
        const int id = add_patient(*doctor, patient);
        ids[first] = id;
        return id;
    }

    // First names of a result, in its order.
    static QStringList names(const result_set& result) {
        QStringList list;
        // Reads the "first_name" column, so any result passed here must carry that column.
        for (int row = 0; row < result.row_count(); ++row)
            list << result.value(row, "first_name").toString();
        return list;
    }

    // Starting every search from the test's own city keeps patients left by other runs out of the
    // results.
    TPatient_Serach search_in_city() const {
        TPatient_Serach search;
        search.city = city;
        return search;
    }

    TRecorded_messages shown;
    std::unique_ptr<gateway_connection> doctor;
    int doctor_id = 0;
    QString city;
    QString surname;
    const QString pharmacy = "Search Pharmacy";
    std::map<QString, int> ids;
    // One progress object serves every search in a test. Callbacks set on it, such as show_status
    // or stop_requested, stay in force for the later searches of the same test.
    search_progress progress;
};

} // namespace

// Sex "F" sends 1, "All" sends nothing; the filters narrow each other in the table's order
// and the description says what was asked, in plain words.
TEST_F(PatientSearch, DemographicFiltersNarrowAndDescribe) {
    // Ann is born exactly on the cutoff. Bea is the only female born after it and the only one
    // with the pharmacy. Cal is male, and Dee has the neutered female code, which the "F" filter
    // must leave out.
    add("Ann", sex_code::female, {1970, 1, 1});
    add("Bea", sex_code::female, {1990, 6, 1}, [this](Tpatient& p) { p.pharmacy_name = pharmacy; });
    add("Cal", sex_code::male, {1990, 6, 2});
    add("Dee", sex_code::neutered_female, {1995, 1, 1});

    TPatient_Serach search = search_in_city();
    // The sex field holds 2 for "F", while the statement checked below carries 1, so the value
    // sent is not the field's value.
    search.sex = 2; // "F"
    search.sex_text = "F";
    search.by_dob = true;
    search.dob_mode = date_rule::after;
    search.dob_from = QDate(1970, 1, 1); // the day itself is not after it
    QStringList sent;
    // Collects the text of each statement the connection sends, so the test can tell which filter
    // procedures ran.
    doctor->statement_trace = [&sent](const QString& text) { sent << text; };
    QStringList statuses;
    progress.show_status = [&statuses](const QString& status) { statuses << status; };
    result_set result;
    QString reason;
    // The criteria check must pass, returning an empty message, before the search runs.
    ASSERT_TRUE(search.check_demographic_criteria().isEmpty());
    ASSERT_TRUE(search.run_demographic_search(*doctor, {}, result, progress, reason))
        << text_of(reason);
    EXPECT_EQ(names(result), QStringList{"Bea"});
    EXPECT_TRUE(sent.contains("exec sp_search_filter_by_sex 1"));
    // The statuses follow a fixed sequence: clearing and filling the work table, then DOB, SEX and
    // city in that order, then loading. This holds even though sex was set before the date here.
    EXPECT_EQ(statuses,
              (QStringList{"Deleting temporal tables ...",
                           "Filling temporal table with patient id ...", "filtering by DOB ...",
                           "filtering by SEX ...", "filtering by city ...", "Loading result ..."}));
    // Dates are written as M/D/YY, so 1970-01-01 becomes "1/1/70". The order line says Last Name
    // because order was left at its default.
    EXPECT_EQ(search.criteria_description,
              (QStringList{"with DOB after 1/1/70", "with SEX F", "with CITY \"" + city + "\"",
                           "Order result by Last Name"}));

    // "All" sends no sex filter; the pharmacy goes by name, whatever its case.
    sent.clear();
    TPatient_Serach by_pharmacy = search_in_city();
    // Sex 0 is "All", which sends no sex filter at all.
    by_pharmacy.sex = 0;
    by_pharmacy.pharmacy = pharmacy.toUpper();
    // Order 2 sorts by date of birth, as the "Order result by DOB" line later shows.
    by_pharmacy.order = 2;
    ASSERT_TRUE(by_pharmacy.run_demographic_search(*doctor, {}, result, progress, reason));
    EXPECT_EQ(names(result), QStringList{"Bea"});
    // Checks every statement, not just the last, because the sex filter is a statement of its own.
    for (const QString& text : sent)
        EXPECT_FALSE(text.contains("sp_search_filter_by_sex"));

    // Between takes both ends; ordered by date of birth.
    TPatient_Serach between = search_in_city();
    between.by_dob = true;
    // Between keeps both ends. Bea, on 1990-06-01, and Dee, on 1995-01-01, are both in, and Ann,
    // in 1970, is out.
    between.dob_mode = date_rule::between;
    between.dob_from = QDate(1990, 6, 1);
    between.dob_to = QDate(1995, 1, 1);
    between.order = 2;
    ASSERT_TRUE(between.run_demographic_search(*doctor, {}, result, progress, reason));
    // Sorted by date of birth: Bea (1990-06-01), then Cal (1990-06-02), then Dee (1995).
    EXPECT_EQ(names(result), (QStringList{"Bea", "Cal", "Dee"}));
    EXPECT_EQ(between.criteria_description.last(), "Order result by DOB");
}

TEST_F(PatientSearch, LastNameAndPostalCodeRangesTakeTheUpperEndAsAPrefix) {
    // Postal codes are stored in mixed case, with and without a space, to show that matching
    // ignores both.
    add("Ann", sex_code::female, {1980, 1, 1}, [](Tpatient& p) { p.addr_postal_code = "h2x 1a4"; });
    add("Ben", sex_code::male, {1980, 1, 1}, [](Tpatient& p) { p.addr_postal_code = "H3Z2Y7"; });
    add("Cid", sex_code::male, {1980, 1, 1}, [](Tpatient& p) { p.addr_postal_code = "H4A 0A1"; });

    TPatient_Serach search = search_in_city();
    search.by_zip = true;
    search.zip_from = "H2X";
    // The upper end is a prefix. "H3Z2Y7" sorts above "H3Z" but starts with it, so Ben is in. "H4A
    // 0A1" is past it, so Cid is out.
    search.zip_to = "h3z";
    result_set result;
    QString reason;
    ASSERT_TRUE(search.run_demographic_search(*doctor, {}, result, progress, reason))
        << text_of(reason);
    EXPECT_EQ(names(result), (QStringList{"Ann", "Ben"}));

    TPatient_Serach by_name = search_in_city();
    by_name.by_last_name = true;
    by_name.last_name_from = "A";
    // "SRCH" is the upper-case prefix of every surname here, so all three patients fall in the
    // range.
    by_name.last_name_to = surname.left(4).toUpper();
    ASSERT_TRUE(by_name.run_demographic_search(*doctor, {}, result, progress, reason));
    EXPECT_EQ(result.row_count(), 3);
    by_name.last_name_to = "Sr";
    ASSERT_TRUE(by_name.run_demographic_search(*doctor, {}, result, progress, reason));
    EXPECT_EQ(result.row_count(), 3);
    // "Sq" sorts before "Srch" and is not its prefix, so no surname reaches it.
    by_name.last_name_to = "Sq";
    ASSERT_TRUE(by_name.run_demographic_search(*doctor, {}, result, progress, reason));
    EXPECT_EQ(result.row_count(), 0);
}

// Filtering and adding to the last result; an empty last result makes a fresh search.
TEST_F(PatientSearch, LastResultIsFilteredOrAddedTo) {
    add("Ann", sex_code::female, {1970, 1, 1});
    add("Bob", sex_code::male, {1971, 1, 1});
    add("Cat", sex_code::female, {1990, 1, 1});

    TPatient_Serach search = search_in_city();
    search.by_dob = true;
    search.dob_mode = date_rule::before;
    // The "before" rule reads dob_to, not dob_from. Ann (1970) and Bob (1971) are born before
    // 1980; Cat (1990) is not.
    search.dob_to = QDate(1980, 1, 1);
    result_set first;
    QString reason;
    ASSERT_TRUE(search.run_demographic_search(*doctor, {}, first, progress, reason));
    EXPECT_EQ(names(first), (QStringList{"Ann", "Bob"}));

    // clear() resets the criteria but keeps the description, which grows across runs. Later checks
    // therefore look only at its newest lines.
    search.clear();
    search.sex = 2;
    search.sex_text = "F";
    search.filter_previous = true;
    result_set narrowed;
    // With filter_previous set, the sex filter runs only over the earlier result, so no city is
    // needed. Of Ann and Bob, only Ann is female.
    ASSERT_TRUE(search.run_demographic_search(*doctor, first, narrowed, progress, reason));
    EXPECT_EQ(names(narrowed), QStringList{"Ann"});
    EXPECT_EQ(search.criteria_description.mid(search.criteria_description.size() - 3),
              (QStringList{"", "*** Filtering previous result ***", "Order result by Last Name"}));

    search.clear();
    search.city = city;
    search.sex = 2;
    search.sex_text = "F";
    search.by_dob = true;
    search.dob_mode = date_rule::after;
    search.dob_from = QDate(1980, 1, 1);
    // Adding to the previous result joins Ann, from the narrowed result, with Cat, the female born
    // after 1980.
    search.add_to_previous = true;
    result_set added;
    ASSERT_TRUE(search.run_demographic_search(*doctor, narrowed, added, progress, reason));
    EXPECT_EQ(names(added), (QStringList{"Ann", "Cat"}));
    EXPECT_TRUE(search.criteria_description.contains("*** Adding to previous result ***"));

    // Nothing to filter: the flag is dropped and the search runs over everyone.
    const int lines_before = search.criteria_description.size();
    search.clear();
    search.city = city;
    search.filter_previous = true;
    result_set fresh;
    // An empty previous result clears filter_previous, so the search runs over the whole city and
    // writes no filtering marker.
    ASSERT_TRUE(search.run_demographic_search(*doctor, result_set(), fresh, progress, reason));
    EXPECT_EQ(fresh.row_count(), 3);
    EXPECT_FALSE(search.filter_previous);
    EXPECT_EQ(search.criteria_description.mid(lines_before),
              (QStringList{"with CITY \"" + city + "\"", "Order result by Last Name"}));
}

// Texts anywhere in a history field, ignoring case, with pattern characters taken
// literally; the obstetrical counts by number.
TEST_F(PatientSearch, HistoryTextsMatchPartsLiterally) {
    // Ann's allergy is in upper case, so the lower-case search term shows that case is ignored.
    add("Ann", sex_code::female, {1980, 1, 1}, [](Tpatient& p) {
        p.allergies = "Severe PENICILLIN reaction";
        p.obs_g = "3";
        p.obs_p = "2";
    });
    add("Bob", sex_code::male, {1980, 1, 1}, [](Tpatient& p) { p.allergies = "100% latex"; });
    add("Cyd", sex_code::female, {1980, 1, 1}, [](Tpatient& p) {
        // Read as a pattern, "0% latex" would match "1000 latex gloves"; taken literally it does
        // not. Cyd therefore tells the two readings apart.
        p.allergies = "1000 latex gloves";
        p.obs_g = "2";
    });

    TPatient_Serach search;
    search.city = city; // unused by the history page: narrow by the doctor's own instead
    // An empty return means the history criteria were accepted and stored on the search.
    ASSERT_TRUE(search.take_history_criteria({.allergy = "penicillin"}).isEmpty());
    // The primary doctor limits the search to this doctor's patients and becomes the first
    // description line.
    search.primary_doctor_id = doctor_id;
    search.primary_doctor_text = "Doctor Test";
    result_set result;
    QString reason;
    ASSERT_TRUE(search.run_history_search(*doctor, {}, result, progress, reason))
        << text_of(reason);
    // Other patients of the same doctor may match too, so the test checks only that Ann is in and
    // Bob is out.
    std::set<int> found;
    for (int row = 0; row < result.row_count(); ++row)
        found.insert(result.value(row, "patient_id").toInt());
    EXPECT_TRUE(found.count(ids["Ann"]));
    EXPECT_FALSE(found.count(ids["Bob"]));
    EXPECT_EQ(search.criteria_description,
              (QStringList{"with Primary Doctor Doctor Test", "with Allergy to penicillin",
                           "Order result by Last Name"}));

    // "0%" is text, not a pattern: "1000 latex" does not hold it.
    TPatient_Serach literal;
    // With no doctor or city set, this search covers every patient visible to the doctor, so again
    // only membership is checked.
    ASSERT_TRUE(literal.take_history_criteria({.allergy = "0% latex"}).isEmpty());
    ASSERT_TRUE(literal.run_history_search(*doctor, {}, result, progress, reason));
    std::set<int> literal_found;
    for (int row = 0; row < result.row_count(); ++row)
        literal_found.insert(result.value(row, "patient_id").toInt());
    EXPECT_TRUE(literal_found.count(ids["Bob"]));
    EXPECT_FALSE(literal_found.count(ids["Cyd"]));

    // G of 2 within the last result of this test's three patients.
    result_set ours(QStringList{"patient_id"});
    for (const auto& [name, id] : ids)
        ours.append_row({id});
    TPatient_Serach counts;
    // The text "2" is stored as the number 2. Ann has G 3 and Bob has none, so only Cyd matches.
    ASSERT_TRUE(counts.take_history_criteria({.obs_g = "2"}).isEmpty());
    counts.filter_previous = true;
    ASSERT_TRUE(counts.run_history_search(*doctor, ours, result, progress, reason))
        << text_of(reason);
    // The result has first names even though the previous result held only ids, so the names are
    // loaded from the patients.
    EXPECT_EQ(names(result), QStringList{"Cyd"});
    EXPECT_EQ(counts.criteria_description.first(), "with Obstetrical History G 2");
}

// Stopping between steps rolls the search back, gives no reason and describes nothing.
TEST_F(PatientSearch, StoppedSearchEndsQuietly) {
    add("Ann", sex_code::female, {1980, 1, 1});
    TPatient_Serach search = search_in_city();
    search.sex = 2;
    int polls = 0;
    // Returns true from the third poll on, so the search stops partway between its steps.
    progress.stop_requested = [&polls] { return ++polls >= 3; };
    // The preset column and the "stale" reason show that a stopped search leaves the result
    // untouched and clears the reason.
    result_set result(QStringList{"untouched"});
    QString reason = "stale";
    EXPECT_FALSE(search.run_demographic_search(*doctor, {}, result, progress, reason));
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_EQ(result.column_names(), QStringList{"untouched"});
    EXPECT_TRUE(search.criteria_description.isEmpty());
    // A stopped search must not leave a transaction open on the connection.
    EXPECT_FALSE(doctor->in_transaction());
}

// Filters over records this database does not keep refuse instead of finding nothing; a
// generated form without a date sends -1 and describes no period.
TEST_F(PatientSearch, UnavailableFiltersFailWithTheirReason) {
    TPatient_Serach search;
    // Diagnosis passes the client-side check; the refusal comes later, from the run.
    ASSERT_TRUE(search.take_history_criteria({.diagnosis = "asthma"}).isEmpty());
    result_set result;
    QString reason;
    EXPECT_FALSE(search.run_history_search(*doctor, {}, result, progress, reason));
    EXPECT_TRUE(reason.startsWith("Unable to complete the search.\r\nReason: ")) << text_of(reason);
    EXPECT_TRUE(reason.contains("not available")) << text_of(reason);

    TPatient_Serach form;
    // The form has no date, so the generated-form call is sent with -1 first and two empty texts.
    form.form_id = 12;
    form.form_name = "Intake";
    QStringList sent;
    doctor->statement_trace = [&sent](const QString& text) { sent << text; };
    EXPECT_FALSE(form.run_history_search(*doctor, {}, result, progress, reason));
    EXPECT_TRUE(sent.contains("exec sp_search_filter_by_generated_form -1, 12, '', ''"))
        << text_of(sent.join('\n'));
}
