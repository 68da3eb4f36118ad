/*
 * Moves billing rows into EZClaim as claims and items, then marks those bills as waiting in the
 * gateway database. transfer_bills_of turns a bill list into transfer_bill values; transfer_bills
 * writes all of them in one EZClaim transaction, either one claim per bill or one claim per run of
 * consecutive bills with the same start time. Only after that commit does finish_run mark the
 * bills in a separate gateway transaction. When marking fails, withdraw removes the committed
 * items and claims in a new EZClaim transaction. add_bill_as_item follows the same order for one
 * bill added to an existing claim.
 */
#include "claimbridge/ezclaim_transfer_unit.h"

#include "billing/billing_unit.h"

namespace quillchart {

// One bill per row, in row order; ICD and CPT codes are trimmed before they become diagnosis and
// CPT text.
std::vector<transfer_bill> transfer_bills_of(const result_set& bill_list) {
    std::vector<transfer_bill> bills;
    for (int row = 0; row < bill_list.row_count(); ++row)
        bills.push_back({bill_list.value(row, QStringLiteral("bill_id")).toInt(),
                         bill_list.value(row, QStringLiteral("start_time")).toDateTime(),
                         bill_list.value(row, QStringLiteral("icd_code")).toString().trimmed(),
                         bill_list.value(row, QStringLiteral("cpt_code")).toString().trimmed()});
    return bills;
}

namespace {

TEZClaim_Claim new_claim(const transfer_bill& bill, const transfer_options& options) {
    TEZClaim_Claim claim;
    claim.claim_date = bill.start_time.date();
    claim.diagnosis1 = bill.icd_code;
    claim.ready_for_export = 1;
    claim.physician_id = options.physician_id;
    return claim;
}

// line is the claim diagnosis line the item points at; with use_defaults, copy_defaults fills the
// item from the patient and the flag is set.
TEZClaim_Item new_item(const transfer_bill& bill, const TEZClaim_Patient& patient,
                       bool use_defaults, const QString& line) {
    TEZClaim_Item item;
    item.from_date = item.to_date = bill.start_time.date();
    item.cpt = bill.cpt_code;
    item.diagnosis = line;
    if (use_defaults) {
        item.copy_defaults(patient);
        item.use_defaults = true;
    }
    return item;
}

// Marks the bills waiting in one transaction; false with the reason when any refuses.
bool mark_waiting(gateway_connection& database, const QList<int>& bill_ids, QString& reason) {
    // A failed start leaves nothing to roll back; start_transaction has already filled reason.
    if (!database.start_transaction(reason))
        return false;
    try {
        for (const int bill_id : bill_ids) {
            const result_set result = database.execute(sp_bill_set_as_waiting_call(bill_id));
            // A bill counts as refused only when the result has a str_result column and a
            // non-empty value in its first row; a missing column or an empty result is taken as
            // accepted.
            const int column = result.column_index(QStringLiteral("str_result"));
            const QString refusal =
                column >= 0 && !result.empty() ? result.value(0, column).toString() : QString();
            if (!refusal.isEmpty()) {
                reason = refusal;
                // Rolling back unmarks every bill of the list marked before the refusing one.
                database.rollback_transaction();
                return false;
            }
        }
        return database.commit_transaction(reason);
    } catch (const std::exception& error) {
        reason = exception_text(error);
    }
    // The exception may come from execute or from commit, so rollback runs only while a
    // transaction is still open.
    if (database.in_transaction())
        database.rollback_transaction();
    return false;
}

// Takes what a committed run wrote out of EZClaim again.
bool withdraw(ezclaim_connection& ezclaim, const QList<int>& claim_ids, const QList<int>& item_ids,
              QString& reason) {
    try {
        // Items are removed before their claims; a failed remove is turned into an exception so
        // the single catch rolls back every removal.
        ezclaim.begin();
        for (const int item_id : item_ids) {
            TEZClaim_Item item;
            item.item_id = item_id;
            if (!item.remove(ezclaim, reason))
                throw std::runtime_error(reason.toStdString());
        }
        for (const int claim_id : claim_ids) {
            TEZClaim_Claim claim;
            claim.claim_id = claim_id;
            if (!claim.remove(ezclaim, reason))
                throw std::runtime_error(reason.toStdString());
        }
        ezclaim.commit();
        return true;
    } catch (const std::exception& error) {
        ezclaim.rollback();
        // reason is rebuilt from the exception, so a remove failure reaches the caller through
        // ezclaim_error_text.
        reason = ezclaim_error_text(error);
        return false;
    }
}

// After the EZClaim commit: marks the bills, or withdraws the run when they cannot be.
void finish_run(ezclaim_connection& ezclaim, gateway_connection& database, transfer_result& result,
                const QList<int>& bill_ids, const QList<int>& item_ids) {
    QString reason;
    if (mark_waiting(database, bill_ids, reason)) {
        result.written = true;
        result.waiting_bill_ids = bill_ids;
        return;
    }
    result.messages << QStringLiteral("Unable to set Billing as waiting for EZClaim Side.\r\n") +
                           reason;
    QString withdraw_reason;
    // On success the claims are gone again, so claim_ids is cleared and written stays false; on
    // failure written is set because the claims remain in EZClaim while their bills are not
    // marked.
    if (withdraw(ezclaim, result.claim_ids, item_ids, withdraw_reason)) {
        result.messages << QStringLiteral("The claims of this transfer were taken out of EZClaim "
                                          "again; nothing was transferred.");
        result.claim_ids.clear();
    } else {
        result.written = true;
        result.messages << QStringLiteral("Unable to take the claims of this transfer out of "
                                          "EZClaim again.\r\nError: ") +
                               withdraw_reason;
    }
}

} // namespace

transfer_result transfer_bills(ezclaim_connection& ezclaim, gateway_connection& database,
                               const TEZClaim_Patient& patient,
                               const std::vector<transfer_bill>& bills,
                               const transfer_options& options) {
    transfer_result result;
    QString message;
    // Checked before any transaction is begun, so a read-only database gets no begin or rollback.
    if (ezclaim.refuses_writes(message)) {
        result.messages << message;
        return result;
    }
    if (bills.empty()) {
        result.messages << QStringLiteral("Please select the bill information to transfer");
        return result;
    }
    try {
        ezclaim.begin();
    } catch (const std::exception& error) {
        result.messages << QStringLiteral("Unable to start the transaction.\r\nError: ") +
                               ezclaim_error_text(error);
        return result;
    }
    QList<int> bill_ids;
    QList<int> item_ids;
    // Every later failure uses this: it rolls back all of the run's EZClaim writes, clears
    // claim_ids to match, and returns a copy of result; last_bill_id still names the bill being
    // handled.
    const auto fail = [&](const QString& text) {
        ezclaim.rollback();
        result.messages << text;
        result.claim_ids.clear();
        return result;
    };

    // Each bill gets its own claim, and its item points at diagnosis line "1".
    if (options.mode == transfer_mode::one_item_per_claim) {
        for (const transfer_bill& bill : bills) {
            result.last_bill_id = bill.bill_id;
            TEZClaim_Item item = new_item(bill, patient, options.use_defaults, QStringLiteral("1"));
            try {
                // A bill already in EZClaim is skipped before its claim is written.
                if (item.find_same(ezclaim, patient.patient_id) != 0) {
                    result.messages
                        << QStringLiteral("A Item with same information is already created.");
                    continue;
                }
            } catch (const std::exception& error) {
                return fail(
                    QStringLiteral("Unable to check if the Item exists already.\r\nError: ") +
                    ezclaim_error_text(error));
            }
            TEZClaim_Claim claim = new_claim(bill, options);
            // The claim is added unchecked; duplicates are caught only by the item check above.
            if (!claim.add(ezclaim, false, patient.patient_id, message))
                return fail(message);
            result.claim_ids << claim.claim_id;
            if (!item.add(ezclaim, true, patient.patient_id, claim.claim_id, message))
                return fail(message);
            item_ids << item.item_id;
            bill_ids << bill.bill_id;
        }
    } else {
        // Consecutive bills with equal start times share a claim, and count holds how many items
        // it has. For bills at 9:00, 9:00 and 10:00: claim A gets diagnosis1 and diagnosis2 with
        // items on lines "1" and "2"; at the third bill count is 2, so A is updated and claim B
        // starts with line "1".
        TEZClaim_Claim claim;
        QDateTime previous;
        int count = 0;
        for (const transfer_bill& bill : bills) {
            result.last_bill_id = bill.bill_id;
            // Only consecutive equal times group, so a time seen again after a different one
            // starts a new claim. Diagnoses 2 to 4 live only in memory, so the update runs only
            // when count > 1.
            if (count == 0 || bill.start_time != previous) {
                if (count > 1 && !claim.update(ezclaim, message))
                    return fail(message);
                claim = new_claim(bill, options);
                if (!claim.add(ezclaim, false, patient.patient_id, message))
                    return fail(message);
                result.claim_ids << claim.claim_id;
                count = 0;
            } else if (count == 1) {
                claim.diagnosis2 = bill.icd_code;
            } else if (count == 2) {
                claim.diagnosis3 = bill.icd_code;
            } else if (count == 3) {
                claim.diagnosis4 = bill.icd_code;
            }
            previous = bill.start_time;
            // A fifth bill with the same time finds count 4 and fails the whole run, since a claim
            // has only four diagnosis lines.
            if (count >= 4)
                return fail(too_many_items_text);
            TEZClaim_Item item =
                new_item(bill, patient, options.use_defaults, QString::number(count + 1));
            if (!item.add(ezclaim, true, patient.patient_id, claim.claim_id, message))
                return fail(message);
            item_ids << item.item_id;
            bill_ids << bill.bill_id;
            ++count;
        }
        // The last claim is still unsaved here, so its extra diagnoses are written after the loop.
        if (count > 1 && !claim.update(ezclaim, message))
            return fail(message);
    }
    try {
        // The EZClaim commit comes first, so the gateway only marks bills whose claims are already
        // stored.
        ezclaim.commit();
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Unable to commit the transfer.\r\nError: ") +
                    ezclaim_error_text(error));
    }
    // bill_ids is empty when every bill was skipped as a duplicate; then nothing is marked and
    // written stays false.
    if (!bill_ids.isEmpty())
        finish_run(ezclaim, database, result, bill_ids, item_ids);
    return result;
}

