// fileimportsvc against a database server of its own that is stopped in the middle of a
// batch and started again: the service keeps the files it could not store, and carries on
// once the server is back. The test run's shared server is never stopped.
#include "common/encryption_unit.h"
#include "fileimportsvc/impo_files_unit.h"
#include "server/local_cluster.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/stat.h>

using namespace quillchart;

namespace {

// Builds the password from a random 64-bit number written in base 36 inside fixed text, so each
// call gives a new value and the admin and office logins get different passwords.
QString random_password() {
    return QStringLiteral("Stop-%1-pw").arg(QRandomGenerator::global()->generate64(), 0, 36);
}

// A server made, stopped and started with quillchart-db, as an administrator would. Its data
// source is written to an odbc.ini of its own; the drivers are the test run's (ODBCSYSINI).
class PrivateServer {
public:
    // The data source name goes into the private odbc.ini, and the test's impo_file.ini uses it as
    // database_name, so the service reaches this server and not the shared one.
    static inline const QString dsn = QStringLiteral("quillchart_stop");
    static inline const QString office_login = QStringLiteral("qc_stop_office");

    // The destructor's stop runs before the members are destroyed, so the server is stopped before
    // the temporary folder holding its data is removed.
    PrivateServer() : folder_(QStringLiteral("/tmp/qc-svcstop-XXXXXX")) {
        // The server account (postgres, when the tests run as root) must reach the data folder.
        ::chmod(QFile::encodeName(folder_.path()).constData(), 0711);
        // The copy keeps every inherited variable, including ODBCSYSINI for the drivers; only
        // ODBCINI is pointed at the private file. The service later starts from this same
        // environment.
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("ODBCINI"), odbc_ini());
        // Creates the odbc.ini empty, truncating it if present, so the file exists before the
        // first tool run.
        QFile(odbc_ini()).open(QIODevice::WriteOnly);
    }
    ~PrivateServer() { run({QStringLiteral("stop")}); }

    QString odbc_ini() const { return folder_.filePath(QStringLiteral("odbc.ini")); }
    QString data_dir() const { return folder_.filePath(QStringLiteral("data")); }
    const QProcessEnvironment& environment() const { return env_; }

    // The server, its schema and an office login for the service; the failure's output.
    QString create() {
        // Returns the tool's output as soon as a step fails and an empty string when both succeed,
        // which is what the caller tests with isEmpty. The admin password travels in the
        // environment, not in the arguments.
        if (!run({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--dsn"), dsn,
                  QStringLiteral("--admin-login"), QStringLiteral("qc_stop_admin"),
                  QStringLiteral("init")},
                 random_password()))
            return output_;
        if (!run({QStringLiteral("add-user"), QStringLiteral("--login"), office_login,
                  QStringLiteral("--kind"), QStringLiteral("4"), QStringLiteral("--last-name"),
                  QStringLiteral("Stop"), QStringLiteral("--first-name"), QStringLiteral("Office")},
                 office_password))
            return output_;
        return {};
    }
    bool stop() { return run({QStringLiteral("stop")}); }
    bool start() { return run({QStringLiteral("start")}); }
    const QString& output() const { return output_; }

