/*
 * Builds the drug database search panel and runs its queries through the gateway_connection that
 * set_database supplies. While no connection is set, search, add_current_to_common and
 * load_common_list return early and show_product only empties its grids. A search fills products_
 * and the product grid. The current product row drives show_product, which fetches that product's
 * ingredients and packages into the two lower grids. The common-drug grid is reloaded after each
 * add or delete, column names and titles are read through drug_columns_of(kind_) on every fill,
 * and query failures go through failure, which logs them and shows a message.
 */
#include "rx/drug_database_panel_unit.h"

#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_recognizers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Shown instead of the raw reason when is_permission_refusal recognises a refusal; the raw reason
// still goes to the log.
const QString permission_text = QStringLiteral("You do not have permission for this option.");

// Makes a read-only grid where a click selects one whole row, with no row numbers and the last
// column stretched to the grid's width.
QTableWidget* grid(QWidget* parent, const char* name) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(QLatin1String(name));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Titles and the result columns they show.
void fill(QTableWidget* table, const QStringList& titles, const QStringList& columns,
          const result_set& rows) {
    // clear drops both the old items and the header labels, so the titles are set again on every
    // fill.
    table->clear();
    // The column count comes from titles; titles[i] shows the result column named columns[i],
    // converted to text, for each row of rows.
    table->setColumnCount(int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->setRowCount(rows.row_count());
    for (int row = 0; row < rows.row_count(); ++row)
        for (int column = 0; column < columns.size(); ++column)
            table->setItem(row, column,
                           new QTableWidgetItem(rows.value(row, columns[column]).toString()));
}

// Creates a captioned push button owned by parent and gives it an object name.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QLatin1String(caption), parent);
    push->setObjectName(QLatin1String(name));
    return push;
}

} // namespace

