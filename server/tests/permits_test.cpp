// Permits and the procedures on logins, against the test run's server.
#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "testing/test_environment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quillchart::server;
using quillchart::testing::test_environment;

namespace {

// Each call builds a LocalCluster on the test run's data directory and opens a new superuser
// connection to the quillchart database. The tests use it for setup, for granting and revoking,
// and for audit checks that the logins under test lack the rights to make.
std::unique_ptr<PgSession> superuser_session() {
    return LocalCluster(test_environment().data_dir).connect_superuser(QStringLiteral("quillchart"));
}

std::unique_ptr<PgSession> login_session(const QString& login, const QString& password) {
    return std::make_unique<PgSession>(QStringLiteral("127.0.0.1"), test_environment().port, login,
                                       QStringLiteral("quillchart"), password);
}

// A medical login of the test's own, made afresh.
void remake_login(PgSession& database, const QString& login, const QString& password) {
    // Removes any row of table_users for the login and drops its role before add_user runs, so a
    // rerun after a failed test starts again from the default memberships of a fresh medical
    // login. The same name is quoted as a literal for the DELETE and as an identifier for DROP
    // ROLE.
    database.execute(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = %1; "
                                    "DROP ROLE IF EXISTS %2")
                         .arg(database.quote_literal(login), database.quote_identifier(login)));
    // Medical staff get a doctor's defaults, which the test of the login procedures reads back:
    // access, no server permits, vitals and notes.
    add_user(database, {login, UserKind::medical_staff, QStringLiteral("Pat"),
                        QStringLiteral("Probe"), password});
}

// For every role in permit_roles(), issues GRANT role TO login when held contains it and REVOKE
// role FROM login otherwise. Afterwards the login's permit memberships equal held exactly. For
// example, held {R} leaves R granted and every other permit role revoked, whatever the login held
// before.
void set_permit_roles(PgSession& database, const QString& login, const QStringList& held) {
    for (const QString& role : permit_roles())
        database.execute(QStringLiteral("%1 %2 %3 %4")
                             .arg(held.contains(role) ? QStringLiteral("GRANT")
                                                      : QStringLiteral("REVOKE"),
                                  role, held.contains(role) ? QStringLiteral("TO")
                                                            : QStringLiteral("FROM"),
                                  database.quote_identifier(login)));
}

// Calls a function with null arguments in a transaction that is rolled back. Returns the
// server's message, empty when the call ran.
QString call_with_nulls(PgSession& session, const QString& call_sql) {
    // statement_timeout is set LOCAL, so it lapses with the transaction. The 10 second bound keeps
    // a function that runs long on null arguments from stalling the whole loop. Everything the
    // call writes is undone by the ROLLBACK.
    session.execute(QStringLiteral("BEGIN; SET LOCAL statement_timeout = '10s'"));
    QString message;
    // A PgError leaves the transaction aborted; the ROLLBACK after it ends the transaction either
    // way, so the session can take the next call.
    try {
        session.query(call_sql);
    } catch (const PgError& error) {
        message = error.text();
    }
    session.execute(QStringLiteral("ROLLBACK"));
    return message;
}

// Only the server's refusal to execute counts. Any other error raised on null arguments means the
// call got past the permission check.
bool refused(const QString& message) {
    return message.contains(QLatin1String("permission denied for function"));
}

// One governed function: the role name of its permit, the signature as stored in
// table_permit_functions, and a ready SELECT that calls it.
struct Governed {
    QString permit_role;
    QString signature;
    QString call_sql;
};

// Joins each mapping row to its permit and resolves the signature in the quillchart schema with
// to_regprocedure. A signature that does not resolve yields NULL and drops out of the join. For
// each function the query builds a call with one typed NULL per argument, in argument order; for
// f(integer, text) that is SELECT * FROM quillchart.f(NULL::integer, NULL::text), and for a
// function without arguments it is (). Rows are sorted by permit_no, so the functions of one
// permit come together.
QVector<Governed> governed_functions(PgSession& database) {
    QVector<Governed> functions;
    for (const QStringList& row : database.query(QStringLiteral(
             "SELECT p.role_name, f.function_signature, "
             "       format('SELECT * FROM quillchart.%I(%s)', pr.proname, "
             "              (SELECT coalesce(string_agg('NULL::' || format_type(t, NULL), ', ' "
             "                                          ORDER BY n), '') "
             "               FROM unnest(pr.proargtypes::oid[]) WITH ORDINALITY a(t, n))) "
             "FROM quillchart.table_permit_functions f "
             "JOIN quillchart.table_permits p USING (permit_no) "
             "JOIN pg_proc pr ON pr.oid = to_regprocedure('quillchart.' || f.function_signature) "
             "ORDER BY p.permit_no, f.function_signature")))
        functions.push_back({row[0], row[1], row[2]});
    return functions;
}

} // namespace

