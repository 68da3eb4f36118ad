#pragma once

// Patients between the system and EZClaim: the row a system patient becomes in EZClaim's
// "Patient Table", the patient record an EZClaim row becomes, the conversions of phones and
// insurance dates on the way, and the insurance companies and sharing an imported patient
// gets.

#include "claimbridge/ezclaim_database_unit.h"
#include "patients/patient_unit.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <optional>

namespace quillchart {

// The patient fields a delimited patient list file may hold as columns, in the order offered.
const QStringList& patient_list_field_names();
// The date formats a patient list file may use, by position.
const QStringList& patient_list_date_formats();

// "First Middle Last", without a gap where the middle name is empty.
QString patient_full_name(const Tpatient& patient);

// "(555) 123-4567" -> "5551234567": every "(", ")", "-" and blank removed.
QString digits_only_phone(const QString& phone);
// "5551234567" -> "(555)123-4567": a "-" before the last four characters, a ")" in front
// of the next three, and, for 9 to 12 characters, "(" and blanks on the left up to 13.
QString phone_layout(const QString& phone);
// "71" -> "1971" and "25" -> "2025" in the year 2026: a year more than 50 past the
// current century's start is taken from the century before.
QString two_digit_year_to_four(const QString& yy, int current_year = QDate::currentDate().year());
// The last day of d's month.
QDate month_end(const QDate& d);
// The card's end from an expiry "MM/YY": the last day of that month; nullopt when the text
// is no month and year.
std::optional<QDate> card_termination(const QString& expiry,
                                      int current_year = QDate::currentDate().year());

// EZClaim's sex code (1 male, 2 female) from the system's (0 M, 1 F, 2 NM, 3 NF), 0 for none.
int ezclaim_sex(int sex);
// EZClaim's marital status (1 single, 2 married, 3 other) from the system's.
int ezclaim_marital_status(int marital_status);

// What export_ezclaim_patient reports beside success.
struct patient_export_notes {
    bool bad_expiry = false, bad_co_pay = false, bad_per_cent = false;
};

// Whether EZClaim has a patient of the same names and birth date. Throws odbc_error.
bool ezclaim_has_patient(ezclaim_connection& database, const Tpatient& patient);
// Appends the patient (with its first insurance loaded) to "Patient Table"; new_id is the
// new PatientID. Conversions that fail are left out of the row and noted.
bool export_ezclaim_patient(ezclaim_connection& database, const Tpatient& patient,
                            patient_export_notes& notes, int& new_id, QString& message);

// The patient an EZClaim "Patient Table" row becomes (owner and keys left to the caller),
// with its insurance in patient.insurance.
void patient_from_ezclaim_row(const result_set& rows, int row, Tpatient& patient);
// Whether an imported insurance is worth adding: a policy number, company or expiry.
bool insurance_present(const Tinsurance_info& insurance);

// Adds an insurance company by name; "The Insurance Company name already exists." when it
// is there.
bool add_insurance_company(gateway_connection& database, const QString& name, QString& reason);
procedure_call sp_ezclaim_insurance_comp_add_call(const QString& name);

// The doctors of a new patient: the primary one, those who share it, or all of them.
struct patient_doctors {
    int primary_doctor_id = 0;
    QList<int> sharing_doctor_ids;
    bool all_doctors = false;
};
// Opens the file to all doctors or adds each sharing doctor other than the primary one.
bool set_patient_sharing(gateway_connection& database, int patient_id,
                         const patient_doctors& doctors, QString& reason);

// "destination_fields.txt": the chosen field order after the line "version=3". A file whose
// first line differs gives nothing.
QStringList read_destination_fields(const QString& path);
bool write_destination_fields(const QString& path, const QStringList& fields);

} // namespace quillchart
