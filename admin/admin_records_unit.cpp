/*
 * Turns administrator actions into stored-procedure calls: adding, updating, deleting and moving
 * users; creating and deleting server logins and their passwords; and loading and saving permits.
 * User operations run inside their own transaction through in_transaction, while the login
 * operations run a single procedure without one. Passwords are sent as a SCRAM-SHA-256 verifier
 * made by scram_sha256_verifier, never as typed. Permits map one to one onto
 * permit_parameter_names, whose order fixes the index of each flag. The remaining helpers check
 * user fields, convert user types to list positions, and build the argument lists for the list,
 * log and code procedures.
 */
#include "admin/admin_records_unit.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace quillchart {

namespace {

// Qt's hash takes the message first and the key second; this wrapper swaps them into
// key-then-message order.
QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// PBKDF2-HMAC-SHA-256 of one block: the salted password of SCRAM.
QByteArray salted_password(const QByteArray& password, const QByteArray& salt, int iterations) {
    // The four bytes are the big-endian block index 1 that PBKDF2 appends to the salt for its
    // first block. One block is enough because SHA-256 output is exactly one block long.
    QByteArray u = hmac(password, salt + QByteArray("\0\0\0\1", 4));
    QByteArray result = u;
    // Each round feeds the previous HMAC back in and XORs it into the running result. With
    // iterations set to 1 the loop does nothing and the first HMAC is returned as is.
    for (int i = 1; i < iterations; ++i) {
        u = hmac(password, u);
        for (int j = 0; j < result.size(); ++j)
            result[j] = char(result[j] ^ u[j]);
    }
    return result;
}

// A user operation: its own transaction around the call.
bool in_transaction(gateway_connection& database, const procedure_call& call,
                    const QString& failure_prefix, QString& reason) {
    // When the start fails, the procedure never runs and the start's reason is returned.
    if (!database.start_transaction(reason))
        return false;
    if (!database.run_procedure(call, failure_prefix, reason)) {
        // The procedure's own reason is kept, because the rollback is given nothing to write into.
        database.rollback_transaction();
        return false;
    }
    // A failed commit makes the whole call fail with the commit's reason.
    return database.commit_transaction(reason);
}

// The user's name, type and description, then the result message, as adding and updating
// a user both take them.
void add_user_fields(procedure_call& call, const TAdmin_user& user) {
    // Named parameters are used, so update_user can add @user_id before these fields and still
    // match the procedure.
    call.text(user.login_name, QStringLiteral("@login_name"))
        .text(user.first_name, QStringLiteral("@first_name"))
        .text(user.last_name, QStringLiteral("@last_name"))
        .text(user.middle_name, QStringLiteral("@middle_name"))
        .integer(user.user_type, QStringLiteral("@user_type"))
        .text(user.description, QStringLiteral("@description"))
        .output(QStringLiteral("@str_result"), sql_type::text);
}

} // namespace

QString scram_sha256_verifier(const QString& password, QByteArray salt, int iterations) {
    if (salt.isEmpty()) {
        // An empty salt is replaced by 16 random bytes from the system generator. Sixteen is a
        // multiple of four, so the bytes are filled as exactly four 32-bit words.
        salt.resize(16);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                             reinterpret_cast<quint32*>(salt.data() + 16));
    }
    // The server normalises a password with SASLprep; NFKC is its mapping for the passwords
    // people type.
    const QByteArray salted =
        salted_password(password.normalized(QString::NormalizationForm_KC).toUtf8(), salt,
                        iterations);
    // StoredKey is SHA-256 of HMAC(salted, "Client Key") and ServerKey is HMAC(salted, "Server
    // Key"). The salted password itself is never returned.
    const QByteArray client_key = hmac(salted, "Client Key");
    const QByteArray stored_key = QCryptographicHash::hash(client_key, QCryptographicHash::Sha256);
    const QByteArray server_key = hmac(salted, "Server Key");
    // The result has the form "SCRAM-SHA-256$iterations:salt$StoredKey:ServerKey", with the three
    // byte values in base64.
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(stored_key.toBase64()),
             QString::fromLatin1(server_key.toBase64()));
}

bool TAdmin_user::add_user(gateway_connection& database, QString& reason) const {
    procedure_call call(QStringLiteral("sp_user_add"));
    call.in_group_one();
    add_user_fields(call, *this);
    // The failure text is built in a separate string and only copied into reason when the add
    // fails.
    QString step;
    if (in_transaction(database, call, QStringLiteral("Unable to add the new login.\r\nReason: "),
                       step))
        return true;
    reason = step;
    return false;
}

