#pragma once

#include "common/gateway_unit.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace quillchart {

// The SCRAM-SHA-256 verifier of a password as the server stores it
// ("SCRAM-SHA-256$<iterations>:<salt>$<stored key>:<server key>"). Logins and passwords are
// sent to the server only in this form, so the clear password never reaches a statement or
// a log. An empty salt draws 16 random bytes.
QString scram_sha256_verifier(const QString& password, QByteArray salt = {},
                              int iterations = 4096);

// The user record of the administration window: one user of the system and, while a login
// is added or its password changed, that password.
struct TAdmin_user {
    int user_id = 0;
    QString login_name;
    QString first_name;
    QString middle_name;
    QString last_name;
    int user_type = 0; // 1, 2 or 4
    QString description;
    QString password;

    void clear() { *this = TAdmin_user(); }

    // Each a transaction of its own; false with the failure's message in reason.
    bool add_user(gateway_connection& database, QString& reason) const;
    bool update_user(gateway_connection& database, QString& reason) const;
    bool delete_user(gateway_connection& database, QString& reason) const;
    // Outside any transaction; the password travels as its verifier.
    bool add_login(gateway_connection& database, QString& reason) const;
    bool delete_login(gateway_connection& database, QString& reason) const;
    bool set_login_password(gateway_connection& database, QString& reason) const;
};

// One login's permits, in the order of the permits window.
inline constexpr int permit_count = 29;
extern const std::array<const char*, permit_count> permit_parameter_names;

struct TPermits {
    QString login_name;
    std::array<bool, permit_count> flags{};

    // A flag is set when the server reports exactly 1.
    bool load_permits(gateway_connection& database, QString& reason);
    bool save_permits(gateway_connection& database, QString& reason) const;
};

// Position of the "Type of User" list for a user kind, and back; -1 and 0 outside.
int user_type_position(int user_type);
int user_type_at(int position);

// The checks of the user window's fields, after trimming; an empty text when they pass.
QString user_fields_refusal(const QString& login_name, int type_position);

procedure_call sp_user_get_login_list_call();
procedure_call sp_user_get_list_for_admin_call();
procedure_call sp_user_load_list_of_user_type_call();
procedure_call sp_logs_select_by_login_name_call(const QString& login, const QDate& day);
procedure_call sp_logs_select_by_patient_file_id_call(const QString& file_id);
procedure_call sp_static_data_code_select_list_call(int kind);
procedure_call sp_static_data_code_del_call(int kind, const QString& code);

// Adds a code; a non-empty "@str_result" is the reason (shown as information).
bool add_static_code(gateway_connection& database, int kind, const QString& code,
                     const QString& description, QString& reason, bool& refused);
// Moves every patient of one doctor to another, in one transaction.
bool transfer_patients(gateway_connection& database, int from_user_id, int dest_user_id,
                       QString& reason);

} // namespace quillchart
