#pragma once

#include <QString>

namespace quillchart {

// Each program keeps its INI and log files in its own folder. That folder is often
// read-only on Linux (/usr/bin, /opt/...), so the environment variable
// QUILLCHART_CONFIG_DIR, when set and not empty, names the folder to use instead for both.
inline constexpr const char* config_dir_variable = "QUILLCHART_CONFIG_DIR";

// The folder of the program's INI and log files: the override above or the program's folder.
QString local_files_folder(const QString& program_path);

// A file of the program's own, such as its log: local_files_folder + file name.
QString local_file_path(const QString& program_path, const QString& file_name);

// The program's INI file: its file name with the extension (from the first '.') replaced by
// "ini", or with ".ini" appended when it has none: "doctordesk" gives "doctordesk.ini".
QString program_ini_path(const QString& program_path);

} // namespace quillchart
