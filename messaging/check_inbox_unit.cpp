/*
 * Runs the periodic inbox check on a worker thread that has a connection of its own.
 * connect_thread opens that connection and set_user and set_period configure the thread, all
 * before start. run then loops until request_stop, calling check_messages once per period and
 * emitting check_done with the outcome. The user, period, running and stop values are atomics
 * because both threads touch them, and last_alert_time_ sits behind a mutex because the worker
 * writes it while other threads read it. stop_inbox_thread ends the thread from the owner's side
 * and lets go of one that does not finish in time.
 */
#include "messaging/check_inbox_unit.h"

#include "messaging/internal_msg_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quillchart {

namespace {

const QString new_messages_failure =
    QStringLiteral("Unable to read new messages from Inbox.\r\nReason: \r\n");

} // namespace

int inbox_check_period(int seconds) {
    // Values out of range fall back to 5: 0 or 61 give 5, while 60 stays 60.
    return seconds >= 1 && seconds <= 60 ? seconds : 5;
}

TCheck_Inbox::TCheck_Inbox(QObject* parent) : QThread(parent) {
    qRegisterMetaType<inbox_check_outcome>();
}

TCheck_Inbox::~TCheck_Inbox() {
    // The stop flag is set first so the loop ends after its current sleep or check; wait then
    // blocks until run returns, and only after that is the connection closed, so the worker never
    // uses a closed connection.
    request_stop();
    wait();
    connection_.close();
}

bool TCheck_Inbox::connect_thread(const QString& alias, const QString& user_name,
                                  const QString& password, QString& reason) {
    reason.clear();
    connection_.alias = alias;
    connection_.set_login(user_name, password);
    QString message;
    if (!connection_.open(message)) {
        reason =
            QStringLiteral("Unable to connect the Thread to the database.\r\nReason: ") + message;
        return false;
    }
    return true;
}

void TCheck_Inbox::disconnect_thread() noexcept {
    // While run is active the worker owns the connection, so the close is skipped here and the
    // destructor closes it later.
    if (!isRunning())
        connection_.close();
}

void TCheck_Inbox::set_user(int user_id, int user_kind) {
    user_id_.store(user_id);
    user_kind_.store(user_kind);
}

void TCheck_Inbox::set_period(int seconds) {
    period_seconds_.store(inbox_check_period(seconds));
}

QDateTime TCheck_Inbox::last_alert_time() const {
    std::lock_guard lock(alert_time_mutex_);
    return last_alert_time_;
}

void TCheck_Inbox::run() {
    running_.store(true);
    QElapsedTimer since_last_check;
    bool checked_once = false;
    while (!stop_requested_.load()) {
        // The 5 ms sleep keeps the loop quick to see request_stop. The first round skips the
        // period test, so the first check runs at once; after that a check runs once more than
        // period × 1000 ms have passed, e.g. after 5005 ms for 5 s.
        QThread::msleep(5);
        if (checked_once && since_last_check.elapsed() <= qint64(period_seconds_.load()) * 1000)
            continue;
        since_last_check.start();
        checked_once = true;
        const inbox_check_outcome outcome = check_messages();
        ++checks_done_;
        emit check_done(outcome);
    }
    running_.store(false);
}

bool TCheck_Inbox::is_lost_link(const std::exception& error) const {
    if (const auto* odbc = dynamic_cast<const odbc_error*>(&error); odbc && odbc->link_lost())
        return true;
    const QString text = exception_text(error);
    return text.contains(communication_link_failure) || text.contains(closed_database_text);
}

inbox_check_outcome TCheck_Inbox::check_messages() {
    inbox_check_outcome outcome;
    const QDateTime since = last_alert_time();
    // A lost link is reopened quietly and the check runs once more on the new link; the
    // window only hears of it when the server stays out of reach.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (!connection_.connected() || attempt > 0)
                connection_.open();
            const result_set row = connection_.execute(sp_msg_check_inbox_call(since));
            if (row.empty())
                throw gateway_error(QStringLiteral("The server gave no answer to the check."));
            outcome.new_messages = row.value(0, QStringLiteral("has_new_msg")).toInt() == 1;
            const QVariant high_id = row.value(0, QStringLiteral("msg_id"));
            // A non-null msg_id means the server returned a high-priority message to alert on; its
            // date-time is stored, and later checks pass it as the since value.
            if (!high_id.isNull()) {
                outcome.high_priority_found = true;
                outcome.high_priority_msg_id = high_id.toInt();
                outcome.alert_text = high_priority_alert_text(
                    row.value(0, QStringLiteral("name_sender")).toString(),
                    row.value(0, QStringLiteral("msg_subject")).toString());
                std::lock_guard lock(alert_time_mutex_);
                last_alert_time_ = row.value(0, QStringLiteral("msg_date_time")).toDateTime();
            }
            outcome.success = true;
            return outcome;
        } catch (const std::exception& error) {
            outcome.error_text = new_messages_failure + exception_text(error);
            // Only a first failure caused by a lost link is retried; any other error, or a second
            // failure, keeps error_text and ends the loop.
            if (attempt > 0 || !is_lost_link(error))
                break;
            connection_.close();
        }
    }
    outcome.success = false;
    return outcome;
}

void connect_inbox_thread(TCheck_Inbox& thread, const TDataModule1& data_module) {
    QString reason;
    if (!thread.connect_thread(data_module.Database1.alias, data_module.user.login_name,
                               data_module.user.password, reason))
        throw gateway_error(reason);
    thread.set_user(data_module.user.user_id, data_module.user.user_type);
    thread.set_period(data_module.cfg.internal_msg_access_time);
}

void TDataModule_with_inbox::open_session_extras() {
    if (Check_Inbox)
        connect_inbox_thread(*Check_Inbox, *this);
}

void TDataModule_with_inbox::close_session_extras() noexcept {
    if (Check_Inbox)
        Check_Inbox->disconnect_thread();
}

bool stop_inbox_thread(std::unique_ptr<TCheck_Inbox>& thread, int rounds,
                       std::chrono::milliseconds round_length) {
    if (!thread)
        return true;
    thread->request_stop();
    for (int round = 0; round < rounds && thread->isRunning(); ++round) {
        QThread::msleep(quint64(round_length.count()));
        // Pending events are processed between sleeps so the window stays live while waiting; 5000
        // rounds of 2 ms give at most about 10 s.
        QCoreApplication::processEvents();
    }
    if (thread->isRunning()) {
        // The stuck thread is released from the owner and unparented so that nothing deletes it
        // while it runs; deleteLater on finished frees it once run returns.
        TCheck_Inbox* stuck = thread.release();
        stuck->setParent(nullptr);
        QObject::connect(stuck, &QThread::finished, stuck, &QObject::deleteLater);
        return false;
    }
    thread.reset();
    return true;
}

} // namespace quillchart
