#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quillchart {

enum class log_type { note = 0, error = 1, patient_change_failure = 2 };

// The database connection that the log reopens when a logged error shows that the link to
// the server is lost. The gateway's connection implements it.
class reopenable_connection {
public:
    virtual ~reopenable_connection() = default;
    // Errors while closing a dead link mean nothing; they may be thrown or swallowed.
    virtual void close() = 0;
    // Opens again, including the work done after every connect. On failure fills the
    // server's message and returns false (throwing is handled the same way).
    virtual bool open(QString& error_message) = 0;
};

// What the log needs from the user interface. Every member may stay empty (no beep, no
// notice), so the log works the same in programs without windows and in tests.
struct log_feedback {
    std::function<void()> beep;
    std::function<void(const QString& text)> show_connecting;
    std::function<void()> hide_connecting;
    std::function<void(const QString& text)> show_information;
    std::function<void(const QString& text)> show_warning;
};

// Messages through the program's message facade; no beep and no connecting notice, which
// need widgets (windowed programs use widget_log_feedback()).
log_feedback default_log_feedback();

// The program's local log: records of "--log--", a time line, "log type: " and "log info: "
// lines ending in CR LF, in a file that keeps only its last lines. Used from the window
// thread only; the file is read and rewritten whole on each record.
class Tlogs {
public:
    static constexpr int max_lines = 1000;
    static constexpr int lines_cut = 301;

    explicit Tlogs(QString log_file_name, log_feedback feedback = default_log_feedback());

    // Appends one record. False, after a beep, when the file could not be written.
    bool write_log(const QString& message, log_type type);

    // Closes and reopens watched_connection. False with an empty reason when there is none.
    bool reconnect(QString& reason);

    // True while reconnect runs, so that closing the link does not audit a logout.
    bool reconnecting() const { return reconnecting_; }

    QString log_file_name;
    // Fragments of server messages that mean the link is lost, compared ignoring case.
    // Reconnecting is off while lost_link_text_1 is empty.
    QString lost_link_text_1;
    QString lost_link_text_2;
    reopenable_connection* watched_connection = nullptr; // not owned
    log_feedback feedback;

private:
    bool add_record(const QString& message, log_type type);
    bool means_lost_link(const QString& message) const;
    void append_record(QStringList& lines, const QString& message, log_type type) const;
    void beep() const;

    bool reconnecting_ = false;
};

} // namespace quillchart
