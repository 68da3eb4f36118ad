/*
 * Converts patients between the system's Tpatient and EZClaim's patient table. Export builds one
 * insert row, converting phone, sex, marital status, card expiry, co-pay and percent. A conversion
 * that fails leaves its column null and sets a flag in the notes, so the insert still goes ahead.
 * Import reads a row back through column lookups that tolerate missing columns. Insurance
 * companies and sharing go through stored procedures on the gateway connection. The destination
 * fields file is read and written with a "version=3" first line.
 */
#include "claimbridge/ezclaim_patient_exchange_unit.h"

#include "claimbridge/ezclaim_records_unit.h"
#include "common/atomic_file_unit.h"
#include "patients/patient_lists_unit.h"

#include <QFile>

namespace quillchart {

namespace {

// A column the result lacks gives empty text rather than an error, so a table without an optional
// column still imports.
QString text_at(const result_set& rows, int row, const char* column) {
    const int index = rows.column_index(QLatin1String(column));
    return index < 0 ? QString() : rows.value(row, index).toString().trimmed();
}

// A missing column reads as 0, which the callers treat as "none".
int integer_at(const result_set& rows, int row, const char* column) {
    const int index = rows.column_index(QLatin1String(column));
    return index < 0 ? 0 : rows.value(row, index).toInt();
}

// A missing column gives an invalid QDate, which callers test with isValid.
QDate date_at(const result_set& rows, int row, const char* column) {
    const int index = rows.column_index(QLatin1String(column));
    if (index < 0)
        return {};
    return ezclaim_date(rows.value(row, index));
}

} // namespace

const QStringList& patient_list_field_names() {
    // Built once on first call; the returned reference stays valid for the program's life.
    static const QStringList names = {QStringLiteral("First Name"),
                                      QStringLiteral("Last Name"),
                                      QStringLiteral("Middle Name"),
                                      QStringLiteral("DOB"),
                                      QStringLiteral("Sex"),
                                      QStringLiteral("Ethnicity"),
                                      QStringLiteral("Addr Street Number"),
                                      QStringLiteral("Addr Apt"),
                                      QStringLiteral("Addr City"),
                                      QStringLiteral("Addr State/Province"),
                                      QStringLiteral("Addr Postal Code"),
                                      QStringLiteral("Home phone"),
                                      QStringLiteral("Work phone"),
                                      QStringLiteral("E-mail"),
                                      QStringLiteral("Marital Status"),
                                      QStringLiteral("Spouse's (S.O.) Name"),
                                      QStringLiteral("Emergency Contact Name"),
                                      QStringLiteral("Emergency Contact Phone"),
                                      QStringLiteral("Next of kin"),
                                      QStringLiteral("Allergies"),
                                      QStringLiteral("Past Medical History"),
                                      QStringLiteral("Familly History"),
                                      QStringLiteral("Substance Used"),
                                      QStringLiteral("Risk Factors"),
                                      QStringLiteral("Medicines"),
                                      QStringLiteral("Notes"),
                                      QStringLiteral("Insurance Number"),
                                      QStringLiteral("Insurance Company Name"),
                                      QStringLiteral("Insurance Exp Date (MM/YY)"),
                                      QStringLiteral("Insured Name"),
                                      QStringLiteral("Insured Relationship"),
                                      QStringLiteral("Insurance CO-PAY"),
                                      QStringLiteral("Insurance PER CENT")};
    return names;
}

const QStringList& patient_list_date_formats() {
    // Callers pick a format by index 0–3: month first, then day first, each with a two- and a
    // four-digit year.
    static const QStringList formats = {QStringLiteral("MM/DD/YY"), QStringLiteral("MM/DD/YYYY"),
                                        QStringLiteral("DD/MM/YY"), QStringLiteral("DD/MM/YYYY")};
    return formats;
}

QString patient_full_name(const Tpatient& patient) {
    // Example: first "Ann", middle "" gives "Ann " trimmed to "Ann", then "Ann Lee". Only first
    // plus middle is trimmed; the last name is appended as it is.
    return (patient.first_name + QLatin1Char(' ') + patient.middle_name).trimmed() +
           QLatin1Char(' ') + patient.last_name;
}

QString digits_only_phone(const QString& phone) {
    QString digits = phone;
    // Only these four characters go, so dots, "+" or letters stay. "555.123.4567" is unchanged.
    for (const QChar c : {u'(', u')', u'-', u' '})
        digits.remove(c);
    return digits;
}

// Trace of "5551234567" (10): "-" at 6 gives "555123-4567" (11), ")" at 3 gives "555)123-4567"
// (12), and "(" with no blanks gives "(555)123-4567". A seven-digit "1234567" becomes "(
// )123-4567".
QString phone_layout(const QString& phone) {
    QString text = phone.trimmed();
    if (text.size() > 4)
        text.insert(text.size() - 4, QLatin1Char('-'));
    if (text.size() >= 8)
        text.insert(text.size() - 8, QLatin1Char(')'));
    // Nine to twelve characters: "(" and blanks on the left up to thirteen.
    if (text.size() >= 9 && text.size() <= 12)
        text = QLatin1Char('(') + QString(12 - text.size(), QLatin1Char(' ')) + text;
    return text;
}

QString two_digit_year_to_four(const QString& yy, int current_year) {
    const int century = current_year / 100;
    // Example in 2026: century 20; "71" > 70 gives "1971", while "70" gives "2070". Text that is
    // no number reads as 0 and stays in the current century.
    const int two = yy.toInt();
    return two > century + 50 ? QString::number(century - 1) + yy : QString::number(century) + yy;
}

QDate month_end(const QDate& d) {
    // Example: February 2024 steps to 1 March, then back one day to 29 February.
    return QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1);
}

