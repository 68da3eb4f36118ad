/*
 * Builds the stored-procedure calls behind the patient search, the registration drop-downs and
 * doctor sharing, and wraps them in gateway queries. Each call carries its result through an out
 * parameter, and a failure comes back as false with a reason that has a failure text put in front.
 * Some lists replace a permission refusal from the server with a fixed message. The sharing
 * changes run through run_procedure; the reads run through open_query.
 */
#include "patients/patient_lists_unit.h"

namespace quillchart {

namespace {

// Shown in place of the server's text when is_permission_refusal recognises the reason.
const QString permission_text = QStringLiteral("You do not have permission for this option.");

// A list of one column's values.
bool load_names(gateway_connection& database, const procedure_call& call, const QString& column,
                QStringList& names, const QString& failure, QString& reason) {
    // The list is cleared first, so a failure leaves it empty. open_query gets no prefix, and this
    // function adds the failure text itself.
    names.clear();
    result_set rows;
    if (!database.open_query(call, rows, QString(), reason)) {
        reason = failure + reason;
        return false;
    }
    // The column is looked up by name once, then read by its index in every row.
    const int index = rows.column_index(column);
    for (int row = 0; row < rows.row_count(); ++row)
        names << rows.value(row, index).toString();
    return true;
}

// The one-text outcome of a sharing change, in its own transaction.
bool run_sharing_change(gateway_connection& database, const procedure_call& call,
                        const QString& failure, QString& reason) {
    return database.run_procedure(call, failure, reason);
}

} // namespace

// Each search call gives its criterion first, then the integer 0, and is run with the EXEC
// keyword.
procedure_call sp_patient_select_list_by_last_name_call(const QString& last_name) {
    return std::move(procedure_call(QStringLiteral("sp_patient_select_list_by_last_name"))
                         .with_keyword(QStringLiteral("EXEC"))
                         .text(last_name)
                         .integer(0));
}

procedure_call sp_patient_select_list_by_DOB_call(const QDate& dob) {
    return std::move(procedure_call(QStringLiteral("sp_patient_select_list_by_DOB"))
                         .with_keyword(QStringLiteral("EXEC"))
                         .date(dob)
                         .integer(0));
}

procedure_call sp_patient_select_list_by_patient_file_id_call(const QString& file_id) {
    return std::move(procedure_call(QStringLiteral("sp_patient_select_list_by_patient_file_id"))
                         .with_keyword(QStringLiteral("EXEC"))
                         .text(file_id)
                         .integer(0));
}

bool show_patient_list(gateway_connection& database, int mode, const QString& last_name,
                       const QDate& dob, const QString& file_id, result_set& list,
                       QString& reason) {
    // Both results are reset first, so any failure leaves an empty list.
    reason.clear();
    list = result_set();
    std::optional<procedure_call> call;
    // A mode number that matches none of the three enumerators leaves call empty, and that gives
    // "Invalid selection criteria."
    switch (patient_list_mode(mode)) {
    case patient_list_mode::by_last_name:
        call = sp_patient_select_list_by_last_name_call(last_name);
        break;
    case patient_list_mode::by_dob:
        call = sp_patient_select_list_by_DOB_call(dob);
        break;
    case patient_list_mode::by_file_id:
        call = sp_patient_select_list_by_patient_file_id_call(file_id);
        break;
    }
    if (!call) {
        reason = QStringLiteral("Invalid selection criteria.");
        return false;
    }
    return database.open_query(
        *call, list, QStringLiteral("Unable to show the patients information.\r\nReason: "),
        reason);
}

// Returns the first matching row, so with the value 7 in rows 2 and 5 it gives 2. It gives -1 when
// the column is missing or no row matches. Cells are compared after conversion to int.
int row_with_value(const result_set& result, const QString& column, int value) {
    const int index = result.column_index(column);
    if (index < 0)
        return -1;
    for (int row = 0; row < result.row_count(); ++row)
        if (result.value(row, index).toInt() == value)
            return row;
    return -1;
}

// Joins last and first name with a space; with last "Ray" and an empty first name this gives "Ray
// ". The login name is used only when both names are empty.
QString doctor_display_name(const result_set& doctors, int row) {
    const QString last = doctors.value(row, QStringLiteral("last_name")).toString();
    const QString first = doctors.value(row, QStringLiteral("first_name")).toString();
    if (last.isEmpty() && first.isEmpty())
        return doctors.value(row, QStringLiteral("login_name")).toString();
    return last + QLatin1Char(' ') + first;
}

// The user type is passed as the named parameter @user_type.
procedure_call sp_user_get_list_by_user_type_call(int user_type) {
    return std::move(procedure_call(QStringLiteral("sp_user_get_list_by_user_type"))
                         .in_group_one()
                         .integer(user_type, QStringLiteral("@user_type")));
}

// Takes no arguments; the insurance-company call below is built the same way.
procedure_call sp_pharmacy_select_name_list_call() {
    return procedure_call(QStringLiteral("sp_pharmacy_select_name_list"));
}

procedure_call sp_general_select_ethnicity_list_call() {
    return std::move(
        procedure_call(QStringLiteral("sp_general_select_ethnicity_list")).in_group_one());
}

procedure_call sp_insurance_comp_select_name_call() {
    return procedure_call(QStringLiteral("sp_insurance_comp_select_name"));
}

// Both lists are reset first. Each name is appended together with its id, so the same index pairs
// a name with its doctor id. A permission refusal shows the fixed text after the failure prefix in
// place of the server's reason.
bool load_doctor_list(gateway_connection& database, keyed_names& doctors, QString& reason) {
    doctors = keyed_names();
    const QString failure = QStringLiteral("Unable to load the doctor list..\r\nReason: ");
    result_set rows;
    if (!database.open_query(sp_user_get_list_by_user_type_call(2), rows, QString(), reason)) {
        reason = failure + (is_permission_refusal(reason) ? permission_text : reason);
        return false;
    }
    for (int row = 0; row < rows.row_count(); ++row) {
        doctors.names << doctor_display_name(rows, row);
        doctors.ids << rows.value(row, QStringLiteral("user_id")).toInt();
    }
    return true;
}

// The name is read from the column "_name".
bool load_pharmacy_names(gateway_connection& database, QStringList& names, QString& reason) {
    return load_names(database, sp_pharmacy_select_name_list_call(), QStringLiteral("_name"), names,
                      QStringLiteral("Unable to load the pharmacy list.\r\nReason: \r\n"), reason);
}

// A permission refusal replaces the whole reason, prefix included. Any other failure keeps the
// text from load_names.
bool load_ethnicity_names(gateway_connection& database, QStringList& names, QString& reason) {
    if (load_names(database, sp_general_select_ethnicity_list_call(),
                   QStringLiteral("ethnicity_name"), names,
                   QStringLiteral("Unable to load the ethnicity list.\r\nReason: \r\n"), reason))
        return true;
    if (is_permission_refusal(reason))
        reason =
            QStringLiteral("Unable to load the ethnicity list. \r\nReason: ") + permission_text;
    return false;
}

bool load_insurance_company_names(gateway_connection& database, QStringList& names,
                                  QString& reason) {
    return load_names(database, sp_insurance_comp_select_name_call(), QStringLiteral("_name"),
                      names, QStringLiteral("Unable to load the Insurance Company list.Reason: "),
                      reason);
}

procedure_call sp_patient_get_doctor_sharing_list_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_get_doctor_sharing_list")).integer(patient_id));
}

