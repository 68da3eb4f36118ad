/*
 * Keeps the EZClaim database's ODBC data source in a private odbc.ini and connects through it.
 * Every installer call and the connect run inside an odbc_ini_scope, which points ODBCINI at that
 * file only for as long as the call lasts. ezclaim_connection::open picks the driver from the
 * file's header or suffix, rewrites the data source, then connects. close, remove_data_source and
 * the transaction calls all work on the one odbc_connection it holds. The free helpers turn
 * errors, empty texts and date values into the forms that statements and dialogs use.
 */
#include "claimbridge/ezclaim_database_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <odbcinst.h>
#include <optional>
#include <utility>

namespace quillchart {

namespace {

// Points ODBCINI at the private file while data sources are written or looked up, and
// restores what the process had, so the system database's data sources stay where they are.
class odbc_ini_scope {
public:
    // Saves any ODBCINI the process already has so the destructor can put it back. The file's
    // folder is created first so that the file can be made inside it.
    explicit odbc_ini_scope(const QString& file) {
        if (const char* current = std::getenv("ODBCINI"))
            previous_ = QByteArray(current);
        QDir().mkpath(QFileInfo(file).absolutePath());
        ::setenv("ODBCINI", QFile::encodeName(file).constData(), 1);
    }
    // Runs on every exit from the scope, including when the connect in open throws odbc_error.
    ~odbc_ini_scope() {
        if (previous_)
            ::setenv("ODBCINI", previous_->constData(), 1);
        else
            ::unsetenv("ODBCINI");
    }
    // Not copyable: a copy's destructor would restore the variable a second time.
    odbc_ini_scope(const odbc_ini_scope&) = delete;
    odbc_ini_scope& operator=(const odbc_ini_scope&) = delete;

private:
    // Empty when ODBCINI was unset, which is kept apart from a set but empty value.
    std::optional<QByteArray> previous_;
};

// Reads the first queued installer error. When none can be read, the text keeps the same "ODBC
// error <code>\r" shape with code 0.
QString installer_error() {
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD length = 0;
    if (SQLInstallerError(1, &code, message, sizeof message, &length) != SQL_SUCCESS)
        return QStringLiteral("ODBC error 0\r");
    return QStringLiteral("ODBC error %1\r%2").arg(code).arg(QString::fromLocal8Bit(message));
}

// Section names of the two drivers in odbcinst.ini, read by ezclaim_driver_library.
const char* const sqlite_driver_name = "SQLite3";
const char* const mdb_tools_driver_name = "MDBTools";

} // namespace

QString quoted_table(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Reading 16 bytes covers the header text and its closing zero byte. A file that can't be read or
// is shorter falls through to the suffix test. For example, "claims.ACCDB" without that header
// gives mdb_tools, and "new.db" gives sqlite.
ezclaim_driver ezclaim_driver_for(const QString& file) {
    QFile data(file);
    if (data.open(QIODevice::ReadOnly) && data.read(16) == QByteArray("SQLite format 3", 16))
        return ezclaim_driver::sqlite;
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("mdb") || suffix == QLatin1String("accdb"))
        return ezclaim_driver::mdb_tools;
    return ezclaim_driver::sqlite;
}

QString ezclaim_driver_name(ezclaim_driver driver) {
    return driver == ezclaim_driver::mdb_tools ? QStringLiteral("MDB Tools (read-only)")
                                               : QStringLiteral("SQLite ODBC");
}

// Reads the driver's Driver entry from odbcinst.ini. A bare file name is searched for in the
// listed folders and returned with the folder when found; any other value is returned as it
// stands. With no entry, the default library name is searched for, and the bare name is returned
// when no folder has it.
QString ezclaim_driver_library(ezclaim_driver driver) {
    const bool mdb = driver == ezclaim_driver::mdb_tools;
    char value[1024] = {};
    SQLGetPrivateProfileString(mdb ? mdb_tools_driver_name : sqlite_driver_name, "Driver", "",
                               value, sizeof value, "odbcinst.ini");
    QString library = QString::fromLocal8Bit(value);
    if (!library.isEmpty() && !library.contains(QLatin1Char('/'))) {
        for (const char* folder :
             {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/",
              "/usr/lib/odbc/", "/usr/local/lib/"})
            if (QFileInfo::exists(QLatin1String(folder) + library))
                return QLatin1String(folder) + library;
    }
    if (!library.isEmpty())
        return library;
    const QString base =
        mdb ? QStringLiteral("libmdbodbc.so") : QStringLiteral("libsqlite3odbc.so");
    for (const char* folder :
         {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/", "/usr/lib/odbc/"})
        if (QFileInfo::exists(QLatin1String(folder) + base))
            return QLatin1String(folder) + base;
    return base;
}

QString ezclaim_read_only_text(const QString& file) {
    return QStringLiteral("The EZClaim database \"%1\" is an Access file, opened with the "
                          "read-only MDB Tools driver: nothing can be written into it.\r\n"
                          "Export the patients to a text file instead (claimexport TEXT).")
        .arg(QDir::toNativeSeparators(file));
}

// Falls back to the home folder when Qt gives no writable data location.
QString default_ezclaim_odbc_ini() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder + QStringLiteral("/quillchart/ezclaim-odbc.ini");
}

// The scope must outlive every installer call below, so that they all act on the private file.
bool write_ezclaim_data_source(const QString& odbc_ini, const QString& name,
                               const QString& description, const QString& file, QString& reason) {
    reason.clear();
    odbc_ini_scope scope(odbc_ini);
    const ezclaim_driver driver = ezclaim_driver_for(file);
    const QByteArray dsn = name.toUtf8();
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    // User mode makes the installer write the odbc.ini that ODBCINI points at. The mode is set
    // back to both before returning, except when setting it failed.
    if (!SQLSetConfigMode(ODBC_USER_DSN)) {
        reason = installer_error();
        return false;
    }
    // The data source's Driver entry gets the library path that ezclaim_driver_library resolves.
    bool written =
        SQLWriteDSNToIni(dsn.constData(), ezclaim_driver_library(driver).toUtf8().constData());
    // The Access drivers' DBQ and the key these drivers read, both naming the file.
    const std::pair<const char*, QByteArray> entries[] = {
        {"Description", description.toUtf8()},
        {"DBQ", path},
        {"Database", path},
    };
    // Stops at the first failed write: written stays false and the later writes are skipped, so
    // reason carries the error of that first failure.
    for (const auto& [key, value] : entries)
        written = written &&
                  SQLWritePrivateProfileString(dsn.constData(), key, value.constData(), "odbc.ini");
    if (!written)
        reason = installer_error();
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return written;
}

// Follows the same scope and config-mode steps as write_ezclaim_data_source.
bool remove_ezclaim_data_source(const QString& odbc_ini, const QString& name, QString& reason) {
    reason.clear();
    odbc_ini_scope scope(odbc_ini);
    if (!SQLSetConfigMode(ODBC_USER_DSN)) {
        reason = installer_error();
        return false;
    }
    const bool removed = SQLRemoveDSNFromIni(name.toUtf8().constData());
    if (!removed)
        reason = installer_error();
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return removed;
}

ezclaim_connection::ezclaim_connection(QString data_source_name, QString description,
                                       QString odbc_ini)
    : name_(std::move(data_source_name)), description_(std::move(description)),
      odbc_ini_(std::move(odbc_ini)) {}

// Closes any earlier connection first. A failed open therefore leaves the object closed, with
// file_ and driver_ already set to the new file.
bool ezclaim_connection::open(const QString& file, QString& reason, bool create) {
    close();
    file_ = file;
    driver_ = ezclaim_driver_for(file);
    if (!create && !QFileInfo(file).isFile()) {
        reason = QStringLiteral("Unable to connect to EZClaim database.\r\nReason: The file \"%1\" "
                                "does not exist.")
                     .arg(QDir::toNativeSeparators(file));
        return false;
    }
    // The data source is rewritten on each open, so it names the file being opened.
    if (!write_ezclaim_data_source(odbc_ini_, name_, description_, file, reason)) {
        reason = QStringLiteral("Cannot create ODBC alias.\r\n") + reason;
        return false;
    }
    // The scope is needed again because the data source name_ is looked up through ODBCINI at
    // connect time. No user or password is passed.
    try {
        odbc_ini_scope scope(odbc_ini_);
        connection_.connect(name_, QString(), QString());
    } catch (const odbc_error& error) {
        reason =
            QStringLiteral("Unable to connect to EZClaim database.\r\nReason: ") + error.text();
        return false;
    }
    return true;
}

void ezclaim_connection::close() noexcept {
    connection_.disconnect();
}

// Disconnects first, so the connection ends even if the removal then fails.
bool ezclaim_connection::remove_data_source(QString& reason) {
    close();
    return remove_ezclaim_data_source(odbc_ini_, name_, reason);
}

bool ezclaim_connection::refuses_writes(QString& reason) const {
    if (!read_only())
        return false;
    reason = ezclaim_read_only_text(file_);
    return true;
}

result_set ezclaim_connection::execute(const QString& sql,
                                       const std::vector<sql_value>& parameters) {
    return connection_.execute(sql, parameters);
}

// Must run on the same connection right after the insert, because both queries answer per
// connection. An empty answer throws std::runtime_error rather than odbc_error, and
// ezclaim_error_text still gives its what() text.
int ezclaim_connection::last_identity() {
    // Access answers "select @@IDENTITY"; SQLite keeps the same per connection.
    const result_set row = execute(driver_ == ezclaim_driver::mdb_tools
                                       ? QStringLiteral("select @@IDENTITY")
                                       : QStringLiteral("select last_insert_rowid()"));
    if (row.empty())
        throw std::runtime_error("no identity");
    return row.value(0, 0).toInt();
}

// Swallows any failure so it can be called on error paths, for example after a failed statement,
// without throwing again.
void ezclaim_connection::rollback() noexcept {
    try {
        connection_.rollback();
    } catch (...) {
    }
}

QString ezclaim_error_text(const std::exception& error) {
    if (const auto* odbc = dynamic_cast<const odbc_error*>(&error))
        return odbc->text();
    return QString::fromUtf8(error.what());
}

// Only the empty string binds as a text-typed null. For example, "" becomes NULL, while " " stays
// a one-space text.
sql_value ezclaim_text_or_null(const QString& value) {
    return value.isEmpty() ? sql_value::null(sql_type::text) : sql_value::text(value);
}

// Text such as "yyyy-MM-dd hh:mm:ss" is cut to its first ten characters before ISO parsing. Text
// that can't be parsed gives an invalid QDate.
QDate ezclaim_date(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

} // namespace quillchart
