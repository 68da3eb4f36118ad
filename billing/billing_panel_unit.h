#pragma once

// The billing list of doctordesk's and frontdesk's Billing tabs: the open bills, the detail
// of the selected one with its handwritten note, and the commands on it.

#include "billing/Form_billing_unit.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSplitter;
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
    int row_count() const;
    int current_row() const;
    // The height of the note's view under the detail memo, kept in the configuration.
    void set_ink_view_height(int height);
    int ink_view_height() const;

    // "&Billing Process" (frontdesk): the bills one by one in a small window on top of the
    // others while the main window is hidden.
    void Button_billing_processClick();
    // Runs the billing-process window; tests replace it to drive the window.
    std::function<void(class TForm_small_billing_window& window)> run_billing_process;
    // The ink view height of the billing-process window, kept between openings.
    int billing_process_ink_height = 100;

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
    QPushButton* Button_billing_process = nullptr;

signals:
    // The detail memo and ink view show another bill (or none).
    void detail_shown();

private:
    bool has_row() const;
    void reopen();

    gateway_connection* database_ = nullptr;
    TUser user_;
    billing_program program_ = billing_program::doctordesk;
    result_table_model* model_ = nullptr;
    QSplitter* detail_splitter_ = nullptr;
    int ink_view_height_ = 100;
    TBill work_bill_;
    bool list_open_ = false;
};

// "Quillchart - Billing Process": the current bill of a billing list, its note, a navigator
// over the list, "&Set as Billed" and the window's opacity. Stays on top of other windows.
class TForm_small_billing_window : public QDialog {
    Q_OBJECT
public:
    explicit TForm_small_billing_window(TBilling_panel& panel, QWidget* parent = nullptr);
    ~TForm_small_billing_window() override;

    void go_first();
    void go_prior();
    void go_next();
    void go_last();
    void Button_set_as_billedClick();
    void set_opacity(int value);

    QPlainTextEdit* Memo_detail = nullptr;
    ink::TInk_view_panel* Ink_view = nullptr;
    QPushButton* Button_set_as_billed = nullptr;
    QPushButton* Button_close = nullptr;
    QSlider* TrackBar_opacity = nullptr;

private:
    void follow();
    TBilling_panel& panel_;
};

} // namespace quillchart
