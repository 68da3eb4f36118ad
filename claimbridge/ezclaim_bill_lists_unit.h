#pragma once

// The system side of claimbridge: the patients with bills and a patient's bills.

#include "common/gateway_unit.h"

#include <QDate>

namespace quillchart {

// pending_only: only patients with open bills; by_date: only those with a bill on date,
// sent as "yyyyMMdd".
procedure_call sp_bill_select_patient_list_from_EZClaim_interface_call(bool pending_only,
                                                                       bool by_date,
                                                                       const QDate& date);
procedure_call sp_bill_get_list_by_patient_call(int patient_id, bool by_date, const QDate& date);

} // namespace quillchart
