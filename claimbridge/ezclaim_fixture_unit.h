#pragma once

// A writable EZClaim database kept as a SQLite file: EZClaim's four tables with the columns
// this system reads and writes, and a generator that fills it with made-up patients,
// physicians, claims and billing items for the demo, the tests and the benchmarks.

#include "claimbridge/ezclaim_database_unit.h"

#include <QDate>
#include <QString>

namespace quillchart {

// Creates the tables in an empty database (the file is made on connect). Throws odbc_error.
void create_ezclaim_tables(ezclaim_connection& database);

struct ezclaim_fixture_options {
    int patients = 300;
    int claims_per_patient = 1; // each with one or two items
    quint32 seed = 20080305;
};

// Adds physicians and patients (names with accents, hyphens and several parts among them),
// and their claims and items, in one transaction. Throws odbc_error.
void fill_ezclaim_fixture(ezclaim_connection& database, const ezclaim_fixture_options& options);

// A new SQLite EZClaim file at path (replacing one that is there), made and filled.
// False with the reason when it cannot be written.
bool make_ezclaim_fixture_file(const QString& path, const ezclaim_fixture_options& options,
                               const QString& odbc_ini, QString& reason);

} // namespace quillchart
