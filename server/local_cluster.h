#pragma once

#include "server/pg_session.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace quillchart::server {

// A failure of the administration tool, worded for the person running it.
class AdminError : public std::runtime_error {
public:
    explicit AdminError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The default data folder: QUILLCHART_DATA_DIR, else /var/lib/quillchart for root
// (the server account must reach it), else the user's data folder + "/quillchart".
QString default_data_dir();

// A private PostgreSQL server in a data folder of its own:
//   <data>/cluster           the server's files and its socket, owned by the server account
//   <data>/quillchart-db.ini port, database and superuser name
// It listens on 127.0.0.1 and on its socket only. The bootstrap superuser is
// reached through the socket by peer authentication of the folder's owner (and
// root); every other login uses a SCRAM password.
class LocalCluster {
public:
    explicit LocalCluster(QString data_dir);

    QString data_dir() const { return data_dir_; }
    QString cluster_dir() const { return data_dir_ + QStringLiteral("/cluster"); }
    QString socket_dir() const { return cluster_dir(); }
    QString log_file() const { return cluster_dir() + QStringLiteral("/server.log"); }
    int port() const { return port_; }
    QString database() const { return database_; }
    QString superuser() const { return QStringLiteral("quillchart_dba"); }
    // The account that runs the server: empty when the tool runs as an ordinary
    // user (the server then runs as that user); "postgres" (or
    // QUILLCHART_SERVICE_USER) when it runs as root, which PostgreSQL refuses.
    QString service_user() const { return service_user_; }

    bool is_initialised() const;
    bool is_running() const;

    // Creates the server files (port 0 picks a free loopback port) and starts the server.
    void create(int port);
    void start();
    void stop();

    std::unique_ptr<PgSession> connect_superuser(const QString& database) const;

private:
    void load_settings();
    void save_settings() const;
    void write_server_configuration() const;
    void hand_to_service_user(const QString& path) const;
    int run_tool(const QString& tool, const QStringList& arguments, QString* output = nullptr) const;

    QString data_dir_;
    QString service_user_;
    QString database_ = QStringLiteral("quillchart");
    int port_ = 55432;
};

// The folder of the PostgreSQL server programs (initdb, pg_ctl): QUILLCHART_PG_BINDIR,
// else the newest /usr/lib/postgresql/<version>/bin.
QString postgres_bin_dir();

// A free TCP port on 127.0.0.1, as the kernel hands it out.
int free_loopback_port();

} // namespace quillchart::server