// Lays out the search row on top, then the product, ingredient and package grids beside the
// common-drug box, and connects the buttons and grids to the handlers below.
TDrug_database_panel::TDrug_database_panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Drug_database_panel"));
    auto* layout = new QVBoxLayout(this);

    auto* search = new QHBoxLayout;
    Ink_Input_Panel_drug = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_drug->setObjectName(QStringLiteral("Ink_Input_Panel_drug"));
    // With at least one system handwriting recogniser the input panel is 44 pixels high and its
    // clear button is shown; without one it is 30 pixels high and the clear button is hidden.
    const bool handwriting = ink::Recognizers::system().count() > 0;
    Ink_Input_Panel_drug->setFixedSize(320, handwriting ? 44 : 30);
    Ink_Input_Panel_drug->setFrameShape(QFrame::StyledPanel);
    Ink_Input_Panel_drug->make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false, 60);
    // A written name is read against the names of the loaded drug database.
    if (ink::InkEdit* pen = Ink_Input_Panel_drug->recognition_control())
        pen->set_word_list(QString::fromLatin1(ink::word_list::drug));
    auto* clear =
        ink::make_clear_button(Ink_Input_Panel_drug, QStringLiteral("Button_clear_drug"), this, 28);
    clear->setVisible(handwriting);
    Button_search_by_name = button(this, "Button_search_by_name", "Search by Name");
    Button_search_by_ingredient =
        button(this, "Button_search_by_ingredient", "Search by Ingredient");
    Button_close_database = button(this, "Button_close_database", "Close Drug Database");
    search->addWidget(new QLabel(QStringLiteral("Drug name or ingredient:"), this));
    search->addWidget(Ink_Input_Panel_drug);
    search->addWidget(clear);
    search->addWidget(Button_search_by_name);
    search->addWidget(Button_search_by_ingredient);
    search->addStretch();
    search->addWidget(Button_close_database);
    layout->addLayout(search);

    auto* body = new QHBoxLayout;
    auto* found = new QVBoxLayout;
    Grid_products = grid(this, "Grid_products");
    // Stretch factors 3:1:1 give the product grid three fifths of the column's height.
    found->addWidget(Grid_products, 3);
    Grid_ingredients = grid(this, "Grid_ingredients");
    found->addWidget(Grid_ingredients, 1);
    Grid_packages = grid(this, "Grid_packages");
    found->addWidget(Grid_packages, 1);
    auto* add = new QHBoxLayout;
    CheckBox_add_to_common = new QCheckBox(QStringLiteral("Add to Common Drugs"), this);
    CheckBox_add_to_common->setObjectName(QStringLiteral("CheckBox_add_to_common"));
    Button_add_to_common = button(this, "Button_add_to_common", "Add to Common Drugs");
    add->addWidget(CheckBox_add_to_common);
    add->addStretch();
    add->addWidget(Button_add_to_common);
    found->addLayout(add);
    // The search column and the common-drugs box share the width 3:2.
    body->addLayout(found, 3);

    auto* common_box = new QGroupBox(QStringLiteral("Common Drugs"), this);
    auto* common = new QVBoxLayout(common_box);
    CheckBox_common_list = new QCheckBox(QStringLiteral("Open/Refresh"), common_box);
    CheckBox_common_list->setObjectName(QStringLiteral("CheckBox_common_list"));
    Grid_common = grid(common_box, "Grid_common");
    Button_delete_common = button(common_box, "Button_delete_common", "Delete");
    common->addWidget(CheckBox_common_list);
    common->addWidget(Grid_common);
    common->addWidget(Button_delete_common, 0, Qt::AlignRight);
    body->addWidget(common_box, 2);
    layout->addLayout(body, 1);

    connect(Button_search_by_name, &QPushButton::clicked, this,
            &TDrug_database_panel::Button_search_by_nameClick);
    connect(Button_search_by_ingredient, &QPushButton::clicked, this,
            &TDrug_database_panel::Button_search_by_ingredientClick);
    connect(Button_add_to_common, &QPushButton::clicked, this,
            &TDrug_database_panel::add_current_to_common);
    connect(Button_delete_common, &QPushButton::clicked, this,
            &TDrug_database_panel::Button_delete_commonClick);
    connect(Button_close_database, &QPushButton::clicked, this,
            &TDrug_database_panel::Button_close_databaseClick);
    // Turning the box on reloads the common list; turning it off only empties the grid and leaves
    // common_ as it was.
    connect(CheckBox_common_list, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            load_common_list();
        else
            Grid_common->setRowCount(0);
    });
    // Each move of the current product row reloads the ingredient and package grids for that row;
    // a row of -1 empties them.
    connect(Grid_products, &QTableWidget::currentCellChanged, this,
            [this](int row) { show_product(row); });
    // Picking an ingredient puts its name into the search field.
    connect(Grid_ingredients, &QTableWidget::cellClicked, this, [this](int row) {
        if (QTableWidgetItem* item = Grid_ingredients->item(row, 0))
            Ink_Input_Panel_drug->set_text(item->text());
    });
    // A double click reports the current row's text and key, both empty strings when no valid row
    // is current.
    connect(Grid_products, &QTableWidget::cellDoubleClicked, this,
            [this]() { emit drug_chosen(current_drug_text(), current_key()); });
    connect(Grid_common, &QTableWidget::cellDoubleClicked, this,
            [this]() { emit drug_chosen(current_common_text(), current_common_key()); });
}

// Keeps only a pointer to database, so the connection must outlive this panel's use of it. The
// product and detail grids are emptied for the new kind before any search.
void TDrug_database_panel::set_database(gateway_connection& database, drug_kind kind,
                                        bool include_number) {
    database_ = &database;
    kind_ = kind;
    include_number_ = include_number;
    products_ = result_set();
    fill_products(Grid_products, products_);
    show_product(-1);
    QString reason;
    // A failed word-list load is only logged and does not stop the common list from loading.
    if (!load_drug_word_list(database, kind, reason))
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
    // setChecked emits toggled only when the state changes, so the explicit load below covers a
    // box that was already checked.
    CheckBox_common_list->setChecked(true);
    load_common_list();
}

void TDrug_database_panel::fill_products(QTableWidget* table, const result_set& rows) {
    const drug_columns columns = drug_columns_of(kind_);
    fill(table, {QStringLiteral("NAME"), QStringLiteral("IDENTIFICATION NUMBER")},
         {columns.name, columns.number}, rows);
    // The name column is 449 pixels wide; load_common_list narrows the common grid's name column
    // to 260 afterwards.
    table->setColumnWidth(0, 449);
}

