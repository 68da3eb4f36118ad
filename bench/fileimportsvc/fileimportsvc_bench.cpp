// fileimportsvc end to end. Usage: bench_fileimportsvc [files=1000] [size_kb=1024]
// Drops the files into a fresh folder, starts the service and times it until the folder is
// empty; then inserts the same bytes with one prepared INSERT per file over libpq as the
// baseline. Also runs a batch a tenth the size to compare the service's peak memory.
#include "common/encryption_unit.h"
#include "fileimportsvc/impo_files_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace quillchart;
using namespace quillchart::testing;

namespace {

// Builds one file's content: the token and index as a UTF-8 prefix, then random 32-bit words from
// byte 64 to the end. Each file in a batch therefore starts differently, and most of its bytes are
// random. For example, index 3 under token "b0000abcds" gives the prefix "b0000abcds-3-". A size
// of 1,048,576 gets (1,048,576 − 64) / 4 = 262,128 random words.
QByteArray file_bytes(const QString& token, int index, int size) {
    QByteArray bytes = (token + u'-' + QString::number(index) + u'-').toUtf8();
    bytes.resize(size);
    quint32* words = reinterpret_cast<quint32*>(bytes.data() + 64);
    QRandomGenerator::global()->fillRange(words, (size - 64) / 4);
    return bytes;
}

// Outcome of one service run: the seconds until the drop folder was empty, and the largest VmHWM
// value read, in kB.
struct run_result {
    double seconds = 0;
    long peak_kb = 0;
};

// Reads VmHWM, the kernel's high-water mark of resident memory, from /proc/<pid>/status and
// returns its number. For example, "VmHWM:\t  51234 kB" becomes "51234 kB" after mid and trimmed,
// and its first field gives 51234. It returns 0 when the file can't be opened or the line is
// absent, which the callers' std::max absorbs.
long peak_memory_kb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Drops count files, runs the service until they are all gone, and removes the rows.
run_result service_run(int count, int size, const QString& token) {
    // QTemporaryDir deletes the folder, the ini and anything left in them when this function
    // returns.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile ini(dir.filePath(QStringLiteral("impo_file.ini")));
    ini.open(QIODevice::WriteOnly);
    // The service finds this ini through QUILLCHART_CONFIG_DIR, set below. It points the service
    // at the fresh folder and enables PDFs. max_file_size is twice the bench size, so every file
    // is under the limit. The password is stored encrypted with the default key.
    ini.write(QStringLiteral("[cfg]\nsource_folder=%1\nuser_name=%2\npassword=%3\nfile_PDF=1\n"
                             "checking_time=1\nwait_time=0\nstable_time=0\nmax_file_size=%4\n"
                             "database_name=%5\n")
                  .arg(folder, test_environment().office.login,
                       TWrenEncryption(Timpo_files_CFG::default_encryption_key)
                           .encrypt(test_environment().office.password))
                  .arg(2 * size)
                  .arg(test_environment().dsn)
                  .toUtf8());
    ini.close();
    // The files are written before the service starts, so its first scan finds the whole batch;
    // each QFile closes as it leaves scope.
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/%1-%2.pdf").arg(token).arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(file_bytes(token, i, size));
    }
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLCHART_CONFIG_DIR"), dir.path());
    service.setProcessEnvironment(env);
    service.setStandardErrorFile(QProcess::nullDevice());
    // The timer starts before the process does, so the service's startup and first scan are part
    // of the measured time.
    QElapsedTimer timer;
    timer.start();
    service.start(QStringLiteral(QC_FILEIMPORTSVC), {});
    service.waitForStarted();
    run_result result;
    // Polls every 20 ms until the folder holds no files, sampling the service's peak memory on
    // each pass; the loop has no timeout.
    while (!QDir(folder).isEmpty(QDir::Files)) {
        QThread::msleep(20);
        result.peak_kb = std::max(result.peak_kb, peak_memory_kb(service.processId()));
    }
    result.seconds = timer.elapsed() / 1000.0;
    // One more sample after the folder empties, since the high-water mark may have risen after the
    // last poll.
    result.peak_kb = std::max(result.peak_kb, peak_memory_kb(service.processId()));
    ::kill(pid_t(service.processId()), SIGTERM);
    service.waitForFinished(30000);
    // Deletes the imported rows whose file_name begins with this run's token and a dash. The small
    // run's token ends in "s", so "b…-%" from the full run does not match the small run's "b…s-"
    // names.
    superuser()->query(QStringLiteral("DELETE FROM quillchart.table_impo_file WHERE file_name LIKE $1"),
                       {token + QStringLiteral("-%")});
    return result;
}

