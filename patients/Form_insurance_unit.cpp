/*
 * Provides two dialogs for a patient's insurance records: a list window and an entry dialog. The
 * list window shows the rows read from the database in a read-only grid where one row is selected
 * at a time. The entry dialog adds or edits one row. For Add and Edit, the list window builds an
 * entry dialog, fills its plan-name list from the database, and gives it a save_action closure
 * that copies the fields into a Tinsurance_info and writes it through the workspace database.
 * After an accepted entry the list is re-read and the saved company name and number are selected
 * again. Delete asks first, then re-reads the list whatever the outcome.
 */
#include "patients/Form_insurance_unit.h"

#include "common/messages_unit.h"
#include "patients/patient_lists_unit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Creates a line edit owned by parent, with an object name and with max_length capping how many
// characters can be typed.
QLineEdit* line_edit(QWidget* parent, const char* name, int max_length) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(max_length);
    return edit;
}

// Push buttons in a QDialog are auto-default, so Enter in any field would press one; turning that
// off means Save only runs on an explicit click.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QLatin1String(caption), parent);
    push->setObjectName(QLatin1String(name));
    push->setAutoDefault(false);
    return push;
}

} // namespace

// The dialog starts in "New" form; run_entry retitles it and calls fill_from for an edit, after
// set_company_names has filled the plan list.
TForm_insurance_entry::TForm_insurance_entry(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_insurance_entry"));
    setWindowTitle(QStringLiteral("New Insurance Information"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ComboBox_plan_name = new QComboBox(this);
    ComboBox_plan_name->setObjectName(QStringLiteral("ComboBox_plan_name"));
    Edit_ins_number = line_edit(this, "Edit_ins_number", 20);
    MaskEdit_exp_date = new QLineEdit(this);
    MaskEdit_exp_date->setObjectName(QStringLiteral("MaskEdit_exp_date"));
    // The field takes its mask from month_year_mask; copy_to reads it back through masked_text and
    // trims it.
    MaskEdit_exp_date->setInputMask(month_year_mask);
    MaskEdit_exp_date->setMaximumWidth(80);
    Edit_co_pay = line_edit(this, "Edit_co_pay", 10);
    Edit_per_cent = line_edit(this, "Edit_per_cent", 5);
    Edit_insured_name = line_edit(this, "Edit_insured_name", 50);
    CheckBox_primary = new QCheckBox(QStringLiteral("Primary Ins. Company"), this);
    CheckBox_primary->setObjectName(QStringLiteral("CheckBox_primary"));
    form->addRow(QStringLiteral("Ins. (Plan) Name"), ComboBox_plan_name);
    form->addRow(QStringLiteral("Ins. N."), Edit_ins_number);
    form->addRow(QStringLiteral("Exp. MM/YY"), MaskEdit_exp_date);
    form->addRow(QStringLiteral("CO-PAY"), Edit_co_pay);
    form->addRow(QStringLiteral("PER CENT"), Edit_per_cent);
    form->addRow(QStringLiteral("Insured's Name (L, F, MI)"), Edit_insured_name);
    form->addRow(QString(), CheckBox_primary);
    layout->addLayout(form);

    auto* relationship = new QGroupBox(QStringLiteral("Patient Relationship to Insured"), this);
    relationship->setObjectName(QStringLiteral("GroupBox_relationship"));
    auto* choices = new QHBoxLayout(relationship);
    RadioGroup_relationship = new QButtonGroup(this);
    // The button ids are the positions 0 to 3, so checkedId() and button(id) map straight onto the
    // stored relationship code that fill_from reads and copy_to writes.
    int code = 0;
    for (const char* caption : {"Selft", "Spouse", "Child", "Other"}) {
        auto* choice = new QRadioButton(QLatin1String(caption), relationship);
        choices->addWidget(choice);
        RadioGroup_relationship->addButton(choice, code++);
    }
    // The first button (id 0) is checked from the start. The group is exclusive, so one button
    // stays checked and checkedId() never returns -1 when copy_to reads it.
    RadioGroup_relationship->button(0)->setChecked(true);
    layout->addWidget(relationship);

    auto* buttons = new QHBoxLayout;
    Button_clear = button(this, "Button_clear", "Clear");
    Button_save = button(this, "Button_save", "Save");
    Button_cancel = button(this, "Button_cancel", "Cancel");
    buttons->addWidget(Button_clear);
    buttons->addStretch();
    buttons->addWidget(Button_save);
    buttons->addWidget(Button_cancel);
    layout->addLayout(buttons);
    // Clear resets the fields without closing the dialog.
    connect(Button_clear, &QPushButton::clicked, this, [this] { Button_clearClick(); });
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog closes only when check_entries passes, a save_action is installed and it returns
    // true. Otherwise the entries stay, so a failed database write can be retried or cancelled.
    connect(Button_save, &QPushButton::clicked, this, [this] {
        if (check_entries() && save_action && save_action())
            accept();
    });
}

// Index -1 leaves no plan chosen, so check_entries refuses a save until the user picks one or
// fill_from selects the stored name.
void TForm_insurance_entry::set_company_names(const QStringList& names) {
    ComboBox_plan_name->clear();
    ComboBox_plan_name->addItems(names);
    ComboBox_plan_name->setCurrentIndex(-1);
}

// Reads each column of the given row by name. A stored plan name missing from the combo list makes
// findText return -1, which leaves no plan selected and makes check_entries ask for one.
void TForm_insurance_entry::fill_from(const result_set& rows, int row) {
    const auto text = [&](const char* column) {
        return rows.value(row, QString::fromLatin1(column)).toString();
    };
    ComboBox_plan_name->setCurrentIndex(ComboBox_plan_name->findText(text("_name")));
    Edit_ins_number->setText(text("insurance_number"));
    MaskEdit_exp_date->setText(text("exp_date"));
    Edit_co_pay->setText(text("co_pay"));
    Edit_per_cent->setText(text("percent"));
    Edit_insured_name->setText(text("insured_name"));
    // Primary is checked only when default_comp is exactly 1. Any other value, including a null
    // that converts to 0, leaves the box unchecked.
    CheckBox_primary->setChecked(rows.value(row, QStringLiteral("default_comp")).toInt() == 1);
    const int relationship =
        rows.value(row, QStringLiteral("patient_relationship_to_insured")).toInt();
    // Codes 0 to 2 select their own button and anything else selects button 3. For example, a
    // stored 7 or -1 both check the fourth choice.
    RadioGroup_relationship->button(relationship >= 0 && relationship <= 2 ? relationship : 3)
        ->setChecked(true);
}

// The plan choice is the only required entry; empty text fields pass.
bool TForm_insurance_entry::check_entries() {
    if (ComboBox_plan_name->currentIndex() < 0) {
        show_information(QStringLiteral("Please select the Insurance (Plan) Name."));
        return false;
    }
    // The fields are trimmed in place, so copy_to, which runs right after in save_action, reads
    // the trimmed values.
    for (QLineEdit* edit : {Edit_ins_number, Edit_co_pay, Edit_per_cent, Edit_insured_name})
        edit->setText(edit->text().trimmed());
    return true;
}

// Copies every shown field but not patient_id, which run_entry's save_action sets after this call.
// is_default is written as 1 or 0, the same form fill_from reads from default_comp. relationship
// is the checked button's id, 0 to 3.
void TForm_insurance_entry::copy_to(Tinsurance_info& insurance) const {
    insurance.company_name = ComboBox_plan_name->currentText();
    insurance.ins_number = Edit_ins_number->text();
    insurance.exp_date = masked_text(*MaskEdit_exp_date).trimmed();
    insurance.co_pay = Edit_co_pay->text();
    insurance.per_cent = Edit_per_cent->text();
    insurance.insured_name = Edit_insured_name->text();
    insurance.is_default = CheckBox_primary->isChecked() ? 1 : 0;
    insurance.relationship = RadioGroup_relationship->checkedId();
}

// Restores the state of a fresh dialog: no plan, empty fields, not primary, first relationship
// choice. The window title and the record being edited are left as they are.
void TForm_insurance_entry::Button_clearClick() {
    ComboBox_plan_name->setCurrentIndex(-1);
    for (QLineEdit* edit :
         {Edit_ins_number, MaskEdit_exp_date, Edit_co_pay, Edit_per_cent, Edit_insured_name})
        edit->clear();
    CheckBox_primary->setChecked(false);
    RadioGroup_relationship->button(0)->setChecked(true);
}

// workspace is held by reference and must outlive the window. patient_id_ selects whose rows
// reopen reads and is stamped on every add, edit and delete.
TForm_insurance::TForm_insurance(patient_workspace& workspace, int patient_id,
                                 const QString& patient_name, QWidget* parent)
    : QDialog(parent), workspace_(workspace), patient_id_(patient_id) {
    setObjectName(QStringLiteral("Form_insurance"));
    setWindowTitle(QStringLiteral("Insurance Information: ") + QLatin1Char(' ') + patient_name);
    resize(900, 360);
    auto* layout = new QVBoxLayout(this);
    Grid_insurance = new QTableView(this);
    Grid_insurance->setObjectName(QStringLiteral("Grid_insurance"));
    Grid_insurance->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_insurance->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_insurance->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_insurance->verticalHeader()->hide();
    Grid_insurance->horizontalHeader()->setStretchLastSection(true);
    using kind = grid_column::kind;
    // The column names given here are the same names that fill_from, locate and the edit, delete
    // and refresh handlers read from rows(). Renaming one means changing them all.
    model_ = new result_grid_model({{"_name", "Ins. (Plan) Name"},
                                    {"insurance_number", "Ins. N."},
                                    {"exp_date", "Exp. MM/YY"},
                                    {"co_pay", "CO-PAY"},
                                    {"percent", "PER CENT"},
                                    {"default_comp", "Primary", kind::flag},
                                    {"insured_name", "Insured's Name (L, F, MI)"},
                                    {"patient_relationship_to_insured",
                                     "Patient Relationship to Insured", kind::relationship}},
                                   this);
    Grid_insurance->setModel(model_);
    layout->addWidget(Grid_insurance);
    auto* buttons = new QHBoxLayout;
    Button_add = button(this, "Button_add", "Add");
    Button_edit = button(this, "Button_edit", "Edit");
    Button_delete = button(this, "Button_delete", "Delete");
    Button_refresh = button(this, "Button_refresh", "Refresh");
    Button_close = button(this, "Button_close", "Close");
    for (QPushButton* push : {Button_add, Button_edit, Button_delete, Button_refresh})
        buttons->addWidget(push);
    buttons->addStretch();
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);
    connect(Button_add, &QPushButton::clicked, this, [this] { Button_addClick(); });
    connect(Button_edit, &QPushButton::clicked, this, [this] { Button_editClick(); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { Button_deleteClick(); });
    connect(Button_refresh, &QPushButton::clicked, this, [this] { Button_refreshClick(); });
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    // By default the entry dialog runs modally and its exec() result is returned. run_entry
    // compares that result with QDialog::Accepted, so a replacement must return a
    // QDialog::DialogCode value.
    run_entry_dialog = [](TForm_insurance_entry& entry) { return entry.exec(); };
}

// Returns the grid model's current result, which reopen replaces on every load.
const result_set& TForm_insurance::rows() const {
    return model_->result();
}

// Returns -1 when the grid has no current index, for example on an empty list; the Edit and Delete
// handlers then do nothing.
int TForm_insurance::current_row() const {
    const QModelIndex index = Grid_insurance->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// Rows out of range are ignored, so select_row(0) on an empty list does nothing.
void TForm_insurance::select_row(int row) {
    if (row >= 0 && row < rows().row_count())
        Grid_insurance->selectRow(row);
}

// failure is the message prefix given to open_query, and reason receives the text that
// report_failure shows. On failure the grid is emptied, so no stale rows stay selectable; on
// success the columns fit the new contents and the first row, if any, is selected.
bool TForm_insurance::reopen(const QString& failure) {
    result_set result;
    QString reason;
    Tinsurance_info insurance;
    // The query comes from a Tinsurance_info that carries only this patient's id.
    insurance.patient_id = patient_id_;
    if (!workspace_.database().open_query(insurance.insurance_list_query(), result, failure,
                                          reason)) {
        model_->set_result(result_set());
        report_failure(workspace_, reason);
        return false;
    }
    model_->set_result(std::move(result));
    Grid_insurance->resizeColumnsToContents();
    select_row(0);
    return true;
}

// Used for the first load and after each add, edit and delete.
bool TForm_insurance::open_list() {
    return reopen(QStringLiteral("Unable to load the insurance information.\r\nError: "));
}

// Scans the rows for the first one whose _name and insurance_number both match exactly; duplicates
// select the earliest. With no match, whatever reopen selected (row 0) stays.
void TForm_insurance::locate(const QString& company_name, const QString& number) {
    for (int row = 0; row < rows().row_count(); ++row)
        if (rows().value(row, QStringLiteral("_name")).toString() == company_name &&
            rows().value(row, QStringLiteral("insurance_number")).toString() == number) {
            select_row(row);
            return;
        }
}

// insurance is taken by value and captured by reference in save_action, so every save attempt
// writes into the same record. After acceptance, its company_name and ins_number locate the saved
// row. For an edit, the caller has set old_ins_number and old_ins_co_id; copy_to does not touch
// them, so they survive into update_insurance.
void TForm_insurance::run_entry(Tinsurance_info insurance, bool editing, const result_set& list,
                                int row) {
    TForm_insurance_entry entry(this);
    QStringList companies;
    QString reason;
    // A failed company-name load is reported, but the dialog still opens. Its plan list is then
    // empty, so check_entries cannot pass and only Cancel closes it.
    if (!load_insurance_company_names(workspace_.database(), companies, reason))
        report_failure(workspace_, reason);
    entry.set_company_names(companies);
    if (editing) {
        entry.setWindowTitle(QStringLiteral("Edit Insurance Information"));
        entry.fill_from(list, row);
    }
    // Captures entry, insurance and this by reference. It runs only from the Save click while the
    // local entry dialog is executing inside run_entry_dialog.
    entry.save_action = [&] {
        entry.copy_to(insurance);
        insurance.patient_id = patient_id_;
        QString failure;
        // editing chooses update or add. A false result reports the failure and keeps the entry
        // dialog open.
        const bool saved = editing ? insurance.update_insurance(workspace_.database(), failure)
                                   : insurance.add_insurance(workspace_.database(), failure);
        if (!saved) {
            report_failure(workspace_, failure);
            return false;
        }
        return true;
    };
    // After an accepted save the list is re-read, and the row with the saved company name and
    // number is selected. If the re-read fails, locate finds no rows and nothing is selected.
    if (run_entry_dialog(entry) == QDialog::Accepted) {
        open_list();
        locate(insurance.company_name, insurance.ins_number);
    }
}

void TForm_insurance::Button_addClick() {
    // Passes a default record and row -1. With editing false, fill_from is never called, so the
    // list and row go unused.
    run_entry(Tinsurance_info(), false, rows(), -1);
}

// Returns without action when no row is current.
void TForm_insurance::Button_editClick() {
    const int row = current_row();
    if (row < 0)
        return;
    Tinsurance_info insurance;
    // Records the row's current number and company id before the user can change either in the
    // dialog.
    insurance.old_ins_number = rows().value(row, QStringLiteral("insurance_number")).toString();
    insurance.old_ins_co_id = rows().value(row, QStringLiteral("insurance_company_id")).toInt();
    // A copy of the current rows, handed to run_entry for fill_from.
    const result_set list = rows();
    run_entry(insurance, true, list, row);
}

void TForm_insurance::Button_deleteClick() {
    const int row = current_row();
    if (row < 0)
        return;
    // Identifies the row by patient id, company name, company id and number. The name and number
    // also appear in the confirmation text.
    Tinsurance_info insurance;
    insurance.patient_id = patient_id_;
    insurance.company_name = rows().value(row, QStringLiteral("_name")).toString();
    insurance.ins_number = rows().value(row, QStringLiteral("insurance_number")).toString();
    insurance.insurance_company_id =
        rows().value(row, QStringLiteral("insurance_company_id")).toInt();
    if (messages().ask(QStringLiteral("You will delete the insure information:\r\nCompany Name: ") +
                           insurance.company_name + QStringLiteral("\r\nInsurance Number: ") +
                           insurance.ins_number + QStringLiteral("\r\nDo you want to continue?"),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    // A failed delete is reported, yet the list is re-read either way, so the grid shows what the
    // database now holds.
    if (!insurance.delete_insurance(workspace_.database(), reason))
        report_failure(workspace_, reason);
    open_list();
}

// Remembers the current row's company name and number before reopen replaces the rows, then
// selects that pair again. For example, a pair shown at row 3 that now sorts to row 1 leaves row 1
// selected. With no current row, reopen's selection of row 0 stands, and a failed reopen skips
// locate.
void TForm_insurance::Button_refreshClick() {
    const int row = current_row();
    const QString name =
        row < 0 ? QString() : rows().value(row, QStringLiteral("_name")).toString();
    const QString number =
        row < 0 ? QString() : rows().value(row, QStringLiteral("insurance_number")).toString();
    if (reopen(QStringLiteral("Unable to refresh the information.\r\nError: ")) && row >= 0)
        locate(name, number);
}

// The title name joins the first and middle names, trims them so an empty middle name leaves no
// trailing space, then adds the last name. For example, "First", "", "Last" gives "First Last".
// The window opens modally even when open_list failed, in which case the grid is empty.
void show_insurance(patient_workspace& workspace, int patient_id, const QString& first_name,
                    const QString& middle_name, const QString& last_name, QWidget* parent) {
    TForm_insurance window(workspace, patient_id,
                           (first_name + QLatin1Char(' ') + middle_name).trimmed() +
                               QLatin1Char(' ') + last_name,
                           parent);
    window.open_list();
    window.exec();
}

} // namespace quillchart