bool add_bill_as_item(ezclaim_connection& ezclaim, gateway_connection& database,
                      const TEZClaim_Patient& patient, int claim_id, const transfer_bill& bill,
                      bool use_defaults, int& item_id, QString& message) {
    if (ezclaim.refuses_writes(message))
        return false;
    // An empty line adds the item to the existing claim without pointing it at a diagnosis line.
    TEZClaim_Item item = new_item(bill, patient, use_defaults, QString());
    try {
        ezclaim.begin();
        // With check on, a duplicate fails with the message and id filled by add.
        if (!item.add(ezclaim, true, patient.patient_id, claim_id, message)) {
            ezclaim.rollback();
            return false;
        }
        ezclaim.commit();
    } catch (const std::exception& error) {
        ezclaim.rollback();
        message = QStringLiteral("Unable to add Item.\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
    item_id = item.item_id;
    QString reason;
    // When marking fails, the committed item is withdrawn; withdraw's result is discarded and the
    // message reports only the marking failure.
    if (!mark_waiting(database, {bill.bill_id}, reason)) {
        QString ignored;
        withdraw(ezclaim, {}, {item_id}, ignored);
        message = QStringLiteral("Unable to set Billing as waiting for EZClaim Side.\r\n") + reason;
        return false;
    }
    return true;
}

} // namespace quillchart
