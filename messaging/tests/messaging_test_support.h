#pragma once

// What the message tests share on top of the patient tests' helpers: sending as one login,
// and the binary payload every handwriting test stores.

#include "../../patients/tests/patient_test_support.h"
#include "messaging/internal_msg_unit.h"

namespace quillchart::test {

// Bytes that a text path would spoil: a zero, a quote, a backslash and every other value.
inline QByteArray awkward_payload(int size = 4096) {
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 37 + 11) % 256));
    bytes[0] = '\0';
    bytes[1] = '\'';
    bytes[2] = '\\';
    return bytes;
}

// Sends a typed message; throws when the server refuses.
inline int send_text(gateway_connection& sender, int recipient, const QString& subject,
                     int priority = msg_priority_normal,
                     const QString& body = QStringLiteral("Hi")) {
    TInternal_Msg message;
    message.user_id = recipient;
    message.msg_subject = subject;
    message.msg_text = body;
    message.msg_priority = priority;
    message.msg_status = msg_state::is_new;
    message.ink = msg_body::text;
    QString reason;
    if (!message.send_message(sender, reason))
        throw std::runtime_error("send failed: " + reason.toStdString());
    return message.msg_id;
}

inline QString message_count(int recipient) {
    return server_value(
        QStringLiteral(
            "SELECT count(*) FROM quillchart.table_internal_msg WHERE user_id = $1::integer"),
        {QString::number(recipient)});
}

// An office login of the message tests' own, made afresh once per program: other test
// programs log in as the shared test logins at the same time, which would spoil counts of
// their audit rows and messages.
inline const testing::TestLogin& message_office_login() {
    static const testing::TestLogin login = [] {
        const testing::TestLogin made{QStringLiteral("qc_msg_office"),
                                      QStringLiteral("Pw-") + unique_word(12)};
        auto database = superuser();
        database->query(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = $1"),
                        {made.login});
        database->execute(
            QStringLiteral("DROP ROLE IF EXISTS %1").arg(database->quote_identifier(made.login)));
        server::add_user(*database,
                         {made.login, server::UserKind::office_staff, QStringLiteral("Front"),
                          QStringLiteral("Desk"), made.password});
        return made;
    }();
    return login;
}

inline QString logged_in_rows(const QString& login) {
    return server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_logs "
                                       "WHERE log_info = 'user logged in' AND login_name = $1"),
                        {login});
}

// The id of the backend a connection talks to.
inline int backend_pid(gateway_connection& connection) {
    return connection.execute(procedure_call(QStringLiteral("pg_backend_pid"))).value(0, 0).toInt();
}

} // namespace quillchart::test
