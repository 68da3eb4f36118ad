#pragma once

#include "common/logs_class_unit.h"
#include "common/odbc_unit.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// How the programs call the server: a call value per procedure that is written to logs as
// the "exec ..." statement text and is run as a function call with bound
// values, plus the connection with its transactions and failure texts.

namespace quillchart {

// The newest schema this build knows; a database with another version is refused at
// connect. Raised together with each new migration (a test holds the two together).
// Defined in gateway_unit.cpp, so that raising it rebuilds one file.
extern const int client_schema_version;

// A failure of the gateway itself, worded for the user.
class gateway_error : public std::runtime_error {
public:
    explicit gateway_error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The message of any exception, as reasons carry it.
QString exception_text(const std::exception& error);

// "0x" and two upper-case hexadecimal digits per byte: 0x00 0x0A 0xFF gives "0x000AFF".
QString to_hex_literal(const QByteArray& bytes);
// Between single quotes, a quote doubled: O'Lee gives 'O''Lee'.
QString sql_text_literal(const QString& text);
// '2007/03/02'
QString sql_date_literal(const QDate& date);
// '2007/03/02 13:05:07:009': a colon before the milliseconds.
QString sql_date_time_literal(const QDateTime& moment);

// "Unable to " + action + ".\r\nReason: ", the start of most failure texts.
QString unable_to(const QString& action);

// True when the server refused for lack of rights (plain, case-sensitive search).
bool is_permission_refusal(const QString& reason);

enum class parameter_direction { input, output };

struct call_argument {
    QString parameter_name; // "@patient_id"; named in the stored-procedure form only
    sql_value value;
    parameter_direction direction = parameter_direction::input;
};

// One call of a stored procedure. statement_text() is the readable "exec ..." text,
// kept for logs and tests; the server gets bound_sql() with bound_values(), so nothing in a
// value can change the statement. Output parameters come back as the columns, named
// without "@", of the one row the function returns.
class procedure_call {
public:
    explicit procedure_call(QString procedure_name);

    procedure_call& integer(qint64 value, const QString& parameter_name = {});
    procedure_call& text(const QString& value, const QString& parameter_name = {});
    procedure_call& date(const QDate& value, const QString& parameter_name = {});
    procedure_call& date_time(const QDateTime& value, const QString& parameter_name = {});
    procedure_call& bytes(const QByteArray& value, const QString& parameter_name = {});
    // The flag and date of an optional date: 1 and the date, or 0 and an empty literal
    // (bound as a null date).
    procedure_call& optional_date(const std::optional<QDate>& value, const QString& flag_name = {},
                                  const QString& date_name = {});
    // A null of the given type: bound as SQL NULL, rendered as the empty literal or NULL.
    procedure_call& null_value(sql_type type, const QString& parameter_name = {});
    procedure_call& output(const QString& parameter_name, sql_type type);
    // Addressed as name + ";1", procedure group one.
    procedure_call& in_group_one();
    // "exec" unless a statement was written otherwise ("EXEC sp_general_set_sql_format").
    procedure_call& with_keyword(const QString& keyword);

    const QString& procedure_name() const { return name_; }
    QString procedure_object_name() const;
    const std::vector<call_argument>& arguments() const { return arguments_; }

    // "exec sp_x 1, 'abc', 0x0AFF"; with outputs, the three-line batch "declare @x int",
    // "exec sp_x 1, @x out", "select @x". A null renders as the empty literal of a
    // missing text or date, and as NULL otherwise.
    QString statement_text() const;
    // "SELECT * FROM sp_x(?, ?)", one marker per input.
    QString bound_sql() const;
    std::vector<sql_value> bound_values() const;

private:
    procedure_call& add(sql_value value, const QString& parameter_name);

