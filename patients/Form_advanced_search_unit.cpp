/*
 * Builds the "Advanced Search" dialog and the small progress window that runs alongside a search.
 * The constructor lays out a demographics page, a medical history page and a read-only page that
 * shows the criteria description. Below them sit a shared row for doctor, sort order and
 * last-result options, the result grid and the buttons. load_lists must run after construction to
 * fill the drop-downs from stored procedures, and show_advanced_search does this before exec. A
 * Search click copies the controls of the last criteria page into search_, which checks the
 * criteria and runs the query while reporting through the progress window. The rows go to model_,
 * and the description goes to the memo and later to the export.
 */
#include "patients/Form_advanced_search_unit.h"

#include "common/messages_unit.h"
#include "patients/short_formats_unit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Every history text field except the obstetrical G/P/A boxes uses the default limit of 100
// characters.
QLineEdit* line_edit(QWidget* parent, const char* name, int max_length = 100) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(max_length);
    return edit;
}

// Index 0 is always "All", so an item loaded at position i sits at index i + 1. gather_common
// relies on this offset for doctor ids.
QComboBox* combo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItem(QStringLiteral("All"));
    return box;
}

// Starts at today, refuses dates before 1800-01-01, and takes its display format from
// apply_picker_format.
QDateEdit* picker(QWidget* parent, const char* name) {
    auto* date = new QDateEdit(QDate::currentDate(), parent);
    date->setObjectName(QLatin1String(name));
    date->setCalendarPopup(true);
    date->setMinimumDate(QDate(1800, 1, 1));
    apply_picker_format(*date);
    return date;
}

// The check box, "Before", "After", "Between" and the two dates, in one row.
date_criterion_controls date_criterion(QWidget* parent, QGridLayout* grid, int row,
                                       const QString& caption, const char* name) {
    // The returned struct holds only pointers. The widgets belong to parent, so the struct can be
    // copied into the form's members freely.
    date_criterion_controls controls;
    controls.check = new QCheckBox(caption, parent);
    controls.check->setObjectName(QStringLiteral("CheckBox_") + QLatin1String(name));
    controls.mode = new QButtonGroup(parent);
    auto* line = new QHBoxLayout;
    // Button ids follow the list order: 0 Before, 1 After, 2 Between. read_dates and the enable
    // lambda compare them with date_rule values.
    int id = 0;
    for (const char* choice : {"Before", "After", "Between"}) {
        auto* radio = new QRadioButton(QLatin1String(choice), parent);
        // With name "dob", the Between button is named "Radio_dob_between".
        radio->setObjectName(QStringLiteral("Radio_") + QLatin1String(name) + QLatin1Char('_') +
                             QString::fromLatin1(choice).toLower());
        controls.mode->addButton(radio, id++);
        line->addWidget(radio);
    }
    // The group is exclusive, so with Before preset one mode is always checked and checkedId never
    // returns -1.
    controls.mode->button(0)->setChecked(true);
    // The temporary QByteArray lives until the end of the full expression, so constData stays
    // valid for the whole picker call. The names come out as "DateTimePicker_dob_from" and
    // "DateTimePicker_dob_to".
    controls.first = picker(parent, (QByteArray("DateTimePicker_") + name + "_from").constData());
    controls.second = picker(parent, (QByteArray("DateTimePicker_") + name + "_to").constData());
    line->addWidget(controls.first);
    line->addWidget(new QLabel(QStringLiteral("and"), parent));
    line->addWidget(controls.second);
    line->addStretch();
    grid->addWidget(controls.check, row, 0);
    grid->addLayout(line, row, 1, 1, 3);
    // Captures the struct by value, so the lambda keeps working after this function returns its
    // local copy. The second date is editable only under Between.
    const auto enable = [controls] {
        controls.second->setEnabled(controls.mode->checkedId() == date_rule::between);
    };
    // idClicked fires on clicks, not on setChecked. If code changes the mode with setChecked, this
    // lambda does not run again.
    QObject::connect(controls.mode, &QButtonGroup::idClicked, parent, enable);
    // Runs once now so the preset Before mode starts with the second date disabled.
    enable();
    return controls;
}

