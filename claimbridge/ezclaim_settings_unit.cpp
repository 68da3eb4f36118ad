/*
 * Loads and saves the ini settings of claimbridge and of the two patient-list tools through
 * ini_file, each key read with a fallback and each struct's write() storing only part of what its
 * read() loads. claimbridge's keys sit in sections [size], [EZClaim] and [Quillchart], plus
 * EZClaim's own [EZClaim Defaults] entry. The tools share section "general", and the exporter flag
 * adds the delimiter and chooses the data source default. Each write() returns what ini.save gives
 * back, with error filled from it.
 */
#include "claimbridge/ezclaim_settings_unit.h"

#include "claimbridge/ezclaim_database_unit.h"
#include "common/ini_file_unit.h"

namespace quillchart {

// The local box picks local_database, which read() fills from [EZClaim Defaults] "Database" and
// which may be empty; otherwise the typed datafile is used.
QString claimbridge_settings::ezclaim_file() const {
    return use_local_ezclaim_database ? local_database : datafile;
}

// Most keys fall back to the field's value in a fresh struct, so an empty ini gives box width 200,
// patient_type 1 and datafile "enter file name".
claimbridge_settings claimbridge_settings::read(const QString& path) {
    const ini_file ini(path);
    claimbridge_settings s;
    s.quillchart_box_width = ini.read_integer(
        QStringLiteral("size"), QStringLiteral("quillchart_box_width"), s.quillchart_box_width);
    s.datafile = ini.read_string(QStringLiteral("EZClaim"), QStringLiteral("datafile"), s.datafile);
    s.use_local_ezclaim_database = ini.read_bool(
        QStringLiteral("EZClaim"), QStringLiteral("use_local_ezclaim_database"), false);
    s.odbc_data_source = ini.read_string(QStringLiteral("EZClaim"),
                                         QStringLiteral("odbc_data_source"), s.odbc_data_source);
    // Read only: write() never stores local_database, so this entry in the file is left as it was.
    s.local_database =
        ini.read_string(QStringLiteral("EZClaim Defaults"), QStringLiteral("Database"), QString());
    s.patient_type = ini.read_integer(QStringLiteral("Quillchart"), QStringLiteral("patient_type"),
                                      s.patient_type);
    s.date_format = ini.read_integer(QStringLiteral("Quillchart"), QStringLiteral("date_format"),
                                     s.date_format);
    s.time_format = ini.read_integer(QStringLiteral("Quillchart"), QStringLiteral("time_format"),
                                     s.time_format);
    return s;
}

// Writes every key read() loads except local_database; the file is saved once at the end.
bool claimbridge_settings::write(const QString& path, QString& error) const {
    ini_file ini(path);
    ini.write_integer(QStringLiteral("size"), QStringLiteral("quillchart_box_width"),
                      quillchart_box_width);
    ini.write_string(QStringLiteral("EZClaim"), QStringLiteral("datafile"), datafile);
    ini.write_bool(QStringLiteral("EZClaim"), QStringLiteral("use_local_ezclaim_database"),
                   use_local_ezclaim_database);
    ini.write_string(QStringLiteral("EZClaim"), QStringLiteral("odbc_data_source"),
                     odbc_data_source);
    ini.write_integer(QStringLiteral("Quillchart"), QStringLiteral("patient_type"), patient_type);
    ini.write_integer(QStringLiteral("Quillchart"), QStringLiteral("date_format"), date_format);
    ini.write_integer(QStringLiteral("Quillchart"), QStringLiteral("time_format"), time_format);
    return ini.save(error);
}

patient_list_tool_settings patient_list_tool_settings::read(const QString& path, bool exporter) {
    const ini_file ini(path);
    const QString general = QStringLiteral("general");
    patient_list_tool_settings s;
    s.data_format = ini.read_integer(general, QStringLiteral("data_format"), 0);
    s.ezclaim_database = ini.read_string(general, QStringLiteral("ezclaim_database"), QString());
    // The importer never reads the delimiter, so its delimiter_character stays 0.
    if (exporter)
        s.delimiter_character = ini.read_integer(general, QStringLiteral("delimiter_character"), 0);
    s.quillchart_database =
        ini.read_string(general, QStringLiteral("quillchart_database"), s.quillchart_database);
    s.default_user = ini.read_string(general, QStringLiteral("default_user"), s.default_user);
    // The fallback depends on the tool: ezclaim_data_source::export_name for the exporter,
    // import_name otherwise.
    s.odbc_data_source = ini.read_string(general, QStringLiteral("odbc_data_source"),
                                         exporter ? ezclaim_data_source::export_name
                                                  : ezclaim_data_source::import_name);
    return s;
}

// Only data_format, ezclaim_database and, for the exporter, the delimiter are stored;
// quillchart_database, default_user and odbc_data_source keep what the file already has.
bool patient_list_tool_settings::write(const QString& path, bool exporter, QString& error) const {
    ini_file ini(path);
    const QString general = QStringLiteral("general");
    ini.write_integer(general, QStringLiteral("data_format"), data_format);
    ini.write_string(general, QStringLiteral("ezclaim_database"), ezclaim_database);
    if (exporter)
        ini.write_integer(general, QStringLiteral("delimiter_character"), delimiter_character);
    return ini.save(error);
}

} // namespace quillchart
