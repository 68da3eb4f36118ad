/*
 * Wraps the ODBC wide-character API in owning handles, a shared environment, a connection with a
 * statement cache, and prepared statements that bind parameters and fetch whole results into
 * memory. A query flows from odbc_connection::execute through statement_for, which reuses or
 * prepares an odbc_statement keyed by its SQL text, to odbc_statement::execute, which binds, runs,
 * reads every row and closes the cursor. Failures become odbc_error, carrying the diagnostic
 * records and a flag for a lost link, judged by SQLSTATE or by the driver's connection-dead
 * attribute. The connection tracks autocommit and transaction state itself, so begin, commit and
 * rollback call the driver only when the mode must change.
 */
#include "common/odbc_unit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <utility>

// QString's UTF-16 buffer is passed to, and read back from, the W functions by reinterpret_cast,
// which holds only when SQLWCHAR is two bytes wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16 wide text");

namespace quillchart {

namespace {

// The pointer is QString's own buffer, valid only while text is alive and unchanged; callers use
// it within the same call.
const SQLWCHAR* wide(const QString& text) {
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

QString from_wide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

bool succeeded(SQLRETURN status) {
    return status == SQL_SUCCESS || status == SQL_SUCCESS_WITH_INFO;
}

// Reads the records numbered from 1 until SQLGetDiagRecW stops succeeding, which ends the loop
// past the last record.
std::vector<odbc_diagnostic> read_diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
    std::vector<odbc_diagnostic> records;
    // A null handle, as after a failed allocation, has no records.
    if (!handle)
        return records;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // The first call passes no buffer, only to learn the message length in characters; the
        // second reads into a buffer one longer, which leaves room for the terminator.
        SQLRETURN status =
            SQLGetDiagRecW(handle_type, handle, number, state, &native, nullptr, 0, &length);
        if (!succeeded(status))
            break;
        std::vector<SQLWCHAR> message(std::size_t(length) + 1);
        status = SQLGetDiagRecW(handle_type, handle, number, state, &native, message.data(),
                                SQLSMALLINT(message.size()), &length);
        if (!succeeded(status))
            break;
        // The clamp keeps a reported length longer than the buffer from reading past it.
        QString text = from_wide(message.data(), std::min<qsizetype>(length, message.size() - 1));
        // SQLSTATE is always five characters, so no terminator is read.
        records.push_back({from_wide(state, 5), int(native), text.trimmed()});
    }
    return records;
}

// States that mean the link to the server is gone: 08S01 (link failure) and 08003 (the
// connection no longer exists), as psqlODBC reports them after the backend went away.
bool is_link_state(const QString& state) {
    return state == QLatin1String("08S01") || state == QLatin1String("08003");
}

// Identical messages are kept once, in first-seen order. With no message at all, the context names
// the failed step, e.g. "Connecting failed without a diagnostic record."
QString joined_messages(const std::vector<odbc_diagnostic>& records, const QString& context) {
    QStringList texts;
    for (const odbc_diagnostic& record : records)
        if (!record.message.isEmpty() && !texts.contains(record.message))
            texts.append(record.message);
    if (texts.isEmpty())
        return context + QStringLiteral(" failed without a diagnostic record.");
    return texts.join(QStringLiteral("\r\n"));
}

// A byte view of the UTF-16 text: two bytes per code unit and no terminator, so "abc" gives 6
// bytes.
QByteArray wide_bytes(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

odbc_error::odbc_error(const QString& text, std::vector<odbc_diagnostic> diagnostics,
                       bool link_lost)
    : std::runtime_error(text.toStdString()), diagnostics_(std::move(diagnostics)),
      link_lost_(link_lost) {}

// An exact, case-sensitive match against each record's state.
bool odbc_error::has_sqlstate(QLatin1StringView sqlstate) const {
    return std::any_of(diagnostics_.begin(), diagnostics_.end(),
                       [&](const odbc_diagnostic& record) { return record.sqlstate == sqlstate; });
}

// A linear, case-insensitive search: the first of several same-named columns wins, and -1 means
// none.
int result_set::column_index(const QString& name) const {
    for (int column = 0; column < columns_.size(); ++column)
        if (columns_[column].compare(name, Qt::CaseInsensitive) == 0)
            return column;
    return -1;
}

const QVariant& result_set::value(int row, const QString& column) const {
    const int index = column_index(column);
    // An unknown column name throws std::out_of_range naming the column.
    if (index < 0)
        throw std::out_of_range("Field '" + column.toStdString() + "' not found");
    return rows_.at(row).at(index);
}

// On failure the new handle does not exist, so diagnostics come from its parent: a statement's
// from its connection, a connection's from its environment. An environment has no parent to ask.
odbc_handle::odbc_handle(short type, void* parent) : type_(type) {
    SQLHANDLE handle = SQL_NULL_HANDLE;
    const SQLRETURN status = SQLAllocHandle(type, parent, &handle);
    if (!succeeded(status)) {
        const SQLSMALLINT parent_type = type == SQL_HANDLE_STMT  ? SQL_HANDLE_DBC
                                        : type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV
                                                                 : 0;
        auto records =
            parent_type ? read_diagnostics(parent_type, parent) : std::vector<odbc_diagnostic>{};
        throw odbc_error(joined_messages(records, QStringLiteral("Allocating an ODBC handle")),
                         std::move(records), false);
    }
    handle_ = handle;
}

odbc_handle::odbc_handle(odbc_handle&& other) noexcept
    : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}

odbc_handle& odbc_handle::operator=(odbc_handle&& other) noexcept {
    if (this != &other) {
        // Frees its own handle before taking over the other's; assigning an object to itself
        // changes nothing.
        reset();
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void odbc_handle::reset() noexcept {
    // A second call does nothing, since handle_ is null after the first.
    if (handle_)
        SQLFreeHandle(type_, handle_);
    handle_ = nullptr;
}

odbc_environment::odbc_environment() : handle_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    // ODBC 3 behaviour must be declared on the environment before any connection handle is
    // allocated from it.
    const SQLRETURN status = SQLSetEnvAttr(handle_.get(), SQL_ATTR_ODBC_VERSION,
                                           reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!succeeded(status)) {
        auto records = read_diagnostics(SQL_HANDLE_ENV, handle_.get());
        throw odbc_error(joined_messages(records, QStringLiteral("Setting the ODBC version")),
                         std::move(records), false);
    }
}

std::shared_ptr<odbc_environment> odbc_environment::shared() {
    // One environment serves every holder while any of them lives. The weak pointer lets it be
    // freed with the last connection and created again on the next call, and the mutex keeps two
    // threads from creating two at once.
    static std::mutex mutex;
    static std::weak_ptr<odbc_environment> current;
    const std::lock_guard lock(mutex);
    auto environment = current.lock();
    if (!environment) {
        environment = std::make_shared<odbc_environment>();
        current = environment;
    }
    return environment;
}

QString odbc_connection_string_value(const QString& value) {
    // A value with no semicolon or brace and no surrounding spaces passes unchanged. Any other
    // value is braced, with each closing brace doubled, e.g. a;b}c becomes {a;b}}c}.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && value.trimmed() == value)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

// Each connection holds a share of the environment, so the environment outlives every connection.
odbc_connection::odbc_connection() : environment_(odbc_environment::shared()) {}

odbc_connection::~odbc_connection() {
    disconnect();
}

// Always throws. The link counts as lost if any record has a link state, or else if the
// still-connected handle reports itself dead. A lost-link message is prefixed with
// communication_link_failure.
void odbc_connection::fail(short handle_type, void* handle, const QString& context) const {
    auto records = read_diagnostics(handle_type, handle);
    bool link_lost = std::any_of(records.begin(), records.end(), [](const odbc_diagnostic& record) {
        return is_link_state(record.sqlstate);
    });
    if (!link_lost && connected_)
        link_lost = is_dead();
    QString text = joined_messages(records, context);
    if (link_lost)
        text = communication_link_failure + QStringLiteral(": ") + text;
    throw odbc_error(text, std::move(records), link_lost);
}

void odbc_connection::connect(const QString& data_source, const QString& user,
                              const QString& password) {
    // Drops any earlier connection first, rolling back its open transaction.
    disconnect();
    handle_ = odbc_handle(SQL_HANDLE_DBC, environment_->handle());
    SQLSetConnectAttrW(handle_.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);

    // Each value is escaped, so a semicolon in a password cannot end its field early.
    QString text =
        QStringLiteral("DSN=%1;UID=%2;PWD=%3;")
            .arg(odbc_connection_string_value(data_source), odbc_connection_string_value(user),
                 odbc_connection_string_value(password));
    // The length is in UTF-16 code units, the characters that the W call counts.
    const SQLRETURN status =
        SQLDriverConnectW(handle_.get(), nullptr, const_cast<SQLWCHAR*>(wide(text)),
                          SQLSMALLINT(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The password stays in memory no longer than the call needs it.
    text.fill(QLatin1Char(' '));
    if (!succeeded(status)) {
        auto records = read_diagnostics(SQL_HANDLE_DBC, handle_.get());
        QString message = joined_messages(records, QStringLiteral("Connecting"));
        // Diagnostics are read and the message built before the handle is freed, since they live
        // on that handle.
        handle_.reset();
        throw odbc_error(message, std::move(records), false);
    }
    // A new connection is in autocommit, the ODBC default.
    connected_ = true;
    in_transaction_ = false;
    autocommit_ = true;
}

void odbc_connection::disconnect() noexcept {
    // The statements are cleared first, so every statement handle is freed before the connection
    // handle it was allocated from.
    statements_.clear();
    if (handle_ && connected_) {
        // An open transaction is not kept past the connection.
        if (in_transaction_)
            SQLEndTran(SQL_HANDLE_DBC, handle_.get(), SQL_ROLLBACK);
        SQLDisconnect(handle_.get());
    }
    connected_ = false;
    in_transaction_ = false;
    handle_.reset();
}

bool odbc_connection::is_dead() const {
    // With no handle the link counts as dead. A driver that cannot report the attribute counts as
    // alive, so only a clear yes marks the link lost.
    if (!handle_)
        return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!succeeded(SQLGetConnectAttrW(handle_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return false;
    return dead == SQL_CD_TRUE;
}

// Keeps at most statement_cache_size prepared statements, keyed by SQL text. Each use stamps the
// entry with the next value of uses_. When the cache is full, the entry with the smallest stamp,
// the least recently used, is dropped before a new one is prepared.
odbc_statement& odbc_connection::statement_for(const QString& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        found->second.last_use = ++uses_;
        return *found->second.statement;
    }
    if (statements_.size() >= statement_cache_size) {
        const auto oldest = std::min_element(
            statements_.begin(), statements_.end(),
            [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
        statements_.erase(oldest);
    }
    // Prepared before it enters the map, so a failing prepare, which throws, leaves no empty entry
    // behind.
    auto statement = std::make_unique<odbc_statement>(*this, sql);
    cached_statement& cached = statements_[sql];
    cached.statement = std::move(statement);
    cached.last_use = ++uses_;
    return *cached.statement;
}

result_set odbc_connection::execute(const QString& sql, const std::vector<sql_value>& parameters) {
    if (!connected_)
        throw odbc_error(closed_database_text, {}, false);
    // Outside a transaction no statement may wait for a commit that never comes.
    if (!in_transaction_)
        set_autocommit(true);
    try {
        // The reference is used at once, before a later statement_for could evict the statement it
        // points to.
        return statement_for(sql).execute(parameters);
    } catch (const odbc_error&) {
        // A failed statement may be left in any state; prepare it afresh next time.
        statements_.erase(sql);
        throw;
    }
}

void odbc_connection::set_autocommit(bool on) {
    // A no-op when the mode is already set, so execute() usually makes no driver call. autocommit_
    // changes only after the driver accepts, since fail always throws.
    if (autocommit_ == on)
        return;
    const SQLULEN mode = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    if (!succeeded(SQLSetConnectAttrW(handle_.get(), SQL_ATTR_AUTOCOMMIT,
                                      reinterpret_cast<SQLPOINTER>(mode), 0)))
        fail(SQL_HANDLE_DBC, handle_.get(),
             on ? QStringLiteral("Switching autocommit on")
                : QStringLiteral("Switching autocommit off"));
    autocommit_ = on;
}

void odbc_connection::begin() {
    if (!connected_)
        throw odbc_error(closed_database_text, {}, false);
    // The driver sends BEGIN with the first statement; switching costs no round trip.
    set_autocommit(false);
    // Autocommit stays off until commit or rollback ends the transaction.
    in_transaction_ = true;
}

QStringList odbc_connection::result_columns(const QString& sql,
                                            const std::vector<sql_value>& parameters) {
    if (!connected_)
        throw odbc_error(closed_database_text, {}, false);
    try {
        // Binds the parameters so the driver can describe the result, without running the
        // statement.
        return statement_for(sql).describe(parameters);
    } catch (const odbc_error&) {
        statements_.erase(sql);
        throw;
    }
}

void odbc_connection::commit() {
    if (!connected_)
        throw odbc_error(closed_database_text, {}, false);
    if (!in_transaction_)
        return;
    // psqlODBC answers a commit on a link it already knows is gone with success.
    if (is_dead())
        throw odbc_error(communication_link_failure +
                             QStringLiteral(": the connection was lost before the commit."),
                         {}, true);
    // fail throws, so a failed commit leaves in_transaction_ set and autocommit off.
    if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, handle_.get(), SQL_COMMIT)))
        fail(SQL_HANDLE_DBC, handle_.get(), QStringLiteral("Commit"));
    // Only once the transaction has ended: switching on inside one would commit it.
    in_transaction_ = false;
    try {
        set_autocommit(true);
    } catch (const odbc_error&) {
        // The work is committed; execute() switches autocommit on before the next statement.
    }
}

void odbc_connection::rollback() {
    if (!connected_)
        throw odbc_error(closed_database_text, {}, false);
    if (!in_transaction_)
        return;
    // A failed rollback on a live link disconnects and rethrows fail's error. On a dead link the
    // failure is ignored and the state is reset.
    if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, handle_.get(), SQL_ROLLBACK)) && !is_dead()) {
        // Switching autocommit back on would commit what could not be rolled back; closing
        // the connection makes the server undo it instead.
        try {
            fail(SQL_HANDLE_DBC, handle_.get(), QStringLiteral("Rollback"));
        } catch (...) {
            disconnect();
            throw;
        }
    }
    // A lost link has ended the server's transaction already.
    in_transaction_ = false;
    // Unlike in commit, a failure to switch autocommit back on is thrown to the caller.
    set_autocommit(true);
}

odbc_statement::odbc_statement(odbc_connection& connection, const QString& sql)
    : connection_(connection), handle_(SQL_HANDLE_STMT, connection.handle()) {
    // Prepared at construction, so every statement object holds prepared SQL. If the prepare
    // throws, the handle member that is already built frees the handle.
    if (!succeeded(
            SQLPrepareW(handle_.get(), const_cast<SQLWCHAR*>(wide(sql)), SQLINTEGER(sql.size()))))
        fail(QStringLiteral("Preparing a statement"));
}

odbc_statement::~odbc_statement() = default;

void odbc_statement::fail(const QString& context) {
    connection_.fail(SQL_HANDLE_STMT, handle_.get(), context);
}

// What one bound parameter points at; kept alive until the statement has run.
struct odbc_statement::bound_buffer {
    QByteArray data;
    SQL_DATE_STRUCT date = {};
    SQL_TIMESTAMP_STRUCT timestamp = {};
    SQLINTEGER integer = 0;
    SQLBIGINT big_integer = 0;
    SQLLEN indicator = 0;
};

// Each call rebinds every parameter from scratch. The buffers live in buffers_, whose size is
// fixed by assign before any address is taken, so the addresses handed to the driver stay valid
// until the statement runs.
void odbc_statement::bind(const std::vector<sql_value>& parameters) {
    SQLHSTMT statement = handle_.get();
    // A statement that ran to its end was closed then; one that failed half way is now.
    if (!closed_) {
        // Before rebinding, a half-used cursor is closed and the old bindings are dropped; closed_
        // skips this after a run that already did both.
        SQLFreeStmt(statement, SQL_CLOSE);
        SQLFreeStmt(statement, SQL_RESET_PARAMS);
    }
    closed_ = false;

    std::vector<bound_buffer>& buffers = buffers_;
    buffers.assign(parameters.size(), bound_buffer());
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        const sql_value& parameter = parameters[index];
        bound_buffer& buffer = buffers[index];
        // ODBC numbers parameters from 1.
        const SQLUSMALLINT number = SQLUSMALLINT(index + 1);
        const bool null = parameter.is_null();
        buffer.indicator = null ? SQL_NULL_DATA : 0;
        SQLRETURN status = SQL_SUCCESS;
        switch (parameter.type()) {
        case sql_type::integer: {
            // A 32-bit value goes as integer so that it matches integer parameters exactly.
            const qint64 value = null ? 0 : parameter.value().toLongLong();
            // For example, 5 binds as SQL_INTEGER and 5000000000 as SQL_BIGINT.
            if (value >= INT32_MIN && value <= INT32_MAX) {
                buffer.integer = SQLINTEGER(value);
                status = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SLONG,
                                          SQL_INTEGER, 0, 0, &buffer.integer, 0, &buffer.indicator);
            } else {
                buffer.big_integer = value;
                status =
                    SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT,
                                     0, 0, &buffer.big_integer, 0, &buffer.indicator);
            }
            break;
        }
        case sql_type::text: {
            buffer.data = null ? QByteArray() : wide_bytes(parameter.value().toString());
            // A non-null value's indicator is its byte length, e.g. 6 for "abc"; a null keeps
            // SQL_NULL_DATA.
            if (!null)
                buffer.indicator = SQLLEN(buffer.data.size());
            // The column size is in characters, half the byte count, and at least 1, so an empty
            // or null text still gives a valid size.
            const SQLULEN characters = std::max<SQLULEN>(1, SQLULEN(buffer.data.size() / 2));
            status = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                      SQL_WLONGVARCHAR, characters, 0, buffer.data.data(),
                                      SQLLEN(buffer.data.size()), &buffer.indicator);
            break;
        }
        case sql_type::date: {
            const QDate date = parameter.value().toDate();
            // A null date still fills the struct with whatever toDate returns; the indicator alone
            // marks it null.
            buffer.date = {SQLSMALLINT(date.year()), SQLUSMALLINT(date.month()),
                           SQLUSMALLINT(date.day())};
            // 10 is the ODBC column size of a date.
            status = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_DATE,
                                      SQL_TYPE_DATE, 10, 0, &buffer.date, 0, &buffer.indicator);
            break;
        }
        case sql_type::date_time: {
            const QDateTime moment = parameter.value().toDateTime();
            const QDate date = moment.date();
            const QTime time = moment.time();
            // The fraction field is in nanoseconds, so 250 ms becomes 250000000.
            buffer.timestamp = {SQLSMALLINT(date.year()),           SQLUSMALLINT(date.month()),
                                SQLUSMALLINT(date.day()),           SQLUSMALLINT(time.hour()),
                                SQLUSMALLINT(time.minute()),        SQLUSMALLINT(time.second()),
                                SQLUINTEGER(time.msec()) * 1000000u};
            // Size 23 with 3 decimal digits is the ODBC size of a timestamp carrying milliseconds.
            status = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                      SQL_TYPE_TIMESTAMP, 23, 3, &buffer.timestamp, 0,
                                      &buffer.indicator);
            break;
        }
        case sql_type::bytes: {
            // Bound as long binary: psqlODBC then sends bytea as it is, not as text.
            buffer.data = null ? QByteArray() : parameter.value().toByteArray();
            if (!null)
                buffer.indicator = SQLLEN(buffer.data.size());
            // The driver only reads the bytes: pointing at the caller's own copy saves a copy.
            status = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_BINARY,
                                      SQL_LONGVARBINARY,
                                      std::max<SQLULEN>(1, SQLULEN(buffer.data.size())), 0,
                                      const_cast<char*>(buffer.data.constData()),
                                      SQLLEN(buffer.data.size()), &buffer.indicator);
            break;
        }
        }
        // fail throws, so binding stops at the first parameter the driver rejects.
        if (!succeeded(status))
            fail(QStringLiteral("Binding a parameter"));
    }
}

