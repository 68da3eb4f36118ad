#pragma once

// The raw baseline of the database benchmarks: a plain libpq connection to the test
// run's server as one of its logins, with the statements a benchmark sets its calls
// against prepared once. The including target links libpq.

#include "testing/test_environment.h"

#include <libpq-fe.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quillchart::testing {

struct prepared_statement {
    std::string name;
    std::string sql;
    int parameters = 0;
};

class libpq_connection {
public:
    // By default only "round_trip" ("SELECT 1"), the cheapest call the server answers.
    explicit libpq_connection(const TestLogin& login,
                              const std::vector<prepared_statement>& statements = {
                                  {"round_trip", "SELECT 1", 0}}) {
        const QByteArray port = QByteArray::number(test_environment().port);
        const QByteArray user = login.login.toUtf8();
        const QByteArray password = login.password.toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* values[] = {"127.0.0.1",      port.constData(),     "quillchart",
                                user.constData(), password.constData(), nullptr};
        connection = PQconnectdbParams(keys, values, 0);
        if (PQstatus(connection) != CONNECTION_OK)
            fail();
        for (const prepared_statement& statement : statements) {
            PGresult* prepared = PQprepare(connection, statement.name.c_str(),
                                           statement.sql.c_str(), statement.parameters, nullptr);
            const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
            PQclear(prepared);
            if (!ok)
                fail();
        }
    }
    ~libpq_connection() { PQfinish(connection); }
    libpq_connection(const libpq_connection&) = delete;
    libpq_connection& operator=(const libpq_connection&) = delete;

    // Runs the prepared "round_trip"; whether the server answered with rows.
    bool round_trip() {
        PGresult* result =
            PQexecPrepared(connection, "round_trip", 0, nullptr, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        return ok;
    }

    PGconn* connection = nullptr;

private:
    [[noreturn]] void fail() {
        const std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        connection = nullptr;
        throw std::runtime_error(message);
    }
};

} // namespace quillchart::testing
