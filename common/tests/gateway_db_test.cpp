// The gateway against the test run's server, through the real ODBC data source.
#include "common/datamodule_unit.h"
#include "common/gateway_unit.h"
#include "common/messages_unit.h"
#include "common/user_unit.h"
#include "gateway_test_support.h"
#include "test_files.h"
#include "testing/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillchart;
using quillchart::test::audit_rows;
using quillchart::test::new_login;
using quillchart::test::superuser;
using quillchart::test::text_of;
using quillchart::testing::test_environment;
using quillchart::testing::TestLogin;

namespace {

// A connection of the given login with the data module's after-connect work left out.
std::unique_ptr<gateway_connection> connect_as(const TestLogin& login) {
    // Uses the test run's ODBC data source name as the alias and the given role's credentials.
    auto connection = std::make_unique<gateway_connection>();
    connection->alias = test_environment().dsn;
    connection->set_login(login.login, login.password);
    connection->open();
    return connection;
}

// Procedures that exist for these tests only, in a schema of their own: a write with an
// outcome and its binary partner, a deferred constraint that fails at commit, and a
// function only medical staff may call.
class GatewayProcedures : public ::testing::Test {
protected:
    // Runs once before the suite. The schema is dropped first, so a schema left by an aborted run
    // does not make the CREATE fail. The office role gets usage but no rights on the table. The
    // code column is checked only at commit. sp_note_save inserts and then returns the refusal as
    // str_result, so a non-empty refusal follows a real insert that must be undone.
    // sp_times_prepared reads pg_prepared_statements, which lists only the calling session's
    // statements.
    static void SetUpTestSuite() {
        superuser()->execute(QStringLiteral(R"sql(
            DROP SCHEMA IF EXISTS gateway_test CASCADE;
            CREATE SCHEMA gateway_test;
            GRANT USAGE ON SCHEMA gateway_test TO quillchart_sysadmin, quillchart_medical, quillchart_office;
            CREATE TABLE gateway_test.notes (
                note_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                note text NOT NULL,
                code text UNIQUE DEFERRABLE INITIALLY DEFERRED,
                image bytea);
            GRANT SELECT, INSERT, UPDATE ON gateway_test.notes TO quillchart_medical, quillchart_sysadmin;
            CREATE FUNCTION gateway_test.sp_note_save(note text, refusal text, code text,
                                                      OUT str_result text, OUT note_id integer)
                LANGUAGE plpgsql AS $$
                BEGIN
                    INSERT INTO gateway_test.notes (note, code) VALUES (note, code)
                        RETURNING notes.note_id INTO sp_note_save.note_id;
                    str_result := refusal;
                END $$;
            CREATE FUNCTION gateway_test.sp_note_save_image(note_id integer, image bytea) RETURNS void
                LANGUAGE plpgsql AS $$
                BEGIN
                    IF image = '\xdead'::bytea THEN
                        RAISE EXCEPTION 'image refused';
                    END IF;
                    UPDATE gateway_test.notes n SET image = sp_note_save_image.image
                        WHERE n.note_id = sp_note_save_image.note_id;
                END $$;
            CREATE FUNCTION gateway_test.sp_note_save_with_image(note text, image bytea,
                                                                 OUT str_result text, OUT note_id integer)
                LANGUAGE sql AS $$
                    INSERT INTO gateway_test.notes (note, image) VALUES (note, image)
                        RETURNING ''::text, notes.note_id $$;
            CREATE FUNCTION gateway_test.sp_note_select_image(note_id integer, OUT image bytea)
                LANGUAGE sql AS $$
                    SELECT n.image FROM gateway_test.notes n WHERE n.note_id = sp_note_select_image.note_id $$;
            CREATE FUNCTION gateway_test.sp_note_save_failing(note text) RETURNS void
                LANGUAGE plpgsql AS $$
                BEGIN
                    INSERT INTO gateway_test.notes (note) VALUES (note);
                    RAISE EXCEPTION 'the server failed after the insert';
                END $$;
            CREATE FUNCTION gateway_test.sp_note_count(note text) RETURNS integer
                LANGUAGE sql AS 'SELECT count(*)::integer FROM gateway_test.notes n WHERE n.note = $1';
            CREATE FUNCTION gateway_test.sp_times_prepared(pattern text, OUT statements integer,
                                                           OUT runs integer)
                LANGUAGE sql AS $$
                    SELECT count(*)::integer, sum(generic_plans + custom_plans)::integer
                    FROM pg_prepared_statements WHERE strpos(statement, pattern) > 0 $$;
            CREATE FUNCTION gateway_test.sp_medical_only() RETURNS integer LANGUAGE sql AS 'SELECT 1';
            REVOKE ALL ON FUNCTION gateway_test.sp_medical_only() FROM PUBLIC;
            GRANT EXECUTE ON FUNCTION gateway_test.sp_medical_only() TO quillchart_medical;
        )sql"));
    }
    // CASCADE removes the table and every function along with the schema.
    static void TearDownTestSuite() {
        superuser()->execute(QStringLiteral("DROP SCHEMA gateway_test CASCADE"));
    }

    // How many notes hold this text, as the server sees it.
    static int stored_notes(const QString& note) {
        // The superuser is a separate session, so this counts only committed rows.
        return superuser()
            ->query(QStringLiteral("SELECT count(*) FROM gateway_test.notes WHERE note = $1"),
                    {note})[0][0]
            .toInt();
    }

    static procedure_call note_save(const QString& note, const QString& refusal,
                                    const QString& code = {}) {
        procedure_call call("gateway_test.sp_note_save");
        call.in_group_one().text(note, "@note").text(refusal, "@refusal");
        // Notes without a code are saved many times. Empty text would meet the UNIQUE code column,
        // so that case goes as an invalid QDate instead of text.
        code.isEmpty() ? call.date(QDate(), "@code") : call.text(code, "@code");
        // The outputs are named after the function's OUT columns; callers read "note_id" back by
        // that name.
        call.output("@str_result", sql_type::text).output("@note_id", sql_type::integer);
        return call;
    }

    // The binary statement of a note: "exec sp_note_save_image " + the new key + the bytes.
    static gateway_connection::binary_statement_builder image(const QByteArray& bytes) {
        // The builder reads note_id from row 0 of the first call's outputs, so it can run only
        // after that call has returned.
        return [bytes](const result_set& outputs) -> std::optional<procedure_call> {
            return std::move(procedure_call("gateway_test.sp_note_save_image")
                                 .integer(outputs.value(0, "note_id").toInt())
                                 .bytes(bytes));
        };
    }

    // Server failures come back with this text at the start of the reason, as several tests check
    // with startsWith and left().
    const QString failure = unable_to("save the note");
    // Records the messages the code shows, so the tests can check for a notice with contains.
    TRecorded_messages shown;
};

} // namespace

// Every type crosses the driver as itself, nulls included; long values arrive whole.
TEST(OdbcLayer, BoundValuesComeBackUnchanged) {
    odbc_connection connection;
    const TestLogin& doctor = test_environment().medical;
    connection.connect(test_environment().dsn, doctor.login, doctor.password);

    // 200 rounds of 256 values give 51200 bytes holding every byte value, zero included.
    QByteArray every_byte;
    for (int round = 0; round < 200; ++round)
        for (int value = 0; value < 256; ++value)
            every_byte.append(char(value));
    // Characters of one to four UTF-8 bytes plus quote, colon and semicolon, repeated 5000 times,
    // to show that long text arrives whole and unescaped.
    const QString long_text = QString::fromUtf8("ümlaut € ½ 😀 O'Lee: a;b ").repeated(5000);
    const QDateTime moment(QDate(2007, 3, 2), QTime(13, 5, 7, 9));
    const struct {
        const char* cast;
        sql_value value;
    } cases[] = {
        {"integer", sql_value::integer(-2147483647 - 1)},
        {"bigint", sql_value::integer(1099511627776LL)},
        {"text", sql_value::text(long_text)},
        {"text", sql_value::text("")},
        {"date", sql_value::date(QDate(2007, 3, 2))},
        {"timestamp(3)", sql_value::date_time(moment)},
        {"bytea", sql_value::bytes(every_byte)},
        {"bytea", sql_value::bytes(QByteArray())},
        {"integer", sql_value::null(sql_type::integer)},
        {"text", sql_value::null(sql_type::text)},
        {"date", sql_value::null(sql_type::date)},
        {"timestamp(3)", sql_value::null(sql_type::date_time)},
        {"bytea", sql_value::null(sql_type::bytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cast);
        const result_set result = connection.execute(
            QStringLiteral("SELECT CAST(? AS %1) AS value").arg(c.cast), {c.value});
        ASSERT_EQ(result.row_count(), 1);
        const QVariant& back = result.value(0, "value");
        EXPECT_EQ(back.isNull(), c.value.is_null());
        if (c.value.is_null())
            continue;
        // Integers are compared as long long, because the variant's stored integer type may differ
        // from the one bound.
        if (c.value.type() == sql_type::integer)
            EXPECT_EQ(back.toLongLong(), c.value.value().toLongLong());
        else
            EXPECT_EQ(back, c.value.value());
    }

    try {
        connection.execute("SELECT * FROM no_such_function()");
        ADD_FAILURE() << "ran";
    } catch (const odbc_error& error) {
        // 42883 is the PostgreSQL SQLSTATE for an undefined function. A server error like this is
        // not a lost link.
        EXPECT_TRUE(error.has_sqlstate(QLatin1StringView("42883"))) << error.what();
        EXPECT_FALSE(error.link_lost());
    }
}

// A hot statement stays prepared however many others pass through the connection's cache.
TEST(OdbcLayer, StatementCacheKeepsWhatIsInUse) {
    odbc_connection connection;
    const TestLogin& doctor = test_environment().medical;
    connection.connect(test_environment().dsn, doctor.login, doctor.password);
    // The "cold" statement has a different text every round, so rounds exceed the cache by 40 and
    // force evictions. The "hot" text is the same each round.
    const int rounds = int(odbc_connection::statement_cache_size) + 40;
    for (int round = 0; round < rounds; ++round) {
        connection.execute("SELECT CAST(? AS integer) AS hot", {sql_value::integer(round)});
        connection.execute(QStringLiteral("SELECT %1 + CAST(? AS integer) AS cold").arg(round),
                           {sql_value::integer(round)});
    }
    // The cache stays full at exactly its size and never grows past it.
    EXPECT_EQ(connection.cached_statement_count(), odbc_connection::statement_cache_size);
    const result_set hot = connection.execute(
        "SELECT count(*)::integer, sum(generic_plans + custom_plans)::integer FROM "
        "pg_prepared_statements WHERE statement = 'SELECT CAST($1 AS integer) AS hot'");
    EXPECT_EQ(hot.value(0, 0).toInt(), 1);
    EXPECT_EQ(hot.value(0, 1).toInt(), rounds);
}

// Each procedure's statement is prepared on the server once and run again and again; a
// reconnect prepares it anew on the new session.
TEST_F(GatewayProcedures, StatementsArePreparedOncePerConnection) {
    // A login of its own, so that terminating its backends below affects only this connection.
    const TestLogin login = new_login("qc_gw_prepared", server::generate_password());
    auto connection = connect_as(login);
    // The pattern travels as a bound value, so the counting statement's own text does not match
    // it.
    const auto prepared = [&] {
        const result_set seen = connection->execute(
            procedure_call("gateway_test.sp_times_prepared").text("gateway_test.sp_note_save("));
        return std::pair{seen.value(0, "statements").toInt(), seen.value(0, "runs").toInt()};
    };
    QString reason;
    for (int round = 0; round < 5; ++round)
        ASSERT_TRUE(connection->run_procedure(note_save("prepared once", ""), failure, reason))
            << text_of(reason);
    // Five calls: one prepared statement run five times.
    EXPECT_EQ(prepared(), std::pair(1, 5));

    // Ends the server session under the connection; the next call sees the link as lost.
    superuser()->query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1",
                       {login.login});
    EXPECT_FALSE(connection->run_procedure(note_save("on a lost link", ""), failure, reason));
    EXPECT_TRUE(reason.contains(communication_link_failure)) << text_of(reason);
    // Reopening starts a new session, whose prepared statements begin empty, so the next call
    // prepares anew and the count is (1, 1).
    connection->open();
    ASSERT_TRUE(connection->run_procedure(note_save("prepared anew", ""), failure, reason))
        << text_of(reason);
    EXPECT_EQ(prepared(), std::pair(1, 1));
    EXPECT_EQ(stored_notes("prepared anew"), 1);
}

// An empty str_result commits and fills the outputs with the new note_id. A non-empty one becomes
// the reason word for word, without the failure prefix, and the row it inserted is gone.
TEST_F(GatewayProcedures, EmptyStrResultCommitsAndAnyOtherTextRefusesUnchanged) {
    auto connection = connect_as(test_environment().medical);
    QString reason;
    result_set outputs;
    ASSERT_TRUE(
        connection->run_procedure(note_save("accepted note", ""), failure, reason, {}, &outputs))
        << text_of(reason);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_GT(outputs.value(0, "note_id").toInt(), 0);
    EXPECT_EQ(stored_notes("accepted note"), 1);

    EXPECT_FALSE(
        connection->run_procedure(note_save("refused note", "Unable to: the chart is locked."),
                                  failure, reason, image("never sent")));
    EXPECT_EQ(reason, "Unable to: the chart is locked.");
    EXPECT_EQ(stored_notes("refused note"), 0);
    // No transaction is left open after the refusal.
    EXPECT_FALSE(connection->in_transaction());
}

// The binary statement fails after the note row was inserted. Neither row stays, and the reason is
// the failure prefix followed by the server's message.
TEST_F(GatewayProcedures, FailingBinaryStatementLeavesNeitherRow) {
    auto connection = connect_as(test_environment().medical);
    QString reason;
    EXPECT_FALSE(connection->run_procedure(note_save("note with a bad image", ""), failure, reason,
                                           image(QByteArray::fromHex("dead"))));
    EXPECT_TRUE(reason.startsWith(failure)) << text_of(reason);
    EXPECT_TRUE(reason.contains("image refused")) << text_of(reason);
    EXPECT_EQ(stored_notes("note with a bad image"), 0);

    // The link is fine afterwards and a good image lands with its row.
    const QByteArray ink(50 * 1024, '\x5a');
    ASSERT_TRUE(
        connection->run_procedure(note_save("note with ink", ""), failure, reason, image(ink)))
        << text_of(reason);
    // The superuser query returns values as text, hence the length is compared as a string.
    EXPECT_EQ(
        superuser()->query(
            "SELECT length(image) FROM gateway_test.notes WHERE note = 'note with ink'")[0][0],
        QString::number(ink.size()));
}

// Starting a transaction while one is open shows the notice and rolls back the open one. The
// commit therefore finds nothing of the earlier write.
TEST_F(GatewayProcedures, TransactionLeftOpenIsRolledBackWithANotice) {
    auto connection = connect_as(test_environment().medical);
    QString reason;
    ASSERT_TRUE(connection->start_transaction(reason));
    connection->execute(note_save("left uncommitted", ""));
    ASSERT_TRUE(connection->start_transaction(reason));
    EXPECT_TRUE(shown.contains("Exists a transaction in progress."));
    ASSERT_TRUE(connection->commit_transaction(reason));
    EXPECT_EQ(stored_notes("left uncommitted"), 0);
}

// A write of one statement runs in autocommit; whatever makes it fail, nothing of it stays,
// the reason is the one a transaction would have given, and the next call works.
TEST_F(GatewayProcedures, FailedSingleStatementWriteLeavesNothing) {
    auto connection = connect_as(test_environment().medical);
    QString reason;
    ASSERT_TRUE(
        connection->run_procedure(note_save("first of a code", "", "code-1"), failure, reason));

    // The procedure wrote its row, then refused: the refusal comes back unchanged.
    for (const QString& refusal :
         {QStringLiteral("Unable to: the chart is locked."),
          QStringLiteral("  Two lines;\r\nthe second ends in a semicolon;"),
          QString::fromUtf8("Ümlaut € \"quoted\"; ERROR: not the driver's")}) {
        // Refusals with leading spaces, CR LF, semicolons, quotes or "ERROR:" come back exactly as
        // the procedure returned them, not read as driver errors.
        EXPECT_FALSE(connection->run_procedure(note_save("refused alone", refusal), failure,
                                               reason));
        EXPECT_EQ(reason, refusal);
    }
    EXPECT_EQ(stored_notes("refused alone"), 0);

    // The server failed after the insert, or the deferred unique code failed at the end.
    EXPECT_FALSE(connection->run_procedure(
        procedure_call("gateway_test.sp_note_save_failing").text("failed alone"), failure, reason));
    EXPECT_EQ(reason.left(failure.size()), failure);
    EXPECT_TRUE(reason.contains("the server failed after the insert")) << text_of(reason);
    // code-1 is already stored. Even in autocommit the deferred check fails at the statement's
    // end, and the reason carries the server's "duplicate key".
    EXPECT_FALSE(
        connection->run_procedure(note_save("second of a code", "", "code-1"), failure, reason));
    EXPECT_EQ(reason.left(failure.size()), failure);
    EXPECT_TRUE(reason.contains("duplicate key")) << text_of(reason);
    EXPECT_EQ(stored_notes("failed alone"), 0);
    EXPECT_EQ(stored_notes("second of a code"), 0);

    // After failures of every kind the connection is back in autocommit and the next write is
    // stored.
    EXPECT_FALSE(connection->in_transaction());
    ASSERT_TRUE(connection->run_procedure(note_save("after the failures", ""), failure, reason))
        << text_of(reason);
    EXPECT_EQ(stored_notes("after the failures"), 1);
}

TEST_F(GatewayProcedures, FailedCommitIsReportedAndRolledBack) {
    auto connection = connect_as(test_environment().medical);
    QString reason;
    ASSERT_TRUE(
        connection->run_procedure(note_save("first of a later code", "", "code-2"), failure, reason));
    // Inside a transaction the unique code is checked only at commit.
    ASSERT_TRUE(connection->start_transaction(reason));
    connection->execute(note_save("second of a later code", "", "code-2"));
    // Inside an explicit transaction the deferred duplicate is caught only here. The commit
    // reports it with its own prefix, rolls everything back and leaves the transaction.
    EXPECT_FALSE(connection->commit_transaction(reason));
    EXPECT_TRUE(reason.startsWith("Unable to commit the transactaion.\r\nError: "))
        << text_of(reason);
    EXPECT_TRUE(reason.contains("duplicate key")) << text_of(reason);
    EXPECT_EQ(stored_notes("second of a later code"), 0);
    EXPECT_FALSE(connection->in_transaction());

    // Back in autocommit: a write is there for everyone as soon as it returns.
    connection->execute(note_save("after the failed commit", ""));
    EXPECT_EQ(stored_notes("after the failed commit"), 1);
}

// Outside a transaction every call stands alone: a read sees what others committed a moment
// ago. Inside one nothing is seen by others until the commit, and a rollback leaves nothing.
TEST_F(GatewayProcedures, TransactionsAreExplicitAndEverythingElseCommitsAtOnce) {
    auto writer = connect_as(test_environment().medical);
    auto reader = connect_as(test_environment().medical);
    // Counts through the given connection, so each side's own view is measured.
    const auto count_seen_by = [](gateway_connection& connection, const QString& note) {
        return connection
            .execute(procedure_call("gateway_test.sp_note_count").text(note))
            .value(0, 0)
            .toInt();
    };

    EXPECT_EQ(count_seen_by(*reader, "shared at once"), 0);
    writer->execute(note_save("shared at once", ""));
    EXPECT_EQ(count_seen_by(*reader, "shared at once"), 1);

    QString reason;
    ASSERT_TRUE(writer->start_transaction(reason)) << text_of(reason);
    writer->execute(note_save("inside a transaction", ""));
    writer->execute(note_save("inside a transaction", ""));
    // The writer sees its two uncommitted rows; the reader sees none.
    EXPECT_EQ(count_seen_by(*writer, "inside a transaction"), 2);
    EXPECT_EQ(count_seen_by(*reader, "inside a transaction"), 0);
    writer->rollback_transaction();
    EXPECT_EQ(stored_notes("inside a transaction"), 0);

    ASSERT_TRUE(writer->start_transaction(reason)) << text_of(reason);
    writer->execute(note_save("committed together", ""));
    EXPECT_EQ(count_seen_by(*reader, "committed together"), 0);
    ASSERT_TRUE(writer->commit_transaction(reason)) << text_of(reason);
    EXPECT_EQ(count_seen_by(*reader, "committed together"), 1);

    // A failed statement inside the transaction: the caller rolls back, and the connection
    // is back in autocommit for the next call.
    ASSERT_TRUE(writer->start_transaction(reason)) << text_of(reason);
    writer->execute(note_save("before a failure", ""));
    // Unlike run_procedure, execute throws on a server error; the caller must roll back itself.
    EXPECT_THROW(writer->execute(procedure_call("gateway_test.sp_note_save_failing").text("x")),
                 odbc_error);
    writer->rollback_transaction();
    writer->execute(note_save("after a rollback", ""));
    EXPECT_EQ(stored_notes("before a failure"), 0);
    // The rollback also undid the write made before the failure, while the write after it
    // committed at once.
    EXPECT_EQ(count_seen_by(*reader, "after a rollback"), 1);
}

// Binary values travel bound, whole and unchanged, at every size a payload comes in: one
// statement in autocommit and the binary statement of a transaction alike.
TEST_F(GatewayProcedures, BinaryValuesRoundTripAtEverySize) {
    auto connection = connect_as(test_environment().medical);
    // A mixed byte pattern rather than a constant fill, with 7 bytes over 3 MB so the size is not
    // a round multiple.
    QByteArray megabytes(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype index = 0; index < megabytes.size(); ++index)
        megabytes[index] = char((index * 131 + index / 251) & 0xff);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"no bytes", QByteArray("")},
        {"one zero byte", QByteArray(1, '\0')},
        {"one byte", QByteArray(1, '\xff')},
        {"50 KB", megabytes.left(50 * 1024)},
        {"3 MB", megabytes},
    };
    const auto read_back = [&](int note_id) {
        result_set result;
        QString reason;
        EXPECT_TRUE(connection->open_query(
            procedure_call("gateway_test.sp_note_select_image").integer(note_id), result,
            unable_to("read the image"), reason))
            << text_of(reason);
        return result.value(0, "image");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        result_set outputs;
        // The bytes go bound as a parameter of a single statement in autocommit.
        ASSERT_TRUE(connection->run_procedure(
            procedure_call("gateway_test.sp_note_save_with_image")
                .text("bytes alone")
                .bytes(c.bytes)
                .output("@str_result", sql_type::text)
                .output("@note_id", sql_type::integer),
            failure, reason, {}, &outputs))
            << text_of(reason);
        const QVariant alone = read_back(outputs.value(0, "note_id").toInt());
        EXPECT_FALSE(alone.isNull());
        EXPECT_EQ(alone.toByteArray(), c.bytes);

        // The same bytes go through the binary statement that follows the note in one transaction.
        ASSERT_TRUE(connection->run_procedure(note_save("bytes after", ""), failure, reason,
                                              image(c.bytes), &outputs))
            << text_of(reason);
        const QVariant after = read_back(outputs.value(0, "note_id").toInt());
        EXPECT_FALSE(after.isNull());
        EXPECT_EQ(after.toByteArray(), c.bytes);
    }
}

