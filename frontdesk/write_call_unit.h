#pragma once

#include "common/gateway_unit.h"

namespace quillchart {

// A write of the front desk's records: one call that a non-empty "@str_result" refuses, the
// reason always starting with the operation's failure text.
inline bool run_write_call(gateway_connection& database, const procedure_call& call,
                           const QString& failure, QString& reason) {
    if (database.run_procedure(call, failure, reason))
        return true;
    if (!reason.startsWith(failure))
        reason = failure + reason;
    return false;
}

} // namespace quillchart
