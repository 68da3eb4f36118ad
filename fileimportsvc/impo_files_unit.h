#pragma once

// The file import service without its thread or window: the settings of "impo_file.ini",
// the scan of the watched folder and the import of one file into the waiting table.
//
// A file leaves the folder only after the server has stored it (or recognised its bytes as
// stored already), so a stop at any moment leaves each file either in the folder or in the
// table, and the next scan settles the first case without a second row.

#include "common/gateway_unit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace quillchart {

class Timpo_files_CFG {
public:
    static inline const QString section = QStringLiteral("cfg");
    // The key of the INI's password unless the INI names another ("encryption_key").
    static inline const QString default_encryption_key = QStringLiteral("KRWB39NQ");

    QString source_folder = QStringLiteral("unknown");
    QString user_name;
    QString password; // decrypted; never written to a log
    bool file_PDF = false;
    bool file_JPG = false;
    bool file_RTF = false;
    int checking_time = 3; // seconds between scans
    QString service_name = QStringLiteral("QCSRVFI");
    QString database_name = QStringLiteral("quillchart");
    int wait_time = 5000; // ms before the first scan
    QString encryption_key = default_encryption_key;
    // Files larger than this are refused with a log line.
    qint64 max_file_size = 50LL * 1024 * 1024;
    // A file is taken once its size and time have not changed for this long across scans.
    int stable_time = 1000; // ms

    // Reads the INI; false with "Unable to read the password." when it cannot be decrypted.
    bool load(const QString& ini_path, QString& error);
    // The start-up dump: an empty line, "Current configuration", one "key -> value" line per
    // setting. The password line appears only when shown_password equals it.
    QStringList dump(const QString& shown_password = {}) const;
    // The enabled extensions in scan order: JPG, JPEG, PDF, RTF.
    QStringList extensions() const;
};

// A file found ready in the folder: its name, name without extension and extension as on disk.
struct found_file {
    QString file_name;
    QString name;
    QString extension;
};

// One pass over the folder. Only regular files directly in it, with an enabled extension, a
// size above 0 and at most the limit, unchanged since an earlier pass at least stable_time
// ago, are offered; everything else is skipped, and reported once while it stays.
class folder_scan {
public:
    using clock = std::chrono::steady_clock;

    explicit folder_scan(const Timpo_files_CFG& cfg) : cfg_(cfg) {}

    // Checks that the folder exists, is a directory, is not a symbolic link, and that this
    // process may list, read and remove files in it. The message says what is wrong.
    static bool check_folder(const QString& folder, QString& message);

    // The ready files, in the order of the enabled extensions, then by name; messages
    // receives a line for each newly skipped or refused entry.
    std::vector<found_file> ready_files(QStringList& messages, clock::time_point now = clock::now());

private:
    struct seen {
        qint64 size = -1;
        qint64 mtime_ns = 0;
        quint64 inode = 0;
        clock::time_point since;
    };
    void report(const QString& file_name, const QString& text, QStringList& messages);

    const Timpo_files_CFG& cfg_;
    std::map<QString, seen> seen_;
    std::map<QString, QString> reported_; // file name -> last reported text
};

// Imports ready files over its own connection, opened when needed and closed after a failure
// so that the next scan connects again.
class Timpo_files {
public:
    explicit Timpo_files(const Timpo_files_CFG& cfg);
    ~Timpo_files();

    // The call that stores one file: its name and extension as on disk, its bytes, and its
    // modification time (nanoseconds since 1970, UTC) as read. With the time, the server
    // recognises this same folder entry when it was stored before but not removed; without
    // it only the bytes waiting already are recognised.
    static procedure_call import_call(const QString& name, const QString& extension,
                                      const QByteArray& content,
                                      std::optional<qint64> mtime_ns = std::nullopt);

    // One scan: messages for the log; true when every step succeeded.
    bool scan(QStringList& messages);
    // Imports one file of the folder and removes it; false with a message on failure (the
    // file then stays in the folder).
    bool import_file(const found_file& file, QStringList& messages);

    gateway_connection& connection() { return connection_; }
    // Asked between files: true ends the scan early (the rest waits for the next one).
    std::function<bool()> stop_requested;

private:
    bool connect(QStringList& messages);

    const Timpo_files_CFG& cfg_;
    folder_scan scan_;
    gateway_connection connection_;
};

} // namespace quillchart