// Every governed function, as a login that holds only its permit (allowed) and as one that
// holds every permit but that one (refused).
TEST(Permits, EachPermitAloneAllowsItsFunctionsAndItsAbsenceRefusesThem) {
    // Two logins are made: one that will hold only the permit under test and one that will hold
    // every other permit.
    auto database = superuser_session();
    const QString password = generate_password();
    remake_login(*database, QStringLiteral("qc_permit_only"), password);
    remake_login(*database, QStringLiteral("qc_permit_lacking"), password);
    // Both sessions stay open for the whole loop while the superuser changes their memberships.
    // The test relies on the server checking grants at each call rather than at connect time.
    auto only = login_session(QStringLiteral("qc_permit_only"), password);
    auto lacking = login_session(QStringLiteral("qc_permit_lacking"), password);

    const QVector<Governed> functions = governed_functions(*database);
    // Guards against an empty or shrunken mapping, which would let the loop below pass without
    // checking anything.
    ASSERT_GT(functions.size(), 50);
    QStringList faults;
    // current is the permit whose memberships are in place. It starts empty, so the first row
    // always sets them.
    QString current;
    for (const Governed& function : functions) {
        // Because the rows are grouped by permit, memberships are reset only when the permit
        // changes. The first login is set to hold just that permit, and the second to hold all the
        // others.
        if (function.permit_role != current) {
            current = function.permit_role;
            set_permit_roles(*database, QStringLiteral("qc_permit_only"), {current});
            QStringList others = permit_roles();
            others.removeAll(current);
            set_permit_roles(*database, QStringLiteral("qc_permit_lacking"), others);
        }
        // The call with only the permit may fail on its null arguments. A permission refusal,
        // though, or a message containing "does not exist", is recorded as a fault.
        const QString allowed = call_with_nulls(*only, function.call_sql);
        if (refused(allowed) || allowed.contains(QLatin1String("does not exist")))
            faults << QStringLiteral("%1 refused with only %2: %3")
                          .arg(function.signature, current, allowed);
        // Without the permit, anything but a permission refusal is a fault, including a call that
        // runs or fails for another reason.
        if (!refused(call_with_nulls(*lacking, function.call_sql)))
            faults << QStringLiteral("%1 allowed without %2").arg(function.signature, current);
    }
    // Faults are gathered over all functions, so a single run lists every wrong mapping rather
    // than only the first.
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(audit(*database).isEmpty()) << audit(*database).join(QLatin1Char('\n')).toStdString();
}

