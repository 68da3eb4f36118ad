#pragma once

// Private ODBC files for a test: ODBCINI and ODBCSYSINI point into a temporary folder, which
// holds a copy of the test run's driver list, for the test's lifetime.

#include "common/gateway_unit.h"
#include "testing/test_environment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <sql.h>
#include <sqlext.h>

namespace quillchart::configtool::test {

// unixODBC keeps the first ODBCSYSINI it sees for the whole process, so the system folder is
// one private folder per test process, set before the first ODBC call; each test gets its own
// user file and an empty system odbc.ini.
class private_odbc_files {
public:
    explicit private_odbc_files(bool with_driver = true)
        : saved_ini_(qgetenv("ODBCINI")), with_driver_(with_driver) {
        QFile::remove(system_file());
        if (!with_driver_)
            QFile::rename(driver_file(), driver_file() + QStringLiteral(".away"));
        qputenv("ODBCINI", user_file().toLocal8Bit());
    }
    ~private_odbc_files() {
        qputenv("ODBCINI", saved_ini_);
        QFile::remove(system_file());
        if (!with_driver_)
            QFile::rename(driver_file() + QStringLiteral(".away"), driver_file());
    }
    QString user_file() const { return folder.filePath(QStringLiteral("user-odbc.ini")); }
    static QString system_file() { return system_folder() + QStringLiteral("/odbc.ini"); }
    static QString text_of(const QString& file_name) {
        QFile file(file_name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;

private:
    static QString driver_file() { return system_folder() + QStringLiteral("/odbcinst.ini"); }
    static const QString& system_folder() {
        static QTemporaryDir shared;
        static const QString path = [] {
            QFile::copy(QString::fromLocal8Bit(qgetenv("ODBCSYSINI")) +
                            QStringLiteral("/odbcinst.ini"),
                        shared.filePath(QStringLiteral("odbcinst.ini")));
            qputenv("ODBCSYSINI", shared.path().toLocal8Bit());
            return shared.path();
        }();
        return path;
    }

    QByteArray saved_ini_;
    bool with_driver_;
};

// The data sources the driver manager lists, user or system ones.
inline QStringList listed_data_sources(bool system) {
    SQLHENV environment = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    QStringList names;
    SQLCHAR name[256];
    SQLCHAR description[256];
    SQLSMALLINT name_length = 0;
    SQLSMALLINT description_length = 0;
    SQLUSMALLINT direction = system ? SQL_FETCH_FIRST_SYSTEM : SQL_FETCH_FIRST_USER;
    while (SQL_SUCCEEDED(SQLDataSources(environment, direction, name, sizeof name, &name_length,
                                        description, sizeof description, &description_length))) {
        names << QString::fromUtf8(reinterpret_cast<const char*>(name), name_length);
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return names;
}

// Connects through the data source as the test run's administrator and asks the server for
// its time: the data source reaches the server.
inline bool connects_through(const QString& data_source, QString& reason) {
    gateway_connection connection;
    connection.alias = data_source;
    const auto& admin = quillchart::testing::test_environment().sysadmin;
    connection.set_login(admin.login, admin.password);
    if (!connection.open(reason))
        return false;
    QDateTime time;
    const bool ok = connection.server_time(time, reason);
    connection.close();
    return ok && time.isValid();
}

} // namespace quillchart::configtool::test
