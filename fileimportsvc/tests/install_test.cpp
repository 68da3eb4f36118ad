// scripts/install-fileimportsvc.sh staging the service under a temporary root: the files,
// their modes and owners, the encrypted password, what a second run and an uninstall keep,
// the unit as systemd reads it, and the staged service running from what was staged.
#include "common/encryption_unit.h"
#include "common/gateway_unit.h"
#include "common/ini_file_unit.h"
#include "fileimportsvc/impo_files_unit.h"
#include "testing/test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillchart;
using quillchart::testing::test_environment;

namespace {

// exit_code stays -1 when the program did not start or did not exit normally.
struct run_result {
    int exit_code = -1;
    QString out;
    QString err;
};

// The input is written and the channel closed so a program reading standard input sees end of
// file. A run is capped at 60 s, and a start failure returns the default result.
run_result run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A missing or unreadable file gives empty bytes, so a comparison against expected content fails
// instead of erroring.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct file_status {
    bool exists = false;
    mode_t mode = 0;
    QString owner;
    QString group;
};

// lstat reports a staged link as itself. The mask 07777 keeps the permission, setuid, setgid and
// sticky bits only. owner and group are empty when the id has no name in the user or group
// database, and exists is false for a missing path.
file_status status_of(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const passwd* user = ::getpwuid(st.st_uid);
    const group* grp = ::getgrgid(st.st_gid);
    return {true, st.st_mode & 07777, user ? QString::fromLocal8Bit(user->pw_name) : QString(),
            grp ? QString::fromLocal8Bit(grp->gr_name) : QString()};
}

class Install : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory. root_ is only a path under it and is not created
    // here, so a refused install can be told apart by the root not existing.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.filePath(QStringLiteral("root"));
        // As root the staged files can belong to a real account; "daemon" stands in for
        // the service's own, which a test never creates.
        if (::geteuid() == 0 && ::getpwnam("daemon") && ::getgrnam("daemon"))
            account_ = QStringLiteral("daemon");
    }

    // Every run targets the temporary root and the build directory. --account is added only when
    // running as root with a daemon account present; otherwise the script picks the account
    // itself.
    run_result install(const QStringList& extra, const QByteArray& input = {}) {
        QStringList arguments{QStringLiteral("--root"), root_, QStringLiteral("--build-dir"),
                              QStringLiteral(QC_BUILD_DIR)};
        if (!account_.isEmpty())
            arguments << QStringLiteral("--account") << account_;
        return run(QStringLiteral(QC_INSTALL_SCRIPT), arguments + extra, input);
    }

    // This maps an installed path under the staging root, so /etc/x becomes <root>/etc/x.
    QString staged(const QString& path) const { return root_ + path; }
    QString ini_path() const {
        return staged(QStringLiteral("/etc/quillchart/fileimport/impo_file.ini"));
    }
    QString unit_path() const {
        return staged(QStringLiteral("/etc/systemd/system/quillchart-fileimport.service"));
    }

    QTemporaryDir dir_;
    QString root_;
    QString account_;
};

