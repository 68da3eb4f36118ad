// A server of its own for the practice's network and for backups: these tests restart and
// replace its database, so they never touch the test run's shared server.
#include "server/database_admin.h"
#include "server/practice_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillchart::server;

namespace {

// A single private cluster is built once for the whole suite and shared through static members by
// every TEST_F below. Its server keeps running until the suite ends.
class PracticeServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The temporary folder is removed when it is deleted at teardown. Mode 0711 lets other
        // users pass through the folder but not list it.
        folder = new QTemporaryDir(QStringLiteral("/tmp/qc-practice-XXXXXX"));
        ::chmod(QFile::encodeName(folder->path()).constData(), 0711);
        cluster = new LocalCluster(folder->path() + QStringLiteral("/data"));
        // Once the cluster exists, the certificate is set up and the database created. upgrade
        // then builds the schema, and a single medical login is added with the fixture's fixed
        // password.
        cluster->create(0);
        ensure_server_certificate(*cluster);
        create_database(*cluster);
        auto database = cluster->connect_superuser(cluster->database());
        upgrade(*database);
        add_user(*database, {QStringLiteral("qc_practice_doc"), UserKind::medical_staff,
                             QStringLiteral("Pia"), QStringLiteral("Doc"), password});
    }
    // The server is stopped before its folder, which holds the data directory, is deleted.
    static void TearDownTestSuite() {
        cluster->stop();
        delete cluster;
        delete folder;
    }
    static std::unique_ptr<PgSession> superuser() {
        return cluster->connect_superuser(cluster->database());
    }
    // Connects over TCP to the fixture's cluster, so the host rules that open_to_network and
    // close_to_network write apply to it.
    static std::unique_ptr<PgSession> doctor_over_tcp() {
        return std::make_unique<PgSession>(QStringLiteral("127.0.0.1"), cluster->port(),
                                           QStringLiteral("qc_practice_doc"),
                                           cluster->database(), password);
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline LocalCluster* cluster = nullptr;
    static inline const QString password = QStringLiteral("Practice-pw-123");
};

// PGSSLMODE for the connections made inside one scope.
struct ssl_mode {
    // The variable is set for the scope and unset on leaving it; any value it had before is not
    // restored.
    explicit ssl_mode(const char* mode) { qputenv("PGSSLMODE", mode); }
    ~ssl_mode() { qunsetenv("PGSSLMODE"); }
};

} // namespace

// Each pair must be refused: a wildcard address, a host name, the whole address space, a network
// without a prefix, a /33 prefix and an IPv6 network.
TEST(PracticeNetwork, RefusesAddressesAndNetworksThatAreNotOnePractice) {
    for (const auto& [address, network] : std::vector<std::pair<const char*, const char*>>{
             {"0.0.0.0", "192.168.1.0/24"},
             {"server.local", "192.168.1.0/24"},
             {"192.168.1.10", "0.0.0.0/0"},
             {"192.168.1.10", "192.168.1.0"},
             {"192.168.1.10", "192.168.1.0/33"},
             {"192.168.1.10", "fd00::/64"}})
        EXPECT_THROW(check_network_request(QLatin1String(address), QLatin1String(network)), AdminError)
            << address << " " << network;
    EXPECT_NO_THROW(check_network_request(QStringLiteral("192.168.1.10"), QStringLiteral("192.168.1.0/24")));
    const QString rules = host_rules(QStringLiteral("quillchart_dba"), QStringLiteral("192.168.1.7/24"));
    EXPECT_EQ(rules.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1),
              (QStringList{QStringLiteral("hostssl all quillchart_dba 192.168.1.0/24 reject"),
                           QStringLiteral("hostssl all all 192.168.1.0/24 scram-sha-256"),
                           QStringLiteral("hostnossl all all 192.168.1.0/24 reject")}));
}

