#pragma once

// The settings files of the EZClaim programs, each in the program's folder: claimbridge's
// "quillez.ini", claimimport's "quillin.ini" and claimexport's "quillout.ini". Keys not in a
// file keep their defaults; what was fixed in the programs (data source names, the preset
// user) are settings here too, with the same defaults.

#include <QString>

namespace quillchart {

struct claimbridge_settings {
    int quillchart_box_width = 200;                                       // [size]
    QString datafile = QStringLiteral("enter file name");                 // [EZClaim]
    bool use_local_ezclaim_database = false;                              // [EZClaim]
    QString odbc_data_source = QStringLiteral("quill_ezclaim_interface"); // [EZClaim]
    // Where EZClaim records its own database when it is installed here: [EZClaim Defaults]
    // "Database", empty when it is not.
    QString local_database;
    int patient_type = 1;                 // [Quillchart] 0 all, 1 pending
    int date_format = 0, time_format = 0; // [Quillchart]

    // The file the EZClaim list opens: datafile, or EZClaim's own with the local box set
    // (empty: "Information of EZClaim Database not found.").
    QString ezclaim_file() const;

    static claimbridge_settings read(const QString& path);
    bool write(const QString& path, QString& error) const;
};

// claimimport's and claimexport's settings, section "general".
struct patient_list_tool_settings {
    int data_format = 0;
    QString ezclaim_database;
    int delimiter_character = 0;                                // claimexport only
    QString quillchart_database = QStringLiteral("quillchart"); // read only
    QString default_user = QStringLiteral("quilladmin");
    QString odbc_data_source; // the temporary EZClaim data source

    // exporter: with delimiter_character and the export data source name.
    static patient_list_tool_settings read(const QString& path, bool exporter);
    bool write(const QString& path, bool exporter, QString& error) const;
};

inline const QString claimbridge_settings_file = QStringLiteral("quillez.ini");
inline const QString claimimport_settings_file = QStringLiteral("quillin.ini");
inline const QString claimexport_settings_file = QStringLiteral("quillout.ini");
inline const QString destination_fields_file = QStringLiteral("destination_fields.txt");

} // namespace quillchart
