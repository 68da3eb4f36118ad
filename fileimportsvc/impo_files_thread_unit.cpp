/*
 * Runs the importer's scans on a QThread of their own and writes what they report to a log file
 * and to standard error. Timpo_files_thread owns the thread and a worker moved onto it. start()
 * runs the thread, then queues the worker's start, so the importer, watcher and timer are all
 * created in that thread. The worker waits wait_time ms and scans once, then polls every 100 ms
 * and scans when checking_time has passed, or sooner after a folder change. The paused and
 * stopping atomics are shared across the two threads: paused turns ticks into no-ops, and stopping
 * lets the importer quit between files.
 */
#include "fileimportsvc/impo_files_thread_unit.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QTextStream>

#include <cstdio>

namespace quillchart {

// Every line of one call gets the same stamp, and CR LF inside a line becomes a space, so
// "database.\r\nReason: x" is logged as the single line "database. Reason: x".
void impo_files_log::write(const QStringList& lines) const {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString text;
    for (const QString& line : lines)
        text += stamp + u' ' + QString(line).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) + u'\n';
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    QFile file(path_);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(bytes);
}

impo_files_worker::impo_files_worker(const Timpo_files_CFG& cfg, const impo_files_log& log)
    : cfg_(cfg), log_(log) {}

impo_files_worker::~impo_files_worker() = default;

void impo_files_worker::start() {
    importer_ = std::make_unique<Timpo_files>(cfg_);
    importer_->stop_requested = [this] { return stopping.load(); };
    watcher_ = new QFileSystemWatcher(this);
    if (watcher_->addPath(cfg_.source_folder))
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { changed_ = true; });
    poll_ = new QTimer(this);
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, [this] { tick(); });
    // The poll starts only after the first scan, so since_scan_ has been started before tick()
    // ever reads it.
    QTimer::singleShot(cfg_.wait_time, this, [this] {
        run_scan();
        poll_->start();
    });
}

void impo_files_worker::tick() {
    if (paused)
        return;
    const qint64 due = qint64(cfg_.checking_time) * 1000;
    // A change in the folder brings the next scan forward, but files are only taken once
    // they have kept their size for stable_time, so a scan soon after is enough.
    const qint64 soon = std::min<qint64>(due, std::max(cfg_.stable_time + 100, 500));
    if (since_scan_.elapsed() >= due || (changed_ && since_scan_.elapsed() >= soon))
        run_scan();
}

void impo_files_worker::run_scan() {
    changed_ = false;
    QStringList messages;
    importer_->scan(messages);
    // The interval is counted from the end of a scan, so a long scan is not followed at once by
    // another.
    since_scan_.start();
    if (messages.isEmpty())
        return;
    log_.write(messages);
    emit messages_ready(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), messages);
}

Timpo_files_thread::Timpo_files_thread(const Timpo_files_CFG& cfg, const impo_files_log& log)
    : worker_(new impo_files_worker(cfg, log)) {
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("Timpo_files_thread"));
}

Timpo_files_thread::~Timpo_files_thread() {
    if (thread_.isRunning())
        stop();
}

void Timpo_files_thread::start() {
    thread_.start();
    // Queued, so start() runs in the worker's thread and the objects it creates belong to that
    // thread.
    QMetaObject::invokeMethod(worker_, &impo_files_worker::start, Qt::QueuedConnection);
}

bool Timpo_files_thread::stop(int timeout_ms) {
    // A scan in progress finishes its current file; the event loop then ends.
    if (!thread_.isRunning())
        return true;
    // This is set before quit() because quit() only ends the loop once control returns to it; a
    // scan in progress sees the flag at its next file.
    worker_->stopping = true;
    thread_.quit();
    return thread_.wait(QDeadlineTimer(timeout_ms));
}

} // namespace quillchart
