#pragma once

// The doctor's day sheets and the visit behind an opened chart: the calls that list a day's
// appointments and close the visit once a note is saved.

#include "common/gateway_unit.h"

#include <QDate>
#include <QTime>
#include <optional>

namespace quillchart {

// Status codes the day sheets ask for: a closed visit, and any appointment still open.
inline constexpr int appointment_status_closed = 5;
inline constexpr int appointment_status_open_list = 12;

// The appointment a chart was opened from. Without a day-sheet row (the chart was opened by
// name) it has no date, and closing it records today's visit of the current doctor.
struct TDoctor_appointment {
    int patient_id = 0;
    int doctor_id = 0;
    std::optional<QDate> a_date;
    QTime a_time;

    void clear() { *this = TDoctor_appointment(); }
};

procedure_call sp_appointment_get_schedule_doctor_side_call(int doctor_id, const QDate& day,
                                                            int status, bool all_permissible);
procedure_call sp_appointment_set_as_closed_call(const TDoctor_appointment& appointment);

// One list of the day sheet, read in a transaction of its own. On failure the reason is
// "Unable to show Day sheets information.\r\nReason: " + the server's message.
bool load_day_sheet(gateway_connection& database, int doctor_id, const QDate& day, int status,
                    bool all_permissible, result_set& rows, QString& reason);

// Marks the visit closed (status 5).
bool close_appointment(gateway_connection& database, const TDoctor_appointment& appointment,
                       QString& reason);

} // namespace quillchart
