// Who sees which patient, as the server decides it: for every test login and four patients
// (the first doctor's own, the second doctor's shared with the first, the second doctor's
// with an open file, the second doctor's alone), every procedure that takes a patient gives
// its rows, or for a hidden patient exactly what it gives for an id that does not exist,
// and the lists hold exactly the visible ones.
#include "common/messages_unit.h"
#include "patient_test_support.h"
#include "patients/patient_lists_unit.h"
#include "patients/patient_search_unit.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;
using quillchart::testing::TestLogin;

namespace {

enum which { own, shared, open_file, others, patient_count };
const char* const patient_names[] = {"own", "shared", "open", "others"};

struct patients_fixture {
    QString surname = QStringLiteral("Vis") + unique_word();
    QDate born = QDate(1902, 1, 1).addDays(int(QRandomGenerator::global()->bounded(20000)));
    int ids[patient_count] = {};
    QString file_ids[patient_count];
    QString company = QStringLiteral("Visibility Co ") + unique_word();
};

// What one call did: "rows N", "empty", "refused" (permission denied) or the reason.
QString outcome(gateway_connection& database, const procedure_call& call) {
    try {
        const result_set result = database.execute(call);
        const int str_result = result.column_index(QStringLiteral("str_result"));
        if (str_result >= 0 && !result.empty() && !result.value(0, str_result).toString().isEmpty())
            return QStringLiteral("says: ") + result.value(0, str_result).toString();
        return result.empty() ? QStringLiteral("empty")
                              : QStringLiteral("rows %1").arg(result.row_count());
    } catch (const std::exception& error) {
        return is_permission_refusal(exception_text(error)) ? QStringLiteral("refused")
                                                            : exception_text(error);
    }
}

// Ids of a list's rows that are among the fixture's patients.
std::set<int> listed(gateway_connection& database, const procedure_call& call,
                     const patients_fixture& data) {
    std::set<int> ids;
    const result_set result = database.execute(call);
    for (int row = 0; row < result.row_count(); ++row) {
        const int id = result.value(row, QStringLiteral("patient_id")).toInt();
        for (const int ours : data.ids)
            if (id == ours)
                ids.insert(id);
    }
    return ids;
}

class PatientVisibility : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data = new patients_fixture;
        const auto& environment = test_environment();
        const int doctor = user_id_of(environment.medical.login);
        const int doctor2 = user_id_of(environment.medical2.login);
        auto first = connect_as(environment.medical);
        auto second = connect_as(environment.medical2);
        TRecorded_messages answers;
        add_insurance_company(data->company);
        for (int which = 0; which < patient_count; ++which) {
            Tpatient patient = new_patient(data->surname, QString::fromLatin1(patient_names[which]),
                                           which == own ? doctor : doctor2);
            patient.dob = data->born;
            data->ids[which] = add_patient(which == own ? *first : *second, patient);
            data->file_ids[which] =
                server_value("SELECT file_id FROM quillchart.table_patients WHERE patient_id = $1",
                             {QString::number(data->ids[which])});
            Tinsurance_info insurance;
            insurance.patient_id = data->ids[which];
            insurance.company_name = data->company;
            insurance.ins_number = "V-" + QString::number(which);
            QString reason;
            if (!insurance.add_insurance(which == own ? *first : *second, reason))
                throw std::runtime_error(reason.toStdString());
        }
        QString reason;
        if (!add_doctor_to_sharing(*second, data->ids[shared], doctor, reason) ||
            !set_open_file(*second, data->ids[open_file], true, reason))
            throw std::runtime_error(reason.toStdString());
    }
    static void TearDownTestSuite() {
        delete data;
        data = nullptr;
    }

    // The visibility rule: a doctor's own, shared and open patients; office staff all.
    static std::set<int> expected_visible(const QString& login) {
        const auto& environment = test_environment();
        if (login == environment.office.login)
            return {data->ids[own], data->ids[shared], data->ids[open_file], data->ids[others]};
        if (login == environment.medical.login)
            return {data->ids[own], data->ids[shared], data->ids[open_file]};
        if (login == environment.medical2.login)
            return {data->ids[shared], data->ids[open_file], data->ids[others]};
        return {};
    }

    static patients_fixture* data;
};

patients_fixture* PatientVisibility::data = nullptr;

// The calls about one patient, each with what it gives when the patient may be seen.
std::vector<std::pair<procedure_call, QString>> calls_about(int id) {
    Tinsurance_info missing;
    missing.patient_id = id;
    missing.company_name = "No such company";
    missing.old_ins_number = "none";
    return {
        {sp_patient_get_detail_by_patient_id_call(id), "rows 1"},
        {sp_patient_get_obstetrical_info_by_patient_id_call(id), "empty"},
        {sp_patient_get_insurance_information_by_patient_id_call(id), "rows 1"},
        {sp_patient_select_insurance_info_call(id), "rows 1"},
        {sp_patient_get_basic_info_call(id), "rows 1"},
        {sp_patient_select_detail_to_schedule_call(id), "rows 1"},
        {sp_patient_check_if_exists_by_id_call(id), "rows 1"},
        {sp_patient_get_doctor_sharing_list_call(id), ""}, // shared one has a row
        {sp_appointment_get_by_patient_id_call(id), "empty"},
        // Writes that change nothing when allowed: the server answers them itself.
        {sp_patient_del_user_from_sharing_list_call(id, 0), "rows 1"},
        {sp_patient_add_insurance_info_call(missing, {}),
         "says: The insurance company \"No such company\" is not in the list."},
        {sp_patient_del_insurance_info_call(id, 0, "none"),
         "says: The insurance information was not found."},
        {sp_patient_add_user_to_sharing_list_call(id, 0),
         "says: A patient can be shared with doctors only."},
        {sp_patient_update_primary_doctor_call(id, 0),
         "says: The primary doctor must be a member of the Medical Staff."},
    };
}

} // namespace

