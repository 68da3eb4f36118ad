/*
 * Converts contact category flags to and from their stored letters, loads a TContact from the
 * server and writes it back through stored-procedure calls, and builds the recipient and letter
 * texts that the contact picker hands back. Every write goes through run_write, which opens a
 * transaction, executes the call and commits only when the call's str_result output comes back
 * empty; otherwise it rolls back. The add and update calls share one parameter list built by
 * contact_fields_call. load_details reads a single row and rebuilds details from the fields it
 * sets.
 */
#include "letters/contact_unit.h"

namespace quillchart {

// Letters always come out in the fixed order C, A, Y, L, G, whatever the order in which the flags
// were set. Consult with clinical group, for example, gives "CG", and no flags give an empty
// string.
QString contact_categories::letters() const {
    QString out;
    if (consult)
        out += QLatin1Char('C');
    if (pharmacy)
        out += QLatin1Char('A');
    if (physiotherapist)
        out += QLatin1Char('Y');
    if (lab)
        out += QLatin1Char('L');
    if (clinical_group)
        out += QLatin1Char('G');
    return out;
}

// The match ignores case, order, duplicates and any other characters: "lc" and "xCLl" both set
// consult and lab. The braced values follow the members' declared order.
contact_categories contact_categories::from_letters(const QString& letters) {
    const QString upper = letters.toUpper();
    return {upper.contains(QLatin1Char('C')), upper.contains(QLatin1Char('A')),
            upper.contains(QLatin1Char('Y')), upper.contains(QLatin1Char('L')),
            upper.contains(QLatin1Char('G'))};
}

// Assigning a value-initialised contact resets every field, details and name_old included.
void TContact::clear() {
    *this = TContact{};
}

QString blank_empty_phone(const QString& phone) {
    // Only the mask's punctuation, "(   )   -     ext" or "(   )   -", with its blanks
    // kept or dropped.
    for (const QChar c : phone)
        if (c.isDigit())
            return phone;
    // Any digit keeps the whole text, mask punctuation included, so "(555)" is sent as it stands.
    return {};
}

bool run_write(gateway_connection& database, const procedure_call& call, const QString& failure,
               QString& reason, result_set* outputs) {
    // A failed start is reported with the caller's prefix, and no rollback follows because no
    // transaction is open.
    if (!database.start_transaction(reason)) {
        reason = failure + reason;
        return false;
    }
    try {
        // execute may throw; the catch below turns any std::exception into the reason and rolls
        // back.
        const result_set row = database.execute(call);
        const QString str_result = row.value(0, QStringLiteral("str_result")).toString();
        if (str_result.isEmpty()) {
            // A commit failure falls through to the rollback with failure + the commit's reason.
            if (database.commit_transaction(reason)) {
                // outputs is written only after a successful commit, so a caller never sees the
                // row of a rolled-back write.
                if (outputs)
                    *outputs = row;
                return true;
            }
            reason = failure + reason;
        } else {
            reason = failure + str_result;
        }
    } catch (const std::exception& error) {
        reason = failure + exception_text(error);
    }
    // Reached on a non-empty answer, a failed commit or an exception, each after the transaction
    // was started.
    database.rollback_transaction();
    return false;
}


bool TContact::add(gateway_connection& database, QString& reason) {
    return run_write(database, sp_contacts_add_contact_call(*this),
                     unable_to(QStringLiteral("insert the contact")), reason);
}

bool TContact::update(gateway_connection& database, QString& reason) {
    return run_write(database, sp_contacts_update_contact_call(*this),
                     unable_to(QStringLiteral("update the contact")), reason);
}

// Deletion identifies the contact by name alone; no other field is sent.
bool TContact::remove(gateway_connection& database, QString& reason) {
    return run_write(database, sp_contacts_del_contact_call(name),
                     unable_to(QStringLiteral("delete the contact")), reason);
}

bool TContact::load_details(gateway_connection& database, QString& reason) {
    result_set rows;
    // open_query puts the load-failure prefix in front of its own reason.
    if (!database.open_query(sp_contatcs_get_detail_call(name), rows,
                             unable_to(QStringLiteral("load the contact details")), reason))
        return false;
    if (rows.empty()) {
        reason = QStringLiteral("Contact details not found.");
        return false;
    }
    // The address is stored as lines joined with "\r\n". An empty stored value splits into one
    // empty string, which the next line turns into an empty list.
    address = rows.value(0, QStringLiteral("c_address")).toString().split(QStringLiteral("\r\n"));
    if (address == QStringList{QString()})
        address.clear();
    e_mail = rows.value(0, QStringLiteral("c_e_mail")).toString();
    phone = rows.value(0, QStringLiteral("c_phone")).toString();
    fax = rows.value(0, QStringLiteral("c_fax")).toString();
    description = rows.value(0, QStringLiteral("c_description")).toString();
    // category is read here but does not appear in contact_text.
    category = rows.value(0, QStringLiteral("c_category")).toString();
    // details is rebuilt from the fields just loaded, so it reflects this load and not an earlier
    // one.
    details = contact_text();
    return true;
}

// The address lines are joined into the single "Address: " entry, so the list always holds six
// entries.
QStringList TContact::contact_text() const {
    return {QStringLiteral("Name: ") + name,
            QStringLiteral("Address: ") + address.join(QStringLiteral("\r\n")),
            QStringLiteral("Phone: ") + phone, QStringLiteral("Fax: ") + fax,
            QStringLiteral("E-Mail: ") + e_mail, QStringLiteral("Description: ") + description};
}

namespace {

// The contact's fields in the order both the add and the update procedures take them; the
// update names the stored contact by its old name right after the new one.
procedure_call contact_fields_call(const QString& procedure, const TContact& c,
                                   bool with_old_name) {
    procedure_call call(procedure);
    // Parameters are appended in this order. The update's old name sits right after the new one,
    // so that only the update differs.
    call.in_group_one().text(c.name, QStringLiteral("@c_name"));
    if (with_old_name)
        call.text(c.name_old, QStringLiteral("@c_name_old"));
    // The address is joined with "\r\n", matching how load_details splits it. Phone and fax
    // holding only their mask's punctuation are sent empty. The str_result output is what
    // run_write reads.
    call.text(c.address.join(QStringLiteral("\r\n")), QStringLiteral("@c_address"))
        .text(c.e_mail, QStringLiteral("@c_e_mail"))
        .text(blank_empty_phone(c.phone), QStringLiteral("@c_phone"))
        .text(blank_empty_phone(c.fax), QStringLiteral("@c_fax"))
        .text(c.category, QStringLiteral("@c_category"))
        .text(c.description, QStringLiteral("@c_description"))
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

} // namespace

procedure_call sp_contacts_add_contact_call(const TContact& c) {
    return contact_fields_call(QStringLiteral("sp_contacts_add_contact"), c, false);
}

procedure_call sp_contacts_update_contact_call(const TContact& c) {
    return contact_fields_call(QStringLiteral("sp_contacts_update_contact"), c, true);
}

procedure_call sp_contacts_del_contact_call(const QString& name) {
    return std::move(procedure_call(QStringLiteral("sp_contacts_del_contact"))
                         .in_group_one()
                         .text(name, QStringLiteral("@c_name"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

// This call has no str_result output; it is a read that goes through open_query and not run_write.
procedure_call sp_contatcs_get_detail_call(const QString& name) {
    return std::move(procedure_call(QStringLiteral("sp_contatcs_get_detail"))
                         .in_group_one()
                         .text(name, QStringLiteral("@c_name")));
}

procedure_call sp_contacts_select_list_call(const QString& category_letters) {
    // The category letters go in as the call's one unnamed text parameter; an empty string is
    // passed as it is.
    return std::move(procedure_call(QStringLiteral("sp_contacts_select_list")).text(category_letters));
}

procedure_call sp_contacts_select_e_mail_list_call() {
    return procedure_call(QStringLiteral("sp_contacts_select_e_mail_list"));
}

// Rows whose e-mail is blank after trimming are skipped. The e-mail is trimmed but the name is
// used as it stands. A row named "Lab" with e-mail " x " gives "Lab<x>".
QString recipients_text(const QList<named_address>& picked) {
    QStringList parts;
    for (const named_address& row : picked)
        if (!row.e_mail.trimmed().isEmpty())
            parts << row.name + QLatin1Char('<') + row.e_mail.trimmed() + QLatin1Char('>');
    return parts.join(QLatin1Char(';'));
}

QString append_recipients(const QString& field, const QString& picked) {
    // An empty pick leaves the field exactly as it was, spaces included.
    if (picked.isEmpty())
        return field;
    // A field holding only spaces is replaced, not extended, so it never starts with a stray ";".
    if (field.trimmed().isEmpty())
        return picked;
    // A field "A<a>" and a pick "B<b>" give "A<a>;B<b>".
    return field + QLatin1Char(';') + picked;
}

QStringList contact_info_lines(const TContact& contact) {
    // The address lines follow the name line one by one; an empty address gives the name line
    // alone.
    return QStringList{QStringLiteral("Dr. ") + contact.name} + contact.address;
}

} // namespace quillchart
