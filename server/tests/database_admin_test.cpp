/*
 * Runs against the shared test cluster from test_environment, through two kinds of connection.
 * superuser_session connects to the quillchart database as the bootstrap superuser. login_session
 * connects over loopback TCP with a SCRAM password. The tests cover schema migration, the catalog
 * audit, login-name rules, what add_user stores and grants, and that an ordinary login is denied
 * direct table access. The audit test plants each breach inside a transaction and rolls it back,
 * so the audit must be clean both before and after.
 */
#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "testing/test_environment.h"

#include <gtest/gtest.h>

using namespace quillchart::server;
using quillchart::testing::test_environment;

namespace {

// Makes a temporary LocalCluster over the test data directory; the caller owns the returned
// session.
std::unique_ptr<PgSession> superuser_session() {
    return LocalCluster(test_environment().data_dir).connect_superuser(QStringLiteral("quillchart"));
}

// A login connects over loopback TCP with its SCRAM password, as the programs do.
std::unique_ptr<PgSession> login_session(const QString& login, const QString& password) {
    // Uses the environment's port and the quillchart database.
    return std::make_unique<PgSession>(QStringLiteral("127.0.0.1"), test_environment().port, login,
                                       QStringLiteral("quillchart"), password);
}

} // namespace

// On the already prepared database, upgrade must return nothing, and the schema version must equal
// the last bundled migration's.
TEST(DatabaseAdmin, UpgradeAppliesEachMigrationOnce) {
    auto database = superuser_session();
    EXPECT_TRUE(upgrade(*database).isEmpty());
    EXPECT_EQ(schema_version(*database), bundled_migrations().last().version);
}

// Each breach is planted inside a transaction that is rolled back, so the audit
// is shown to catch what it is there to catch.
TEST(DatabaseAdmin, CatalogAuditFindsEachKindOfBreach) {
    // Each case pairs the SQL to plant with the exact finding text the audit must include.
    struct Case {
        const char* plant;
        const char* finding;
    } cases[] = {
        {"CREATE FUNCTION quillchart.leaky() RETURNS int LANGUAGE sql AS 'select 1';"
         "GRANT EXECUTE ON FUNCTION quillchart.leaky() TO PUBLIC",
         "function executable by PUBLIC: leaky()"},
        {"CREATE FUNCTION quillchart.unpinned() RETURNS int LANGUAGE sql SECURITY DEFINER AS 'select 1';"
         "REVOKE ALL ON FUNCTION quillchart.unpinned() FROM PUBLIC",
         "SECURITY DEFINER function without search_path pinned to quillchart, pg_temp: unpinned()"},
        {"GRANT SELECT ON quillchart.table_users TO qc_doctor",
         "table or view privilege held by a login role directly: table_users to qc_doctor"},
        {"GRANT SELECT ON quillchart.table_logs TO PUBLIC",
         "table or view privilege held by PUBLIC: table_logs"},
        {"RESET ROLE; ALTER ROLE qc_office CREATEROLE",
         "login with SUPERUSER, CREATEROLE, CREATEDB or BYPASSRLS: qc_office"},
        {"RESET ROLE; ALTER ROLE qc_office CREATEDB",
         "login with SUPERUSER, CREATEROLE, CREATEDB or BYPASSRLS: qc_office"},
        {"RESET ROLE; ALTER ROLE quillchart_owner CREATEROLE",
         "role with SUPERUSER, CREATEROLE, CREATEDB or BYPASSRLS: quillchart_owner"},
        {"RESET ROLE; GRANT pg_write_server_files TO quillchart_owner",
         "quillchart_owner is a member of pg_write_server_files"},
        {"RESET ROLE; CREATE TABLE quillchart.stray (id int)",
         "object not owned by quillchart_owner: stray"},
        {"GRANT TEMPORARY ON DATABASE quillchart TO quillchart_medical",
         "TEMPORARY on the database granted to quillchart_medical"},
        {"GRANT TEMPORARY ON DATABASE quillchart TO PUBLIC",
         "TEMPORARY on the database granted to PUBLIC"},
        // Owner code that works on temporary objects, which a caller could have made first.
        {"CREATE FUNCTION quillchart.stash() RETURNS void LANGUAGE plpgsql SECURITY DEFINER "
         "SET search_path = quillchart, pg_temp "
         "AS 'BEGIN CREATE TEMPORARY TABLE IF NOT EXISTS stash (id int); END';"
         "REVOKE ALL ON FUNCTION quillchart.stash() FROM PUBLIC",
         "SECURITY DEFINER function that uses temporary objects: stash()"},
        {"CREATE FUNCTION quillchart.peek() RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER "
         "SET search_path = quillchart, pg_temp "
         "AS 'BEGIN RETURN (SELECT count(*) FROM pg_temp.search_state); END';"
         "REVOKE ALL ON FUNCTION quillchart.peek() FROM PUBLIC",
         "SECURITY DEFINER function that uses temporary objects: peek()"},
        // Bodies whose meaning a caller's session settings would change.
        {R"(CREATE FUNCTION quillchart.escaped(t text) RETURNS text LANGUAGE sql IMMUTABLE
            SET search_path = quillchart, pg_temp AS $$ SELECT replace(t, '\', '/') $$;
            REVOKE ALL ON FUNCTION quillchart.escaped(text) FROM PUBLIC)",
         "function with a backslash in its text without standard_conforming_strings pinned: "
         "escaped(text)"},
        {"CREATE FUNCTION quillchart.dated(d date) RETURNS text LANGUAGE sql IMMUTABLE "
         "SET search_path = quillchart, pg_temp AS $$ SELECT format('dob = %L', d) $$;"
         "REVOKE ALL ON FUNCTION quillchart.dated(date) FROM PUBLIC",
         "function writing dates into statement text without DateStyle pinned: dated(date)"},
        {"CREATE FUNCTION quillchart.stamp() RETURNS void LANGUAGE sql SECURITY DEFINER "
         "SET search_path = quillchart, pg_temp "
         "AS $$ UPDATE quillchart.table_logs SET log_date_time = localtimestamp WHERE false $$;"
         "REVOKE ALL ON FUNCTION quillchart.stamp() FROM PUBLIC",
         "SECURITY DEFINER function stamping local times without TimeZone pinned: stamp()"},
    };
    auto database = superuser_session();
    // The audit must be clean before planting, so any finding below comes from the plant; on
    // failure the message lists the findings.
    ASSERT_TRUE(audit(*database).isEmpty()) << audit(*database).join('\n').toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plant);
        // SET LOCAL ROLE makes planted objects owned by quillchart_owner. Cases starting with
        // RESET ROLE return to the superuser, which ALTER ROLE and the role grant run as, and
        // which makes stray an object the owner does not hold.
        database->execute(QStringLiteral("BEGIN; SET LOCAL ROLE quillchart_owner"));
        database->execute(QString::fromLatin1(c.plant));
        // The audit runs in the same session and transaction, so it sees the uncommitted plant.
        const QStringList findings = audit(*database);
        // Rolls back before the expectation, so the role and grant changes, which are
        // transactional in PostgreSQL, never reach the next case.
        database->execute(QStringLiteral("ROLLBACK"));
        EXPECT_TRUE(findings.contains(QString::fromLatin1(c.finding)))
            << findings.join('\n').toStdString();
    }
    // A clean audit here shows every plant was undone.
    EXPECT_TRUE(audit(*database).isEmpty());
}

