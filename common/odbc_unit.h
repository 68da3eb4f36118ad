#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// A thin owning layer over the ODBC C API. The ODBC headers stay in the .cpp so that their
// macros do not leak into every unit that talks to the database.

namespace quillchart {

// One diagnostic record of the driver manager or the driver.
struct odbc_diagnostic {
    QString sqlstate;
    int native_code = 0;
    QString message;
};

// A failed ODBC call with every diagnostic record it left. When the link to the server is
// gone, text() begins with "Communication link failure", the words the log watches for.
class odbc_error : public std::runtime_error {
public:
    odbc_error(const QString& text, std::vector<odbc_diagnostic> diagnostics, bool link_lost);

    QString text() const { return QString::fromUtf8(what()); }
    const std::vector<odbc_diagnostic>& diagnostics() const { return diagnostics_; }
    bool has_sqlstate(QLatin1StringView sqlstate) const;
    bool link_lost() const { return link_lost_; }

private:
    std::vector<odbc_diagnostic> diagnostics_;
    bool link_lost_ = false;
};

inline const QString communication_link_failure = QStringLiteral("Communication link failure");
// What a call on a connection that is not open says; the log takes it for a lost link too.
inline const QString closed_database_text =
    QStringLiteral("Cannot perform this operation on a closed database");

enum class sql_type { integer, text, date, date_time, bytes };

// A value bound to a statement parameter. A null value keeps its type so the server can
// still pick the function it is meant for.
class sql_value {
public:
    static sql_value integer(qint64 value) { return {sql_type::integer, value}; }
    static sql_value text(const QString& value) { return {sql_type::text, value}; }
    static sql_value date(const QDate& value) { return {sql_type::date, value}; }
    static sql_value date_time(const QDateTime& value) { return {sql_type::date_time, value}; }
    static sql_value bytes(const QByteArray& value) { return {sql_type::bytes, value}; }
    static sql_value null(sql_type type) { return {type, QVariant()}; }

    sql_type type() const { return type_; }
    bool is_null() const { return value_.isNull(); }
    const QVariant& value() const { return value_; }

private:
    sql_value(sql_type type, QVariant value) : type_(type), value_(std::move(value)) {}

    sql_type type_;
    QVariant value_;
};

// A whole result, fetched at once: the grids never hold a server cursor. Integers arrive
// as int or qlonglong, texts as QString, binary columns as QByteArray, dates as QDate and
// QDateTime, SQL NULL as a null QVariant.
class result_set {
public:
    result_set() = default;
    explicit result_set(QStringList column_names) : columns_(std::move(column_names)) {}

    const QStringList& column_names() const { return columns_; }
    int column_count() const { return int(columns_.size()); }
    int row_count() const { return int(rows_.size()); }
    bool empty() const { return rows_.isEmpty(); }

    // Column names compare without regard to case, as the server folds them. -1 when absent.
    int column_index(const QString& name) const;
    const QVariant& value(int row, int column) const { return rows_.at(row).at(column); }
    // Throws std::out_of_range for a column the result does not have.
    const QVariant& value(int row, const QString& column) const;
    const QVector<QVariant>& row(int row) const { return rows_.at(row); }

    void append_row(QVector<QVariant> values) { rows_.append(std::move(values)); }

private:
    QStringList columns_;
    QVector<QVector<QVariant>> rows_;
};

// An owned ODBC handle of any kind, freed with SQLFreeHandle.
class odbc_handle {
public:
    odbc_handle() = default;
    odbc_handle(short type, void* parent);
    ~odbc_handle() { reset(); }
    odbc_handle(odbc_handle&& other) noexcept;
    odbc_handle& operator=(odbc_handle&& other) noexcept;
    odbc_handle(const odbc_handle&) = delete;
    odbc_handle& operator=(const odbc_handle&) = delete;

