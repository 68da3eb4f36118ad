/*
 * Reads the service's INI settings, finds files in the source folder that are ready to import, and
 * stores each one through a database procedure before removing it. folder_scan::ready_files lists
 * the folder through a directory descriptor and filters entries by extension, type, size and
 * stability. It keeps per-name state across calls, so a file is offered only once it has been seen
 * unchanged at a later pass. Timpo_files::scan takes that list in extension order and gives each
 * file to import_file. import_file reads the file through a descriptor, checks it did not change,
 * calls sp_imported_files_import_file, and unlinks the name only if it still refers to the same
 * file. The database connection is opened on demand and closed after any failed call.
 */
#include "fileimportsvc/impo_files_unit.h"

#include "common/encryption_unit.h"
#include "common/ini_file_unit.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillchart {

namespace {

// Booleans show as 1 or 0 in the configuration dump.
QString yes_no(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

QString errno_text(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes a descriptor on every way out.
class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    // A negative descriptor, as a failed open returns, is never closed, so a guard may wrap a
    // failed open and callers test get() afterwards.
    ~fd_guard() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is deleted so one descriptor can never be closed by two guards.
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// O_DIRECTORY makes the open fail when the path is not a folder, and O_NOFOLLOW makes it fail when
// the final component is a symbolic link.
int open_folder(const QString& folder) {
    return ::open(QFile::encodeName(folder).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

qint64 mtime_ns(const struct stat& st) {
    // Seconds and nanoseconds are folded into one count so two stats compare as one integer; 2 s
    // and 5 ns give 2000000005.
    return qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

// Settings ----------------------------------------------------------------------------------

bool Timpo_files_CFG::load(const QString& ini_path, QString& error) {
    // Each read passes the member's current value as its default, so a key missing from the INI
    // keeps the value held before load.
    const ini_file ini(ini_path);
    source_folder = ini.read_string(section, QStringLiteral("source_folder"), source_folder);
    user_name = ini.read_string(section, QStringLiteral("user_name"), user_name);
    file_PDF = ini.read_bool(section, QStringLiteral("file_PDF"), file_PDF);
    file_JPG = ini.read_bool(section, QStringLiteral("file_JPG"), file_JPG);
    file_RTF = ini.read_bool(section, QStringLiteral("file_RTF"), file_RTF);
    // checking_time is at least one second, so 0 or a negative value in the INI becomes 1;
    // wait_time and stable_time below are clamped at 0 the same way.
    checking_time = std::max(1, ini.read_integer(section, QStringLiteral("checking_time"),
                                                 checking_time));
    service_name = ini.read_string(section, QStringLiteral("service_name"), service_name);
    database_name = ini.read_string(section, QStringLiteral("database_name"), database_name);
    wait_time = std::max(0, ini.read_integer(section, QStringLiteral("wait_time"), wait_time));
    encryption_key = ini.read_string(section, QStringLiteral("encryption_key"), encryption_key);
    // The limit is read as text so that a 64-bit value fits. An absent key, "abc" or "0" all keep
    // the current limit, because only a positive parsed number replaces it.
    const QString max_size = ini.read_string(section, QStringLiteral("max_file_size"), {});
    bool ok = false;
    if (const qint64 value = max_size.toLongLong(&ok); ok && value > 0)
        max_file_size = value;
    stable_time = std::max(0, ini.read_integer(section, QStringLiteral("stable_time"), stable_time));
    // The password needs encryption_key, which is read above, so these two reads must stay in this
    // order. An empty entry gives an empty password without any decryption.
    const QString encrypted = ini.read_string(section, QStringLiteral("password"), {});
    try {
        password = encrypted.isEmpty() ? QString()
                                       : TWrenEncryption(encryption_key).decrypt(encrypted);
    } catch (const std::exception&) {
        error = QStringLiteral("Unable to read the password.");
        return false;
    }
    return true;
}

QStringList Timpo_files_CFG::dump(const QString& shown_password) const {
    QStringList lines{QString(), QStringLiteral("Current configuration"),
                      QStringLiteral("source_folder -> ") + source_folder,
                      QStringLiteral("user_name -> ") + user_name};
    // The password line is shown only to a caller who already holds the same text. dump("x") with
    // password "x" shows it, while an empty argument never does.
    if (!shown_password.isEmpty() && shown_password == password)
        lines << QStringLiteral("password -> ") + password;
    lines << QStringLiteral("file_PDF -> ") + yes_no(file_PDF)
          << QStringLiteral("file_JPG -> ") + yes_no(file_JPG)
          << QStringLiteral("file_RTF -> ") + yes_no(file_RTF)
          << QStringLiteral("checking_time -> ") + QString::number(checking_time)
          << QStringLiteral("service_name -> ") + service_name
          << QStringLiteral("database_name -> ") + database_name
          << QStringLiteral("wait_time -> ") + QString::number(wait_time)
          << QStringLiteral("max_file_size -> ") + QString::number(max_file_size);
    return lines;
}

QStringList Timpo_files_CFG::extensions() const {
    QStringList list;
    // This order, JPG, JPEG, PDF, RTF, is also the order in which ready_files sorts what it
    // returns.
    if (file_JPG)
        list << QStringLiteral("JPG") << QStringLiteral("JPEG");
    if (file_PDF)
        list << QStringLiteral("PDF");
    if (file_RTF)
        list << QStringLiteral("RTF");
    return list;
}

// Folder scan -------------------------------------------------------------------------------

bool folder_scan::check_folder(const QString& folder, QString& message) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    // lstat rather than stat, so a symbolic link is seen as itself and refused instead of being
    // followed.
    if (::lstat(path.constData(), &st) != 0) {
        message = QStringLiteral("The source folder %1 cannot be reached: %2")
                      .arg(folder, errno_text(errno));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        message = QStringLiteral("The source folder %1 is a symbolic link; name the folder itself.")
                      .arg(folder);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        message = QStringLiteral("The source folder %1 is not a folder.").arg(folder);
        return false;
    }
    // All three rights are needed: reading lists the folder, search lets files be opened in it,
    // and writing lets them be unlinked.
    if (::access(path.constData(), R_OK | W_OK | X_OK) != 0) {
        message = QStringLiteral("The source folder %1 must be readable, writable and searchable "
                                 "by this service's account (files are removed once imported): %2")
                      .arg(folder, errno_text(errno));
        return false;
    }
    // The mode is shown as four octal digits, for example 0777, or 1777 when the sticky bit is set
    // too.
    if (st.st_mode & S_IWOTH) {
        message = QStringLiteral("The source folder %1 is writable by every user; allow only the "
                                 "accounts that drop files (mode %2).")
                      .arg(folder)
                      .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

void folder_scan::report(const QString& file_name, const QString& text, QStringList& messages) {
    // A line is added only for a new name or a changed text. A file that is too large is reported
    // once and again only when its byte count changes, because the count is part of the text.
    auto [it, added] = reported_.try_emplace(file_name, text);
    if (added || it->second != text) {
        it->second = text;
        messages << text;
    }
}

std::vector<found_file> folder_scan::ready_files(QStringList& messages, clock::time_point now) {
    std::vector<found_file> ready;
    // Every stat in this pass is made relative to this one descriptor, so a folder renamed or
    // replaced during the pass cannot mix entries from two folders.
    const fd_guard folder_fd(open_folder(cfg_.source_folder));
    if (folder_fd.get() < 0) {
        messages << QStringLiteral("Unable to open the source folder %1: %2")
                        .arg(cfg_.source_folder, errno_text(errno));
        return ready;
    }
    // fdopendir takes over the duplicated descriptor and closedir closes it, which leaves
    // folder_fd open for the fstatat calls below.
    DIR* dir = ::fdopendir(::dup(folder_fd.get()));
    if (!dir) {
        messages << QStringLiteral("Unable to list the source folder %1: %2")
                        .arg(cfg_.source_folder, errno_text(errno));
        return ready;
    }
    const QStringList enabled = cfg_.extensions();
    // present collects every listed name, filtered or not, so the cleanup at the end drops state
    // only for names that have left the folder.
    std::set<QString> present;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString file_name = QFile::decodeName(raw);
        present.insert(file_name);
        // A name that does not survive the round trip through text cannot be removed by
        // name safely; names with a separator or control characters are not taken either.
        const bool odd_name = QFile::encodeName(file_name) != raw || file_name.contains(u'/')
                              || std::any_of(file_name.begin(), file_name.end(),
                                             [](QChar c) { return c.unicode() < 0x20; });
        // dot > 0 keeps a leading dot from counting as an extension. "scan.final.PDF" has its dot
        // at 10, giving name "scan.final" and extension "PDF"; ".pdf" has no extension and is
        // skipped.
        const qsizetype dot = file_name.lastIndexOf(u'.');
        const QString extension = dot > 0 ? file_name.mid(dot + 1) : QString();
        // The match is made in upper case, so "a.pdf" and "a.Pdf" both count as PDF. The extension
        // test comes before the name test, so unusable names are reported only for enabled types.
        if (!enabled.contains(extension.toUpper()))
            continue;
        if (odd_name) {
            report(file_name, QStringLiteral("Skipped, unusable file name: ") + file_name, messages);
            continue;
        }
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link in the folder stat as a link, which the next test
        // refuses, rather than as its target.
        if (::fstatat(folder_fd.get(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the listing
        if (!S_ISREG(st.st_mode)) {
            const char* kind = S_ISLNK(st.st_mode)  ? "a symbolic link"
                               : S_ISDIR(st.st_mode) ? "a folder"
                               : S_ISFIFO(st.st_mode) ? "a FIFO"
                               : S_ISSOCK(st.st_mode) ? "a socket"
                                                      : "a device";
            report(file_name,
                   QStringLiteral("Skipped, %1 is not a regular file: %2").arg(QLatin1String(kind), file_name),
                   messages);
            continue;
        }
        if (file_name.startsWith(u'.'))
            continue; // hidden files are being written or belong to someone else
        // Empty files are neither reported nor recorded as seen, so they are considered afresh
        // once they have content.
        if (st.st_size <= 0)
            continue;
        if (st.st_size > cfg_.max_file_size) {
            report(file_name,
                   QStringLiteral("Refused, %1 has %2 bytes, more than the %3 allowed.")
                       .arg(file_name)
                       .arg(qint64(st.st_size))
                       .arg(cfg_.max_file_size),
                   messages);
            continue;
        }
        // operator[] creates an entry with size -1, so a first sighting never matches and is only
        // recorded.
        seen& s = seen_[file_name];
        // The inode is compared too, so a file replaced by another with the same size and time
        // starts its wait again.
        if (s.size != st.st_size || s.mtime_ns != mtime_ns(st) || s.inode != st.st_ino) {
            s = seen{st.st_size, mtime_ns(st), quint64(st.st_ino), now};
            continue; // still being written, or new: taken when unchanged at a later scan
        }
        // since is set at the first sighting and kept while nothing changes. With stable_time
        // 1000, a file first seen at 0 s is taken at a scan 1.1 s or 3 s later.
        if (now - s.since < std::chrono::milliseconds(cfg_.stable_time))
            continue;
        ready.push_back(found_file{file_name, file_name.left(dot), extension});
    }
    ::closedir(dir);
    // Names that are no longer listed, including files imported earlier, lose their state. A name
    // that comes back starts over from a first sighting and may be reported again.
    std::erase_if(seen_, [&](const auto& item) { return !present.contains(item.first); });
    std::erase_if(reported_, [&](const auto& item) { return !present.contains(item.first); });
    // Files sort by the position of their extension in the enabled list, then by name. With JPG
    // and PDF enabled, a.pdf, c.JPG and b.jpg come out as b.jpg, c.JPG, a.pdf.
    std::sort(ready.begin(), ready.end(), [&](const found_file& a, const found_file& b) {
        const auto ia = enabled.indexOf(a.extension.toUpper());
        const auto ib = enabled.indexOf(b.extension.toUpper());
        return ia != ib ? ia < ib : a.file_name < b.file_name;
    });
    return ready;
}

// Import ------------------------------------------------------------------------------------

Timpo_files::Timpo_files(const Timpo_files_CFG& cfg) : cfg_(cfg), scan_(cfg) {
    // Only the alias and login are set here; the connection is first opened by the import that
    // needs it.
    connection_.alias = cfg.database_name;
    connection_.set_login(cfg.user_name, cfg.password);
}

Timpo_files::~Timpo_files() { connection_.close(); }

procedure_call Timpo_files::import_call(const QString& name, const QString& extension,
                                        const QByteArray& content,
                                        std::optional<qint64> mtime_ns) {
    procedure_call call(QStringLiteral("sp_imported_files_import_file"));
    call.text(name, QStringLiteral("@name"))
        .text(extension, QStringLiteral("@extension"))
        .bytes(content, QStringLiteral("@content"))
        .integer(content.size(), QStringLiteral("@file_size"));
    // Without a time the parameter is still sent, as a typed null.
    if (mtime_ns)
        call.integer(*mtime_ns, QStringLiteral("@file_mtime_ns"));
    else
        call.null_value(sql_type::integer, QStringLiteral("@file_mtime_ns"));
    call.output(QStringLiteral("@already_stored"), sql_type::integer)
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

bool Timpo_files::connect(QStringList& messages) {
    // An open connection is reused for later files and later scans.
    if (connection_.connected())
        return true;
    QString reason;
    if (connection_.open(reason))
        return true;
    messages << QStringLiteral("Unable to connect to the database.\r\nReason: ") + reason;
    connection_.close();
    return false;
}

bool Timpo_files::scan(QStringList& messages) {
    const std::vector<found_file> files = scan_.ready_files(messages);
    bool all_good = true;
    QString current_type;
    for (const found_file& file : files) {
        // The stop request is checked only between files, so the current import, including its
        // unlink, always finishes.
        if (stop_requested && stop_requested())
            break;
        // Files are sorted by extension order, so each type gets one heading per scan; "jpg" and
        // "JPG" share a heading, while JPG and JPEG get separate ones.
        if (file.extension.toUpper() != current_type) {
            current_type = file.extension.toUpper();
            messages << QStringLiteral("Importing file type: ") + current_type;
        }
        messages << QStringLiteral("Found: ") + file.file_name;
        if (!import_file(file, messages)) {
            all_good = false;
            // Only a lost connection ends the loop, including a failed connect, which closes it. A
            // failure of one file, such as a change during reading, moves on to the next file.
            if (!connection_.connected())
                break; // the server is away: the rest waits for the next scan
        }
    }
    return all_good;
}

bool Timpo_files::import_file(const found_file& file, QStringList& messages) {
    // path is used only in messages; the file itself is reached through the folder descriptor.
    const QString path = cfg_.source_folder + u'/' + file.file_name;
    const QString failed = QStringLiteral("Unable to import file : ") + path
                           + QStringLiteral(".\r\nReason: ");
    // The folder is opened again for each file, so this import works against the folder as it is
    // now.
    const fd_guard folder_fd(open_folder(cfg_.source_folder));
    if (folder_fd.get() < 0) {
        messages << failed + errno_text(errno);
        return false;
    }
    const QByteArray raw = QFile::encodeName(file.file_name);
    // O_NOFOLLOW and O_NONBLOCK: a name swapped for a link or a FIFO since the scan is
    // refused or found out by fstat below instead of followed or waited on.
    const fd_guard fd(::openat(folder_fd.get(), raw.constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        messages << failed + errno_text(errno);
        return false;
    }
    struct stat before {};
    // fstat on the open descriptor describes the file that was actually opened, whatever the name
    // points to by now.
    if (::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode)) {
        messages << failed + QStringLiteral("not a regular file.");
        return false;
    }
    // The size is checked again because the file may have grown since the scan accepted it.
    if (before.st_size > cfg_.max_file_size) {
        messages << failed + QStringLiteral("more than %1 bytes.").arg(cfg_.max_file_size);
        return false;
    }
    QByteArray content;
    // The buffer is sized from fstat. A file that shrinks ends the loop at n == 0 with read_total
    // short, and the check below treats that as a change.
    content.resize(qsizetype(before.st_size));
    qsizetype read_total = 0;
    while (read_total < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + read_total,
                                 size_t(content.size() - read_total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            messages << failed + errno_text(errno);
            return false;
        }
        if (n == 0)
            break;
        read_total += n;
    }
    struct stat after {};
    // Comparing size and time before and after the read catches a writer that appended to the file
    // or rewrote it meanwhile; such a file stays in the folder for a later scan.
    if (read_total != content.size() || ::fstat(fd.get(), &after) != 0
        || after.st_size != before.st_size || mtime_ns(after) != mtime_ns(before)) {
        messages << QStringLiteral("Changed while being read, left for the next scan: ")
                        + file.file_name;
        return false;
    }
    // This is reached only when the file was empty at the first fstat and still is.
    if (content.isEmpty()) {
        messages << QStringLiteral("File has size 0");
        return false;
    }

    // The database is reached only after the file has been read and checked, so a file that fails
    // those checks never causes a connection.
    if (!connect(messages))
        return false;
    result_set outputs;
    QString reason;
    // The time sent is the one taken before the read, which is the time the content was verified
    // against.
    if (!connection_.run_procedure(import_call(file.name, file.extension, content,
                                               mtime_ns(before)),
                                   QStringLiteral("Unable to import file : ") + path
                                       + QStringLiteral(".\r\nReason: "),
                                   reason, {}, &outputs)) {
        messages << reason;
        // A lost link, or any failure of the call itself, starts a fresh connection next time.
        connection_.close();
        return false;
    }
    const int column = outputs.column_index(QStringLiteral("already_stored"));
    // already_stored is read from the first output row. A missing column or an empty result counts
    // as a new import, which changes only the wording of the final message.
    const bool already = column >= 0 && !outputs.empty() && outputs.value(0, column).toInt() == 1;

    // Remove the name only while it is still the file that was stored.
    struct stat now {};
    // Device, inode, size and time are compared through the folder descriptor. If the name now
    // refers to another file, that file was never stored, so it is kept, and true is returned
    // because this one was.
    if (::fstatat(folder_fd.get(), raw.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
        || now.st_ino != before.st_ino || now.st_dev != before.st_dev
        || now.st_size != before.st_size || mtime_ns(now) != mtime_ns(before)) {
        messages << QStringLiteral("Stored, but the file was replaced meanwhile; the new one "
                                   "is taken at a later scan: ")
                        + file.file_name;
        return true;
    }
    // If the unlink fails, the content is already stored but the file stays in the folder and is
    // offered again at a later scan.
    if (::unlinkat(folder_fd.get(), raw.constData(), 0) != 0) {
        messages << QStringLiteral("Unable to delete file: ") + path + QStringLiteral(" (")
                        + errno_text(errno) + u')';
        return false;
    }
    messages << (already ? QStringLiteral("Stored already, removed from the folder: ")
                         : QStringLiteral("Imported: "))
                    + file.file_name;
    return true;
}

} // namespace quillchart
