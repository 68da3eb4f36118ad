/*
 * Sets up and runs a private PostgreSQL server in a data folder. LocalCluster reads the port and
 * database from the folder's ini file when it is constructed. create() runs initdb, appends the
 * server settings, rewrites the authentication files, saves the ini and starts the server;
 * start(), stop() and is_running() drive pg_ctl through run_tool. When the tool runs as root, each
 * server program is launched through runuser as the service account, and the files the server
 * needs are chowned to it. connect_superuser opens a libpq session over the cluster's socket and
 * retries while the server is still starting.
 */
#include "server/local_cluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QVersionNumber>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillchart::server {

namespace {

// Checks the effective user ID, so the choice of a service account follows the rights the process
// actually holds.
bool running_as_root() { return ::geteuid() == 0; }

// Empty when the effective user has no passwd entry.
QString os_user_name() {
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return {};
}

// QSaveFile writes to a temporary file and renames it on commit, so a failure leaves any earlier
// file whole. Open, write and commit failures all raise AdminError with Qt's error text.
void write_text_file(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw AdminError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// mkpath also succeeds when the folder already exists, so chmod then resets the rights of an
// existing folder. chmod sets the mode exactly, without the umask.
void make_dir(const QString& path, mode_t mode) {
    if (!QDir().mkpath(path))
        throw AdminError(QStringLiteral("Cannot create the folder %1").arg(path));
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        throw AdminError(QStringLiteral("Cannot set the rights of %1").arg(path));
}

} // namespace

// Order of choice: a non-empty QUILLCHART_DATA_DIR, made absolute against the working folder; then
// the fixed system folder for root; then the user's generic data location.
QString default_data_dir() {
    const QString configured = qEnvironmentVariable("QUILLCHART_DATA_DIR");
    if (!configured.isEmpty())
        return QDir(configured).absolutePath();
    if (running_as_root())
        return QStringLiteral("/var/lib/quillchart");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quillchart");
}

// A non-empty QUILLCHART_PG_BINDIR is used as it stands, without checking that pg_ctl is there.
QString postgres_bin_dir() {
    const QString configured = qEnvironmentVariable("QUILLCHART_PG_BINDIR");
    if (!configured.isEmpty())
        return configured;
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QVersionNumber best;
    QString best_dir;
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Versions are compared as numbers, so folders "9.6" and "16" give 16. A name with no
        // leading number gives a null version, which never beats the initial null best.
        const QVersionNumber version = QVersionNumber::fromString(entry);
        if (QFileInfo::exists(root.filePath(entry + QStringLiteral("/bin/pg_ctl"))) &&
            version > best) {
            best = version;
            best_dir = root.filePath(entry + QStringLiteral("/bin"));
        }
    }
    // Also reached when /usr/lib/postgresql is missing, because entryList is then empty.
    if (best_dir.isEmpty())
        throw AdminError(QStringLiteral("The PostgreSQL server programs are not installed "
                                        "(no /usr/lib/postgresql/<version>/bin/pg_ctl)."));
    return best_dir;
}

// Listening on port 0 lets the kernel choose the port. The probe closes when it leaves scope, so
// the port is released on return and is not held for the server.
int free_loopback_port() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw AdminError(QStringLiteral("Cannot find a free port on 127.0.0.1"));
    return probe.serverPort();
}

// As root, the service account is resolved first, so a missing account fails before any folder is
// touched. Saved settings are then read over the member defaults.
LocalCluster::LocalCluster(QString data_dir) : data_dir_(QDir(data_dir).absolutePath()) {
    if (running_as_root()) {
        service_user_ = qEnvironmentVariable("QUILLCHART_SERVICE_USER", QStringLiteral("postgres"));
        if (!::getpwnam(service_user_.toLocal8Bit().constData()))
            throw AdminError(QStringLiteral("The server cannot run as root and the account %1 "
                                            "does not exist; set QUILLCHART_SERVICE_USER.")
                                 .arg(service_user_));
    }
    load_settings();
}

// Both PG_VERSION, which initdb writes, and the ini, which create() saves after configuring, must
// exist.
bool LocalCluster::is_initialised() const {
    return QFileInfo::exists(cluster_dir() + QStringLiteral("/PG_VERSION")) &&
           QFileInfo::exists(data_dir_ + QStringLiteral("/quillchart-db.ini"));
}

// pg_ctl status exits with 0 only when a server runs on the folder. Any other code, or -1 from a
// crash, reads as not running.
bool LocalCluster::is_running() const {
    if (!is_initialised())
        return false;
    return run_tool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), cluster_dir(),
                                               QStringLiteral("status")}) == 0;
}