// A function of a permit's area that a user kind may call but that no permit governs is
// listed here, so that its mapping row can be added (table_permit_functions). The ones
// below are deliberately left to the user kinds: each is open to one kind only, and a
// permit that other kinds hold by default would open it to them.
TEST(Permits, EveryFunctionOfAPermitAreaIsGovernedByAPermit) {
    // This test does not consult table_permit_functions at all. Any area function granted directly
    // to a user-kind role is reported, unless its name is exempted here.
    auto database = superuser_session();
    // The exemptions are matched by proname, so every overload of a listed name is exempt.
    const QStringList left_to_kinds = {
        QStringLiteral("sp_bill_save_info"), QStringLiteral("sp_bill_save_info_ink"),
        QStringLiteral("sp_bill_set_as_waiting"),
        QStringLiteral("sp_appointment_get_schedule_doctor_side"),
        QStringLiteral("sp_appointment_set_as_closed"),
        QStringLiteral("sp_form_add_to_patient_file"),
        QStringLiteral("sp_form_add_to_patient_file_ink"),
        // the front desk's booking
        QStringLiteral("sp_appointment_get_schedule"),
        QStringLiteral("sp_appointment_book_appointment"), QStringLiteral("sp_appointment_del"),
        QStringLiteral("sp_appointment_set_comments"), QStringLiteral("sp_appointment_set_status"),
        QStringLiteral("sp_patient_select_list_for_schedule"),
        // the doctor's unsigned documents and the chart report's reads
        QStringLiteral("sp_scanned_doc_select_unsigned_list"),
        QStringLiteral("sp_scanned_doc_select_unsigned_page"),
        QStringLiteral("sp_scanned_doc_select_signature"),
        QStringLiteral("sp_dx_get_history_for_report"),
        QStringLiteral("sp_rx_get_history_for_report"),
        QStringLiteral("sp_progress_notes_get_history_for_report"),
        QStringLiteral("sp_vitals_get_history_for_report"),
        // code look-ups of the billing form, not bills
        QStringLiteral("sp_bill_search_by_code"), QStringLiteral("sp_bill_search_by_description"),
        QStringLiteral("sp_bill_select_code_words")};
    // aclexplode expands each function's ACL into one row per grantee, so DISTINCT folds a
    // function granted to several kind roles into one row. A function with a null proacl yields no
    // ACL rows and is never listed. The pattern is anchored only at its start, so it matches name
    // prefixes: sp_vitals_get_vitals falls under vital, and pharmacy functions match only the add,
    // update, del and save forms.
    const auto rows = database->query(QStringLiteral(
        "SELECT DISTINCT p.proname, p.oid::regprocedure::text FROM pg_proc p, "
        "aclexplode(p.proacl) a JOIN pg_roles r ON r.oid = a.grantee "
        "WHERE p.pronamespace = 'quillchart'::regnamespace "
        "AND r.rolname IN ('quillchart_medical', 'quillchart_office', 'quillchart_sysadmin') "
        "AND p.proname ~ '^sp_(patient|appointment|day_sheet|out_period|bill|dx|vital|progress_note|"
        "rx|prescription|scanned_doc|document|search|pharmacy_(add|update|del|save)|"
        "insurance_comp(any)?_(add|update|del|save)|transcription|report|imported_files)' "
        "ORDER BY 2"));
    // The report shows the full regprocedure text with argument types, so each overload can be
    // mapped on its own.
    QStringList unmapped;
    for (const QStringList& row : rows)
        if (!left_to_kinds.contains(row[0]))
            unmapped << row[1];
    EXPECT_TRUE(unmapped.isEmpty())
        << "granted to a user kind but governed by no permit (add rows to table_permit_functions):\n"
        << unmapped.join(QLatin1Char('\n')).toStdString();
}

