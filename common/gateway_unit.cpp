/*
 * Builds stored-procedure calls and runs them over an ODBC connection. A procedure_call collects
 * typed arguments and renders them two ways: a readable exec text for the trace hook, and a
 * parameterised SELECT over the procedure as a function with bound values. gateway_connection owns
 * the odbc_connection, tracks whether a transaction is open, and turns opening, closing,
 * transactions and calls into true or false with a reason. open runs the after_connect hook; close
 * rolls back and then runs before_disconnect. Writes go through run_procedure, either as one
 * statement in autocommit that the server checks, or as a transaction with a follow-up binary
 * statement.
 */
#include "common/gateway_unit.h"

#include "ink/ink_payload.h"

#include "common/messages_unit.h"

#include <QRegularExpression>
#include <algorithm>

namespace quillchart {

// Raised together with each new migration (a test holds the two together).
const int client_schema_version = 113;

QString exception_text(const std::exception& error) {
    // what() is read as UTF-8, the encoding gateway_error stores its text in.
    return QString::fromUtf8(error.what());
}

QString to_hex_literal(const QByteArray& bytes) {
    // Reinterprets the bytes as the unsigned span that ink::to_hex_literal takes.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return QString::fromStdString(ink::to_hex_literal({data, std::size_t(bytes.size())}));
}

QString sql_text_literal(const QString& text) {
    QString doubled = text;
    // In this file, only statement_text reaches this, through rendered_value. The server gets
    // values bound, not rendered.
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString sql_date_literal(const QDate& date) {
    return QLatin1Char('\'') + date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('\'');
}

QString sql_date_time_literal(const QDateTime& moment) {
    return QLatin1Char('\'') + moment.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz")) +
           QLatin1Char('\'');
}

QString unable_to(const QString& action) {
    return QStringLiteral("Unable to ") + action + QStringLiteral(".\r\nReason: ");
}

bool is_permission_refusal(const QString& reason) {
    return reason.contains(QLatin1String("command denied")) ||
           reason.contains(QLatin1String("permission denied"));
}

procedure_call::procedure_call(QString procedure_name) : name_(std::move(procedure_name)) {
    // The name goes into the statement as it is, so it must be a plain (qualified) identifier.
    static const QRegularExpression identifier(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    // Checked here because bound_sql and statement_text paste the name into the SQL as it is.
    // "dbo.sp_x" passes, while "sp_x;1" or "sp x" throws gateway_error.
    if (!identifier.match(name_).hasMatch())
        throw gateway_error(QStringLiteral("Not a procedure name: ") + name_);
}

procedure_call& procedure_call::add(sql_value value, const QString& parameter_name) {
    // Arguments keep the order of the calls, which is the order of the markers in bound_sql.
    arguments_.push_back({parameter_name, std::move(value), parameter_direction::input});
    return *this;
}

procedure_call& procedure_call::integer(qint64 value, const QString& parameter_name) {
    return add(sql_value::integer(value), parameter_name);
}

procedure_call& procedure_call::text(const QString& value, const QString& parameter_name) {
    return add(sql_value::text(value), parameter_name);
}

procedure_call& procedure_call::date(const QDate& value, const QString& parameter_name) {
    // An invalid date, such as a default QDate, is sent as a typed null rather than as an invalid
    // value.
    return add(value.isValid() ? sql_value::date(value) : sql_value::null(sql_type::date),
               parameter_name);
}

procedure_call& procedure_call::date_time(const QDateTime& value, const QString& parameter_name) {
    return add(value.isValid() ? sql_value::date_time(value) : sql_value::null(sql_type::date_time),
               parameter_name);
}

procedure_call& procedure_call::bytes(const QByteArray& value, const QString& parameter_name) {
    return add(sql_value::bytes(value), parameter_name);
}

procedure_call& procedure_call::optional_date(const std::optional<QDate>& value,
                                              const QString& flag_name, const QString& date_name) {
    // A present but invalid date counts as absent, so the flag and the date parameter always
    // agree.
    const bool given = value && value->isValid();
    integer(given ? 1 : 0, flag_name);
    return date(given ? *value : QDate(), date_name);
}

procedure_call& procedure_call::null_value(sql_type type, const QString& parameter_name) {
    return add(sql_value::null(type), parameter_name);
}

procedure_call& procedure_call::output(const QString& parameter_name, sql_type type) {
    // Outputs become declared variables in statement_text, which needs the "@". bound_sql and
    // bound_values skip them.
    if (!parameter_name.startsWith(QLatin1Char('@')))
        throw gateway_error(QStringLiteral("An output parameter is named with \"@\": ") +
                            parameter_name);
    arguments_.push_back({parameter_name, sql_value::null(type), parameter_direction::output});
    return *this;
}

procedure_call& procedure_call::in_group_one() {
    group_one_ = true;
    return *this;
}

procedure_call& procedure_call::with_keyword(const QString& keyword) {
    keyword_ = keyword;
    return *this;
}

QString procedure_call::procedure_object_name() const {
    // bound_sql and statement_text still use the bare name_, not this form.
    return group_one_ ? name_ + QStringLiteral(";1") : name_;
}

namespace {

QString rendered_value(const sql_value& value) {
    // A null integer or bytes value renders as NULL; a null text, date or date-time renders as ''.
    if (value.is_null())
        return value.type() == sql_type::integer || value.type() == sql_type::bytes
                   ? QStringLiteral("NULL")
                   : QStringLiteral("''");
    switch (value.type()) {
    case sql_type::integer:
        return QString::number(value.value().toLongLong());
    case sql_type::text:
        return sql_text_literal(value.value().toString());
    case sql_type::date:
        return sql_date_literal(value.value().toDate());
    case sql_type::date_time:
        return sql_date_time_literal(value.value().toDateTime());
    case sql_type::bytes:
        return to_hex_literal(value.value().toByteArray());
    }
    // Reached only for a value outside the enumeration's listed members.
    return {};
}

// Used only for the declarations of output variables; dates and date-times share datetime.
QString declared_type(sql_type type) {
    switch (type) {
    case sql_type::integer:
        return QStringLiteral("int");
    case sql_type::text:
        return QStringLiteral("varchar(8000)");
    case sql_type::date:
    case sql_type::date_time:
        return QStringLiteral("datetime");
    case sql_type::bytes:
        return QStringLiteral("image");
    }
    return {};
}

} // namespace

QString procedure_call::statement_text() const {
    QStringList declarations;
    QStringList values;
    QStringList outputs;
    for (const call_argument& argument : arguments_) {
        // An output both declares a variable and is passed as "@x out", so the exec can fill it
        // and the final select can return it.
        if (argument.direction == parameter_direction::output) {
            declarations.append(QStringLiteral("declare ") + argument.parameter_name +
                                QLatin1Char(' ') + declared_type(argument.value.type()));
            values.append(argument.parameter_name + QStringLiteral(" out"));
            outputs.append(argument.parameter_name);
        } else {
            values.append(rendered_value(argument.value));
        }
    }
    QString exec = keyword_ + QLatin1Char(' ') + name_;
    if (!values.isEmpty())
        exec += QLatin1Char(' ') + values.join(QStringLiteral(", "));
    // Without outputs the text is the single exec line, such as "exec sp_y 'a', NULL" for a text
    // and a null integer.
    if (outputs.isEmpty())
        return exec;
    // The declarations come first so the variables exist before the exec, and the lines are joined
    // by CRLF.
    return (declarations +
            QStringList{exec, QStringLiteral("select ") + outputs.join(QStringLiteral(", "))})
        .join(QStringLiteral("\r\n"));
}

QString procedure_call::bound_sql() const {
    QStringList markers;
    // Outputs get no marker: two inputs and one output give "SELECT * FROM sp_x(?, ?)".
    for (const call_argument& argument : arguments_)
        if (argument.direction == parameter_direction::input)
            markers.append(QStringLiteral("?"));
    return QStringLiteral("SELECT * FROM ") + name_ + QLatin1Char('(') +
           markers.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::vector<sql_value> procedure_call::bound_values() const {
    std::vector<sql_value> values;
    values.reserve(arguments_.size());
    // Same filter and order as bound_sql, so the n-th value fills the n-th marker.
    for (const call_argument& argument : arguments_)
        if (argument.direction == parameter_direction::input)
            values.push_back(argument.value);
    return values;
}

QString login_failure_text(const odbc_error& error, const QString& user_name) {
    const QString message = error.text();
    // psqlODBC reports a refused password as 08001 with the server's text; a driver that
    // passes the server's own SQLSTATE gives 28P01 or 28000.
    if (error.has_sqlstate(QLatin1StringView("28P01")) ||
        error.has_sqlstate(QLatin1StringView("28000")) ||
        message.contains(QLatin1String("password authentication failed")) ||
        message.contains(QLatin1String("authentication failed for user")))
        return QStringLiteral("Access denied for user '%1'. Login failed.\r\n").arg(user_name) +
               message;
    // Tested after the password cases, so a message that matches both reads as a login failure.
    if (message.contains(QLatin1String("no pg_hba.conf entry")) ||
        message.contains(QLatin1String("pg_hba.conf rejects connection")))
        return QStringLiteral("The login '%1' is not allowed to connect from this computer.\r\n")
                   .arg(user_name) +
               message;
    // Any other failure passes the driver's text on unchanged.
    return message;
}

void gateway_connection::set_login(const QString& user_name, const QString& password) {
    user_name_ = user_name;
    password_ = password;
}

void gateway_connection::open() {
    // Closing first means reopening a live link runs its before_disconnect work and rolls back any
    // open transaction.
    close();
    try {
        connection_.connect(alias, user_name_, password_);
    } catch (const odbc_error& error) {
        throw gateway_error(login_failure_text(error, user_name_));
    }
    transaction_open_ = false;
    // Each single-statement form is learnt per connection, so the forms are learnt again on this
    // link.
    single_statement_sql_.clear();
    try {
        if (after_connect)
            after_connect(*this);
    } catch (...) {
        // A refused connection was never in use: no before-disconnect work.
        connection_.disconnect();
        throw;
    }
}

bool gateway_connection::open(QString& error_message) {
    error_message.clear();
    // Any std::exception, whether gateway_error, odbc_error or one thrown by after_connect,
    // becomes the message instead of propagating.
    try {
        open();
        return true;
    } catch (const std::exception& error) {
        error_message = exception_text(error);
        return false;
    }
}

void gateway_connection::close() {
    // Does nothing on a closed link, so close may be called repeatedly, as open does first.
    if (!connection_.is_connected())
        return;
    // Whatever is left uncommitted is not part of what the closing work writes.
    rollback_transaction();
    if (before_disconnect) {
        try {
            before_disconnect(*this);
        } catch (...) {
            // The hook reports its own failures; closing goes on regardless.
        }
    }
    connection_.disconnect();
}

bool gateway_connection::start_transaction(QString& reason) {
    reason.clear();
    // A stale transaction is reported and rolled back so that the new one starts clean.
    if (transaction_open_) {
        show_information(QStringLiteral("Exists a transaction in progress."));
        rollback_transaction();
    }
    const QString failure = QStringLiteral("Unable to start the transaction.\r\nReason: ");
    // Tested before is_dead, so a closed link gets the closed-database text rather than the
    // link-failure text.
    if (!connection_.is_connected()) {
        reason = failure + closed_database_text;
        return false;
    }
    if (connection_.is_dead()) {
        reason = failure + communication_link_failure +
                 QStringLiteral(": the connection to the server was lost.");
        return false;
    }
    try {
        connection_.begin();
    } catch (const std::exception& error) {
        reason = failure + exception_text(error);
        return false;
    }
    // Set only after begin succeeds, so a failed begin leaves the flag false.
    transaction_open_ = true;
    return true;
}

bool gateway_connection::commit_transaction(QString& reason) {
    reason.clear();
    try {
        connection_.commit();
        transaction_open_ = false;
        return true;
    } catch (const std::exception& error) {
        reason =
            QStringLiteral("Unable to commit the transactaion.\r\nError: ") + exception_text(error);
        // Rolls back after a failed commit, so no work stays pending on the link; this also clears
        // the flag.
        rollback_transaction();
        return false;
    }
}

void gateway_connection::rollback_transaction() noexcept {
    // Cleared first, even when the link is closed or the rollback fails, so the flag never reports
    // a transaction that cannot be ended.
    transaction_open_ = false;
    if (!connection_.is_connected())
        return;
    try {
        connection_.rollback();
    } catch (...) {
        // Nothing is left to undo when the rollback itself fails.
    }
}

result_set gateway_connection::run(const QString& statement_text, const QString& sql,
                                   const std::vector<sql_value>& values) {
    // The trace runs before the statement, so it also sees statements that fail.
    if (statement_trace)
        statement_trace(statement_text);
    return run(sql, values);
}

result_set gateway_connection::run(const QString& sql, const std::vector<sql_value>& values) {
    // A closed link throws gateway_error with the closed-database text.
    if (!connection_.is_connected())
        throw gateway_error(closed_database_text);
    // Outside a transaction the connection is in autocommit: the statement has committed, or
    // failed as a whole, by the time it returns.
    return connection_.execute(sql, values);
}

result_set gateway_connection::execute(const procedure_call& call) {
    // The text is rendered only for someone who reads it: a 50 KB payload makes 100 KB of hex.
    return run(statement_trace ? call.statement_text() : QString(), call.bound_sql(),
               call.bound_values());
}

namespace {

// The text of the refusal procedure_accepted raised, or nothing for any other error.
std::optional<QString> refusal_of(const odbc_error& error) {
    // Only the first QC001 record counts; any other state is an ordinary error.
    for (const odbc_diagnostic& record : error.diagnostics()) {
        if (record.sqlstate != QLatin1String("QC001"))
            continue;
        // psqlODBC words a server error as the severity, ": ", the message, ";\n" and a line
        // of its own.
        static const QRegularExpression wording(QStringLiteral("^\\S+: (.*);\\n[^\\n]*$"),
                                                QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = wording.match(record.message);
        // A message shaped like "ERROR: the file is locked;\nline 3" gives "the file is locked". A
        // message in another shape is returned whole.
        return match.hasMatch() ? match.captured(1) : record.message;
    }
    return std::nullopt;
}

} // namespace

QString gateway_connection::single_statement_sql(const procedure_call& call,
                                                 const std::vector<sql_value>& values) {
    // The key is the plain call text, so every call of one procedure with the same count of inputs
    // shares one entry.
    const QString plain = call.bound_sql();
    const auto known = single_statement_sql_.find(plain);
    if (known != single_statement_sql_.end())
        return known->second;
    if (!connection_.is_connected())
        throw gateway_error(closed_database_text);
    // A refusal fails the statement, so that the server keeps nothing of it. Whether the
    // procedure's row has a str_result to check shows when the server prepares the checked
    // statement, before anything runs; prepared once, it is the statement every later call
    // of the procedure runs.
    QString sql = plain + QStringLiteral(" WHERE procedure_accepted(str_result)");
    try {
        connection_.result_columns(sql, values);
    } catch (const odbc_error& error) {
        // Only an undefined-column error selects the plain form. Any other error leaves without a
        // cache entry, so the next call tries again.
        if (!error.has_sqlstate(QLatin1StringView("42703"))) // no such column
            throw;
        sql = plain;
    }
    // Cached only after the form is settled.
    single_statement_sql_.emplace(plain, sql);
    return sql;
}

bool gateway_connection::run_single_procedure(const procedure_call& call,
                                              const QString& failure_prefix, QString& reason,
                                              result_set* outputs) {
    // A single statement runs in autocommit, so a stale transaction is ended first.
    if (transaction_open_) {
        show_information(QStringLiteral("Exists a transaction in progress."));
        rollback_transaction();
    }
    if (statement_trace)
        statement_trace(call.statement_text());
    const std::vector<sql_value> values = call.bound_values();
    try {
        // single_statement_sql can also throw gateway_error on a closed link, which the second
        // catch words with the prefix.
        result_set result = run(single_statement_sql(call, values), values);
        if (outputs)
            *outputs = std::move(result);
        return true;
    } catch (const odbc_error& error) {
        const std::optional<QString> refusal = refusal_of(error);
        // A refusal raised by procedure_accepted reaches the user as its own text, without the
        // prefix; other driver errors get the prefix.
        reason = refusal ? *refusal : failure_prefix + exception_text(error);
    } catch (const std::exception& error) {
        reason = failure_prefix + exception_text(error);
    }
    return false;
}

bool gateway_connection::run_procedure(const procedure_call& call, const QString& failure_prefix,
                                       QString& reason,
                                       const binary_statement_builder& binary_statement,
                                       result_set* outputs) {
    reason.clear();
    // Without a builder, the server itself checks str_result in the one statement.
    if (!binary_statement)
        return run_single_procedure(call, failure_prefix, reason, outputs);
    if (!start_transaction(reason))
        return false;
    bool stored = false;
    try {
        const result_set result = execute(call);
        const int column = result.column_index(QStringLiteral("str_result"));
        // Here the client checks str_result: a missing column or an empty result means no refusal.
        const QString str_result =
            column >= 0 && !result.empty() ? result.value(0, column).toString() : QString();
        if (!str_result.isEmpty()) {
            // A refusal leaves the transaction open, and the rollback below undoes the call.
            reason = str_result;
        } else {
            // A builder that returns nothing commits the call alone.
            if (const std::optional<procedure_call> follow_up = binary_statement(result))
                execute(*follow_up);
            stored = commit_transaction(reason);
            // Outputs are filled only once the commit has succeeded.
            if (stored && outputs)
                *outputs = result;
        }
    } catch (const std::exception& error) {
        reason = failure_prefix + exception_text(error);
    }
    // Still open after a refusal or an exception. A failed commit has already rolled back and
    // cleared the flag.
    if (transaction_open_)
        rollback_transaction();
    return stored;
}

bool gateway_connection::open_query(const procedure_call& call, result_set& result,
                                    const QString& failure_prefix, QString& reason) {
    reason.clear();
    try {
        result = execute(call);
        return true;
    } catch (const std::exception& error) {
        // Emptied on failure, so the caller never reads a stale or partial result.
        result = result_set();
        reason = failure_prefix + exception_text(error);
        return false;
    }
}

bool gateway_connection::execute_query(const procedure_call& call, const QString& failure_prefix,
                                       QString& reason) {
    result_set ignored;
    return open_query(call, ignored, failure_prefix, reason);
}

bool gateway_connection::server_time(QDateTime& time, QString& reason) {
    reason.clear();
    try {
        // Same text for the trace and the SQL, with no bound values.
        const result_set result = run(server_time_statement, server_time_statement, {});
        // An empty result, or a first cell that cannot become a date-time, counts as a failure and
        // is worded through unable_to.
        if (result.empty() || !result.value(0, 0).canConvert<QDateTime>())
            throw gateway_error(QStringLiteral("The server did not give its time."));
        time = result.value(0, 0).toDateTime();
        return true;
    } catch (const std::exception& error) {
        reason = unable_to(QStringLiteral("read the server's time")) + exception_text(error);
        return false;
    }
}

void watch_for_lost_link(Tlogs& logs, gateway_connection& connection) {
    // Only the address is kept, so the connection must outlive the log's use of it.
    logs.watched_connection = &connection;
    logs.lost_link_text_1 = communication_link_failure;
    logs.lost_link_text_2 = closed_database_text;
}

} // namespace quillchart
