/*
 * Builds plain-text mail and sends it over SMTP with libcurl. send_mail checks the To and Cc
 * fields with parse_address_list, then the sender and the server, and only then creates a libcurl
 * handle. message_text assembles the headers and a base64 body into one buffer, which read_upload
 * streams to the server. libcurl holds pointers to the local upload state, recipient list and
 * error buffer until the transfer ends. Login is set only when a user name is given, and then TLS
 * is required unless the server is the local machine; any libcurl failure is reworded for the user
 * by curl_failure_text.
 */
#include "letters/mail_unit.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace quillchart {

namespace {

// Owning handles of libcurl.
struct curl_easy_deleter {
    // Lets unique_ptr release the easy handle with curl_easy_cleanup on every return path of
    // send_mail.
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using curl_easy = std::unique_ptr<CURL, curl_easy_deleter>;
struct curl_list_deleter {
    // Frees every node of the recipient list through its head.
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using curl_list = std::unique_ptr<curl_slist, curl_list_deleter>;

// curl_global_init must run before any easy handle is made, and only once per process; call_once
// keeps that true even when several threads send mail.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Accepts only a bare local@domain address of at most 254 characters; names, angle brackets,
// spaces and a leading or trailing dot in the domain fail, so a passing address can be bracketed
// into SMTP commands and headers unchanged.
bool is_plain_address(const QString& address) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*$)"));
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

// A header value on one line: line breaks would start headers of their own.
QString one_line(const QString& text) {
    QString out = text;
    // Runs of CR, LF and tab become one space, so "a\r\nBcc: x" turns into "a Bcc: x" inside the
    // one header.
    out.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
    return out.trimmed();
}

// RFC 2047 for text that is not plain ASCII.
QByteArray encoded_header_text(const QString& text) {
    const QString line = one_line(text);
    // Only characters from space up to 0x7E pass as they are; a control character or anything
    // above turns the whole line into one UTF-8 base64 encoded word, e.g. a subject with "é" goes
    // out as =?utf-8?B?...?=.
    bool ascii = true;
    for (const QChar c : line)
        ascii = ascii && c.unicode() < 0x7F && c.unicode() >= 0x20;
    if (ascii)
        return line.toLatin1();
    return "=?utf-8?B?" + line.toUtf8().toBase64() + "?=";
}

QByteArray mailbox(const QString& name, const QString& address) {
    // A name that is empty after flattening gives the bare <address> form.
    if (one_line(name).isEmpty())
        return "<" + address.toLatin1() + ">";
    QString quoted = one_line(name);
    // Backslashes are escaped before quotes, so the backslash added in front of a quote is not
    // doubled again.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    bool ascii = true;
    for (const QChar c : quoted)
        ascii = ascii && c.unicode() < 0x7F;
    // A non-ASCII name is encoded from the original text, not the escaped copy, because an encoded
    // word needs no quoting.
    return (ascii ? "\"" + quoted.toLatin1() + "\"" : encoded_header_text(name)) + " <" +
           address.toLatin1() + ">";
}

// Only "localhost" in any letter case, or an IP literal in the loopback range, counts; any other
// host name leaves QHostAddress null and gives false, even if it resolves to this machine.
bool is_loopback_host(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

struct upload_state {
    QByteArray data;
    qsizetype position = 0;
};

// Read callback: copies at most size*count bytes from the current position and returns 0 once
// everything has been taken, which ends the upload; e.g. 1000 bytes with 640 bytes of room give
// 640, then 360, then 0.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* state = static_cast<upload_state*>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = state->data.size() - state->position;
    const qsizetype n = std::min(room, left);
    if (n > 0)
        std::memcpy(buffer, state->data.constData() + state->position, size_t(n));
    state->position += n;
    return size_t(n);
}

// detail is the text of libcurl's error buffer, added in parentheses when it is not empty; the
// server appears as host:port.
QString curl_failure_text(CURLcode code, const char* detail, const smtp_settings& settings) {
    const QString server = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
    const QString more = detail && *detail ? QStringLiteral(" (%1)").arg(QString::fromUtf8(detail).trimmed())
                                           : QString();
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("The mail server refused the user name or password.") + more;
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The mail server %1 did not answer in time.").arg(server) + more;
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Cannot connect to the mail server %1.").arg(server) + more;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The mail server %1 is not known.").arg(settings.host) + more;
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("The mail server %1 does not offer an encrypted connection, which "
                              "a password needs.")
                   .arg(server) +
               more;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // A send or receive error is put down to a recipient or to the sender by whether libcurl's
        // detail names the RCPT or the MAIL command.
        if (detail && QByteArray(detail).contains("RCPT"))
            return QStringLiteral("The mail server refused a recipient address.") + more;
        if (detail && QByteArray(detail).contains("MAIL"))
            return QStringLiteral("The mail server refused the sender address.") + more;
        return QStringLiteral("The mail server ended the conversation.") + more;
    default:
        return QString::fromUtf8(curl_easy_strerror(code)) + more;
    }
}

} // namespace

