/*
 * Builds stored-procedure calls for patient records and their insurance entries, runs them through
 * a gateway_connection, and turns the returned rows into fields and display text. Free functions
 * named after each procedure return a procedure_call carrying named or positional inputs and
 * outputs. Tinsurance_info and Tpatient fill those calls from their own fields and pass them to
 * run_procedure or execute. The loading methods call clear() before copying columns from
 * result_set rows, so values from a previously loaded patient are not left behind. Failures come
 * back as false plus a reason string; database exceptions are caught and turned into that text.
 */
#include "patients/patient_unit.h"

#include "common/messages_unit.h"
#include "patients/short_formats_unit.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdlib>

namespace quillchart {

namespace {

// Prefix used by load_detail_to_datasets when the detail or obstetrical query throws; the
// exception text is appended after "Reason: ".
const QString detail_failure = QStringLiteral("Unable to load obsterical information.\r\nReason: ");
// Prefix used by load_insurance; load_detail_to_datasets and load_by_name pass its message on
// unchanged.
const QString insurance_failure =
    QStringLiteral("Unable to load insurance information.\r\nReason: ");

// Reads one cell by column name as text. It is used for columns every caller expects to be
// present; optional_text handles columns that may be absent.
QString text_of(const result_set& result, int row, const char* column) {
    return result.value(row, QString::fromLatin1(column)).toString();
}

// Integer counterpart of text_of, used for codes such as sex, salutation and ethnicity.
int integer_of(const result_set& result, int row, const char* column) {
    return result.value(row, QString::fromLatin1(column)).toInt();
}

// The text of a column that may be missing from a result.
QString optional_text(const result_set& result, int row, const char* column) {
    // A negative index means the column is absent, and the function then returns an empty string
    // without reading a value.
    const int index = result.column_index(QString::fromLatin1(column));
    return index < 0 ? QString() : result.value(row, index).toString();
}

// A missing phone is bound as a typed SQL null instead of text, so an unfilled mask is never
// stored as its mask characters.
void add_phone(procedure_call& call, const std::optional<QString>& phone, const QString& name) {
    if (phone)
        call.text(*phone, name);
    else
        call.null_value(sql_type::text, name);
}

} // namespace

// Codes 0 to 5 map by position, so 5 gives "Dr."; any other code, including the -1 that
// build_summary skips, gives an empty string.
QString salutation_text(int code) {
    static const char* const texts[] = {"Mr.", "Mrs.", "Ms.", "Miss.", "Rev", "Dr."};
    return code >= 0 && code < 6 ? QString::fromLatin1(texts[code]) : QString();
}

// The codes are one-based: 1 gives "African American" and 9 gives "Inter racial". Zero, negatives
// and anything above 9 fall back to "Other", never to an empty string.
QString ethnicity_text(int code) {
    static const char* const texts[] = {
        "African American", "Asian",           "Caucasian",        "East Indian", "Hispanic/Latino",
        "Middle Eastern",   "Native American", "Pacific Islander", "Inter racial"};
    return code >= 1 && code <= 9 ? QString::fromLatin1(texts[code - 1]) : QStringLiteral("Other");
}

// The neutered variants fold into the same two words. Any other code gives an empty string, which
// leaves an empty slot between the slashes of caption_line.
QString sex_word(int code) {
    switch (code) {
    case sex_code::female:
    case sex_code::neutered_female:
        return QStringLiteral("Female");
    case sex_code::male:
    case sex_code::neutered_male:
        return QStringLiteral("Male");
    default:
        return {};
    }
}

// The phone is trimmed only for the comparison; a phone that is kept is returned exactly as
// entered, surrounding spaces included.
std::optional<QString> home_phone_value(const QString& home_phone) {
    if (home_phone.trimmed() == empty_phone_mask)
        return std::nullopt;
    return home_phone;
}

// Expects input that is already trimmed, because the mask comparison is exact; add_call and
// update_call trim work_phone and contact_phone before calling this.
std::optional<QString> phone_with_extension_value(const QString& trimmed_phone) {
    if (trimmed_phone == empty_phone_with_extension_mask)
        return std::nullopt;
    // "(555)123-4567 ext": the word sits at positions 15 to 17.
    if (trimmed_phone.endsWith(QLatin1String("ext")))
        return QString(trimmed_phone).remove(14, 3);
    return trimmed_phone;
}

// Empty text yields no lines rather than one empty line, so a summary heading is followed directly
// by whatever comes next.
QStringList text_lines(const QString& text) {
    if (text.isEmpty())
        return {};
    // "\r\n" is the first alternative, so a Windows break counts once instead of as "\r" followed
    // by "\n" with an empty line between.
    static const QRegularExpression line_break(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(line_break);
    // A final line break ends the last line; it does not start another.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Calls.

procedure_call sp_patient_check_if_exists_call(const QString& last_name, const QString& first_name,
                                               const QDate& dob) {
    // The date of birth is sent as a date-time at midnight. add_to_database reads the first cell
    // of the returned rows, not the @patient_exists output.
    procedure_call call(QStringLiteral("sp_patient_check_if_exists"));
    call.in_group_one()
        .text(last_name, QStringLiteral("@last_name"))
        .text(first_name, QStringLiteral("@first_name"))
        .date_time(QDateTime(dob, QTime(0, 0)), QStringLiteral("@dob"))
        .output(QStringLiteral("@patient_exists"), sql_type::integer);
    return call;
}

procedure_call sp_patient_del_call(int patient_id) {
    // The @str_result output carries the procedure's text result; run_procedure in
    // delete_from_database reports through the reason string.
    procedure_call call(QStringLiteral("sp_patient_del"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

procedure_call sp_patient_update_primary_doctor_call(int patient_id, int owner_user_id) {
    // Used only by update_in_database, inside the same transaction as the patient update, and only
    // when the owner has changed.
    procedure_call call(QStringLiteral("sp_patient_update_primary_doctor"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .integer(owner_user_id, QStringLiteral("@owner_user_id"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

procedure_call sp_patient_get_detail_by_patient_id_call(int patient_id) {
    // Single-parameter lookups bind the id by position, with no parameter name and no
    // in_group_one, unlike the multi-parameter calls in this file.
    return std::move(
        procedure_call(QStringLiteral("sp_patient_get_detail_by_patient_id")).integer(patient_id));
}

procedure_call sp_patient_get_obstetrical_info_by_patient_id_call(int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_patient_get_obstetrical_info_by_patient_id"))
                         .integer(patient_id));
}

procedure_call sp_patient_get_insurance_information_by_patient_id_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_get_insurance_information_by_patient_id"))
            .integer(patient_id));
}

procedure_call sp_patient_get_basic_info_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_get_basic_info")).integer(patient_id));
}

// Returns the matching detail rows; load_by_name treats zero rows and more than one row as
// failures.
procedure_call sp_patient_get_detail_by_name_call(const QString& last_name,
                                                  const QString& first_name) {
    procedure_call call(QStringLiteral("sp_patient_get_detail_by_name"));
    call.in_group_one()
        .text(last_name, QStringLiteral("@last_name"))
        .text(first_name, QStringLiteral("@first_name"));
    return call;
}

// Consulted by load_by_name only after the detail lookup returns nothing, to decide which message
// to give.
procedure_call sp_patient_find_by_name_call(const QString& last_name, const QString& first_name) {
    procedure_call call(QStringLiteral("sp_patient_find_by_name"));
    call.in_group_one()
        .text(last_name, QStringLiteral("@last_name"))
        .text(first_name, QStringLiteral("@first_name"));
    return call;
}

procedure_call sp_patient_check_if_exists_by_id_call(int patient_id) {
    // Declares the @patient_found output, but patient_exists_by_id decides from the first cell of
    // the returned rows.
    return std::move(procedure_call(QStringLiteral("sp_patient_check_if_exists_by_id"))
                         .integer(patient_id)
                         .output(QStringLiteral("@patient_found"), sql_type::integer));
}

procedure_call sp_patient_select_detail_to_schedule_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_select_detail_to_schedule")).integer(patient_id));
}

procedure_call sp_appointment_get_by_patient_id_call(int patient_id) {
    // appointments_text reads the a_date, a_time, last_name and first_name columns of each
    // returned row.
    return std::move(
        procedure_call(QStringLiteral("sp_appointment_get_by_patient_id")).integer(patient_id));
}

procedure_call sp_patient_select_insurance_info_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_select_insurance_info")).integer(patient_id));
}

// exp_date is passed separately from the struct so callers can send the value normalised by
// sent_exp_date. is_default and relationship are sent as integers.
procedure_call sp_patient_add_insurance_info_call(const Tinsurance_info& insurance,
                                                  const QString& exp_date) {
    procedure_call call(QStringLiteral("sp_patient_add_insurance_info"));
    call.in_group_one()
        .integer(insurance.patient_id, QStringLiteral("@patient_id"))
        .text(insurance.ins_number, QStringLiteral("@ins_number"))
        .text(insurance.company_name, QStringLiteral("@insurance_company_name"))
        .integer(insurance.is_default, QStringLiteral("@ins_default"))
        .text(exp_date, QStringLiteral("@ins_exp_date"))
        .text(insurance.co_pay, QStringLiteral("@ins_co_pay"))
        .text(insurance.insured_name, QStringLiteral("@insured_name"))
        .integer(insurance.relationship, QStringLiteral("@patient_relationship_to_insured"))
        .text(insurance.per_cent, QStringLiteral("@ins_per_cent"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

// Sends the new insurance number together with old_ins_number and old_ins_co_id, the number and
// company id the entry had before editing.
procedure_call sp_patient_update_insurance_info_call(const Tinsurance_info& insurance,
                                                     const QString& exp_date) {
    procedure_call call(QStringLiteral("sp_patient_update_insurance_info"));
    call.in_group_one()
        .integer(insurance.patient_id, QStringLiteral("@patient_id"))
        .text(insurance.ins_number, QStringLiteral("@ins_number"))
        .text(insurance.old_ins_number, QStringLiteral("@old_ins_number"))
        .text(insurance.company_name, QStringLiteral("@_name"))
        .integer(insurance.old_ins_co_id, QStringLiteral("@old_ins_co_id"))
        .integer(insurance.is_default, QStringLiteral("@ins_default"))
        .text(exp_date, QStringLiteral("@ins_exp_date"))
        .text(insurance.co_pay, QStringLiteral("@ins_co_pay"))
        .text(insurance.insured_name, QStringLiteral("@insured_name"))
        .integer(insurance.relationship, QStringLiteral("@patient_relationship_to_insured"))
        .text(insurance.per_cent, QStringLiteral("@ins_per_cent"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

procedure_call sp_patient_del_insurance_info_call(int patient_id, int insurance_company_id,
                                                  const QString& ins_number) {
    // The entry is addressed by patient id, company id and insurance number; the company name is
    // not sent.
    procedure_call call(QStringLiteral("sp_patient_del_insurance_info"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .integer(insurance_company_id, QStringLiteral("@insurance_company_id"))
        .text(ins_number, QStringLiteral("@ins_number"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

// Tinsurance_info

void Tinsurance_info::clear() {
    *this = Tinsurance_info();
}

// An expiry that trims to a lone "/" is sent as an empty string. Any other value is returned
// untouched, surrounding spaces included.
QString Tinsurance_info::sent_exp_date() const {
    return exp_date.trimmed() == QLatin1String("/") ? QString() : exp_date;
}

bool Tinsurance_info::add_insurance(gateway_connection& database, QString& reason) {
    // The normalised value is written back to exp_date before the call is built, so the field
    // itself changes even when the insert fails.
    exp_date = sent_exp_date();
    return database.run_procedure(
        sp_patient_add_insurance_info_call(*this, exp_date),
        QStringLiteral("Unable to insert the insurance info.\r\nReason: "), reason);
}

bool Tinsurance_info::update_insurance(gateway_connection& database, QString& reason) {
    exp_date = sent_exp_date();
    return database.run_procedure(sp_patient_update_insurance_info_call(*this, exp_date),
                                  QStringLiteral("Unable to update insurance info.\r\nReason: "),
                                  reason);
}

// Uses insurance_company_id rather than company_name, so that id must be set before this is
// called.
bool Tinsurance_info::delete_insurance(gateway_connection& database, QString& reason) {
    return database.run_procedure(
        sp_patient_del_insurance_info_call(patient_id, insurance_company_id, ins_number),
        QStringLiteral("Unable to delete the insurance info.\r\nReason: "), reason);
}

// Only builds the call; running it and reading the rows is left to the caller.
procedure_call Tinsurance_info::insurance_list_query() const {
    return sp_patient_select_insurance_info_call(patient_id);
}

// Tpatient

void Tpatient::clear() {
    *this = Tpatient();
}

// Trims work_phone and contact_phone in place before the exact extension check, so the object
// keeps the trimmed values. home_phone stays as entered because home_phone_value trims only for
// its own comparison. The call declares @str_result and @patient_id outputs; add_to_database reads
// the new id from the second.
procedure_call Tpatient::add_call() {
    work_phone = work_phone.trimmed();
    contact_phone = contact_phone.trimmed();
    procedure_call call(QStringLiteral("sp_patient_add"));
    call.in_group_one()
        .text(last_name, QStringLiteral("@last_name"))
        .text(first_name, QStringLiteral("@first_name"))
        .text(middle_name, QStringLiteral("@middle_name"))
        .date_time(QDateTime(dob, QTime(0, 0)), QStringLiteral("@dob"))
        .integer(sex, QStringLiteral("@sex"))
        .text(allergies, QStringLiteral("@allergies"))
        .text(family_history, QStringLiteral("@family_history"))
        .text(risk_factors, QStringLiteral("@risk_factors"))
        .text(notes, QStringLiteral("@notes"))
        .text(substance_used, QStringLiteral("@substance_used"))
        .integer(owner_user_id, QStringLiteral("@owner_user_id"))
        .text(past_medical_history, QStringLiteral("@past_medical_history"))
        .text(addr_number_street, QStringLiteral("@addr_number_street"))
        .text(addr_apt_number, QStringLiteral("@addr_apt_number"))
        .text(addr_city, QStringLiteral("@addr_city"))
        .text(addr_state_province, QStringLiteral("@addr_state_province"))
        .text(addr_postal_code, QStringLiteral("@addr_postal_code"))
        .text(ssn, QStringLiteral("@ssn"))
        .integer(salutation, QStringLiteral("@salutation"))
        .text(e_mail, QStringLiteral("@e_mail"))
        .text(spouse_name, QStringLiteral("@spouse_name"))
        .text(contact_name, QStringLiteral("@contact_name"))
        .text(next_of_kin, QStringLiteral("@next_of_kin"))
        .integer(ethnicity_code, QStringLiteral("@ethnicity_code"))
        .text(p_height, QStringLiteral("@p_height"))
        .text(pharmacy_name, QStringLiteral("@pharmacy_name"));
    // Phones are bound through add_phone, so a phone equal to its empty mask is sent as null.
    add_phone(call, home_phone_value(home_phone), QStringLiteral("@home_phone"));
    add_phone(call, phone_with_extension_value(work_phone), QStringLiteral("@work_phone"));
    add_phone(call, phone_with_extension_value(contact_phone), QStringLiteral("@contact_phone"));
    // In this call marital_status is bound after both outputs, whereas update_call binds it near
    // the start.
    call.text(obs_g, QStringLiteral("@obs_g"))
        .text(obs_p, QStringLiteral("@obs_p"))
        .text(obs_a, QStringLiteral("@obs_a"))
        .text(obs_note, QStringLiteral("@obs_note"))
        .output(QStringLiteral("@str_result"), sql_type::text)
        .output(QStringLiteral("@patient_id"), sql_type::integer)
        .integer(marital_status, QStringLiteral("@marital_status"));
    return call;
}

// Applies the same phone normalisation as add_call but declares only @str_result, because the
// patient id is already known. The date of birth closes the first group here, not the start.
procedure_call Tpatient::update_call() {
    work_phone = work_phone.trimmed();
    contact_phone = contact_phone.trimmed();
    procedure_call call(QStringLiteral("sp_patient_update"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .text(last_name, QStringLiteral("@last_name"))
        .text(first_name, QStringLiteral("@first_name"))
        .text(middle_name, QStringLiteral("@middle_name"))
        .integer(sex, QStringLiteral("@sex"))
        .integer(marital_status, QStringLiteral("@marital_status"))
        .text(allergies, QStringLiteral("@allergies"))
        .text(family_history, QStringLiteral("@family_history"))
        .text(risk_factors, QStringLiteral("@risk_factors"))
        .text(notes, QStringLiteral("@notes"))
        .text(substance_used, QStringLiteral("@substance_used"))
        .text(past_medical_history, QStringLiteral("@past_medical_history"))
        .text(addr_number_street, QStringLiteral("@addr_number_street"))
        .text(addr_apt_number, QStringLiteral("@addr_apt_number"))
        .text(addr_city, QStringLiteral("@addr_city"))
        .text(addr_state_province, QStringLiteral("@addr_state_province"))
        .text(addr_postal_code, QStringLiteral("@addr_postal_code"))
        .text(ssn, QStringLiteral("@ssn"))
        .integer(salutation, QStringLiteral("@salutation"))
        .text(pharmacy_name, QStringLiteral("@pharmacy_name"))
        .text(e_mail, QStringLiteral("@e_mail"))
        .text(spouse_name, QStringLiteral("@spouse_name"))
        .text(contact_name, QStringLiteral("@contact_name"))
        .text(next_of_kin, QStringLiteral("@next_of_kin"))
        .integer(ethnicity_code, QStringLiteral("@ethnicity_code"))
        .text(p_height, QStringLiteral("@p_height"))
        .date_time(QDateTime(dob, QTime(0, 0)), QStringLiteral("@dob"));
    add_phone(call, home_phone_value(home_phone), QStringLiteral("@home_phone"));
    add_phone(call, phone_with_extension_value(work_phone), QStringLiteral("@work_phone"));
    add_phone(call, phone_with_extension_value(contact_phone), QStringLiteral("@contact_phone"));
    call.text(obs_g, QStringLiteral("@obs_g"))
        .text(obs_p, QStringLiteral("@obs_p"))
        .text(obs_a, QStringLiteral("@obs_a"))
        .text(obs_note, QStringLiteral("@obs_note"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

// First asks whether a patient with the same last name, first name and date of birth exists. If
// one does, the user is asked whether to continue; then the insert runs. new_patient_id stays 0 on
// every failure path. duplicate_confirmed becomes true only when a match was found and the user
// answered yes.
bool Tpatient::add_to_database(gateway_connection& database, QString& reason, int& new_patient_id) {
    reason.clear();
    new_patient_id = 0;
    duplicate_confirmed = false;
    try {
        const result_set found =
            database.execute(sp_patient_check_if_exists_call(last_name, first_name, dob));
        // A positive first cell means at least one match. No rows or a zero skips the question
        // entirely.
        if (!found.empty() && found.value(0, 0).toInt() > 0) {
            const QString question =
                QStringLiteral("At less one Patient with same Last Name, First Name and DOB (") +
                last_name + QLatin1Char(' ') + first_name +
                QStringLiteral(") exists in the database.\r\nDo you want to continue?");
            // Any answer other than yes stops here with a reason, and nothing is written.
            if (messages().ask(question, Question::yes_no) != Answer::yes) {
                reason = QStringLiteral("to verifier patient");
                return false;
            }
            duplicate_confirmed = true;
        }
    } catch (const std::exception& error) {
        // Only the existence check is inside this try; a failed insert reports through
        // run_procedure's reason instead.
        reason = QStringLiteral("Unable to check if patient exists in the database.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
    result_set outputs;
    if (!database.run_procedure(add_call(),
                                QStringLiteral("Unable to add new patient.\r\nReason: "), reason,
                                {}, &outputs))
        return false;
    // The new id is read by name from the first row of the output values the procedure returned.
    new_patient_id = outputs.value(0, QStringLiteral("patient_id")).toInt();
    return true;
}

// Runs the patient update and, when the owner changed, the primary-doctor update in one
// transaction. It commits only if neither step returns refusal text. At the end any transaction
// still open is rolled back, so a refusal or an exception undoes the patient update as well.
bool Tpatient::update_in_database(gateway_connection& database, QString& reason) {
    reason.clear();
    if (!database.start_transaction(reason))
        return false;
    bool updated = false;
    try {
        // Any non-empty str_result text counts as a refusal and becomes the reason. A missing
        // column or no rows gives an empty string, meaning accepted.
        const auto refusal = [](const result_set& result) {
            const int column = result.column_index(QStringLiteral("str_result"));
            return column >= 0 && !result.empty() ? result.value(0, column).toString() : QString();
        };
        reason = refusal(database.execute(update_call()));
        // When owner_user_id equals previous_owner_user_id, the second procedure is skipped.
        if (reason.isEmpty() && owner_user_id != previous_owner_user_id)
            reason = refusal(
                database.execute(sp_patient_update_primary_doctor_call(patient_id, owner_user_id)));
        // updated is set only by the commit; the commit's own failure text goes into reason.
        if (reason.isEmpty())
            updated = database.commit_transaction(reason);
    } catch (const std::exception& error) {
        reason =
            QStringLiteral("Unable to update the patient.\r\nReason: ") + exception_text(error);
    }
    // Reached on every path. After a successful commit nothing is rolled back; after a refusal, an
    // exception or a commit that left the transaction open, both updates are undone.
    if (database.in_transaction())
        database.rollback_transaction();
    return updated;
}

bool Tpatient::delete_from_database(gateway_connection& database, QString& reason) {
    return database.run_procedure(sp_patient_del_call(patient_id),
                                  QStringLiteral("Unable to delete patient.\r\nReason: "), reason);
}

// Copies one detail row into the fields. The obstetrical fields, insurance and patient_id are not
// touched here. Any positive open_file value counts as open.
void Tpatient::read_detail_row(const result_set& detail, int row) {
    last_name = text_of(detail, row, "last_name");
    first_name = text_of(detail, row, "first_name");
    middle_name = text_of(detail, row, "middle_name");
    dob = detail.value(row, QStringLiteral("dob")).toDate();
    file_id = text_of(detail, row, "file_id");
    owner_user_id = integer_of(detail, row, "owner_user_id");
    marital_status = integer_of(detail, row, "marital_status");
    addr_number_street = text_of(detail, row, "addr_number_street");
    addr_apt_number = text_of(detail, row, "addr_apt_number");
    addr_city = text_of(detail, row, "addr_city");
    addr_state_province = text_of(detail, row, "addr_state_province");
    addr_postal_code = text_of(detail, row, "addr_postal_code");
    home_phone = text_of(detail, row, "home_phone");
    work_phone = text_of(detail, row, "work_phone");
    sex = integer_of(detail, row, "sex");
    allergies = text_of(detail, row, "allergies");
    past_medical_history = text_of(detail, row, "past_medical_history");
    family_history = text_of(detail, row, "family_history");
    substance_used = text_of(detail, row, "substance_used");
    risk_factors = text_of(detail, row, "risk_factors");
    notes = text_of(detail, row, "notes");
    medicines = text_of(detail, row, "medicines");
    p_height = text_of(detail, row, "p_height");
    ssn = text_of(detail, row, "ssn");
    salutation = integer_of(detail, row, "salutation");
    pharmacy_id = integer_of(detail, row, "pharmacy_id");
    pharmacy_name = text_of(detail, row, "pharmacy_name");
    e_mail = text_of(detail, row, "e_mail");
    spouse_name = text_of(detail, row, "spouse_name");
    contact_name = text_of(detail, row, "contact_name");
    contact_phone = text_of(detail, row, "contact_phone");
    next_of_kin = text_of(detail, row, "next_of_kin");
    ethnicity_code = integer_of(detail, row, "ethnicity_code");
    open_file = integer_of(detail, row, "open_file") > 0;
}

// Clears the object, sets the id, reads the detail row, then obstetrical data for female patients,
// then insurance. The three sets are handed back for build_summary. When the detail row is
// missing, the method returns before obstetrical_set and insurance_set are touched.
bool Tpatient::load_detail_to_datasets(gateway_connection& database, int patient_id_to_load,
                                       result_set& insurance_set, result_set& obstetrical_set,
                                       result_set& detail_set, QString& reason) {
    reason.clear();
    clear();
    patient_id = patient_id_to_load;
    try {
        detail_set = database.execute(sp_patient_get_detail_by_patient_id_call(patient_id));
        if (detail_set.empty()) {
            reason = QStringLiteral("Patient not found.");
            return false;
        }
        read_detail_row(detail_set, 0);
        // Reset before the sex check so a patient who is not female returns an empty obstetrical
        // set, not one from an earlier call.
        obstetrical_set = result_set();
        // Only sex_code::female loads obstetrical data; neutered_female does not.
        if (sex == sex_code::female) {
            obstetrical_set =
                database.execute(sp_patient_get_obstetrical_info_by_patient_id_call(patient_id));
            // Only the first obstetrical row is copied into the fields.
            if (!obstetrical_set.empty()) {
                obs_g = text_of(obstetrical_set, 0, "g");
                obs_p = text_of(obstetrical_set, 0, "p");
                obs_a = text_of(obstetrical_set, 0, "a");
                obs_note = text_of(obstetrical_set, 0, "note");
            }
        }
    } catch (const std::exception& error) {
        detail_set = result_set();
        obstetrical_set = result_set();
        reason = detail_failure + exception_text(error);
        return false;
    }
    // Insurance is loaded outside the try and has its own error text. The detail fields stay
    // filled even when this returns false.
    return load_insurance(database, reason, &insurance_set);
}

// Same load as load_detail_to_datasets, but the three result sets are discarded.
bool Tpatient::load_detail(gateway_connection& database, int patient_id_to_load, QString& reason) {
    result_set insurance_set;
    result_set obstetrical_set;
    result_set detail_set;
    return load_detail_to_datasets(database, patient_id_to_load, insurance_set, obstetrical_set,
                                   detail_set, reason);
}

// Copies the first insurance row into insurance. With no rows, the fields keep their earlier
// values; callers that want a fresh state clear() first. A null dataset only skips handing the
// rows back. patient_id, is_default and insurance_company_id are not set here.
bool Tpatient::load_insurance(gateway_connection& database, QString& reason, result_set* dataset) {
    reason.clear();
    try {
        const result_set rows =
            database.execute(sp_patient_get_insurance_information_by_patient_id_call(patient_id));
        if (!rows.empty()) {
            // The company name comes from the column named "_name", which the update call also
            // uses as a parameter name.
            insurance.company_name = text_of(rows, 0, "_name");
            insurance.ins_number = text_of(rows, 0, "insurance_number");
            insurance.exp_date = text_of(rows, 0, "exp_date");
            insurance.co_pay = text_of(rows, 0, "co_pay");
            insurance.per_cent = text_of(rows, 0, "percent");
            insurance.insured_name = text_of(rows, 0, "insured_name");
            insurance.relationship = integer_of(rows, 0, "patient_relationship_to_insured");
        }
        if (dataset)
            *dataset = rows;
        return true;
    } catch (const std::exception& error) {
        if (dataset)
            *dataset = result_set();
        reason = insurance_failure + exception_text(error);
        return false;
    }
}

// Looks up the detail row by name. When nothing comes back, a second lookup decides between an
// access message and "not found". More than one match fails without filling any field. Only the
// name, date of birth and id are read before insurance is loaded.
bool Tpatient::load_by_name(gateway_connection& database, QString& reason,
                            const QString& wanted_last_name, const QString& wanted_first_name) {
    reason.clear();
    // Nothing of the patient loaded before may stay with the one found now.
    clear();
    try {
        const result_set found = database.execute(
            sp_patient_get_detail_by_name_call(wanted_last_name, wanted_first_name));
        if (found.empty()) {
            const result_set existing =
                database.execute(sp_patient_find_by_name_call(wanted_last_name, wanted_first_name));
            // A non-zero first cell means the patient exists even though the detail lookup
            // returned no row for this request.
            reason = !existing.empty() && existing.value(0, 0).toInt() != 0
                         ? QStringLiteral("Sorry, you do have no access to the patient file.")
                         : QStringLiteral("Patient not found.");
            return false;
        }
        if (found.row_count() > 1) {
            reason = QStringLiteral("Several patients.");
            return false;
        }
        last_name = text_of(found, 0, "last_name");
        first_name = text_of(found, 0, "first_name");
        middle_name = text_of(found, 0, "middle_name");
        dob = found.value(0, QStringLiteral("dob")).toDate();
        patient_id = integer_of(found, 0, "patient_id");
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to load the patient information.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
    return load_insurance(database, reason);
}

// Requires patient_id to be set beforehand. It is kept across clear(), and only four columns are
// read; insurance is not loaded.
bool Tpatient::load_basic_info(gateway_connection& database, QString& reason) {
    reason.clear();
    const int kept_id = patient_id;
    clear();
    patient_id = kept_id;
    try {
        const result_set row = database.execute(sp_patient_get_basic_info_call(patient_id));
        if (row.empty()) {
            reason = QStringLiteral("Patient not found.");
            return false;
        }
        last_name = text_of(row, 0, "last_name");
        first_name = text_of(row, 0, "first_name");
        file_id = text_of(row, 0, "file_id");
        dob = row.value(0, QStringLiteral("dob")).toDate();
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to load the patient detail.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
}

// Copies the fields one by one instead of assigning the whole object. Tpatient fields not listed,
// such as previous_owner_user_id and duplicate_confirmed, keep their current values.
void Tpatient::assign(const Tpatient& other) {
    patient_id = other.patient_id;
    last_name = other.last_name;
    first_name = other.first_name;
    middle_name = other.middle_name;
    file_id = other.file_id;
    dob = other.dob;
    sex = other.sex;
    marital_status = other.marital_status;
    allergies = other.allergies;
    family_history = other.family_history;
    risk_factors = other.risk_factors;
    notes = other.notes;
    home_phone = other.home_phone;
    work_phone = other.work_phone;
    substance_used = other.substance_used;
    owner_user_id = other.owner_user_id;
    obs_g = other.obs_g;
    obs_p = other.obs_p;
    obs_a = other.obs_a;
    obs_note = other.obs_note;
    past_medical_history = other.past_medical_history;
    medicines = other.medicines;
    addr_number_street = other.addr_number_street;
    addr_apt_number = other.addr_apt_number;
    addr_city = other.addr_city;
    addr_state_province = other.addr_state_province;
    addr_postal_code = other.addr_postal_code;
    open_file = other.open_file;
    ssn = other.ssn;
    salutation = other.salutation;
    pharmacy_id = other.pharmacy_id;
    pharmacy_name = other.pharmacy_name;
    e_mail = other.e_mail;
    spouse_name = other.spouse_name;
    contact_name = other.contact_name;
    contact_phone = other.contact_phone;
    next_of_kin = other.next_of_kin;
    ethnicity_code = other.ethnicity_code;
    p_height = other.p_height;

    // Cleared first so insurance fields not copied below, company_name and relationship among
    // them, return to their defaults. The insurance patient_id follows this object's id.
    insurance.clear();
    insurance.patient_id = patient_id;
    insurance.ins_number = other.insurance.ins_number;
    insurance.exp_date = other.insurance.exp_date;
    insurance.co_pay = other.insurance.co_pay;
    insurance.per_cent = other.insurance.per_cent;
    insurance.is_default = other.insurance.is_default;
    insurance.insurance_company_id = other.insurance.insurance_company_id;
    insurance.insured_name = other.insurance.insured_name;
}

// Age is the absolute day count divided by 365.25 and floored: 3652 days gives 9.998, so 9, and
// 3653 gives 10. A birth date after today still yields a positive age. The first and middle names
// are trimmed together, so an empty middle name leaves no double space.
QString Tpatient::caption_line(const QDate& today) const {
    const qint64 days = std::llabs(dob.daysTo(today));
    const int age = int(std::floor(double(days) / 365.25));
    return QStringLiteral("Patient: ") + (first_name + QLatin1Char(' ') + middle_name).trimmed() +
           QLatin1Char(' ') + last_name + QStringLiteral(" / ") + sex_word(sex) +
           QStringLiteral(" / DOB: [") + short_date_text(dob) + QStringLiteral("] / ") +
           QString::number(age) + QStringLiteral(" Y.O. / ") + p_height + QStringLiteral(" / ") +
           insurance.company_name;
}

// Only the query is inside the try; on failure the set is emptied and false returned. No
// appointments still counts as success and yields one line.
bool Tpatient::appointments_text(gateway_connection& database, result_set& appointments_set,
                                 QStringList& text, QString& reason) const {
    reason.clear();
    text.clear();
    try {
        appointments_set = database.execute(sp_appointment_get_by_patient_id_call(patient_id));
    } catch (const std::exception& error) {
        appointments_set = result_set();
        reason = QStringLiteral("Unable to read Appointment information.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
    if (appointments_set.empty()) {
        text << QStringLiteral("HAS NO APPOINTMENT");
        return true;
    }
    for (int row = 0; row < appointments_set.row_count(); ++row)
        text << short_date_text(appointments_set.value(row, QStringLiteral("a_date")).toDate()) +
                    QLatin1Char(' ') +
                    short_time_text(
                        appointments_set.value(row, QStringLiteral("a_time")).toDateTime().time()) +
                    QStringLiteral("--> Doctor: ") + text_of(appointments_set, row, "last_name") +
                    QLatin1Char(' ') + text_of(appointments_set, row, "first_name");
    return true;
}

// Builds the display sections from sets already loaded by load_detail_to_datasets, plus
// sharing_set; appointments are fetched here. Missing detail still counts as success and gives a
// two-line, unindented header. Apart from open_file, which is read from this object, all values
// come from the rows. The summary is reset at the start and on every failure.
bool Tpatient::build_summary(gateway_connection& database, const result_set& detail_set,
                             const result_set& obstetrical_set, QString& reason,
                             patient_summary& summary, const result_set& insurance_set,
                             result_set& appointments_set, const result_set& sharing_set) {
    reason.clear();
    summary = patient_summary();
    if (detail_set.empty()) {
        summary.header << QStringLiteral("PATIENT NOT FOUND")
                       << QStringLiteral("REFRESH THE PATIENT LIST");
        summary.all = summary.header;
        return true;
    }
    try {
        const result_set& d = detail_set;
        // Every detail value in the summary comes from row 0 of detail_set.
        const auto column = [&d](const char* name) { return text_of(d, 0, name); };

        // The primary doctor's name comes from the first_name_1 and last_name_1 columns of the
        // detail row.
        summary.header << QStringLiteral("PRIMARY DOCTOR: ") + column("first_name_1") +
                              QLatin1Char(' ') + column("last_name_1");
        // An open file takes precedence over the sharing list. Otherwise each sharing row adds one
        // doctor line, or a single "not shared" line when there are none.
        if (open_file) {
            summary.header << QStringLiteral(
                "THIS PATIENT FILE IS OPEN TO ALL CURRENT AND FUTURE DOCTORS.");
        } else if (!sharing_set.empty()) {
            summary.header << QStringLiteral("THIS PATIENT IS SHARED WITH DOCTOR(S):");
            for (int row = 0; row < sharing_set.row_count(); ++row)
                summary.header << text_of(sharing_set, row, "last_name") + QLatin1Char(' ') +
                                      text_of(sharing_set, row, "first_name");
        } else {
            summary.header << QStringLiteral("THIS PATIENT IS NOT SHARED.");
        }

        QStringList& demographics = summary.demographics;
        demographics << QStringLiteral("PATIENT FILE: ") + column("file_id");
        QString name_line = QStringLiteral("NAME: ");
        // -1 adds no prefix. Any other code outside 0 to 5 adds an empty salutation followed by a
        // space.
        const int salutation_code = integer_of(d, 0, "salutation");
        if (salutation_code != -1)
            name_line += salutation_text(salutation_code) + QLatin1Char(' ');
        name_line += (column("first_name") + QLatin1Char(' ') + column("middle_name")).trimmed() +
                     QLatin1Char(' ') + column("last_name");
        demographics << name_line << QStringLiteral("ADDRESS:");
        // The street line is always added, even when empty. The city and postal lines below are
        // skipped when blank.
        demographics << (column("addr_apt_number").isEmpty()
                             ? column("addr_number_street")
                             : column("addr_number_street") + QStringLiteral(" APT ") +
                                   column("addr_apt_number"));
        // The state appears only together with a city.
        if (!column("addr_city").isEmpty())
            demographics << column("addr_city") + QStringLiteral(", ") +
                                column("addr_state_province");
        if (!column("addr_postal_code").isEmpty())
            demographics << column("addr_postal_code");
        // Each QString() entry becomes a blank separator line, two spaces wide after indenting.
        demographics << QString() << QStringLiteral("HOME PHONE: ") + column("home_phone")
                     << QStringLiteral("WORK PHONE: ") + column("work_phone")
                     << QStringLiteral("E-MAIL: ") + column("e_mail") << QString()
                     << QStringLiteral("DOB: ") +
                            short_date_text(d.value(0, QStringLiteral("dob")).toDate())
                     << QStringLiteral("SEX: ") + column("sex_name")
                     << QStringLiteral("HEIGHT: ") + column("p_height")
                     << QStringLiteral("MARITAL STATUS: ") + column("marital_status_name")
                     << QStringLiteral("SECURITY INSURANCE NUMBER: ") + column("ssn")
                     << QStringLiteral("SPOUSE'S (S.O.) NAME: ") + column("spouse_name")
                     << QStringLiteral("EMERGENCY CONTACT NAME : ") + column("contact_name")
                     << QStringLiteral("EMERGENCY CONTACT PHONE : ") + column("contact_phone")
                     << (column("pharmacy_name").isEmpty()
                             ? QStringLiteral("PREFERRED PHARMACY: NONE.")
                             : QStringLiteral("PREFERRED PHARMACY: ") + column("pharmacy_name") +
                                   QLatin1Char('.'))
                     << QStringLiteral("NEXT OF KIN: ") + column("next_of_kin")
                     << QStringLiteral("ETHNICITY: ") +
                            ethnicity_text(integer_of(d, 0, "ethnicity_code"));

        summary.insurance << QStringLiteral("INSURANCE INFO:");
        if (insurance_set.empty())
            summary.insurance << QStringLiteral("THIS PATIENT HAS NO INSURANCE INFORMATION");
        // Each insurance row ends with a "--" line. A default_comp value of exactly 1 puts a
        // "Primary Company" line before that row's block.
        for (int row = 0; row < insurance_set.row_count(); ++row) {
            // Relationship codes 0 to 2 map by position; any other code shows "OTHER".
            static const char* const relationships[] = {"SELF", "SPOUSE", "CHILD"};
            const int relationship =
                integer_of(insurance_set, row, "patient_relationship_to_insured");
            if (integer_of(insurance_set, row, "default_comp") == 1)
                summary.insurance << QStringLiteral("Primary Company");
            summary.insurance
                << QStringLiteral("NAME/NUMBER: ") + text_of(insurance_set, row, "_name") +
                       QLatin1Char('/') + text_of(insurance_set, row, "insurance_number")
                << QStringLiteral("EXP DATE: ") + text_of(insurance_set, row, "exp_date")
                << QStringLiteral("RELATIONSHIP BETWEEN INSURED-PATIENT: ") +
                       QString::fromLatin1(relationship >= 0 && relationship <= 2
                                               ? relationships[relationship]
                                               : "OTHER")
                << QStringLiteral("INSURED NAME: ") + text_of(insurance_set, row, "insured_name")
                << QStringLiteral("CO-PAY: ") + text_of(insurance_set, row, "co_pay") +
                       QStringLiteral(" PER CENT: ") + text_of(insurance_set, row, "percent")
                << QStringLiteral("--");
        }

        QStringList& clinical = summary.clinical;
        // Multi-line fields are split by text_lines. Risk factors stay on their heading line as
        // one unsplit string.
        clinical << QStringLiteral("ALLERGIES:") << text_lines(column("allergies")) << QString()
                 << QStringLiteral("PAST MEDICAL HISTORY:")
                 << text_lines(column("past_medical_history")) << QString()
                 << QStringLiteral("FAMILY HISTORY:") << text_lines(column("family_history"))
                 << QString() << QStringLiteral("RISK FACTORS: ") + column("risk_factors")
                 << QString() << QStringLiteral("SUBSTANCE USE:")
                 << text_lines(column("substance_used"));
        // The obstetrical block depends on the sex column of the detail row, female only, not on
        // the member field.
        if (integer_of(d, 0, "sex") == sex_code::female) {
            // optional_text is used because the obstetrical set may lack a column. An empty set
            // gives blank values after each label.
            const auto obstetrical = [&obstetrical_set](const char* name) {
                return obstetrical_set.empty() ? QString()
                                               : optional_text(obstetrical_set, 0, name);
            };
            clinical << QString() << QStringLiteral("OBSTETRICAL HISTORY:")
                     << QStringLiteral("G: ") + obstetrical("g")
                     << QStringLiteral("P: ") + obstetrical("p")
                     << QStringLiteral("A: ") + obstetrical("a")
                     << QStringLiteral("NOTE: ") + obstetrical("note");
        }

        summary.notes << QString() << QStringLiteral("NOTES:") << text_lines(column("notes"));

        QStringList appointment_lines;
        // A failed appointment read empties the whole summary; reason and appointments_set are
        // already set by appointments_text.
        if (!appointments_text(database, appointments_set, appointment_lines, reason)) {
            summary = patient_summary();
            return false;
        }
        summary.appointments << QStringLiteral("APPOINTMENTS:") << appointment_lines;

        // Sections are indented in place by two spaces and then appended to all in this fixed
        // order. The individual sections therefore come back indented too.
        for (QStringList* lines : {&summary.header, &summary.demographics, &summary.insurance,
                                   &summary.clinical, &summary.notes, &summary.appointments}) {
            for (QString& line : *lines)
                line.prepend(QStringLiteral("  "));
            summary.all << *lines;
        }
        return true;
    } catch (const std::exception& error) {
        // Catches exceptions thrown while reading values; the appointments set and the summary are
        // both reset.
        appointments_set = result_set();
        summary = patient_summary();
        reason = QStringLiteral("Unable to load patient information.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
}

// Uses wanted_patient_id, not the member id, and changes no fields. The home phone is preferred,
// the work phone is shown only when the home phone is blank, and neither means no phone line.
// Lines are joined with "\r\n" and there is no trailing break.
bool Tpatient::schedule_detail_text(gateway_connection& database, QString& text,
                                    int wanted_patient_id, QString& reason) const {
    reason.clear();
    text.clear();
    try {
        const result_set row =
            database.execute(sp_patient_select_detail_to_schedule_call(wanted_patient_id));
        if (row.empty()) {
            reason = QStringLiteral("Patient not found.");
            return false;
        }
        const auto column = [&row](const char* name) { return text_of(row, 0, name); };
        QStringList lines;
        lines << QStringLiteral("Name: ") +
                     (column("first_name") + QLatin1Char(' ') + column("middle_name")).trimmed() +
                     QLatin1Char(' ') + column("last_name") + QStringLiteral("  DOB: ") +
                     short_date_text(row.value(0, QStringLiteral("dob")).toDate());
        // The apartment is checked after trimming, so a whitespace-only value is left out.
        // build_summary tests it without trimming.
        const QString street = column("addr_apt_number").trimmed().isEmpty()
                                   ? column("addr_number_street")
                                   : column("addr_number_street") + QStringLiteral(" APT ") +
                                         column("addr_apt_number");
        lines << QStringLiteral("Address: ") + street + QStringLiteral(", ") + column("addr_city") +
                     QStringLiteral(", ") + column("addr_state_province") + QStringLiteral(", ") +
                     column("addr_postal_code");
        if (!column("home_phone").trimmed().isEmpty())
            lines << QStringLiteral("Home Phone: ") + column("home_phone");
        else if (!column("work_phone").trimmed().isEmpty())
            lines << QStringLiteral("Work Phone: ") + column("work_phone");
        text = lines.join(QStringLiteral("\r\n"));
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to load the patient detail information.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
}

// Only a first cell of exactly 1 counts as found. No rows, 0 or any other value gives "Patient not
// found."
bool patient_exists_by_id(gateway_connection& database, int patient_id, QString& reason) {
    reason.clear();
    try {
        const result_set found =
            database.execute(sp_patient_check_if_exists_by_id_call(patient_id));
        if (!found.empty() && found.value(0, 0).toInt() == 1)
            return true;
        reason = QStringLiteral("Patient not found.");
        return false;
    } catch (const std::exception& error) {
        reason =
            QStringLiteral("Unable to check if the patient exists in the database.\r\nReason: ") +
            exception_text(error);
        return false;
    }
}

} // namespace quillchart
