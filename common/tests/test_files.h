/*
 * Small file helpers for the tests: write_file throws std::runtime_error when the file cannot be
 * opened, while read_file returns an empty array and mode_of returns 0 for a file that cannot be
 * opened or examined.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace quillchart::test {

inline void write_file(const QString& file_name, const QByteArray& content) {
    QFile file(file_name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + file_name.toStdString());
    file.write(content);
}

inline QByteArray read_file(const QString& file_name) {
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The permission bits as the system reports them (0600, 0644, ...).
inline unsigned mode_of(const QString& file_name) {
    struct stat status {};
    if (::stat(QFile::encodeName(file_name).constData(), &status) != 0)
        return 0;
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits, e.g. a
    // regular file reported as 0100644 gives 0644.
    return status.st_mode & 07777;
}

} // namespace quillchart::test
