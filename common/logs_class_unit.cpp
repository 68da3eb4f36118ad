#include "common/logs_class_unit.h"

#include "common/atomic_file_unit.h"
#include "common/messages_unit.h"

#include <QDateTime>
#include <QFile>
#include <exception>

namespace quillchart {

namespace {

// CR LF, LF and a lone CR all end a line, as in files other editors may have touched.
QStringList split_lines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray joined_lines(const QStringList& lines) {
    QByteArray content;
    for (const QString& line : lines)
        content += line.toUtf8() + "\r\n";
    return content;
}

} // namespace

log_feedback default_log_feedback() {
    log_feedback feedback;
    feedback.show_information = [](const QString& text) { show_information(text); };
    feedback.show_warning = [](const QString& text) { show_warning(text); };
    return feedback;
}

Tlogs::Tlogs(QString log_file_name, log_feedback feedback)
    : log_file_name(std::move(log_file_name)), feedback(std::move(feedback)) {}

void Tlogs::beep() const {
    if (feedback.beep)
        feedback.beep();
}

void Tlogs::append_record(QStringList& lines, const QString& message, log_type type) const {
    lines.append(QStringLiteral("--log--"));
    lines.append(QStringLiteral("date time (YYYY-MM-DD HH:MM:SS): ") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    lines.append(QStringLiteral("log type: ") + QString::number(static_cast<int>(type)));
    QStringList message_lines = split_lines(message);
    if (message_lines.isEmpty())
        message_lines.append(QString());
    message_lines.first().prepend(QStringLiteral("log info: "));
    lines.append(message_lines);
}

bool Tlogs::means_lost_link(const QString& message) const {
    if (lost_link_text_1.isEmpty())
        return false;
    // An empty fragment would match every message.
    return message.contains(lost_link_text_1, Qt::CaseInsensitive) ||
           (!lost_link_text_2.isEmpty() && message.contains(lost_link_text_2, Qt::CaseInsensitive));
}

bool Tlogs::write_log(const QString& message, log_type type) {
    // The error is on disk before reconnecting, which may take long, and whatever the
    // reconnect logs itself lands after it instead of being overwritten.
    const bool saved = add_record(message, type);
    if (reconnecting_ || !means_lost_link(message))
        return saved;
    QString reason;
    if (reconnect(reason))
        return saved;
    return add_record(reason, log_type::error) && saved;
}

bool Tlogs::add_record(const QString& message, log_type type) {
    QStringList lines;
    bool read_failed = false;
    QFile file(log_file_name);
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            lines = split_lines(QString::fromUtf8(file.readAll()));
            file.close();
        } else {
            read_failed = true;
            beep();
        }
    }

    // Cut in one go rather than by the line, so most records cost no cut at all; records
    // are cut without regard to their boundaries.
    if (lines.size() > max_lines)
        lines.remove(0, lines_cut);

    append_record(lines, message, type);

    bool saved = false;
    if (read_failed) {
        // Rewriting would throw away the records that could not be read: add to them instead.
        saved = file.open(QIODevice::WriteOnly | QIODevice::Append) &&
                file.write(joined_lines(lines)) >= 0 && file.flush();
    } else {
        QString error;
        saved = write_file_atomically(log_file_name, joined_lines(lines), error);
    }
    if (!saved)
        beep();
    return saved;
}

bool Tlogs::reconnect(QString& reason) {
    reason.clear();
    if (!watched_connection)
        return false;

    struct reset_flag {
        bool& flag;
        ~reset_flag() { flag = false; }
    } reset{reconnecting_};
    reconnecting_ = true;

    try {
        watched_connection->close();
    } catch (...) {
        // The link is already gone; closing it can only confirm that.
    }

    if (feedback.show_connecting)
        feedback.show_connecting(QStringLiteral("Reconnecting to database ..."));
    QString error_message;
    bool opened = false;
    try {
        opened = watched_connection->open(error_message);
    } catch (const std::exception& error) {
        error_message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        error_message = QStringLiteral("Unknown error while opening the connection.");
    }
    if (feedback.hide_connecting)
        feedback.hide_connecting();

    if (opened) {
        if (feedback.show_information)
            feedback.show_information(QStringLiteral("You have been reconnected to the server.\r\n"
                                                     "Please try again after the next message."));
        return true;
    }
    reason = QStringLiteral("Unable to reconnect to the database.\r\nReason: ") + error_message;
    if (feedback.show_warning)
        feedback.show_warning(QStringLiteral("Unable to reconnect to the database."));
    return false;
}

} // namespace quillchart