TEST_F(GatewayProcedures, RefusedRightIsRecognisedAsPermission) {
    const procedure_call call("gateway_test.sp_medical_only");
    QString reason;
    result_set result;
    // EXECUTE was revoked from PUBLIC and granted only to the medical role, so the sysadmin call
    // is refused. The reason is recognised as a permission refusal.
    EXPECT_FALSE(connect_as(test_environment().sysadmin)
                     ->open_query(call, result, unable_to("load it"), reason));
    EXPECT_TRUE(reason.startsWith("Unable to load it.\r\nReason: ")) << text_of(reason);
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);

    EXPECT_TRUE(connect_as(test_environment().medical)
                    ->open_query(call, result, unable_to("load it"), reason));
    EXPECT_EQ(result.value(0, 0).toInt(), 1);
}

TEST(Gateway, ServerClockDateFormatAndSize) {
    auto connection = connect_as(test_environment().office);
    QDateTime now;
    QString reason;
    ASSERT_TRUE(connection->server_time(now, reason)) << text_of(reason);
    // The server's clock must be within a minute of the local one.
    EXPECT_LT(qAbs(now.secsTo(QDateTime::currentDateTime())), 60);

    // The format call is made before the size query, as the data module's own sequence also does.
    connection->execute(sp_general_set_sql_format_call());
    result_set result;
    ASSERT_TRUE(
        connection->open_query(sp_spaceused_call(), result, unable_to("read the size"), reason));
    const QString size = result.value(0, "database_size").toString();
    // The size must read as digits, a point, two decimals and " MB", which
    // database_space_percentage then turns into a positive value.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\d MB$").match(size).hasMatch()) << text_of(size);
    EXPECT_GT(database_space_percentage(size), 0.0f);
    ASSERT_TRUE(
        connection->open_query(sp_general_check_msde_call(), result, unable_to("check"), reason));
    EXPECT_EQ(result.value(0, 0).toInt(), 0);
}

