// Losing the server: its backend terminated, the server stopped and started again. These
// tests stop the shared server and change its settings, so they run alone.
#include "common/datamodule_unit.h"
#include "common/messages_unit.h"
#include "gateway_test_support.h"
#include "test_files.h"

#include <QFile>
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

// Each test gets a fresh log file in its own temporary folder and a data module pointed at the
// shared test database; the feedback callbacks record every notice as "kind:text" in notices, so a
// test can compare the exact sequence the user would see.
class LostLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        log_feedback feedback;
        feedback.show_connecting = [this](const QString& text) { notices << "connecting:" + text; };
        feedback.hide_connecting = [this] { notices << "hidden"; };
        feedback.show_information = [this](const QString& text) {
            notices << "information:" + text;
        };
        feedback.show_warning = [this](const QString& text) { notices << "warning:" + text; };
        // The module keeps the raw pointer from logs.get(), so logs must outlive it; module is
        // declared after logs and is therefore destroyed first.
        logs = std::make_unique<Tlogs>(folder.filePath("Quillchartd.log"), feedback);
        module = std::make_unique<TDataModule1>(logs.get());
        module->cfg.database = test_environment().dsn;
    }

    // TearDown runs even after a failed assertion, so a test that stopped the cluster cannot leave
    // it down.
    void TearDown() override {
        // Whatever happened, the next test finds the server running.
        server::LocalCluster(test_environment().data_dir).start();
    }

    // One gateway operation, logged as a window logs its failure.
    QString failing_operation() {
        // Each call writes exactly one error entry, which is why the tests count "--log--" markers
        // to tell these entries apart from the watcher's own.
        TUser probe;
        QString reason;
        EXPECT_FALSE(probe.load_self(module->Database1, reason));
        logs->write_log(reason, log_type::error);
        return reason;
    }

    // The same call as failing_operation, but it neither expects failure nor logs, so it can
    // confirm that the link works again.
    bool operation_works() {
        TUser probe;
        QString reason;
        return probe.load_self(module->Database1, reason);
    }

    QString log_text() const {
        return QString::fromUtf8(test::read_file(folder.filePath("Quillchartd.log")));
    }

    // Killing the login's server processes breaks only that session while the server keeps
    // running, which is the lighter of the two lost-link cases.
    void terminate_backends_of(const QString& login) {
        superuser()->query(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1", {login});
    }

    TRecorded_messages shown; // outlives the module, whose closing may show a notice
    QTemporaryDir folder;
    QStringList notices;
    std::unique_ptr<Tlogs> logs;
    std::unique_ptr<TDataModule1> module;
};

} // namespace

// The first operation after the kill still fails; the watcher reconnects behind it, and the user
// is told to retry.
TEST_F(LostLink, TerminatedBackendIsReconnectedWithoutALogoutRow) {
    const TestLogin login = new_login("qc_gw_terminated", server::generate_password());
    QString reason;
    ASSERT_TRUE(module->connect_user(login.login, login.password, reason)) << text_of(reason);
    watch_for_lost_link(*logs, module->Database1);

    terminate_backends_of(login.login);
    const QString error = failing_operation();
    EXPECT_TRUE(error.startsWith("Cannot get the user information\r\nCommunication link failure: "))
        << text_of(error);

    EXPECT_EQ(notices, QStringList({"connecting:Reconnecting to database ...", "hidden",
                                    "information:You have been reconnected to the server.\r\n"
                                    "Please try again after the next message."}));
    // The reconnect logs in a second time without writing a logout row for the broken session.
    EXPECT_EQ(audit_rows(login.login), QStringList({"1|user logged in|", "1|user logged in|"}));
    // The single entry is the operation's error, so a successful reconnect adds nothing to the
    // log.
    EXPECT_EQ(log_text().count("--log--"), 1) << text_of(log_text());
    EXPECT_TRUE(operation_works());

    // Destroying the module closes the connection, and only that writes the logout row.
    module.reset();
    EXPECT_EQ(audit_rows(login.login).last(), "1|user logged out|");
}

