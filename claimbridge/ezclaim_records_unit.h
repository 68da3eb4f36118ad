#pragma once

// What claimbridge reads from and writes into the EZClaim database: its patients with their
// billing defaults, its claims and billing items, and its physicians. Each operation returns
// true or false with the message the caller shows. Writes on a read-only database are
// refused before any statement runs.

#include "claimbridge/ezclaim_database_unit.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace quillchart {

// An EZClaim patient and the defaults an item takes from it.
class TEZClaim_Patient {
public:
    int patient_id = 0;
    QString last_name, first_name, middle_initial;
    QDate birth_date;
    QString default_place, default_type, default_modifier;
    QString default_charge; // currency text, "75.00"
    QString default_epsdt, default_emg, default_cob;

    void clear() { *this = TEZClaim_Patient(); }
    // Reads the patient's row ("Unable to load EZClaim patient information.\r\nError: ").
    bool load_patient_defaults(ezclaim_connection& database, int id, QString& message);
};

class TEZClaim_Item {
public:
    int item_id = 0;
    QDate from_date, to_date;
    QString diagnosis; // the claim's diagnosis line, "1" to "4"
    QString cpt;
    bool use_defaults = false;
    QString place, type, modifier;
    QString charges = QStringLiteral("0"); // currency text
    QString epsdt, emg, cob;

    void clear() { *this = TEZClaim_Item(); }
    void copy_defaults(const TEZClaim_Patient& patient);

    // Appends the item to claim_id of patient_id. With check, an item of the same patient
    // with the same diagnosis line, CPT and dates (an empty line or CPT matching an empty or
    // missing one) fails with "A Item with same information is already created." and its id.
    bool add(ezclaim_connection& database, bool check, int patient_id, int claim_id,
             QString& message);
    bool update(ezclaim_connection& database, QString& message);
    bool remove(ezclaim_connection& database, QString& message);
    // The id of the same item of patient_id, or 0. Throws odbc_error.
    int find_same(ezclaim_connection& database, int patient_id);
};

class TEZClaim_Claim {
public:
    int claim_id = 0;
    int patient_id = 0;
    QDate claim_date;
    QString diagnosis1, diagnosis2, diagnosis3, diagnosis4;
    int multiply_units = 0, suppress_amt_paid = 0, charges_locked = 0;
    int show_ins_payments_only = 0, total_last_page_only = 0, ready_for_export = 0;
    QString physician_name;
    int physician_id = 0;
    TEZClaim_Item item;

    void clear();
    bool physician_by_name(ezclaim_connection& database, const QString& name, QString& message);
    bool physician_check(ezclaim_connection& database, QString& message);
    // With check, a claim of the same patient and date fails with "A Claim with same
    // information is already created." and its id.
    bool add(ezclaim_connection& database, bool check, int patient_id, QString& message);
    bool update(ezclaim_connection& database, QString& message);
    bool delete_items(ezclaim_connection& database, QString& message);
    bool remove(ezclaim_connection& database, QString& message);
};

// The lists of the right side of claimbridge. Each throws odbc_error.
result_set ezclaim_patient_list(ezclaim_connection& database);
result_set ezclaim_claim_list(ezclaim_connection& database, int patient_id);
result_set ezclaim_item_list(ezclaim_connection& database, int claim_id, int patient_id);
QStringList ezclaim_physician_names(ezclaim_connection& database);
result_set ezclaim_patient_row(ezclaim_connection& database, int patient_id);

// Money as EZClaim's currency text: two decimals, a point. False when text is no amount.
bool currency_text(const QString& text, QString& amount);

} // namespace quillchart
