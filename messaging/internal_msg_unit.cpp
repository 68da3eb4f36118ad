/*
 * Carries out the internal-message record's server operations and the small rules the message
 * panels use. Each TInternal_Msg operation builds a procedure_call with one of the sp_*_call
 * builders, runs it on the given gateway_connection and turns a failure into reason with a fixed
 * prefix. load_message fills the record from the single detail row. send_message stores the record
 * and then the handwritten payload under the key that the first call returns. The recipient list
 * keeps ids and names at matching positions, so a combo-box index maps straight to a user id.
 */
#include "messaging/internal_msg_unit.h"

namespace quillchart {

void TInternal_Msg::clear_message() {
    // Every field goes back to its default, so a reused record keeps nothing from an earlier
    // message.
    msg_id = 0;
    user_id = 0;
    user_id_sender = 0;
    msg_subject.clear();
    name_sender.clear();
    msg_text.clear();
    ink = msg_body::cleared;
    msg_image.clear();
    msg_date_time = QDateTime();
    msg_priority = msg_priority_normal;
    msg_status = 0;
}

bool TInternal_Msg::send_message(gateway_connection& database, QString& reason) {
    const bool handwritten = ink == msg_body::isf || ink == msg_body::jpeg;
    result_set outputs;
    const bool sent = database.run_procedure(
        sp_msg_send_call(*this), QStringLiteral("Unable to send the new message.\r\nReason:\r\n"),
        reason,
        [this, handwritten](const result_set& result) -> std::optional<procedure_call> {
            if (!handwritten)
                return std::nullopt;
            return sp_msg_send_ink_call(result.value(0, QStringLiteral("msg_id")).toInt(),
                                        msg_image);
        },
        &outputs);
    // msg_id is read from the outputs only on success; a failed send leaves it unchanged.
    if (sent)
        msg_id = outputs.value(0, QStringLiteral("msg_id")).toInt();
    return sent;
}

bool TInternal_Msg::load_message(gateway_connection& database, int id, QString& reason) {
    result_set rows;
    if (!database.open_query(sp_msg_get_detail_call(id), rows,
                             QStringLiteral("Unable to load the message detail.\r\nReason: "),
                             reason))
        return false;
    // An empty result is not a query failure, so it gets its own reason, and the record is left
    // untouched because clearing comes later.
    if (rows.empty()) {
        reason = QStringLiteral("message not found");
        return false;
    }
    try {
        // Clearing first leaves msg_image empty for a body that is not ink, and no field keeps a
        // value from the previous message.
        clear_message();
        msg_id = rows.value(0, QStringLiteral("msg_id")).toInt();
        user_id = rows.value(0, QStringLiteral("user_id")).toInt();
        msg_date_time = rows.value(0, QStringLiteral("msg_date_time")).toDateTime();
        user_id_sender = rows.value(0, QStringLiteral("user_id_sender")).toInt();
        msg_subject = rows.value(0, QStringLiteral("msg_subject")).toString();
        name_sender = rows.value(0, QStringLiteral("name_sender")).toString();
        msg_text = rows.value(0, QStringLiteral("msg_text")).toString();
        msg_priority = rows.value(0, QStringLiteral("msg_priority")).toInt();
        msg_status = rows.value(0, QStringLiteral("msg_status")).toInt();
        ink = rows.value(0, QStringLiteral("ink")).toInt();
        if (ink == msg_body::isf || ink == msg_body::jpeg)
            msg_image = rows.value(0, QStringLiteral("msg_image")).toByteArray();
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to load the message detail.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
}

bool TInternal_Msg::delete_message(gateway_connection& database, QString& reason) const {
    return database.execute_query(sp_msg_delete_call(msg_id),
                                  QStringLiteral("Unable to delete the msg.\r\nReason: "), reason);
}

bool TInternal_Msg::set_as_viewed(gateway_connection& database, QString& reason) const {
    return database.execute_query(
        sp_msg_set_as_viewed_call(msg_id),
        QStringLiteral("Unable to set the msg status as viewed.\r\nReason: "), reason);
}

bool TInternal_Msg::set_message_status(gateway_connection& database, int status,
                                       QString& reason) const {
    return database.execute_query(sp_msg_update_status_call(msg_id, status),
                                  QStringLiteral("Unable to set the message status.\r\nReason: "),
                                  reason);
}

bool TInbox::load_list(gateway_connection& database, result_set& list, QString& reason) const {
    return database.open_query(sp_msg_get_inbox_list_call(), list,
                               QStringLiteral("Unable to refresh the Inbox.\r\nReason: \r\n"),
                               reason);
}

procedure_call sp_msg_send_call(const TInternal_Msg& message) {
    // Named parameters; msg_id and str_result come back as outputs, and msg_id is the new key that
    // send_message reads.
    return std::move(procedure_call(QStringLiteral("sp_msg_send"))
                         .in_group_one()
                         .integer(message.user_id, QStringLiteral("@user_id"))
                         .text(message.name_sender, QStringLiteral("@name_sender"))
                         .text(message.msg_subject, QStringLiteral("@msg_subject"))
                         .text(message.msg_text, QStringLiteral("@msg_text"))
                         .integer(message.msg_priority, QStringLiteral("@msg_priority"))
                         .integer(message.msg_status, QStringLiteral("@msg_status"))
                         .integer(message.ink, QStringLiteral("@ink"))
                         .output(QStringLiteral("@msg_id"), sql_type::integer)
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_msg_send_ink_call(int msg_id, const QByteArray& payload) {
    // Positional parameters: the key of the message the payload belongs to, then the payload
    // bytes.
    return std::move(
        procedure_call(QStringLiteral("sp_msg_send_ink")).integer(msg_id).bytes(payload));
}

procedure_call sp_msg_get_detail_call(int msg_id) {
    return std::move(procedure_call(QStringLiteral("sp_msg_get_detail"))
                         .in_group_one()
                         .integer(msg_id, QStringLiteral("@msg_id")));
}

procedure_call sp_msg_delete_call(int msg_id) {
    return std::move(procedure_call(QStringLiteral("sp_msg_delete")).integer(msg_id));
}

procedure_call sp_msg_set_as_viewed_call(int msg_id) {
    return std::move(procedure_call(QStringLiteral("sp_msg_set_as_viewed")).integer(msg_id));
}

procedure_call sp_msg_update_status_call(int msg_id, int status) {
    return std::move(
        procedure_call(QStringLiteral("sp_msg_update_status")).integer(msg_id).integer(status));
}

procedure_call sp_msg_get_inbox_list_call() {
    return procedure_call(QStringLiteral("sp_msg_get_inbox_list"));
}

procedure_call sp_msg_check_for_new_msg_call() {
    return procedure_call(QStringLiteral("sp_msg_check_for_new_msg"));
}

procedure_call sp_msg_check_for_new_high_msg_call(const QDateTime& last_alert_time) {
    return std::move(
        procedure_call(QStringLiteral("sp_msg_check_for_new_high_msg")).date_time(last_alert_time));
}

procedure_call sp_msg_check_inbox_call(const QDateTime& last_alert_time) {
    // A single positional date-time; check_messages passes the time of the last alert it received,
    // which is a null QDateTime before any alert.
    return std::move(
        procedure_call(QStringLiteral("sp_msg_check_inbox")).date_time(last_alert_time));
}

procedure_call sp_user_select_user_to_send_msg_call() {
    return std::move(
        procedure_call(QStringLiteral("sp_user_select_user_to_send_msg")).in_group_one());
}

int recipient_list::user_id_at(int index) const {
    // Bounds are tested first, so -1 (no selection) or 7 in a list of 3 gives 0 and never an
    // out-of-range access.
    if (index < 0 || index >= user_ids.size())
        return 0;
    return user_ids.at(index).toInt();
}

int recipient_list::index_of_name(const QString& name) const {
    // indexOf returns the first match, so two recipients with the same display name resolve to the
    // earlier one.
    return int(names.indexOf(name));
}

QString recipient_display_name(const QString& last_name, const QString& first_name,
                               const QString& login_name) {
    // With both names empty the joined string is a single space, which trims to empty, so "", "",
    // "nurse1" gives "nurse1"; "Smith", "" gives "Smith " and keeps its trailing space.
    const QString name = last_name + QLatin1Char(' ') + first_name;
    return name.trimmed().isEmpty() ? login_name : name;
}

bool load_recipient_list(gateway_connection& database, recipient_list& list, QString& reason) {
    // The list is emptied before the query, so on failure the caller sees an empty list instead of
    // the previous one.
    list = {};
    result_set rows;
    if (!database.open_query(
            sp_user_select_user_to_send_msg_call(), rows,
            QStringLiteral("Unable to read the users list to send message.\r\nReason: "), reason))
        return false;
    for (int row = 0; row < rows.row_count(); ++row) {
        // Ids are stored as text beside the names; user_id_at converts them back.
        list.user_ids << QString::number(rows.value(row, QStringLiteral("user_id")).toInt());
        list.names << recipient_display_name(
            rows.value(row, QStringLiteral("last_name")).toString(),
            rows.value(row, QStringLiteral("first_name")).toString(),
            rows.value(row, QStringLiteral("login_name")).toString());
    }
    return true;
}

QString reply_subject(const QString& subject) {
    // The test is case-sensitive and does not need a space: "RE:x" and "RE: x" stay as they are,
    // while "Re: x" becomes "RE: Re: x".
    if (subject.startsWith(QLatin1String("RE:"), Qt::CaseSensitive))
        return subject;
    return QStringLiteral("RE: ") + subject;
}

QString high_priority_alert_text(const QString& name_sender, const QString& msg_subject) {
    return QStringLiteral("You have an unread high priority message.\r\nFrom: ") + name_sender +
           QStringLiteral("\r\nSubject: ") + msg_subject;
}

} // namespace quillchart
