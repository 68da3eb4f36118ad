#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <stdexcept>

struct pg_conn;

namespace quillchart::server {

// An error reported by the PostgreSQL server or by libpq, with the server's text.
class PgError : public std::runtime_error {
public:
    explicit PgError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// One libpq connection, owned. Used by the administration tool only; the programs
// go through ODBC.
class PgSession {
public:
    // host is a socket folder or an address.
    PgSession(const QString& host, int port, const QString& user, const QString& database,
              const QString& password = {});
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // Runs one or more statements with no parameters and ignores their rows.
    void execute(const QString& sql);
    // Runs one statement with text parameters ($1, $2, ...) and returns its rows as text
    // (null values become empty strings).
    QVector<QStringList> query(const QString& sql, const QStringList& parameters = {});
    // The SCRAM verifier of a password, computed here so that the clear password
    // never travels in a statement.
    QString scram_verifier(const QString& password, const QString& role);
    QString quote_literal(const QString& text);
    QString quote_identifier(const QString& name);

private:
    pg_conn* connection_ = nullptr;
};

} // namespace quillchart::server