namespace {

class DataModuleSession : public ::testing::Test {
protected:
    // Each test gets a new temporary folder and log, and the log is closed before the folder is
    // deleted.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        logs = std::make_unique<Tlogs>(folder.filePath("Quillchartd.log"));
    }

    std::unique_ptr<TDataModule1>
    data_module(application_kind_code kind = application_kind_code::doctordesk) {
        auto module = std::make_unique<TDataModule1>(logs.get());
        module->cfg.database = test_environment().dsn;
        module->cfg.application_kind = kind;
        // Every statement text the module sends is appended to statements, so the tests can check
        // order and content.
        module->Database1.statement_trace = [this](const QString& text) { statements << text; };
        return module;
    }

    TRecorded_messages shown; // outlives the modules, whose closing may show a notice
    QTemporaryDir folder;
    std::unique_ptr<Tlogs> logs;
    QStringList statements;
};

} // namespace

// A successful connect sends the schema version, sql format, audit log and self-information calls
// in that order, then loads the user and copies its id and login into cfg.
TEST_F(DataModuleSession, SessionWritesItsAuditRowsAndLoadsTheUser) {
    const TestLogin login = new_login("qc_gw_session", server::generate_password());
    auto module = data_module();
    QString reason;
    ASSERT_TRUE(module->connect_user(login.login, login.password, reason)) << text_of(reason);
    EXPECT_EQ(module->user.last_name, "Lee");
    EXPECT_EQ(module->user.user_type, 2);
    EXPECT_EQ(module->user.initials(), "AL");
    EXPECT_EQ(module->cfg.user_id, module->user.user_id);
    EXPECT_EQ(module->cfg.user_name, login.login);
    // An audit row reads type, text and a third field joined by "|".
    EXPECT_EQ(audit_rows(login.login), QStringList{"1|user logged in|"});
    EXPECT_TRUE(shown.shown.empty()) << "the size check stops quietly on this server";
    EXPECT_EQ(
        statements.mid(0, 4),
        QStringList({"exec sp_general_schema_version", "EXEC sp_general_set_sql_format",
                     "exec sp_logs_save '', 1, 'user logged in'", "exec sp_user_get_self_info"}));
    EXPECT_TRUE(statements.contains("exec sp_general_check_msde"));
    EXPECT_FALSE(statements.contains("exec sp_spaceused"));

    const auto logged = superuser()->query("SELECT abs(extract(epoch FROM localtimestamp - "
                                           "log_date_time)) < 60 FROM quillchart.table_logs "
                                           "WHERE login_name = $1",
                                           {login.login});
    // The server returns a boolean as "t"; the login row's time is within 60 s of the server's
    // clock.
    EXPECT_EQ(logged[0][0], "t");

    // Ending the module ends the session and adds the logout audit row.
    module.reset();
    EXPECT_EQ(audit_rows(login.login), QStringList({"1|user logged in|", "1|user logged out|"}));
}