    QString name_;
    QString keyword_ = QStringLiteral("exec");
    bool group_one_ = false;
    std::vector<call_argument> arguments_;
};

// Turns a failed connect into the reason the logon loop classifies: a wrong user name or
// password reads "Access denied ... Login failed", a refusal by the server's host rules
// "... is not allowed to connect ...", each followed by the server's own message.
QString login_failure_text(const odbc_error& error, const QString& user_name);

// The connection of a data module: a named connection over an ODBC data source with the
// user's own login, one transaction at a time, and the work of every call's shape.
// Operations return true or false and fill a reason; execute() throws.
class gateway_connection : public reopenable_connection {
public:
    // The name by which the programs' queries refer to the connection.
    static inline const QString database_name = QStringLiteral("wardbook_mysql_new_local");

    gateway_connection() = default;
    // Disconnects without the before-disconnect work: its owner runs close() first.
    ~gateway_connection() override = default;

    // The data source name; "quillchart" unless the configuration names another.
    QString alias = QStringLiteral("quillchart");
    // Kept in memory for the reconnect; never written anywhere.
    void set_login(const QString& user_name, const QString& password);
    const QString& user_name() const { return user_name_; }

    // Connects and runs after_connect; throws gateway_error or odbc_error with the reason.
    void open();
    bool open(QString& error_message) override;
    // Runs before_disconnect, then disconnects. Never throws.
    void close() override;
    bool connected() const { return connection_.is_connected(); }

    // Runs after every connect, the reconnect's included; throwing refuses the connection.
    std::function<void(gateway_connection&)> after_connect;
    // Runs before a connected link closes.
    std::function<void(gateway_connection&)> before_disconnect;
    // Sees the statement text of every call before it runs.
    std::function<void(const QString& statement_text)> statement_trace;

    // A transaction left open shows "Exists a transaction in progress." and is rolled back.
    bool start_transaction(QString& reason);
    bool commit_transaction(QString& reason);
    // Ignores failures: it runs on the way out of failed operations.
    void rollback_transaction() noexcept;
    bool in_transaction() const { return transaction_open_; }

    // Runs one call and returns its whole result. Outside a transaction the connection is in
    // autocommit: the call commits in the round trip that runs it, or fails as a whole.
    // Throws.
    result_set execute(const procedure_call& call);

    // The shape of every write. A non-empty "str_result" column is the reason, unchanged;
    // any failure leaves nothing stored. With a binary statement builder: a transaction; the
    // call; the binary statement the builder makes from the call's outputs, if any; commit,
    // so both rows are stored or neither. Without one the call is a single statement in
    // autocommit, one round trip, and the server itself undoes a refused call.
    using binary_statement_builder =
        std::function<std::optional<procedure_call>(const result_set& outputs)>;
    bool run_procedure(const procedure_call& call, const QString& failure_prefix, QString& reason,
                       const binary_statement_builder& binary_statement = {},
                       result_set* outputs = nullptr);

    // Reads: the whole result, or false with failure_prefix + the server's message.
    bool open_query(const procedure_call& call, result_set& result, const QString& failure_prefix,
                    QString& reason);
    // A statement without a result set.
    bool execute_query(const procedure_call& call, const QString& failure_prefix, QString& reason);

    // "select getdate()": the server's clock.
    static inline const QString server_time_statement = QStringLiteral("select getdate()");
    bool server_time(QDateTime& time, QString& reason);

private:
    result_set run(const QString& statement_text, const QString& sql,
                   const std::vector<sql_value>& values);
    result_set run(const QString& sql, const std::vector<sql_value>& values);
    bool run_single_procedure(const procedure_call& call, const QString& failure_prefix,
                              QString& reason, result_set* outputs);
    // The statement a write of one statement runs: the call, with its refusal checked on the
    // server when the procedure's row has a str_result. Learnt once per connection.
    QString single_statement_sql(const procedure_call& call, const std::vector<sql_value>& values);

    odbc_connection connection_;
    QString user_name_;
    QString password_;
    bool transaction_open_ = false;
    std::unordered_map<QString, QString> single_statement_sql_;
};

// Points the log's lost-link watch at a connection, with the texts that mean the link is
// gone. doctordesk and frontdesk do this; the other programs never reconnect.
void watch_for_lost_link(Tlogs& logs, gateway_connection& connection);

} // namespace quillchart