// The baseline inserts into a scratch table the office role may write, with sha256 computed by the
// server. Only the insert loop is timed, and the schema is dropped afterwards.
double raw_insert_seconds(int count, int size, const QString& token) {
    const auto admin = superuser();
    for (const char* sql : {"CREATE SCHEMA IF NOT EXISTS bench_raw",
                            "CREATE TABLE IF NOT EXISTS bench_raw.files (name text, b bytea, h bytea)",
                            "GRANT USAGE ON SCHEMA bench_raw TO quillchart_office",
                            "GRANT INSERT ON bench_raw.files TO quillchart_office"})
        admin->query(QString::fromLatin1(sql));
    libpq_connection raw(test_environment().office,
                         {{"raw_insert", "INSERT INTO bench_raw.files VALUES ($1, $2, sha256($2))", 2}});
    // All payloads are generated before the timer starts, so random generation is not part of the
    // baseline time.
    std::vector<QByteArray> files;
    files.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        files.push_back(file_bytes(token, i, size));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QByteArray::number(i);
        const char* values[] = {name.constData(), files[size_t(i)].constData()};
        const int lengths[] = {int(name.size()), int(files[size_t(i)].size())};
        // The name goes as text (format 0) and the file as binary (format 1), so the bytea needs
        // no escaping; libpq reads the lengths only for the binary parameter.
        const int formats[] = {0, 1};
        PGresult* result = PQexecPrepared(raw.connection, "raw_insert", 2, values, lengths, formats, 0);
        // A failed insert is printed and the loop continues, so the time still covers count
        // attempts.
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "raw insert: %s\n", PQerrorMessage(raw.connection));
        PQclear(result);
    }
    const double seconds = timer.elapsed() / 1000.0;
    superuser()->query(QStringLiteral("DROP SCHEMA bench_raw CASCADE"));
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The size argument is in KB and is turned into bytes: the default 1024 becomes 1,048,576.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int size = (argc > 2 ? std::atoi(argv[2]) : 1024) * 1024;
    bench_server server;
    // "b" followed by a random 32-bit value as 8 zero-padded hex digits keeps each run's file
    // names and rows apart from other runs.
    const QString token = QStringLiteral("b%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // The small batch is a tenth of count, at least one: 1000 gives 100 and 5 gives 1. It runs
    // first, under its own token.
    const run_result small = service_run(std::max(1, count / 10), size, token + QStringLiteral("s"));
    const run_result full = service_run(count, size, token);
    double raw = 0;
    // An exception from the baseline is caught so the service results still print; raw is then −1.
    try {
        raw = raw_insert_seconds(count, size, token);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "raw insert failed: %s\n", error.what());
        raw = -1;
    }
    // Total payload in MB: 1000 files of 1,048,576 bytes give 1000 MB.
    const double mb = double(count) * size / (1024.0 * 1024.0);
    std::printf("files: %d of %d KB\n", count, size / 1024);
    std::printf("service end to end: %.2f s, %.1f files/s, %.1f MB/s (includes the first scan "
                "and one checking interval)\n",
                full.seconds, count / full.seconds, mb / full.seconds);
    std::printf("raw bulk insert:    %.2f s, %.1f files/s, %.1f MB/s\n", raw, count / raw, mb / raw);
    std::printf("service / raw time: %.2fx\n", full.seconds / raw);
    std::printf("service peak memory: %ld KB for %d files, %ld KB for %d files\n", small.peak_kb,
                std::max(1, count / 10), full.peak_kb, count);
    return 0;
}