    const QString office_password = random_password();

private:
    // Each run copies the environment and adds QUILLCHART_ADMIN_PASSWORD only for a non-empty
    // password. The two prepends give "--data-dir <data>" ahead of the caller's arguments. Success
    // needs the tool to finish within 120 s, exit normally and return code 0. output_ is replaced
    // on every call, failed or not.
    bool run(QStringList arguments, const QString& password = {}) {
        QProcess tool;
        QProcessEnvironment env = env_;
        if (!password.isEmpty())
            env.insert(QStringLiteral("QUILLCHART_ADMIN_PASSWORD"), password);
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        arguments.prepend(data_dir());
        arguments.prepend(QStringLiteral("--data-dir"));
        tool.start(QStringLiteral(QC_QUILLCHART_DB), arguments);
        const bool finished = tool.waitForFinished(120000);
        output_ = QString::fromLocal8Bit(tool.readAll());
        return finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    QTemporaryDir folder_;
    QProcessEnvironment env_;
    QString output_;
};

// ASSERT_TRUE inside a void helper returns from the helper only; the test goes on, with the
// failure recorded.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The index prefix makes every file's bytes different. For index 7 and size 150707 the result is
// "7-" followed by 150705 random bytes; bytes are appended one at a time, so the size is exact
// unless the prefix alone is longer.
QByteArray random_bytes(int index, int size) {
    QByteArray bytes = QByteArray::number(index) + '-';
    while (bytes.size() < size)
        bytes.append(char(QRandomGenerator::global()->bounded(256)));
    return bytes;
}

// Waits up to timeout_ms for the condition; true when it held.
template <typename Condition> bool wait_for(Condition condition, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

// A batch of 120 files; the server is stopped three times while it is under way. Each time
// the service logs the failure and no file leaves the folder until the server is back; in
// the end every file is stored exactly once with its bytes and none is left.
TEST(ServerStop, TheServiceKeepsItsFilesWhileTheServerIsAwayAndCarriesOnAfterwards) {
    PrivateServer server;
    const QString failure = server.create();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // max_file_size is above the largest file written below (150000 + 101 × 119 = 162019 bytes),
    // so no file is refused for its size. The password goes in encrypted with the class's default
    // key.
    write_bytes(dir.filePath(QStringLiteral("impo_file.ini")),
                QStringLiteral("[cfg]\nsource_folder=%1\nuser_name=%2\npassword=%3\n"
                               "file_PDF=1\nfile_JPG=1\nfile_RTF=1\nchecking_time=1\n"
                               "wait_time=0\nstable_time=0\nmax_file_size=1000000\n"
                               "database_name=%4\n")
                    .arg(folder, PrivateServer::office_login,
                         TWrenEncryption(Timpo_files_CFG::default_encryption_key)
                             .encrypt(server.office_password),
                         PrivateServer::dsn)
                    .toUtf8());
    // Keys use the upper-cased extension because the check at the end compares them with file_name
    // || '.' || file_extension read from the table.
    std::map<QString, QByteArray> files; // "name.EXT" as stored -> bytes
    QStringList names;
    const QStringList extensions = {QStringLiteral("pdf"), QStringLiteral("jpg"),
                                    QStringLiteral("rtf")};
    // i % 3 cycles pdf, jpg, rtf; names run batch-000 to batch-119, and sizes grow from 150000 to
    // 162019 bytes.
    for (int i = 0; i < 120; ++i) {
        const QString name = QStringLiteral("batch-%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString extension = extensions[i % extensions.size()];
        const QByteArray bytes = random_bytes(i, 150000 + 101 * i);
        write_bytes(folder + u'/' + name + u'.' + extension, bytes);
        files[name + u'.' + extension.toUpper()] = bytes;
        names << name + u'.' + extension;
    }
    auto left = [&] {
        return int(std::count_if(names.begin(), names.end(), [&](const QString& n) {
            return QFile::exists(folder + u'/' + n);
        }));
    };
    auto log_text = [&] {
        QFile file(dir.filePath(QStringLiteral("impo_file.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    // Starting from the server's environment gives the service the private ODBCINI, so it talks
    // only to the server this test stops.
    QProcess service;
    QProcessEnvironment env = server.environment();
    env.insert(QStringLiteral("QUILLCHART_CONFIG_DIR"), dir.path());
    service.setProcessEnvironment(env);
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(QStringLiteral(QC_FILEIMPORTSVC), {});
    ASSERT_TRUE(service.waitForStarted());

    // Either message counts, since the failure may show while importing a file or while
    // connecting.
    const QRegularExpression failed(
        QStringLiteral("Unable to (import file|connect to the database)"));
    QStringList figures;
    for (int stop = 0; stop < 3; ++stop) {
        const int before = left();
        // Each round first needs at least 8 more files to leave the folder, so every stop falls
        // inside an ongoing batch.
        ASSERT_TRUE(wait_for([&] { return left() <= before - 8; }, 60000))
            << "the batch does not move on (stop " << stop << ")";
        // Only log text written after this offset is searched, so a failure logged in an earlier
        // round cannot satisfy this round.
        const qsizetype log_size = log_text().size();
        const int at_command = left();
        QElapsedTimer away;
        away.start();
        ASSERT_TRUE(server.stop()) << server.output().toStdString();
        const int at_stop = left();
        // Checks that files were still waiting, so the stop actually interrupted the batch.
        EXPECT_GT(at_stop, 0) << "the batch ended before the server stopped";
        ASSERT_TRUE(wait_for([&] { return log_text().mid(log_size).contains(failed); }, 20000))
            << "no failure logged (stop " << stop << ")";
        const qint64 noticed_ms = away.elapsed();
        // Counted after the failure is logged: a file being stored when the stop came may already
        // have left between at_stop and now.
        const int kept = left();
        QThread::msleep(2500); // two scans or more against the stopped server
        EXPECT_EQ(left(), kept) << "files left the folder while the server was away";
        const QString logged = log_text().mid(log_size);
        const auto first_failure = failed.match(logged);

        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        const qint64 start_ms = back.elapsed();
        EXPECT_TRUE(wait_for([&] { return left() < kept; }, 30000))
            << "the service did not carry on after the server came back (stop " << stop << ")";
        // A diagnostic line per round: the counts, the times, and up to 160 characters of the log
        // from the first failure, with CRLF joined by " / " and cut to two lines.
        figures << QStringLiteral("stop %1: %2 files in the folder at the stop command, %3 when "
                                  "the server was down, %4 when the failure was logged (%5 ms "
                                  "after the command): \"%6\"; start took %7 ms, first file "
                                  "stored %8 ms after the start command")
                       .arg(stop + 1)
                       .arg(at_command)
                       .arg(at_stop)
                       .arg(kept)
                       .arg(noticed_ms)
                       .arg(logged.mid(first_failure.capturedStart(), 160)
                                .replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
                                .section(u'\n', 0, 1))
                       .arg(start_ms)
                       .arg(back.elapsed());
    }
    // After the three rounds every file must leave within 120 s; the service is then sent SIGTERM
    // and given 30 s to end.
    ASSERT_TRUE(wait_for([&] { return left() == 0; }, 120000)) << left() << " files left";
    ::kill(pid_t(service.processId()), SIGTERM);
    service.waitForFinished(30000);

    // Reads the table as superuser through the cluster's data folder, not through ODBC, under the
    // database name quillchart.
    auto database =
        server::LocalCluster(server.data_dir()).connect_superuser(QStringLiteral("quillchart"));
    std::map<QString, QString> stored;
    // sha256 in SQL and QCryptographicHash both give lowercase hex, so the two digests compare as
    // plain strings.
    for (const QStringList& row : database->query(QStringLiteral(
             "SELECT file_name || '.' || file_extension, encode(sha256(content), 'hex') "
             "FROM quillchart.table_impo_file"))) {
        EXPECT_FALSE(stored.contains(row[0])) << "stored twice: " << row[0].toStdString();
        stored[row[0]] = row[1];
    }
    // Equal sizes plus every expected name present with its hash mean the stored set is exactly
    // the written set.
    EXPECT_EQ(stored.size(), files.size());
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(stored.contains(name)) << "not stored: " << name.toStdString();
        EXPECT_EQ(stored.at(name),
                  QString::fromLatin1(
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
            << name.toStdString();
    }
    for (const QString& line : figures)
        std::printf("%s\n", qPrintable(line));
}
