#include "common/user_unit.h"

namespace quillchart {

procedure_call sp_user_get_self_info_call() {
    return procedure_call(QStringLiteral("sp_user_get_self_info"));
}

procedure_call sp_user_set_self_information_call(const TUser& user) {
    procedure_call call(QStringLiteral("sp_user_set_self_information"));
    call.text(user.phone, QStringLiteral("@phone"))
        .text(user.fax, QStringLiteral("@fax"))
        .text(user.addr_street_number, QStringLiteral("@addr_street_number"))
        .text(user.addr_apt, QStringLiteral("@addr_apt"))
        .text(user.addr_city, QStringLiteral("@addr_city"))
        .text(user.addr_state, QStringLiteral("@addr_state"))
        .text(user.addr_postal_code, QStringLiteral("@addr_postal_code"))
        .text(user.e_mail, QStringLiteral("@e_mail"))
        .text(user.dea, QStringLiteral("@dea"));
    return call;
}

procedure_call sp_user_set_self_information_image_call(const QByteArray& payload) {
    return std::move(
        procedure_call(QStringLiteral("sp_user_set_self_information_image")).bytes(payload));
}

bool TUser::load_self(gateway_connection& database, QString& reason) {
    reason.clear();
    try {
        const result_set result = database.execute(sp_user_get_self_info_call());
        if (result.empty()) {
            reason = QStringLiteral("user not found in the users table.");
            return false;
        }
        const auto text = [&result](const char* column) {
            return result.value(0, QString::fromLatin1(column)).toString();
        };
        user_id = result.value(0, QStringLiteral("user_id")).toInt();
        user_type = result.value(0, QStringLiteral("user_type")).toInt();
        first_name = text("first_name");
        middle_name = text("middle_name");
        last_name = text("last_name");
        addr_street_number = text("addr_street_number");
        addr_apt = text("addr_apt");
        addr_city = text("addr_city");
        addr_state = text("addr_state");
        addr_postal_code = text("addr_postal_code");
        phone = text("phone");
        fax = text("fax");
        e_mail = text("e_mail");
        dea = text("dea");
        signature = result.value(0, QStringLiteral("signature")).toByteArray();
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Cannot get the user information\r\n") + exception_text(error);
        return false;
    }
}

QByteArray TUser::signature_payload() const {
    if (signature.isEmpty() || save_as_isf || !isf_to_jpeg)
        return signature;
    return isf_to_jpeg(signature);
}

bool TUser::save_self_information(gateway_connection& database, QString& reason) {
    const QString failure = unable_to(QStringLiteral("save the information"));
    reason.clear();
    QByteArray payload;
    try {
        payload = signature_payload();
    } catch (const std::exception& error) {
        reason = failure + exception_text(error);
        return false;
    }
    // Without a signature no image statement is sent, so a stored one stays.
    const auto image_statement = [&payload](const result_set&) -> std::optional<procedure_call> {
        if (payload.isEmpty())
            return std::nullopt;
        return sp_user_set_self_information_image_call(payload);
    };
    return database.run_procedure(sp_user_set_self_information_call(*this), failure, reason,
                                  image_statement);
}

QString TUser::address_text() const {
    QString street = addr_street_number;
    if (!addr_apt.isEmpty())
        street += QStringLiteral(" APT ") + addr_apt;
    return street + QStringLiteral("\r\n") + addr_city + QStringLiteral(", ") + addr_state +
           QStringLiteral(", ") + addr_postal_code;
}

QString TUser::initials() const {
    QString letters;
    for (const QString* name : {&first_name, &middle_name, &last_name})
        if (!name->isEmpty())
            letters += name->at(0);
    return letters.toUpper();
}

} // namespace quillchart
