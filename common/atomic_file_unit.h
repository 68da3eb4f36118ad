#pragma once

#include <QByteArray>
#include <QString>

namespace quillchart {

// Replaces the file's content in one step, so a crash never leaves half a file. A file that
// does not exist yet is created readable and writable by its owner only, because INI files
// may hold an encrypted password and logs may name patients; an existing file keeps its
// mode. When the folder is not writable but the file is, the file is written in place.
bool write_file_atomically(const QString& file_name, const QByteArray& content, QString& error);

} // namespace quillchart
