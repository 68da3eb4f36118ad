/*
 * Reads and writes the transcriber's INI file through ini_file. Most fields live in the "format"
 * section; the database name sits in the "database" section. read validates the format indices
 * against the shared pattern tables. save writes the database name only when the file lacks it, so
 * an existing data source is never overwritten. date_pattern and time_pattern map the stored
 * indices through those same tables.
 */
#include "transcriber/transcriber_settings_unit.h"

#include "common/datamodule_unit.h"
#include "common/ini_file_unit.h"

namespace quillchart {

void transcriber_settings::read(const QString& path) {
    const ini_file ini(path);
    const QString format = QStringLiteral("format");
    date_format = ini.read_integer(format, QStringLiteral("date_format"), 0);
    time_format = ini.read_integer(format, QStringLiteral("time_format"), 0);
    // An index with no pattern, such as a stale or hand-edited value, falls back to 0, so
    // date_pattern never returns empty for a stored index.
    if (date_format_pattern(date_format).isEmpty())
        date_format = 0;
    if (time_format_pattern(time_format).isEmpty())
        time_format = 0;
    // The defaults of 101 match the struct's initial values, so a missing key and a fresh object
    // agree.
    splitter_size = ini.read_integer(format, QStringLiteral("splitter_size"), 101);
    splitter_editor_size = ini.read_integer(format, QStringLiteral("splitter_editor_size"), 101);
    last_user_name = ini.read_string(format, QStringLiteral("last_user_name"), QString());
    application_is_pure_ink = ini.read_bool(format, QStringLiteral("application_is_pure_ink"), false);
    database_name = ini.read_string(QStringLiteral("database"), QStringLiteral("database_name"),
                                    QStringLiteral("quillchart"));
}

bool transcriber_settings::save(const QString& path, QString& error) const {
    ini_file ini(path);
    const QString format = QStringLiteral("format");
    ini.write_integer(format, QStringLiteral("date_format"), date_format);
    ini.write_integer(format, QStringLiteral("time_format"), time_format);
    ini.write_integer(format, QStringLiteral("splitter_size"), splitter_size);
    ini.write_integer(format, QStringLiteral("splitter_editor_size"), splitter_editor_size);
    ini.write_string(format, QStringLiteral("last_user_name"), last_user_name);
    ini.write_bool(format, QStringLiteral("application_is_pure_ink"), application_is_pure_ink);
    // Only absent keys are written, keeping any data source already configured in the file.
    if (!ini.value_exists(QStringLiteral("database"), QStringLiteral("database_name")))
        ini.write_string(QStringLiteral("database"), QStringLiteral("database_name"), database_name);
    // Returns ini.save's result, and error carries its message on failure.
    return ini.save(error);
}

QString transcriber_settings::date_pattern() const {
    return date_format_pattern(date_format);
}

QString transcriber_settings::time_pattern() const {
    return time_format_pattern(time_format);
}

} // namespace quillchart
