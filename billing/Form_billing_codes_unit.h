#pragma once

// The code lookup dialog: searches one code table by code or by words of the description
// and hands back the chosen code and its description.

#include "billing/billing_unit.h"

#include <QDialog>

class QPushButton;
class QRadioButton;
class QTableView;

namespace quillchart {
class result_table_model;
namespace ink {
class TInk_Input_Panel;
}

class TForm_billing_codes : public QDialog {
    Q_OBJECT
public:
    TForm_billing_codes(gateway_connection& database, const QString& title, code_table table,
                        QWidget* parent = nullptr);

    // "&Search": the trimmed word is put back; by code it needs 2 characters, by description
    // 3. Failures are logged and shown.
    void Button_searchClick();
    // "&Insert": closes with the current row, or says to select one.
    void Button_insertClick();
    void set_by_code(bool by_code);

    const result_set& rows() const;
    void select_row(int row);
    // What "&Insert" took; empty after "&Cancel".
    QString chosen_code;
    QString chosen_description;

    ink::TInk_Input_Panel* Ink_Input_Panel_search = nullptr;
    QRadioButton* RadioButton_by_code = nullptr;
    QRadioButton* RadioButton_by_description = nullptr;
    QPushButton* Button_search = nullptr;
    QPushButton* Button_insert = nullptr;
    QPushButton* Button_cancel = nullptr;
    QTableView* Grid_codes = nullptr;

private:
    gateway_connection& database_;
    code_table table_;
    result_table_model* model_ = nullptr;
    bool searched_ = false;
};

// The dialog's title and table for a lookup button: "Search in Procedure Code Table" (or
// "Search in CPT Table" in claimbridge), "Search in ICD Table", "Search in HCPCS Table".
QString code_lookup_title(code_table table, bool claimbridge);

} // namespace quillchart