TEST_F(PracticeServer, OpenedToANetworkItSpeaksTlsAndClosedItDoesNot) {
    open_to_network(*cluster, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1/32"));
    {
        ssl_mode required("require");
        auto doctor = doctor_over_tcp();
        // pg_stat_ssl for the doctor's own backend must show TLS in use.
        EXPECT_EQ(doctor->query(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"))[0][0],
                  QStringLiteral("t"));
        EXPECT_THROW(PgSession(QStringLiteral("127.0.0.1"), cluster->port(), cluster->superuser(),
                               cluster->database(), QStringLiteral("anything")),
                     PgError);
    }
    // Once the server is closed to the network, a connection that requires TLS fails. The same
    // doctor still connects on loopback without requiring it.
    close_to_network(*cluster);
    {
        ssl_mode required("require");
        EXPECT_THROW(doctor_over_tcp(), PgError);
    }
    EXPECT_NO_THROW(doctor_over_tcp());
    EXPECT_TRUE(audit(*superuser()).isEmpty());
}

TEST_F(PracticeServer, EncryptedBackupVerifiesAndRestoresWhatWasThere) {
    auto database = superuser();
    database->execute(QStringLiteral("SET ROLE quillchart_owner; "
                                     "SELECT quillchart.sp_logs_save('B1', 1, 'before the backup'); "
                                     "RESET ROLE"));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("practice.qcb"));
    const QByteArray passphrase = "correct horse battery";
    QStringList steps;
    // Each progress step is collected; the backup must report at least one.
    backup_database(*cluster, file, passphrase, [&](const QString& step) { steps << step; });
    EXPECT_TRUE(is_encrypted_backup(file));
    EXPECT_FALSE(steps.isEmpty());
    // The backup file must not be readable by group or others.
    QFile::Permissions permissions = QFile(file).permissions();
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther));

    const BackupCheck check = verify_backup(file, passphrase, cluster, {});
    EXPECT_TRUE(check.audit_chain_whole) << check.audit_chain.toStdString();
    EXPECT_TRUE(check.differences.isEmpty()) << check.differences.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(check.row_counts.value(QStringLiteral("table_logs")), 1);
    EXPECT_EQ(check.row_counts.value(QStringLiteral("table_users")), 1);

    // A wrong passphrase and a changed byte are both refused.
    EXPECT_THROW(verify_backup(file, QByteArray("wrong horse battery"), nullptr, {}), AdminError);
    {
        // Flips the lowest bit of the byte in the middle of the file.
        QFile changed(file);
        ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
        changed.seek(changed.size() / 2);
        const char byte = changed.read(1)[0];
        changed.seek(changed.size() / 2);
        changed.write(QByteArray(1, char(byte ^ 0x01)));
    }
    EXPECT_THROW(verify_backup(file, passphrase, nullptr, {}), AdminError);

    // A backup made again, a row added after it; restoring brings the database back.
    backup_database(*cluster, file, passphrase, {});
    database->execute(QStringLiteral("SET ROLE quillchart_owner; "
                                     "SELECT quillchart.sp_logs_save('B1', 1, 'after the backup'); "
                                     "RESET ROLE"));
    // The session is closed before the restore, so this test holds no connection to the database
    // being replaced.
    database.reset();
    // The restore returns the name of the former database. The former database still holds the row
    // added after the backup, while the restored one does not.
    const QString former = restore_database(*cluster, file, passphrase, {});
    database = superuser();
    upgrade(*database);
    EXPECT_EQ(database->query(QStringLiteral("SELECT count(*) FROM quillchart.table_logs "
                                             "WHERE log_info = 'after the backup'"))[0][0],
              QStringLiteral("0"));
    EXPECT_TRUE(verify_audit_chain(*database).whole);
    EXPECT_TRUE(audit(*database).isEmpty()) << audit(*database).join(QLatin1Char('\n')).toStdString();
    EXPECT_NO_THROW(doctor_over_tcp());
    auto kept = cluster->connect_superuser(former);
    EXPECT_EQ(kept->query(QStringLiteral("SELECT count(*) FROM quillchart.table_logs "
                                         "WHERE log_info = 'after the backup'"))[0][0],
              QStringLiteral("1"));
}
