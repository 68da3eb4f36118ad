/*
 * Turns a list of patient ids into exported records. select_export_patients loads the full id list
 * and filters it by owning doctor; for_each_patient loads each patient with its first insurance
 * and passes it to a writer, honouring the progress and stop callbacks. export_text_file gathers
 * every line in memory and saves the file once at the end, while export_ezclaim_file opens a
 * temporary ODBC data source for the EZClaim file, appends patients through export_ezclaim_patient
 * and then removes that source. Every callback is optional and checked before it is called.
 */
#include "claimexport/patient_export_unit.h"

#include "common/atomic_file_unit.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quillchart {

// Index 1 gives a comma, 2 a tab, and any other value, 0 or out of range, a semicolon.
QChar export_delimiter(int index) {
    return index == 1 ? QLatin1Char(',') : index == 2 ? QLatin1Char('\t') : QLatin1Char(';');
}

namespace {

// Splits on CRLF, CR or LF, drops blank lines and joins the rest with ". ", so
// "Penicillin\r\n\r\nLatex" becomes "Penicillin. Latex" and a multi-line field stays on one line.
QString joined_lines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines.join(QStringLiteral(". "));
}

// Any index outside 0 to 3 falls back to pattern 0, MM/dd/yy.
QString date_pattern(int date_format) {
    static const char* const patterns[] = {"MM/dd/yy", "MM/dd/yyyy", "dd/MM/yy", "dd/MM/yyyy"};
    return QLatin1String(patterns[date_format >= 0 && date_format < 4 ? date_format : 0]);
}

} // namespace

// The field is found by its position in patient_list_field_names, so the case numbers must follow
// that list's order; an unknown name gives -1 and an empty value.
QString export_field_value(const Tpatient& patient, const QString& field, int date_format) {
    const Tinsurance_info& insurance = patient.insurance;
    switch (patient_list_field_names().indexOf(field)) {
    case 0:
        return patient.first_name;
    case 1:
        return patient.last_name;
    case 2:
        return patient.middle_name;
    case 3:
        // QDate::toString gives an empty string for an invalid date, so a missing birth date
        // exports as an empty column.
        return patient.dob.toString(date_pattern(date_format));
    case 4:
        return QString::number(patient.sex);
    case 5:
        return QString::number(patient.ethnicity_code);
    case 6:
        return patient.addr_number_street;
    case 7:
        return patient.addr_apt_number;
    case 8:
        return patient.addr_city;
    case 9:
        return patient.addr_state_province;
    case 10:
        return patient.addr_postal_code;
    case 11:
        return patient.home_phone;
    case 12:
        return patient.work_phone;
    case 13:
        return patient.e_mail;
    case 14:
        return QString::number(patient.marital_status);
    case 15:
        return patient.spouse_name;
    case 16:
        return patient.contact_name;
    case 17:
        return patient.contact_phone;
    case 18:
        return patient.next_of_kin;
    case 19:
        return joined_lines(patient.allergies);
    case 20:
        return joined_lines(patient.past_medical_history);
    case 21:
        return joined_lines(patient.family_history);
    case 22:
        return joined_lines(patient.substance_used);
    case 23:
        return joined_lines(patient.risk_factors);
    case 24:
        return joined_lines(patient.medicines);
    case 25:
        return joined_lines(patient.notes);
    case 26:
        return insurance.ins_number;
    case 27:
        return insurance.company_name;
    case 28:
        return insurance.exp_date;
    case 29:
        return insurance.insured_name;
    case 30:
        return QString::number(insurance.relationship);
    case 31:
        return insurance.co_pay;
    case 32:
        return insurance.per_cent;
    default:
        return {};
    }
}

