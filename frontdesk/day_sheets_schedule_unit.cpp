/*
 * Builds the stored-procedure calls for a doctor's weekly template slots and out-of-office
 * periods. It runs the writes through run_write_call, each with its own failure text. Write calls
 * mark their inputs with in_group_one and end in a text "@str_result" output. The check and select
 * calls have no output, and the two selects pass unnamed integers. check_period reads its count as
 * a result row through open_query. The two list functions give the templates window its week-day
 * entries.
 */
#include "frontdesk/day_sheets_schedule_unit.h"

#include "frontdesk/write_call_unit.h"

namespace quillchart {

namespace {

// Keeps hour, minute and second on a fixed date and drops milliseconds, so slots differ only in
// their time of day. For example, 9:30:15.250 becomes 1899-12-30 09:30:15.
QDateTime time_of_day(const QTime& time) {
    return QDateTime(QDate(1899, 12, 30), QTime(time.hour(), time.minute(), time.second()));
}

} // namespace

// Sends doctor, time of day, week day and number of appointments for the new slot.
procedure_call sp_schedule_add_template_by_doctor_call(const TDay_Sheets_Schedule& slot) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_add_template_by_doctor"))
                         .in_group_one()
                         .integer(slot.user_id, QStringLiteral("@user_id"))
                         .date_time(time_of_day(slot.a_time), QStringLiteral("@a_time"))
                         .integer(slot.week_day, QStringLiteral("@week_day"))
                         .integer(slot.patient_amount, QStringLiteral("@patient_amount"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

// A slot is named by doctor, time and week day. Its patient_amount is not sent.
procedure_call sp_schedule_del_template_by_doctor_call(const TDay_Sheets_Schedule& slot) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_del_template_by_doctor"))
                         .in_group_one()
                         .integer(slot.user_id, QStringLiteral("@user_id"))
                         .date_time(time_of_day(slot.a_time), QStringLiteral("@a_time"))
                         .integer(slot.week_day, QStringLiteral("@week_day"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

// week_day is the day to be set, and like_week_day is the day it is copied from.
procedure_call sp_schedule_duplicate_template_call(int user_id, int week_day, int like_week_day) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_duplicate_template"))
                         .in_group_one()
                         .integer(user_id, QStringLiteral("@user_id"))
                         .integer(week_day, QStringLiteral("@week_day"))
                         .integer(like_week_day, QStringLiteral("@like_week_day"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

// Has no "@str_result". The number of appointments in the period comes back as the first value of
// the result.
procedure_call sp_schedule_check_period_call(int user_id, const QDateTime& begin,
                                             const QDateTime& end) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_check_period"))
                         .in_group_one()
                         .integer(user_id, QStringLiteral("@user_id"))
                         .date_time(begin, QStringLiteral("@date_time_begin"))
                         .date_time(end, QStringLiteral("@date_time_end")));
}

// The code is the free comment text of the period.
procedure_call sp_schedule_add_user_out_period_call(int user_id, const QDateTime& begin,
                                                    const QDateTime& end, const QString& code) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_add_user_out_period"))
                         .in_group_one()
                         .integer(user_id, QStringLiteral("@user_id"))
                         .date_time(begin, QStringLiteral("@date_time_begin"))
                         .date_time(end, QStringLiteral("@date_time_end"))
                         .text(code, QStringLiteral("@code"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_schedule_del_user_out_period_call(int user_id, const QDateTime& begin,
                                                    const QDateTime& end) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_del_user_out_period"))
                         .in_group_one()
                         .integer(user_id, QStringLiteral("@user_id"))
                         .date_time(begin, QStringLiteral("@date_time_begin"))
                         .date_time(end, QStringLiteral("@date_time_end"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

// The two integers are doctor and week day, passed by position without names.
procedure_call sp_schedule_select_template_call(int user_id, int week_day) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_select_template"))
                         .integer(user_id)
                         .integer(week_day));
}

procedure_call sp_schedule_select_doctor_out_information_call(int user_id) {
    return std::move(procedure_call(QStringLiteral("sp_schedule_select_doctor_out_information"))
                         .integer(user_id));
}

bool add_template_slot(gateway_connection& database, const TDay_Sheets_Schedule& slot,
                       QString& reason) {
    // On failure the reason is this text followed by the server's message.
    return run_write_call(database, sp_schedule_add_template_by_doctor_call(slot),
                          QStringLiteral("Unable to add the information.\r\nReason: "), reason);
}

bool delete_template_slot(gateway_connection& database, const TDay_Sheets_Schedule& slot,
                          QString& reason) {
    return run_write_call(database, sp_schedule_del_template_by_doctor_call(slot),
                          QStringLiteral("Unable to delete this record.\r\nError: "), reason);
}

bool copy_template_day(gateway_connection& database, int user_id, int week_day, int like_week_day,
                       QString& reason) {
    return run_write_call(
        database, sp_schedule_duplicate_template_call(user_id, week_day, like_week_day),
        QStringLiteral("Unable to duplicate the information.\r\nError: "), reason);
}

bool add_out_period(gateway_connection& database, int user_id, const QDateTime& begin,
                    const QDateTime& end, const QString& code, QString& reason) {
    return run_write_call(
        database, sp_schedule_add_user_out_period_call(user_id, begin, end, code),
        QStringLiteral("Unable to insert the new record in the database.\r\nError: "), reason);
}

bool delete_out_period(gateway_connection& database, int user_id, const QDateTime& begin,
                       const QDateTime& end, QString& reason) {
    return run_write_call(database, sp_schedule_del_user_out_period_call(user_id, begin, end),
                          QStringLiteral("Unable to delete record .\r\nError: "), reason);
}

bool check_period(gateway_connection& database, int user_id, const QDateTime& begin,
                  const QDateTime& end, int& count, QString& message) {
    count = 0;
    message.clear();
    result_set rows;
    // A failed query returns true with count 0 and the message set. Callers must therefore test
    // the message before reading true as appointments found.
    if (!database.open_query(
            sp_schedule_check_period_call(user_id, begin, end), rows,
            QStringLiteral("Unable to check appointments in this period.\r\nError: "), message))
        return true;
    // Reads the first column of the first row, and an empty result counts as 0. A row holding 3
    // gives count 3 and true, while 0 gives false.
    count = rows.empty() ? 0 : rows.value(0, 0).toInt();
    return count > 0;
}

QStringList template_week_day_entries() {
    // The trailing blanks make these texts differ from week_day_names, so only the position is
    // used. Position 0 is Sunday, which is week day 1.
    return {QStringLiteral("Sunday  "),    QStringLiteral("Monday  "),   QStringLiteral("Tuesday"),
            QStringLiteral("Wednesday  "), QStringLiteral("Thursday  "), QStringLiteral("Friday  "),
            QStringLiteral("Saturday")};
}

// Plain names, indexed by week day minus 1 for captions and questions.
QStringList week_day_names() {
    return {QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
            QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
            QStringLiteral("Saturday")};
}

} // namespace quillchart
