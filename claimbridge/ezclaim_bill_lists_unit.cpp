/*
 * Builds the two stored-procedure calls behind the system side of the window: the list of patients
 * with bills, and one patient's bills. Both send each flag as the integer 1 or 0 and the date as
 * "yyyyMMdd" text. The date is sent even when by_date is false.
 */
#include "claimbridge/ezclaim_bill_lists_unit.h"

namespace quillchart {

procedure_call sp_bill_select_patient_list_from_EZClaim_interface_call(bool pending_only,
                                                                       bool by_date,
                                                                       const QDate& date) {
    return std::move(
        procedure_call(QStringLiteral("sp_bill_select_patient_list_from_EZClaim_interface"))
            .integer(pending_only ? 1 : 0)
            .integer(by_date ? 1 : 0)
            .text(date.toString(QStringLiteral("yyyyMMdd"))));
}

// Same value order as the list call, with the patient's id in place of the pending flag.
procedure_call sp_bill_get_list_by_patient_call(int patient_id, bool by_date, const QDate& date) {
    return std::move(procedure_call(QStringLiteral("sp_bill_get_list_by_patient"))
                         .integer(patient_id)
                         .integer(by_date ? 1 : 0)
                         .text(date.toString(QStringLiteral("yyyyMMdd"))));
}

} // namespace quillchart
