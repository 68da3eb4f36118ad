#pragma once

#include <QString>

// What configtool works with besides its window: its read-only "cfg.ini", its search log
// "connecting.log", and the ODBC data source it writes through unixODBC's installer.

namespace quillchart::configtool {

// Section "ini" of cfg.ini.
struct config_settings {
    int port = 5432;                                         // probed when searching
    QString database_name = QStringLiteral("quillchart");    // the data source's database
    QString alias_name = QStringLiteral("quillchart");       // the data source's name
    QString bk_alias_name = QStringLiteral("quillchart_bk"); // read, not used
    QString database_type = QStringLiteral("POSTGRESQL");
    // Empty when the settings can be used; else why not (shown at start and on Finish).
    QString problem;
};

// Reads cfg.ini; a missing file gives the defaults. "database_type" is compared in upper case:
// "POSTGRESQL" is this system's database; "MSSQL" and "MYSQL" name servers it does not use and
// any other value is invalid, each with its own problem text.
config_settings read_config_settings(const QString& file_name);

// The search log: deleted when the wizard starts, one line appended per message.
class search_log {
public:
    explicit search_log(QString file_name) : file_name_(std::move(file_name)) {}
    const QString& file_name() const { return file_name_; }
    // Deletes the file; false when it exists and cannot be deleted.
    bool clear(QString& error) const;
    bool append(const QString& line, QString& error) const;

private:
    QString file_name_;
};

// The data source of the programs: the PostgreSQL Unicode driver of psqlODBC with the
// settings the gateway relies on. It never holds a user name or password.
struct data_source {
    QString name;
    QString server;
    int port = 5432;
    QString database;
    // The system data source (odbcinst's system odbc.ini) or the user's own.
    bool system = false;
};

inline const QString postgres_driver = QStringLiteral("PostgreSQL Unicode");

// True when server names this computer: "localhost", a loopback address, this computer's
// name, or one of its own addresses. Nothing is sent over the network to find out.
bool is_this_computer(const QString& server);

// A server name or address that can stand in a data source (letters, digits, '.', '-', '_'
// and ':' only, so that it cannot add settings of its own).
bool valid_server_name(const QString& server);

// The SSL mode of a data source: "require" for any server that is not this computer,
// "prefer" for this computer.
QString ssl_mode_for(const QString& server);

// Writes (or rewrites) the data source; ODBCINI and ODBCSYSINI move the files, as for every
// ODBC program. On failure the reason is "ODBC error " + code + "\r" + the installer's message,
// or says what is wrong with the values.
bool write_data_source(const data_source& source, QString& reason);

// A value of a data source as unixODBC reads it back (empty when missing).
QString read_data_source_value(const QString& name, const QString& key, bool system);

} // namespace quillchart::configtool