// Mode and dates of a date criterion: before fills `to`, after fills `from`, between both.
void read_dates(const date_criterion_controls& controls, int& mode, QDate& from, QDate& to) {
    // Both dates are nulled first, so the bound a mode does not use is always a null QDate. For
    // example, After gives from = first date and a null to. Any id other than before or after
    // takes the between branch.
    mode = controls.mode->checkedId();
    from = QDate();
    to = QDate();
    if (mode == date_rule::before)
        to = controls.first->date();
    else if (mode == date_rule::after)
        from = controls.first->date();
    else {
        from = controls.first->date();
        to = controls.second->date();
    }
}

// On failure the reason filled in by open_query is shown through report_failure, and the box keeps
// only "All". On success each row's column value is appended in row order.
void fill_combo(QComboBox* box, const patient_workspace& workspace, const procedure_call& call,
                const QString& column, const QString& failure) {
    result_set rows;
    QString reason;
    if (!workspace.database().open_query(call, rows, failure, reason)) {
        report_failure(workspace, reason);
        return;
    }
    // No ids are kept for these lists. The search later uses the chosen index or text.
    for (int row = 0; row < rows.row_count(); ++row)
        box->addItem(rows.value(row, column).toString());
}

} // namespace

// Cancel only sets a flag through Button_cancelClick. The running search sees it the next time it
// calls stop_requested.
TForm_search_progress::TForm_search_progress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_search_progress"));
    setWindowTitle(QStringLiteral("Searching"));
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Process:"), this));
    Label_process = new QLabel(this);
    Label_process->setObjectName(QStringLiteral("Label_process"));
    // Keeps the window wide enough for longer status texts.
    Label_process->setMinimumWidth(320);
    line->addWidget(Label_process, 1);
    layout->addLayout(line);
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    layout->addWidget(Button_cancel, 0, Qt::AlignRight);
    connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
}

// Processing events here repaints the label and handles clicks while the search runs on the same
// thread.
void TForm_search_progress::set_status(const QString& status) {
    Label_process->setText(status);
    QApplication::processEvents();
}

// Events are processed before the flag is read, so a pending Cancel click, including its
// confirmation question, is handled first.
bool TForm_search_progress::stop_requested() {
    QApplication::processEvents();
    return stop_;
}

// Answering anything but yes lets the search go on. stop_ is never reset, which holds because
// Button_searchClick builds a new window for each search.
void TForm_search_progress::Button_cancelClick() {
    if (messages().ask(QStringLiteral("Do you want to stop the search?"), Question::yes_no) !=
        Answer::yes)
        return;
    Label_process->setText(QStringLiteral("Stoping ..."));
    stop_ = true;
}

