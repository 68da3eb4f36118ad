#pragma once

// The billing form: the one window in which a bill is written or corrected. Every text field
// is a handwriting field; the code fields recognise against their code lists.

#include "billing/billing_unit.h"
#include "common/user_unit.h"

#include <QDialog>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QToolButton;

namespace quillchart {
class TForm_billing_codes;
namespace ink {
class TInk_Input_Panel;
}

// The program the form runs in: claimbridge keeps the "CPT" captions, the others relabel
// them "Proc. Code".
enum class billing_program { doctordesk, frontdesk, claimbridge };

struct billing_form_request {
    int patient_id = 0;
    QString first_name, middle_name, last_name;
    // The bill to correct (edit set), or the bill id to save a new bill under (0). Receives
    // the new closed_at when the form saved.
    TBill* bill = nullptr;
    bool edit = false;
    // Only "&Save && Exit" saves.
    bool read_only = false;
    // A stored JPEG note is shown as a picture only when this is clear
    // ("application_ink_pure" or "save_ink_as" = 1).
    bool show_picture = false;
    QString comments;
    QDateTime default_start;
    double pen_size = 53.0;
    bool pen_ignore_pressure = false;
    billing_program program = billing_program::doctordesk;
};

class TForm_billing : public QDialog {
    Q_OBJECT
public:
    TForm_billing(gateway_connection& database, const TUser& user,
                  const billing_form_request& request, QWidget* parent = nullptr);
    ~TForm_billing() override;

    // "&Save" asks first and keeps the window open; "&Save && Exit" asks and closes.
    void Button_saveClick();
    void Button_save_exitClick();
    void Button_clearClick();
    // Cancel and the close box: asks about unsaved content.
    void Button_cancelClick();
    // The search button beside a code field: the code's description into its info field.
    void check_code(code_item item);
    // "Proc. Code"/"CPT Codes", "ICD Codes", "HCPCS Codes".
    void lookup(code_table table);

    bool saved() const { return saved_; }
    bool modified() const { return modified_; }
    const TBill& bill() const { return bill_; }
    // Collects the fields into the form's bill, as a save does.
    void collect_bill();

    // Runs a lookup dialog; tests replace it to drive the dialog without a modal loop.
    std::function<int(TForm_billing_codes& dialog)> run_lookup_dialog;

    QLabel* Label_banner = nullptr;
    QLabel* Label_cpt = nullptr;
    QButtonGroup* RadioGroup_hist = nullptr;
    QButtonGroup* RadioGroup_exam = nullptr;
    QButtonGroup* RadioGroup_patient = nullptr;
    QButtonGroup* RadioGroup_decision = nullptr;
    QButtonGroup* RadioGroup_problem = nullptr;
    QDateEdit* DateTimePicker_date = nullptr;
    QTimeEdit* DateTimePicker_time = nullptr;
    QComboBox* ComboBox_duration = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_comments = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_cpt_code = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_cpt_info = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_icd_code = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_icd_info = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_spt_code = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_spt_info = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_note = nullptr;
    QCheckBox* CheckBox_ink = nullptr;
    QPushButton* Button_cpt_search = nullptr;
    QPushButton* Button_icd_search = nullptr;
    QPushButton* Button_spt_search = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_clear = nullptr;
    QPushButton* Button_cpt_codes = nullptr;
    QPushButton* Button_cancel = nullptr;
    QPushButton* Button_icd_codes = nullptr;
    QPushButton* Button_hcpcs_codes = nullptr;
    QPushButton* Button_save_exit = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void build();
    void make_note_field(bool as_ink);
    void watch_changes(ink::TInk_Input_Panel* panel);
    void load_bill_for_edit(const TBill& bill);
    void wait_for_recognition();
    bool any_field_has_content();
    // Steps after the question: checks, collect, save. True when saved.
    bool save_bill();
    void set_modified() { modified_ = true; }
    ink::TInk_Input_Panel* code_field(code_item item) const;
    ink::TInk_Input_Panel* info_field(code_item item) const;

    gateway_connection& database_;
    TUser user_;
    billing_form_request request_;
    TBill bill_;
    bool saved_ = false;
    bool modified_ = false;
    bool closing_ = false;
    std::vector<QToolButton*> clear_buttons_;
};

// Opens the form modally; true when a bill was saved (the request's bill then has the new
// closed_at).
bool open_billing_form(QWidget* owner, gateway_connection& database, const TUser& user,
                       billing_form_request& request);

} // namespace quillchart
