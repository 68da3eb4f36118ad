#pragma once

// The EZClaim database: its ODBC data source, written into a private odbc.ini through the
// unixODBC installer, and one connection to it. An EZClaim database kept as a SQLite file
// is reached with the SQLite ODBC driver and may be written; a Microsoft Access file (.mdb,
// .accdb) is reached with MDB Tools, which only reads: every write is refused before it
// starts. Statements name EZClaim's tables and columns; values are always bound.

#include "common/odbc_unit.h"

#include <QDate>
#include <QString>

namespace quillchart {

// EZClaim's tables, as statements name them (between double quotes).
namespace ezclaim_table {
inline const QString patient = QStringLiteral("Patient Table");
inline const QString claim = QStringLiteral("Claim Form Table");
inline const QString item = QStringLiteral("Billing Item Table");
inline const QString physician = QStringLiteral("Physician Library Table");
} // namespace ezclaim_table

// A table name as a statement carries it: between double quotes.
QString quoted_table(const QString& name);

enum class ezclaim_driver { sqlite, mdb_tools };

// SQLite when the file begins with SQLite's header; otherwise MDB Tools for .mdb and
// .accdb files and SQLite for any other name (a file not yet made).
ezclaim_driver ezclaim_driver_for(const QString& file);
QString ezclaim_driver_name(ezclaim_driver driver);
// The driver library as odbcinst.ini names it, else where Debian installs it.
QString ezclaim_driver_library(ezclaim_driver driver);

// What a write on a file opened with MDB Tools answers.
QString ezclaim_read_only_text(const QString& file);

// The data sources the programs create for the file they work on.
namespace ezclaim_data_source {
inline const QString interface_name = QStringLiteral("quill_ezclaim_interface");
inline const QString interface_description = QStringLiteral("Quillchart-EZClaim interface");
inline const QString import_name = QStringLiteral("quill_import_from_ezclaim");
inline const QString import_description = QStringLiteral("Quillimport temporal database");
inline const QString export_name = QStringLiteral("temporal_quill_export");
inline const QString export_description = QStringLiteral("Quillexport temporal database");
} // namespace ezclaim_data_source

// The private odbc.ini the EZClaim data sources live in: the user's data folder, apart
// from the data sources of the system database.
QString default_ezclaim_odbc_ini();

// Writes (or rewrites) a data source for file into the odbc.ini at odbc_ini. A refusal of
// the installer gives false with "ODBC error <code>\r<message>".
bool write_ezclaim_data_source(const QString& odbc_ini, const QString& name,
                               const QString& description, const QString& file, QString& reason);
// Removes the data source by name; false with the installer's error.
bool remove_ezclaim_data_source(const QString& odbc_ini, const QString& name, QString& reason);

// One connection to an EZClaim database through its data source.
class ezclaim_connection {
public:
    explicit ezclaim_connection(QString data_source_name = ezclaim_data_source::interface_name,
                                QString description = ezclaim_data_source::interface_description,
                                QString odbc_ini = default_ezclaim_odbc_ini());

    // Writes the data source for file and connects. Failures: "Cannot create ODBC
    // alias.\r\n" + the installer's error, or "Unable to connect to EZClaim
    // database.\r\nReason: " + the driver's or a missing file's. Only with create may the
    // file be missing (the SQLite driver then makes an empty database).
    bool open(const QString& file, QString& reason, bool create = false);
    void close() noexcept;
    // Closes and removes the data source again (the importers' temporary ones).
    bool remove_data_source(QString& reason);

    bool is_open() const { return connection_.is_connected(); }
    bool read_only() const { return driver_ == ezclaim_driver::mdb_tools; }
    ezclaim_driver driver() const { return driver_; }
    const QString& file() const { return file_; }
    const QString& data_source_name() const { return name_; }
    const QString& odbc_ini() const { return odbc_ini_; }

    // True, with the read-only text as reason, when this database may not be written.
    // Every writing operation asks first, before any statement runs.
    bool refuses_writes(QString& reason) const;

    // Runs one statement with bound values. Throws odbc_error.
    result_set execute(const QString& sql, const std::vector<sql_value>& parameters = {});
    // The key of the row the last insert of this connection made. Throws odbc_error.
    int last_identity();

    void begin() { connection_.begin(); }
    void commit() { connection_.commit(); }
    void rollback() noexcept;
    bool in_transaction() const { return connection_.in_transaction(); }

private:
    QString name_;
    QString description_;
    QString odbc_ini_;
    QString file_;
    ezclaim_driver driver_ = ezclaim_driver::sqlite;
    odbc_connection connection_;
};

// The message of an error from an EZClaim statement: an ODBC error's own text, else what().
QString ezclaim_error_text(const std::exception& error);
// A text column's value: bound as text when it holds something, else null.
sql_value ezclaim_text_or_null(const QString& value);
// The date a date column holds, whether the driver gives a date, a date and time or ISO text.
QDate ezclaim_date(const QVariant& value);

} // namespace quillchart
