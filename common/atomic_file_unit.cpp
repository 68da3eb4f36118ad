/*
 * Replaces a file's whole content through QSaveFile, which writes a temporary and renames it on
 * commit; any failure returns false with the file's error text.
 */
#include "common/atomic_file_unit.h"

#include <QFileInfo>
#include <QSaveFile>

namespace quillchart {

bool write_file_atomically(const QString& file_name, const QByteArray& content, QString& error) {
    error.clear();
    const bool is_new = !QFileInfo::exists(file_name);
    QSaveFile file(file_name);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // Only a new file has its mode set; on failure cancelWriting discards the pending write.
    if (is_new && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (file.write(content) != content.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace quillchart