// A missing file or key keeps the current value as its default, so the defaults stand: port 55432
// and database quillchart.
void LocalCluster::load_settings() {
    QSettings settings(data_dir_ + QStringLiteral("/quillchart-db.ini"), QSettings::IniFormat);
    port_ = settings.value(QStringLiteral("server/port"), port_).toInt();
    database_ = settings.value(QStringLiteral("server/database"), database_).toString();
}

// Writes the same [server] keys that load_settings reads, through write_text_file so the file is
// replaced whole.
void LocalCluster::save_settings() const {
    write_text_file(data_dir_ + QStringLiteral("/quillchart-db.ini"),
                    QStringLiteral("[server]\nport=%1\ndatabase=%2\n").arg(port_).arg(database_));
}

// Does nothing for an ordinary user. As root, it gives the path to the service account's user and
// group, and fails if that account can no longer be found.
void LocalCluster::hand_to_service_user(const QString& path) const {
    if (service_user_.isEmpty())
        return;
    const passwd* entry = ::getpwnam(service_user_.toLocal8Bit().constData());
    if (!entry || ::chown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid) != 0)
        throw AdminError(QStringLiteral("Cannot hand %1 to the account %2").arg(path, service_user_));
}

// Runs a program from the PostgreSQL bin folder, through runuser as the service account when one
// is set. Returns the exit code, or -1 after a crash. Output goes to output when it is given, with
// stderr merged into stdout.
int LocalCluster::run_tool(const QString& tool, const QStringList& arguments, QString* output) const {
    QProcess process;
    // The server account may not be able to enter the caller's working folder.
    process.setWorkingDirectory(QStringLiteral("/"));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = postgres_bin_dir() + QLatin1Char('/') + tool;
    if (service_user_.isEmpty()) {
        process.start(program, arguments);
    } else {
        QStringList wrapped{QStringLiteral("-u"), service_user_, QStringLiteral("--"), program};
        wrapped << arguments;
        process.start(QStringLiteral("runuser"), wrapped);
    }
    if (!process.waitForStarted(10000))
        throw AdminError(QStringLiteral("Cannot run %1: %2").arg(tool, process.errorString()));
    process.waitForFinished(180000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A crash or kill maps to -1, which every caller here reads as failure.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void LocalCluster::create(int port) {
    // An initialised folder is refused. Port 0 is replaced by a port chosen by the kernel before
    // anything is written.
    if (is_initialised())
        throw AdminError(QStringLiteral("A server already exists in %1.").arg(data_dir_));
    port_ = port == 0 ? free_loopback_port() : port;

    // The data folder stays private; as root it must still let the server account
    // pass through to its own folder.
    make_dir(data_dir_, service_user_.isEmpty() ? 0700 : 0711);
    // The cluster folder is private to its owner. It is handed to the service account so that
    // initdb, run as that account, can write into it.
    make_dir(cluster_dir(), 0700);
    hand_to_service_user(cluster_dir());
    // As root, test -w is run as the service account to check that it can write the cluster
    // folder, so a folder it cannot reach fails here and not inside initdb.
    if (!service_user_.isEmpty() &&
        QProcess::execute(QStringLiteral("runuser"),
                          {QStringLiteral("-u"), service_user_, QStringLiteral("--"),
                           QStringLiteral("test"), QStringLiteral("-w"), cluster_dir()}) != 0)
        throw AdminError(QStringLiteral("The account %1, which runs the server, cannot reach %2. "
                                        "Choose a data folder it can reach (for example under "
                                        "/var/lib or /tmp) with --data-dir.")
                             .arg(service_user_, cluster_dir()));
    // The server's socket file lies inside socket_dir. The 20 bytes leave room for its name, and
    // 107 is the Unix socket path limit. Example: a 90-byte folder gives 110, which is over the
    // limit and refused.
    if (socket_dir().toUtf8().size() + 20 > 107)
        throw AdminError(QStringLiteral("The data folder's path is too long for the server's "
                                        "socket; choose a shorter one with --data-dir."));

    QString output;
    // The pg_hba.conf that initdb makes from these flags is replaced by write_server_configuration
    // right after.
    const int status = run_tool(QStringLiteral("initdb"),
                                {QStringLiteral("-D"), cluster_dir(), QStringLiteral("-U"),
                                 superuser(), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                 QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--auth-local=peer"),
                                 QStringLiteral("--auth-host=scram-sha-256")},
                                &output);
    if (status != 0)
        throw AdminError(QStringLiteral("initdb failed:\n%1").arg(output));
    // Configuration comes before save_settings, so is_initialised stays false until the server
    // files are complete. Both come before start(), which refuses an uninitialised folder.
    write_server_configuration();
    save_settings();
    start();
}

// Appends to the postgresql.conf that initdb made. A later setting overrides an earlier one in
// that file, so the port and socket folder written here take effect.
void LocalCluster::write_server_configuration() const {
    const QString conf = cluster_dir() + QStringLiteral("/postgresql.conf");
    QFile file(conf);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        throw AdminError(QStringLiteral("Cannot write %1").arg(conf));
    file.write(QStringLiteral("\n# Quillchart's private server\n"
                              "listen_addresses = '127.0.0.1'\n"
                              "port = %1\n"
                              "unix_socket_directories = '%2'\n"
                              "password_encryption = 'scram-sha-256'\n"
                              "logging_collector = off\n")
                   .arg(port_)
                   .arg(socket_dir())
                   .toUtf8());
    file.close();

    write_text_file(cluster_dir() + QStringLiteral("/pg_hba.conf"),
                    QStringLiteral("# The bootstrap superuser only through the socket, for the folder's owner.\n"
                                   "local all %1 peer map=quillchart\n"
                                   "local all all scram-sha-256\n"
                                   "host all all 127.0.0.1/32 scram-sha-256\n")
                        .arg(superuser()));
    // Root, the running user and any service account each get an ident line mapping them to the
    // superuser. Run as root, the list is root, root, postgres, which removeDuplicates cuts to two
    // lines.
    QStringList owners{QStringLiteral("root"), os_user_name()};
    if (!service_user_.isEmpty())
        owners << service_user_;
    owners.removeDuplicates();
    QString ident;
    for (const QString& owner : owners)
        ident += QStringLiteral("quillchart %1 %2\n").arg(owner, superuser());
    write_text_file(cluster_dir() + QStringLiteral("/pg_ident.conf"), ident);
    // QSaveFile replaces pg_hba.conf and pg_ident.conf with new files owned by the running user.
    // As root they must be handed back to the account that runs the server.
    for (const char* name : {"/pg_hba.conf", "/pg_ident.conf", "/postgresql.conf"}) {
        const QString path = cluster_dir() + QLatin1String(name);
        ::chmod(QFile::encodeName(path).constData(), 0600);
        hand_to_service_user(path);
    }
}

// Does nothing when the server already runs. -w waits up to 60 seconds for the server to accept
// connections. On failure, the last 2000 characters of the server log are added to the message.
void LocalCluster::start() {
    if (!is_initialised())
        throw AdminError(QStringLiteral("There is no server in %1; run init first.").arg(data_dir_));
    if (is_running())
        return;
    QString output;
    const int status = run_tool(QStringLiteral("pg_ctl"),
                                {QStringLiteral("-D"), cluster_dir(), QStringLiteral("-l"),
                                 log_file(), QStringLiteral("-w"), QStringLiteral("-t"),
                                 QStringLiteral("60"), QStringLiteral("start")},
                                &output);
    if (status != 0) {
        QFile log(log_file());
        QString tail;
        if (log.open(QIODevice::ReadOnly))
            tail = QString::fromUtf8(log.readAll()).right(2000);
        throw AdminError(QStringLiteral("The server did not start:\n%1\n%2").arg(output, tail));
    }
}

// Fast mode rolls back open transactions and disconnects clients instead of waiting for them. A
// stopped or uninitialised server is left alone.
void LocalCluster::stop() {
    if (!is_running())
        return;
    QString output;
    if (run_tool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), cluster_dir(),
                                            QStringLiteral("-m"), QStringLiteral("fast"),
                                            QStringLiteral("-w"), QStringLiteral("stop")},
                 &output) != 0)
        throw AdminError(QStringLiteral("The server did not stop:\n%1").arg(output));
}

// Retries only when the connection error says the server is starting up, 250 ms apart. Attempts 0
// to 20 make 21 tries and about five seconds of waiting. Any other PgError is rethrown at once.
std::unique_ptr<PgSession> LocalCluster::connect_superuser(const QString& database) const {
    // The server may still be finishing its start when a script calls right after it.
    for (int attempt = 0;; ++attempt) {
        try {
            // Using the socket folder as host makes libpq connect over the Unix socket, where peer
            // authentication maps the OS user to the superuser.
            return std::make_unique<PgSession>(socket_dir(), port_, superuser(), database);
        } catch (const PgError& error) {
            if (attempt >= 20 || !error.text().contains(QLatin1String("starting up")))
                throw;
            QThread::msleep(250);
        }
    }
}

} // namespace quillchart::server
