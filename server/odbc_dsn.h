#pragma once

#include <QString>

namespace quillchart::server {

// An ODBC data source for the PostgreSQL Unicode driver, with the driver settings
// the programs rely on. The data source never holds a user name or password: each
// user gives their own at connect.
struct PostgresDataSource {
    QString name = QStringLiteral("quillchart");
    QString server = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database = QStringLiteral("quillchart");
    QString driver = QStringLiteral("PostgreSQL Unicode");
};

// Writes (or rewrites) the data source in the user's odbc.ini through unixODBC's
// installer library; ODBCINI and ODBCSYSINI move it, as for every ODBC program.
// Throws AdminError with the installer's message.
void write_user_data_source(const PostgresDataSource& source);

// The same as a system data source (odbc.ini in ODBCSYSINI, /etc by default), which every
// account of the computer sees: for services whose account has no home folder.
void write_system_data_source(const PostgresDataSource& source);

} // namespace quillchart::server
