#pragma once

#include "common/gateway_unit.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace quillchart {

// The logged-in user: who they are, their kind, and the details printed on letters and
// prescriptions. admintool uses it as a work record too.
class TUser {
public:
    int user_id = 0;
    QString login_name;
    QString first_name;
    QString middle_name;
    QString last_name;
    int user_type = 0; // 1 Sysadmin, 2 Medical Staff, 4 Office Staff
    QString password;  // in memory only
    QString addr_street_number;
    QString addr_apt;
    QString addr_city;
    QString addr_state;
    QString addr_postal_code;
    QString phone;
    QString fax;
    QString e_mail;
    QString dea;
    QByteArray signature; // handwriting payload as stored (ISF or JPEG)
    bool save_as_isf = true;

    // Turns ISF into the JPEG stored when save_as_isf is off. The ink library supplies it;
    // while it is unset the signature is stored as it is.
    std::function<QByteArray(const QByteArray& isf)> isf_to_jpeg;

    // Reads the connected login's own row. False with "user not found in the users table."
    // when the login has none.
    bool load_self(gateway_connection& database, QString& reason);
    // Saves the contact details and, when there is one, the signature, in one transaction.
    bool save_self_information(gateway_connection& database, QString& reason);

    // The bytes the signature is stored as.
    QByteArray signature_payload() const;
    // Street (+ " APT " + apartment), line break, city, state and postal code.
    QString address_text() const;
    // First letters of the first, middle and last names, upper case.
    QString initials() const;
};

procedure_call sp_user_get_self_info_call();
procedure_call sp_user_set_self_information_call(const TUser& user);
procedure_call sp_user_set_self_information_image_call(const QByteArray& payload);

} // namespace quillchart