// The unaltered reason is logged before the user sees either it or the permission text.
void TDrug_database_panel::failure(const QString& reason) {
    if (Tlogs* logs = program_logs())
        logs->write_log(reason, log_type::error);
    show_error(is_permission_refusal(reason) ? permission_text : reason);
}

void TDrug_database_panel::search(const procedure_call& call) {
    if (!database_)
        return;
    QString reason;
    result_set rows;
    // On failure, products_ and the grid keep the previous search's results.
    if (!database_->open_query(call, rows, unable_to(QStringLiteral("open the drugs table")),
                               reason)) {
        failure(reason);
        return;
    }
    products_ = rows;
    fill_products(Grid_products, products_);
    // Making row 0 current lets the currentCellChanged connection show its details. With no rows,
    // show_product(-1) is called directly to empty the detail grids.
    if (products_.row_count() > 0)
        Grid_products->setCurrentCell(0, 0);
    else
        show_product(-1);
}

void TDrug_database_panel::Button_search_by_nameClick() {
    // Pending handwriting is finished before the text is read, so the last strokes are part of the
    // search.
    Ink_Input_Panel_drug->wait_for_recognition();
    const QString text = Ink_Input_Panel_drug->get_text().trimmed();
    // A non-empty refusal is the message to show; a name needs at least 3 characters after
    // trimming.
    const QString refusal = check_drug_name_search(text);
    if (!refusal.isEmpty()) {
        show_warning(refusal);
        return;
    }
    search(sp_drugs_search_by_name_call(text, kind_));
}

void TDrug_database_panel::Button_search_by_ingredientClick() {
    Ink_Input_Panel_drug->wait_for_recognition();
    const QString text = Ink_Input_Panel_drug->get_text().trimmed();
    // Ingredient text needs at least 6 characters after trimming, stricter than the name search.
    const QString refusal = check_drug_ingredient_search(text);
    if (!refusal.isEmpty()) {
        show_warning(refusal);
        return;
    }
    search(sp_drugs_search_by_ingredient_call(text, kind_));
}

// Shows the ingredients and packages of products_ row row. A row outside products_, or no
// connection, leaves both grids with titles but no rows.
void TDrug_database_panel::show_product(int row) {
    const drug_columns columns = drug_columns_of(kind_);
    const QStringList ingredient_titles = {QStringLiteral("INGREDIENT"), QStringLiteral("STRENGTH"),
                                           QStringLiteral("STRENGTH UNIT")};
    // STRENGTH is the same column name for both kinds; the ingredient and unit columns come from
    // drug_columns_of.
    const QStringList ingredient_columns = {columns.ingredient, QStringLiteral("STRENGTH"),
                                            columns.strength_unit};
    // Canadian package data has four columns and the other kind two, and each title is paired with
    // the column at the same position.
    const QStringList package_titles =
        kind_ == drug_kind::canada
            ? QStringList{QStringLiteral("SIZE"), QStringLiteral("UNIT"),
                          QStringLiteral("PACKAGE TYPE"), QStringLiteral("PRODUCT INFORMATION")}
            : QStringList{QStringLiteral("PACKAGE SIZE"), QStringLiteral("PACKAGE TYPE")};
    const QStringList package_columns =
        kind_ == drug_kind::canada
            ? QStringList{QStringLiteral("PACKAGE_SIZE"), QStringLiteral("PACKAGE_SIZE_UNIT"),
                          QStringLiteral("PACKAGE_TYPE"), QStringLiteral("PRODUCT_INFORMATION")}
            : QStringList{QStringLiteral("PACKSIZE"), QStringLiteral("PACKTYPE")};
    // ingredients_ is kept for current_ingredients, while packages is shown and then dropped.
    ingredients_ = result_set();
    result_set packages;
    if (database_ && row >= 0 && row < products_.row_count()) {
        // Both detail queries take the product's key column, not its displayed number.
        const QString key = products_.value(row, columns.key).toString();
        QString reason;
        if (!database_->open_query(
                sp_drugs_get_ingredients_info_call(key, kind_), ingredients_,
                QStringLiteral("Unabled to load ingredient information.\r\nReason: "), reason))
            failure(reason);
        // Runs even when the ingredient query failed, so each failure is reported on its own.
        if (!database_->open_query(
                sp_drugs_get_package_info_call(key, kind_), packages,
                QStringLiteral("Unabled to load package information.\r\nReason: "), reason))
            failure(reason);
    }
    fill(Grid_ingredients, ingredient_titles, ingredient_columns, ingredients_);
    Grid_ingredients->setColumnWidth(0, 280);
    fill(Grid_packages, package_titles, package_columns, packages);
}