// workspace_ is held by reference, so the workspace must outlive the dialog.
TForm_advanced_search::TForm_advanced_search(patient_workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("Form_advanced_search"));
    setWindowTitle(QStringLiteral("Advanced Search"));
    resize(1100, 740);
    auto* layout = new QVBoxLayout(this);

    PageControl_search = new QTabWidget(this);
    PageControl_search->setObjectName(QStringLiteral("PageControl_search"));
    TabSheet_demographics = new QWidget(PageControl_search);
    TabSheet_history = new QWidget(PageControl_search);
    TabSheet_criteria = new QWidget(PageControl_search);
    PageControl_search->addTab(TabSheet_demographics, QStringLiteral("Demographics"));
    PageControl_search->addTab(TabSheet_history, QStringLiteral("Medical History"));
    PageControl_search->addTab(TabSheet_criteria, QStringLiteral("Search Criteria"));
    build_demographics();
    build_history();
    auto* criteria_layout = new QVBoxLayout(TabSheet_criteria);
    Memo_criteria = new QPlainTextEdit(TabSheet_criteria);
    Memo_criteria->setObjectName(QStringLiteral("Memo_criteria"));
    Memo_criteria->setReadOnly(true);
    criteria_layout->addWidget(Memo_criteria);
    layout->addWidget(PageControl_search);
    // Before any tab change, a Search click uses the demographics criteria.
    last_criteria_page_ = TabSheet_demographics;
    // Switching to the description tab leaves last_criteria_page_ alone, so Search still runs the
    // criteria page seen last.
    connect(PageControl_search, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = PageControl_search->widget(index);
        if (page != TabSheet_criteria)
            last_criteria_page_ = page;
    });

    auto* common = new QHBoxLayout;
    ComboBox_primary_doctor = combo(this, "ComboBox_primary_doctor");
    ComboBox_primary_doctor->setMinimumWidth(200);
    ComboBox_order = new QComboBox(this);
    ComboBox_order->setObjectName(QStringLiteral("ComboBox_order"));
    ComboBox_order->addItems({QStringLiteral("Last Name"), QStringLiteral("DOB")});
    CheckBox_filter_previous = new QCheckBox(QStringLiteral("Filter Last Result"), this);
    CheckBox_filter_previous->setObjectName(QStringLiteral("CheckBox_filter_previous"));
    CheckBox_add_to_previous = new QCheckBox(QStringLiteral("Add to Last Result"), this);
    CheckBox_add_to_previous->setObjectName(QStringLiteral("CheckBox_add_to_previous"));
    common->addWidget(new QLabel(QStringLiteral("Primary Doctor"), this));
    common->addWidget(ComboBox_primary_doctor);
    common->addSpacing(12);
    common->addWidget(new QLabel(QStringLiteral("Sort by"), this));
    common->addWidget(ComboBox_order);
    common->addSpacing(12);
    common->addWidget(CheckBox_filter_previous);
    common->addWidget(CheckBox_add_to_previous);
    common->addStretch();
    layout->addLayout(common);
    // Filtering and adding to the last result exclude each other: checking one unchecks the other,
    // and both may be off. Unchecking raises toggled(false), which changes nothing, so the two
    // handlers cannot loop.
    connect(CheckBox_filter_previous, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckBox_add_to_previous->setChecked(false);
    });
    connect(CheckBox_add_to_previous, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckBox_filter_previous->setChecked(false);
    });

    Grid_result = new QTableView(this);
    Grid_result->setObjectName(QStringLiteral("Grid_result"));
    Grid_result->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_result->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_result->horizontalHeader()->setStretchLastSection(true);
    // Columns are keyed by result field names, and dob is shown as a date.
    model_ = new result_grid_model({{"last_name", "Last Name"},
                                    {"first_name", "First Name"},
                                    {"dob", "DOB", grid_column::kind::date},
                                    {"home_phone", "Home Phone"},
                                    {"work_phone", "Work Home"}},
                                   this);
    Grid_result->setModel(model_);
    // Fixed widths for the first four columns. The fifth stretches to fill the rest.
    for (int column = 0; column < 4; ++column)
        Grid_result->setColumnWidth(column, 170);
    layout->addWidget(Grid_result, 1);

    auto* buttons = new QHBoxLayout;
    Label_result_count = new QLabel(this);
    Label_result_count->setObjectName(QStringLiteral("Label_result_count"));
    Button_search = new QPushButton(QStringLiteral("Search"), this);
    Button_search->setObjectName(QStringLiteral("Button_search"));
    Button_export = new QPushButton(QStringLiteral("Export"), this);
    Button_export->setObjectName(QStringLiteral("Button_export"));
    Button_clear = new QPushButton(QStringLiteral("Clear"), this);
    Button_clear->setObjectName(QStringLiteral("Button_clear"));
    Button_close = new QPushButton(QStringLiteral("Close"), this);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    buttons->addWidget(Label_result_count);
    buttons->addStretch();
    // With auto-default off and no default button, pressing Enter in a criteria field clicks none
    // of these buttons.
    for (QPushButton* push : {Button_search, Button_export, Button_clear, Button_close}) {
        push->setAutoDefault(false);
        buttons->addWidget(push);
    }
    layout->addLayout(buttons);
    connect(Button_search, &QPushButton::clicked, this, [this] { Button_searchClick(); });
    connect(Button_export, &QPushButton::clicked, this, [this] { Button_exportClick(); });
    connect(Button_clear, &QPushButton::clicked, this, [this] { Button_clearClick(); });
    // Close accepts the dialog, which ends exec in show_advanced_search.
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);

    // The dialog's own overwrite prompt is turned off because Button_exportClick asks itself. It
    // does so after search_export_file_name may have changed the chosen name.
    choose_export_file = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QString(),
                                            QStringLiteral("Text files (*.txt)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
}

