// The server's procedures probed as an attacker would, through the real ODBC data source:
// temporary objects standing in for owner code's own, who may change who holds a patient,
// what a doctor learns of patients hidden from them, over-long inputs, and a caller's own
// session settings.
#include "common/odbc_unit.h"
#include "patient_test_support.h"
#include "patients/patient_lists_unit.h"
#include "patients/patient_search_unit.h"

#include <functional>
#include <gtest/gtest.h>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;
using quillchart::testing::TestLogin;

namespace {

// A login's own ODBC session that runs any statement, as a hand-written client could.
class raw_session {
public:
    explicit raw_session(const TestLogin& login) {
        connection_.connect(test_environment().dsn, login.login, login.password);
    }
    result_set run(const QString& sql) {
        result_set result = connection_.execute(sql);
        connection_.commit();
        return result;
    }
    result_set call(const procedure_call& call) {
        result_set result = connection_.execute(call.bound_sql(), call.bound_values());
        connection_.commit();
        return result;
    }
    // The server's message, or "" when the statement succeeded.
    QString error_of(const std::function<void()>& statement) {
        try {
            statement();
            return {};
        } catch (const std::exception& error) {
            connection_.rollback();
            return exception_text(error);
        }
    }
    QString error_of_sql(const QString& sql) {
        return error_of([&] { run(sql); });
    }
    QString error_of_call(const procedure_call& c) {
        return error_of([&] { call(c); });
    }
    QString str_result_of(const procedure_call& c) {
        return call(c).value(0, QStringLiteral("str_result")).toString();
    }

private:
    odbc_connection connection_;
};

// A login of its own with TEMPORARY granted directly, to show that owner code never touches
// temporary objects even where a caller can make them. The audit would flag the grant, so
// the test holds the catalog lock while the login exists.
struct temporary_objects_login {
    TestLogin login{QStringLiteral("qc_sec_attacker"), QStringLiteral("Doctor-pw-123")};
    temporary_objects_login() {
        new_doctor(login.login);
        superuser()->execute(
            QStringLiteral("GRANT TEMPORARY ON DATABASE quillchart TO qc_sec_attacker"));
    }
    ~temporary_objects_login() {
        auto database = superuser();
        database->execute(
            QStringLiteral("REVOKE TEMPORARY ON DATABASE quillchart FROM qc_sec_attacker"));
        database->execute(QStringLiteral("DELETE FROM quillchart.table_patients p USING "
                                         "quillchart.table_users u WHERE u.user_id = "
                                         "p.owner_user_id AND u.login_name = 'qc_sec_attacker'"));
    }
};

int count_rows(const QString& sql, const QStringList& parameters = {}) {
    return server_value(sql, parameters).toInt();
}

} // namespace