TEST(Permits, ProceduresReadAndWriteALoginsMemberships) {
    auto database = superuser_session();
    const QString password = generate_password();
    remake_login(*database, QStringLiteral("qc_permit_target"), password);
    auto admin = login_session(test_environment().sysadmin.login, test_environment().sysadmin.password);

    // Returns one row of 29 flags as text, read here by the administrator through the procedure
    // rather than from the catalog.
    const auto defaults = admin->query(QStringLiteral(
        "SELECT * FROM quillchart.sp_permits_get_by_login('qc_permit_target')"));
    ASSERT_EQ(defaults.size(), 1);
    ASSERT_EQ(defaults[0].size(), 29);
    // A doctor: access, no server permits, vitals and notes.
    EXPECT_EQ(defaults[0].mid(0, 4), (QStringList{"0", "0", "1", "0"}));
    EXPECT_EQ(defaults[0][15], "1");

    // Everything off but access and vitals reading; then the doctor is refused notes.
    QStringList flags(29, QStringLiteral("0"));
    flags[2] = flags[15] = QStringLiteral("1");
    // The login binds to $1, and the lambda builds $2::integer through $30::integer, so flags[i]
    // binds to placeholder i + 2; flags[0] goes to $2, and flags[28] goes to $30.
    admin->query(QStringLiteral("SELECT quillchart.sp_permits_set_by_login($1, %1)")
                     .arg([&] {
                         QStringList markers;
                         for (int i = 0; i < 29; ++i)
                             markers << QStringLiteral("$%1::integer").arg(i + 2);
                         return markers.join(QLatin1String(", "));
                     }()),
                 QStringList{QStringLiteral("qc_permit_target")} + flags);
    // Reading back must return exactly the flags just written, in the same order.
    EXPECT_EQ(admin->query(QStringLiteral("SELECT * FROM quillchart.sp_permits_get_by_login("
                                          "'qc_permit_target')"))[0],
              flags);
    // The doctor's session is opened after the change. Notes must now be refused, while a vitals
    // read may fail on its arguments but not on permission.
    auto doctor = login_session(QStringLiteral("qc_permit_target"), password);
    EXPECT_TRUE(refused(call_with_nulls(
        *doctor, QStringLiteral("SELECT * FROM quillchart.sp_progress_notes_get_number_of_pn(1)"))));
    EXPECT_FALSE(refused(call_with_nulls(
        *doctor, QStringLiteral("SELECT * FROM quillchart.sp_vitals_get_vitals(1, 1)"))));

    // Without access the login cannot connect at all.
    flags[2] = QStringLiteral("0");
    admin->query(QStringLiteral("SELECT quillchart.sp_permits_set_by_login($1, %1)")
                     .arg([&] {
                         QStringList markers;
                         for (int i = 0; i < 29; ++i)
                             markers << QStringLiteral("$%1::integer").arg(i + 2);
                         return markers.join(QLatin1String(", "));
                     }()),
                 QStringList{QStringLiteral("qc_permit_target")} + flags);
    // Without access, even the connection is refused, not only the calls.
    EXPECT_THROW(login_session(QStringLiteral("qc_permit_target"), password), PgError);

    // An administrator cannot change their own permits, nor those of a role outside the system.
    EXPECT_THROW(admin->query(QStringLiteral("SELECT quillchart.sp_permits_set_by_login($1, 1, 1, "
                                             "1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                                             "0, 0, 0, 0, 0, 0, 0, 0, 0, 0)"),
                              {test_environment().sysadmin.login}),
                 PgError);
    // The reserved owner role is refused even for reading, with an error rather than an empty row.
    EXPECT_THROW(admin->query(QStringLiteral("SELECT * FROM quillchart.sp_permits_get_by_login("
                                             "'quillchart_owner')")),
                 PgError);
    EXPECT_TRUE(audit(*database).isEmpty());
}

// Every refusal of the procedures on logins, called as the administrator.
TEST(LoginProcedures, RefuseWhatIsNotTheSystemsOwnLogin) {
    auto database = superuser_session();
    // qc_outsider is a server role with LOGIN but no user row, which makes it a login outside the
    // system.
    database->execute(QStringLiteral("DROP ROLE IF EXISTS qc_outsider; "
                                     "CREATE ROLE qc_outsider LOGIN"));
    const QString admin_login = test_environment().sysadmin.login;
    auto admin = login_session(admin_login, test_environment().sysadmin.password);
    // The verifier is built from a canary password. Cases that pass the raw canary instead expect
    // a refusal naming the verifier, and no refusal text may echo the canary back.
    const QString verifier = database->scram_verifier(QStringLiteral("Canary-Pw-1"),
                                                      QStringLiteral("x"));
    // value() returns an empty string when the query yields no row, so a missing result compares
    // as empty instead of crashing.
    auto result = [&](const QString& sql, const QStringList& parameters) {
        return admin->query(sql, parameters).value(0).value(0);
    };
    // Each of the three procedures reports through str_result; the next test shows an empty
    // str_result on success.
    const QString add = QStringLiteral("SELECT str_result FROM quillchart.sp_user_add_login_to_ms_sql($1, $2)");
    const QString drop = QStringLiteral("SELECT str_result FROM quillchart.sp_user_delete_login_from_ms_sql($1)");
    const QString password = QStringLiteral("SELECT str_result FROM quillchart.sp_user_set_login_password($1, $2)");
    struct Case {
        QString sql;
        QStringList parameters;
        QString expected; // a part of the refusal
    } cases[] = {
        {add, {QStringLiteral("12345"), verifier}, QStringLiteral("not valid")},
        {add, {QStringLiteral("has blank"), verifier}, QStringLiteral("not valid")},
        {add, {QStringLiteral("pg_monitor2"), verifier}, QStringLiteral("not valid")},
        {add, {QStringLiteral("quillchart_x"), verifier}, QStringLiteral("not valid")},
        {add, {QStringLiteral("x\"; DROP ROLE qc_office; --"), verifier}, QStringLiteral("not valid")},
        {add, {QStringLiteral("qc_office"), verifier}, QStringLiteral("exists already")},
        {add, {QStringLiteral("qc_newlogin"), QStringLiteral("Canary-Pw-1")}, QStringLiteral("verifier")},
        {drop, {admin_login}, QStringLiteral("You can not delete yourself.")},
        {drop, {QStringLiteral("quillchart_dba")}, QStringLiteral("You can not delete this login name.")},
        {drop, {QStringLiteral("qc_outsider")}, QStringLiteral("You can not delete this login name.")},
        {drop, {QStringLiteral("quillchart_owner")}, QStringLiteral("You can not delete this login name.")},
        {drop, {QStringLiteral("pg_monitor")}, QStringLiteral("You can not delete this login name.")},
        {password, {QStringLiteral("quillchart_dba"), verifier}, QStringLiteral("can not change")},
        {password, {QStringLiteral("qc_outsider"), verifier}, QStringLiteral("can not change")},
        {password, {QStringLiteral("qc_office"), QStringLiteral("Canary-Pw-1")}, QStringLiteral("verifier")},
    };
    // Every case is run through the administrator's session, and its text must contain the
    // expected part of the refusal.
    for (const Case& c : cases) {
        const QString text = result(c.sql, c.parameters);
        EXPECT_TRUE(text.contains(c.expected))
            << c.parameters.join(QLatin1Char(' ')).toStdString() << " -> " << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("Canary-Pw-1")));
    }
    // Nothing changed: the outsider and the bootstrap account stand, no login was made.
    EXPECT_TRUE(login_exists(*database, QStringLiteral("qc_outsider")));
    EXPECT_FALSE(login_exists(*database, QStringLiteral("qc_newlogin")));
    EXPECT_FALSE(login_exists(*database, QStringLiteral("x\"; DROP ROLE qc_office; --")));
    database->execute(QStringLiteral("DROP ROLE qc_outsider"));

    // A login the security permit does not cover cannot call them at all.
    auto doctor = login_session(test_environment().medical.login, test_environment().medical.password);
    // A login outside the security permit gets an error from the call itself rather than a refusal
    // in str_result.
    EXPECT_THROW(doctor->query(add, {QStringLiteral("qc_newlogin"), verifier}), PgError);
    EXPECT_TRUE(audit(*database).isEmpty());
}