// Reads the month from the first two characters and the year from characters 3–4. The separator at
// index 2 and anything after index 4 are not checked. Example: "02/24" gives 2024-02-29, while a
// four-character "2/24" gives nullopt.
std::optional<QDate> card_termination(const QString& expiry, int current_year) {
    const QString text = expiry.trimmed();
    if (text.size() < 5)
        return std::nullopt;
    bool month_ok = false, year_ok = false;
    const int month = text.mid(0, 2).toInt(&month_ok);
    const QString yy = text.mid(3, 2);
    // Only the success flag is used; yy goes on as text so two_digit_year_to_four keeps its
    // digits.
    yy.toInt(&year_ok);
    if (!month_ok || !year_ok || month < 1 || month > 12)
        return std::nullopt;
    const QDate first(two_digit_year_to_four(yy, current_year).toInt(), month, 1);
    if (!first.isValid())
        return std::nullopt;
    return month_end(first);
}

// Anything other than the four listed codes gives 0, which export sends as a null PatientSex.
int ezclaim_sex(int sex) {
    if (sex == sex_code::female || sex == sex_code::neutered_female)
        return 2;
    if (sex == sex_code::male || sex == sex_code::neutered_male)
        return 1;
    return 0;
}

int ezclaim_marital_status(int marital_status) {
    // System 0 maps to 1 and 1 to 2; every other value maps to 3.
    return marital_status == 0 ? 1 : marital_status == 1 ? 2 : 3;
}

bool ezclaim_has_patient(ezclaim_connection& database, const Tpatient& patient) {
    // The equality is done by the database, not by matching_name's trimming and Unicode
    // normalisation. The middle initial is compared only when the system patient has one.
    QString sql = QStringLiteral("select patientid from ") + quoted_table(ezclaim_table::patient) +
                  QStringLiteral("\nwhere patientlastname=?\nand patientfirstname=?");
    std::vector<sql_value> values = {sql_value::text(patient.last_name.trimmed()),
                                     sql_value::text(patient.first_name.trimmed())};
    if (!patient.middle_name.trimmed().isEmpty()) {
        sql += QStringLiteral("\nand patientmi=?");
        values.push_back(sql_value::text(patient.middle_name.trimmed()));
    }
    sql += QStringLiteral("\nand PatientBirthDate=?");
    values.push_back(sql_value::date(patient.dob));
    // True when at least one row matches; duplicates are not counted.
    return !database.execute(sql, values).empty();
}

