/*
 * Writes a PostgreSQL ODBC data source through unixODBC's installer API, into the user or the
 * system odbc.ini. write_data_source sets the installer's config mode, creates the source's
 * section for the driver, writes each fixed driver key, and then sets the mode back to both. Any
 * failing call ends in fail, which adds the installer's first queued error message.
 */
#include "server/odbc_dsn.h"

#include "server/local_cluster.h"

#include <odbcinst.h>

#include <utility>
#include <vector>

namespace quillchart::server {

namespace {

// Reads only the first queued installer error. When none can be read, the message ends after the
// step name.
[[noreturn]] void fail(const QString& step) {
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD length = 0;
    QString detail;
    if (SQLInstallerError(1, &code, message, sizeof message, &length) == SQL_SUCCESS)
        detail = QString::fromLocal8Bit(message);
    throw AdminError(QStringLiteral("Cannot write the ODBC data source (%1): %2").arg(step, detail));
}

void write_data_source(const PostgresDataSource& source, UWORD mode) {
    const QByteArray name = source.name.toUtf8();
    // The config mode decides which odbc.ini SQLWriteDSNToIni and the key writes below go to, so
    // it is set first.
    if (!SQLSetConfigMode(mode))
        fail(QStringLiteral("configuration mode"));
    if (!SQLWriteDSNToIni(name.constData(), source.driver.toUtf8().constData()))
        fail(QStringLiteral("data source"));
    // Protocol 7.4-2 rolls back only the failing statement and reports a failed
    // commit as a failure; ByteaAsLongVarBinary=0 would corrupt bound binary values.
    const std::vector<std::pair<const char*, QString>> entries = {
        {"Description", QStringLiteral("Quillchart database")},
        {"Servername", source.server},
        {"Port", QString::number(source.port)},
        {"Database", source.database},
        {"SSLmode", QStringLiteral("prefer")},
        {"UseServerSidePrepare", QStringLiteral("1")},
        {"ByteaAsLongVarBinary", QStringLiteral("1")},
        {"UseDeclareFetch", QStringLiteral("0")},
        {"Protocol", QStringLiteral("7.4-2")},
        {"CommLog", QStringLiteral("0")},
        {"Debug", QStringLiteral("0")},
    };
    for (const auto& [key, value] : entries)
        if (!SQLWritePrivateProfileString(name.constData(), key, value.toUtf8().constData(), "odbc.ini"))
            fail(QString::fromLatin1(key));
    // Reached only when every write succeeded.
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

} // namespace

void write_user_data_source(const PostgresDataSource& source) {
    write_data_source(source, ODBC_USER_DSN);
}

void write_system_data_source(const PostgresDataSource& source) {
    write_data_source(source, ODBC_SYSTEM_DSN);
}

} // namespace quillchart::server
