/*
 * Keeps the short date and time patterns in function-local statics, filled from
 * date_format_pattern(1) and time_format_pattern(1) on first use. The setters overwrite those
 * statics, and the text functions format with them.
 */
#include "patients/short_formats_unit.h"

#include "common/datamodule_unit.h"

namespace quillchart {

namespace {

QString& date_pattern() {
    static QString pattern = date_format_pattern(1);
    return pattern;
}

QString& time_pattern() {
    static QString pattern = time_format_pattern(1);
    return pattern;
}

} // namespace

QString short_date_format() {
    return date_pattern();
}

QString short_time_format() {
    return time_pattern();
}

void set_short_date_format(const QString& pattern) {
    if (!pattern.isEmpty())
        date_pattern() = pattern;
}

void set_short_time_format(const QString& pattern) {
    if (!pattern.isEmpty())
        time_pattern() = pattern;
}

QString short_date_text(const QDate& date) {
    // An invalid or null date gives an empty string instead of being formatted.
    return date.isValid() ? date.toString(date_pattern()) : QString();
}

QString short_time_text(const QTime& time) {
    return time.isValid() ? time.toString(time_pattern()) : QString();
}

} // namespace quillchart
