/*
 * Turns delimited text, or rows of an EZClaim patient table, into Tpatient records and adds them
 * through the gateway connection. split_text_records parses the text into per-line records.
 * apply_import_field maps each chosen column onto a patient or insurance field by its position in
 * import_field_names. A patient_importer run checks the connection and the primary doctor, adds
 * insurance companies first and then each patient through add_patient, which also stores the
 * insurance and the sharing. A test run parses and reports but skips the connection checks and
 * writes nothing, and every callback may be left empty.
 */
#include "claimimport/patient_import_unit.h"

#include "claimbridge/ezclaim_records_unit.h"
#include "common/messages_unit.h"

#include <QFileInfo>
#include <QSet>

namespace quillchart {

// Built once. apply_import_field switches on each name's index, so the case numbers depend on this
// order, with the reformatted "Insurance Exp Date" right after the MM/YY field. If the MM/YY name
// were missing, indexOf gives -1 and the new name would go first, shifting every index.
const QStringList& import_field_names() {
    static const QStringList names = [] {
        QStringList all = patient_list_field_names();
        all.insert(all.indexOf(QStringLiteral("Insurance Exp Date (MM/YY)")) + 1,
                   QStringLiteral("Insurance Exp Date"));
        return all;
    }();
    return names;
}

// One record per line. Blank-only lines produce nothing, and a line break inside quotes stays in
// the value while the line counter still advances. Unquoted values are trimmed. A record with more
// values than field_count gets a failure, fewer is accepted, and field_count 0 turns the check
// off. A trailing delimiter adds an empty value: "a;b;" gives three values.
std::vector<text_record> split_text_records(const QString& text, QChar delimiter, int field_count) {
    std::vector<text_record> records;
    text_record record;
    QString value;
    bool quoted = false;     // inside a quoted value
    bool was_quoted = false; // the current value began with a quote
    bool started = false;    // the record holds anything but blanks
    int line = 1;
    // Quoted values keep their inner blanks; unquoted ones lose leading and trailing blanks.
    const auto end_value = [&] {
        record.values << (was_quoted ? value : value.trimmed());
        value.clear();
        was_quoted = false;
    };
    // end_value runs here so the last value of the line is kept. A too-many-values failure
    // replaces any earlier failure, such as an unclosed quote. Example: "x;y;z" with field_count 2
    // gives "The line has 3 values for 2 fields."
    const auto end_record = [&] {
        if (started) {
            end_value();
            if (field_count > 0 && record.values.size() > field_count)
                record.failure = QStringLiteral("The line has %1 values for %2 fields.")
                                     .arg(record.values.size())
                                     .arg(field_count);
            records.push_back(record);
        }
        record = text_record();
        value.clear();
        was_quoted = false;
        started = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote stands for one quote character and both are
                // consumed.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    value += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                // A CR directly before an LF is dropped, so a CRLF inside a value is stored as LF;
                // a lone CR is kept.
                if (c != QLatin1Char('\r') || i + 1 >= text.size() ||
                    text.at(i + 1) != QLatin1Char('\n'))
                    value += c;
            }
            continue;
        }
        // Outside quotes, CR, LF or CRLF ends the record, and a CRLF counts as one line.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            end_record();
            ++line;
            continue;
        }
        // Leading blanks never start a record. record.line is the line of the first non-blank
        // character, which for a value spanning lines is its first line.
        if (!started) {
            if (c.isSpace())
                continue;
            started = true;
            record.line = line;
        }
        if (c == delimiter) {
            end_value();
        } else if (c == QLatin1Char('"') && value.trimmed().isEmpty() && !was_quoted) {
            value.clear();
            quoted = true;
            was_quoted = true;
        } else if (!(was_quoted && c.isSpace())) {
            value += c;
        }
    }
    // Text that ends inside quotes marks the record in progress as failed instead of losing it.
    if (quoted) {
        record.failure = QStringLiteral("A quoted value is not closed.");
        started = true;
    }
    end_record();
    return records;
}