TEST(LoginProcedures, AddChangePasswordAndDeleteALogin) {
    auto database = superuser_session();
    // Drops any login left behind by an earlier run.
    database->execute(QStringLiteral("DROP ROLE IF EXISTS qc_made_login"));
    auto admin = login_session(test_environment().sysadmin.login, test_environment().sysadmin.password);
    const QString first = generate_password(), second = generate_password();
    // The verifier is computed by the superuser from the first password and the login name; an
    // empty str_result means the login was made.
    EXPECT_EQ(admin->query(QStringLiteral("SELECT str_result FROM quillchart.sp_user_add_login_to_ms_sql($1, $2)"),
                           {QStringLiteral("qc_made_login"),
                            database->scram_verifier(first, QStringLiteral("qc_made_login"))})[0][0],
              QString());
    // A login without a user kind exists but reaches no database.
    EXPECT_THROW(login_session(QStringLiteral("qc_made_login"), first), PgError);
    // The new login may log in but holds none of the elevated role attributes, and it carries a
    // role-level statement_timeout.
    const auto attributes = database->query(QStringLiteral(
        "SELECT rolcanlogin, rolsuper, rolcreaterole, rolcreatedb, rolbypassrls, "
        "rolconfig::text FROM pg_roles WHERE rolname = 'qc_made_login'"));
    EXPECT_EQ(attributes[0].mid(0, 5), (QStringList{"t", "f", "f", "f", "f"}));
    EXPECT_TRUE(attributes[0][5].contains(QLatin1String("statement_timeout")));

    EXPECT_EQ(admin->query(QStringLiteral("SELECT str_result FROM quillchart.sp_user_add($1, 'Ann', "
                                          "'Made', '', 2, 'a doctor')"),
                           {QStringLiteral("qc_made_login")})[0][0],
              QString());
    // Once the user row exists, the login can connect with the first password.
    EXPECT_NO_THROW(login_session(QStringLiteral("qc_made_login"), first));
    // After the change, the old password is refused and the new one accepted.
    EXPECT_EQ(admin->query(QStringLiteral("SELECT str_result FROM quillchart.sp_user_set_login_password($1, $2)"),
                           {QStringLiteral("qc_made_login"),
                            database->scram_verifier(second, QStringLiteral("qc_made_login"))})[0][0],
              QString());
    EXPECT_THROW(login_session(QStringLiteral("qc_made_login"), first), PgError);
    EXPECT_NO_THROW(login_session(QStringLiteral("qc_made_login"), second));

    // The user row is deleted first, with the id read by the superuser; only then is the login
    // dropped. After that, the role no longer exists.
    const auto user_id = database->query(QStringLiteral(
        "SELECT user_id FROM quillchart.table_users WHERE login_name = 'qc_made_login'"))[0][0];
    EXPECT_EQ(admin->query(QStringLiteral("SELECT str_result FROM quillchart.sp_user_delete($1, $2::integer)"),
                           {QStringLiteral("qc_made_login"), user_id})[0][0],
              QString());
    EXPECT_EQ(admin->query(QStringLiteral("SELECT str_result FROM quillchart.sp_user_delete_login_from_ms_sql($1)"),
                           {QStringLiteral("qc_made_login")})[0][0],
              QString());
    EXPECT_FALSE(login_exists(*database, QStringLiteral("qc_made_login")));
    EXPECT_TRUE(audit(*database).isEmpty());
}