TEST_F(DataModuleSession, FailedLoginsGiveTheReasonsTheLogonClassifies) {
    auto module = data_module(application_kind_code::admintool);
    QString reason;
    // A wrong password gives a reason holding all three fragments the logon looks for, and leaves
    // no connection.
    EXPECT_FALSE(
        module->connect_user(test_environment().medical.login, "not-the-password", reason));
    EXPECT_TRUE(reason.contains("Access denied")) << text_of(reason);
    EXPECT_TRUE(reason.contains("Login fail")) << text_of(reason);
    EXPECT_TRUE(reason.contains("password authentication failed")) << text_of(reason);
    EXPECT_FALSE(module->Database1.connected());

    // A login without a row of its own opens a session that ends at once.
    const TestLogin stray = new_login("qc_gw_no_row", server::generate_password(), false);
    // A login without a users row connects, writes its login audit row, is refused and disconnects
    // again, leaving both audit rows.
    EXPECT_FALSE(module->connect_user(stray.login, stray.password, reason));
    EXPECT_EQ(reason, "user not found in the users table.");
    EXPECT_FALSE(module->Database1.connected());
    EXPECT_EQ(audit_rows(stray.login), QStringList({"1|user logged in|", "1|user logged out|"}));

    const QString log = QString::fromUtf8(test::read_file(folder.filePath("Quillchartd.log")));
    // The local log records the failure as log type 0 with the reason.
    EXPECT_TRUE(log.contains("log type: 0\r\nlog info: Cannot logon.\r\nMessage: \r\nuser not "
                             "found in the users table."))
        << text_of(log);
}

