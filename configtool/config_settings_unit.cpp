// cfg.ini, the search log and the ODBC data source of configtool.
#include "configtool/config_settings_unit.h"

#include "common/ini_file_unit.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <cstring>
#include <odbcinst.h>
#include <utility>
#include <vector>

namespace quillchart::configtool {

// Each key falls back to the struct's own default, so a key missing from cfg.ini keeps that
// default. Only the first failing check below sets problem: a load error comes before a bad type,
// and a bad type comes before a bad port.
config_settings read_config_settings(const QString& file_name) {
    const ini_file ini(file_name);
    config_settings settings;
    const QString section = QStringLiteral("ini");
    // The port is held in a local so the range check below tests the value as read. The problem
    // text rereads "port" as a string, so the user sees what the file holds, not the converted
    // number.
    const int port = ini.read_integer(section, QStringLiteral("port"), settings.port);
    settings.port = port;
    settings.database_name =
        ini.read_string(section, QStringLiteral("database_name"), settings.database_name);
    settings.alias_name =
        ini.read_string(section, QStringLiteral("alias_name"), settings.alias_name);
    settings.bk_alias_name =
        ini.read_string(section, QStringLiteral("bk_alias_name"), settings.bk_alias_name);
    const QString type =
        ini.read_string(section, QStringLiteral("database_type"), settings.database_type);
    // The type is upper-cased only for the comparisons, so "postgresql" in the file passes. The
    // problem texts quote type as it was written.
    settings.database_type = type.toUpper();
    if (!ini.load_error().isEmpty()) {
        settings.problem = QStringLiteral("Unable to read the configuration file ") + file_name +
                           QStringLiteral(".\r\nReason: ") + ini.load_error();
    } else if (settings.database_type == QStringLiteral("MSSQL") ||
               settings.database_type == QStringLiteral("MYSQL")) {
        settings.problem = QStringLiteral("Quillchart keeps its data on a PostgreSQL server; "
                                          "the database type ") +
                           type +
                           QStringLiteral(" of the configuration file is not supported.\r\n"
                                          "Set database_type=POSTGRESQL in cfg.ini.");
    } else if (settings.database_type != QStringLiteral("POSTGRESQL")) {
        settings.problem =
            QStringLiteral("Invalid database type from the configuration file.\r\nRead value: ") +
            type;
    } else if (port < 1 || port > 65535) {
        settings.problem =
            QStringLiteral("Invalid port from the configuration file.\r\nRead value: ") +
            ini.read_string(section, QStringLiteral("port"), QString());
    }
    return settings;
}

// A missing file counts as cleared. False comes back only when an existing file cannot be removed,
// with QFile's error text.
bool search_log::clear(QString& error) const {
    QFile file(file_name_);
    if (file.exists() && !file.remove()) {
        error = file.errorString();
        return false;
    }
    return true;
}

// The file is opened in append mode for each line and closed when QFile leaves scope, so every
// line reaches disk before the next message. WriteOnly creates the file when it is missing.
bool search_log::append(const QString& line, QString& error) const {
    QFile file(file_name_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write((line + QLatin1Char('\n')).toUtf8()) < 0) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool is_this_computer(const QString& server) {
    const QString name = server.trimmed();
    if (name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
        name.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(name);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    return QNetworkInterface::allAddresses().contains(address);
}

bool valid_server_name(const QString& server) {
    // The colon admits IPv6 addresses. The 1..253 length means an empty server never matches.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._:-]{1,253}$"));
    return allowed.match(server).hasMatch();
}

// "prefer" lets libpq fall back to an unencrypted connection. "require" refuses to connect without
// SSL.
QString ssl_mode_for(const QString& server) {
    return is_this_computer(server) ? QStringLiteral("prefer") : QStringLiteral("require");
}

namespace {

// Record 1 is the first queued installer error. When none can be read, the text still keeps the
// "ODBC error code\rmessage" form that callers show.
QString installer_error() {
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD length = 0;
    if (SQLInstallerError(1, &code, message, sizeof message, &length) != SQL_SUCCESS)
        return QStringLiteral("ODBC error 0\rThe ODBC installer gave no reason.");
    return QStringLiteral("ODBC error %1\r%2").arg(code).arg(QString::fromLocal8Bit(message));
}

// The installer fills a 16384-byte buffer. The walk steps past each name and its NUL and stops at
// the empty name that ends the list. The match is exact and case-sensitive.
bool driver_installed(const QString& driver) {
    std::vector<char> list(16384);
    WORD used = 0;
    if (!SQLGetInstalledDrivers(list.data(), WORD(list.size()), &used))
        return false;
    // Names separated by NUL, ended by a second NUL.
    for (const char* at = list.data(); *at && at < list.data() + list.size();
         at += std::strlen(at) + 1)
        if (QString::fromLocal8Bit(at) == driver)
            return true;
    return false;
}

// unixODBC adds a system data source only to an existing system odbc.ini: the one in the
// folder ODBCSYSINI names, else in /etc (Debian ships that one; a folder named by ODBCSYSINI
// may have none yet).
bool ensure_system_file(QString& reason) {
    // An unset or empty ODBCSYSINI falls back to /etc.
    const QByteArray named = qgetenv("ODBCSYSINI");
    const QString file_name =
        (named.isEmpty() ? QStringLiteral("/etc") : QString::fromLocal8Bit(named)) +
        QStringLiteral("/odbc.ini");
    QFile file(file_name);
    if (file.exists())
        return true;
    // NewOnly fails if the file appeared after the exists() check, so an existing odbc.ini is
    // never truncated. An empty file is created and closed when QFile leaves scope.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        reason = QStringLiteral("Unable to create ") + file_name + QStringLiteral(": ") +
                 file.errorString();
        return false;
    }
    return true;
}

// Puts the installer back in its usual mode, whatever way the write ends.
struct config_mode_guard {
    // The guard restores ODBC_BOTH_DSN on every return after it is built, including failures.
    ~config_mode_guard() { SQLSetConfigMode(ODBC_BOTH_DSN); }
};

} // namespace

// All value checks run before the installer is touched, so a rejected source leaves the ini files
// as they were. Name and database allow 1 to 32 letters, digits, '_', '.' or '-'.
bool write_data_source(const data_source& source, QString& reason) {
    static const QRegularExpression plain_name(QStringLiteral("^[A-Za-z0-9_.-]{1,32}$"));
    if (!plain_name.match(source.name).hasMatch()) {
        reason = QStringLiteral("Invalid data source name: ") + source.name;
        return false;
    }
    if (!plain_name.match(source.database).hasMatch()) {
        reason = QStringLiteral("Invalid database name: ") + source.database;
        return false;
    }
    if (!valid_server_name(source.server)) {
        reason = QStringLiteral("Invalid server name: ") + source.server;
        return false;
    }
    if (source.port < 1 || source.port > 65535) {
        reason = QStringLiteral("Invalid port: ") + QString::number(source.port);
        return false;
    }
    // The driver is checked first, so no section is written that names a driver unixODBC cannot
    // load.
    if (!driver_installed(postgres_driver)) {
        reason = QStringLiteral("The ODBC driver \"") + postgres_driver +
                 QStringLiteral("\" is not installed.");
        return false;
    }
    if (source.system && !ensure_system_file(reason))
        return false;
    // The guard is built before SQLSetConfigMode so that the mode change below is always undone.
    config_mode_guard guard;
    const QByteArray name = source.name.toUtf8();
    // SQLWriteDSNToIni creates or replaces the named section with its Driver entry, in the user or
    // system file chosen by the mode. If a later key fails, the section stays partly written.
    if (!SQLSetConfigMode(source.system ? ODBC_SYSTEM_DSN : ODBC_USER_DSN) ||
        !SQLWriteDSNToIni(name.constData(), postgres_driver.toUtf8().constData())) {
        reason = installer_error();
        return false;
    }
    // Protocol 7.4-2 rolls back only the failing statement and reports a failed commit as a
    // failure; ByteaAsLongVarBinary=0 would corrupt bound binary values.
    const std::vector<std::pair<const char*, QString>> entries = {
        {"Description", QStringLiteral("Quillchart Database")},
        {"Servername", source.server},
        {"Port", QString::number(source.port)},
        {"Database", source.database},
        {"SSLmode", ssl_mode_for(source.server)},
        {"UseServerSidePrepare", QStringLiteral("1")},
        {"ByteaAsLongVarBinary", QStringLiteral("1")},
        {"UseDeclareFetch", QStringLiteral("0")},
        {"Protocol", QStringLiteral("7.4-2")},
        {"CommLog", QStringLiteral("0")},
        {"Debug", QStringLiteral("0")},
    };
    // Each key goes into the section just written, in the file the current config mode selects.
    for (const auto& [key, value] : entries)
        if (!SQLWritePrivateProfileString(name.constData(), key, value.toUtf8().constData(),
                                          "odbc.ini")) {
            reason = installer_error();
            return false;
        }
    return true;
}

// The mode is set before reading, so the value comes from the user or system file as asked. The ""
// default makes a missing key give length 0 and so an empty QString.
QString read_data_source_value(const QString& name, const QString& key, bool system) {
    config_mode_guard guard;
    SQLSetConfigMode(system ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
    char value[1024] = {};
    const int length = SQLGetPrivateProfileString(
        name.toUtf8().constData(), key.toUtf8().constData(), "", value, sizeof value, "odbc.ini");
    return length > 0 ? QString::fromUtf8(value, length) : QString();
}

} // namespace quillchart::configtool
