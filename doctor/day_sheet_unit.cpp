/*
 * Builds the two stored-procedure calls behind a doctor's day sheet and runs them over the gateway
 * connection. load_day_sheet reads one list inside a transaction of its own and rolls back on any
 * failure, so the caller gets either the full result set or an empty one with a reason.
 * close_appointment sends the closing call and reports failure through reason.
 */
#include "doctor/day_sheet_unit.h"

namespace quillchart {

procedure_call sp_appointment_get_schedule_doctor_side_call(int doctor_id, const QDate& day,
                                                            int status, bool all_permissible) {
    // Parameters are positional, in the order doctor, day, status and flag; the flag goes to the
    // server as 1 or 0.
    return std::move(procedure_call(QStringLiteral("sp_appointment_get_schedule_doctor_side"))
                         .integer(doctor_id)
                         .date(day)
                         .integer(status)
                         .integer(all_permissible ? 1 : 0));
}

procedure_call sp_appointment_set_as_closed_call(const TDoctor_appointment& appointment) {
    procedure_call call(QStringLiteral("sp_appointment_set_as_closed"));
    call.in_group_one()
        .integer(appointment.patient_id, QStringLiteral("@patient_id"))
        .integer(appointment.doctor_id, QStringLiteral("@doctor_id"));
    // A dated appointment sends its time joined to that date as a date-time. An undated one sends
    // both parameters as typed nulls.
    if (appointment.a_date) {
        call.date(*appointment.a_date, QStringLiteral("@a_date"))
            .date_time(QDateTime(*appointment.a_date, appointment.a_time),
                       QStringLiteral("@a_time"));
    } else {
        call.null_value(sql_type::date, QStringLiteral("@a_date"))
            .null_value(sql_type::date_time, QStringLiteral("@a_time"));
    }
    // The procedure's text result comes back through the @str_result output parameter.
    call.output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

bool load_day_sheet(gateway_connection& database, int doctor_id, const QDate& day, int status,
                    bool all_permissible, result_set& rows, QString& reason) {
    const QString failure = unable_to(QStringLiteral("show Day sheets information"));
    // Cleared first, so every failure path returns with no rows.
    rows = result_set();
    // The list may be built in a work table on the server, hence the transaction.
    if (!database.start_transaction(reason)) {
        reason = failure + reason;
        return false;
    }
    // open_query is handed the failure text itself, so no prefix is added to reason on this path.
    if (!database.open_query(
            sp_appointment_get_schedule_doctor_side_call(doctor_id, day, status, all_permissible),
            rows, failure, reason)) {
        database.rollback_transaction();
        return false;
    }
    if (!database.commit_transaction(reason)) {
        reason = failure + reason;
        // A failed commit discards the rows already read, so true is returned only for a committed
        // read.
        rows = result_set();
        database.rollback_transaction();
        return false;
    }
    return true;
}

bool close_appointment(gateway_connection& database, const TDoctor_appointment& appointment,
                       QString& reason) {
    return database.run_procedure(sp_appointment_set_as_closed_call(appointment),
                                  unable_to(QStringLiteral("set appointment as close")), reason);
}

} // namespace quillchart