QStringList odbc_statement::describe(const std::vector<sql_value>& parameters) {
    bind(parameters);
    // The bindings stay in place until the next bind or execute resets them.
    return columns().names;
}

const odbc_statement::column_layout& odbc_statement::columns() {
    // A prepared statement's columns never change: a changed function fails the statement.
    if (!columns_) {
        column_layout layout;
        layout.names = column_names(&layout.types);
        columns_ = std::move(layout);
    }
    return *columns_;
}

result_set odbc_statement::execute(const std::vector<sql_value>& parameters) {
    bind(parameters);
    SQLHSTMT statement = handle_.get();
    const SQLRETURN status = SQLExecute(statement);
    // SQL_NO_DATA from SQLExecute, e.g. an UPDATE that touches no rows, is not an error.
    if (!succeeded(status) && status != SQL_NO_DATA)
        fail(QStringLiteral("Executing a statement"));
    // Every row is read before the cursor is closed. closed_ then tells the next bind to skip its
    // own close.
    result_set result = fetch_all();
    SQLFreeStmt(statement, SQL_CLOSE);
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    closed_ = true;
    // The buffers are needed only until the run ends.
    buffers_.clear();
    return result;
}

// A name longer than the 256-character buffer is cut. types, when given, receives each column's
// SQL type in column order.
QStringList odbc_statement::column_names(std::vector<short>* types) {
    SQLHSTMT statement = handle_.get();
    SQLSMALLINT column_count = 0;
    if (!succeeded(SQLNumResultCols(statement, &column_count)))
        fail(QStringLiteral("Reading the result's columns"));
    QStringList names;
    for (SQLUSMALLINT column = 1; column <= column_count; ++column) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT name_length = 0, data_type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!succeeded(SQLDescribeColW(statement, column, name, SQLSMALLINT(std::size(name)),
                                       &name_length, &data_type, &size, &digits, &nullable)))
            fail(QStringLiteral("Describing a result column"));
        // The length is clamped to the buffer without its terminator.
        names.append(from_wide(name, std::min<qsizetype>(name_length, std::size(name) - 1)));
        if (types)
            types->push_back(data_type);
    }
    return names;
}

