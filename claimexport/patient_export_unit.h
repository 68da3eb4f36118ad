#pragma once

// Writing the system's patients, all or those of chosen primary doctors, into EZClaim's
// "Patient Table" or into a delimited text file with the columns the user chooses. A value
// that holds the delimiter, a quote or a line break is written between double quotes (a
// quote inside doubled), so every patient stays one record of the file.

#include "claimbridge/ezclaim_patient_exchange_unit.h"

#include <functional>

namespace quillchart {

// ";", "," and "{TAB}" by position.
QChar export_delimiter(int index);

// The value of one column for a patient (its first insurance loaded). Multi-line texts are
// joined by ". " without their empty lines.
QString export_field_value(const Tpatient& patient, const QString& field, int date_format);
// The value as the file holds it: quoted when it holds the delimiter, a quote, a line break
// or leading or trailing blanks.
QString quoted_export_value(const QString& value, QChar delimiter);

struct export_callbacks {
    std::function<void(const QString&)> memo;
    std::function<void(int done, int total)> progress;
    std::function<bool()> stop_requested;
};

struct export_summary {
    int written = 0;
    int failed = 0;
    bool stopped = false;
    bool finished = false;
};

// The ids of the patients to export: all, or those whose primary doctor is one of doctors.
// False with the memo lines written when the list cannot be read or no doctor is chosen.
bool select_export_patients(gateway_connection& database, bool all_patients,
                            const QList<int>& doctors, QList<int>& patient_ids,
                            const export_callbacks& callbacks);

// The text export: checks the destination and the connection before anything is read.
export_summary export_text_file(gateway_connection* database, const QList<int>& patient_ids,
                                const QStringList& fields, int date_format, QChar delimiter,
                                const QString& destination, const export_callbacks& callbacks);

// The EZClaim export through a temporary data source in odbc_ini. A test run walks the
// patients and appends nothing.
export_summary export_ezclaim_file(gateway_connection& database, const QList<int>& patient_ids,
                                   const QString& file, const QString& odbc_ini, bool test_only,
                                   int date_format, const export_callbacks& callbacks);

// Whether the destination of a text export can be written: "" or the refusal.
QString text_destination_refusal(const QString& destination);

} // namespace quillchart
