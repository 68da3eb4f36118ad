#pragma once

// The scanning thread of the file import service: waits "wait_time", then scans every
// "checking_time" seconds (sooner after a change in the folder, which a file-system watch
// reports), unless paused. Each scan's messages go to the log and to messages_ready.

#include "fileimportsvc/impo_files_unit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

class QFileSystemWatcher;

namespace quillchart {

// The log file "impo_file.log": one line per message, stamped with the local time; every
// line also goes to standard error, which the service manager's journal keeps.
class impo_files_log {
public:
    explicit impo_files_log(QString path) : path_(std::move(path)) {}
    void write(const QStringList& lines) const;
    void write(const QString& line) const { write(QStringList{line}); }

private:
    QString path_;
};

// Lives in the scanning thread; owns the importer and with it the database connection.
class impo_files_worker : public QObject {
    Q_OBJECT
public:
    impo_files_worker(const Timpo_files_CFG& cfg, const impo_files_log& log);
    ~impo_files_worker() override;

public slots:
    void start();

signals:
    // "HH:mm:ss" and the lines of one scan that had something to say.
    void messages_ready(const QString& time, const QStringList& lines);

private:
    void tick();
    void run_scan();

    const Timpo_files_CFG& cfg_;
    const impo_files_log& log_;
    std::unique_ptr<Timpo_files> importer_;
    QTimer* poll_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QElapsedTimer since_scan_;
    bool changed_ = false;

public:
    std::atomic_bool paused{false};
    std::atomic_bool stopping{false};
};

class Timpo_files_thread : public QObject {
    Q_OBJECT
public:
    Timpo_files_thread(const Timpo_files_CFG& cfg, const impo_files_log& log);
    ~Timpo_files_thread() override;

    void start();
    // Asks the thread to end and waits up to timeout_ms; false when it had to be left.
    bool stop(int timeout_ms = 20000);
    void set_paused(bool paused) { worker_->paused = paused; }
    bool paused() const { return worker_->paused; }
    impo_files_worker* worker() const { return worker_; }

private:
    QThread thread_;
    impo_files_worker* worker_;
};

} // namespace quillchart
