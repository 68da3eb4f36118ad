#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// The short date and time formats the programs show dates and times in. The main window
// sets them from the configuration at start; until then they are the configuration's
// defaults. Used from the window thread only.

namespace quillchart {

QString short_date_format();
QString short_time_format();
// An empty pattern leaves the format in force, as an unknown configured index should.
void set_short_date_format(const QString& pattern);
void set_short_time_format(const QString& pattern);

QString short_date_text(const QDate& date);
QString short_time_text(const QTime& time);

} // namespace quillchart