// Needs exactly three slash-separated integers with a two- or four-character year. Formats 0 and 1
// read month first, and 2 and 3 read day first, so "12/31/1970" is valid only under 0 or 1. date
// is assigned even when it is invalid, so a caller's date is overwritten on failure.
bool parse_import_date(const QString& value, int date_format, QDate& date) {
    const QStringList parts = value.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3)
        return false;
    bool ok_a = false, ok_b = false, ok_y = false;
    const int a = parts[0].toInt(&ok_a);
    const int b = parts[1].toInt(&ok_b);
    int year = parts[2].toInt(&ok_y);
    if (!ok_a || !ok_b || !ok_y || (parts[2].size() != 2 && parts[2].size() != 4))
        return false;
    if (parts[2].size() == 2) {
        // A two-digit year is the latest one that is not in the future.
        const int now = QDate::currentDate().year();
        year += (now / 100) * 100;
        if (year > now)
            year -= 100;
    }
    const bool day_first = date_format >= 2;
    date = QDate(year, day_first ? b : a, day_first ? a : b);
    return date.isValid();
}

namespace {

// Numbers 1 to 9 are kept and other numbers give 0. Names match in any case and give their
// position plus one, so "asian" gives 2. Unknown text gives 0.
int ethnicity_code_of(const QString& value) {
    bool number = false;
    const int code = value.toInt(&number);
    if (number)
        return code >= 1 && code <= 9 ? code : 0;
    static const QStringList names = {
        QStringLiteral("African American"), QStringLiteral("Asian"),
        QStringLiteral("Caucasian"),        QStringLiteral("East Indian"),
        QStringLiteral("Hispanic Latino"),  QStringLiteral("Middle Eastern"),
        QStringLiteral("Native American"),  QStringLiteral("Pacific Islander"),
        QStringLiteral("Inter Racial")};
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(value, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// Matches a letter exactly, with case, or its index as a digit, so "F" and "1" both give 1.
// Anything else gives 0, the same as "M".
int sex_of(const QString& value) {
    static const QStringList letters = {QStringLiteral("M"), QStringLiteral("F"),
                                        QStringLiteral("NM"), QStringLiteral("NF")};
    for (int i = 0; i < letters.size(); ++i)
        if (value == letters[i] || value == QString::number(i))
            return i;
    return 0;
}

// Same rule as sex_of: "Sep" must match with case, and unknown text gives 0, the same as "S".
int marital_status_of(const QString& value) {
    static const QStringList codes = {QStringLiteral("S"),  QStringLiteral("M"),
                                      QStringLiteral("CL"), QStringLiteral("Sep"),
                                      QStringLiteral("D"),  QStringLiteral("W")};
    for (int i = 0; i < codes.size(); ++i)
        if (value == codes[i] || value == QString::number(i))
            return i;
    return 0;
}

// Numbers 0 to 2 are kept, and any other number or unknown name gives 3. The names self, spouse
// and child match in any case.
int relationship_of(const QString& value) {
    bool number = false;
    const int code = value.toInt(&number);
    if (number)
        return code >= 0 && code <= 2 ? code : 3;
    static const QStringList names = {QStringLiteral("self"), QStringLiteral("spouse"),
                                      QStringLiteral("child")};
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return 3;
}

} // namespace

// Returns "" on success or the reason the line is rejected. The case numbers are positions in
// import_field_names. An empty DOB leaves the birth date unset, but an empty reformatted expiry
// date fails because parse_import_date rejects it. Only the insurance number and company set
// insurance_marked, which later decides whether add_patient stores the insurance.
QString apply_import_field(Tpatient& patient, bool& insurance_marked, const QString& field,
                           const QString& value, int date_format) {
    Tinsurance_info& insurance = patient.insurance;
    QString* text = nullptr;
    switch (import_field_names().indexOf(field)) {
    case 0:
        text = &patient.first_name;
        break;
    case 1:
        text = &patient.last_name;
        break;
    case 2:
        text = &patient.middle_name;
        break;
    case 3:
        if (!value.isEmpty() && !parse_import_date(value, date_format, patient.dob))
            return QStringLiteral("Invalid DOB ") + value;
        return {};
    case 4:
        patient.sex = sex_of(value);
        return {};
    case 5:
        patient.ethnicity_code = ethnicity_code_of(value);
        return {};
    case 6:
        text = &patient.addr_number_street;
        break;
    case 7:
        text = &patient.addr_apt_number;
        break;
    case 8:
        text = &patient.addr_city;
        break;
    case 9:
        text = &patient.addr_state_province;
        break;
    case 10:
        text = &patient.addr_postal_code;
        break;
    case 11:
        text = &patient.home_phone;
        break;
    case 12:
        text = &patient.work_phone;
        break;
    case 13:
        text = &patient.e_mail;
        break;
    case 14:
        patient.marital_status = marital_status_of(value);
        return {};
    case 15:
        text = &patient.spouse_name;
        break;
    case 16:
        text = &patient.contact_name;
        break;
    case 17:
        text = &patient.contact_phone;
        break;
    case 18:
        text = &patient.next_of_kin;
        break;
    case 19:
        text = &patient.allergies;
        break;
    case 20:
        text = &patient.past_medical_history;
        break;
    case 21:
        text = &patient.family_history;
        break;
    case 22:
        text = &patient.substance_used;
        break;
    case 23:
        text = &patient.risk_factors;
        break;
    case 24:
        text = &patient.medicines;
        break;
    case 25:
        text = &patient.notes;
        break;
    case 26:
        insurance.ins_number = value;
        insurance_marked = true;
        return {};
    case 27:
        insurance.company_name = value;
        insurance_marked = true;
        return {};
    case 28:
        // The MM/YY column is stored as given, without a check.
        insurance.exp_date = value;
        return {};
    case 29: {
        QDate expiry;
        if (!parse_import_date(value, date_format, expiry))
            return QStringLiteral("Insurance Exp Date ") + value;
        insurance.exp_date = expiry.toString(QStringLiteral("MM/yy"));
        return {};
    }
    case 30:
        text = &insurance.insured_name;
        break;
    case 31:
        insurance.relationship = relationship_of(value);
        return {};
    case 32:
        text = &insurance.co_pay;
        break;
    case 33:
        text = &insurance.per_cent;
        break;
    default:
        return QStringLiteral("Invalid Field Name ") + field;
    }
    *text = value;
    return {};
}

patient_importer::patient_importer(gateway_connection* database, patient_doctors doctors,
                                   bool test_only, import_callbacks callbacks)
    : database_(database), doctors_(std::move(doctors)), test_only_(test_only),
      callbacks_(std::move(callbacks)) {}

// Each callback is optional: a missing memo drops the line, and a missing stop_requested never
// stops.
void patient_importer::memo(const QString& line) const {
    if (callbacks_.memo)
        callbacks_.memo(line);
}

bool patient_importer::stop() const {
    return callbacks_.stop_requested && callbacks_.stop_requested();
}

// The patient always belongs to the primary doctor. A failed add counts as rejected, and only the
// reason "to verifier patient" asks whether to go on: any answer but yes returns false and ends
// the run, while other failures return true so the next patient follows. Insurance and sharing
// failures are logged, but the patient stays added and counted.
bool patient_importer::add_patient(Tpatient& patient, bool with_insurance,
                                   const QString& failed_line, const QString& insurance_failure,
                                   const QString& sharing_failure, import_summary& summary) {
    patient.owner_user_id = doctors_.primary_doctor_id;
    QString reason;
    int new_id = 0;
    if (!patient.add_to_database(*database_, reason, new_id)) {
        ++summary.rejected;
        memo(reason);
        memo(failed_line);
        if (reason == QLatin1String("to verifier patient") &&
            messages().ask(QStringLiteral("Do you want to continue?"), Question::yes_no) !=
                Answer::yes)
            return false;
        return true;
    }
    ++summary.added;
    if (patient.duplicate_confirmed)
        memo(QStringLiteral("Patient: ") + patient_full_name(patient) + QStringLiteral(" DOB: ") +
             patient.dob.toString(QStringLiteral("MM/dd/yyyy")) +
             QStringLiteral(" added with confirmation."));
    if (with_insurance && insurance_present(patient.insurance)) {
        // The new id ties the insurance to this patient, and it becomes the patient's default
        // insurance.
        patient.insurance.patient_id = new_id;
        patient.insurance.is_default = 1;
        if (!patient.insurance.add_insurance(*database_, reason)) {
            memo(reason);
            memo(insurance_failure);
        }
    }
    if (!set_patient_sharing(*database_, new_id, doctors_, reason)) {
        memo(reason);
        memo(sharing_failure);
    }
    return true;
}

// Test runs skip the connection and doctor checks, so they work unconnected. When a company column
// is chosen, each company is added once before any patient, compared without case, and "already
// exists" is not reported.
import_summary patient_importer::import_text(const std::vector<text_record>& records,
                                             const QStringList& fields, int date_format) {
    import_summary summary;
    if (!test_only_ && (!database_ || !database_->connected())) {
        memo(QStringLiteral("You are not connected to the database"));
        return summary;
    }
    if (!test_only_ && doctors_.primary_doctor_id == 0) {
        memo(QStringLiteral("Please select the Primary Doctor"));
        return summary;
    }
    memo(test_only_ ? QStringLiteral("Importing ... (Testing)") : QStringLiteral("Importing ..."));
    const int company_column = fields.indexOf(QStringLiteral("Insurance Company Name"));
    if (!test_only_ && company_column >= 0) {
        memo(QString());
        memo(QStringLiteral("Adding Insurance Companies Info ..."));
        QSet<QString> seen;
        for (const text_record& record : records) {
            const QString name = record.values.value(company_column).trimmed();
            if (name.isEmpty() || seen.contains(name.toLower()))
                continue;
            seen.insert(name.toLower());
            QString reason;
            if (add_insurance_company(*database_, name, reason))
                memo(QStringLiteral("Added insurance Company: ") + name);
            else if (reason != QLatin1String("The Insurance Company name already exists."))
                memo(QStringLiteral("Can not add the insurance company: ") + name +
                     QStringLiteral(". ") + reason);
        }
    }
    const int total = int(records.size());
    // Stop is checked before each record, and a stopped run returns without the "finished" line.
    for (int n = 0; n < total; ++n) {
        if (stop()) {
            memo(QStringLiteral("Process Stoped."));
            summary.stopped = true;
            return summary;
        }
        if (callbacks_.progress)
            callbacks_.progress(n + 1, total);
        const text_record& record = records[std::size_t(n)];
        const QString number = QString::number(record.line);
        ++summary.read;
        Tpatient patient;
        patient.clear();
        // The phone fields start as the empty masks, so columns not imported still hold a valid
        // blank phone.
        patient.home_phone = empty_phone_mask;
        patient.work_phone = empty_phone_with_extension_mask;
        patient.contact_phone = empty_phone_with_extension_mask;
        bool insurance_marked = false;
        QString failure = record.failure;
        // A record already failed by the split applies no fields, and the first failing field
        // stops the rest. QStringList::value gives "" past the end, so short records fill the
        // missing columns with empty values.
        for (int column = 0; failure.isEmpty() && column < fields.size(); ++column)
            failure = apply_import_field(patient, insurance_marked, fields[column],
                                         record.values.value(column).trimmed(), date_format);
        if (!failure.isEmpty()) {
            ++summary.rejected;
            memo(failure);
            memo(QStringLiteral("Can not import line ") + number);
            memo(QString());
            continue;
        }
        // A test run counts records read and rejected but adds nothing.
        if (test_only_)
            continue;
        if (!add_patient(patient, insurance_marked, QStringLiteral("Can not import line ") + number,
                         QStringLiteral("Can not import insurance info from line ") + number,
                         QStringLiteral("Can not set sharing information line ") + number,
                         summary)) {
            summary.stopped = true;
            return summary;
        }
    }
    memo(QStringLiteral("Importing finished."));
    return summary;
}

// Order of steps: connection and doctor checks (skipped in tests), an existing file, then a
// temporary data source opened on it. finish() removes that data source, logs the end and returns
// summary with the counts so far; it captures summary by reference, so later increments are
// included.
import_summary patient_importer::import_ezclaim(const QString& file, const QString& odbc_ini) {
    import_summary summary;
    if (!test_only_ && (!database_ || !database_->connected())) {
        memo(QStringLiteral("You are not connected to the database"));
        return summary;
    }
    if (!test_only_ && doctors_.primary_doctor_id == 0) {
        memo(QStringLiteral("Please select the Primary Doctor"));
        return summary;
    }
    memo(test_only_ ? QStringLiteral("Importing from EZClaim Database (test) ...")
                    : QStringLiteral("Importing from EZClaim Database ..."));
    const QString path = file.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        memo(QStringLiteral("please select a valid database file."));
        return summary;
    }
    ezclaim_connection ezclaim(ezclaim_data_source::import_name,
                               ezclaim_data_source::import_description, odbc_ini);
    QString reason;
    const bool opened = ezclaim.open(path, reason);
    const auto finish = [&] {
        QString removed;
        memo(ezclaim.remove_data_source(removed)
                 ? QStringLiteral("Removed temporal ODBC Alias.")
                 : QStringLiteral("Can not delete the temporal ODBC Alias."));
        memo(QStringLiteral("Import Process Finished."));
        return summary;
    };
    if (!opened) {
        // When the data source itself could not be created there is nothing to remove, so finish()
        // is skipped.
        if (reason.startsWith(QLatin1String("Cannot create ODBC alias."))) {
            memo(QStringLiteral("Cannot create temporal ODBC Alias."));
            return summary;
        }
        // Any other open failure comes after the data source was created, so it is reported and
        // still removed.
        memo(QStringLiteral("Created temporal ODBC alias."));
        memo(QStringLiteral("Unable to open the EZClaim Database."));
        memo(QStringLiteral("Error: ") + reason);
        return finish();
    }
    memo(QStringLiteral("Created temporal ODBC alias."));
    memo(QStringLiteral("Connected to EZClaim database."));
    memo(QStringLiteral("Loadding Insurance Information..."));
    QStringList plans;
    // Only distinct, non-empty plan names are loaded, and they become insurance companies. A query
    // failure ends the run before any patient is read.
    try {
        const result_set rows =
            ezclaim.execute(QStringLiteral("select distinct insuredplanname from ") +
                            quoted_table(QStringLiteral("patient table")) +
                            QStringLiteral("\nwhere insuredplanname <> ''"));
        for (int row = 0; row < rows.row_count(); ++row)
            plans << rows.value(row, 0).toString().trimmed();
    } catch (const odbc_error& error) {
        memo(QStringLiteral("Unable to load the insurance company list."));
        memo(QStringLiteral("Error: ") + error.text());
        return finish();
    }
    if (test_only_) {
        memo(QStringLiteral("Importing Insurance Companies (test) ..."));
    } else {
        memo(QStringLiteral("Importing Insurance Companies ..."));
        for (const QString& name : plans) {
            if (add_insurance_company(*database_, name, reason)) {
                memo(QStringLiteral("Added Insurance company: ") + name);
            } else {
                memo(QStringLiteral("Unable to add insurance company: ") + name);
                memo(QStringLiteral("Error: ") + reason);
            }
        }
    }
    memo(QStringLiteral("Loading the patient list ..."));
    result_set ids;
    try {
        ids = ezclaim.execute(QStringLiteral("select PatientID from ") +
                              quoted_table(ezclaim_table::patient));
    } catch (const odbc_error& error) {
        memo(QStringLiteral("Unable to load the patient list."));
        memo(QStringLiteral("Error: ") + error.text());
        return finish();
    }
    memo(QStringLiteral("Importing the patient list ..."));
    for (int n = 0; n < ids.row_count(); ++n) {
        if (stop()) {
            memo(QStringLiteral("Process stoped."));
            summary.stopped = true;
            break;
        }
        if (callbacks_.progress)
            callbacks_.progress(n + 1, ids.row_count());
        const QString id = ids.value(n, 0).toString();
        // Stop, or a failed detail query, breaks out of the loop so the database is still closed
        // and the data source removed. An id with no detail row is skipped and not counted as
        // read.
        result_set row;
        try {
            row = ezclaim_patient_row(ezclaim, ids.value(n, 0).toInt());
        } catch (const odbc_error& error) {
            memo(QStringLiteral("Unable to open patient detail (") + id + QLatin1Char(')'));
            memo(QStringLiteral("Error: ") + error.text());
            break;
        }
        if (row.empty())
            continue;
        ++summary.read;
        Tpatient patient;
        patient.clear();
        patient.work_phone = empty_phone_with_extension_mask;
        patient.contact_phone = empty_phone_with_extension_mask;
        patient_from_ezclaim_row(row, 0, patient);
        if (test_only_)
            continue;
        const QString name = patient_full_name(patient);
        const QString failed =
            QStringLiteral("-------\r\nUnable to import patient:\r\nPatient ID: ") + id +
            QStringLiteral("\r\nPatient Name: ") + name;
        // EZClaim patients always pass with_insurance true, so their insurance is added whenever
        // insurance_present accepts it.
        if (!add_patient(patient, true, failed + QStringLiteral("\r\n-------"),
                         QStringLiteral("Can not import insurance info for patient: ") + name +
                             QStringLiteral("\r\n"),
                         QStringLiteral("Can not set sharing information for patient ") + name +
                             QStringLiteral("\r\n"),
                         summary)) {
            summary.stopped = true;
            break;
        }
    }
    // Closed before finish() removes the data source. When opening failed, finish() runs without a
    // close.
    ezclaim.close();
    return finish();
}

} // namespace quillchart