    void* get() const { return handle_; }
    short type() const { return type_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() noexcept;

private:
    short type_ = 0;
    void* handle_ = nullptr;
};

// The process's ODBC environment (ODBC 3 behaviour), shared by every connection and kept
// alive by them. Safe to share between threads.
class odbc_environment {
public:
    static std::shared_ptr<odbc_environment> shared();
    void* handle() const { return handle_.get(); }

    odbc_environment();

private:
    odbc_handle handle_;
};

class odbc_statement;

// One connection to a data source. It runs in autocommit: each statement commits on its own,
// in the round trip that runs it. begin() opens a transaction that commit() or rollback()
// ends, and autocommit resumes after it. Used from one thread at a time.
class odbc_connection {
public:
    odbc_connection();
    ~odbc_connection();
    odbc_connection(const odbc_connection&) = delete;
    odbc_connection& operator=(const odbc_connection&) = delete;

    // Connects to a data source by name. The user name and password go to the driver in the
    // connection string only; they are not kept.
    void connect(const QString& data_source, const QString& user, const QString& password);
    void disconnect() noexcept;
    bool is_connected() const { return connected_; }
    // The driver's own view of the link: true once it has noticed the server is gone.
    bool is_dead() const;

    // Prepares (once per text), binds and runs one statement; returns its rows when it has
    // any. Throws odbc_error.
    result_set execute(const QString& sql, const std::vector<sql_value>& parameters = {});
    // The column names the statement's result will have, from the server's description of
    // the prepared statement, without running it. Throws odbc_error.
    QStringList result_columns(const QString& sql, const std::vector<sql_value>& parameters);

    // Switches autocommit off; the server's transaction begins with the next statement.
    void begin();
    bool in_transaction() const { return in_transaction_; }
    // Both end the transaction begun with begin() and switch autocommit back on; outside
    // one they do nothing.
    void commit();
    void rollback();

    // How many prepared statements a connection keeps: more than the procedures one
    // program calls.
    static constexpr std::size_t statement_cache_size = 256;
    std::size_t cached_statement_count() const { return statements_.size(); }

    void* handle() const { return handle_.get(); }

    // Throws odbc_error made from the diagnostics of the given handle.
    [[noreturn]] void fail(short handle_type, void* handle, const QString& context) const;

private:
    odbc_statement& statement_for(const QString& sql);
    void set_autocommit(bool on);

    std::shared_ptr<odbc_environment> environment_;
    odbc_handle handle_;
    bool connected_ = false;
    bool in_transaction_ = false;
    bool autocommit_ = true;
    // Prepared statements by their text, each prepared on the server once per connection; the
    // least recently used goes when the cache is full.
    struct cached_statement {
        std::unique_ptr<odbc_statement> statement;
        std::uint64_t last_use = 0;
    };
    std::unordered_map<QString, cached_statement> statements_;
    std::uint64_t uses_ = 0;
};

// A prepared statement of a connection.
class odbc_statement {
public:
    odbc_statement(odbc_connection& connection, const QString& sql);
    ~odbc_statement();
    odbc_statement(const odbc_statement&) = delete;
    odbc_statement& operator=(const odbc_statement&) = delete;

    result_set execute(const std::vector<sql_value>& parameters);
    // The names of the result's columns, known before the statement runs.
    QStringList describe(const std::vector<sql_value>& parameters);

private:
    struct bound_buffer;
    struct column_layout {
        QStringList names;
        std::vector<short> types;
    };
    void bind(const std::vector<sql_value>& parameters);
    const column_layout& columns();
    QStringList column_names(std::vector<short>* types);
    result_set fetch_all();
    QVariant read_column(int column, short sql_data_type);
    [[noreturn]] void fail(const QString& context);

    odbc_connection& connection_;
    odbc_handle handle_;
    // What the bound parameters point at, kept until the next binding.
    std::vector<bound_buffer> buffers_;
    bool closed_ = true;
    std::optional<column_layout> columns_;
};

// Texts a connection string keeps apart from its syntax: values holding ";", "{" or "}"
// are braced, with "}" doubled.
QString odbc_connection_string_value(const QString& value);

} // namespace quillchart