// Names with a dot, hyphen, uppercase letters and later digits are accepted. An empty name, a
// leading digit, a space, a quote, a pg_ prefix, the owner role's name and a non-ASCII letter are
// each refused.
TEST(DatabaseAdmin, LoginNamesAreCheckedBeforeAnyStatement) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"dr_smith", true}, {"Ann.Lee-2", true},       {"", false},
        {"1abc", false},     {"a b", false},             {"x\"; drop table y; --", false},
        {"pg_admin", false}, {"quillchart_owner", false}, {"ümlaut", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_login_name(QString::fromUtf8(c.name)), c.valid) << c.name;
    // 63 characters is PostgreSQL's identifier limit, so 63 passes and 64 fails.
    EXPECT_TRUE(is_valid_login_name(QString(63, QLatin1Char('a'))));
    EXPECT_FALSE(is_valid_login_name(QString(64, QLatin1Char('a'))));
}

TEST(DatabaseAdmin, AddedUserLogsInWithItsPasswordAndIsStoredAsVerifierOnly) {
    auto database = superuser_session();
    const QString password = generate_password();
    add_user(*database, {QStringLiteral("qc_added_user"), UserKind::office_staff,
                         QStringLiteral("Ann"), QStringLiteral("O'Lee"), password});
    const auto stored = database->query(
        QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'qc_added_user'"));
    ASSERT_EQ(stored.size(), 1);
    // A rolpassword starting "SCRAM-SHA-256$" and not containing the password means only a
    // verifier was stored.
    EXPECT_TRUE(stored[0][0].startsWith(QLatin1String("SCRAM-SHA-256$")));
    EXPECT_FALSE(stored[0][0].contains(password));

    const auto row = database->query(QStringLiteral(
        "SELECT user_type, last_name FROM quillchart.table_users WHERE login_name = 'qc_added_user'"));
    ASSERT_EQ(row.size(), 1);
    // The surname keeps its apostrophe, so the quote reached the table as data, and the kind is
    // stored as the text "4".
    EXPECT_EQ(row[0], (QStringList{QStringLiteral("4"), QStringLiteral("O'Lee")}));

    auto user = login_session(QStringLiteral("qc_added_user"), password);
    // The new login is a member of quillchart_office.
    EXPECT_EQ(user->query(QStringLiteral("SELECT pg_has_role('quillchart_office', 'member')"))[0][0],
              QStringLiteral("t"));
    // A wrong password fails at connection time with PgError.
    EXPECT_THROW(login_session(QStringLiteral("qc_added_user"), QStringLiteral("wrong-password")),
                 PgError);
    // Adding the same login again throws AdminError, even with empty names.
    EXPECT_THROW(add_user(*database, {QStringLiteral("qc_added_user"), UserKind::office_staff, {}, {},
                                      password}),
                 AdminError);
}

TEST(DatabaseAdmin, OrdinaryLoginsReachNoTableDirectly) {
    const auto& environment = test_environment();
    auto doctor = login_session(environment.medical.login, environment.medical.password);
    // Calling getdate() must succeed, so the login itself works and the refusals below come from
    // privileges.
    EXPECT_FALSE(doctor->query(QStringLiteral("SELECT getdate()"))[0][0].isEmpty());
    for (const char* statement :
         {"SELECT * FROM table_users", "SELECT * FROM table_logs",
          "DELETE FROM table_logs", "SELECT session_user_id()",
          "CREATE TABLE quillchart.mine (id int)"}) {
        SCOPED_TRACE(statement);
        // Each statement must throw; ADD_FAILURE records any that run.
        try {
            doctor->execute(QString::fromLatin1(statement));
            ADD_FAILURE() << "allowed";
        } catch (const PgError& error) {
            // The message must say "permission denied", so an error such as an unresolved
            // unqualified table name does not count as a pass.
            EXPECT_TRUE(error.text().contains(QLatin1String("permission denied"))) << error.what();
        }
    }
}