// Empty when no product row is current or the row is beyond products_; add_current_to_common
// treats an empty key as no selection.
QString TDrug_database_panel::current_key() const {
    const int row = Grid_products->currentRow();
    return row >= 0 && row < products_.row_count()
               ? products_.value(row, drug_columns_of(kind_).key).toString()
               : QString();
}

QString TDrug_database_panel::current_common_key() const {
    const int row = Grid_common->currentRow();
    return row >= 0 && row < common_.row_count()
               ? common_.value(row, drug_columns_of(kind_).key).toString()
               : QString();
}

// The product name, plus the number line when include_number_ is set.
QString TDrug_database_panel::current_drug_text() const {
    const int row = Grid_products->currentRow();
    return row >= 0 && row < products_.row_count()
               ? drug_information_text(products_, row, kind_, include_number_)
               : QString();
}

QString TDrug_database_panel::current_common_text() const {
    const int row = Grid_common->currentRow();
    return row >= 0 && row < common_.row_count()
               ? drug_information_text(common_, row, kind_, include_number_)
               : QString();
}

// Reads ingredients_, so the names belong to the product last shown by show_product.
QStringList TDrug_database_panel::current_ingredients() const {
    QStringList names;
    const QString column = drug_columns_of(kind_).ingredient;
    for (int row = 0; row < ingredients_.row_count(); ++row)
        names << ingredients_.value(row, column).toString();
    return names;
}

// Returns false when nothing was added; after a successful add it returns the result of reloading
// the common list.
bool TDrug_database_panel::add_current_to_common() {
    if (!database_)
        return false;
    const QString key = current_key();
    if (key.isEmpty()) {
        show_warning(QStringLiteral("Please select a Drug."));
        return false;
    }
    QString reason;
    if (!database_->execute_query(
            sp_drugs_add_common_drug_call(kind_, key),
            unable_to(QStringLiteral("add the drug to the drugs common list")), reason)) {
        failure(reason);
        return false;
    }
    return load_common_list();
}

// On failure, common_ and the grid keep their previous contents.
bool TDrug_database_panel::load_common_list() {
    if (!database_)
        return false;
    QString reason;
    result_set rows;
    if (!database_->open_query(sp_drugs_load_common_drug_call(kind_), rows,
                               unable_to(QStringLiteral("load the Drugs Common List")), reason)) {
        failure(reason);
        return false;
    }
    common_ = rows;
    fill_products(Grid_common, common_);
    // Set after fill_products, which sets the first column to 449.
    Grid_common->setColumnWidth(0, 260);
    return true;
}

// The key comes from the common list, not from the search results.
void TDrug_database_panel::Button_delete_commonClick() {
    const QString key = current_common_key();
    if (key.isEmpty()) {
        show_warning(QStringLiteral("Please select a Drug to delete."));
        return;
    }
    QString reason;
    if (!database_->execute_query(sp_drugs_del_common_durg_call(kind_, key),
                                  unable_to(QStringLiteral("delete the drug from the list")),
                                  reason)) {
        failure(reason);
        return;
    }
    load_common_list();
}

// Empties the search results and detail grids but keeps the common list and the connection, so a
// new search can run at once.
void TDrug_database_panel::Button_close_databaseClick() {
    products_ = result_set();
    fill_products(Grid_products, products_);
    show_product(-1);
}

} // namespace quillchart
