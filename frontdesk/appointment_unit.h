#pragma once

// The front desk's appointments and day schedule: the appointment record with the calls
// that book, move through the states, comment and remove, the out-of-office check, the day
// schedule of one doctor or all, and the booking search.

#include "common/gateway_unit.h"

#include <QDate>
#include <QTime>

namespace quillchart {

// States the desk switches between with "Check In/Out", and the doctor's closed visit.
inline constexpr int appointment_status_scheduled = 1;
inline constexpr int appointment_status_checked_in = 2;
inline constexpr int appointment_status_visit_closed = 5;

struct TAppointment {
    int status = 0;
    QDate a_date;
    QTime a_time; // seconds and milliseconds dropped
    int patient_id = 0;
    int doctor_id = 0;
    QString comments; // at most 100 characters

    // a_date + a_time, the moment the out-of-office check asks about.
    QDateTime date_time() const { return QDateTime(a_date, a_time); }
};

procedure_call sp_appointment_book_appointment_call(const TAppointment& appointment);
procedure_call sp_appointment_set_status_call(const TAppointment& appointment, int status);
procedure_call sp_appointment_del_call(const TAppointment& appointment);
procedure_call sp_appointment_set_comments_call(const TAppointment& appointment,
                                                const QString& comments);
procedure_call sp_user_is_out_of_office_at_this_time_call(int doctor_id, const QDateTime& moment);
// doctor_id 0: every doctor.
procedure_call sp_appointment_get_schedule_call(int doctor_id, const QDate& day);
procedure_call sp_patient_select_list_for_schedule_call(const QString& last_name,
                                                        const QString& first_name, const QDate& dob,
                                                        bool use_dob);

// Each runs in a transaction of its own that a non-empty "@str_result" rolls back; the
// reason starts with the operation's failure text.
bool book_appointment(gateway_connection& database, const TAppointment& appointment,
                      QString& reason);
bool set_appointment_status(gateway_connection& database, const TAppointment& appointment,
                            int status, QString& reason);
bool delete_appointment(gateway_connection& database, const TAppointment& appointment,
                        QString& reason);
bool set_appointment_comments(gateway_connection& database, const TAppointment& appointment,
                              const QString& comments, QString& reason);
// True exactly when the server answers "OUT". Any other non-empty answer is handed back as
// the message with false; false and no message: the doctor is in.
bool is_doctor_out(gateway_connection& database, const TAppointment& appointment, QString& message);

// The day schedule in a transaction of its own. On failure the reason is
// "Unable to load schedule information.\r\nReason: " + the server's message.
bool load_schedule(gateway_connection& database, int doctor_id, const QDate& day, result_set& rows,
                   QString& reason);

// The booking search; a permission refusal comes back unchanged for the caller's message.
bool search_patients_for_schedule(gateway_connection& database, const QString& last_name,
                                  const QString& first_name, const QDate& dob, bool use_dob,
                                  result_set& rows, QString& reason);

// The status "Check In/Out" switches to (1 and 2 swap), or 0 when it cannot.
int switched_status(int status);

// The "Move to" entries and the day each gives from today.
QStringList move_to_entries();
QDate move_to_date(int entry, const QDate& today);

// "Schedule for Friday 13 December, 2026".
QString schedule_caption(const QDate& day);

} // namespace quillchart
