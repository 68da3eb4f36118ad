#pragma once

// Internal messages: the message record, the inbox's current message, the calls of the
// message procedures and the plain rules of the panels (reply subject, recipient names, the
// alert text). No widgets here.

#include "common/gateway_unit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillchart {

// The kind of a message's body.
namespace msg_body {
inline constexpr int cleared = 0;
inline constexpr int text = 1; // msg_text
inline constexpr int isf = 2;  // handwriting as ISF in msg_image
inline constexpr int jpeg = 3; // handwriting as JPEG in msg_image
} // namespace msg_body

namespace msg_state {
inline constexpr int is_new = 1;
inline constexpr int viewed = 2;
inline constexpr int alerted = 10; // high priority, its alert shown
} // namespace msg_state

// The entries of the priority box, by index.
inline constexpr int msg_priority_normal = 0;
inline constexpr int msg_priority_high = 1;

class TInternal_Msg {
public:
    int msg_id = 0;
    int user_id = 0;        // recipient
    int user_id_sender = 0; // set by the server from the sender's login
    QString msg_subject;
    QString name_sender; // last name + " " + first name
    QString msg_text;
    int ink = msg_body::cleared;
    QByteArray msg_image;
    QDateTime msg_date_time;
    int msg_priority = msg_priority_normal;
    int msg_status = 0;

    void clear_message();

    // Stores the message for user_id through "sp_msg_send;1" and, for a handwritten body,
    // its payload through "sp_msg_send_ink" in the same transaction; both or neither.
    // On success msg_id holds the new key.
    bool send_message(gateway_connection& database, QString& reason);
    // Reads one message of the caller's inbox. "message not found" when there is none.
    bool load_message(gateway_connection& database, int id, QString& reason);
    bool delete_message(gateway_connection& database, QString& reason) const;
    bool set_as_viewed(gateway_connection& database, QString& reason) const;
    bool set_message_status(gateway_connection& database, int status, QString& reason) const;
};

// The inbox of the logged-in user and the message shown in its viewer.
class TInbox {
public:
    int user_id = 0;
    TInternal_Msg current_message;

    // The inbox list: msg_id, name_sender, msg_subject, msg_date_time, msg_status (and
    // msg_priority, ink), newest first.
    bool load_list(gateway_connection& database, result_set& list, QString& reason) const;
};

procedure_call sp_msg_send_call(const TInternal_Msg& message);
procedure_call sp_msg_send_ink_call(int msg_id, const QByteArray& payload);
procedure_call sp_msg_get_detail_call(int msg_id);
procedure_call sp_msg_delete_call(int msg_id);
procedure_call sp_msg_set_as_viewed_call(int msg_id);
procedure_call sp_msg_update_status_call(int msg_id, int status);
procedure_call sp_msg_get_inbox_list_call();
procedure_call sp_msg_check_for_new_msg_call();
procedure_call sp_msg_check_for_new_high_msg_call(const QDateTime& last_alert_time);
// The whole check in one call: the unread count and the high-priority message to alert on,
// which the server marks alerted.
procedure_call sp_msg_check_inbox_call(const QDateTime& last_alert_time);
procedure_call sp_user_select_user_to_send_msg_call();

// The recipient box: user ids (as text) and, at the same positions, display names.
struct recipient_list {
    QStringList user_ids;
    QStringList names;

    // The user id at a position of the box; 0 for none or out of range.
    int user_id_at(int index) const;
    // The position of the first entry with this name; -1 when none matches.
    int index_of_name(const QString& name) const;
};
// Last name + " " + first name, or the login name when that is blank.
QString recipient_display_name(const QString& last_name, const QString& first_name,
                               const QString& login_name);
bool load_recipient_list(gateway_connection& database, recipient_list& list, QString& reason);

// A reply's subject: kept when it starts with exactly "RE:", else "RE: " + subject.
QString reply_subject(const QString& subject);

// "You have an unread high priority message.\r\nFrom: <name>\r\nSubject: <subject>"
QString high_priority_alert_text(const QString& name_sender, const QString& msg_subject);

} // namespace quillchart