bool parse_address_list(const QString& field, QStringList& addresses, QString& reason) {
    // Cleared first, so after a false return addresses holds only the entries accepted before the
    // bad one; reason is written only on failure.
    addresses.clear();
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    for (const QString& raw : field.split(separators, Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        QString address = entry;
        const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
        if (open >= 0) {
            if (!entry.endsWith(QLatin1Char('>'))) {
                reason = QStringLiteral("\"%1\" is not an e-mail address.").arg(entry);
                return false;
            }
            address = entry.mid(open + 1, entry.size() - open - 2).trimmed();
        }
        if (!is_plain_address(address)) {
            reason = QStringLiteral("\"%1\" is not an e-mail address.").arg(entry);
            return false;
        }
        addresses << address;
    }
    return true;
}

QByteArray message_text(const mail_message& message, const QStringList& to, const QStringList& cc) {
    // Recipients go into the headers as bare bracketed addresses, so display names typed into To
    // or Cc are not carried over.
    auto joined = [](const QStringList& list) {
        QByteArrayList parts;
        for (const QString& address : list)
            parts << "<" + address.toLatin1() + ">";
        return parts.join(", ");
    };
    QByteArray out;
    const QString domain = message.from_address.section(QLatin1Char('@'), 1);
    const QDateTime now = QDateTime::currentDateTime();
    // Offset from UTC in minutes, written as ±hhmm: -300 becomes "-0500" and 330 becomes "+0530".
    const int offset = now.offsetFromUtc() / 60;
    const QByteArray zone = QStringLiteral("%1%2%3")
                                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                                .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
                                .toLatin1();
    // The C locale keeps day and month names in English whatever the user's locale is.
    out += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() + zone + "\r\n";
    out += "From: " + mailbox(message.from_name, message.from_address) + "\r\n";
    if (!to.isEmpty())
        out += "To: " + joined(to) + "\r\n";
    if (!cc.isEmpty())
        out += "Cc: " + joined(cc) + "\r\n";
    out += "Subject: " + encoded_header_text(message.subject) + "\r\n";
    // A fresh UUID at the sender's domain, or at a fixed name when the from address has no '@'.
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
           (domain.isEmpty() ? QByteArray("quillchart") : domain.toLatin1()) + ">\r\n";
    out += "X-Mailer: " + mail_agent.toLatin1() + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "\r\n";
    // Lines are joined with CR LF before encoding, and the base64 text is cut into lines of 76
    // characters: 200 characters give lines of 76, 76 and 48.
    const QByteArray body = message.body_lines.join(QStringLiteral("\r\n")).toUtf8().toBase64();
    for (qsizetype i = 0; i < body.size(); i += 76)
        out += body.mid(i, 76) + "\r\n";
    return out;
}

bool send_mail(const smtp_settings& settings, const mail_message& message, QString& reason) {
    QStringList to;
    QStringList cc;
    // Cc is parsed only when To parses, so reason names the first bad entry.
    if (!parse_address_list(message.to, to, reason) || !parse_address_list(message.cc, cc, reason))
        return false;
    if (to.isEmpty() && cc.isEmpty()) {
        reason = QStringLiteral("Please enter the destination address.");
        return false;
    }
    if (!is_plain_address(message.from_address)) {
        reason = QStringLiteral("The sender address \"%1\" is not an e-mail address; set it in "
                                "the user's information.")
                     .arg(message.from_address);
        return false;
    }
    // Checked before libcurl is touched, so a setup problem gets its own wording instead of a
    // connection error.
    if (settings.host.trimmed().isEmpty() || settings.port <= 0 || settings.port > 65535) {
        reason = QStringLiteral("Set the outgoing mail server and port first.");
        return false;
    }
    static const QRegularExpression host_pattern(QStringLiteral("^[A-Za-z0-9.:-]+$"));
    if (!host_pattern.match(settings.host.trimmed()).hasMatch()) {
        reason = QStringLiteral("\"%1\" is not a mail server name.").arg(settings.host);
        return false;
    }

    global_init_once();
    curl_easy handle(curl_easy_init());
    if (!handle) {
        reason = QStringLiteral("The mail library could not start.");
        return false;
    }
    CURL* curl = handle.get();
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(settings.host.trimmed()).arg(settings.port).toLatin1();
    const QByteArray from = "<" + message.from_address.toLatin1() + ">";
    curl_list recipients;
    for (const QString& address : to + cc) {
        const QByteArray bracketed = "<" + address.toLatin1() + ">";
        // curl_slist_append returns the head of the list, or null on failure; in that case
        // recipients still owns the old list and frees it.
        curl_slist* grown = curl_slist_append(recipients.get(), bracketed.constData());
        if (!grown) {
            reason = QStringLiteral("Out of memory.");
            return false;
        }
        (void)recipients.release();
        recipients.reset(grown);
    }
    // upload, error_buffer and recipients are handed to libcurl by pointer, so they stay alive in
    // this scope until curl_easy_perform returns.
    upload_state upload{message_text(message, to, cc), 0};
    char error_buffer[CURL_ERROR_SIZE] = {};
    const QByteArray user = settings.user_name.toUtf8();
    const QByteArray password = settings.password.toUtf8();

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only SMTP, never another protocol, and no following of anything.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connect_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings.total_timeout_ms));
    // STARTTLS whenever offered; a password never travels in clear beyond this machine.
    const bool needs_tls = !settings.user_name.isEmpty() && !is_loopback_host(settings.host.trimmed());
    // With a user name and a remote server, TLS is required and the transfer fails with
    // CURLE_USE_SSL_FAILED when STARTTLS is missing; otherwise TLS is used only if the server
    // offers it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, needs_tls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    if (!settings.user_name.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // Upload mode makes libcurl pull the mail data through read_upload after MAIL FROM and RCPT.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);

    // Blocks until the message is sent or a limit runs out: connect_timeout_ms for connecting,
    // total_timeout_ms for the whole exchange.
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        reason = curl_failure_text(result, error_buffer, settings);
        return false;
    }
    return true;
}

} // namespace quillchart