// Quotes a value that holds the delimiter, a quote, CR or LF, or leading or trailing blanks,
// doubling inner quotes: with ';' the value a;b becomes "a;b" and say "hi" becomes "say ""hi""".
// An empty value stays unquoted.
QString quoted_export_value(const QString& value, QChar delimiter) {
    const bool needs_quotes = value.contains(delimiter) || value.contains(QLatin1Char('"')) ||
                              value.contains(QLatin1Char('\n')) ||
                              value.contains(QLatin1Char('\r')) || value != value.trimmed();
    if (!needs_quotes)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// An empty answer means the destination is accepted; only the parent folder must exist, and the
// file itself may be new.
QString text_destination_refusal(const QString& destination) {
    const QString path = destination.trimmed();
    if (path.isEmpty())
        return QStringLiteral("Please enter the destination file.");
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return QStringLiteral("Please check the destination folder.");
    return {};
}

bool select_export_patients(gateway_connection& database, bool all_patients,
                            const QList<int>& doctors, QList<int>& patient_ids,
                            const export_callbacks& callbacks) {
    // Cleared first, so every false return leaves the list empty.
    patient_ids.clear();
    const auto memo = [&](const QString& line) {
        if (callbacks.memo)
            callbacks.memo(line);
    };
    // Refuses before querying when neither all patients nor any doctor is chosen.
    if (!all_patients && doctors.isEmpty()) {
        memo(QStringLiteral("Please select the Primary Doctor."));
        return false;
    }
    // The whole id list comes from one stored procedure and is filtered here by owner_user, one
    // row at a time.
    memo(QStringLiteral("Loadding the patient list ..."));
    result_set rows;
    QString reason;
    if (!database.open_query(procedure_call(QStringLiteral("sp_patient_select_patient_id_list")),
                             rows, QString(), reason)) {
        memo(QStringLiteral("Unable to load the patient list."));
        memo(QStringLiteral("Error: ") + reason);
        return false;
    }
    const int id_column = rows.column_index(QStringLiteral("patient_id"));
    const int owner_column = rows.column_index(QStringLiteral("owner_user"));
    for (int row = 0; row < rows.row_count(); ++row)
        if (all_patients || doctors.contains(rows.value(row, owner_column).toInt()))
            patient_ids << rows.value(row, id_column).toInt();
    return true;
}

namespace {

// Loads a patient with its first insurance; false with the memo lines written.
bool load_patient(gateway_connection& database, int patient_id, Tpatient& patient,
                  const std::function<void(const QString&)>& memo) {
    // The same Tpatient is reused for each id, so it is cleared to keep the previous patient's
    // values from carrying over.
    patient.clear();
    QString reason;
    // Insurance is loaded only after the detail succeeds, and either failure leaves its text in
    // reason for the memo.
    if (patient.load_detail(database, patient_id, reason) &&
        patient.load_insurance(database, reason))
        return true;
    memo(QStringLiteral("Unable to load the patient detail."));
    memo(QStringLiteral("Patient ID: ") + QString::number(patient_id));
    memo(reason);
    memo(QStringLiteral("---"));
    return false;
}

// Hands each patient, loaded with its first insurance, to write, reporting the progress and
// stopping when asked. A patient that cannot be loaded counts as failed.
void for_each_patient(gateway_connection& database, const QList<int>& patient_ids,
                      const export_callbacks& callbacks,
                      const std::function<void(const QString&)>& memo, export_summary& summary,
                      const std::function<void(const Tpatient&)>& write) {
    Tpatient patient;
    for (int n = 0; n < patient_ids.size(); ++n) {
        // The stop request is checked before each patient, so the patient already being written is
        // finished first.
        if (callbacks.stop_requested && callbacks.stop_requested()) {
            summary.stopped = true;
            break;
        }
        // Progress is 1-based and reported before loading: with three ids it reports 1/3, 2/3 and
        // 3/3.
        if (callbacks.progress)
            callbacks.progress(n + 1, int(patient_ids.size()));
        if (!load_patient(database, patient_ids[n], patient, memo)) {
            ++summary.failed;
            continue;
        }
        write(patient);
    }
}

} // namespace

export_summary export_text_file(gateway_connection* database, const QList<int>& patient_ids,
                                const QStringList& fields, int date_format, QChar delimiter,
                                const QString& destination, const export_callbacks& callbacks) {
    // finished stays false on the early returns, which is what keeps the window from opening the
    // file.
    export_summary summary;
    const auto memo = [&](const QString& line) {
        if (callbacks.memo)
            callbacks.memo(line);
    };
    const QString refusal = text_destination_refusal(destination);
    if (!refusal.isEmpty()) {
        memo(refusal);
        return summary;
    }
    if (!database || !database->connected()) {
        memo(QStringLiteral("Please connect to the Quillchart database before export."));
        return summary;
    }
    memo(QStringLiteral("Processing the patient list ..."));
    // The whole file is built in memory; after a stop the loop ends early and the patients
    // gathered so far are still saved.
    QByteArray content;
    const auto write_line = [&](const Tpatient& patient) {
        QStringList values;
        for (const QString& field : fields)
            values << quoted_export_value(export_field_value(patient, field, date_format),
                                          delimiter);
        // Every line ends with CRLF and is encoded as UTF-8.
        content += (values.join(delimiter) + QStringLiteral("\r\n")).toUtf8();
        ++summary.written;
    };
    for_each_patient(*database, patient_ids, callbacks, memo, summary, write_line);
    QString error;
    // The file is saved in a single call after the loop, so nothing is written until all patients
    // have been processed.
    if (!write_file_atomically(destination.trimmed(), content, error)) {
        memo(QStringLiteral("Unable to save the text file."));
        memo(QStringLiteral("Error: ") + error);
        return summary;
    }
    memo(QStringLiteral("Patients written: %1").arg(summary.written));
    memo(QStringLiteral("Process Finished."));
    summary.finished = true;
    return summary;
}

export_summary export_ezclaim_file(gateway_connection& database, const QList<int>& patient_ids,
                                   const QString& file, const QString& odbc_ini, bool test_only,
                                   int date_format, const export_callbacks& callbacks) {
    export_summary summary;
    const auto memo = [&](const QString& line) {
        if (callbacks.memo)
            callbacks.memo(line);
    };
    if (!database.connected()) {
        memo(QStringLiteral("Please connect to the Quillchart database before export."));
        return summary;
    }
    // A temporary data source is created for this export and removed below on every path except an
    // alias failure.
    ezclaim_connection ezclaim(ezclaim_data_source::export_name,
                               ezclaim_data_source::export_description, odbc_ini);
    QString reason;
    if (!ezclaim.open(file.trimmed(), reason)) {
        // An alias failure returns at once, without the removal step and with finished still
        // false.
        if (reason.startsWith(QLatin1String("Cannot create ODBC alias."))) {
            memo(QStringLiteral("Cannot create temporal ODBC Alias."));
            return summary;
        }
        memo(QStringLiteral("Unable to connect to EZClaim Database."));
        memo(QStringLiteral("Error: ") + reason);
    } else if (!test_only && ezclaim.refuses_writes(reason)) {
        memo(QStringLiteral("Unable to connect to EZClaim Database."));
        memo(QStringLiteral("Error: ") + reason);
    } else {
        const auto append_patient = [&](const Tpatient& patient) {
            // In a test nothing is written and written stays 0, but load failures are still
            // counted by for_each_patient.
            if (test_only)
                return;
            patient_export_notes notes;
            int new_id = 0;
            const QString name = patient_full_name(patient);
            // notes record insurance values that could not be converted; such a patient still
            // counts as written, with a memo line for each value.
            if (!export_ezclaim_patient(ezclaim, patient, notes, new_id, reason)) {
                ++summary.failed;
                memo(QStringLiteral("Unable to export patient:"));
                memo(name);
                memo(reason);
                return;
            }
            ++summary.written;
            if (notes.bad_expiry)
                memo(QStringLiteral("Unable to Export the Insurance Exp Date of patient: ") + name +
                     QStringLiteral(" date: ") + patient.insurance.exp_date);
            if (notes.bad_co_pay)
                memo(QStringLiteral("Unable to Export the Insurance Co-Pay Amount of patient: ") +
                     name);
            if (notes.bad_per_cent)
                memo(QStringLiteral("Unable to Export the Insurance Co-Pay Percent of patient: ") +
                     name);
        };
        for_each_patient(database, patient_ids, callbacks, memo, summary, append_patient);
        Q_UNUSED(date_format);
    }
    // Reached after a failed open as well as after the loop, so the temporary data source is
    // removed in both cases.
    if (!ezclaim.remove_data_source(reason))
        memo(QStringLiteral("Cannot remove temporal ODBC Alias."));
    memo(QStringLiteral("Patients written: %1").arg(summary.written));
    memo(QStringLiteral("Process Finished."));
    summary.finished = true;
    return summary;
}

} // namespace quillchart
