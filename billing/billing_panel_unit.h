#pragma once

// The billing list of doctordesk's and frontdesk's Billing tabs: the open bills, the detail
// of the selected one with its handwritten note, and the commands on it.

#include "billing/Form_billing_unit.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace quillchart {
class result_table_model;
namespace ink {
class TInk_view_panel;
}

class TBilling_panel : public QWidget {
    Q_OBJECT
public:
    explicit TBilling_panel(QWidget* parent = nullptr);

    void set_database(gateway_connection& database, const TUser& user, billing_program program);

    // Lists the open bills for the user, narrowed to the picker's day when the include-date
    // box is ticked. False (reason logged and shown) when the list could not be read.
    bool open_billing_list();
    void close_billing_list();
    // The detail memo and the note of the current row.
    void show_billing_detail();
    // Both ask first and need a row; true when done, after which the list is read again.
    bool delete_billing();
    bool finish_billing();
    // "&Edit Info": the billing form on the current bill.
    void Button_edit_infoClick();

    const result_set& rows() const;
    void select_row(int row);
    const TBill& work_bill() const { return work_bill_; }

    // Runs the billing form; tests replace it to drive the form.
    std::function<bool(billing_form_request& request)> run_billing_form;
    // "&Print Billing Info": prints the detail text (only when there is some).
    void Button_print_billing_infoClick();
    // Prints a text on the printer the user chooses; tests print to a file instead.
    std::function<void(const QString& text)> print_text;

    QCheckBox* CheckBox_open_refresh = nullptr;
    QCheckBox* CheckBox_include_date = nullptr;
    QDateEdit* DateTimePicker_billing = nullptr;
    QTableView* Grid_billing = nullptr;
    QPlainTextEdit* Memo_detail = nullptr;
    ink::TInk_view_panel* Ink_view_billing = nullptr;
    QPushButton* Button_set_as_billed = nullptr;
    QPushButton* Button_edit_info = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_print_billing_info = nullptr;

private:
    bool has_row() const;
    int current_row() const;
    void reopen();

    gateway_connection* database_ = nullptr;
    TUser user_;
    billing_program program_ = billing_program::doctordesk;
    result_table_model* model_ = nullptr;
    TBill work_bill_;
    bool list_open_ = false;
};

} // namespace quillchart
