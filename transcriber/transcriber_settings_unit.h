#pragma once

#include <QString>

// transcriber's settings file, "quillt.ini" in the program folder.

namespace quillchart {

struct transcriber_settings {
    int date_format = 0; // index into the date formats of the programs
    int time_format = 0;
    int splitter_size = 101;
    int splitter_editor_size = 101;
    QString last_user_name;
    bool application_is_pure_ink = false;
    QString database_name = QStringLiteral("quillchart");

    static inline const QString file_name = QStringLiteral("quillt.ini");

    void read(const QString& path);
    // Writes the "format" section; the data source is only read.
    bool save(const QString& path, QString& error) const;

    // The short date and time patterns the chosen formats give ("dd-MMM-yyyy").
    QString date_pattern() const;
    QString time_pattern() const;
};

} // namespace quillchart
