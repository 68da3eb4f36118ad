/*
 * Moves a TUser to and from the server through stored-procedure calls. load_self copies the first
 * row of the self-info procedure into the object. save_self_information sends the contact details
 * first and then, through a follow-up callback, the signature image. Two tables pair column names
 * with member pointers and drive both directions: self_information_fields is used for reading and
 * writing, name_fields only for reading. Failures come back as false plus a reason text, and
 * address_text and initials format the loaded fields for display.
 */
#include "common/user_unit.h"

#include <span>

namespace quillchart {

namespace {

// A text column of the user's row and the field it fills.
struct text_field {
    // Column name in the result row, and also the parameter name after "@" when saving.
    const char* column;
    QString TUser::*field;
};

// The details users keep up themselves, in the order the procedure takes them.
constexpr text_field self_information_fields[] = {
    {"phone", &TUser::phone},
    {"fax", &TUser::fax},
    {"addr_street_number", &TUser::addr_street_number},
    {"addr_apt", &TUser::addr_apt},
    {"addr_city", &TUser::addr_city},
    {"addr_state", &TUser::addr_state},
    {"addr_postal_code", &TUser::addr_postal_code},
    {"e_mail", &TUser::e_mail},
    {"dea", &TUser::dea},
};

constexpr text_field name_fields[] = {
    {"first_name", &TUser::first_name},
    {"middle_name", &TUser::middle_name},
    {"last_name", &TUser::last_name},
};

} // namespace

procedure_call sp_user_get_self_info_call() {
    return procedure_call(QStringLiteral("sp_user_get_self_info"));
}

procedure_call sp_user_set_self_information_call(const TUser& user) {
    procedure_call call(QStringLiteral("sp_user_set_self_information"));
    // Each detail becomes a text parameter named "@" plus its column, e.g. "@phone", sent in the
    // table's order.
    for (const text_field& detail : self_information_fields)
        call.text(user.*detail.field, QLatin1Char('@') + QLatin1String(detail.column));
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
        // An empty result means the connected login has no row; this reason is distinct from the
        // exception path below.
        if (result.empty()) {
            reason = QStringLiteral("user not found in the users table.");
            return false;
        }
        // Only row 0 is read; any further rows are ignored.
        user_id = result.value(0, QStringLiteral("user_id")).toInt();
        user_type = result.value(0, QStringLiteral("user_type")).toInt();
        using fields = std::span<const text_field>;
        // Wrapping both arrays as spans lets one loop fill the names and the self-information
        // fields alike.
        for (fields list : {fields(name_fields), fields(self_information_fields)})
            for (const text_field& text : list)
                this->*text.field = result.value(0, QLatin1String(text.column)).toString();
        signature = result.value(0, QStringLiteral("signature")).toByteArray();
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Cannot get the user information\r\n") + exception_text(error);
        return false;
    }
}

QByteArray TUser::signature_payload() const {
    // The bytes are kept as they are when there is no signature, when ISF is wanted, or when no
    // converter is set; only otherwise are they converted to JPEG.
    if (signature.isEmpty() || save_as_isf || !isf_to_jpeg)
        return signature;
    return isf_to_jpeg(signature);
}

bool TUser::save_self_information(gateway_connection& database, QString& reason) {
    const QString failure = unable_to(QStringLiteral("save the information"));
    reason.clear();
    QByteArray payload;
    try {
        // The converter may throw, so the conversion runs before any statement is sent and its
        // error becomes the save's reason.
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
    // E.g. street "12 Main", apt "4", city "Springfield", state "", postal "12345" gives "12 Main
    // APT 4\r\nSpringfield, 12345".
    QString street = addr_street_number.trimmed();
    if (!addr_apt.trimmed().isEmpty())
        street += QStringLiteral(" APT ") + addr_apt.trimmed();
    QStringList place;
    for (const QString* part : {&addr_city, &addr_state, &addr_postal_code})
        if (!part->trimmed().isEmpty())
            place << part->trimmed();
    // Parts left empty leave no stray separators; an address with no parts is empty.
    QStringList lines;
    // Trimming the street drops the leading blank when only an apartment is given, so "" plus apt
    // "4" becomes "APT 4".
    for (const QString& line : {street.trimmed(), place.join(QStringLiteral(", "))})
        if (!line.isEmpty())
            lines << line;
    return lines.join(QStringLiteral("\r\n"));
}

QString TUser::initials() const {
    QString letters;
    // Empty names are skipped, e.g. "ann", "", "lee" gives "AL".
    for (const QString* name : {&first_name, &middle_name, &last_name})
        if (!name->isEmpty())
            letters += name->at(0);
    return letters.toUpper();
}

} // namespace quillchart
