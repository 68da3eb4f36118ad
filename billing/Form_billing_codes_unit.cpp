/*
 * A modal dialog for finding one billing code in a chosen code table. The user writes or types a
 * word in the ink search panel and picks whether to match by code or by description. Search runs
 * the matching procedure call through the gateway, loads the rows into a read-only
 * one-row-at-a-time grid, and selects the first row. Insert, or a double-click, copies that row's
 * code and description into chosen_code and chosen_description and accepts. Cancel clears both and
 * rejects. Switching to by-code also changes the recognizer factoid from DEFAULT to NONE.
 */
#include "billing/Form_billing_codes_unit.h"

#include "billing/billing_windows_unit.h"
#include "common/messages_unit.h"
#include "common/result_table_model_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Overrides only the horizontal display headers: column 0 is "Code" and every other column is
// "Description".
class code_list_model : public result_table_model {
public:
    using result_table_model::result_table_model;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("Code") : QStringLiteral("Description");
        return result_table_model::headerData(section, orientation, role);
    }
};

} // namespace

// The claimbridge flag changes only the procedure-code title; code_table::none yields an empty
// title.
QString code_lookup_title(code_table table, bool claimbridge) {
    switch (table) {
    case code_table::cpt_code:
        return claimbridge ? QStringLiteral("Search in CPT Table")
                           : QStringLiteral("Search in Procedure Code Table");
    case code_table::icd9diag:
        return QStringLiteral("Search in ICD Table");
    case code_table::hcpcs:
        return QStringLiteral("Search in HCPCS Table");
    case code_table::none:
        break;
    }
    return {};
}