// A first install stages the program, the unit for its prefix and account, the watched folder
// (the account's, setgid, sticky, group-writable, nothing for others) and an INI for the account
// alone whose password decrypts, as the service reads it, to the one given.
TEST_F(Install, StagesEveryFileWithItsModeAndTheEncryptedPassword) {
    // The password mixes a non-ASCII letter, the INI characters ; = and #, and a trailing space,
    // so getting it back unchanged shows that neither quoting nor trimming altered it.
    const QString password = QStringLiteral("Sé cret;=pw#1 ");
    const run_result result = install(
        {QStringLiteral("--login"), QStringLiteral("office_x"), QStringLiteral("--dsn"),
         QStringLiteral("qc_main"), QStringLiteral("--prefix"), QStringLiteral("/opt/qc"),
         QStringLiteral("--types"), QStringLiteral("pdf,JPEG"), QStringLiteral("--encryption-key"),
         QStringLiteral("Site Key 7"), QStringLiteral("--password-stdin")},
        (password + u'\n').toUtf8());
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    // Neither output stream may carry the plain password.
    EXPECT_FALSE(result.out.contains(password) || result.err.contains(password));

    const file_status binary = status_of(staged(QStringLiteral("/opt/qc/bin/fileimportsvc")));
    EXPECT_TRUE(binary.exists);
    // The program is 0755: anyone may run it, and only its owner may write it.
    EXPECT_EQ(binary.mode, 0755u);

    const file_status folder = status_of(staged(QStringLiteral("/srv/quillchart/import")));
    // Setgid gives dropped files the folder's group, the sticky bit stops one writer from removing
    // another's files, and 0770 gives other users nothing.
    EXPECT_EQ(folder.mode, mode_t(S_ISGID | S_ISVTX | 0770));
    const file_status ini = status_of(ini_path());
    // The INI holds the encrypted password and is readable and writable by its owner alone.
    EXPECT_EQ(ini.mode, 0600u);
    // Owners are checked only when the run could hand files to a real account, that is as root
    // with daemon present.
    if (!account_.isEmpty()) {
        EXPECT_EQ(folder.owner, account_);
        EXPECT_EQ(folder.group, account_);
        EXPECT_EQ(ini.owner, account_);
        EXPECT_EQ(status_of(unit_path()).owner, QStringLiteral("root"));
    }

    const QString ini_text = QString::fromUtf8(file_bytes(ini_path()));
    // Not even a fragment of the plain password may appear in the INI text.
    EXPECT_FALSE(ini_text.contains(QStringLiteral("cret")));
    Timpo_files_CFG cfg;
    QString error;
    ASSERT_TRUE(cfg.load(ini_path(), error)) << error.toStdString();
    // load decrypts with the encryption_key named in the INI. Equality here needs that key to be
    // the one given with --encryption-key, since the default key does not give the password back,
    // as checked below.
    EXPECT_EQ(cfg.password, password);
    EXPECT_EQ(cfg.source_folder, QStringLiteral("/srv/quillchart/import"));
    EXPECT_EQ(cfg.user_name, QStringLiteral("office_x"));
    EXPECT_EQ(cfg.database_name, QStringLiteral("qc_main"));
    // --types pdf,JPEG enables JPG as well, because one flag covers JPG and JPEG in extensions();
    // the order follows extensions(), not the argument.
    EXPECT_EQ(cfg.extensions(),
              (QStringList{QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("PDF")}));
    // Under the default key the same text does not give the password back.
    const ini_file raw(ini_path());
    const QString encrypted =
        raw.read_string(QStringLiteral("cfg"), QStringLiteral("password"), {});
    QString under_default;
    // Under the wrong key, decryption may throw or return other text; either way the result must
    // differ from the password.
    try {
        under_default = TWrenEncryption(Timpo_files_CFG::default_encryption_key).decrypt(encrypted);
    } catch (const encryption_error&) {
    }
    EXPECT_NE(under_default, password);

    EXPECT_EQ(status_of(unit_path()).mode, 0644u);
    const QString unit = QString::fromUtf8(file_bytes(unit_path()));
    const QString account = account_.isEmpty() ? QStringLiteral("quillchart-import") : account_;
    // Each expected setting must appear as a whole line of the unit, not as part of a longer one.
    for (const QString& line :
         {QStringLiteral("ExecStart=/opt/qc/bin/fileimportsvc"), QStringLiteral("User=") + account,
          QStringLiteral("Group=") + account,
          QStringLiteral("ReadWritePaths=/srv/quillchart/import"),
          QStringLiteral("Environment=QUILLCHART_CONFIG_DIR=/etc/quillchart/fileimport"),
          QStringLiteral("LogsDirectory=quillchart-fileimport"),
          QStringLiteral("Environment=QUILLCHART_LOG_DIR=/var/log/quillchart-fileimport"),
          QStringLiteral("ProtectSystem=strict"), QStringLiteral("UMask=0077")})
        EXPECT_TRUE(unit.split(u'\n').contains(line)) << line.toStdString();

    // systemd reads the unit without a complaint once ExecStart names the staged program.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    // The test fails rather than skips when systemd-analyze is absent.
    ASSERT_FALSE(analyze.isEmpty()) << "systemd-analyze is missing (package systemd)";
    const QString copy = dir_.filePath(QStringLiteral("quillchart-fileimport.service"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Only ExecStart is rewritten, to the staged program, so verify finds an executable; every
    // other line is checked exactly as the script wrote it.
    out.write(QString(unit)
                  .replace(QStringLiteral("ExecStart=/opt/qc/bin/fileimportsvc"),
                           QStringLiteral("ExecStart=") +
                               staged(QStringLiteral("/opt/qc/bin/fileimportsvc")))
                  .toUtf8());
    out.close();
    const run_result verify = run(analyze, {QStringLiteral("verify"), copy});
    EXPECT_EQ(verify.exit_code, 0) << verify.err.toStdString();
    // Besides a zero exit, verify must print nothing on standard error, so a warning fails the
    // test as well.
    EXPECT_EQ(verify.err, QString()) << verify.err.toStdString();
}

// A second run keeps an edited INI (and refuses a folder that differs from the INI's);
// --replace-config writes it anew; --uninstall takes the unit and program and leaves the
// folder, its files and the INI.
TEST_F(Install, KeepsTheIniAndTheFolderAcrossRunsAndUninstall) {
    const QStringList prefix{QStringLiteral("--prefix"), QStringLiteral("/opt/qc")};
    ASSERT_EQ(install(prefix + QStringList{QStringLiteral("--login"), QStringLiteral("office_x"),
                                           QStringLiteral("--password-stdin")},
                      "first\n")
                  .exit_code,
              0);
    {
        QFile ini(ini_path());
        ASSERT_TRUE(ini.open(QIODevice::Append));
        // The appended setting makes the INI differ from anything the script writes, so an
        // unchanged file after the rerun shows it was kept byte for byte.
        ini.write("checking_time=9\n");
    }
    ::chmod(QFile::encodeName(ini_path()).constData(), 0644);
    const QByteArray edited = file_bytes(ini_path());
    // A file waiting in the folder, which neither the rerun nor the uninstall may touch.
    const QString dropped = staged(QStringLiteral("/srv/quillchart/import/waiting.pdf"));
    {
        QFile file(dropped);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 waiting");
    }

    // The rerun passes no login or password; with an INI already in place it must still succeed.
    const run_result again = install(prefix);
    ASSERT_EQ(again.exit_code, 0) << again.err.toStdString();
    EXPECT_EQ(file_bytes(ini_path()), edited);
    EXPECT_EQ(status_of(ini_path()).mode, 0600u); // read access is narrowed again

    // A folder that differs from the INI's must fail and name --replace-config in its error, and
    // the INI must stay exactly as edited.
    const run_result other_folder =
        install(prefix + QStringList{QStringLiteral("--folder"), QStringLiteral("/srv/other")});
    EXPECT_NE(other_folder.exit_code, 0);
    EXPECT_TRUE(other_folder.err.contains(QStringLiteral("--replace-config")))
        << other_folder.err.toStdString();
    EXPECT_EQ(file_bytes(ini_path()), edited);

    // --replace-config rewrites the INI, so the appended checking_time=9 is gone and the value
    // reads back as 3.
    ASSERT_EQ(install(prefix + QStringList{QStringLiteral("--replace-config"),
                                           QStringLiteral("--login"), QStringLiteral("office_y"),
                                           QStringLiteral("--folder"), QStringLiteral("/srv/other"),
                                           QStringLiteral("--password-stdin")},
                      "second\n")
                  .exit_code,
              0);
    Timpo_files_CFG cfg;
    QString error;
    ASSERT_TRUE(cfg.load(ini_path(), error));
    EXPECT_EQ(cfg.user_name, QStringLiteral("office_y"));
    EXPECT_EQ(cfg.password, QStringLiteral("second"));
    EXPECT_EQ(cfg.checking_time, 3);
    EXPECT_EQ(cfg.source_folder, QStringLiteral("/srv/other"));
    // The unit follows the new folder; the surrounding newlines make this a whole-line match.
    EXPECT_TRUE(QString::fromUtf8(file_bytes(unit_path()))
                    .contains(QStringLiteral("\nReadWritePaths=/srv/other\n")));

    // The unit tells where the program is; no --prefix needed.
    ASSERT_TRUE(QFileInfo::exists(staged(QStringLiteral("/opt/qc/bin/fileimportsvc"))));
    const run_result removed = install({QStringLiteral("--uninstall")});
    ASSERT_EQ(removed.exit_code, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unit_path()));
    EXPECT_FALSE(QFileInfo::exists(staged(QStringLiteral("/opt/qc/bin/fileimportsvc"))));
    // The INI and the waiting file both survive the uninstall, the file with its content
    // unchanged.
    EXPECT_TRUE(QFileInfo::exists(ini_path()));
    EXPECT_EQ(file_bytes(dropped), QByteArray("%PDF-1.4 waiting"));
}

// What the script refuses, before anything is staged.
TEST_F(Install, RefusesBadInputWithoutStagingAnything) {
    const QStringList login{QStringLiteral("--login"), QStringLiteral("office_x"),
                            QStringLiteral("--password-stdin")};
    struct refusal {
        QStringList arguments;
        QByteArray input;
        QString message;
    };
    // A relative path, a .. component and a space all fail with the same absolute-path message. A
    // bad account, a quote in the login, a missing login, an empty password line, no
    // --password-stdin and an unknown --password option each name their own option or problem.
    const std::vector<refusal> cases = {
        {login + QStringList{QStringLiteral("--folder"), QStringLiteral("srv/import")}, "pw\n",
         QStringLiteral("absolute path")},
        {login + QStringList{QStringLiteral("--folder"), QStringLiteral("/srv/../etc")}, "pw\n",
         QStringLiteral("absolute path")},
        {login + QStringList{QStringLiteral("--folder"), QStringLiteral("/srv/in box")}, "pw\n",
         QStringLiteral("absolute path")},
        // The service has a private /tmp.
        {login + QStringList{QStringLiteral("--folder"), QStringLiteral("/tmp/import")}, "pw\n",
         QStringLiteral("/tmp")},
        {login + QStringList{QStringLiteral("--types"), QStringLiteral("pdf,exe")}, "pw\n",
         QStringLiteral("--types")},
        {login + QStringList{QStringLiteral("--account"), QStringLiteral("Root;x")}, "pw\n",
         QStringLiteral("--account")},
        {QStringList{QStringLiteral("--login"), QStringLiteral("a'b")}, "pw\n",
         QStringLiteral("--login")},
        {QStringList{QStringLiteral("--password-stdin")}, "pw\n", QStringLiteral("--login")},
        {login, "\n", QStringLiteral("no password")},
        // No terminal and no --password-stdin: the password is not taken from a pipe unasked.
        {QStringList{QStringLiteral("--login"), QStringLiteral("office_x")}, "pw\n",
         QStringLiteral("--password-stdin")},
        {QStringList{QStringLiteral("--password"), QStringLiteral("pw")},
         {},
         QStringLiteral("unknown option")},
    };
    for (const refusal& item : cases) {
        const run_result result = install(item.arguments, item.input);
        EXPECT_NE(result.exit_code, 0) << item.arguments.join(u' ').toStdString();
        EXPECT_TRUE(result.err.contains(item.message))
            << item.arguments.join(u' ').toStdString() << ": " << result.err.toStdString();
        // SetUp never creates root_, so its absence shows the refusal came before anything was
        // staged.
        EXPECT_FALSE(QFileInfo::exists(root_)) << item.arguments.join(u' ').toStdString();
    }
}

// --encrypt-password never shows the password and refuses what it cannot keep.
TEST(EncryptPassword, PrintsOnlyTheEncryptedTextAndRefusesEmptyInput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = QStringLiteral(QC_FILEIMPORTSVC);
    // The INI path does not exist, so the default key applies, and the decryption below relies on
    // that.
    const QString missing_ini = dir.filePath(QStringLiteral("none.ini"));
    // The input ends in CR LF, and decryption gives "open sesame", so the line ending is not kept
    // as part of the password.
    const run_result good =
        run(program, {QStringLiteral("--encrypt-password"), missing_ini}, "open sesame\r\n");
    ASSERT_EQ(good.exit_code, 0) << good.err.toStdString();
    EXPECT_FALSE(good.out.contains(QStringLiteral("sesame")) ||
                 good.err.contains(QStringLiteral("sesame")));
    EXPECT_EQ(TWrenEncryption(Timpo_files_CFG::default_encryption_key).decrypt(good.out.trimmed()),
              QStringLiteral("open sesame"));

    // Empty input, an empty line and a line of raw bytes each make the program exit with code 2.
    for (const QByteArray& input : {QByteArray(), QByteArray("\n"), QByteArray("\xff\xfe\n")})
        EXPECT_EQ(
            run(program, {QStringLiteral("--encrypt-password"), missing_ini}, input).exit_code, 2);
    // A password given as an argument is refused with code 2, and the error points to standard
    // input instead.
    const run_result on_command_line =
        run(program, {QStringLiteral("--encrypt-password"), missing_ini, QStringLiteral("secret")});
    EXPECT_EQ(on_command_line.exit_code, 2);
    EXPECT_TRUE(on_command_line.err.contains(QStringLiteral("standard input")));
}

// The staged program with the staged INI reaches the test run's server through the staged
// system data source alone (no user data source) and stores a dropped file; its log goes to
// QUILLCHART_LOG_DIR, not beside the INI.
TEST_F(Install, StagedServiceStoresAFileWithTheStagedSettings) {
    const auto& env = test_environment();
    const QString dsn = QStringLiteral("qc_system_dsn");
    // --system-dsn stages the data source in the root's /etc/odbc.ini rather than in a user file.
    const run_result result =
        install({QStringLiteral("--login"), env.office.login, QStringLiteral("--dsn"), dsn,
                 QStringLiteral("--system-dsn"), QStringLiteral("--data-dir"), env.data_dir,
                 QStringLiteral("--password-stdin")},
                (env.office.password + u'\n').toUtf8());
    ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
    const ini_file odbc(staged(QStringLiteral("/etc/odbc.ini")));
    // The data source carries the test server's port and protocol. No login or password key may
    // appear in it, because the service takes its credentials from its own INI.
    EXPECT_EQ(odbc.read_integer(dsn, QStringLiteral("Port"), 0), env.port);
    EXPECT_EQ(odbc.read_string(dsn, QStringLiteral("Protocol"), {}), QStringLiteral("7.4-2"));
    for (const QString& key : {QStringLiteral("UID"), QStringLiteral("Username"),
                               QStringLiteral("PWD"), QStringLiteral("Password")})
        EXPECT_FALSE(odbc.value_exists(dsn, key)) << key.toStdString();
    // The driver as the test run registers it; the data source only from the staged file.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ODBCSYSINI") + QStringLiteral("/odbcinst.ini"),
                            staged(QStringLiteral("/etc/odbcinst.ini"))));
    // The INI names the folder as installed (/srv/...); here it is the staged one.
    const QString config = dir_.filePath(QStringLiteral("config"));
    const QString logs = dir_.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(logs));
    ASSERT_TRUE(QFile::copy(ini_path(), config + QStringLiteral("/impo_file.ini")));
    const QString folder = staged(QStringLiteral("/srv/quillchart/import"));
    {
        ini_file ini(config + QStringLiteral("/impo_file.ini"));
        ini.write_string(QStringLiteral("cfg"), QStringLiteral("source_folder"), folder);
        // wait_time 0 and stable_time 200 let the file go within the 20 s limit below. It is seen
        // at the first scan and taken at the next, at most 3 s later with the default
        // checking_time.
        ini.write_integer(QStringLiteral("cfg"), QStringLiteral("wait_time"), 0);
        ini.write_integer(QStringLiteral("cfg"), QStringLiteral("stable_time"), 200);
        QString error;
        ASSERT_TRUE(ini.save(error)) << error.toStdString();
    }
    // An eight-digit hexadecimal suffix keeps this run's name apart from rows of earlier runs, so
    // the lookup below finds this file alone.
    const QString name = QStringLiteral("inst%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                      QLatin1Char('0'));
    {
        QFile file(folder + u'/' + name + QStringLiteral(".pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 " + name.toUtf8());
    }

    QProcess service;
    QProcessEnvironment process_env = QProcessEnvironment::systemEnvironment();
    process_env.insert(QStringLiteral("QUILLCHART_CONFIG_DIR"), config);
    process_env.insert(QStringLiteral("QUILLCHART_LOG_DIR"), logs);
    process_env.insert(QStringLiteral("ODBCSYSINI"), staged(QStringLiteral("/etc")));
    // ODBCINI names a file that is never created, so the data source can resolve only through the
    // staged system file.
    process_env.insert(QStringLiteral("ODBCINI"),
                       dir_.filePath(QStringLiteral("no-user-sources.ini")));
    service.setProcessEnvironment(process_env);
    // Standard error is discarded; the log file is checked instead.
    service.setStandardErrorFile(QProcess::nullDevice());
    // The install passed no --prefix, so the program is started from /usr/local/bin under the
    // root.
    service.start(staged(QStringLiteral("/usr/local/bin/fileimportsvc")), {});
    ASSERT_TRUE(service.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Polls every 100 ms for up to 20 s. The file's disappearance means the server stored it,
    // since the service unlinks only after a successful call.
    while (QFileInfo::exists(folder + u'/' + name + QStringLiteral(".pdf")) &&
           timer.elapsed() < 20000)
        QThread::msleep(100);
    service.terminate();
    service.waitForFinished(30000);
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + name + QStringLiteral(".pdf")));

    gateway_connection db;
    db.alias = env.dsn;
    db.set_login(env.office.login, env.office.password);
    db.open();
    result_set rows;
    QString reason;
    ASSERT_TRUE(
        db.open_query(procedure_call(QStringLiteral("sp_imported_files_select_waiting_list")), rows,
                      QString(), reason))
        << reason.toStdString();
    // The waiting list's file_name holds the name without its extension, as import_call sends it,
    // so it is compared with name alone.
    int file_id = -1;
    for (int row = 0; row < rows.row_count(); ++row)
        if (rows.value(row, QStringLiteral("file_name")).toString() == name)
            file_id = rows.value(row, QStringLiteral("file_id")).toInt();
    EXPECT_GE(file_id, 0);
    // The stored row is deleted so repeated runs do not pile up waiting files.
    if (file_id >= 0) {
        procedure_call call(QStringLiteral("sp_imported_files_delete"));
        call.integer(file_id, QStringLiteral("@file_id"))
            .output(QStringLiteral("@str_result"), sql_type::text);
        db.run_procedure(call, QString(), reason);
    }

    const QString log = QString::fromUtf8(file_bytes(logs + QStringLiteral("/impo_file.log")));
    // The log must show that the service started, must not contain the password, and must not
    // appear beside the INI, because its place comes from QUILLCHART_LOG_DIR.
    EXPECT_TRUE(log.contains(QStringLiteral("File Importer Service started.")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(env.office.password));
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/impo_file.log")));
}

} // namespace