// row counts the grid rows in use. Each criterion row increments it after placing its last widget.
void TForm_advanced_search::build_demographics() {
    QWidget* page = TabSheet_demographics;
    auto* grid = new QGridLayout(page);
    int row = 0;

    CheckBox_last_name = new QCheckBox(QStringLiteral("Last Name"), page);
    CheckBox_last_name->setObjectName(QStringLiteral("CheckBox_last_name"));
    // Bounds allow at most 4 characters. "A" and "Z" are the defaults that Button_clearClick
    // restores.
    Edit_last_name_from = line_edit(page, "Edit_last_name_from", 4);
    Edit_last_name_from->setText(QStringLiteral("A"));
    Edit_last_name_to = line_edit(page, "Edit_last_name_to", 4);
    Edit_last_name_to->setText(QStringLiteral("Z"));
    Edit_last_name_from->setMaximumWidth(90);
    Edit_last_name_to->setMaximumWidth(90);
    auto* names = new QHBoxLayout;
    names->addWidget(new QLabel(QStringLiteral("From"), page));
    names->addWidget(Edit_last_name_from);
    names->addWidget(new QLabel(QStringLiteral("To"), page));
    names->addWidget(Edit_last_name_to);
    names->addStretch();
    grid->addWidget(CheckBox_last_name, row, 0);
    grid->addLayout(names, row++, 1, 1, 3);

    dob = date_criterion(page, grid, row++, QStringLiteral("DOB"), "dob");

    // The index is stored as the sex criterion: "All" is 0, M is 1, F is 2, NM is 3 and NF is 4.
    ComboBox_sex = combo(page, "ComboBox_sex");
    ComboBox_sex->addItems(
        {QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("NM"), QStringLiteral("NF")});
    ComboBox_marital = combo(page, "ComboBox_marital");
    ComboBox_ethnicity = combo(page, "ComboBox_ethnicity");
    grid->addWidget(new QLabel(QStringLiteral("Sex"), page), row, 0);
    grid->addWidget(ComboBox_sex, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Marital"), page), row, 2);
    grid->addWidget(ComboBox_marital, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Ethnicity"), page), row, 0);
    grid->addWidget(ComboBox_ethnicity, row++, 1);

    Edit_city = line_edit(page, "Edit_city", 50);
    Edit_state_prov = line_edit(page, "Edit_state_prov", 50);
    grid->addWidget(new QLabel(QStringLiteral("City"), page), row, 0);
    grid->addWidget(Edit_city, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("State/Prov"), page), row, 2);
    grid->addWidget(Edit_state_prov, row++, 3);

    CheckBox_zip = new QCheckBox(QStringLiteral("Zip/PC"), page);
    CheckBox_zip->setObjectName(QStringLiteral("CheckBox_zip"));
    Edit_zip_from = line_edit(page, "Edit_zip_from", 10);
    Edit_zip_to = line_edit(page, "Edit_zip_to", 10);
    Edit_zip_from->setMaximumWidth(120);
    Edit_zip_to->setMaximumWidth(120);
    auto* zip = new QHBoxLayout;
    zip->addWidget(new QLabel(QStringLiteral("From"), page));
    zip->addWidget(Edit_zip_from);
    zip->addWidget(new QLabel(QStringLiteral("To"), page));
    zip->addWidget(Edit_zip_to);
    zip->addStretch();
    grid->addWidget(CheckBox_zip, row, 0);
    grid->addLayout(zip, row++, 1, 1, 3);

    ComboBox_pharmacy = combo(page, "ComboBox_pharmacy");
    ComboBox_insurance = combo(page, "ComboBox_insurance");
    grid->addWidget(new QLabel(QStringLiteral("Pharmacy"), page), row, 0);
    grid->addWidget(ComboBox_pharmacy, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Insurance"), page), row, 2);
    grid->addWidget(ComboBox_insurance, row++, 3);

    // Stretching the row after the last one keeps the criteria packed at the top of the page.
    seen = date_criterion(page, grid, row++, QStringLiteral("Patient seen"), "seen");
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void TForm_advanced_search::build_history() {
    QWidget* page = TabSheet_history;
    auto* grid = new QGridLayout(page);
    // Holds pointers to the form's own members, so one loop can create, name and place all twelve
    // edits.
    const struct {
        QLineEdit** field;
        const char* name;
        const char* caption;
    } texts[] = {
        {&Edit_medication, "Edit_medication", "Medication"},
        {&Edit_ndc_din, "Edit_ndc_din", "Rx or NDC/DIN"},
        {&Edit_diagnosis, "Edit_diagnosis", "Diagnosis"},
        {&Edit_icd, "Edit_icd", "ICD Code"},
        {&Edit_complaint, "Edit_complaint", "Chief Complaint"},
        {&Edit_allergy, "Edit_allergy", "Allergies"},
        {&Edit_med_history, "Edit_med_history", "Medical History"},
        {&Edit_family_history, "Edit_family_history", "Family History"},
        {&Edit_substance, "Edit_substance", "Substance use"},
        {&Edit_notes, "Edit_notes", "Notes"},
        {&Edit_risk_factor, "Edit_risk_factor", "Risk factors"},
        {&Edit_problem, "Edit_problem", "Problems"},
    };
    int index = 0;
    for (const auto& text : texts) {
        *text.field = line_edit(page, text.name);
        // Two fields share each row, with the label in column 0 or 2 and the edit beside it. For
        // example, index 5 lands in row 2, label column 2, edit column 3.
        const int row = index / 2;
        const int column = (index % 2) * 2;
        grid->addWidget(new QLabel(QLatin1String(text.caption), page), row, column);
        grid->addWidget(*text.field, row, column + 1);
        ++index;
    }
    // The first free row: 12 fields give row 6. An odd count would round up past the half-filled
    // last row.
    int row = (index + 1) / 2;

    auto* obstetrical = new QGroupBox(QStringLiteral("Obstetrical History"), page);
    obstetrical->setObjectName(QStringLiteral("GroupBox_obstetrical"));
    auto* line = new QHBoxLayout(obstetrical);
    // G, P and A each take a single character.
    Edit_obs_g = line_edit(obstetrical, "Edit_obs_g", 1);
    Edit_obs_p = line_edit(obstetrical, "Edit_obs_p", 1);
    Edit_obs_a = line_edit(obstetrical, "Edit_obs_a", 1);
    Edit_obs_note = line_edit(obstetrical, "Edit_obs_note");
    // The pairs copy the pointers, so this loop must follow the assignments above.
    for (auto [caption, field] :
         {std::pair{"G", Edit_obs_g}, {"P", Edit_obs_p}, {"A", Edit_obs_a}}) {
        field->setMaximumWidth(40);
        line->addWidget(new QLabel(QLatin1String(caption), obstetrical));
        line->addWidget(field);
    }
    line->addWidget(new QLabel(QStringLiteral("Note"), obstetrical));
    line->addWidget(Edit_obs_note, 1);
    grid->addWidget(obstetrical, row++, 0, 1, 4);

    ComboBox_form = new QComboBox(page);
    ComboBox_form->setObjectName(QStringLiteral("ComboBox_form"));
    // The form list starts with an empty item instead of "All". Index 0 means no form, and
    // gather_history then skips every form criterion.
    ComboBox_form->addItem(QString());
    grid->addWidget(new QLabel(QStringLiteral("Generated form"), page), row, 0);
    grid->addWidget(ComboBox_form, row++, 1);
    form_date = date_criterion(page, grid, row++, QStringLiteral("According to Date"), "form_date");
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

// Every call appends to the lists, so the dialog expects exactly one call before it is shown.
void TForm_advanced_search::load_lists() {
    fill_combo(ComboBox_ethnicity, workspace_, sp_general_get_ethnicity_code_call(),
               QStringLiteral("ethnicity_name"),
               QStringLiteral("Unable to set Ethicity list.\r\nReason: "));
    fill_combo(ComboBox_insurance, workspace_,
               sp_insurance_comp_select_list_to_search_option_call(), QStringLiteral("_name"),
               QStringLiteral("Unable to set Insurance list.\r\nReason: "));
    fill_combo(ComboBox_marital, workspace_, sp_general_get_marital_status_code_call(),
               QStringLiteral("marital_status_name"),
               QStringLiteral("Unable to set Marital Status list.\r\nReason: "));
    fill_combo(ComboBox_pharmacy, workspace_, sp_pharmacy_select_list_to_search_option_call(),
               QStringLiteral("_name"), QStringLiteral("Unable to set Pharmacy list.\r\nReason: "));

    result_set rows;
    QString reason;
    if (workspace_.database().open_query(
            sp_user_select_primary_doctor_list_call(), rows,
            QStringLiteral("Unable to set Primary Doctor list.\r\nReason: "), reason)) {
        for (int row = 0; row < rows.row_count(); ++row) {
            // Missing parts leave stray spaces that trimmed removes. When last, first and middle
            // names are all empty, login_name is shown instead.
            const QString name =
                (rows.value(row, QStringLiteral("last_name")).toString() + QLatin1Char(' ') +
                 rows.value(row, QStringLiteral("first_name")).toString() + QLatin1Char(' ') +
                 rows.value(row, QStringLiteral("middle_name")).toString())
                    .trimmed();
            ComboBox_primary_doctor->addItem(
                name.isEmpty() ? rows.value(row, QStringLiteral("login_name")).toString() : name);
            // doctors_.ids runs parallel to the items after "All": combo index i maps to ids[i -
            // 1].
            doctors_.ids << rows.value(row, QStringLiteral("user_id")).toInt();
        }
    } else {
        report_failure(workspace_, reason);
    }

    if (workspace_.database().open_query(
            sp_form_select_list_call(), rows,
            QStringLiteral("Unable to set Genereted form list.\r\nReason: "), reason)) {
        for (int row = 0; row < rows.row_count(); ++row) {
            ComboBox_form->addItem(rows.value(row, QStringLiteral("form_name")).toString());
            // form_ids_ is offset the same way, behind the leading empty item.
            form_ids_ << rows.value(row, QStringLiteral("form_id")).toInt();
        }
    } else {
        report_failure(workspace_, reason);
    }
}

// The grid model holds the rows of the last successful search. These are the rows a new search
// filters or adds to.
const result_set& TForm_advanced_search::result() const {
    return model_->result();
}

void TForm_advanced_search::gather_common() {
    // Clearing first means criteria that are not read below keep their cleared values.
    search_.clear();
    const int doctor = ComboBox_primary_doctor->currentIndex();
    // "All" (index 0) or an index with no stored id gives 0. For example, index 3 gives
    // doctors_.ids[2].
    search_.primary_doctor_id =
        doctor > 0 && doctor - 1 < doctors_.ids.size() ? doctors_.ids.at(doctor - 1) : 0;
    search_.primary_doctor_text = ComboBox_primary_doctor->currentText();
    // Sort choice "Last Name" (index 0) maps to 1 and "DOB" (index 1) maps to 2.
    search_.order = ComboBox_order->currentIndex() == 1 ? 2 : 1;
    search_.filter_previous = CheckBox_filter_previous->isChecked();
    search_.add_to_previous = CheckBox_add_to_previous->isChecked();
}

// Returns false, after showing the message, when check_demographic_criteria returns non-empty
// text. Dates are read only for checked date criteria.
bool TForm_advanced_search::gather_demographics() {
    gather_common();
    search_.by_last_name = CheckBox_last_name->isChecked();
    search_.last_name_from = Edit_last_name_from->text();
    search_.last_name_to = Edit_last_name_to->text();
    search_.by_dob = dob.check->isChecked();
    if (search_.by_dob)
        read_dates(dob, search_.dob_mode, search_.dob_from, search_.dob_to);
    search_.sex = ComboBox_sex->currentIndex();
    search_.sex_text = ComboBox_sex->currentText();
    search_.marital = ComboBox_marital->currentIndex();
    search_.marital_text = ComboBox_marital->currentText();
    search_.ethnicity = ComboBox_ethnicity->currentIndex();
    search_.ethnicity_text = ComboBox_ethnicity->currentText();
    search_.city = Edit_city->text();
    search_.state_prov = Edit_state_prov->text();
    search_.by_zip = CheckBox_zip->isChecked();
    search_.zip_from = Edit_zip_from->text();
    search_.zip_to = Edit_zip_to->text();
    search_.pharmacy = ComboBox_pharmacy->currentText();
    search_.insurance = ComboBox_insurance->currentText();
    search_.by_seen = seen.check->isChecked();
    if (search_.by_seen)
        read_dates(seen, search_.seen_mode, search_.seen_from, search_.seen_to);
    const QString problem = search_.check_demographic_criteria();
    if (problem.isEmpty())
        return true;
    show_information(problem);
    return false;
}

bool TForm_advanced_search::gather_history() {
    gather_common();
    const int form = ComboBox_form->currentIndex();
    // Form id, name and date criterion are set only for a real form choice. Otherwise they keep
    // the values gather_common cleared.
    if (form > 0 && form - 1 < form_ids_.size()) {
        search_.form_id = form_ids_.at(form - 1);
        search_.form_name = ComboBox_form->currentText();
        search_.by_form_date = form_date.check->isChecked();
        if (search_.by_form_date)
            read_dates(form_date, search_.form_mode, search_.form_from, search_.form_to);
    }
    history_criteria_input input;
    input.medication = Edit_medication->text();
    input.ndc_din = Edit_ndc_din->text();
    input.diagnosis = Edit_diagnosis->text();
    input.icd = Edit_icd->text();
    input.complaint = Edit_complaint->text();
    input.allergy = Edit_allergy->text();
    input.med_history = Edit_med_history->text();
    input.family_history = Edit_family_history->text();
    input.substance = Edit_substance->text();
    input.notes = Edit_notes->text();
    input.obs_g = Edit_obs_g->text();
    input.obs_p = Edit_obs_p->text();
    input.obs_a = Edit_obs_a->text();
    input.obs_note = Edit_obs_note->text();
    input.risk_factor = Edit_risk_factor->text();
    input.problem = Edit_problem->text();
    // take_history_criteria returns an empty string when the entered history criteria are
    // acceptable. Otherwise its text is shown and the search does not start.
    const QString problem = search_.take_history_criteria(input);
    if (problem.isEmpty())
        return true;
    show_information(problem);
    return false;
}

void TForm_advanced_search::show_result(result_set rows) {
    // The count comes from the model after the move, because rows is empty by then.
    model_->set_result(std::move(rows));
    Label_result_count->setText(QStringLiteral("%1 patient(s)").arg(result().row_count()));
}

void TForm_advanced_search::Button_searchClick() {
    // The description page is never a criteria page. last_criteria_page_ decides which criteria
    // and which search run.
    const bool history = last_criteria_page_ == TabSheet_history;
    if (!(history ? gather_history() : gather_demographics()))
        return;

    // The window is local, and the callbacks capture it by reference. They are used only inside
    // the run call below, while it still exists.
    TForm_search_progress progress_window(this);
    progress_window.show();
    search_progress progress;
    progress.show_status = [&](const QString& status) { progress_window.set_status(status); };
    progress.stop_requested = [&] { return progress_window.stop_requested(); };
    // Disabled because processEvents during the search could otherwise start a second search
    // through this button.
    Button_search->setEnabled(false);
    // Copied before the run because show_result later replaces the model's result.
    const result_set previous = result();
    result_set rows;
    QString reason;
    const bool found = history ? search_.run_history_search(workspace_.database(), previous, rows,
                                                            progress, reason)
                               : search_.run_demographic_search(workspace_.database(), previous,
                                                                rows, progress, reason);
    progress_window.hide();
    Button_search->setEnabled(true);
    // Written back from search_, so the screen shows whatever the run left in these two flags,
    // whether it found rows or not.
    CheckBox_filter_previous->setChecked(search_.filter_previous);
    CheckBox_add_to_previous->setChecked(search_.add_to_previous);
    // Without rows, an empty reason ends quietly and a non-empty one is reported. Either way the
    // old result and description stay.
    if (!found) {
        if (!reason.isEmpty())
            report_failure(workspace_, reason);
        return;
    }
    show_result(std::move(rows));
    Memo_criteria->setPlainText(search_.criteria_description.join(QLatin1Char('\n')));
}

void TForm_advanced_search::Button_exportClick() {
    // With an empty result, nothing is asked or written.
    if (result().empty())
        return;
    const QString chosen = choose_export_file ? choose_export_file() : QString();
    if (chosen.isEmpty())
        return;
    // The exists check and the replace question use the adjusted name, not the raw choice.
    const QString file_name = search_export_file_name(chosen);
    if (QFile::exists(file_name) &&
        messages().ask(file_name + QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    // The lines combine the criteria description, the current result and the current time. A write
    // failure is reported with its reason.
    if (!write_search_export(file_name,
                             search_export_lines(search_.criteria_description, result(),
                                                 QDateTime::currentDateTime()),
                             reason))
        report_failure(workspace_, reason);
}

void TForm_advanced_search::Button_clearClick() {
    // Unchecking the two last-result boxes fires their toggled handlers harmlessly.
    for (QCheckBox* check : {CheckBox_last_name, dob.check, CheckBox_zip, seen.check,
                             form_date.check, CheckBox_filter_previous, CheckBox_add_to_previous})
        check->setChecked(false);
    for (QLineEdit* edit :
         {Edit_city,        Edit_state_prov,     Edit_zip_from,  Edit_zip_to,      Edit_medication,
          Edit_ndc_din,     Edit_diagnosis,      Edit_icd,       Edit_complaint,   Edit_allergy,
          Edit_med_history, Edit_family_history, Edit_substance, Edit_notes,       Edit_obs_g,
          Edit_obs_p,       Edit_obs_a,          Edit_obs_note,  Edit_risk_factor, Edit_problem})
        edit->clear();
    // Restores the same bounds build_demographics sets. Date modes, sort order, the result grid
    // and the description are left as they are.
    Edit_last_name_from->setText(QStringLiteral("A"));
    Edit_last_name_to->setText(QStringLiteral("Z"));
    for (QComboBox* box : {ComboBox_sex, ComboBox_marital, ComboBox_ethnicity, ComboBox_pharmacy,
                           ComboBox_insurance, ComboBox_primary_doctor, ComboBox_form})
        box->setCurrentIndex(0);
    // Both dates of every date criterion go back to today, including second dates that are
    // disabled.
    for (const date_criterion_controls* controls : {&dob, &seen, &form_date}) {
        controls->first->setDate(QDate::currentDate());
        controls->second->setDate(QDate::currentDate());
    }
}

// load_lists runs before exec so the lists are filled when the dialog appears. The dialog, with
// its result, is destroyed when this function returns.
void show_advanced_search(patient_workspace& workspace, QWidget* parent) {
    TForm_advanced_search window(workspace, parent);
    window.load_lists();
    window.exec();
}

} // namespace quillchart