TForm_billing_codes::TForm_billing_codes(gateway_connection& database, const QString& title,
                                         code_table table, QWidget* parent)
    : QDialog(parent), database_(database), table_(table) {
    setObjectName(QStringLiteral("Form_billing_codes"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);

    Grid_codes = new QTableView(this);
    Grid_codes->setObjectName(QStringLiteral("Grid_codes"));
    model_ = new code_list_model(this);
    Grid_codes->setModel(model_);
    Grid_codes->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_codes->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_codes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_codes->verticalHeader()->hide();
    Grid_codes->horizontalHeader()->setStretchLastSection(true);
    // Eight rows show at a time.
    Grid_codes->setMinimumHeight(Grid_codes->verticalHeader()->defaultSectionSize() * 8 +
                                 Grid_codes->horizontalHeader()->sizeHint().height() + 4);
    Grid_codes->setMinimumWidth(560);
    layout->addWidget(Grid_codes, 1);
    // A double-click goes through the same checks as the Insert button.
    connect(Grid_codes, &QTableView::doubleClicked, this, [this] { Button_insertClick(); });

    auto* search_row = new QHBoxLayout;
    Ink_Input_Panel_search = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_search->setObjectName(QStringLiteral("Ink_Input_Panel_search"));
    Ink_Input_Panel_search->make_recognition_field(0, 1000, QStringLiteral("DEFAULT"), true, false,
                                                   30);
    Ink_Input_Panel_search->setMinimumWidth(260);
    Ink_Input_Panel_search->setFixedHeight(40);
    search_row->addWidget(Ink_Input_Panel_search, 1);
    auto* clear =
        ink::make_clear_button(Ink_Input_Panel_search, QStringLiteral("Button_clear_search"), this);
    // The clear button is shown only when the system has at least one handwriting recognizer.
    clear->setVisible(ink::Recognizers::system().count() > 0);
    search_row->addWidget(clear);
    Button_search = new QPushButton(QStringLiteral("&Search"), this);
    Button_search->setObjectName(QStringLiteral("Button_search"));
    search_row->addWidget(Button_search);
    layout->addLayout(search_row);

    auto* choices = new QHBoxLayout;
    RadioButton_by_code = new QRadioButton(QStringLiteral("by code"), this);
    RadioButton_by_code->setObjectName(QStringLiteral("RadioButton_by_code"));
    RadioButton_by_description = new QRadioButton(QStringLiteral("by description"), this);
    RadioButton_by_description->setObjectName(QStringLiteral("RadioButton_by_description"));
    // Searching by description is the default, so the panel starts with the DEFAULT factoid the
    // field was created with.
    RadioButton_by_description->setChecked(true);
    choices->addWidget(RadioButton_by_code);
    choices->addWidget(RadioButton_by_description);
    choices->addStretch(1);
    Button_insert = new QPushButton(QStringLiteral("&Insert"), this);
    Button_insert->setObjectName(QStringLiteral("Button_insert"));
    Button_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    choices->addWidget(Button_insert);
    choices->addWidget(Button_cancel);
    layout->addLayout(choices);

    connect(Button_search, &QPushButton::clicked, this, [this] { Button_searchClick(); });
    connect(Button_insert, &QPushButton::clicked, this, [this] { Button_insertClick(); });
    // Clearing before reject leaves a caller that reads the chosen values after a cancel with
    // empty strings.
    connect(Button_cancel, &QPushButton::clicked, this, [this] {
        chosen_code.clear();
        chosen_description.clear();
        reject();
    });
    // toggled fires for both on and off, so checking "by description" unchecks this button and
    // calls set_by_code(false).
    connect(RadioButton_by_code, &QRadioButton::toggled, this,
            [this](bool on) { set_by_code(on); });
}

// Keeps the radio buttons and the factoid in step. setChecked is called only when the state
// differs, so a call from the toggled handler does not toggle again. A direct call with true
// checks the button, which fires toggled and re-enters once to set the factoid.
void TForm_billing_codes::set_by_code(bool by_code) {
    if (RadioButton_by_code->isChecked() != by_code)
        (by_code ? RadioButton_by_code : RadioButton_by_description)->setChecked(true);
    // Without a recognition control only the radio buttons change.
    if (auto* control = Ink_Input_Panel_search->recognition_control())
        control->set_factoid(by_code ? QStringLiteral("NONE") : QStringLiteral("DEFAULT"));
}

const result_set& TForm_billing_codes::rows() const {
    return model_->result();
}

void TForm_billing_codes::select_row(int row) {
    Grid_codes->selectRow(row);
    Grid_codes->setCurrentIndex(model_->index(row, 0));
}

void TForm_billing_codes::Button_searchClick() {
    // Waits for pending recognition, so get_text includes the latest ink.
    Ink_Input_Panel_search->wait_for_recognition();
    const QString word = Ink_Input_Panel_search->get_text().trimmed();
    // The trimmed word is written back, so the field shows exactly what was searched.
    Ink_Input_Panel_search->set_text(word);
    const bool by_code = RadioButton_by_code->isChecked();
    // Words must be at least 2 characters long by code and 3 by description. A shorter word shows
    // a message and leaves the previous results in the grid.
    if (by_code && word.size() < 2) {
        show_information(QStringLiteral("Please enter a word with at less 2 characters."));
        return;
    }
    if (!by_code && word.size() < 3) {
        show_information(QStringLiteral("Please enter a word with at less 3 characters."));
        return;
    }
    result_set found;
    QString reason;
    const procedure_call call = by_code ? sp_bill_search_by_code_call(table_, word)
                                        : sp_bill_search_by_description_call(table_, word);
    // On failure the reason is reported and the grid keeps its old rows.
    if (!database_.open_query(
            call, found, QStringLiteral("Unable to load the information. \r\nReason: "), reason)) {
        report_billing_failure(reason);
        return;
    }
    model_->set_result(std::move(found));
    // Set only after a successful query, even one that returns no rows; Insert checks this flag.
    searched_ = true;
    Grid_codes->resizeColumnToContents(0);
    if (model_->rowCount() > 0)
        select_row(0);
}

void TForm_billing_codes::Button_insertClick() {
    const int row = Grid_codes->currentIndex().row();
    // Needs a successful search, at least one row, and a current row. A failing check shows a
    // message and the dialog stays open.
    if (!searched_ || model_->rowCount() == 0 || row < 0) {
        show_information(QStringLiteral("Please select a Code and Description"));
        return;
    }
    // Values are read by column name, so the search procedures must return columns named "code"
    // and "description".
    chosen_code = rows().value(row, QStringLiteral("code")).toString();
    chosen_description = rows().value(row, QStringLiteral("description")).toString();
    accept();
}

} // namespace quillchart
