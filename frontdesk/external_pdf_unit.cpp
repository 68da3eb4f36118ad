/*
 * Writes PDF bytes into a per-user folder and hands the file to the desktop. write_temporary_pdf
 * creates the parent path, then gets a descriptor for the folder from private_folder, which also
 * checks the folder's owner and mode. Listing, deleting and creating the file all go through that
 * descriptor with the *at calls, so they act on the folder that was checked. The descriptor is
 * closed before the bytes are written. external_pdf_folder picks the default folder, and
 * desktop_opener opens the result.
 */
#include "frontdesk/external_pdf_unit.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillchart {

namespace {

// The strerror text, converted from the local 8-bit encoding; it becomes the reason for every
// failed system call here.
QString error_text(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder's descriptor, made 0700 when missing; -1 with the reason when it is not a
// folder of this user's own.
int private_folder(const QString& folder, QString& reason) {
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted so an existing folder is reused; its owner and mode are checked below
    // instead.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        reason = error_text(errno);
        return -1;
    }
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_DIRECTORY makes it fail when that component is not a folder.
    const int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        reason = error_text(errno);
        return -1;
    }
    struct stat st {};
    // fstat works on the open descriptor, so it checks the folder that was actually opened rather
    // than whatever the path names later.
    if (::fstat(dir, &st) != 0 || st.st_uid != ::geteuid()) {
        reason = QStringLiteral("The folder %1 does not belong to this user.").arg(folder);
        ::close(dir);
        return -1;
    }
    // Only the permission bits are compared. A folder found as 0755 is changed to 0700, and one
    // already at 0700 is left alone.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir, 0700) != 0) {
        reason = error_text(errno);
        ::close(dir);
        return -1;
    }
    return dir;
}

bool is_pdf_name(const char* name) {
    const size_t length = std::strlen(name);
    // The length test needs at least one character before the suffix. "a.PDF" (5 characters)
    // matches without regard to case; a bare ".pdf" (4) does not.
    return length > 4 && ::strcasecmp(name + length - 4, ".pdf") == 0;
}

} // namespace

bool desktop_opener::open(const QString& file_path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file_path));
}

QString external_pdf_folder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir(base).filePath(QStringLiteral("quillchart-pdf"));
}

bool write_temporary_pdf(const QString& folder, const QByteArray& content, QString& file_path,
                         QString& reason) {
    // This makes only the parent chain, with default permissions; the last component is made by
    // private_folder with mode 0700.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const int dir = private_folder(folder, reason);
    if (dir < 0)
        return false;
    // The files shown earlier go first; one still open in a viewer stays readable there.
    if (DIR* listing = ::fdopendir(::dup(dir))) {
        // closedir closes the duplicate descriptor, so dir stays open for the openat calls below.
        // When dup or fdopendir fails, nothing is deleted and the write still goes ahead.
        while (const dirent* entry = ::readdir(listing))
            if (is_pdf_name(entry->d_name))
                ::unlinkat(dir, entry->d_name, 0);
        ::closedir(listing);
    }
    int fd = -1;
    QString name;
    // O_EXCL with EEXIST moves on to the next number. If file_tmp1.pdf could not be deleted, for
    // example, the content goes to file_tmp2.pdf. Any other error stops at once.
    for (int n = 1; n < 100 && fd < 0; ++n) {
        name = QStringLiteral("file_tmp%1.pdf").arg(n);
        fd = ::openat(dir, QFile::encodeName(name).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            reason = error_text(errno);
            ::close(dir);
            return false;
        }
    }
    ::close(dir);
    if (fd < 0) {
        reason = QStringLiteral("There is no free file name in %1.").arg(folder);
        return false;
    }
    qint64 written = 0;
    // A partial write continues from the offset already reached, and a write interrupted by a
    // signal is retried.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = error_text(errno);
            ::close(fd);
            return false;
        }
        written += n;
    }
    // close is checked as well, because a write error may show up only there.
    if (::close(fd) != 0) {
        reason = error_text(errno);
        return false;
    }
    file_path = QDir(folder).filePath(name);
    return true;
}

} // namespace quillchart