TEST_F(LostLink, StoppedServerIsReconnectedOnceItIsBack) {
    const TestLogin login = new_login("qc_gw_restarted", server::generate_password());
    QString reason;
    ASSERT_TRUE(module->connect_user(login.login, login.password, reason)) << text_of(reason);
    watch_for_lost_link(*logs, module->Database1);

    server::LocalCluster cluster(test_environment().data_dir);
    cluster.stop();
    EXPECT_TRUE(failing_operation().contains("Communication link failure"));
    EXPECT_TRUE(notices.contains("warning:Unable to reconnect to the database."))
        << text_of(notices.join('\n'));
    const QString log = log_text();
    // One entry comes from failing_operation and the other is the watcher's type-1 warning about
    // the failed reconnect.
    EXPECT_EQ(log.count("--log--"), 2);
    EXPECT_TRUE(
        log.contains("log type: 1\r\nlog info: Unable to reconnect to the database.\r\nReason: "))
        << text_of(log);

    // The failed reconnect left the connection closed; that too is taken for a lost link.
    notices.clear();
    // Here the error is the closed-connection text rather than a link failure, and the watcher
    // still treats it as a lost link.
    const QString closed = failing_operation();
    EXPECT_TRUE(closed.contains(closed_database_text)) << text_of(closed);
    EXPECT_TRUE(notices.contains("warning:Unable to reconnect to the database."));

    cluster.start();
    notices.clear();
    // This operation still fails on the dead connection; only the reconnect it triggers finds the
    // restarted server.
    failing_operation();
    EXPECT_TRUE(notices.contains("information:You have been reconnected to the server.\r\n"
                                 "Please try again after the next message."))
        << text_of(notices.join('\n'));
    EXPECT_TRUE(operation_works());
    // Failed reconnect attempts add no audit rows, so the count stays at the first login plus one
    // successful reconnect.
    EXPECT_EQ(audit_rows(login.login), QStringList({"1|user logged in|", "1|user logged in|"}));
}

// Without watch_for_lost_link the same failure shows no notice and never logs in again.
TEST_F(LostLink, ProgramsThatDoNotWatchNeverReconnect) {
    const TestLogin login = new_login("qc_gw_unwatched", server::generate_password());
    QString reason;
    ASSERT_TRUE(module->connect_user(login.login, login.password, reason)) << text_of(reason);
    terminate_backends_of(login.login);
    EXPECT_TRUE(failing_operation().contains("Communication link failure"));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(audit_rows(login.login), QStringList{"1|user logged in|"});
}

// Both change what every connection sees, so they run here, alone.
TEST_F(LostLink, HostRulesAndUnknownSchemaRefuseTheConnect) {
    const TestLogin login = new_login("qc_gw_refused", server::generate_password());
    const QString rules =
        server::LocalCluster(test_environment().data_dir).cluster_dir() + "/pg_hba.conf";
    const QByteArray original = test::read_file(rules);
    ASSERT_FALSE(original.isEmpty());
    const auto write_rules = [&rules](const QByteArray& content) {
        QFile file(rules);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        superuser()->query("SELECT pg_reload_conf()");
    };
    // The reject line is placed before the original rules because the server applies the first
    // matching line.
    write_rules("host all " + login.login.toUtf8() + " 127.0.0.1/32 reject\n" + original);
    QString reason;
    const bool connected = module->connect_user(login.login, login.password, reason);
    // The rules are restored before any expectation is checked, so a failing check cannot leave
    // this login locked out for later tests.
    write_rules(original);
    EXPECT_FALSE(connected);
    EXPECT_TRUE(reason.contains("is not allowed to connect")) << text_of(reason);

    auto database = superuser();
    // A schema version 1000 above the client's makes the database look newer than this program
    // supports.
    database->execute(
        QStringLiteral(
            "INSERT INTO quillchart.schema_version (version, name) VALUES (%1, 'future')")
            .arg(client_schema_version + 1000));
    const bool connected_to_future = module->connect_user(login.login, login.password, reason);
    database->execute("DELETE FROM quillchart.schema_version WHERE name = 'future'");
    EXPECT_FALSE(connected_to_future);
    EXPECT_TRUE(reason.startsWith("The database is newer")) << text_of(reason);
    // Neither refused connect leaves an audit row.
    EXPECT_TRUE(audit_rows(login.login).isEmpty());
    // The final connect confirms that both changes were undone.
    EXPECT_TRUE(module->connect_user(login.login, login.password, reason)) << text_of(reason);
}