TEST_F(PatientVisibility, EachLoginGetsExactlyItsRowsAndRefusals) {
    const auto& environment = test_environment();
    const TestLogin logins[] = {environment.medical, environment.medical2, environment.office,
                                environment.sysadmin};
    for (const TestLogin& login : logins) {
        SCOPED_TRACE(login.login.toStdString());
        auto database = connect_as(login);
        const std::set<int> visible = expected_visible(login.login);
        const bool has_rights = login.login != environment.sysadmin.login;

        // What each call gives for an id that no patient has.
        const int missing_id = 2000000000;
        std::vector<QString> for_missing;
        for (const auto& [call, allowed] : calls_about(missing_id))
            for_missing.push_back(outcome(*database, call));

        for (int which = 0; which < patient_count; ++which) {
            SCOPED_TRACE(patient_names[which]);
            const int id = data->ids[which];
            const bool sees = visible.count(id) > 0;
            const auto calls = calls_about(id);
            for (size_t i = 0; i < calls.size(); ++i) {
                const auto& [call, allowed] = calls[i];
                SCOPED_TRACE(call.statement_text().toStdString());
                QString expected = sees ? allowed : for_missing[i];
                if (sees && allowed.isEmpty())
                    expected = which == shared ? "rows 1" : "empty";
                // Ownership calls refuse a doctor who only sees the patient.
                const QString text = call.statement_text();
                const bool ownership_call = text.contains("add_user_to_sharing_list") ||
                                            text.contains("del_user_from_sharing_list") ||
                                            text.contains("update_primary_doctor");
                const QString primary_doctor =
                    which == own ? environment.medical.login : environment.medical2.login;
                if (sees && ownership_call && login.login != primary_doctor &&
                    login.login != environment.office.login)
                    expected = QStringLiteral("refused");
                EXPECT_EQ(outcome(*database, call), has_rights ? expected : "refused");
            }
            // A hidden patient is never deleted; a visible one is left for the other logins.
            if (!sees) {
                EXPECT_EQ(outcome(*database, sp_patient_del_call(id)),
                          has_rights ? "says: Patient not found." : "refused");
            }
        }

        if (!has_rights) {
            EXPECT_EQ(outcome(*database, sp_patient_select_list_by_last_name_call(data->surname)),
                      "refused");
            continue;
        }
        // Lists hold the visible patients and no others.
        EXPECT_EQ(listed(*database, sp_patient_select_list_by_last_name_call(data->surname), *data),
                  visible);
        EXPECT_EQ(listed(*database, sp_patient_select_list_by_DOB_call(data->born), *data),
                  visible);
        std::set<int> by_file_id;
        for (const QString& file_id : data->file_ids) {
            const std::set<int> found =
                listed(*database, sp_patient_select_list_by_patient_file_id_call(file_id), *data);
            by_file_id.insert(found.begin(), found.end());
        }
        EXPECT_EQ(by_file_id, visible);
        std::set<int> by_name;
        for (const char* first : patient_names) {
            const std::set<int> found = listed(
                *database,
                sp_patient_get_detail_by_name_call(data->surname, QString::fromLatin1(first)),
                *data);
            by_name.insert(found.begin(), found.end());
        }
        EXPECT_EQ(by_name, visible);
        // Lookups by name count only what the caller may see.
        const int others_seen = visible.count(data->ids[others]) ? 1 : 0;
        EXPECT_EQ(database->execute(sp_patient_find_by_name_call(data->surname, "others"))
                      .value(0, 0)
                      .toInt(),
                  others_seen);
        EXPECT_EQ(
            database->execute(sp_patient_check_if_exists_call(data->surname, "others", data->born))
                .value(0, 0)
                .toInt(),
            others_seen);

        // Ids handed to the search are kept only when visible, and so is its result.
        QString ids;
        for (const int id : data->ids)
            ids += QString::number(id) + "\r";
        QString reason;
        ASSERT_TRUE(database->start_transaction(reason));
        database->execute(sp_search_delete_temporal_tables_call());
        database->execute(sp_search_fill_up_temporal_table_call(ids, 1));
        EXPECT_EQ(listed(*database, sp_search_get_result_after_process_call(false, 1), *data),
                  visible);
        database->execute(sp_search_prepare_temporal_table_call());
        database->execute(procedure_call("sp_search_filter_by_insurance").text(data->company));
        EXPECT_EQ(listed(*database, sp_search_get_result_after_process_call(false, 1), *data),
                  visible);
        database->rollback_transaction();
    }
}

// The lists of a session keep to it: one login's search tables are not another's.
TEST_F(PatientVisibility, SearchTablesArePrivateToTheSession) {
    auto first = connect_as(test_environment().medical);
    auto office = connect_as(test_environment().office);
    first->execute(sp_search_delete_temporal_tables_call());
    first->execute(sp_search_fill_up_temporal_table_call(QString::number(data->ids[own]), 1));
    office->execute(sp_search_delete_temporal_tables_call());
    EXPECT_TRUE(listed(*office, sp_search_get_result_after_process_call(false, 1), *data).empty());
    EXPECT_EQ(listed(*first, sp_search_get_result_after_process_call(false, 1), *data),
              (std::set<int>{data->ids[own]}));
}