result_set odbc_statement::fetch_all() {
    SQLHSTMT statement = handle_.get();
    const column_layout& layout = columns();
    const std::vector<SQLSMALLINT>& types = layout.types;
    const int column_count = int(layout.names.size());
    // A statement with no result columns, such as an INSERT, yields an empty result_set.
    if (column_count <= 0)
        return {};

    result_set result(layout.names);
    for (;;) {
        const SQLRETURN status = SQLFetch(statement);
        if (status == SQL_NO_DATA)
            break;
        if (!succeeded(status))
            fail(QStringLiteral("Fetching a row"));
        QVector<QVariant> row;
        row.reserve(column_count);
        for (int column = 0; column < column_count; ++column)
            row.append(read_column(column + 1, types[std::size_t(column)]));
        result.append_row(std::move(row));
    }
    return result;
}

QVariant odbc_statement::read_column(int column, short sql_data_type) {
    SQLHSTMT statement = handle_.get();
    SQLLEN indicator = 0;
    // get throws on any failure except SQL_NO_DATA. It returns the status so the chunk loops can
    // tell a truncated piece (SQL_SUCCESS_WITH_INFO) from the last one (SQL_SUCCESS).
    const auto get = [&](SQLSMALLINT c_type, void* target, SQLLEN size) {
        const SQLRETURN status =
            SQLGetData(statement, SQLUSMALLINT(column), c_type, target, size, &indicator);
        if (!succeeded(status) && status != SQL_NO_DATA)
            fail(QStringLiteral("Reading a column"));
        return status;
    };

    switch (sql_data_type) {
    // All the small integer types widen into a 32-bit int.
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT: {
        SQLINTEGER value = 0;
        get(SQL_C_SLONG, &value, 0);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(int(value));
    }
    case SQL_BIGINT: {
        SQLBIGINT value = 0;
        get(SQL_C_SBIGINT, &value, 0);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qlonglong(value));
    }
    case SQL_BIT: {
        unsigned char value = 0;
        get(SQL_C_BIT, &value, 0);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(value != 0);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    // Numeric and decimal are read as double, so digits beyond a double's precision are lost.
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
        double value = 0;
        get(SQL_C_DOUBLE, &value, 0);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(value);
    }
    case SQL_TYPE_DATE: {
        SQL_DATE_STRUCT value = {};
        get(SQL_C_TYPE_DATE, &value, 0);
        return indicator == SQL_NULL_DATA ? QVariant()
                                          : QVariant(QDate(value.year, value.month, value.day));
    }
    case SQL_TYPE_TIME: {
        SQL_TIME_STRUCT value = {};
        get(SQL_C_TYPE_TIME, &value, 0);
        // SQL_TIME_STRUCT carries no fraction of a second.
        return indicator == SQL_NULL_DATA ? QVariant()
                                          : QVariant(QTime(value.hour, value.minute, value.second));
    }
    case SQL_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT value = {};
        get(SQL_C_TYPE_TIMESTAMP, &value, 0);
        if (indicator == SQL_NULL_DATA)
            return {};
        // The fraction is in nanoseconds; dividing by 1000000 keeps whole milliseconds, e.g.
        // 123456789 gives 123 ms.
        return QDateTime(
            QDate(value.year, value.month, value.day),
            QTime(value.hour, value.minute, value.second, int(value.fraction / 1000000)));
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        QByteArray bytes;
        // Long values come in pieces of 32768 bytes. SQL_SUCCESS_WITH_INFO means more remains,
        // SQL_SUCCESS ends the value, and SQL_NO_DATA follows a value that has already ended.
        char chunk[32768];
        for (;;) {
            const SQLRETURN status = get(SQL_C_BINARY, chunk, sizeof chunk);
            if (status == SQL_NO_DATA)
                break;
            if (indicator == SQL_NULL_DATA)
                return {};
            // The indicator holds the bytes left before this call, so a piece is full when that
            // count is unknown or larger than the chunk. For example, 40000 bytes arrive as 32768,
            // then 7232.
            const SQLLEN in_chunk = (indicator == SQL_NO_TOTAL || indicator > SQLLEN(sizeof chunk))
                                        ? SQLLEN(sizeof chunk)
                                        : indicator;
            bytes.append(chunk, in_chunk);
            if (status == SQL_SUCCESS)
                break;
        }
        return bytes;
    }
    default: {
        // Everything else is read as text, which every driver can give.
        QString text;
        SQLWCHAR chunk[8192];
        const SQLLEN chunk_bytes = sizeof chunk;
        for (;;) {
            const SQLRETURN status = get(SQL_C_WCHAR, chunk, chunk_bytes);
            if (status == SQL_NO_DATA)
                break;
            if (indicator == SQL_NULL_DATA)
                return {};
            // A full chunk ends in a terminator that takes one character of room.
            const SQLLEN room = chunk_bytes - SQLLEN(sizeof(SQLWCHAR));
            const SQLLEN in_chunk =
                (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
            // Bytes become characters: with two-byte SQLWCHAR, a full chunk yields 16382 bytes of
            // room, that is 8191 characters.
            text.append(from_wide(chunk, in_chunk / SQLLEN(sizeof(SQLWCHAR))));
            if (status == SQL_SUCCESS)
                break;
        }
        return text;
    }
    }
}

} // namespace quillchart