// Whatever a user types as a password reaches the server as typed, connection-string
// characters and all.
TEST_F(DataModuleSession, PasswordsWithConnectionStringCharactersLogIn) {
    // Semicolons, braces, padding spaces and non-BMP characters must all reach the server
    // unchanged.
    for (const QString& password : {QStringLiteral("semi;}brace{x"), QStringLiteral(" padded; "),
                                    QString::fromUtf8("üüü€€€😀😀")}) {
        const TestLogin login = new_login("qc_gw_typed_password", password);
        auto module = data_module(application_kind_code::admintool);
        QString reason;
        EXPECT_TRUE(module->connect_user(login.login, password, reason))
            << text_of(password) << ": " << text_of(reason);
    }
}

TEST_F(DataModuleSession, SelfInformationWithAndWithoutSignature) {
    const TestLogin login = new_login("qc_gw_self", server::generate_password());
    auto module = data_module(application_kind_code::admintool);
    QString reason;
    ASSERT_TRUE(module->connect_user(login.login, login.password, reason)) << text_of(reason);

    TUser& user = module->user;
    user.phone = "555-0101";
    user.fax = "O'Lee's fax: 555;0102";
    user.addr_street_number = "'); drop table table_users; --";
    user.addr_apt = "";
    user.addr_city = QString::fromUtf8("Zürich");
    user.addr_state = "a:b";
    user.addr_postal_code = "';";
    user.e_mail = "ann@example.com";
    user.dea = "AB1234563";
    // Cleared so that the indexes below count only the statements of this save.
    statements.clear();
    ASSERT_TRUE(user.save_self_information(module->Database1, reason)) << text_of(reason);
    ASSERT_EQ(statements.size(), 1);
    // Values go as quoted literals with every quote doubled, so the text that looks like SQL stays
    // inside one literal.
    EXPECT_TRUE(statements[0].startsWith(
        "exec sp_user_set_self_information '555-0101', 'O''Lee''s fax: 555;0102', "
        "'''); drop table table_users; --'"))
        << text_of(statements[0]);

    TUser loaded;
    ASSERT_TRUE(loaded.load_self(module->Database1, reason)) << text_of(reason);
    for (const auto& [mine, theirs] : {std::pair{&user.phone, &loaded.phone},
                                       {&user.fax, &loaded.fax},
                                       {&user.addr_street_number, &loaded.addr_street_number},
                                       {&user.addr_apt, &loaded.addr_apt},
                                       {&user.addr_city, &loaded.addr_city},
                                       {&user.addr_state, &loaded.addr_state},
                                       {&user.addr_postal_code, &loaded.addr_postal_code},
                                       {&user.e_mail, &loaded.e_mail},
                                       {&user.dea, &loaded.dea}})
        EXPECT_EQ(*theirs, *mine);
    EXPECT_TRUE(loaded.signature.isEmpty());

    QByteArray signature;
    for (int index = 0; index < 50 * 1024; ++index)
        signature.append(char(index * 7));
    user.signature = signature;
    statements.clear();
    ASSERT_TRUE(user.save_self_information(module->Database1, reason)) << text_of(reason);
    // A non-empty signature adds a second statement carrying the bytes as a hex literal.
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[1],
              "exec sp_user_set_self_information_image " + to_hex_literal(signature));
    ASSERT_TRUE(loaded.load_self(module->Database1, reason));
    EXPECT_EQ(loaded.signature, signature);

    // Saving without a signature sends no image statement and keeps the stored one.
    user.signature.clear();
    user.phone = "555-0199";
    statements.clear();
    ASSERT_TRUE(user.save_self_information(module->Database1, reason));
    EXPECT_EQ(statements.size(), 1);
    ASSERT_TRUE(loaded.load_self(module->Database1, reason));
    EXPECT_EQ(loaded.phone, "555-0199");
    EXPECT_EQ(loaded.signature, signature);
}

