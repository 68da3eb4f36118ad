/*
 * Tests the mail sender against a local SMTP server process, and tests the contact picker's text
 * helpers. Each mail test builds the same referral message and points send_mail at the sink's port
 * on 127.0.0.1. It then reads back what the sink stored: JSON objects holding the envelope sender,
 * the envelope recipients, an optional login and the raw content. Failures are checked through the
 * reason text that send_mail fills in and through the sink holding no message. The last test
 * covers recipients_text, append_recipients, contact_categories::letters and blank_empty_phone
 * without a server.
 */
#include "letters/contact_unit.h"
#include "letters/mail_unit.h"
#include "smtp_sink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace quillchart {
namespace {

// The non-ASCII subject and body text, plus an empty body line, make every test cover the encoded
// subject and a blank line inside the body.
mail_message referral() {
    mail_message message;
    message.from_address = QStringLiteral("s.smith@clinic.example");
    message.from_name = QStringLiteral("Sarah Smith");
    message.subject = QStringLiteral("Referral: Ørsted, Anna");
    message.body_lines = {QStringLiteral("Dear colleague,"), QString(),
                          QStringLiteral("Céphalées matinales — Пациент."),
                          QStringLiteral("Regards")};
    return message;
}

QString decoded_body(const QString& content) {
    // section with only a start index keeps everything after the first blank line, which ends the
    // headers, so any later blank lines stay in the body text.
    const QString body = content.section(QStringLiteral("\r\n\r\n"), 1);
    // The body is expected as base64 of UTF-8 bytes; the decoder skips the line breaks that wrap
    // base64 text, so a wrapped body still decodes whole.
    return QString::fromUtf8(QByteArray::fromBase64(body.toLatin1()));
}

TEST(mail, sends_headers_recipients_and_body_to_the_local_server) {
    smtp_sink server;
    mail_message message = referral();
    // The input has display names, a missing space before '<' and a "; " separator; the expected
    // To header keeps only the bare addresses.
    message.to = QStringLiteral("Dr. Ada Lee<ada.lee@consult.example>; bob@lab.example");
    message.cc = QStringLiteral("Front Desk <desk@clinic.example>");
    QString reason;
    ASSERT_TRUE(send_mail({QStringLiteral("127.0.0.1"), server.port()}, message, reason))
        << reason.toStdString();
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const QJsonObject mail = received.front();
    EXPECT_EQ(mail[QStringLiteral("from")].toString(), QStringLiteral("s.smith@clinic.example"));
    // Envelope recipients are expected as the To addresses followed by the Cc addresses, in order,
    // without display names.
    EXPECT_EQ(mail[QStringLiteral("to")].toArray(),
              QJsonArray({QStringLiteral("ada.lee@consult.example"), QStringLiteral("bob@lab.example"),
                          QStringLiteral("desk@clinic.example")}));
    const QString content = mail[QStringLiteral("content")].toString();
    // The sender's display name is expected in quotes, while the recipients' names are dropped.
    EXPECT_TRUE(content.contains(QStringLiteral("From: \"Sarah Smith\" <s.smith@clinic.example>\r\n")));
    EXPECT_TRUE(content.contains(QStringLiteral("To: <ada.lee@consult.example>, <bob@lab.example>\r\n")));
    EXPECT_TRUE(content.contains(QStringLiteral("Cc: <desk@clinic.example>\r\n")));
    EXPECT_TRUE(content.contains(QStringLiteral("X-Mailer: QUILLCHART Application (Corvane Inc.)\r\n")));
    // A subject with non-ASCII text is expected as a single base64 encoded word built from its
    // UTF-8 bytes.
    EXPECT_TRUE(content.contains(
        QStringLiteral("Subject: =?utf-8?B?") +
        QString::fromLatin1(QStringLiteral("Referral: Ørsted, Anna").toUtf8().toBase64())));
    // Lines are expected joined with CRLF, so the empty second line becomes a blank line inside
    // the body.
    EXPECT_EQ(decoded_body(content), message.body_lines.join(QStringLiteral("\r\n")));
}

TEST(mail, a_cc_alone_is_enough_and_header_breaks_cannot_add_headers) {
    smtp_sink server;
    mail_message message = referral();
    // There is no To at all: a Cc address alone must be accepted, and it becomes the only envelope
    // recipient.
    message.cc = QStringLiteral("only@cc.example");
    // A CRLF in the subject would start a new header line if it were written out as is.
    message.subject = QStringLiteral("Results\r\nBcc: spy@evil.example");
    QString reason;
    ASSERT_TRUE(send_mail({QStringLiteral("127.0.0.1"), server.port()}, message, reason))
        << reason.toStdString();
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front()[QStringLiteral("to")].toArray(), QJsonArray({QStringLiteral("only@cc.example")}));
    const QString content = received.front()[QStringLiteral("content")].toString();
    EXPECT_FALSE(content.contains(QStringLiteral("\r\nBcc:")));
    // The line break is expected to become a single space, and a plain ASCII subject is expected
    // to stay unencoded.
    EXPECT_TRUE(content.contains(QStringLiteral("Subject: Results Bcc: spy@evil.example\r\n")));
}