bool export_ezclaim_patient(ezclaim_connection& database, const Tpatient& patient,
                            patient_export_notes& notes, int& new_id, QString& message) {
    // refuses_writes fills message itself. notes is reset only after this check, so a refused
    // write leaves the caller's notes unchanged.
    if (database.refuses_writes(message))
        return false;
    notes = {};
    const Tinsurance_info& insurance = patient.insurance;
    QString street = patient.addr_number_street.trimmed();
    if (!patient.addr_apt_number.trimmed().isEmpty())
        street += QStringLiteral(" APT ") + patient.addr_apt_number.trimmed();
    const int sex = ezclaim_sex(patient.sex);
    // A typed null, so the column is bound with a date type even when no expiry is written.
    sql_value termination = sql_value::null(sql_type::date);
    // A lone "/" counts as no expiry and is not noted as bad.
    if (!insurance.exp_date.trimmed().isEmpty() &&
        insurance.exp_date.trimmed() != QLatin1String("/")) {
        if (const auto end = card_termination(insurance.exp_date))
            termination = sql_value::date(*end);
        else
            notes.bad_expiry = true;
    }
    sql_value co_pay = sql_value::null(sql_type::text);
    if (!insurance.co_pay.trimmed().isEmpty()) {
        QString amount;
        // Example: "$1,250" becomes "1250.00"; unparseable text leaves the column null and sets
        // bad_co_pay.
        if (currency_text(insurance.co_pay, amount))
            co_pay = sql_value::text(amount);
        else
            notes.bad_co_pay = true;
    }
    sql_value per_cent = sql_value::null(sql_type::text);
    if (!insurance.per_cent.trimmed().isEmpty()) {
        bool ok = false;
        // Example: "80%" gives 80, written "80"; "12.50" is written "12.5" because
        // QString::number's default format drops trailing zeros.
        const double value =
            QString(insurance.per_cent).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
        if (ok)
            per_cent = sql_value::text(QString::number(value));
        else
            notes.bad_per_cent = true;
    }
    try {
        database.execute(
            QStringLiteral("insert into ") + quoted_table(ezclaim_table::patient) +
                QStringLiteral(" (PatientLastName, PatientFirstName, PatientMI, "
                               "PatientMarriedStatus, PatientBirthDate, PatientStreetAddress, "
                               "PatientCity, PatientState, PatientZipCode, PatientPhoneNo, "
                               "PatientSex, InsuredPlanName, InsuredIDNo, InsuredName, PatientRel, "
                               "InsCardTerminate, CoPayAmount, CoPayPercent)\n"
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {sql_value::text(patient.last_name.trimmed()),
             sql_value::text(patient.first_name.trimmed()),
             ezclaim_text_or_null(patient.middle_name.trimmed()),
             sql_value::integer(ezclaim_marital_status(patient.marital_status)),
             sql_value::date(patient.dob), ezclaim_text_or_null(street),
             ezclaim_text_or_null(patient.addr_city.trimmed()),
             ezclaim_text_or_null(patient.addr_state_province.trimmed()),
             ezclaim_text_or_null(patient.addr_postal_code.trimmed()),
             ezclaim_text_or_null(digits_only_phone(patient.home_phone)),
             sex ? sql_value::integer(sex) : sql_value::null(sql_type::integer),
             ezclaim_text_or_null(insurance.company_name.trimmed()),
             ezclaim_text_or_null(insurance.ins_number.trimmed()),
             ezclaim_text_or_null(insurance.insured_name.trimmed()),
             sql_value::integer(insurance.relationship + 1), termination, co_pay, per_cent});
        // Read right after the insert on the same connection, so it is this row's PatientID;
        // new_id is set only on success.
        new_id = database.last_identity();
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to add the patient record.\r\nReason: ") +
                  ezclaim_error_text(error);
        return false;
    }
}

// Only the columns present are read. The conversions are not all the inverse of export: any
// PatientSex other than 2 becomes male, and marital status 2 becomes 1 while every other value
// becomes 0.
void patient_from_ezclaim_row(const result_set& rows, int row, Tpatient& patient) {
    patient.last_name = text_at(rows, row, "PatientLastName");
    patient.first_name = text_at(rows, row, "PatientFirstName");
    patient.middle_name = text_at(rows, row, "PatientMI");
    const QDate dob = date_at(rows, row, "PatientBirthDate");
    // A missing or invalid birth date leaves the patient's existing dob in place.
    if (dob.isValid())
        patient.dob = dob;
    const int sex = integer_at(rows, row, "PatientSex");
    patient.sex = sex == 2 ? sex_code::female : sex_code::male;
    patient.addr_number_street = text_at(rows, row, "PatientStreetAddress");
    patient.addr_city = text_at(rows, row, "PatientCity");
    patient.addr_state_province = text_at(rows, row, "PatientState");
    patient.addr_postal_code = text_at(rows, row, "PatientZipCode");
    const QString phone = text_at(rows, row, "PatientPhoneNo");
    // An empty phone gets empty_phone_mask; any other is laid out, so "5551234567" reads back as
    // "(555)123-4567".
    patient.home_phone = phone.isEmpty() ? empty_phone_mask : phone_layout(phone);
    patient.marital_status = integer_at(rows, row, "PatientMarriedStatus") == 2 ? 1 : 0;

    Tinsurance_info& insurance = patient.insurance;
    // Cleared first, so no field of an earlier insurance survives into this one.
    insurance.clear();
    insurance.insured_name = text_at(rows, row, "InsuredName");
    insurance.ins_number = text_at(rows, row, "InsuredIDNo");
    insurance.company_name = text_at(rows, row, "InsuredPlanName");
    const QDate effective = date_at(rows, row, "InsCardEffective");
    insurance.exp_date =
        effective.isValid() ? effective.toString(QStringLiteral("MM/yy")) : QString();
    const QString co_pay = text_at(rows, row, "CoPayAmount");
    QString amount;
    // A co-pay that currency_text cannot read is kept as the raw text.
    insurance.co_pay = !co_pay.isEmpty() && currency_text(co_pay, amount) ? amount : co_pay;
    insurance.per_cent = text_at(rows, row, "CoPayPercent");
    // A PatientRel of 0, or a missing one, gives 0 rather than -1.
    insurance.relationship = std::max(0, integer_at(rows, row, "PatientRel") - 1);
    insurance.is_default = 1;
}

bool insurance_present(const Tinsurance_info& insurance) {
    // A co-pay or percent alone does not count as an insurance.
    return !insurance.ins_number.trimmed().isEmpty() ||
           !insurance.company_name.trimmed().isEmpty() || !insurance.exp_date.trimmed().isEmpty();
}

procedure_call sp_ezclaim_insurance_comp_add_call(const QString& name) {
    procedure_call call(QStringLiteral("sp_ezclaim_insurance_comp_add"));
    // The name goes in as @ins_name, and the procedure's answer comes back in the text output
    // @str_result.
    call.in_group_one()
        .text(name, QStringLiteral("@ins_name"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

bool add_insurance_company(gateway_connection& database, const QString& name, QString& reason) {
    // The name is trimmed before the call; the result and reason come from run_procedure with this
    // prefix.
    return database.run_procedure(sp_ezclaim_insurance_comp_add_call(name.trimmed()),
                                  QStringLiteral("Unable to add insurance company.\r\nReason: "),
                                  reason);
}

bool set_patient_sharing(gateway_connection& database, int patient_id,
                         const patient_doctors& doctors, QString& reason) {
    // Cleared so that success leaves reason empty.
    reason.clear();
    if (doctors.all_doctors &&
        !database.run_procedure(sp_patient_set_open_file_call(patient_id),
                                QStringLiteral("Unable to set the sharing information (open "
                                               "file).\r\nReason: "),
                                reason))
        return false;
    // This runs even when all_doctors opened the file. The primary doctor is skipped. The first
    // failure stops the walk, and calls already made are not undone.
    for (const int doctor : doctors.sharing_doctor_ids) {
        if (doctor == doctors.primary_doctor_id)
            continue;
        if (!database.run_procedure(
                sp_patient_add_user_to_sharing_list_call(patient_id, doctor),
                QStringLiteral("Unable to set the sharing information.\r\nReason: "), reason))
            return false;
    }
    return true;
}

QStringList read_destination_fields(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Lines are trimmed, which also strips the "\r" of the CRLF lines that
    // write_destination_fields produces.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    // A missing file, an unreadable one, or any other first line all give an empty list.
    if (lines.isEmpty() || lines.first() != QLatin1String("version=3"))
        return {};
    lines.removeFirst();
    // Blank lines, including the one after a final line break, are dropped.
    lines.removeAll(QString());
    return lines;
}

bool write_destination_fields(const QString& path, const QStringList& fields) {
    // Truncate replaces the old field list entirely.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QStringLiteral("version=3\r\n").toUtf8());
    for (const QString& field : fields)
        file.write((field + QStringLiteral("\r\n")).toUtf8());
    // Write errors are checked only once, here at the end, through the file's error state.
    return file.error() == QFileDevice::NoError;
}

} // namespace quillchart
