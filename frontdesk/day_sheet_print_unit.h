#pragma once

// The front desk's day-sheet printout: the schedule caption, when it was printed, and a
// table of the booked rows, page after page.

#include "common/odbc_unit.h"

#include <QDateTime>
#include <QPagedPaintDevice>

namespace quillchart {

struct day_sheet_page_texts {
    QString caption;     // "Schedule for Friday 13 December, 2026"
    QString printed_at;  // "(printed at 12/13/2026 9:05)"
    QString time_format; // the pattern of the Time column
};

// The schedule rows as the printout lists them: Time, Last Name, First Name,
// Comments/Complaint, Doctor, Info.
QVector<QStringList> day_sheet_lines(const result_set& rows, const QString& time_format);

// Paints the day sheet on the device in Arial; false when it cannot be painted on.
bool print_day_sheet(QPagedPaintDevice& device, const day_sheet_page_texts& texts,
                     const result_set& rows);

} // namespace quillchart
