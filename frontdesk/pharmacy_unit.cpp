/*
 * Builds the stored-procedure calls that add, update, delete and list entries of the pharmacy and
 * insurance-company address lists, and reads list rows into an entry. A per-kind table gives the
 * procedure names and failure texts, and one shared helper binds the name, address, e-mail and
 * phone parameters. The three database methods pass a call and its failure text to run_write_call,
 * which returns success and fills reason.
 */
#include "frontdesk/pharmacy_unit.h"

#include "frontdesk/write_call_unit.h"

namespace quillchart {

namespace {

// Three procedure names, then three failure prefixes. Each prefix ends in "Reason: " so that the
// server's answer can be appended to it.
struct list_texts {
    const char* add;
    const char* update;
    const char* remove;
    const char* add_failure;
    const char* update_failure;
    const char* delete_failure;
};

// Any kind other than pharmacies gets the insurance-company texts. The tables are function
// statics, so the char pointers handed out stay valid for the whole run.
const list_texts& texts_of(address_list_kind kind) {
    static const list_texts pharmacy = {"sp_pharmacy_add",
                                        "sp_pharmacy_update",
                                        "sp_pharmacy_del",
                                        "Unable to add the pharmacy.\r\nReason: ",
                                        "Unable to update the Pharmacy.\r\nReason: ",
                                        "Unable to delete the pharmacy.\r\nReason: "};
    static const list_texts company = {"sp_insurance_comp_add",
                                       "sp_insurance_comp_update",
                                       "sp_insurance_comp_del",
                                       "Unable to add the insurance company.\r\nReason: ",
                                       "Unable to update the Insurance Company.\r\nReason: ",
                                       "Unable to delete the Insurance Company.\r\nReason: "};
    return kind == address_list_kind::pharmacies ? pharmacy : company;
}

// The address lines are joined with CRLF into one text parameter, the same separator load_from
// splits on, so a saved address comes back line for line. The call is returned by reference so the
// caller can keep chaining.
procedure_call& with_fields(procedure_call& call, const Taddress_list_entry& entry) {
    return call.text(entry.name, QStringLiteral("@name"))
        .text(entry.address.join(QStringLiteral("\r\n")), QStringLiteral("@address"))
        .text(entry.e_mail, QStringLiteral("@e_mail"))
        .text(entry.phone, QStringLiteral("@phone"));
}

} // namespace

// kind_ is left alone, so a cleared entry still belongs to the same list and still builds that
// list's calls.
void Taddress_list_entry::clear() {
    id = 0;
    name.clear();
    old_name.clear();
    e_mail.clear();
    phone.clear();
    address.clear();
}

void Taddress_list_entry::load_from(const result_set& list, int row) {
    // Clearing first matters for address: when "_addr" is empty, the lines of a previously loaded
    // row would otherwise remain.
    clear();
    id = list.value(row, QStringLiteral("_id")).toInt();
    name = list.value(row, QStringLiteral("_name")).toString();
    // old_name starts equal to the loaded name, so a later edit can be compared against it.
    old_name = name;
    phone = list.value(row, QStringLiteral("_phone")).toString();
    e_mail = list.value(row, QStringLiteral("_e_mail")).toString();
    const QString text = list.value(row, QStringLiteral("_addr")).toString();
    // Splitting an empty string would give one empty line, [""]. The check keeps the list empty
    // instead.
    if (!text.isEmpty())
        address = text.split(QStringLiteral("\r\n"));
}

// Unlike update and delete, no @_id is bound here; only the fields and the @result text output are
// sent.
procedure_call Taddress_list_entry::add_call() const {
    procedure_call call(QString::fromLatin1(texts_of(kind_).add));
    call.in_group_one();
    with_fields(call, *this).output(QStringLiteral("@result"), sql_type::text);
    return call;
}

procedure_call Taddress_list_entry::update_call() const {
    procedure_call call(QString::fromLatin1(texts_of(kind_).update));
    // @_id picks the row to change, and the shared fields carry its new values.
    call.in_group_one().integer(id, QStringLiteral("@_id"));
    with_fields(call, *this).output(QStringLiteral("@result"), sql_type::text);
    return call;
}

procedure_call Taddress_list_entry::delete_call() const {
    // delete sends only the id and name, with no address, e-mail or phone. std::move turns the
    // chained reference into the returned value.
    return std::move(procedure_call(QString::fromLatin1(texts_of(kind_).remove))
                         .in_group_one()
                         .integer(id, QStringLiteral("@_id"))
                         .text(name, QStringLiteral("@_name"))
                         .output(QStringLiteral("@result"), sql_type::text));
}

bool Taddress_list_entry::add_to_database(gateway_connection& database, QString& reason) const {
    return run_write_call(database, add_call(), QString::fromLatin1(texts_of(kind_).add_failure),
                          reason);
}

bool Taddress_list_entry::update_in_database(gateway_connection& database, QString& reason) const {
    return run_write_call(database, update_call(),
                          QString::fromLatin1(texts_of(kind_).update_failure), reason);
}

bool Taddress_list_entry::delete_from_database(gateway_connection& database,
                                               QString& reason) const {
    return run_write_call(database, delete_call(),
                          QString::fromLatin1(texts_of(kind_).delete_failure), reason);
}

// The select-all call takes no parameters and, unlike the write calls, is not put in group one.
procedure_call address_list_select_all_call(address_list_kind kind) {
    return procedure_call(kind == address_list_kind::pharmacies
                              ? QStringLiteral("sp_pharmacy_select_all")
                              : QStringLiteral("sp_insurance_comp_select_all"));
}

QString address_list_entry_label(address_list_kind kind) {
    return kind == address_list_kind::pharmacies ? QStringLiteral("Pharmacy")
                                                 : QStringLiteral("Insurance Company");
}

} // namespace quillchart
