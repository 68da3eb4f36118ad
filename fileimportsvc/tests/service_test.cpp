// fileimportsvc as a real process against the test run's server, through the real ODBC
// data source: what lands in the waiting table, once each, and what stays in the folder.
#include "common/encryption_unit.h"
#include "common/gateway_unit.h"
#include "fileimportsvc/impo_files_unit.h"
#include "patients/tests/patient_test_support.h"
#include "testing/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillchart;
using quillchart::testing::test_environment;

namespace {

// Connects through the shared test run's DSN as the office user; whether open succeeded is not
// checked here, and later queries report failures.
std::unique_ptr<gateway_connection> office_connection() {
    auto connection = std::make_unique<gateway_connection>();
    connection->alias = test_environment().dsn;
    connection->set_login(test_environment().office.login, test_environment().office.password);
    connection->open();
    return connection;
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Bytes unique to this run, so the content hashes never meet rows of other runs.
QByteArray unique_bytes(const QString& token, int index, int size) {
    QByteArray bytes = (token + u'-' + QString::number(index) + u'-').toUtf8();
    while (bytes.size() < size)
        bytes.append(char(QRandomGenerator::global()->bounded(256)));
    return bytes;
}

// Each test gets its own temporary config folder, input folder and token. Every file name starts
// with the token, and TearDown deletes only the waiting rows carrying it.
class ServiceRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // "t" plus the 32-bit random number as eight zero-padded hex digits.
        token_ = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        folder_ = dir_.filePath(QStringLiteral("in"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        ::chmod(QFile::encodeName(folder_).constData(), 0700);
        const QString password = TWrenEncryption(Timpo_files_CFG::default_encryption_key)
                                     .encrypt(test_environment().office.password);
        // max_file_size=100000 is the limit the big.pdf entry below exceeds by one byte.
        write_file(dir_.filePath(QStringLiteral("impo_file.ini")),
                   QStringLiteral("[cfg]\nsource_folder=%1\nuser_name=%2\npassword=%3\n"
                                  "file_PDF=1\nfile_JPG=1\nfile_RTF=1\nchecking_time=1\n"
                                  "wait_time=0\nstable_time=300\nmax_file_size=100000\n"
                                  "database_name=%4\n")
                       .arg(folder_, test_environment().office.login, password,
                            test_environment().dsn)
                       .toUtf8());
        // Opened after the config is written. The fixture uses this connection for every check and
        // for cleanup, independently of the service's own connection.
        db_ = office_connection();
    }

    // The service is stopped first so it stores no new row while rows are being deleted. Only rows
    // still in the waiting list are found, so rows already filed into a patient are not removed;
    // delete failures are ignored.
    void TearDown() override {
        stop_service(SIGTERM);
        for (const auto& [name, id] : stored_ids()) {
            procedure_call call(QStringLiteral("sp_imported_files_delete"));
            call.integer(id, QStringLiteral("@file_id")).output(QStringLiteral("@str_result"), sql_type::text);
            QString reason;
            db_->run_procedure(call, QString(), reason);
        }
    }

    // Replaces any earlier QProcess. The tests that restart the service stop the previous one
    // before calling this again.
    void start_service() {
        service_ = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLCHART_CONFIG_DIR"), dir_.path());
        service_->setProcessEnvironment(env);
        service_->setStandardErrorFile(QProcess::nullDevice()); // the log file has the same lines
        service_->start(QStringLiteral(QC_FILEIMPORTSVC), {});
        ASSERT_TRUE(service_->waitForStarted());
    }

    // Does nothing when the service was never started or has already ended; otherwise it sends the
    // signal and waits up to 30 s.
    void stop_service(int signal_number) {
        if (!service_ || service_->state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(service_->processId()), signal_number);
        service_->waitForFinished(30000);
    }

    // Waiting rows of this run: "name.EXT" -> file_id; a second row of a name fails.
    std::map<QString, int> stored_ids() {
        result_set rows;
        QString reason;
        EXPECT_TRUE(db_->open_query(procedure_call(QStringLiteral("sp_imported_files_select_waiting_list")),
                                    rows, QString(), reason))
            << reason.toStdString();
        std::map<QString, int> ids;
        for (int row = 0; row < rows.row_count(); ++row) {
            const QString name = rows.value(row, QStringLiteral("file_name")).toString();
            if (!name.startsWith(token_))
                continue;
            const QString key = name + u'.' + rows.value(row, QStringLiteral("file_extension")).toString();
            EXPECT_FALSE(ids.contains(key)) << "stored twice: " << key.toStdString();
            ids[key] = rows.value(row, QStringLiteral("file_id")).toInt();
        }
        return ids;
    }

    // Returns the first column of the first row, or an empty array when the procedure returns no
    // row.
    QByteArray stored_content(int file_id) {
        procedure_call call(QStringLiteral("sp_imported_files_get_detail"));
        call.integer(file_id);
        result_set rows;
        QString reason;
        EXPECT_TRUE(db_->open_query(call, rows, QString(), reason)) << reason.toStdString();
        return rows.empty() ? QByteArray() : rows.value(0, 0).toByteArray();
    }

    // Waits until none of the names is left in the folder.
    bool wait_until_taken(const QStringList& names, int timeout_ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout_ms) {
            if (std::none_of(names.begin(), names.end(),
                             [&](const QString& n) { return QFile::exists(folder_ + u'/' + n); }))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QString log_text() {
        QFile file(dir_.filePath(QStringLiteral("impo_file.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir_;
    QString token_;
    QString folder_;
    std::unique_ptr<gateway_connection> db_;
    std::unique_ptr<QProcess> service_;
};

// Good files of every enabled extension (JPG and JPEG both, any case) land once each with
// their bytes; links, FIFOs, folders, over-size, empty, hidden, other-extension and
// unreadable entries stay where they are, the first four logged; a file still growing is
// taken whole once it stops.
TEST_F(ServiceRun, TakesExactlyTheRegularFilesOfTheEnabledKinds) {
    // i % 5 cycles pdf, JPG, rtf, JPEG, Jpg; sizes run from 500 to 500 + 97 × 39 = 4283 bytes, all
    // below max_file_size.
    std::map<QString, QByteArray> good;
    const QStringList extensions = {QStringLiteral("pdf"), QStringLiteral("JPG"),
                                    QStringLiteral("rtf"), QStringLiteral("JPEG"),
                                    QStringLiteral("Jpg")};
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("%1-%2.%3").arg(token_).arg(i).arg(extensions[i % extensions.size()]);
        good[name] = unique_bytes(token_, i, 500 + 97 * i);
        write_file(folder_ + u'/' + name, good[name]);
    }
    // Written in the config folder, outside the input folder, as the symlink's target; it must
    // still exist at the end.
    const QString outside = dir_.filePath(token_ + QStringLiteral("-outside.pdf"));
    write_file(outside, unique_bytes(token_, 1000, 300));
    // The order matters: entries are used by index below, and the log checks expect messages for
    // indexes 0 to 3.
    const QStringList hostile = {token_ + QStringLiteral("-link.pdf"), token_ + QStringLiteral("-fifo.pdf"),
                                 token_ + QStringLiteral("-sub.pdf"), token_ + QStringLiteral("-big.pdf"),
                                 token_ + QStringLiteral("-empty.pdf"), QStringLiteral(".") + token_ + QStringLiteral("-hidden.pdf"),
                                 token_ + QStringLiteral("-notes.txt"), token_ + QStringLiteral("-locked.rtf")};
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(folder_ + u'/' + hostile[0]).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder_ + u'/' + hostile[1]).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder_ + u'/' + hostile[2]));
    write_file(folder_ + u'/' + hostile[2] + QStringLiteral("/inner.pdf"), unique_bytes(token_, 1001, 300));
    // 100001 bytes, one byte over max_file_size=100000.
    write_file(folder_ + u'/' + hostile[3], unique_bytes(token_, 1002, 100001));
    write_file(folder_ + u'/' + hostile[4], QByteArray());
    write_file(folder_ + u'/' + hostile[5], unique_bytes(token_, 1003, 300));
    write_file(folder_ + u'/' + hostile[6], unique_bytes(token_, 1004, 300));
    const QByteArray locked_bytes = unique_bytes(token_, 1005, 300);
    write_file(folder_ + u'/' + hostile[7], locked_bytes);
    // The superuser reads a file of mode 000: there it is an ordinary good file.
    const bool can_lock = ::geteuid() != 0;
    ::chmod(QFile::encodeName(folder_ + u'/' + hostile[7]).constData(), 0000);
    if (!can_lock)
        good[hostile[7]] = locked_bytes;

    // Started before the growing file exists, so scans can meet it while it is partly written.
    start_service();
    // A file written in pieces while the service scans.
    const QString growing = token_ + QStringLiteral("-growing.pdf");
    QByteArray growing_bytes;
    // Twelve appends of 1000 bytes, 150 ms apart and each through a fresh open, give 12000 bytes
    // over about 1.8 s; the stored content must be all of them.
    for (int piece = 0; piece < 12; ++piece) {
        const QByteArray more = unique_bytes(token_, 2000 + piece, 1000);
        growing_bytes += more;
        QFile file(folder_ + u'/' + growing);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(more);
        file.close();
        QThread::msleep(150);
    }
    good[growing] = growing_bytes;

    QStringList names;
    for (const auto& item : good)
        names << item.first;
    ASSERT_TRUE(wait_until_taken(names, 60000));
    QThread::msleep(1500); // another scan or two: nothing else may arrive

    const std::map<QString, int> ids = stored_ids();
    // An equal count plus every expected key present means nothing extra was stored.
    EXPECT_EQ(ids.size(), good.size());
    for (const auto& [file_name, bytes] : good) {
        const qsizetype dot = file_name.lastIndexOf(u'.');
        // Only the text after the last dot is upper-cased, e.g. "t0000002a-3.JPEG", matching the
        // keys from stored_ids.
        const QString key = file_name.left(dot) + u'.' + file_name.mid(dot + 1).toUpper();
        ASSERT_TRUE(ids.contains(key)) << key.toStdString();
        EXPECT_EQ(stored_content(ids.at(key)), bytes) << key.toStdString();
    }
    // lstat checks the entry itself, so the symlink must still be there, not only its target.
    for (const QString& name : hostile) {
        if (name.endsWith(QStringLiteral("locked.rtf")) && !can_lock)
            continue;
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(folder_ + u'/' + name).constData(), &st), 0)
            << "removed: " << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(outside));
    const QString log = log_text();
    EXPECT_TRUE(log.contains(QStringLiteral("symbolic link is not a regular file: ") + hostile[0]));
    EXPECT_TRUE(log.contains(QStringLiteral("a FIFO is not a regular file: ") + hostile[1]));
    EXPECT_TRUE(log.contains(QStringLiteral("a folder is not a regular file: ") + hostile[2]));
    EXPECT_TRUE(log.contains(QStringLiteral("Refused, ") + hostile[3]));
    // The read failure for the locked file is logged only when the service could not read it, i.e.
    // not as root.
    if (can_lock) {
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to import file : ") + folder_ + u'/' + hostile[7]));
    }
    // The plain office password must never appear in the log.
    EXPECT_FALSE(log.contains(test_environment().office.password));
}

// Killed with SIGKILL at random moments of a batch and started again many times, the
// service still ends with every file stored exactly once and none left in the folder.
TEST_F(ServiceRun, KillNineDuringABatchLosesNothingAndDoublesNothing) {
    // Extensions by i % 3 and sizes of 60000 + 13 × i bytes, all below max_file_size.
    std::map<QString, QByteArray> files;
    QStringList names;
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("%1-k%2.%3").arg(token_).arg(i)
                                 .arg(i % 3 == 0 ? QStringLiteral("pdf")
                                                 : i % 3 == 1 ? QStringLiteral("jpg") : QStringLiteral("rtf"));
        files[name] = unique_bytes(token_, i, 60000 + 13 * i);
        write_file(folder_ + u'/' + name, files[name]);
        names << name;
    }
    auto left_in_folder = [&] {
        return std::count_if(names.begin(), names.end(),
                             [&](const QString& n) { return QFile::exists(folder_ + u'/' + n); });
    };
    int kills = 0;
    int kills_mid_batch = 0; // rounds that took some of the files but not all
    // At most 40 rounds; stops early once every file has left the folder.
    for (int round = 0; round < 40 && left_in_folder() > 0; ++round) {
        const auto before = left_in_folder();
        start_service();
        // Once the batch has begun, a random moment inside it.
        QElapsedTimer waited;
        waited.start();
        // The first file leaving marks the batch's start; the wait gives up after 10 s. A further
        // 0–39 ms then places the SIGKILL at a random point.
        while (left_in_folder() == before && waited.elapsed() < 10000)
            QThread::msleep(2);
        QThread::msleep(QRandomGenerator::global()->bounded(40));
        stop_service(SIGKILL);
        ++kills;
        const auto after = left_in_folder();
        // A round counts as mid-batch only when it took some files and left others.
        if (after > 0 && after < before)
            ++kills_mid_batch;
    }
    // A final uninterrupted run must take whatever the kills left behind.
    start_service();
    ASSERT_TRUE(wait_until_taken(names, 60000));
    stop_service(SIGTERM);