// A password is never written anywhere: not in the local log, not in a statement, not in
// the server's log or a driver log, whether the login failed or worked.
TEST_F(DataModuleSession, CanaryPasswordAppearsInNoLog) {
    // A random suffix makes the password unique to this run, so any hit in a log comes from this
    // test.
    const QString canary = QStringLiteral("Canary7f3Q") + server::generate_password(10);
    const TestLogin login = new_login("qc_gw_canary", canary);
    QStringList reasons;
    {
        auto module = data_module();
        QString reason;
        // One failure uses the canary against another login; the next uses a wrong password that
        // starts with the canary.
        EXPECT_FALSE(module->connect_user(test_environment().medical.login, canary, reason));
        reasons << reason;
        EXPECT_FALSE(module->connect_user(login.login, canary + "x", reason));
        reasons << reason;
        ASSERT_TRUE(module->connect_user(login.login, canary, reason)) << text_of(reason);
        ASSERT_TRUE(module->user.save_self_information(module->Database1, reason))
            << text_of(reason);
        logs->write_log("after the session's work", log_type::note);
    }
    // The module is destroyed at the closing brace above, so its session has ended before the
    // reasons, statements and files are checked.
    EXPECT_FALSE(reasons.join('\n').contains(canary));
    EXPECT_FALSE(statements.join('\n').contains(canary));

    QStringList files{folder.filePath("Quillchartd.log"),
                      server::LocalCluster(test_environment().data_dir).log_file()};
    // Driver log files may lie in either temporary folder under these names.
    for (const QString& temp : {QDir::tempPath(), QStringLiteral("/tmp")})
        for (const QFileInfo& file :
             QDir(temp).entryInfoList({"psqlodbc_*.log", "mylog_*.log"}, QDir::Files))
            files << file.filePath();
    int read = 0;
    for (const QString& file : files) {
        const QByteArray content = test::read_file(file);
        read += content.isEmpty() ? 0 : 1;
        EXPECT_FALSE(content.contains(canary.toUtf8())) << text_of(file);
    }
    // At least one file must have content, so the check cannot pass by reading nothing.
    EXPECT_GE(read, 1);
}
