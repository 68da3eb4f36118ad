#pragma once

// Bills into EZClaim claims. A run writes every claim and item of its bills into the EZClaim
// database in one transaction: all of them or, on any failure, none. Only after that commit
// are the bills marked waiting in the system database, all in one transaction of their own;
// when that fails the claims and items the run wrote are taken out of EZClaim again, so a
// failed run leaves both sides as they were.

#include "claimbridge/ezclaim_records_unit.h"
#include "common/gateway_unit.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <vector>

namespace quillchart {

// A row of the bill list of the selected system patient.
struct transfer_bill {
    int bill_id = 0;
    QDateTime start_time;
    QString icd_code;
    QString cpt_code;
};
// The rows of "sp_bill_get_list_by_patient".
std::vector<transfer_bill> transfer_bills_of(const result_set& bill_list);

enum class transfer_mode {
    one_item_per_claim,     // each bill its own claim with one item on line 1
    same_time_in_one_claim, // bills of the same start time share a claim, up to four
};

struct transfer_options {
    transfer_mode mode = transfer_mode::one_item_per_claim;
    // Copy the EZClaim patient's defaults (place, type, charge, ...) into every item.
    bool use_defaults = true;
    int physician_id = 0;
};

struct transfer_result {
    bool written = false;        // the EZClaim transaction was committed and kept
    QStringList messages;        // what the user is shown, in order
    QList<int> claim_ids;        // the claims written
    QList<int> waiting_bill_ids; // the bills marked waiting
    int last_bill_id = 0;        // the last bill handled, to select again
};

inline const QString too_many_items_text =
    QStringLiteral("You can not have more than 4 Items per Claim on Automatic Transfer.");

// Writes bills as claims of the EZClaim patient (defaults loaded when options ask for them)
// and marks them waiting. In one-item mode a bill whose item is in EZClaim already is
// skipped with its message and the others go on.
transfer_result transfer_bills(ezclaim_connection& ezclaim, gateway_connection& database,
                               const TEZClaim_Patient& patient,
                               const std::vector<transfer_bill>& bills,
                               const transfer_options& options);

// One bill as an item of an existing claim ("Add as Item"), then the bill marked waiting.
bool add_bill_as_item(ezclaim_connection& ezclaim, gateway_connection& database,
                      const TEZClaim_Patient& patient, int claim_id, const transfer_bill& bill,
                      bool use_defaults, int& item_id, QString& message);

} // namespace quillchart
