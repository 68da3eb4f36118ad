#pragma once

// claimbridge's main window: the system's patients with bills ("Quillchart Information") on
// the left, the patients, claims and items of the EZClaim database ("EZClaim Information")
// on the right, and what passes between them.

#include "billing/Form_billing_unit.h"
#include "claimbridge/ezclaim_dialogs_unit.h"
#include "claimbridge/ezclaim_matching_unit.h"
#include "claimbridge/ezclaim_settings_unit.h"
#include "claimbridge/ezclaim_transfer_unit.h"
#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"
#include "common/user_unit.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableView;

namespace quillchart {

inline const QString claimbridge_title = QStringLiteral("Quillchart - EZClaim Interface");

class TForm_main_EZClaim_interface : public Tmain_form {
    Q_OBJECT
public:
    // The session of module; settings_path: "quillez.ini"; odbc_ini: where the EZClaim data
    // source is written.
    TForm_main_EZClaim_interface(TDataModule1& module, QString settings_path, QString odbc_ini,
                                 QWidget* parent = nullptr);
    ~TForm_main_EZClaim_interface() override;

    // Left side.
    bool open_patient_list();
    void close_patient_list();
    bool find_ezclaim_patient();
    void Button_refreshClick();
    void Button_billing_detailsClick();
    void Button_set_as_billedClick();
    void Button_print_billing_infoClick();
    void Button_compareClick();
    void Button_transferClick();
    void Button_add_as_itemClick();
    void Button_exportClick();
    void Button_importClick();
    // Right side.
    bool open_ezclaim_list();
    void close_ezclaim_list();
    void Button_ezclaim_refreshClick();
    void Button_settingsClick();
    void Button_add_claimClick();
    void Button_edit_claimClick();
    void Button_delete_claimClick();
    void Button_add_itemClick();
    void Button_edit_itemClick();
    void Button_delete_itemClick();

    const result_set& patients() const;
    const result_set& bills() const;
    const result_set& ezclaim_patients() const;
    const result_set& claims() const;
    const result_set& items() const;
    int current_row(QTableView* grid) const;
    void select_row(QTableView* grid, int row);
    ezclaim_connection& ezclaim() { return *ezclaim_; }
    claimbridge_settings& settings() { return settings_; }
    QString billing_info_text(QString& reason);

    // Dialogs run through these so that tests can drive them without a modal loop.
    std::function<int(QDialog&)> run_dialog;
    std::function<bool(billing_form_request&)> run_billing_form;
    std::function<void(const QString&)> print_text;

    QCheckBox *CheckBox_open_patient_list, *CheckBox_by_date, *CheckBox_automatic_search,
        *CheckBox_use_defaults, *CheckBox_open_ezclaim;
    QDateEdit* DateTimePicker_bill_date;
    QTableView *Grid_patients, *Grid_bills, *Grid_ezclaim_patients, *Grid_claims, *Grid_items;
    QPushButton *Button_compare, *Button_export, *Button_search, *Button_import, *Button_refresh,
        *Button_billing_details, *Button_set_as_billed, *Button_print_billing_info,
        *Button_transfer, *Button_add_as_item, *Button_settings, *Button_exit,
        *Button_ezclaim_refresh, *Button_add_claim, *Button_edit_claim, *Button_delete_claim,
        *Button_add_item, *Button_edit_item, *Button_delete_item;
    QRadioButton *RadioButton_one_item, *RadioButton_same_time;
    QLabel *Label_billing_caption, *Label_claim_caption, *Label_user;
    QComboBox* ComboBox_physician;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void patient_moved();
    bool load_bills();
    void ezclaim_patient_moved();
    void claim_moved();
    bool load_claims();
    bool load_items();
    void report(const QString& text) const;
    // Runs write in an EZClaim transaction; false, with the failure reported, after a rollback.
    bool write_ezclaim(const std::function<bool(QString&)>& write);
    // The physicians of the EZClaim database, without the blank first choice.
    QStringList physician_names() const;
    bool selected_patient_names(person_names& names) const;
    bool has_row(QTableView* grid) const;
    bool select_by(QTableView* grid, const QString& column, int value);
    TEZClaim_Patient selected_ezclaim_patient() const;
    transfer_bill selected_bill() const;
    bool same_patient_both_sides();
    void save_settings();

    gateway_connection& database_;
    TUser user_;
    QString settings_path_;
    claimbridge_settings settings_;
    std::unique_ptr<ezclaim_connection> ezclaim_;
    std::unique_ptr<ezclaim_patient_index> index_;
    ezclaim_grid_model *patients_model_, *bills_model_, *ezclaim_model_, *claims_model_,
        *items_model_;
    QSplitter* splitter_ = nullptr;
    bool opening_ezclaim_ = false;
};

} // namespace quillchart
