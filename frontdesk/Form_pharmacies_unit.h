#pragma once

// The pharmacy list and the insurance-company list: one window for both, with the dialog
// that adds or edits an entry.

#include "common/gateway_unit.h"
#include "frontdesk/pharmacy_unit.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace quillchart {

class Tlogs;

// "New Pharmacy" / "Edit Pharmacy" and the companies' captions.
class TForm_new_pharmacy : public QDialog {
    Q_OBJECT
public:
    TForm_new_pharmacy(address_list_kind kind, const QString& caption, QWidget* parent = nullptr);

    void fill_from(const Taddress_list_entry& entry);
    // The trimmed fields into the entry (id untouched).
    void fill_entry(Taddress_list_entry& entry) const;
    // Trims the fields; an empty name is refused with the kind's prompt. True: accepted.
    bool Button_saveClick();

    QLineEdit* Edit_name = nullptr;
    QLineEdit* Edit_phone = nullptr;
    QLineEdit* Edit_e_mail = nullptr;
    QPlainTextEdit* Memo_address = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_cancel = nullptr;

private:
    address_list_kind kind_;
};

class TForm_pharmacies : public QDialog {
    Q_OBJECT
public:
    // list_name: "table_pharmacies" or "table_ins_companies". The list is opened at once.
    TForm_pharmacies(gateway_connection& database, const QString& list_name, Tlogs* logs,
                     QWidget* parent = nullptr);

    address_list_kind kind() const { return kind_; }
    bool open_list();
    void Button_refreshClick();
    void Button_addClick();
    void Button_editClick();
    void Button_deleteClick();

    const result_set& rows() const { return rows_; }
    int current_row() const;
    void select_row(int row);
    // Selects the entry of that name; false when there is none.
    bool select_name(const QString& name);

    // Runs the entry dialog; true when saved. Tests fill and save it without a modal loop.
    std::function<bool(TForm_new_pharmacy& dialog)> run_entry_dialog;

    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_edit = nullptr;
    QPushButton* Button_close = nullptr;
    QListWidget* List_cards = nullptr;

private:
    void report(const QString& logged, const QString& shown, const QString& reason);

    gateway_connection& database_;
    Tlogs* logs_;
    address_list_kind kind_;
    result_set rows_;
};

} // namespace quillchart