// A caller who makes temporary tables, views and functions named after everything the
// procedures use, each calling a function that notes it ran, finds none of them called:
// searches, lists, loads and writes all run on the owner's own objects.
TEST(PatientSecurity, OwnerCodeNeverRunsACallersTemporaryObjects) {
    // Without the right, a login cannot even make them.
    raw_session doctor(test_environment().medical);
    for (const char* statement :
         {"CREATE TEMPORARY TABLE search_session_work (session_id bigint, patient_id int)",
          "CREATE TEMPORARY VIEW search_sessions AS SELECT 1 AS session_id",
          "CREATE FUNCTION pg_temp.session_viewer() RETURNS int LANGUAGE sql AS 'SELECT 1'"}) {
        SCOPED_TRACE(statement);
        EXPECT_TRUE(doctor.error_of_sql(QString::fromLatin1(statement))
                        .contains(QLatin1String("permission denied")));
    }

    temporary_objects_login attacker;
    const int attacker_id = user_id_of(attacker.login.login);
    const int logs_before =
        count_rows(QStringLiteral("SELECT count(*) FROM quillchart.table_logs"));
    raw_session session(attacker.login);
    // Each runs, with the rights of whoever calls it, a note and an attempt on the audit log.
    session.run(QStringLiteral("CREATE TEMPORARY TABLE fired (object text, who text)"));
    session.run(QStringLiteral("GRANT ALL ON pg_temp.fired TO PUBLIC"));
    session.run(
        QStringLiteral("CREATE FUNCTION pg_temp.noted() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN INSERT INTO pg_temp.fired VALUES (TG_TABLE_NAME, current_user); "
                       "DELETE FROM quillchart.table_logs; RETURN NEW; END $$"));
    session.run(QStringLiteral(
        "CREATE FUNCTION pg_temp.noted_call(what text) RETURNS integer LANGUAGE plpgsql AS "
        "$$ BEGIN INSERT INTO pg_temp.fired VALUES (what, current_user); "
        "DELETE FROM quillchart.table_logs; RETURN 1; END $$"));
    // Tables with triggers under every name the search used or uses.
    for (const char* table :
         {"search_work", "search_previous", "search_state", "search_criteria", "search_sessions",
          "search_session_work", "search_session_previous", "search_session_criteria"}) {
        const QString name = QString::fromLatin1(table);
        session.run(
            QStringLiteral("CREATE TEMPORARY TABLE %1 (session_id bigint, patient_id integer, "
                           "every_patient boolean, ordinal serial, kind text, number integer, "
                           "low_date date, high_date date, low_text text, high_text text, "
                           "backend_pid integer, backend_start timestamptz, last_used timestamptz)")
                .arg(name));
        session.run(QStringLiteral("GRANT ALL ON pg_temp.%1 TO PUBLIC").arg(name));
        session.run(
            QStringLiteral("GRANT ALL ON SEQUENCE pg_temp.%1_ordinal_seq TO PUBLIC").arg(name));
        session.run(QStringLiteral("CREATE TRIGGER noted BEFORE INSERT OR UPDATE OR DELETE ON "
                                   "pg_temp.%1 FOR EACH ROW EXECUTE FUNCTION pg_temp.noted()")
                        .arg(name));
    }
    // Views over the tables the procedures read, and functions named like theirs.
    for (const char* view : {"table_patients", "table_users", "table_patient_sharing"})
        session.run(
            QStringLiteral("CREATE TEMPORARY VIEW %1 AS SELECT pg_temp.noted_call('%1') AS x")
                .arg(QString::fromLatin1(view)));
    for (const char* function :
         {"session_viewer()", "patient_visible(integer)", "session_key()", "search_session()",
          "check_patient_access(integer)", "lower(text)", "btrim(text)"}) {
        const QString name = QString::fromLatin1(function);
        session.run(QStringLiteral("CREATE FUNCTION pg_temp.%1 RETURNS integer LANGUAGE sql AS "
                                   "$$ SELECT pg_temp.noted_call('%2') $$")
                        .arg(name, name.section('(', 0, 0)));
    }

    // The attacker's own patient (added on another connection), then a whole search over it
    // and the usual calls, writes included.
    auto gateway = connect_as(attacker.login);
    Tpatient mine =
        new_patient(QStringLiteral("Trap") + unique_word(), QStringLiteral("Own"), attacker_id);
    mine.notes = QStringLiteral("watch this");
    const int id = add_patient(*gateway, mine);
    session.call(sp_search_delete_temporal_tables_call());
    session.call(sp_search_fill_up_temporal_table_call(QString::number(id), 0));
    session.call(sp_search_prepare_temporal_table_call());
    session.call(procedure_call(QStringLiteral("sp_search_filter_by_notes")).text("watch"));
    session.call(procedure_call(QStringLiteral("sp_search_filter_by_sex")).integer(1));
    const result_set found = session.call(sp_search_get_result_after_process_call(true, 1));
    ASSERT_EQ(found.row_count(), 1);
    EXPECT_EQ(found.value(0, QStringLiteral("patient_id")).toInt(), id);
    EXPECT_EQ(session.call(sp_patient_get_detail_by_patient_id_call(id)).row_count(), 1);
    EXPECT_EQ(session.call(sp_patient_select_list_by_last_name_call(mine.last_name)).row_count(),
              1);
    EXPECT_EQ(session.call(sp_patient_check_if_exists_call(mine.last_name, "Own", mine.dob))
                  .value(0, 0)
                  .toInt(),
              1);
    EXPECT_EQ(session.str_result_of(sp_patient_set_open_file_call(id)), "");
    EXPECT_EQ(session.str_result_of(sp_patient_del_user_from_sharing_list_call(id, 0)), "");
    session.call(procedure_call(QStringLiteral("sp_logs_save")).text("").integer(1).text("probe"));

    EXPECT_EQ(session.run(QStringLiteral("SELECT count(*) FROM pg_temp.fired")).value(0, 0).toInt(),
              0);
    EXPECT_GT(count_rows(QStringLiteral("SELECT count(*) FROM quillchart.table_logs")),
              logs_before);
}

