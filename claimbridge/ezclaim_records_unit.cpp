/*
 * Reads and writes EZClaim claims, billing items and patient defaults through parameterised SQL on
 * an ezclaim_connection. Each writing method first asks refuses_writes, then runs its statements
 * inside try. Any exception becomes a message with ezclaim_error_text and a false return, so
 * callers never see a throw from these methods. New IDs come from last_identity right after each
 * insert. Patient defaults reach items through copy_defaults, and items hang off claims by
 * ClaimID, so removing a claim deletes its items first. The list functions return raw result sets
 * and let exceptions pass.
 */
#include "claimbridge/ezclaim_records_unit.h"

#include <QLocale>

namespace quillchart {

namespace {

// Unlike the import helpers, the text is not trimmed; a missing column gives empty text.
QString text_of(const result_set& rows, int row, const QString& column) {
    const int index = rows.column_index(column);
    return index < 0 ? QString() : rows.value(row, index).toString();
}

} // namespace

// Example: "$1,234.5" gives "1234.50", and blank text or a lone "$" gives "0.00". Commas are
// dropped, so "1,5" reads as 15.00. Text that is not a number returns false and leaves amount
// untouched.
bool currency_text(const QString& text, QString& amount) {
    QString trimmed = text.trimmed();
    trimmed.remove(QLatin1Char('$'));
    trimmed.remove(QLatin1Char(','));
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("0");
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return false;
    amount = QString::number(value, 'f', 2);
    return true;
}

bool TEZClaim_Patient::load_patient_defaults(ezclaim_connection& database, int id,
                                             QString& message) {
    // Cleared first, so a failed load leaves an empty record rather than the previous patient's
    // values.
    clear();
    try {
        const result_set row = ezclaim_patient_row(database, id);
        if (row.empty()) {
            message = QStringLiteral("Patient not found. Please refresh the patient information.");
            return false;
        }
        patient_id = id;
        last_name = text_of(row, 0, QStringLiteral("PatientLastName"));
        first_name = text_of(row, 0, QStringLiteral("PatientFirstName"));
        middle_initial = text_of(row, 0, QStringLiteral("PatientMI"));
        birth_date = ezclaim_date(row.value(0, QStringLiteral("PatientBirthDate")));
        default_place = text_of(row, 0, QStringLiteral("DefaultPlace"));
        default_type = text_of(row, 0, QStringLiteral("DefaultType"));
        default_modifier = text_of(row, 0, QStringLiteral("DefaultModifier"));
        // Empty text already gives "0.00"; this covers a stored charge that is not a number.
        if (!currency_text(text_of(row, 0, QStringLiteral("DefaultCharge")), default_charge))
            default_charge = QStringLiteral("0.00");
        default_epsdt = text_of(row, 0, QStringLiteral("DefaultEPSDT"));
        default_emg = text_of(row, 0, QStringLiteral("DefaultEMG"));
        default_cob = text_of(row, 0, QStringLiteral("DefaultCOB"));
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to load EZClaim patient information.\r\nError: ") +
                  ezclaim_error_text(error);
        return false;
    }
}

// Copies the strings as loaded; the charge was already normalised to two decimals by
// load_patient_defaults.
void TEZClaim_Item::copy_defaults(const TEZClaim_Patient& patient) {
    place = patient.default_place;
    type = patient.default_type;
    modifier = patient.default_modifier;
    charges = patient.default_charge;
    epsdt = patient.default_epsdt;
    emg = patient.default_emg;
    cob = patient.default_cob;
}

// The duplicate test is the same patient, diagnosis, CPT and both dates. It returns the first
// matching BillingItemID, or 0 when none exists. Database errors throw to the caller.
int TEZClaim_Item::find_same(ezclaim_connection& database, int patient_id) {
    // An empty diagnosis line or CPT matches an item whose one is empty or missing.
    const result_set found = database.execute(
        QStringLiteral("select BillingItemID from ") + quoted_table(ezclaim_table::item) +
            QStringLiteral("\nwhere patientid=?\n"
                           "and coalesce(Diagnosis, '')=?\n"
                           "and coalesce(CPT, '')=?\n"
                           "and FromDate=?\n"
                           "and ToDate=?"),
        {sql_value::integer(patient_id), sql_value::text(diagnosis), sql_value::text(cpt),
         sql_value::date(from_date), sql_value::date(to_date)});
    return found.empty() ? 0 : found.value(0, 0).toInt();
}

bool TEZClaim_Item::add(ezclaim_connection& database, bool check, int patient_id, int claim_id,
                        QString& message) {
    if (database.refuses_writes(message))
        return false;
    if (check) {
        try {
            // On a duplicate, item_id is set to the existing item, so the caller can find it even
            // though add returns false.
            if (const int same = find_same(database, patient_id)) {
                item_id = same;
                message = QStringLiteral("A Item with same information is already created.");
                return false;
            }
        } catch (const std::exception& error) {
            message = QStringLiteral("Unable to check if the Item exists already.\r\nError: ") +
                      ezclaim_error_text(error);
            return false;
        }
    }
    try {
        // Without use_defaults the charge is always "0.00" and place through cob are null. With
        // it, an unreadable charge also falls back to "0.00". Diagnosis and CPT are always
        // written.
        QString amount = QStringLiteral("0.00");
        if (use_defaults && !currency_text(charges, amount))
            amount = QStringLiteral("0.00");
        const auto optional = [this](const QString& value) {
            return use_defaults ? ezclaim_text_or_null(value) : sql_value::null(sql_type::text);
        };
        database.execute(
            QStringLiteral("insert into ") + quoted_table(ezclaim_table::item) +
                QStringLiteral(" (ClaimID, PatientID, FromDate, ToDate, Diagnosis, CPT, Place, "
                               "Type, Modifier, EPSDT, EMG, COB, Charges)\n"
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {sql_value::integer(claim_id), sql_value::integer(patient_id),
             sql_value::date(from_date), sql_value::date(to_date), ezclaim_text_or_null(diagnosis),
             ezclaim_text_or_null(cpt), optional(place), optional(type), optional(modifier),
             optional(epsdt), optional(emg), optional(cob), sql_value::text(amount)});
        item_id = database.last_identity();
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to add Item.\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
}

// Every field is written whatever use_defaults says. item_id must name an existing item, for
// example one set by add or read from ezclaim_item_list.
bool TEZClaim_Item::update(ezclaim_connection& database, QString& message) {
    if (database.refuses_writes(message))
        return false;
    QString amount;
    // An unreadable charge is rejected before any SQL runs, unlike add, which silently falls back
    // to "0.00".
    if (!currency_text(charges, amount)) {
        message = QStringLiteral("Invalid Charges.");
        return false;
    }
    try {
        database.execute(
            QStringLiteral("update ") + quoted_table(ezclaim_table::item) +
                QStringLiteral("\nset\nFromDate=?,\nToDate=?,\nPlace=?,\nType=?,\nCPT=?,\n"
                               "Modifier=?,\nDiagnosis=?,\nCharges=?,\nEPSDT=?,\nEMG=?,\nCOB=?\n"
                               "where billingitemid=?"),
            {sql_value::date(from_date), sql_value::date(to_date), ezclaim_text_or_null(place),
             ezclaim_text_or_null(type), ezclaim_text_or_null(cpt), ezclaim_text_or_null(modifier),
             ezclaim_text_or_null(diagnosis), sql_value::text(amount), ezclaim_text_or_null(epsdt),
             ezclaim_text_or_null(emg), ezclaim_text_or_null(cob), sql_value::integer(item_id)});
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to update Item.\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
}

// A delete that matches no row raises no error, so an item_id of 0 or an unknown one still returns
// true.
bool TEZClaim_Item::remove(ezclaim_connection& database, QString& message) {
    if (database.refuses_writes(message))
        return false;
    try {
        database.execute(QStringLiteral("delete from ") + quoted_table(ezclaim_table::item) +
                             QStringLiteral("\nwhere billingitemid=?"),
                         {sql_value::integer(item_id)});
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to delete Item.\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
}

void TEZClaim_Claim::clear() {
    *this = TEZClaim_Claim();
}

bool TEZClaim_Claim::physician_by_name(ezclaim_connection& database, const QString& name,
                                       QString& message) {
    // The name is stored even when the lookup fails. With several physicians of the same name, the
    // first returned row wins.
    physician_name = name;
    try {
        const result_set row = database.execute(QStringLiteral("select PhyRecID from ") +
                                                    quoted_table(ezclaim_table::physician) +
                                                    QStringLiteral("\nwhere PhyName=?"),
                                                {sql_value::text(name)});
        if (row.empty()) {
            message = QStringLiteral("Physician not found.");
            return false;
        }
        physician_id = row.value(0, 0).toInt();
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to read the Physician ID.\r\nError: ") +
                  ezclaim_error_text(error);
        return false;
    }
}

bool TEZClaim_Claim::physician_check(ezclaim_connection& database, QString& message) {
    // The reverse of physician_by_name: it checks physician_id and refreshes physician_name from
    // the table.
    try {
        const result_set row = database.execute(QStringLiteral("select PhyName from ") +
                                                    quoted_table(ezclaim_table::physician) +
                                                    QStringLiteral("\nwhere PhyRecID=?"),
                                                {sql_value::integer(physician_id)});
        if (row.empty()) {
            message = QStringLiteral("Physician not found.");
            return false;
        }
        physician_name = row.value(0, 0).toString();
        return true;
    } catch (const std::exception& error) {
        message =
            QStringLiteral("Unable to validate Physician.\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
}

bool TEZClaim_Claim::add(ezclaim_connection& database, bool check, int patient, QString& message) {
    if (database.refuses_writes(message))
        return false;
    // A patient of 0 keeps the patient_id already stored.
    if (patient != 0)
        patient_id = patient;
    if (check) {
        try {
            // A claim counts as a duplicate when it has the same patient and first claim date.
            // claim_id is then set to the existing claim and add returns false.
            const result_set found = database.execute(
                QStringLiteral("select claimid from ") + quoted_table(ezclaim_table::claim) +
                    QStringLiteral("\nwhere patientid=?\nand dtmFirstClaimDate=?"),
                {sql_value::integer(patient_id), sql_value::date(claim_date)});
            if (!found.empty()) {
                claim_id = found.value(0, 0).toInt();
                message = QStringLiteral("A Claim with same information is already created.");
                return false;
            }
        } catch (const std::exception& error) {
            message = QStringLiteral("Unable to check if the Claim exists already.\r\nError: ") +
                      ezclaim_error_text(error);
            return false;
        }
    }
    // A physician_id of 0 skips the check and is written as 0 to RenderingPhyFID.
    if (physician_id != 0 && !physician_check(database, message))
        return false;
    try {
        database.execute(
            QStringLiteral("insert into ") + quoted_table(ezclaim_table::claim) +
                QStringLiteral(" (PatientID, dtmFirstClaimDate, Diagnosis1, Diagnosis2, "
                               "Diagnosis3, Diagnosis4, RenderingPhyFID, MultiplyUnits, "
                               "SuppressAmtPaid, ChargesLocked, bShowInsPaymentsOnly, "
                               "TotalLastPageOnly, bReadyForExport)\n"
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {sql_value::integer(patient_id), sql_value::date(claim_date),
             ezclaim_text_or_null(diagnosis1), ezclaim_text_or_null(diagnosis2),
             ezclaim_text_or_null(diagnosis3), ezclaim_text_or_null(diagnosis4),
             sql_value::integer(physician_id), sql_value::integer(multiply_units),
             sql_value::integer(suppress_amt_paid), sql_value::integer(charges_locked),
             sql_value::integer(show_ins_payments_only), sql_value::integer(total_last_page_only),
             sql_value::integer(ready_for_export)});
        // claim_id is the new row's ID, which items need for their ClaimID.
        claim_id = database.last_identity();
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to add Claim.\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
}

bool TEZClaim_Claim::update(ezclaim_connection& database, QString& message) {
    if (database.refuses_writes(message))
        return false;
    // The physician is looked up again by name on every update, so physician_id follows the name
    // shown; an empty name clears the physician to 0.
    if (physician_name.trimmed().isEmpty()) {
        physician_id = 0;
    } else if (!physician_by_name(database, physician_name.trimmed(), message)) {
        // "Physician not found." passes through unchanged; database errors get this extra prefix
        // in front of physician_by_name's own message.
        if (!message.startsWith(QLatin1String("Physician not found")))
            message = QStringLiteral("Unable to get Phy ID.\r\nError: ") + message;
        return false;
    }
    try {
        // The patient and the stored flags are not changed by an update; only the diagnoses, the
        // date and the physician are.
        database.execute(
            QStringLiteral("update ") + quoted_table(ezclaim_table::claim) +
                QStringLiteral("\nset \nDiagnosis1=?,\nDiagnosis2=?,\nDiagnosis3=?,\n"
                               "Diagnosis4=?, \ndtmFirstClaimDate=?,\nRenderingPhyFID=?\n"
                               "where claimid=?"),
            {ezclaim_text_or_null(diagnosis1), ezclaim_text_or_null(diagnosis2),
             ezclaim_text_or_null(diagnosis3), ezclaim_text_or_null(diagnosis4),
             sql_value::date(claim_date), sql_value::integer(physician_id),
             sql_value::integer(claim_id)});
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to update Claim.\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
}

bool TEZClaim_Claim::delete_items(ezclaim_connection& database, QString& message) {
    if (database.refuses_writes(message))
        return false;
    try {
        // Deletes every item with this claim_id, whatever patient the items carry.
        database.execute(QStringLiteral("delete from ") + quoted_table(ezclaim_table::item) +
                             QStringLiteral("\nwhere claimid=?"),
                         {sql_value::integer(claim_id)});
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to delete all the Items.\r\nError: ") +
                  ezclaim_error_text(error);
        return false;
    }
}

bool TEZClaim_Claim::remove(ezclaim_connection& database, QString& message) {
    // The two deletes are separate statements, so when the claim delete fails the items are
    // already gone.
    if (!delete_items(database, message))
        return false;
    try {
        database.execute(QStringLiteral("delete from ") + quoted_table(ezclaim_table::claim) +
                             QStringLiteral("\nwhere claimid=?"),
                         {sql_value::integer(claim_id)});
        return true;
    } catch (const std::exception& error) {
        message = QStringLiteral("Unable to delete Claim\r\nError: ") + ezclaim_error_text(error);
        return false;
    }
}

result_set ezclaim_patient_list(ezclaim_connection& database) {
    // Sorted by last, first and middle name, so ezclaim_patient_index::find's lowest row is the
    // first match in this order.
    return database.execute(
        QStringLiteral("select patientid, patientlastname, patientfirstname, patientmi, \n"
                       "patientbirthdate\nfrom ") +
        quoted_table(QStringLiteral("patient table")) +
        QStringLiteral("\norder by patientlastname, patientfirstname, patientmi"));
}

result_set ezclaim_claim_list(ezclaim_connection& database, int patient_id) {
    // The correlated subquery gives a null PhyName when no physician has the claim's
    // RenderingPhyFID, for example when it is 0.
    return database.execute(
        QStringLiteral("select ClaimID, PatientID, Diagnosis1,\nDiagnosis2, Diagnosis3, "
                       "Diagnosis4,\ndtmFirstClaimDate, \n(select PhyName\n from ") +
            quoted_table(ezclaim_table::physician) +
            QStringLiteral("\n where PhyRecID = RenderingPhyFID) as PhyName\nfrom ") +
            quoted_table(ezclaim_table::claim) + QStringLiteral("\nwhere PatientID=?"),
        {sql_value::integer(patient_id)});
}

result_set ezclaim_item_list(ezclaim_connection& database, int claim_id, int patient_id) {
    // Both the claim and the patient must match, so an item is listed only under its own patient.
    return database.execute(
        QStringLiteral("select PatientID, FromDate, ToDate,\nPlace, Type, Modifier, Diagnosis,\n"
                       "Charges, EPSDT, EMG, COB, CPT,\nBillingItemID, claimid\nfrom ") +
            quoted_table(ezclaim_table::item) +
            QStringLiteral("\nwhere ClaimID=?\nand patientid=?"),
        {sql_value::integer(claim_id), sql_value::integer(patient_id)});
}

QStringList ezclaim_physician_names(ezclaim_connection& database) {
    // No order by, so the names come back in whatever order the database returns them.
    const result_set rows = database.execute(QStringLiteral("select PhyName from ") +
                                             quoted_table(ezclaim_table::physician));
    QStringList names;
    for (int row = 0; row < rows.row_count(); ++row)
        names << rows.value(row, 0).toString();
    return names;
}

result_set ezclaim_patient_row(ezclaim_connection& database, int patient_id) {
    // Every column is read, so load_patient_defaults can find its Default columns by name. An
    // unknown ID gives an empty set.
    return database.execute(QStringLiteral("select * from ") +
                                quoted_table(ezclaim_table::patient) +
                                QStringLiteral("\nwhere PatientID=?"),
                            {sql_value::integer(patient_id)});
}

} // namespace quillchart
