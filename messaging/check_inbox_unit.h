#pragma once

// The inbox-check thread: its own connection with the user's login, a check every few
// seconds, and the outcome handed to the window thread as a queued signal. It never touches
// a window itself.

#include "common/datamodule_unit.h"
#include "common/gateway_unit.h"

#include <QDateTime>
#include <QMetaType>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace quillchart {

// What one check found, as the window thread receives it.
struct inbox_check_outcome {
    bool success = false;
    bool new_messages = false;
    bool high_priority_found = false;
    int high_priority_msg_id = 0;
    QString alert_text; // set when a high-priority message was found
    QString error_text; // set when the check failed
};

// The period of the configuration's "internal_msg_access_time": 1 to 60 seconds, else 5.
int inbox_check_period(int seconds);

class TCheck_Inbox : public QThread {
    Q_OBJECT
public:
    explicit TCheck_Inbox(QObject* parent = nullptr);
    // Stops and waits for the loop; a thread still stuck in a check is never deleted here
    // (see stop_inbox_thread).
    ~TCheck_Inbox() override;

    // Opens the thread's own connection with the user's login, before the thread starts.
    // The connection writes no audit row: the session's "logged in" row is the main one's.
    bool connect_thread(const QString& alias, const QString& user_name, const QString& password,
                        QString& reason);
    // Closes the thread's connection; only while the thread is not running.
    void disconnect_thread() noexcept;
    // True once connect_thread succeeded: a thread without a connection is never started.
    bool has_connection() const { return connection_.connected(); }
    void set_user(int user_id, int user_kind);
    // Takes effect at the next round of the loop.
    void set_period(int seconds);
    int period() const { return period_seconds_.load(); }
    int user_id() const { return user_id_.load(); }
    int user_kind() const { return user_kind_.load(); }

    // Set while the loop runs; the window thread waits for it to clear when closing.
    bool running() const { return running_.load(); }
    void request_stop() { stop_requested_.store(true); }

    // How many checks have run; for tests and the benchmark.
    int checks_done() const { return checks_done_.load(); }
    QDateTime last_alert_time() const;

signals:
    // Emitted on the thread after every check; connected queued to the window thread.
    void check_done(const quillchart::inbox_check_outcome& outcome);

protected:
    void run() override;

private:
    inbox_check_outcome check_messages();
    bool is_lost_link(const std::exception& error) const;

    gateway_connection connection_;
    std::atomic<int> user_id_{0};
    std::atomic<int> user_kind_{0};
    std::atomic<int> period_seconds_{5};
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_requested_{false};
    std::atomic<int> checks_done_{0};
    mutable std::mutex alert_time_mutex_;
    QDateTime last_alert_time_;
};

// Asks the thread to end and waits while it runs, at most rounds × round_length, with the
// window thread's pending events processed between rounds. A thread that does not end in
// time is let go: it is released from the owner, deletes itself once its check returns,
// and false is returned (the caller logs "Checking-Inbox Thread forced to close.").
bool stop_inbox_thread(std::unique_ptr<TCheck_Inbox>& thread, int rounds = 5000,
                       std::chrono::milliseconds round_length = std::chrono::milliseconds(2));

// The inbox part of a login (doctordesk and frontdesk): the thread's own connection with the
// session's data source and login, then the user and the configured period. Throws
// gateway_error with "Unable to connect the Thread to the database.\r\nReason: " + message.
void connect_inbox_thread(TCheck_Inbox& thread, const TDataModule1& data_module);

// The data module of doctordesk and frontdesk: the session's records and, made with it, the
// inbox-check thread, whose connection opens during the login.
class TDataModule_with_inbox : public TDataModule1 {
public:
    using TDataModule1::TDataModule1;

    // Null once the main window had to let a stuck thread go (stop_inbox_thread).
    std::unique_ptr<TCheck_Inbox> Check_Inbox = std::make_unique<TCheck_Inbox>();

protected:
    void open_session_extras() override;
    void close_session_extras() noexcept override;
};

inline const QString inbox_thread_forced_to_close =
    QStringLiteral("Checking-Inbox Thread forced to close.");

} // namespace quillchart

Q_DECLARE_METATYPE(quillchart::inbox_check_outcome)
