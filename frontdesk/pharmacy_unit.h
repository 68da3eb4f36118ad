#pragma once

// The two address lists patient records point to, pharmacies and insurance companies: one
// record shape with the calls of each list.

#include "common/gateway_unit.h"

#include <QStringList>

namespace quillchart {

enum class address_list_kind { pharmacies, insurance_companies };

// The list kinds as the window is opened with them.
inline const QString pharmacies_list_name = QStringLiteral("table_pharmacies");
inline const QString insurance_companies_list_name = QStringLiteral("table_ins_companies");

// An entry of either list. add/update/delete run in a transaction of their own; a
// non-empty answer of the server rolls it back and is the reason after the failure text.
class Taddress_list_entry {
public:
    explicit Taddress_list_entry(address_list_kind kind) : kind_(kind) {}

    int id = 0;
    QString name;
    QString old_name; // the name before an edit; kept, not sent
    QString e_mail;
    QString phone;
    QStringList address;

    address_list_kind kind() const { return kind_; }
    void clear();
    // Fills the entry from a row of the list ("_id", "_name", "_phone", "_e_mail", "_addr").
    void load_from(const result_set& list, int row);

    procedure_call add_call() const;
    procedure_call update_call() const;
    procedure_call delete_call() const;

    bool add_to_database(gateway_connection& database, QString& reason) const;
    bool update_in_database(gateway_connection& database, QString& reason) const;
    bool delete_from_database(gateway_connection& database, QString& reason) const;

private:
    address_list_kind kind_;
};

class TPharmacy : public Taddress_list_entry {
public:
    TPharmacy() : Taddress_list_entry(address_list_kind::pharmacies) {}
};

class TInsurance_Company : public Taddress_list_entry {
public:
    TInsurance_Company() : Taddress_list_entry(address_list_kind::insurance_companies) {}
};

procedure_call address_list_select_all_call(address_list_kind kind);

// "Pharmacy" or "Insurance Company".
QString address_list_entry_label(address_list_kind kind);

} // namespace quillchart