bool TAdmin_user::update_user(gateway_connection& database, QString& reason) const {
    procedure_call call(QStringLiteral("sp_user_update"));
    call.in_group_one().integer(user_id, QStringLiteral("@user_id"));
    add_user_fields(call, *this);
    return in_transaction(database, call,
                          QStringLiteral("Unable to update user information.\r\nReason: "), reason);
}

bool TAdmin_user::delete_user(gateway_connection& database, QString& reason) const {
    procedure_call call(QStringLiteral("sp_user_delete"));
    call.in_group_one()
        .text(login_name, QStringLiteral("@login_name"))
        .integer(user_id, QStringLiteral("@user_id"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return in_transaction(database, call,
                          QStringLiteral("Unable to delete user from Quillchart.\r\nReason: "),
                          reason);
}

// Unlike the user operations, this runs without a transaction of its own. Each call also gets a
// fresh random salt.
bool TAdmin_user::add_login(gateway_connection& database, QString& reason) const {
    procedure_call call(QStringLiteral("sp_user_add_login_to_ms_sql"));
    call.in_group_one()
        .text(login_name, QStringLiteral("@login_name"))
        .text(scram_sha256_verifier(password), QStringLiteral("@password"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return database.run_procedure(
        call, QStringLiteral("Unable to add user to the Server Database.\r\nReason: "), reason);
}

bool TAdmin_user::delete_login(gateway_connection& database, QString& reason) const {
    procedure_call call(QStringLiteral("sp_user_delete_login_from_ms_sql"));
    call.in_group_one()
        .text(login_name, QStringLiteral("@login_name"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return database.run_procedure(
        call, QStringLiteral("Unable to delete the login from the server.\r\nReason: "), reason);
}

bool TAdmin_user::set_login_password(gateway_connection& database, QString& reason) const {
    procedure_call call(QStringLiteral("sp_user_set_login_password"));
    call.in_group_one()
        .text(login_name, QStringLiteral("@login_name"))
        .text(scram_sha256_verifier(password), QStringLiteral("@password"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return database.run_procedure(call, QStringLiteral("Unable to set the password.\r\nReason: "),
                                  reason);
}

// The position of each name is the index of its flag in TPermits::flags. The names serve both as
// output parameters (with "@" in front) and as result columns (without it).
const std::array<const char*, permit_count> permit_parameter_names = {
    "process_admin", "security_admin", "access_to_quillchart", "sysadmin",
    "patient_file_read", "patient_file_add_edit", "patient_file_del", "patient_file_share",
    "patient_file_change_primary_doctor", "day_sheet_template_add_del",
    "day_sheet_appointment_read", "day_sheet_appointment_add_edit_del", "billing_and_dx_read",
    "billing_and_dx_add_edit", "billing_and_dx_del", "vitals_read", "vitals_add",
    "progress_note_read", "progress_note_add", "rx_read", "rx_add", "patient_doc_read",
    "patient_doc_add_edit", "patient_doc_del", "pharmacy_add_edit_del",
    "insurance_company_add_edit_del", "transcription_edit", "advanced_search", "create_report"};

bool TPermits::load_permits(gateway_connection& database, QString& reason) {
    // The flags are cleared first, so a failed query or an empty result leaves every permit off.
    flags.fill(false);
    procedure_call call(QStringLiteral("sp_permits_get_by_login"));
    call.in_group_one().text(login_name, QStringLiteral("@login_name"));
    for (const char* name : permit_parameter_names)
        call.output(QLatin1Char('@') + QLatin1String(name), sql_type::integer);
    result_set rows;
    if (!database.open_query(call, rows,
                             QStringLiteral("Unable to load permits information.\r\nReason: "),
                             reason))
        return false;
    if (rows.empty())
        return true;
    for (int i = 0; i < permit_count; ++i) {
        const QVariant& value = rows.value(0, QLatin1String(permit_parameter_names[size_t(i)]));
        // Only exactly 1 grants a permit; a null value, 0 or any other number leaves it off.
        flags[size_t(i)] = !value.isNull() && value.toInt() == 1;
    }
    return true;
}

bool TPermits::save_permits(gateway_connection& database, QString& reason) const {
    procedure_call call(QStringLiteral("sp_permits_set_by_login"));
    call.in_group_one().text(login_name, QStringLiteral("@login_name"));
    for (int i = 0; i < permit_count; ++i)
        call.integer(flags[size_t(i)] ? 1 : 0,
                     QLatin1Char('@') + QLatin1String(permit_parameter_names[size_t(i)]));
    // Each flag is sent as 1 or 0 under its "@" name.
    return database.execute_query(
        call, QStringLiteral("Unable to set the permits information.\r\nReason: "), reason);
}

// Converts a stored user type into its position in the type list: 1 gives 0, 2 gives 1, 4 gives 2,
// and anything else gives -1, which means no selection.
int user_type_position(int user_type) {
    switch (user_type) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

// This is the inverse of user_type_position. Any position outside 0 to 2 gives 0.
int user_type_at(int position) {
    static const int kinds[] = {1, 2, 4};
    return position >= 0 && position < 3 ? kinds[position] : 0;
}

// The first rule broken wins, and an empty result means the fields are acceptable. The name is
// trimmed first, so "12" and "-5" are refused as numbers, " clerk " passes, and "cl erk" is
// refused for its space.
QString user_fields_refusal(const QString& login_name, int type_position) {
    const QString login = login_name.trimmed();
    if (login.isEmpty())
        return QStringLiteral("Please enter en Login name.");
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (number.match(login).hasMatch())
        return QStringLiteral("The Login name cannot be a number.");
    if (login.contains(QLatin1Char(' ')))
        return QStringLiteral("The Login name cannot contain spaces.");
    if (type_position < 0 || type_position > 2)
        return QStringLiteral("Please select a Type of User.");
    return {};
}

procedure_call sp_user_get_login_list_call() {
    return procedure_call(QStringLiteral("sp_user_get_login_list"));
}

procedure_call sp_user_get_list_for_admin_call() {
    return procedure_call(QStringLiteral("sp_user_get_list_for_admin"));
}

procedure_call sp_user_load_list_of_user_type_call() {
    return procedure_call(QStringLiteral("sp_user_load_list_of_user_type"));
}

// Sends the login, then the chosen day and the day after it, both as yyyy/MM/dd text, as
// positional arguments. addDays carries the range across month and year ends.
procedure_call sp_logs_select_by_login_name_call(const QString& login, const QDate& day) {
    procedure_call call(QStringLiteral("sp_logs_select_by_login_name"));
    call.text(login)
        .text(day.toString(QStringLiteral("yyyy/MM/dd")))
        .text(day.addDays(1).toString(QStringLiteral("yyyy/MM/dd")));
    return call;
}

procedure_call sp_logs_select_by_patient_file_id_call(const QString& file_id) {
    procedure_call call(QStringLiteral("sp_logs_select_by_patient_file_id"));
    call.text(file_id);
    return call;
}

// Like the other list builders here, this passes its arguments by position, not by name.
procedure_call sp_static_data_code_select_list_call(int kind) {
    procedure_call call(QStringLiteral("sp_static_data_code_select_list"));
    call.integer(kind);
    return call;
}

procedure_call sp_static_data_code_del_call(int kind, const QString& code) {
    procedure_call call(QStringLiteral("sp_static_data_code_del"));
    call.integer(kind).text(code);
    return call;
}

bool add_static_code(gateway_connection& database, int kind, const QString& code,
                     const QString& description, QString& reason, bool& refused) {
    procedure_call call(QStringLiteral("sp_static_data_code_add"));
    call.in_group_one()
        .integer(kind, QStringLiteral("@code_number"))
        .text(code, QStringLiteral("@code"))
        .text(description, QStringLiteral("@description"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    result_set outputs;
    try {
        // Errors arrive as exceptions. They are caught here so the caller always gets a bool and a
        // reason instead.
        outputs = database.execute(call);
    } catch (const std::exception& error) {
        // refused is false for a failed call, which tells a failed call apart from a code the
        // server turned down.
        refused = false;
        reason = QStringLiteral("Unable to add code.\r\nReason: ") + QString::fromUtf8(error.what());
        return false;
    }
    const QString result =
        outputs.empty() ? QString() : outputs.value(0, QStringLiteral("str_result")).toString();
    // A non-empty str_result is treated as the server's refusal message, while an empty result, or
    // no output rows at all, counts as success.
    refused = !result.isEmpty();
    reason = result;
    return !refused;
}

bool transfer_patients(gateway_connection& database, int from_user_id, int dest_user_id,
                       QString& reason) {
    procedure_call call(QStringLiteral("sp_user_transfer_patient"));
    call.in_group_one()
        .integer(from_user_id, QStringLiteral("@from_user_id"))
        .integer(dest_user_id, QStringLiteral("@dest_user_id"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    // The transfer runs in its own transaction, so a procedure failure is rolled back.
    return in_transaction(database, call,
                          QStringLiteral("Unable to transfer the patients.\r\nReason: "), reason);
}

} // namespace quillchart