procedure_call sp_user_get_doctor_list_to_share_call(int primary_doctor_id) {
    return std::move(procedure_call(QStringLiteral("sp_user_get_doctor_list_to_share"))
                         .integer(primary_doctor_id));
}

// Each sharing change also declares a text output named @p1.
procedure_call sp_patient_add_user_to_sharing_list_call(int patient_id, int user_id) {
    return std::move(procedure_call(QStringLiteral("sp_patient_add_user_to_sharing_list"))
                         .integer(patient_id)
                         .integer(user_id)
                         .output(QStringLiteral("@p1"), sql_type::text));
}

procedure_call sp_patient_del_user_from_sharing_list_call(int patient_id, int doctor_id) {
    return std::move(procedure_call(QStringLiteral("sp_patient_del_user_from_sharing_list"))
                         .integer(patient_id)
                         .integer(doctor_id)
                         .output(QStringLiteral("@p1"), sql_type::text));
}

procedure_call sp_patient_set_open_file_call(int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_patient_set_open_file"))
                         .integer(patient_id)
                         .output(QStringLiteral("@p1"), sql_type::text));
}

procedure_call sp_patient_set_closed_file_call(int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_patient_set_closed_file"))
                         .integer(patient_id)
                         .output(QStringLiteral("@p1"), sql_type::text));
}

// On a permission refusal the reason becomes only the fixed text, without the "Unable to read"
// prefix.
bool read_sharing_list(gateway_connection& database, int patient_id, result_set& sharing,
                       QString& reason) {
    if (database.open_query(sp_patient_get_doctor_sharing_list_call(patient_id), sharing,
                            QStringLiteral("Unable to read the doctor sharing list information.\r\n"
                                           "Reason: "),
                            reason))
        return true;
    if (is_permission_refusal(reason))
        reason = permission_text;
    return false;
}

// Unlike the sharing list, this read does not map a permission refusal to the fixed text.
bool read_doctors_to_share(gateway_connection& database, int primary_doctor_id, result_set& doctors,
                           QString& reason) {
    return database.open_query(
        sp_user_get_doctor_list_to_share_call(primary_doctor_id), doctors,
        QStringLiteral("Unable to read the doctor list information.\r\nReason: "), reason);
}

bool add_doctor_to_sharing(gateway_connection& database, int patient_id, int user_id,
                           QString& reason) {
    return run_sharing_change(
        database, sp_patient_add_user_to_sharing_list_call(patient_id, user_id),
        QStringLiteral("Unable to insert information.(#2).\r\nReason: "), reason);
}

bool remove_doctor_from_sharing(gateway_connection& database, int patient_id, int doctor_id,
                                QString& reason) {
    return run_sharing_change(
        database, sp_patient_del_user_from_sharing_list_call(patient_id, doctor_id),
        QStringLiteral("Unable to remove doctor fro the list .\r\nReason: "), reason);
}

// open chooses which procedure runs; each has its own failure prefix.
bool set_open_file(gateway_connection& database, int patient_id, bool open, QString& reason) {
    return open
               ? run_sharing_change(database, sp_patient_set_open_file_call(patient_id),
                                    QStringLiteral("Unable to insert information.(#2).\r\nError: "),
                                    reason)
               : run_sharing_change(
                     database, sp_patient_set_closed_file_call(patient_id),
                     QStringLiteral("Unable to set the file as \"closed file\".\r\nReason: \r\n"),
                     reason);
}

} // namespace quillchart