TEST(mail, logs_in_when_the_server_asks_and_says_when_the_login_is_refused) {
    // A sink started with a user name and password expects the client to log in.
    smtp_sink server({QStringLiteral("clinic"), QStringLiteral("s3cret")});
    mail_message message = referral();
    message.to = QStringLiteral("ada.lee@consult.example");
    QString reason;
    EXPECT_FALSE(send_mail({QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("clinic"),
                            QStringLiteral("wrong")},
                           message, reason));
    // The refusal must come before any message is stored, so the sink keeps nothing.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("The mail server refused the user name or password.")))
        << reason.toStdString();
    EXPECT_TRUE(server.received().empty());

    // The same reason string is reused, so only the return value shows success here.
    ASSERT_TRUE(send_mail({QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("clinic"),
                           QStringLiteral("s3cret")},
                          message, reason))
        << reason.toStdString();
    ASSERT_EQ(server.received().size(), 1u);
    // The sink records the user name it accepted.
    EXPECT_EQ(server.received().front()[QStringLiteral("login")].toString(), QStringLiteral("clinic"));
}

TEST(mail, refusals_and_unreachable_servers_give_clear_reasons) {
    smtp_sink server;
    mail_message message = referral();
    QString reason;

    // The test expects the sink to refuse this particular recipient address.
    message.to = QStringLiteral("nobody@refused.example");
    EXPECT_FALSE(send_mail({QStringLiteral("127.0.0.1"), server.port()}, message, reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("The mail server refused a recipient address.")))
        << reason.toStdString();

    // Text inside angle brackets that is not an address is refused before any connection is made,
    // and the reason quotes the whole entry.
    message.to = QStringLiteral("Ada <not an address>");
    EXPECT_FALSE(send_mail({QStringLiteral("127.0.0.1"), server.port()}, message, reason));
    EXPECT_EQ(reason, QStringLiteral("\"Ada <not an address>\" is not an e-mail address."));

    // Only separators and spaces: no recipient remains after splitting, and this case has its own
    // reason.
    message.to = QStringLiteral("  ;  ");
    EXPECT_FALSE(send_mail({QStringLiteral("127.0.0.1"), server.port()}, message, reason));
    EXPECT_EQ(reason, QStringLiteral("Please enter the destination address."));
    // None of the three attempts above may have stored a message.
    EXPECT_TRUE(server.received().empty());

    // A port nobody listens on.
    int closed_port = 0;
    {
        // Port 0 lets the system pick a free port; leaving the block closes the listener, so that
        // port is expected to refuse connections.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed_port = probe.serverPort();
    }
    message.to = QStringLiteral("ada.lee@consult.example");
    EXPECT_FALSE(send_mail({QStringLiteral("127.0.0.1"), closed_port}, message, reason));
    // The reason is expected to name both the host and the port.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Cannot connect to the mail server 127.0.0.1:%1.")
                                      .arg(closed_port)))
        << reason.toStdString();

    // A server that accepts the connection and never answers.
    QTcpServer silent;
    // This listener never reads or writes, so the client's connection opens but no greeting ever
    // arrives.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    smtp_settings settings{QStringLiteral("127.0.0.1"), silent.serverPort()};
    // This bounds the whole attempt to 1500 ms so the test finishes quickly.
    settings.total_timeout_ms = 1500;
    EXPECT_FALSE(send_mail(settings, message, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("did not answer in time"))) << reason.toStdString();
}

TEST(contacts, picker_texts) {
    // The contact without an address is skipped, the padded address is trimmed, and entries are
    // joined by ';' with no space before '<'.
    EXPECT_EQ(recipients_text({{QStringLiteral("Ada Lee"), QStringLiteral("ada@x.example")},
                               {QStringLiteral("No Mail"), QString()},
                               {QStringLiteral("Bob"), QStringLiteral(" bob@y.example ")}}),
              QStringLiteral("Ada Lee<ada@x.example>;Bob<bob@y.example>"));
    EXPECT_EQ(append_recipients(QString(), QStringLiteral("a<a@b.c>")), QStringLiteral("a<a@b.c>"));
    // A non-empty field gets a ';' between its old text and the new recipients.
    EXPECT_EQ(append_recipients(QStringLiteral("x@y.z"), QStringLiteral("a<a@b.c>")),
              QStringLiteral("x@y.z;a<a@b.c>"));
    contact_categories pharmacy_and_lab;
    pharmacy_and_lab.lab = true;
    pharmacy_and_lab.pharmacy = true;
    // Setting two flags gives two letters, expected as "AL".
    EXPECT_EQ(pharmacy_and_lab.letters(), QStringLiteral("AL"));
    // An unfilled phone mask, with or without its extension part, counts as no number, while a
    // filled-in number is kept as typed.
    EXPECT_EQ(blank_empty_phone(QStringLiteral("(   )   -     ext      ")), QString());
    EXPECT_EQ(blank_empty_phone(QStringLiteral("(   )   -    ")), QString());
    EXPECT_EQ(blank_empty_phone(QStringLiteral("(555)123-4567")), QStringLiteral("(555)123-4567"));
}

} // namespace
} // namespace quillchart
