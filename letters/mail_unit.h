#pragma once

#include <QString>
#include <QStringList>

// E-mail through an SMTP server with libcurl: STARTTLS whenever the server offers it,
// SMTP authentication when a user name is set. Nothing is sent anywhere but the configured
// server.

namespace quillchart {

struct smtp_settings {
    QString host;
    int port = 25;
    QString user_name; // empty: no authentication
    QString password;  // in clear in memory only
    int connect_timeout_ms = 5000;
    int total_timeout_ms = 60000;
};

struct mail_message {
    QString from_address;
    QString from_name;
    QString to;  // "Name<a@b.org>;c@d.org"
    QString cc;
    QString subject;
    QStringList body_lines;
};

inline const QString mail_agent = QStringLiteral("QUILLCHART Application (Corvane Inc.)");

// The addresses of a To or Cc field: entries separated by ";" or ",", each a bare address or
// name + "<" + address + ">". False with the reason for an entry that is not an address.
bool parse_address_list(const QString& field, QStringList& addresses, QString& reason);

// The whole message as sent: headers, then the body as UTF-8 in base64, CR LF line ends.
QByteArray message_text(const mail_message& message, const QStringList& to,
                        const QStringList& cc);

// Sends the message; false with a reason worded for the user (refused login, no answer in
// time, unreachable server, refused or bad address).
bool send_mail(const smtp_settings& settings, const mail_message& message, QString& reason);

} // namespace quillchart