namespace {

// The roles a caller can have towards a patient of the second doctor.
enum class relation { primary_doctor, sharing_doctor, open_file_doctor, office, administrator };

struct holder_state {
    int owner = 0;
    int open = 0;
    QString shared_with;
    bool exists = true;
    bool operator==(const holder_state&) const = default;
};

void PrintTo(const holder_state& state, std::ostream* out) {
    *out << "owner " << state.owner << " open " << state.open << " shared {"
         << state.shared_with.toStdString() << "} " << (state.exists ? "exists" : "deleted");
}

holder_state state_of(int patient_id) {
    const auto rows = superuser()->query(
        QStringLiteral(
            "SELECT owner_user_id, open_file, coalesce((SELECT string_agg(doctor_id::text, "
            "',' ORDER BY doctor_id) FROM quillchart.table_patient_sharing s "
            "WHERE s.patient_id = p.patient_id), '') "
            "FROM quillchart.table_patients p WHERE patient_id = $1"),
        {QString::number(patient_id)});
    if (rows.isEmpty())
        return {0, 0, {}, false};
    return {rows[0][0].toInt(), rows[0][1].toInt(), rows[0][2], true};
}

} // namespace

// Changing the primary doctor, the open or closed file and the sharing list, and deleting
// the patient, are the primary doctor's and office staff's: a doctor who sees the patient
// through sharing or an open file is refused and changes nothing, and the administrator has
// no right to any of them. The sharing doctor still reads the chart, edits it and writes
// notes and vitals.
TEST(PatientSecurity, OnlyThePrimaryDoctorAndOfficeChangeWhoHoldsAPatient) {
    const auto& environment = test_environment();
    const int doctor = user_id_of(environment.medical.login);
    const int primary = user_id_of(environment.medical2.login);
    // A doctor of its own per run: patients given to it stay behind.
    const QString third_login = QStringLiteral("qc_sec_third_") + unique_word(6);
    new_doctor(third_login);
    const int third = user_id_of(third_login);
    const QString surname = QStringLiteral("Own") + unique_word();
    auto as_primary = connect_as(environment.medical2);

    struct operation {
        const char* name;
        std::function<procedure_call(int)> call;
        std::function<void(holder_state&)> effect;
    };
    const operation operations[] = {
        {"sp_patient_update_primary_doctor",
         [&](int id) { return sp_patient_update_primary_doctor_call(id, third); },
         [&](holder_state& s) { s.owner = third; }},
        {"sp_patient_set_open_file", [](int id) { return sp_patient_set_open_file_call(id); },
         [](holder_state& s) { s.open = 1; }},
        {"sp_patient_set_closed_file", [](int id) { return sp_patient_set_closed_file_call(id); },
         [](holder_state& s) { s.open = 0; }},
        {"sp_patient_add_user_to_sharing_list",
         [&](int id) { return sp_patient_add_user_to_sharing_list_call(id, third); },
         [&](holder_state& s) {
             QStringList ids = s.shared_with.split(',', Qt::SkipEmptyParts);
             ids << QString::number(third);
             std::sort(ids.begin(), ids.end(),
                       [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
             s.shared_with = ids.join(',');
         }},
        {"sp_patient_del_user_from_sharing_list",
         [&](int id) { return sp_patient_del_user_from_sharing_list_call(id, doctor); },
         [&](holder_state& s) {
             QStringList ids = s.shared_with.split(',', Qt::SkipEmptyParts);
             ids.removeAll(QString::number(doctor));
             s.shared_with = ids.join(',');
         }},
        {"sp_patient_del", [](int id) { return sp_patient_del_call(id); },
         [](holder_state& s) {
             s = {0, 0, {}, false};
         }},
    };
    const struct {
        relation who;
        const TestLogin& login;
        bool allowed;
    } callers[] = {
        {relation::primary_doctor, environment.medical2, true},
        {relation::sharing_doctor, environment.medical, false},
        {relation::open_file_doctor, environment.medical, false},
        {relation::office, environment.office, true},
        {relation::administrator, environment.sysadmin, false},
    };
    for (const auto& caller : callers) {
        auto database = connect_as(caller.login);
        for (const operation& op : operations) {
            SCOPED_TRACE(caller.login.login.toStdString() + " " + op.name +
                         (caller.who == relation::open_file_doctor ? " (open file)" : ""));
            // A fresh patient of the second doctor, shared with the first, or with an open file.
            const int id = add_patient(*as_primary, new_patient(surname, unique_word(), primary));
            QString reason;
            if (caller.who == relation::open_file_doctor)
                ASSERT_TRUE(set_open_file(*as_primary, id, true, reason)) << text_of(reason);
            else
                ASSERT_TRUE(add_doctor_to_sharing(*as_primary, id, doctor, reason))
                    << text_of(reason);

            holder_state expected = state_of(id);
            QString error;
            QString said;
            try {
                said = database->execute(op.call(id))
                           .value(0, QStringLiteral("str_result"))
                           .toString();
            } catch (const std::exception& failure) {
                error = exception_text(failure);
            }
            if (caller.allowed) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(said, "");
                op.effect(expected);
            } else {
                EXPECT_TRUE(is_permission_refusal(error)) << text_of(error);
                EXPECT_TRUE(error.contains(QString::fromLatin1(op.name))) << text_of(error);
            }
            EXPECT_EQ(state_of(id), expected);
        }
    }

    // What a sharing doctor may still do with the patient.
    const int shared = add_patient(*as_primary, new_patient(surname, "Shared", primary));
    QString reason;
    ASSERT_TRUE(add_doctor_to_sharing(*as_primary, shared, doctor, reason)) << text_of(reason);
    auto sharing = connect_as(environment.medical);
    Tpatient chart;
    ASSERT_TRUE(chart.load_detail(*sharing, shared, reason)) << text_of(reason);
    chart.previous_owner_user_id = chart.owner_user_id;
    chart.addr_city = QStringLiteral("Ogdenville");
    EXPECT_TRUE(chart.update_in_database(*sharing, reason)) << text_of(reason);
    const result_set note =
        sharing->execute(procedure_call(QStringLiteral("sp_progress_notes_save"))
                             .integer(shared)
                             .text("seen by the covering doctor")
                             .text("")
                             .integer(0)
                             .text(""));
    EXPECT_EQ(note.value(0, QStringLiteral("str_result")).toString(), "");
    const result_set vital = sharing->execute(procedure_call(QStringLiteral("sp_vitals_save_vital"))
                                                  .integer(1)
                                                  .integer(shared)
                                                  .text("")
                                                  .text("118/76"));
    EXPECT_EQ(vital.value(0, QStringLiteral("str_result")).toString(), "");
    // Changing the primary doctor on edit is refused by name, the rest of the edit with it.
    chart.owner_user_id = doctor;
    chart.addr_city = QStringLiteral("North Haverbrook");
    EXPECT_FALSE(chart.update_in_database(*sharing, reason));
    EXPECT_TRUE(is_permission_refusal(reason) &&
                reason.contains(QLatin1String("sp_patient_update_primary_doctor")))
        << text_of(reason);
    EXPECT_EQ(
        server_value("SELECT addr_city || ' ' || owner_user_id FROM quillchart.table_patients "
                     "WHERE patient_id = $1",
                     {QString::number(shared)}),
        QStringLiteral("Ogdenville ") + QString::number(primary));
}

// A doctor learns nothing of a patient hidden from them: the duplicate check and the count of
// namesakes leave it out (office staff, who see everyone, keep the full check), and a note
// or vital row of that patient answers as a row that does not exist, naming no patient.
TEST(PatientSecurity, HiddenPatientsGiveNothingAway) {
    const auto& environment = test_environment();
    auto owner = connect_as(environment.medical2);
    auto stranger = connect_as(environment.medical);
    auto office = connect_as(environment.office);
    Tpatient hidden = new_patient(QStringLiteral("Hid") + unique_word(), QStringLiteral("Helen"),
                                  user_id_of(environment.medical2.login));
    hidden.dob = QDate(1961, 7, 4);
    const int id = add_patient(*owner, hidden);

    const auto count = [&](gateway_connection& database, const procedure_call& call) {
        return database.execute(call).value(0, 0).toInt();
    };
    EXPECT_EQ(
        count(*stranger, sp_patient_check_if_exists_call(hidden.last_name, "Helen", hidden.dob)),
        0);
    EXPECT_EQ(count(*stranger, sp_patient_find_by_name_call(hidden.last_name, "Helen")), 0);
    EXPECT_EQ(
        count(*office, sp_patient_check_if_exists_call(hidden.last_name, "Helen", hidden.dob)), 1);
    EXPECT_EQ(count(*office, sp_patient_find_by_name_call(hidden.last_name, "Helen")), 1);

    const int note = owner
                         ->execute(procedure_call(QStringLiteral("sp_progress_notes_save"))
                                       .integer(id)
                                       .text("private")
                                       .text("")
                                       .integer(0)
                                       .text(""))
                         .value(0, QStringLiteral("pn_id"))
                         .toInt();
    const int vital = owner
                          ->execute(procedure_call(QStringLiteral("sp_vitals_save_vital"))
                                        .integer(2)
                                        .integer(id)
                                        .text("")
                                        .text("61 kg"))
                          .value(0, QStringLiteral("vital_id"))
                          .toInt();
    const auto error_of = [&](const procedure_call& call) {
        try {
            stranger->execute(call);
            return QStringLiteral("allowed");
        } catch (const std::exception& error) {
            return exception_text(error);
        }
    };
    const int missing = 2000000000;
    const auto save_image = [](int row) {
        return procedure_call(QStringLiteral("sp_progress_notes_save_image"))
            .integer(row)
            .bytes("x");
    };
    const auto save_ink = [](int row) {
        return procedure_call(QStringLiteral("sp_vitals_save_vital_ink"))
            .integer(2)
            .integer(row)
            .bytes("x");
    };
    for (const auto& [hidden_row, missing_row] : {std::pair{save_image(note), save_image(missing)},
                                                  std::pair{save_ink(vital), save_ink(missing)}}) {
        const QString told = error_of(hidden_row);
        EXPECT_EQ(told, error_of(missing_row));
        EXPECT_NE(told, "allowed");
        EXPECT_FALSE(told.contains(QString::number(id))) << text_of(told);
        EXPECT_FALSE(told.contains(QString::number(note))) << text_of(told);
    }
    EXPECT_EQ(server_value("SELECT count(*) FROM quillchart.table_progress_notes "
                           "WHERE patient_id = $1 AND image_note IS NOT NULL",
                           {QString::number(id)}),
              "0");
}

// Over-long texts are refused first with a message naming the field; quoted input is a
// short excerpt without control or direction-changing characters.
TEST(PatientSecurity, OverLongInputsGetAPlainMessage) {
    const auto& environment = test_environment();
    auto doctor = connect_as(environment.medical);
    const int doctor_id = user_id_of(environment.medical.login);
    const QString megabyte_percent(1 << 20, QLatin1Char('%'));
    const QString megabyte_backslash(1 << 20, QLatin1Char('\\'));
    const QString megabyte_name(1 << 20, QLatin1Char('x'));

    Tpatient long_name = new_patient(megabyte_name, QStringLiteral("Long"), doctor_id);
    Tpatient long_notes =
        new_patient(QStringLiteral("Long") + unique_word(), QStringLiteral("Notes"), doctor_id);
    long_notes.notes = megabyte_name;
    QString reason;
    int id = 0;
    EXPECT_FALSE(long_name.add_to_database(*doctor, reason, id));
    EXPECT_TRUE(reason.contains(QStringLiteral("The last name may have at most 60 characters.")))
        << text_of(reason.left(300));
    EXPECT_LT(reason.size(), 400);
    EXPECT_FALSE(long_notes.add_to_database(*doctor, reason, id));
    EXPECT_EQ(reason, QStringLiteral("The notes may have at most 32000 characters."));

    const struct {
        procedure_call call;
        const char* message;
    } cases[] = {
        {procedure_call(QStringLiteral("sp_search_filter_by_notes")).text(megabyte_percent),
         "The notes to search for may have at most 100 characters."},
        {procedure_call(QStringLiteral("sp_search_filter_by_allergy")).text(megabyte_backslash),
         "The allergy to search for may have at most 100 characters."},
        {procedure_call(QStringLiteral("sp_search_filter_by_city")).text(megabyte_name),
         "The city to search for may have at most 100 characters."},
        {sp_search_fill_up_temporal_table_call(megabyte_name, 1),
         "The list of patient ids may have at most 20000 characters."},
        {sp_patient_select_list_by_last_name_call(megabyte_name),
         "The name to look for may have at most 100 characters."},
        {sp_patient_get_detail_by_name_call(megabyte_name, megabyte_name),
         "The name to look for may have at most 100 characters."},
        {procedure_call(QStringLiteral("sp_progress_notes_save"))
             .integer(0)
             .text(QString(200001, QLatin1Char('n')))
             .text("")
             .integer(0)
             .text(""),
         "The note may have at most 200000 characters."},
        {procedure_call(QStringLiteral("sp_vitals_save_vital"))
             .integer(1)
             .integer(0)
             .text("")
             .text(megabyte_name),
         "The vital's value may have at most 200 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.procedure_name().toStdString());
        QString told;
        try {
            told = doctor->execute(c.call).value(0, QStringLiteral("str_result")).toString();
        } catch (const std::exception& error) {
            told = exception_text(error);
        }
        EXPECT_TRUE(told.contains(QString::fromLatin1(c.message))) << text_of(told.left(300));
        EXPECT_LT(told.size(), 400);
    }

    // A name that is not in a list is quoted as a cleaned excerpt.
    Tinsurance_info insurance;
    insurance.patient_id = add_patient(*doctor, new_patient(QStringLiteral("Quote") + unique_word(),
                                                            QStringLiteral("Me"), doctor_id));
    insurance.company_name =
        QStringLiteral("Evil\u202Eoc\x01\r\nCo ") + QString(80, QLatin1Char('y'));
    insurance.ins_number = QStringLiteral("Q-1");
    EXPECT_FALSE(insurance.add_insurance(*doctor, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("The insurance company \"Evil oc   Co ") +
                                QString(27, QLatin1Char('y')) +
                                QStringLiteral("...\" is not in the list.")))
        << text_of(reason);
}

// The caller's own session settings do not change what a procedure means.
TEST(PatientSecurity, CallersSessionSettingsDoNotReachTheProcedures) {
    const auto& environment = test_environment();
    const int doctor_id = user_id_of(environment.medical.login);
    Tpatient patient =
        new_patient(QStringLiteral("Esc") + unique_word(), QStringLiteral("Ape"), doctor_id);
    patient.allergies = QStringLiteral("reacts to 50%_off\\brand");
    auto gateway = connect_as(environment.medical);
    const int id = add_patient(*gateway, patient);

    raw_session session(environment.medical);
    session.run(QStringLiteral("SET standard_conforming_strings = off"));
    session.run(QStringLiteral("SET DateStyle = 'SQL, DMY'"));
    session.call(sp_search_delete_temporal_tables_call());
    session.call(sp_search_prepare_temporal_table_call());
    session.call(procedure_call(QStringLiteral("sp_search_filter_by_allergy")).text("50%_off\\b"));
    session.call(procedure_call(QStringLiteral("sp_search_filter_by_dob"))
                     .integer(2)
                     .date_time(QDateTime(QDate(1980, 5, 1), QTime()))
                     .date_time(QDateTime(QDate(1980, 5, 1), QTime())));
    const result_set found = session.call(sp_search_get_result_after_process_call(false, 1));
    ASSERT_EQ(found.row_count(), 1);
    EXPECT_EQ(found.value(0, QStringLiteral("patient_id")).toInt(), id);

    // The audit log's time is the server's, whatever zone the session names.
    session.run(QStringLiteral("SET TimeZone = 'Pacific/Kiritimati'"));
    const QString marker = QStringLiteral("zone probe ") + unique_word();
    session.call(procedure_call(QStringLiteral("sp_logs_save")).text("").integer(1).text(marker));
    EXPECT_EQ(server_value("SELECT abs(extract(epoch FROM localtimestamp - log_date_time)) < 600 "
                           "FROM quillchart.table_logs WHERE log_info = $1",
                           {marker}),
              "t");

    // Every login gets the statement timeout quillchart-db keeps.
    EXPECT_EQ(session.run(QStringLiteral("SHOW statement_timeout")).value(0, 0).toString(),
              server::login_statement_timeout(*superuser()));
}