    const std::map<QString, int> ids = stored_ids();
    EXPECT_EQ(ids.size(), files.size()) << "after " << kills << " kills";
    for (const auto& [file_name, bytes] : files) {
        const qsizetype dot = file_name.lastIndexOf(u'.');
        const QString key = file_name.left(dot) + u'.' + file_name.mid(dot + 1).toUpper();
        ASSERT_TRUE(ids.contains(key)) << key.toStdString();
        EXPECT_EQ(stored_content(ids.at(key)), bytes);
    }
    // "Stored already" counts how often a restarted service found a file's bytes already stored.
    std::printf("kill -9 rounds: %d, of them during a batch: %d; files found stored already "
                "after a kill: %lld\n",
                kills, kills_mid_batch, log_text().count(QStringLiteral("Stored already")));
    // Without at least one kill inside a batch the run would not test interruption.
    EXPECT_GT(kills_mid_batch, 0);
}

// The waiting file's bytes sent again (the service stopped between storing and removing)
// store nothing new; other bytes under a waiting name are refused.
TEST_F(ServiceRun, TheServerRecognisesStoredBytesAndRefusesANameInUse) {
    // Calls the import procedure directly, without the service.
    const QByteArray bytes = unique_bytes(token_, 1, 400);
    result_set out;
    QString reason;
    ASSERT_TRUE(db_->run_procedure(Timpo_files::import_call(token_, QStringLiteral("PDF"), bytes),
                                   QString(), reason, {}, &out)) << reason.toStdString();
    EXPECT_EQ(out.value(0, QStringLiteral("already_stored")).toInt(), 0);
    // Same bytes under a new name and a lower-case extension report already_stored 1 and add no
    // row, so one waiting row remains.
    ASSERT_TRUE(db_->run_procedure(Timpo_files::import_call(token_ + QStringLiteral("-copy"), QStringLiteral("pdf"), bytes),
                                   QString(), reason, {}, &out)) << reason.toStdString();
    EXPECT_EQ(out.value(0, QStringLiteral("already_stored")).toInt(), 1);
    // The waiting name with different bytes is refused, and the reason text is checked.
    EXPECT_FALSE(db_->run_procedure(Timpo_files::import_call(token_, QStringLiteral("PDF"), unique_bytes(token_, 2, 400)),
                                    QString(), reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("There exists a file with same name."))) << reason.toStdString();
    EXPECT_EQ(stored_ids().size(), 1u);
}

