#pragma once

// A doctor's weekly day-sheet template and out-of-office periods: the record with its calls.

#include "common/gateway_unit.h"

#include <QDateTime>
#include <QTime>

namespace quillchart {

// One slot of a template: on a week day (1 = Sunday ... 7 = Saturday), at a time, so many
// appointments.
struct TDay_Sheets_Schedule {
    int user_id = 0;
    QTime a_time;
    int patient_amount = 1;
    int week_day = 2;
};

procedure_call sp_schedule_add_template_by_doctor_call(const TDay_Sheets_Schedule& slot);
procedure_call sp_schedule_del_template_by_doctor_call(const TDay_Sheets_Schedule& slot);
procedure_call sp_schedule_duplicate_template_call(int user_id, int week_day, int like_week_day);
procedure_call sp_schedule_check_period_call(int user_id, const QDateTime& begin,
                                             const QDateTime& end);
procedure_call sp_schedule_add_user_out_period_call(int user_id, const QDateTime& begin,
                                                    const QDateTime& end, const QString& code);
procedure_call sp_schedule_del_user_out_period_call(int user_id, const QDateTime& begin,
                                                    const QDateTime& end);
procedure_call sp_schedule_select_template_call(int user_id, int week_day);
procedure_call sp_schedule_select_doctor_out_information_call(int user_id);

// Each write runs in a transaction of its own; a non-empty "@str_result" rolls it back and
// becomes the reason after the operation's failure text.
bool add_template_slot(gateway_connection& database, const TDay_Sheets_Schedule& slot,
                       QString& reason);
bool delete_template_slot(gateway_connection& database, const TDay_Sheets_Schedule& slot,
                          QString& reason);
bool copy_template_day(gateway_connection& database, int user_id, int week_day, int like_week_day,
                       QString& reason);
bool add_out_period(gateway_connection& database, int user_id, const QDateTime& begin,
                    const QDateTime& end, const QString& code, QString& reason);
bool delete_out_period(gateway_connection& database, int user_id, const QDateTime& begin,
                       const QDateTime& end, QString& reason);

// True when the doctor has appointments in the period (their number in count); on an error
// also true, with the message.
bool check_period(gateway_connection& database, int user_id, const QDateTime& begin,
                  const QDateTime& end, int& count, QString& message);

// "Sunday  ", "Monday  ", "Tuesday", ...: the week-day list of the window, trailing blanks
// included; position + 1 is the week day.
QStringList template_week_day_entries();
QStringList week_day_names();

} // namespace quillchart
