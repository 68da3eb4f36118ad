#pragma once

#include "common/gateway_unit.h"

#include <QString>
#include <QStringList>

// The practice's shared contacts: the record, its server calls and the texts the contact
// picker gives the editor.

namespace quillchart {

// The categories in their stored order: C Consult/Referrer, A Pharmacy, Y Physiotherapist,
// L Lab, G Clinical Group.
struct contact_categories {
    bool consult = false;
    bool pharmacy = false;
    bool physiotherapist = false;
    bool lab = false;
    bool clinical_group = false;

    // "AL" for pharmacy and lab.
    QString letters() const;
    static contact_categories from_letters(const QString& letters);
};

class TContact {
public:
    QString name;
    QString name_old;
    QStringList address;
    QString e_mail;
    QString phone;
    QString fax;
    QString description;
    QString category;
    QStringList details;

    void clear();
    // Each returns false with "Unable to insert/update/delete the contact.\r\nReason: " + the
    // server's message, or the load failure.
    bool add(gateway_connection& database, QString& reason);
    bool update(gateway_connection& database, QString& reason);
    bool remove(gateway_connection& database, QString& reason);
    // Reads address, e-mail, phone, fax and description of name, then builds details.
    bool load_details(gateway_connection& database, QString& reason);
    // "Name: ...", "Address: ...", "Phone: ...", "Fax: ...", "E-Mail: ...", "Description: ...".
    QStringList contact_text() const;
};

// A phone or fax without a digit (only its mask's punctuation) is empty.
QString blank_empty_phone(const QString& phone);

// Runs one write that answers in "@str_result" inside its own transaction: committed when the
// answer is empty, rolled back otherwise, the reason then being failure + the answer. outputs,
// when given, receives the call's row of a committed write.
bool run_write(gateway_connection& database, const procedure_call& call, const QString& failure,
               QString& reason, result_set* outputs = nullptr);

procedure_call sp_contacts_add_contact_call(const TContact& contact);
procedure_call sp_contacts_update_contact_call(const TContact& contact);
procedure_call sp_contacts_del_contact_call(const QString& name);
procedure_call sp_contatcs_get_detail_call(const QString& name);
procedure_call sp_contacts_select_list_call(const QString& category_letters);
procedure_call sp_contacts_select_e_mail_list_call();

struct named_address {
    QString name;
    QString e_mail;
};

// The picker's To / Cc text: name + "<" + e-mail + ">" for each row with an e-mail, joined
// with ";".
QString recipients_text(const QList<named_address>& picked);
// Appends picked recipients to a To or Cc field, with ";" when the field holds some.
QString append_recipients(const QString& field, const QString& picked);
// The lines "Insert contact info" puts into a letter: "Dr. " + name, then the address.
QStringList contact_info_lines(const TContact& contact);

} // namespace quillchart
