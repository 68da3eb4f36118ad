#pragma once

// The drug database search: a handwritten or typed name or ingredient, the products found,
// the ingredients and packages of the current product, and the common-drug list. The main
// window's "Drug Database" tab and the prescription's "Drug Database" window both show it.

#include "rx/prescription_unit.h"

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace quillchart {
class Tlogs;
namespace ink {
class TInk_Input_Panel;
}

class TDrug_database_panel : public QWidget {
    Q_OBJECT
public:
    explicit TDrug_database_panel(QWidget* parent = nullptr);

    // The connection and the configured kind; the grids are rebuilt for the kind, the common
    // list loaded and the drug names given to the recogniser.
    void set_database(gateway_connection& database, drug_kind kind, bool include_number);
    drug_kind kind() const { return kind_; }

    ink::TInk_Input_Panel* Ink_Input_Panel_drug = nullptr;
    QPushButton* Button_search_by_name = nullptr;
    QPushButton* Button_search_by_ingredient = nullptr;
    QTableWidget* Grid_products = nullptr;
    QTableWidget* Grid_ingredients = nullptr;
    QTableWidget* Grid_packages = nullptr;
    QCheckBox* CheckBox_add_to_common = nullptr;
    QPushButton* Button_add_to_common = nullptr;
    QCheckBox* CheckBox_common_list = nullptr;
    QTableWidget* Grid_common = nullptr;
    QPushButton* Button_delete_common = nullptr;
    QPushButton* Button_close_database = nullptr;

    void Button_search_by_nameClick();
    void Button_search_by_ingredientClick();
    // "Add to Common Drugs": the current product joins the common list, which is reloaded.
    bool add_current_to_common();
    void Button_delete_commonClick();
    // "Open/Refresh" of the common list.
    bool load_common_list();
    void Button_close_databaseClick();

    // The current product of the search or of the common list: its box text and key.
    QString current_drug_text() const;
    QString current_common_text() const;
    QString current_key() const;
    QString current_common_key() const;
    // The ingredient names of the product shown in the ingredient grid.
    QStringList current_ingredients() const;
    const result_set& products() const { return products_; }

signals:
    // A product row or common drug was chosen with a double click.
    void drug_chosen(const QString& drug_text, const QString& key);

private:
    void search(const procedure_call& call);
    void show_product(int row);
    void fill_products(QTableWidget* grid, const result_set& rows);
    void failure(const QString& reason);

    gateway_connection* database_ = nullptr;
    drug_kind kind_ = drug_kind::canada;
    bool include_number_ = false;
    result_set products_;
    result_set common_;
    result_set ingredients_;
};

} // namespace quillchart