// The chain is checked on a log of its own: inside a transaction that is rolled back, the
// log is emptied, written through sp_logs_save, then tampered with.
TEST(AuditChain, FindsAnEditedADeletedAndASwappedRow) {
    // broken_at is where the chain check must report the break. Deleting row 2 is found at row 3,
    // which no longer follows its predecessor. The swap case moves rows 2 and 4 through negative
    // numbers to avoid clashing with existing values: 2 becomes -2 and then 6 + (-2) = 4, while 4
    // becomes -4 and then 2.
    struct Case {
        const char* tamper;
        int broken_at; // chain position
        const char* fault;
    } cases[] = {
        {"UPDATE quillchart.table_logs SET log_info = 'edited' WHERE chain_seq = 3", 3, "changed"},
        {"DELETE FROM quillchart.table_logs WHERE chain_seq = 2", 3, "deleted"},
        {"DELETE FROM quillchart.table_logs WHERE chain_seq = 5", 5, "last rows"},
        {"UPDATE quillchart.table_logs SET chain_seq = -chain_seq WHERE chain_seq IN (2, 4);"
         "UPDATE quillchart.table_logs SET chain_seq = 6 + chain_seq WHERE chain_seq < 0",
         2, "changed"},
        {"UPDATE quillchart.table_logs l SET log_info = o.log_info FROM quillchart.table_logs o "
         "WHERE (l.chain_seq, o.chain_seq) IN ((2, 4), (4, 2))",
         2, "changed"},
    };
    auto database = superuser_session();
    for (const Case& c : cases) {
        // Within one transaction, the log is locked and emptied and the chain head reset to 0.
        // Then five rows are written through sp_logs_save as quillchart_owner, which the cases
        // expect to number chain_seq 1 through 5. RESET ROLE returns to the superuser for the
        // tampering and the checks.
        database->execute(QStringLiteral(
            "BEGIN; LOCK quillchart.table_logs; DELETE FROM quillchart.table_logs;"
            "UPDATE quillchart.table_logs_chain_head SET last_seq = 0;"
            "SET LOCAL ROLE quillchart_owner;"
            "SELECT quillchart.sp_logs_save('F1', 1, 'row ' || n) FROM generate_series(1, 5) n;"
            "RESET ROLE"));
        // The freshly written chain must verify as whole before any tampering.
        AuditChainReport report = verify_audit_chain(*database);
        EXPECT_TRUE(report.whole) << report.text.toStdString();
        // The tampering runs inside the same open transaction, so only this session sees it.
        database->execute(QString::fromLatin1(c.tamper));
        report = verify_audit_chain(*database);
        EXPECT_FALSE(report.whole) << c.tamper;
        EXPECT_EQ(report.chain_seq, c.broken_at) << c.tamper << " " << report.text.toStdString();
        EXPECT_TRUE(report.text.contains(QLatin1String(c.fault))) << report.text.toStdString();
        // ROLLBACK brings back the shared log and chain head, both for the next case and for the
        // other tests.
        database->execute(QStringLiteral("ROLLBACK"));
    }
}
