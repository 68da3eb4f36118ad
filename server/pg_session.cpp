/*
 * Wraps one libpq connection. The constructor connects with keyword parameters or throws PgError
 * with libpq's message. execute and query run statements and turn any result other than success
 * into PgError. The other methods use the open connection to compute a SCRAM verifier or to escape
 * text for SQL. Each PGresult is held in a unique_ptr that calls PQclear, so it is freed on both
 * the normal and the throwing path.
 */
#include "server/pg_session.h"

#include <libpq-fe.h>

#include <memory>

namespace quillchart::server {

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString server_message(PGconn* connection) {
    return QString::fromUtf8(PQerrorMessage(connection)).trimmed();
}

// Only command and row results count as success. Empty queries, COPY states and errors all throw
// with the connection's last error text. A null result, which PQresultStatus reports as fatal,
// throws too.
void check(PGconn* connection, const Result& result) {
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw PgError(server_message(connection));
}

} // namespace

PgSession::PgSession(const QString& host, int port, const QString& user, const QString& database,
                     const QString& password) {
    const QByteArray host_bytes = host.toUtf8();
    const QByteArray port_bytes = QByteArray::number(port);
    const QByteArray user_bytes = user.toUtf8();
    const QByteArray database_bytes = database.toUtf8();
    const QByteArray password_bytes = password.toUtf8();
    // With an empty password the fifth key is null, and libpq stops reading at the first null key.
    // No password is then sent, and libpq falls back to its usual defaults.
    const char* keys[] = {"host", "port", "user", "dbname", "application_name",
                          password.isEmpty() ? nullptr : "password", nullptr};
    const char* values[] = {host_bytes.constData(), port_bytes.constData(), user_bytes.constData(),
                            database_bytes.constData(), "quillchart-db",
                            password_bytes.constData(), nullptr};
    // expand_dbname 0 keeps the database name literal, even if it looks like a connection string.
    connection_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(connection_) != CONNECTION_OK) {
        const QString message = server_message(connection_);
        // A failed connect still returns a PGconn that must be freed. The message is copied first
        // because PQfinish frees it.
        PQfinish(connection_);
        connection_ = nullptr;
        throw PgError(message);
    }
    // Discards server notices, such as those from DROP ... IF EXISTS, which libpq would otherwise
    // print to stderr.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
}

PgSession::~PgSession() {
    if (connection_)
        PQfinish(connection_);
}

void PgSession::execute(const QString& sql) {
    // PQexec returns only the last statement's result. An error stops the string, and that error
    // is what is returned and checked.
    Result result(PQexec(connection_, sql.toUtf8().constData()));
    check(connection_, result);
}

QVector<QStringList> PgSession::query(const QString& sql, const QStringList& parameters) {
    // storage owns the UTF-8 bytes that values points into for the length of the call.
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    storage.reserve(parameters.size());
    for (const QString& parameter : parameters) {
        storage.push_back(parameter.toUtf8());
        values.push_back(storage.back().constData());
    }
    // Null types and formats send every parameter as text for the server to infer. The final 0
    // asks for text results; PQgetvalue gives "" for a null.
    Result result(PQexecParams(connection_, sql.toUtf8().constData(), int(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
    check(connection_, result);
    QVector<QStringList> rows;
    const int row_count = PQntuples(result.get());
    const int column_count = PQnfields(result.get());
    for (int row = 0; row < row_count; ++row) {
        QStringList columns;
        for (int column = 0; column < column_count; ++column)
            columns << QString::fromUtf8(PQgetvalue(result.get(), row, column));
        rows << columns;
    }
    return rows;
}

QString PgSession::scram_verifier(const QString& password, const QString& role) {
    // The verifier is computed on the client with the named algorithm. A null return means
    // failure, and the reason is in the connection's error text.
    char* verifier = PQencryptPasswordConn(connection_, password.toUtf8().constData(),
                                           role.toUtf8().constData(), "scram-sha-256");
    if (!verifier)
        throw PgError(server_message(connection_));
    const QString text = QString::fromUtf8(verifier);
    PQfreemem(verifier);
    return text;
}

QString PgSession::quote_literal(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // PQescapeLiteral adds the surrounding quotes and escapes for the connection's encoding. Its
    // buffer is freed with PQfreemem once copied.
    char* quoted = PQescapeLiteral(connection_, bytes.constData(), size_t(bytes.size()));
    if (!quoted)
        throw PgError(server_message(connection_));
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

QString PgSession::quote_identifier(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    // Wraps the name in double quotes and doubles any inside, so mixed case and reserved words
    // survive as names.
    char* quoted = PQescapeIdentifier(connection_, bytes.constData(), size_t(bytes.size()));
    if (!quoted)
        throw PgError(server_message(connection_));
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

} // namespace quillchart::server