// The service stopped after storing a file and before removing it, and the front desk filed
// or deleted the waiting row before the service came back: the file left in the folder is
// recognised as stored (also one whose bytes were waiting under another name) and removed,
// with no second row. The same bytes dropped again as a new file are imported again.
TEST_F(ServiceRun, AFileLeftAfterItsRowWasFiledOrDeletedIsNotImportedAgain) {
    const int patient = test::add_patient(
        *db_, test::new_patient(QStringLiteral("Intake") + test::unique_word(),
                                QStringLiteral("Left") + test::unique_word(),
                                test::user_id_of(test_environment().medical.login)));
    const QString filed = token_ + QStringLiteral("-filed");
    const QString deleted = token_ + QStringLiteral("-deleted");
    const QString copy = token_ + QStringLiteral("-filed-copy");
    // The copy has no bytes of its own: content() gives it the filed file's bytes, so its import
    // reports already_stored 1.
    const std::map<QString, QByteArray> bytes = {{filed, unique_bytes(token_, 1, 700)},
                                                 {deleted, unique_bytes(token_, 2, 900)},
                                                 {copy, {}}};
    auto content = [&](const QString& name) { return bytes.at(name == copy ? filed : name); };
    QStringList names;
    // Each file as it was when the service stored it, still in the folder.
    for (const QString& name : {filed, deleted, copy}) {
        const QString path = folder_ + u'/' + name + QStringLiteral(".pdf");
        write_file(path, content(name));
        // Each file gets the same fixed modification time, read back with stat and passed to the
        // procedure as seconds × 10⁹ + nanoseconds, as if the service had stored it.
        const timespec times[2] = {{1767323045, 123456789}, {1767323045, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        result_set out;
        QString reason;
        ASSERT_TRUE(db_->run_procedure(
            Timpo_files::import_call(name, QStringLiteral("pdf"), content(name),
                                     qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec),
            QString(), reason, {}, &out))
            << reason.toStdString();
        EXPECT_EQ(out.value(0, QStringLiteral("already_stored")).toInt(), name == copy ? 1 : 0);
        names << name + QStringLiteral(".pdf");
    }
    std::map<QString, int> ids = stored_ids();
    // Only filed and deleted have rows; the copy matched the filed bytes.
    ASSERT_EQ(ids.size(), 2u);

    QString reason;
    procedure_call file_it(QStringLiteral("sp_imported_files_save_into_patient_file"));
    file_it.integer(ids.at(filed + QStringLiteral(".PDF")))
        .integer(patient)
        .integer(2)
        .text(QStringLiteral("FD"))
        .date_time(QDateTime::currentDateTime())
        .output(QStringLiteral("@str_result"), sql_type::text);
    ASSERT_TRUE(db_->run_procedure(file_it, QString(), reason)) << reason.toStdString();
    procedure_call delete_it(QStringLiteral("sp_imported_files_delete"));
    delete_it.integer(ids.at(deleted + QStringLiteral(".PDF")))
        .output(QStringLiteral("@str_result"), sql_type::text);
    ASSERT_TRUE(db_->run_procedure(delete_it, QString(), reason)) << reason.toStdString();
    // Filing one row and deleting the other leaves this run with no waiting row, while the three
    // files remain in the folder.
    ASSERT_TRUE(stored_ids().empty());

    // The service must recognise all three files as stored, remove them, add no row, and log each
    // one.
    start_service();
    ASSERT_TRUE(wait_until_taken(names, 30000));
    QThread::msleep(1500); // another scan or two
    EXPECT_TRUE(stored_ids().empty());
    for (const QString& name : names)
        EXPECT_TRUE(log_text().contains(QStringLiteral("Stored already, removed from the folder: ")
                                        + name))
            << name.toStdString();

    // Dropped again: new files with a new modification time.
    for (const QString& name : {filed, deleted})
        write_file(folder_ + u'/' + name + QStringLiteral(".pdf"), content(name));
    // Rewriting gives the files the current time instead of the fixed one, so the service imports
    // them again as new files.
    ASSERT_TRUE(wait_until_taken({filed + QStringLiteral(".pdf"), deleted + QStringLiteral(".pdf")},
                                 30000));
    // The copy was not rewritten, so exactly the two rewritten files have rows.
    ids = stored_ids();
    ASSERT_EQ(ids.size(), 2u);
    for (const QString& name : {filed, deleted})
        EXPECT_EQ(stored_content(ids.at(name + QStringLiteral(".PDF"))), content(name));
}

} // namespace

// The QCoreApplication object exists for the whole run of all tests.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
