/*
 * Builds stored-procedure calls for booking, changing and deleting appointments, checking a
 * doctor's absence, loading a day's schedule and finding patients, and runs them on a
 * gateway_connection. Writes go through run_write_call with a failure prefix for the reason, and
 * reads fill a result_set. The status, delete and comments calls identify an appointment by the
 * four key values from appointment_key, in patient, doctor, date, time order. Pure helpers toggle
 * an appointment's status, turn "move to" menu entries into dates and format a schedule caption.
 */
#include "frontdesk/appointment_unit.h"

#include "frontdesk/write_call_unit.h"

#include <QLocale>

namespace quillchart {

namespace {

// The four values that name an appointment, in the order the procedures take them.
procedure_call& appointment_key(procedure_call& call, const TAppointment& appointment) {
    // The day goes out as a date-time at midnight and the start time separately as
    // appointment.date_time(), so both parameters carry a full date-time.
    return call.in_group_one()
        .integer(appointment.patient_id, QStringLiteral("@patient_id"))
        .integer(appointment.doctor_id, QStringLiteral("@doctor_id"))
        .date_time(QDateTime(appointment.a_date, QTime(0, 0)), QStringLiteral("@a_date"))
        .date_time(appointment.date_time(), QStringLiteral("@a_time"));
}

} // namespace

procedure_call sp_appointment_book_appointment_call(const TAppointment& appointment) {
    // Booking sends doctor before patient, unlike appointment_key, and adds the comments; the
    // procedure's result text comes back in @str_result.
    return std::move(
        procedure_call(QStringLiteral("sp_appointment_book_appointment"))
            .in_group_one()
            .integer(appointment.doctor_id, QStringLiteral("@doctor_id"))
            .integer(appointment.patient_id, QStringLiteral("@patient_id"))
            .date_time(QDateTime(appointment.a_date, QTime(0, 0)), QStringLiteral("@a_date"))
            .date_time(appointment.date_time(), QStringLiteral("@a_time"))
            .text(appointment.comments, QStringLiteral("@comments"))
            .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_appointment_set_status_call(const TAppointment& appointment, int status) {
    procedure_call call(QStringLiteral("sp_appointment_set_status"));
    appointment_key(call, appointment)
        .integer(status, QStringLiteral("@status"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

procedure_call sp_appointment_del_call(const TAppointment& appointment) {
    procedure_call call(QStringLiteral("sp_appointment_del"));
    appointment_key(call, appointment).output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

procedure_call sp_appointment_set_comments_call(const TAppointment& appointment,
                                                const QString& comments) {
    procedure_call call(QStringLiteral("sp_appointment_set_comments"));
    appointment_key(call, appointment)
        .text(comments, QStringLiteral("@comments"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

procedure_call sp_user_is_out_of_office_at_this_time_call(int doctor_id, const QDateTime& moment) {
    return std::move(procedure_call(QStringLiteral("sp_user_is_out_of_office_at_this_time"))
                         .in_group_one()
                         .integer(doctor_id, QStringLiteral("@doctor_id"))
                         .date_time(moment, QStringLiteral("@date_time"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_appointment_get_schedule_call(int doctor_id, const QDate& day) {
    // These parameters are given by position only: doctor id, then the day.
    return std::move(
        procedure_call(QStringLiteral("sp_appointment_get_schedule")).integer(doctor_id).date(day));
}

procedure_call sp_patient_select_list_for_schedule_call(const QString& last_name,
                                                        const QString& first_name, const QDate& dob,
                                                        bool use_dob) {
    // The birth date is always sent, set at midnight, followed by use_dob as 1 or 0.
    return std::move(procedure_call(QStringLiteral("sp_patient_select_list_for_schedule"))
                         .text(last_name)
                         .text(first_name)
                         .date_time(QDateTime(dob, QTime(0, 0)))
                         .integer(use_dob ? 1 : 0));
}

bool book_appointment(gateway_connection& database, const TAppointment& appointment,
                      QString& reason) {
    return run_write_call(database, sp_appointment_book_appointment_call(appointment),
                          QStringLiteral("Unable to insert the appointment.\r\nReason: "), reason);
}

bool set_appointment_status(gateway_connection& database, const TAppointment& appointment,
                            int status, QString& reason) {
    return run_write_call(database, sp_appointment_set_status_call(appointment, status),
                          QStringLiteral("Unable to set the Appointment's status.\r\nReason: "),
                          reason);
}

bool delete_appointment(gateway_connection& database, const TAppointment& appointment,
                        QString& reason) {
    return run_write_call(database, sp_appointment_del_call(appointment),
                          QStringLiteral("Unable to delete the appointment.\r\nReason: \r\n"),
                          reason);
}

bool set_appointment_comments(gateway_connection& database, const TAppointment& appointment,
                              const QString& comments, QString& reason) {
    return run_write_call(database, sp_appointment_set_comments_call(appointment, comments),
                          QStringLiteral("Unable to set the Comments.\r\nReason: "), reason);
}

bool is_doctor_out(gateway_connection& database, const TAppointment& appointment,
                   QString& message) {
    // The message starts empty, so a false result with an empty message means the doctor is not
    // out, while a false result with text means the check failed.
    message.clear();
    const QString failure =
        QStringLiteral("Unable to check if the doctor will be out of office.\r\nReason: ");
    result_set answer;
    if (!database.open_query(sp_user_is_out_of_office_at_this_time_call(appointment.doctor_id,
                                                                        appointment.date_time()),
                             answer, failure, message))
        return false;
    const int column = answer.column_index(QStringLiteral("str_result"));
    // A missing str_result column and an empty result both count as no answer.
    const QString text =
        column >= 0 && !answer.empty() ? answer.value(0, column).toString() : QString();
    // Only the exact text "OUT" means the doctor is away; any other non-empty text is returned as
    // a failure with the prefix.
    if (text == QLatin1String("OUT"))
        return true;
    if (!text.isEmpty())
        message = failure + text;
    return false;
}

bool load_schedule(gateway_connection& database, int doctor_id, const QDate& day, result_set& rows,
                   QString& reason) {
    const QString failure = QStringLiteral("Unable to load schedule information.\r\nReason: ");
    // Rows are emptied first so that every failure path returns no rows.
    rows = result_set();
    if (!database.start_transaction(reason)) {
        reason = failure + reason;
        return false;
    }
    if (!database.open_query(sp_appointment_get_schedule_call(doctor_id, day), rows, failure,
                             reason)) {
        // The failed query leaves no open transaction behind.
        database.rollback_transaction();
        return false;
    }
    if (!database.commit_transaction(reason)) {
        reason = failure + reason;
        // When the commit fails, the rows already read are discarded and the transaction rolled
        // back, so the caller gets rows only after a successful commit.
        rows = result_set();
        database.rollback_transaction();
        return false;
    }
    return true;
}

bool search_patients_for_schedule(gateway_connection& database, const QString& last_name,
                                  const QString& first_name, const QDate& dob, bool use_dob,
                                  result_set& rows, QString& reason) {
    return database.open_query(
        sp_patient_select_list_for_schedule_call(last_name, first_name, dob, use_dob), rows,
        QString(), reason);
}

int switched_status(int status) {
    // Toggles between scheduled and checked in; any other status gives 0.
    switch (status) {
    case appointment_status_scheduled:
        return appointment_status_checked_in;
    case appointment_status_checked_in:
        return appointment_status_scheduled;
    default:
        return 0;
    }
}

QStringList move_to_entries() {
    // The order of the entries matters: move_to_date maps each index of this list to its offset.
    return {QStringLiteral("Today"),    QStringLiteral("1 Week"),   QStringLiteral("2 Weeks"),
            QStringLiteral("3 Weeks"),  QStringLiteral("4 Weeks"),  QStringLiteral("6 Weeks"),
            QStringLiteral("2 Months"), QStringLiteral("3 Months"), QStringLiteral("4 Months"),
            QStringLiteral("6 Months"), QStringLiteral("1 Year")};
}

QDate move_to_date(int entry, const QDate& today) {
    // Entries 0 to 5 are weeks (entry 5, "6 Weeks", adds 42 days), entries 6 to 9 are months
    // (entry 7 adds three months) and entry 10 is one year; any other index returns today
    // unchanged.
    static const int weeks[] = {0, 1, 2, 3, 4, 6};
    static const int months[] = {2, 3, 4, 6};
    if (entry >= 0 && entry < 6)
        return today.addDays(7 * weeks[entry]);
    if (entry >= 6 && entry < 10)
        return today.addMonths(months[entry - 6]);
    if (entry == 10)
        return today.addYears(1);
    return today;
}

QString schedule_caption(const QDate& day) {
    return QStringLiteral("Schedule for ") +
           QLocale(QLocale::English).toString(day, QStringLiteral("dddd d MMMM, yyyy"));
}

} // namespace quillchart
