/*
 * Finds where a program keeps its own files: the cleaned override folder when that environment
 * variable is set and not empty, else the program's folder; the INI path and other file paths are
 * both built on it.
 */
#include "common/program_paths_unit.h"

#include <QDir>
#include <QFileInfo>

namespace quillchart {

QString local_files_folder(const QString& program_path) {
    const QString override_folder = qEnvironmentVariable(config_dir_variable);
    if (!override_folder.isEmpty())
        return QDir::cleanPath(override_folder);
    return QFileInfo(program_path).absolutePath();
}

QString local_file_path(const QString& program_path, const QString& file_name) {
    return QDir(local_files_folder(program_path)).filePath(file_name);
}

QString program_ini_path(const QString& program_path) {
    const QString name = QFileInfo(program_path).fileName();
    // The name is cut after the first dot, so "app.tar.gz" gives "app.ini".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString ini_name =
        dot < 0 ? name + QStringLiteral(".ini") : name.left(dot + 1) + QStringLiteral("ini");
    return local_file_path(program_path, ini_name);
}

} // namespace quillchart
