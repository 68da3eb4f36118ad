#pragma once

// Filling the patient register in bulk: from an EZClaim database (its patients and
// insurance companies) or from a delimited text file whose columns the user maps onto
// patient fields. Everything goes through the patient record, its insurance, the insurance
// companies and the sharing calls. A test run reads and checks everything and writes nothing.

#include "claimbridge/ezclaim_patient_exchange_unit.h"

#include <functional>
#include <vector>

namespace quillchart {

// The fields a text column may be mapped onto, in the order offered: the patient list
// fields, with the insurance expiry also taken under "Insurance Exp Date".
const QStringList& import_field_names();

// One record of a text file: the line it starts on and its values.
struct text_record {
    int line = 0;
    QStringList values;
    QString failure; // why the record cannot be read ("" when it can)
};

// Splits delimited text into records of at most field_count values. A value may be
// quoted: inside quotes the delimiter and line breaks are part of the value and a doubled
// quote is one quote. Blank lines are skipped; a record with more values than fields or an
// unclosed quote carries a failure.
std::vector<text_record> split_text_records(const QString& text, QChar delimiter, int field_count);

// A date as the chosen format writes it (two- or four-digit years); false when it is not one.
bool parse_import_date(const QString& value, int date_format, QDate& date);

// Puts one value into the patient; the failure text of the line, or "" when it is taken.
// insurance_marked is set by the insurance number and company name.
QString apply_import_field(Tpatient& patient, bool& insurance_marked, const QString& field,
                           const QString& value, int date_format);

struct import_callbacks {
    std::function<void(const QString&)> memo;          // a line of the result memo
    std::function<void(int done, int total)> progress; // the progress bar
    std::function<bool()> stop_requested;              // "Stop" was pressed
};

struct import_summary {
    int added = 0;
    int rejected = 0;
    int read = 0;
    bool stopped = false;
};

class patient_importer {
public:
    // database may be null for a test run.
    patient_importer(gateway_connection* database, patient_doctors doctors, bool test_only,
                     import_callbacks callbacks);

    // The grid's rows with their field names.
    import_summary import_text(const std::vector<text_record>& records, const QStringList& fields,
                               int date_format);
    // Every patient of the EZClaim file, through a temporary data source in odbc_ini.
    import_summary import_ezclaim(const QString& file, const QString& odbc_ini);

private:
    void memo(const QString& line) const;
    bool stop() const;
    // Adds the patient, its insurance and sharing; false when the import is to end.
    bool add_patient(Tpatient& patient, bool with_insurance, const QString& failed_line,
                     const QString& insurance_failure, const QString& sharing_failure,
                     import_summary& summary);

    gateway_connection* database_;
    patient_doctors doctors_;
    bool test_only_;
    import_callbacks callbacks_;
};

} // namespace quillchart
