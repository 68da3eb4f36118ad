/*
 * Main window that shows the program's own patients and bills (left, through `database_`) beside
 * the patients, claims and claim items of the `ezclaim_` ODBC database (right), and moves data
 * between the two. `build` creates the widgets and wires their signals. Selection changes cascade:
 * a new patient row loads its bills and may search the right side, and a new right-side patient
 * loads its claims, selects the last one, and that loads its items. Each grid's rows live in an
 * `ezclaim_grid_model` and are read back through `result()`. Writes from the claim and item
 * dialogs run through `write_ezclaim`. Settings read in the constructor are saved on close and on
 * destruction.
 */
#include "claimbridge/Form_main_EZClaim_interface_unit.h"

#include "billing/billing_print_unit.h"
#include "claimbridge/ezclaim_bill_lists_unit.h"
#include "common/logs_class_unit.h"
#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "patients/patient_lists_unit.h"
#include "patients/short_formats_unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Creates a button owned by `parent`, so Qt deletes it with the parent; the object name is set to
// the same text as the member that holds it.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Same as `button`, for a check box owned by `parent`.
QCheckBox* check_box(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(QLatin1String(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Joins the names and trims the first-plus-middle part, so an empty middle name leaves no double
// space: ("Ann", "", "Lee") gives "Ann Lee". An empty last name leaves a trailing space.
QString person_text(const QString& first, const QString& middle, const QString& last) {
    return (first + QLatin1Char(' ') + middle).trimmed() + QLatin1Char(' ') + last;
}

} // namespace

// `settings_` is read from `settings_path_` after that member has taken the moved path, so
// `settings_path_` must stay declared before `settings_`. The `ezclaim_` connection is only
// created here; `open_ezclaim_list` opens it.
TForm_main_EZClaim_interface::TForm_main_EZClaim_interface(TDataModule1& module,
                                                           QString settings_path, QString odbc_ini,
                                                           QWidget* parent)
    : Tmain_form(QStringLiteral("TForm_main_EZClaim_interface"), module, QString(), parent),
      database_(module.Database1), user_(module.user), settings_path_(std::move(settings_path)),
      settings_(claimbridge_settings::read(settings_path_)) {
    ezclaim_ = std::make_unique<ezclaim_connection>(settings_.odbc_data_source,
                                                    ezclaim_data_source::interface_description,
                                                    std::move(odbc_ini));
    // Running dialogs, opening the billing form and printing go through these function members, so
    // they can be replaced; the defaults run modal dialogs and a real print dialog.
    run_dialog = [](QDialog& dialog) { return dialog.exec(); };
    run_billing_form = [this](billing_form_request& request) {
        return open_billing_form(this, database_, user_, request);
    };
    // Cancelling the print dialog prints nothing and shows nothing; only a failed
    // `print_billing_info` after Accept is reported.
    print_text = [this](const QString& text) {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted && !print_billing_info(printer, text))
            report(QStringLiteral("Unable to print the billing information."));
    };
    // `build` must run after `settings_` is read, because it sizes the window from
    // `quillchart_box_width`.
    build();
}

TForm_main_EZClaim_interface::~TForm_main_EZClaim_interface() {
    // `closeEvent` also saves, so a normal close writes the settings twice; the second write
    // repeats the same values unless the window was hidden in between.
    save_settings();
}

void TForm_main_EZClaim_interface::save_settings() {
    // The splitter width is kept only while the window is visible, because a hidden splitter's
    // sizes do not reflect what the user set. `value(0, ...)` keeps the old width when `sizes()`
    // is empty.
    if (splitter_ && isVisible())
        settings_.quillchart_box_width =
            splitter_->sizes().value(0, settings_.quillchart_box_width);
    QString error;
    // A failed write is only logged, never shown, so this can also run from the destructor;
    // nothing happens when there is no program log.
    if (!settings_.write(settings_path_, error))
        if (Tlogs* logs = program_logs())
            logs->write_log(QStringLiteral("Unable to save the settings.\r\nReason: ") + error,
                            log_type::error);
}

void TForm_main_EZClaim_interface::showEvent(QShowEvent* event) {
    Tmain_form::showEvent(event);
    // Sets the title again after the base class's show handling, so the window always shows
    // `claimbridge_title`.
    setWindowTitle(claimbridge_title);
}

void TForm_main_EZClaim_interface::closeEvent(QCloseEvent* event) {
    // Closing also drops the right-side grids and closes the `ezclaim_` connection; the event is
    // always accepted, so the window cannot refuse to close.
    save_settings();
    close_ezclaim_list();
    event->accept();
}

void TForm_main_EZClaim_interface::build() {
    setWindowTitle(claimbridge_title);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    // The splitter holds the two group boxes; their widths are set at the end of `build`, once the
    // window size is known.
    splitter_ = new QSplitter(Qt::Horizontal, central);
    (new QVBoxLayout(central))->addWidget(splitter_);

    // Left: the system's patients and their bills.
    auto* left = new QGroupBox(QStringLiteral("Quillchart Information"), splitter_);
    left->setObjectName(QStringLiteral("GroupBox_quillchart"));
    CheckBox_open_patient_list = check_box(left, "CheckBox_open_patient_list", "Open Patient List");
    DateTimePicker_bill_date = new QDateEdit(QDate::currentDate(), left);
    DateTimePicker_bill_date->setObjectName(QStringLiteral("DateTimePicker_bill_date"));
    DateTimePicker_bill_date->setCalendarPopup(true);
    DateTimePicker_bill_date->setDisplayFormat(short_date_format());
    CheckBox_by_date = check_box(left, "CheckBox_by_date", "Patients with billing on this Date");
    // The first list holds the result column names and the second the headers shown, paired by
    // position, so both lists must keep the same length and order.
    patients_model_ =
        new ezclaim_grid_model({QStringLiteral("last_name"), QStringLiteral("first_name"),
                                QStringLiteral("middle_name"), QStringLiteral("dob")},
                               {QStringLiteral("Last Name"), QStringLiteral("First Name"),
                                QStringLiteral("M. Name"), QStringLiteral("DOB")},
                               this);
    Grid_patients = make_ezclaim_grid(left, "Grid_patients", patients_model_);
    Button_compare = button(left, "Button_compare", "Compare Patients");
    Button_export = button(left, "Button_export", "Export");
    Button_search = button(left, "Button_search", "Search");
    Button_import = button(left, "Button_import", "Import");
    Button_refresh = button(left, "Button_refresh", "Refresh");
    CheckBox_automatic_search = check_box(left, "CheckBox_automatic_search", "Automatic Search");
    CheckBox_automatic_search->setChecked(true);
    Label_billing_caption = new QLabel(QStringLiteral("Billing for selected patient."), left);
    Label_billing_caption->setObjectName(QStringLiteral("Label_billing_caption"));
    bills_model_ =
        new ezclaim_grid_model({QStringLiteral("start_time"), QStringLiteral("doctor_in"),
                                QStringLiteral("icd_code"), QStringLiteral("cpt_code")},
                               {QStringLiteral("Date Time"), QStringLiteral("Dr. Name"),
                                QStringLiteral("ICD9 Code"), QStringLiteral("CPT Code")},
                               this);
    bills_model_->striped = true;
    bills_model_->waiting_rows_blue = true;
    Grid_bills = make_ezclaim_grid(left, "Grid_bills", bills_model_);
    Button_billing_details = button(left, "Button_billing_details", "Billing Details");
    Button_set_as_billed = button(left, "Button_set_as_billed", "Set as Billed");
    Button_print_billing_info = button(left, "Button_print_billing_info", "Print Billing Info");
    Button_transfer = button(left, "Button_transfer", "Transfer to EZClaim");
    // Both radio buttons sit in the same group box, which makes them exclusive; one item per claim
    // is the default, and `Button_transferClick` reads only `RadioButton_same_time`.
    auto* mode = new QGroupBox(QStringLiteral("EZClaim Transfer Mode"), left);
    RadioButton_one_item = new QRadioButton(QStringLiteral("One Item per Claim"), mode);
    RadioButton_one_item->setObjectName(QStringLiteral("RadioButton_one_item"));
    RadioButton_one_item->setChecked(true);
    RadioButton_same_time =
        new QRadioButton(QStringLiteral("All Items with same Date-Time in the same Claim"), mode);
    RadioButton_same_time->setObjectName(QStringLiteral("RadioButton_same_time"));
    auto* mode_layout = new QVBoxLayout(mode);
    mode_layout->addWidget(RadioButton_one_item);
    mode_layout->addWidget(RadioButton_same_time);
    CheckBox_use_defaults =
        check_box(left, "CheckBox_use_defaults", "Use Default Information from EZClaim");
    CheckBox_use_defaults->setChecked(true);
    Button_add_as_item = button(left, "Button_add_as_item", "Add as Item");

    auto* left_layout = new QVBoxLayout(left);
    auto* top = new QHBoxLayout;
    top->addWidget(CheckBox_open_patient_list);
    top->addWidget(new QLabel(QStringLiteral("Date of Bill Information"), left));
    top->addWidget(DateTimePicker_bill_date);
    top->addWidget(CheckBox_by_date);
    top->addStretch(1);
    left_layout->addLayout(top);
    left_layout->addWidget(Grid_patients, 2);
    auto* patient_buttons = new QHBoxLayout;
    // The casts give the initializer list a single element type, since the buttons and the check
    // box have different static types.
    for (QWidget* w :
         {static_cast<QWidget*>(Button_compare), static_cast<QWidget*>(Button_export),
          static_cast<QWidget*>(Button_search), static_cast<QWidget*>(Button_import),
          static_cast<QWidget*>(Button_refresh), static_cast<QWidget*>(CheckBox_automatic_search)})
        patient_buttons->addWidget(w);
    patient_buttons->addStretch(1);
    left_layout->addLayout(patient_buttons);
    left_layout->addWidget(Label_billing_caption);
    left_layout->addWidget(Grid_bills, 2);
    auto* bill_buttons = new QGridLayout;
    bill_buttons->addWidget(Button_billing_details, 0, 0);
    bill_buttons->addWidget(Button_set_as_billed, 0, 1);
    bill_buttons->addWidget(Button_print_billing_info, 0, 2);
    bill_buttons->addWidget(Button_transfer, 1, 0);
    // The mode box spans rows 1 and 2 of column 1, so `Button_add_as_item` in row 2 sits beside
    // it.
    bill_buttons->addWidget(mode, 1, 1, 2, 1);
    bill_buttons->addWidget(CheckBox_use_defaults, 1, 2);
    bill_buttons->addWidget(Button_add_as_item, 2, 0);
    left_layout->addLayout(bill_buttons);

    // Right: the EZClaim database.
    auto* right = new QGroupBox(QStringLiteral("EZClaim Information"), splitter_);
    right->setObjectName(QStringLiteral("GroupBox_ezclaim"));
    CheckBox_open_ezclaim = check_box(right, "CheckBox_open_ezclaim", "Open Patient List");
    Button_settings = button(right, "Button_settings", "Settings");
    Button_exit = button(right, "Button_exit", "Exit");
    // The right-side column names are the ones the ezclaim list functions return; `select_by` and
    // `selected_ezclaim_patient` read `patientid`, which these rows must also carry even though it
    // is not shown.
    ezclaim_model_ = new ezclaim_grid_model(
        {QStringLiteral("patientlastname"), QStringLiteral("patientfirstname"),
         QStringLiteral("patientmi"), QStringLiteral("patientbirthdate")},
        {QStringLiteral("Last Name"), QStringLiteral("First Name"), QStringLiteral("Middle Name"),
         QStringLiteral("DOB")},
        this);
    Grid_ezclaim_patients = make_ezclaim_grid(right, "Grid_ezclaim_patients", ezclaim_model_);
    Button_ezclaim_refresh = button(right, "Button_ezclaim_refresh", "Refresh");
    Label_claim_caption = new QLabel(QStringLiteral("Claim list for selected patient."), right);
    Label_claim_caption->setObjectName(QStringLiteral("Label_claim_caption"));
    // Claim rows must also carry `ClaimID` and `PatientID`, which `load_items` and the claim
    // buttons read.
    claims_model_ = new ezclaim_grid_model(
        {QStringLiteral("dtmFirstClaimDate"), QStringLiteral("Diagnosis1"),
         QStringLiteral("Diagnosis2"), QStringLiteral("Diagnosis3"), QStringLiteral("Diagnosis4"),
         QStringLiteral("PhyName")},
        {QStringLiteral("Claim Date"), QStringLiteral("Diag-1"), QStringLiteral("Diag-2"),
         QStringLiteral("Diag-3"), QStringLiteral("Diag-4"), QStringLiteral("Phy. Name")},
        this);
    claims_model_->striped = true;
    Grid_claims = make_ezclaim_grid(right, "Grid_claims", claims_model_);
    items_model_ = new ezclaim_grid_model(
        {QStringLiteral("FromDate"), QStringLiteral("ToDate"), QStringLiteral("Place"),
         QStringLiteral("Type"), QStringLiteral("CPT"), QStringLiteral("Modifier"),
         QStringLiteral("Diagnosis"), QStringLiteral("Charges"), QStringLiteral("EPSDT"),
         QStringLiteral("EMG"), QStringLiteral("COB")},
        {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Place"),
         QStringLiteral("Type"), QStringLiteral("CPT"), QStringLiteral("Modifiers"),
         QStringLiteral("Diag Code Line #"), QStringLiteral("Charges"), QStringLiteral("EPSDT"),
         QStringLiteral("EMG"), QStringLiteral("COB")},
        this);
    items_model_->striped = true;
    Grid_items = make_ezclaim_grid(right, "Grid_items", items_model_);
    ComboBox_physician = new QComboBox(right);
    ComboBox_physician->setObjectName(QStringLiteral("ComboBox_physician"));
    ComboBox_physician->setMinimumWidth(160);
    Button_add_claim = button(right, "Button_add_claim", "Add Claim");
    Button_edit_claim = button(right, "Button_edit_claim", "Edit Claim");
    Button_delete_claim = button(right, "Button_delete_claim", "Delete Claim");
    Button_add_item = button(right, "Button_add_item", "Add Item");
    Button_edit_item = button(right, "Button_edit_item", "Edit Item");
    Button_delete_item = button(right, "Button_delete_item", "Delete Item");
    auto* right_layout = new QVBoxLayout(right);
    auto* right_top = new QHBoxLayout;
    right_top->addWidget(CheckBox_open_ezclaim);
    right_top->addStretch(1);
    right_top->addWidget(Button_settings);
    right_top->addWidget(Button_exit);
    right_layout->addLayout(right_top);
    right_layout->addWidget(Grid_ezclaim_patients, 2);
    auto* refresh_row = new QHBoxLayout;
    refresh_row->addWidget(Button_ezclaim_refresh);
    refresh_row->addStretch(1);
    right_layout->addLayout(refresh_row);
    right_layout->addWidget(Label_claim_caption);
    right_layout->addWidget(Grid_claims, 1);
    right_layout->addWidget(Grid_items, 1);
    auto* claim_buttons = new QGridLayout;
    claim_buttons->addWidget(new QLabel(QStringLiteral("Phy. Name"), right), 0, 0);
    claim_buttons->addWidget(ComboBox_physician, 0, 1);
    claim_buttons->addWidget(Button_add_claim, 0, 2);
    claim_buttons->addWidget(Button_edit_claim, 0, 3);
    claim_buttons->addWidget(Button_delete_claim, 0, 4);
    claim_buttons->addWidget(Button_add_item, 1, 2);
    claim_buttons->addWidget(Button_edit_item, 1, 3);
    claim_buttons->addWidget(Button_delete_item, 1, 4);
    right_layout->addLayout(claim_buttons);

    // Falls back to a width of 1280 when there is no primary screen.
    const int screen_width = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry().width()
                                 : 1280;
    // The left width is clamped to the screen width minus 100, and the window gets at least 1100
    // pixels, or the left width plus 560. For example, a saved 900 on a 1920 screen gives a window
    // of 1460 split as {900, 560}. A saved 300 gives a window of 1100 with the left side raised to
    // 480.
    const int left_width = std::min(settings_.quillchart_box_width, screen_width - 100);
    resize(std::max(1100, left_width + 560), 720);
    splitter_->setSizes({std::max(left_width, 480), width() - std::max(left_width, 480)});
    Label_user = new QLabel(QStringLiteral("User: ") + database_.user_name(), this);
    Label_user->setObjectName(QStringLiteral("Label_user"));
    statusBar()->addWidget(Label_user);

    // Listens to `clicked` rather than `toggled`, because `clicked` is not emitted by
    // `setChecked`; the list functions can then set the box without calling back into this
    // handler.
    connect(CheckBox_open_patient_list, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            open_patient_list();
        else
            close_patient_list();
    });
    // A new date reloads the patient list only while the list is open and filtered by date.
    connect(DateTimePicker_bill_date, &QDateEdit::dateChanged, this, [this] {
        if (CheckBox_by_date->isChecked() && CheckBox_open_patient_list->isChecked())
            open_patient_list();
    });
    // Uses `toggled`, so any change of the date filter reloads an open list, including changes
    // made in code.
    connect(CheckBox_by_date, &QCheckBox::toggled, this, [this] {
        if (CheckBox_open_patient_list->isChecked())
            open_patient_list();
    });
    // Current-row changes drive the cascades: patient to bills, right-side patient to claims, and
    // claim to items.
    connect(Grid_patients->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { patient_moved(); });
    connect(Grid_ezclaim_patients->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ezclaim_patient_moved(); });
    connect(Grid_claims->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { claim_moved(); });
    // Same `clicked` reasoning as for the left check box: `open_ezclaim_list` and
    // `close_ezclaim_list` set this box themselves.
    connect(CheckBox_open_ezclaim, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            open_ezclaim_list();
        else
            close_ezclaim_list();
    });
    connect(Button_search, &QPushButton::clicked, this, [this] { find_ezclaim_patient(); });
    connect(Button_refresh, &QPushButton::clicked, this, [this] { Button_refreshClick(); });
    connect(Button_billing_details, &QPushButton::clicked, this,
            [this] { Button_billing_detailsClick(); });
    connect(Grid_bills, &QTableView::doubleClicked, this,
            [this] { Button_billing_detailsClick(); });
    connect(Button_set_as_billed, &QPushButton::clicked, this,
            [this] { Button_set_as_billedClick(); });
    connect(Button_print_billing_info, &QPushButton::clicked, this,
            [this] { Button_print_billing_infoClick(); });
    connect(Button_compare, &QPushButton::clicked, this, [this] { Button_compareClick(); });
    connect(Button_transfer, &QPushButton::clicked, this, [this] { Button_transferClick(); });
    connect(Button_add_as_item, &QPushButton::clicked, this, [this] { Button_add_as_itemClick(); });
    connect(Button_export, &QPushButton::clicked, this, [this] { Button_exportClick(); });
    connect(Button_import, &QPushButton::clicked, this, [this] { Button_importClick(); });
    connect(Button_ezclaim_refresh, &QPushButton::clicked, this,
            [this] { Button_ezclaim_refreshClick(); });
    connect(Button_settings, &QPushButton::clicked, this, [this] { Button_settingsClick(); });
    // Exit goes through `QWidget::close`, so `closeEvent` saves the settings and closes the
    // `ezclaim_` list.
    connect(Button_exit, &QPushButton::clicked, this, &QWidget::close);
    connect(Button_add_claim, &QPushButton::clicked, this, [this] { Button_add_claimClick(); });
    connect(Button_edit_claim, &QPushButton::clicked, this, [this] { Button_edit_claimClick(); });
    connect(Grid_claims, &QTableView::doubleClicked, this, [this] { Button_edit_claimClick(); });
    connect(Button_delete_claim, &QPushButton::clicked, this,
            [this] { Button_delete_claimClick(); });
    connect(Button_add_item, &QPushButton::clicked, this, [this] { Button_add_itemClick(); });
    connect(Button_edit_item, &QPushButton::clicked, this, [this] { Button_edit_itemClick(); });
    connect(Grid_items, &QTableView::doubleClicked, this, [this] { Button_edit_itemClick(); });
    connect(Button_delete_item, &QPushButton::clicked, this, [this] { Button_delete_itemClick(); });
}

// The log always keeps the full text. The user sees a fixed permission message instead when
// `is_permission_refusal` matches the text.
void TForm_main_EZClaim_interface::report(const QString& text) const {
    if (Tlogs* logs = program_logs())
        logs->write_log(text, log_type::error);
    show_warning(is_permission_refusal(text)
                     ? QStringLiteral("You do not have permission for this option.")
                     : text);
}

// These accessors return the rows held by each grid's model; every handler reads selected values
// through them rather than querying again.
const result_set& TForm_main_EZClaim_interface::patients() const {
    return patients_model_->result();
}
const result_set& TForm_main_EZClaim_interface::bills() const {
    return bills_model_->result();
}
const result_set& TForm_main_EZClaim_interface::ezclaim_patients() const {
    return ezclaim_model_->result();
}
const result_set& TForm_main_EZClaim_interface::claims() const {
    return claims_model_->result();
}
const result_set& TForm_main_EZClaim_interface::items() const {
    return items_model_->result();
}

// Returns -1 when the grid has no current index, since an invalid index has row -1. A row at or
// past the model's end also counts as none.
int TForm_main_EZClaim_interface::current_row(QTableView* grid) const {
    const int row = grid->currentIndex().row();
    return row < grid->model()->rowCount() ? row : -1;
}

bool TForm_main_EZClaim_interface::has_row(QTableView* grid) const {
    return grid->model()->rowCount() > 0 && current_row(grid) >= 0;
}

// Out-of-range rows, including -1, are ignored, so callers can pass `row_count() - 1` on an empty
// grid without a check.
void TForm_main_EZClaim_interface::select_row(QTableView* grid, int row) {
    if (row >= 0 && row < grid->model()->rowCount())
        grid->setCurrentIndex(grid->model()->index(row, 0));
}

// Casts the model back to `ezclaim_grid_model`, so this only works on grids built by
// `make_ezclaim_grid` with that model. It selects the first row whose column converts with `toInt`
// to `value`. A missing column, or no matching row, leaves the selection as it was and returns
// false.
bool TForm_main_EZClaim_interface::select_by(QTableView* grid, const QString& column, int value) {
    const result_set& rows = static_cast<ezclaim_grid_model*>(grid->model())->result();
    const int index = rows.column_index(column);
    for (int row = 0; index >= 0 && row < rows.row_count(); ++row)
        if (rows.value(row, index).toInt() == value) {
            select_row(grid, row);
            return true;
        }
    return false;
}

// Left side ---------------------------------------------------------------------------------

bool TForm_main_EZClaim_interface::open_patient_list() {
    // Closing first empties both left grids, so a failed query leaves no stale rows and the box
    // unticked. On success, selecting row 0 fires `currentRowChanged`, which loads that patient's
    // bills through `patient_moved`.
    close_patient_list();
    result_set rows;
    QString reason;
    if (!database_.open_query(
            sp_bill_select_patient_list_from_EZClaim_interface_call(
                settings_.patient_type != 0, CheckBox_by_date->isChecked(),
                DateTimePicker_bill_date->date()),
            rows, QStringLiteral("Unable to show quillchart billing information.\r\nReason: "),
            reason)) {
        CheckBox_open_patient_list->setChecked(false);
        report(reason);
        return false;
    }
    patients_model_->set_result(rows);
    // The box is ticked here, not only by the user, because refresh, import and the date handlers
    // also reopen the list.
    CheckBox_open_patient_list->setChecked(true);
    select_row(Grid_patients, 0);
    return true;
}

void TForm_main_EZClaim_interface::close_patient_list() {
    patients_model_->set_result(result_set());
    bills_model_->set_result(result_set());
    Label_billing_caption->setText(QStringLiteral("Billing for selected patient."));
    CheckBox_open_patient_list->setChecked(false);
}

// Fills `names` from the current patient row and returns false when no row is current; `dob` is
// read as a date-time and reduced to its date.
bool TForm_main_EZClaim_interface::selected_patient_names(person_names& names) const {
    const int row = current_row(Grid_patients);
    if (row < 0)
        return false;
    const result_set& rows = patients();
    names = {rows.value(row, QStringLiteral("last_name")).toString(),
             rows.value(row, QStringLiteral("first_name")).toString(),
             rows.value(row, QStringLiteral("middle_name")).toString(),
             rows.value(row, QStringLiteral("dob")).toDateTime().date()};
    return true;
}

// Runs on every patient row change. It updates the caption, loads bills, and searches the right
// side only when automatic search is on and the `ezclaim_` connection is open. A failed bill load
// skips the search.
void TForm_main_EZClaim_interface::patient_moved() {
    person_names names;
    if (!selected_patient_names(names))
        return;
    Label_billing_caption->setText(QStringLiteral("Billings for patient: ") +
                                   person_text(names.first, names.middle, names.last));
    if (!load_bills())
        return;
    if (CheckBox_automatic_search->isChecked() && ezclaim_->is_open())
        find_ezclaim_patient();
}

// Bills are fetched for the current patient's `patient_id`, using the same date filter as the
// patient list. A failed query empties the bills grid rather than leaving the previous patient's
// bills.
bool TForm_main_EZClaim_interface::load_bills() {
    const int row = current_row(Grid_patients);
    if (row < 0)
        return false;
    result_set rows;
    QString reason;
    if (!database_.open_query(sp_bill_get_list_by_patient_call(
                                  patients().value(row, QStringLiteral("patient_id")).toInt(),
                                  CheckBox_by_date->isChecked(), DateTimePicker_bill_date->date()),
                              rows, QStringLiteral("Unable to load the billing list.\r\nReason: "),
                              reason)) {
        bills_model_->set_result(result_set());
        report(reason);
        return false;
    }
    bills_model_->set_result(rows);
    select_row(Grid_bills, 0);
    return true;
}

// Looks the left patient up in `index_`, which `open_ezclaim_list` builds from the same rows as
// the right grid. The row it returns is therefore a row of `Grid_ezclaim_patients`, and -1 means
// no match.
bool TForm_main_EZClaim_interface::find_ezclaim_patient() {
    person_names names;
    if (!selected_patient_names(names)) {
        show_warning(QStringLiteral("Please select a Patient"));
        return false;
    }
    if (!ezclaim_->is_open() || !index_) {
        show_warning(QStringLiteral("The EZClaim database must be open."));
        return false;
    }
    const int row = index_->find(names);
    if (row < 0) {
        show_warning(QStringLiteral("Patient not found in EZClaim Database."));
        return false;
    }
    select_row(Grid_ezclaim_patients, row);
    return true;
}

// The `patient_id` is read before reopening, because `open_patient_list` clears the grid. An id of
// 0 (no current row) skips the reselection.
void TForm_main_EZClaim_interface::Button_refreshClick() {
    const int row = current_row(Grid_patients);
    const int patient_id =
        row >= 0 ? patients().value(row, QStringLiteral("patient_id")).toInt() : 0;
    if (open_patient_list() && patient_id)
        select_by(Grid_patients, QStringLiteral("patient_id"), patient_id);
}

// Returns an empty `transfer_bill` when no bill row is current; the codes are trimmed.
transfer_bill TForm_main_EZClaim_interface::selected_bill() const {
    const int row = current_row(Grid_bills);
    if (row < 0)
        return {};
    const result_set& rows = bills();
    return {rows.value(row, QStringLiteral("bill_id")).toInt(),
            rows.value(row, QStringLiteral("start_time")).toDateTime(),
            rows.value(row, QStringLiteral("icd_code")).toString().trimmed(),
            rows.value(row, QStringLiteral("cpt_code")).toString().trimmed()};
}

// Opens the selected bill read-only in the billing form, after loading its detail row and building
// a `TBill` from it. When the form returns true, the bills are reloaded and the same `bill_id` is
// selected again, with a warning if it is gone.
void TForm_main_EZClaim_interface::Button_billing_detailsClick() {
    if (!has_row(Grid_bills)) {
        show_warning(QStringLiteral("Please select a Billing information"));
        return;
    }
    const int bill_id = selected_bill().bill_id;
    const int patient_id =
        bills().value(current_row(Grid_bills), QStringLiteral("patient_id")).toInt();
    result_set detail;
    QString reason;
    if (!database_.open_query(sp_dx_select_detail_call(bill_id), detail,
                              QStringLiteral("Unable to load the detail information.\r\nReason: "),
                              reason)) {
        report(reason);
        return;
    }
    if (detail.empty()) {
        show_warning(
            QStringLiteral("Detail Information not found. Please refresh the Billing List"));
        return;
    }
    // `request.bill` points at this local, so it is valid only during the `run_billing_form` call
    // below.
    TBill bill;
    if (!bill.load_from_dataset(detail, 0, reason)) {
        report(reason);
        return;
    }
    billing_form_request request;
    request.patient_id = patient_id;
    request.first_name = detail.value(0, QStringLiteral("first_name")).toString();
    request.middle_name = detail.value(0, QStringLiteral("middle_name")).toString();
    request.last_name = detail.value(0, QStringLiteral("last_name")).toString();
    request.bill = &bill;
    request.edit = true;
    request.read_only = true;
    request.comments = bill.comments;
    request.program = billing_program::claimbridge;
    if (!run_billing_form(request))
        return;
    if (!load_bills()) {
        return;
    }
    if (!select_by(Grid_bills, QStringLiteral("bill_id"), bill_id))
        show_warning(QStringLiteral("Record not found."));
}

// Marks the selected bill as billed after a yes/no question. Only `bill_id` and `patient_id` are
// set on the `TBill` passed to `set_as_billed`, and the bill list is reloaded afterwards.
void TForm_main_EZClaim_interface::Button_set_as_billedClick() {
    if (!has_row(Grid_bills)) {
        show_warning(QStringLiteral("Please select a billing information."));
        return;
    }
    if (messages().ask(QStringLiteral("Are you sure you want to finish with this Claim\r\nand "
                                      "remove from the billing to be done in Quillchart?"),
                       Question::yes_no) != Answer::yes)
        return;
    TBill bill;
    bill.bill_id = selected_bill().bill_id;
    bill.patient_id = bills().value(current_row(Grid_bills), QStringLiteral("patient_id")).toInt();
    QString reason;
    if (!bill.set_as_billed(database_, reason)) {
        report(reason);
        return;
    }
    load_bills();
}

// On any failure this returns an empty string and leaves the cause in `reason`. Callers must start
// with an empty `reason` and test it, not the text, to tell failure from success.
QString TForm_main_EZClaim_interface::billing_info_text(QString& reason) {
    result_set detail;
    if (!database_.open_query(sp_dx_select_detail_call(selected_bill().bill_id), detail,
                              QStringLiteral("Unable to load the Bill details.\r\nReason: "),
                              reason))
        return {};
    if (detail.empty()) {
        reason = QStringLiteral("Bill not found.");
        return {};
    }
    TBill bill;
    if (!bill.load_from_dataset(detail, 0, reason))
        return {};
    const auto text = [&detail](const char* column) {
        return detail.value(0, QLatin1String(column)).toString();
    };
    // The text is "Patient Name: Ann Lee", then "DOB: " with the short date, then a blank line,
    // then what `bill.describe()` gives.
    return QStringLiteral("Patient Name: ") +
           person_text(text("first_name"), text("middle_name"), text("last_name")) +
           QStringLiteral("\nDOB: ") +
           short_date_text(detail.value(0, QStringLiteral("dob")).toDateTime().date()) +
           QStringLiteral("\n\n") + bill.describe();
}

void TForm_main_EZClaim_interface::Button_print_billing_infoClick() {
    if (!has_row(Grid_bills)) {
        show_warning(QStringLiteral("Please select a billing information."));
        return;
    }
    QString reason;
    const QString text = billing_info_text(reason);
    if (!reason.isEmpty()) {
        report(reason);
        return;
    }
    print_text(text);
}

// Needs a current row on both sides. It loads the left patient's detail through `database_` and
// the right patient's row through `ezclaim_`, whose functions signal failure with `odbc_error`. It
// then shows both texts side by side in a modal dialog.
void TForm_main_EZClaim_interface::Button_compareClick() {
    if (!has_row(Grid_patients) || !has_row(Grid_ezclaim_patients)) {
        show_warning(QStringLiteral("Please select the patient in both Table"));
        return;
    }
    Tpatient patient;
    QString reason;
    if (!patient.load_detail(
            database_,
            patients().value(current_row(Grid_patients), QStringLiteral("patient_id")).toInt(),
            reason)) {
        report(QStringLiteral("Unable to load the Patient Detail (Quillchart)\r\nReason: ") +
               reason);
        return;
    }
    result_set row;
    try {
        row = ezclaim_patient_row(*ezclaim_, selected_ezclaim_patient().patient_id);
    } catch (const odbc_error& error) {
        report(QStringLiteral("Unable to load the Patient Detail (EZClaim)\r\nReason: ") +
               error.text());
        return;
    }
    TForm_patient_comparison window(quillchart_comparison_text(patient),
                                    ezclaim_comparison_text(row), this);
    run_dialog(window);
}

// Builds the right-side patient from the current row, with names and birth date taken through
// `ezclaim_person`. With no current row it returns the patient as default-constructed.
TEZClaim_Patient TForm_main_EZClaim_interface::selected_ezclaim_patient() const {
    TEZClaim_Patient patient;
    const int row = current_row(Grid_ezclaim_patients);
    if (row < 0)
        return patient;
    const person_names names = ezclaim_person(ezclaim_patients(), row);
    patient.patient_id = ezclaim_patients().value(row, QStringLiteral("patientid")).toInt();
    patient.last_name = names.last;
    patient.first_name = names.first;
    patient.middle_initial = names.middle;
    patient.birth_date = names.dob;
    return patient;
}

// Both sides need a current row, and `same_patient` must accept the two sets of names; otherwise
// the user is told and false is returned.
bool TForm_main_EZClaim_interface::same_patient_both_sides() {
    person_names names;
    const int row = current_row(Grid_ezclaim_patients);
    if (!selected_patient_names(names) || row < 0 ||
        !same_patient(names, ezclaim_person(ezclaim_patients(), row))) {
        show_information(QStringLiteral("The patient information is not the same in both side"));
        return false;
    }
    return true;
}

// Sends every row of the bills grid, not only the current one, to the selected right-side patient,
// which is why only an empty list is refused. The steps run in order: write refusal check,
// optional patient defaults, same-patient check, mode and physician options, transfer. Each result
// message is then reported, and claims and bills are reloaded with `last_bill_id` selected.
void TForm_main_EZClaim_interface::Button_transferClick() {
    if (bills().empty()) {
        show_warning(QStringLiteral("Please select the bill information to transfer"));
        return;
    }
    if (!has_row(Grid_ezclaim_patients)) {
        show_warning(
            QStringLiteral("Please select the destination patient in the EZClaim database"));
        return;
    }
    QString message;
    if (ezclaim_->refuses_writes(message)) {
        show_warning(message);
        return;
    }
    TEZClaim_Patient target = selected_ezclaim_patient();
    if (CheckBox_use_defaults->isChecked() &&
        !target.load_patient_defaults(*ezclaim_, target.patient_id, message)) {
        report(message);
        return;
    }
    if (!same_patient_both_sides())
        return;
    transfer_options options;
    options.mode = RadioButton_same_time->isChecked() ? transfer_mode::same_time_in_one_claim
                                                      : transfer_mode::one_item_per_claim;
    options.use_defaults = CheckBox_use_defaults->isChecked();
    // The physician list starts with a blank item, so a blank choice sets no `physician_id`; any
    // other name is resolved to its id first, and an unknown name stops the transfer.
    if (!ComboBox_physician->currentText().trimmed().isEmpty()) {
        TEZClaim_Claim claim;
        if (!claim.physician_by_name(*ezclaim_, ComboBox_physician->currentText(), message)) {
            report(message);
            return;
        }
        options.physician_id = claim.physician_id;
    }
    const transfer_result result =
        transfer_bills(*ezclaim_, database_, target, transfer_bills_of(bills()), options);
    for (const QString& text : result.messages)
        report(text);
    load_claims();
    load_bills();
    select_by(Grid_bills, QStringLiteral("bill_id"), result.last_bill_id);
}

// Adds only the current bill as an item of the current claim, after the same defaults and
// same-patient checks as a transfer. The new item and the same bill are then selected again, if
// they are still listed.
void TForm_main_EZClaim_interface::Button_add_as_itemClick() {
    if (!has_row(Grid_bills)) {
        show_warning(QStringLiteral("Please select a billing information."));
        return;
    }
    if (!has_row(Grid_claims)) {
        show_warning(QStringLiteral("Please select a Claim before adding the Item."));
        return;
    }
    QString message;
    TEZClaim_Patient target = selected_ezclaim_patient();
    if (CheckBox_use_defaults->isChecked() &&
        !target.load_patient_defaults(*ezclaim_, target.patient_id, message)) {
        report(message);
        return;
    }
    if (!same_patient_both_sides())
        return;
    const transfer_bill bill = selected_bill();
    const int claim_id =
        claims().value(current_row(Grid_claims), QStringLiteral("ClaimID")).toInt();
    int item_id = 0;
    if (!add_bill_as_item(*ezclaim_, database_, target, claim_id, bill,
                          CheckBox_use_defaults->isChecked(), item_id, message)) {
        report(message);
        return;
    }
    load_items();
    select_by(Grid_items, QStringLiteral("BillingItemID"), item_id);
    load_bills();
    select_by(Grid_bills, QStringLiteral("bill_id"), bill.bill_id);
}

// Copies the current left patient, with insurance, into the `ezclaim_` database. It checks for an
// existing match first and asks before adding a second one. Insurance fields that could not be
// written come back as separate `notes` flags, each shown as its own warning. The right list is
// then reopened and the new `patientid` selected.
void TForm_main_EZClaim_interface::Button_exportClick() {
    if (!has_row(Grid_patients)) {
        show_warning(QStringLiteral("Please select a Patient in Quillchart side."));
        return;
    }
    if (!ezclaim_->is_open()) {
        show_warning(QStringLiteral("The EZClaim database must be open."));
        return;
    }
    QString message;
    if (ezclaim_->refuses_writes(message)) {
        show_warning(message);
        return;
    }
    Tpatient patient;
    const int patient_id =
        patients().value(current_row(Grid_patients), QStringLiteral("patient_id")).toInt();
    if (!patient.load_detail(database_, patient_id, message) ||
        !patient.load_insurance(database_, message)) {
        report(QStringLiteral("Unable to load patient information."));
        return;
    }
    try {
        if (ezclaim_has_patient(*ezclaim_, patient) &&
            messages().ask(QStringLiteral("There is a patient with same information on EZClaim.\r\n"
                                          "Do you want to continue exporting the patient?"),
                           Question::yes_no) != Answer::yes)
            return;
    } catch (const odbc_error& error) {
        report(QStringLiteral("Unable to check if patient exists in EZClaim.\r\nError: ") +
               error.text());
        return;
    }
    patient_export_notes notes;
    int new_id = 0;
    if (!export_ezclaim_patient(*ezclaim_, patient, notes, new_id, message)) {
        report(QStringLiteral("Unable to export Patient.\r\n") + message);
        return;
    }
    if (notes.bad_expiry)
        show_warning(QStringLiteral("Unable to Export the Insurance Exp Date."));
    if (notes.bad_co_pay)
        show_warning(QStringLiteral("Unable to Export the Insurance Co-Pay Amount."));
    if (notes.bad_per_cent)
        show_warning(QStringLiteral("Unable to Export the Insurance Co-Pay Percent."));
    // `Button_ezclaim_refreshClick` reselects the previously current right-side patient; the
    // `select_by` after it then moves the selection to the new one.
    Button_ezclaim_refreshClick();
    select_by(Grid_ezclaim_patients, QStringLiteral("patientid"), new_id);
}

// Creates a left-side patient from the current right-side row. The user first picks doctors in
// `TForm_doctor_information`. The insurance company is added if named, then the patient, the
// patient's insurance and the sharing with the chosen doctors. Finally the list is reopened on the
// new patient.
void TForm_main_EZClaim_interface::Button_importClick() {
    if (!has_row(Grid_ezclaim_patients)) {
        show_warning(QStringLiteral("Please select a Patient in EZClaim side."));
        return;
    }
    const int id = selected_ezclaim_patient().patient_id;
    result_set row;
    try {
        row = ezclaim_patient_row(*ezclaim_, id);
    } catch (const odbc_error& error) {
        report(QStringLiteral("Unable to load patient detail.\r\nError: ") + error.text());
        return;
    }
    if (row.empty()) {
        show_warning(QStringLiteral("Patient not found. Please refresh the patient information."));
        return;
    }
    result_set doctors;
    QString reason;
    if (!database_.open_query(
            sp_user_get_list_by_user_type_call(2), doctors,
            QStringLiteral("Unable to load the Quillchart Doctors list.\r\nReason: "), reason)) {
        report(reason);
        return;
    }
    TForm_doctor_information window(doctors, this);
    if (run_dialog(window) != QDialog::Accepted)
        return;
    const patient_doctors chosen = window.picker->doctors();
    Tpatient patient;
    patient.clear();
    // The phone masks are set before the row is copied in, so they remain only where
    // `patient_from_ezclaim_row` leaves those fields alone.
    patient.work_phone = empty_phone_with_extension_mask;
    patient.contact_phone = empty_phone_with_extension_mask;
    patient_from_ezclaim_row(row, 0, patient);
    // A company name that already exists counts as success, so importing several patients of one
    // insurer does not stop at the second.
    if (!patient.insurance.company_name.isEmpty() &&
        !add_insurance_company(database_, patient.insurance.company_name, reason) &&
        reason != QLatin1String("The Insurance Company name already exists.")) {
        report(QStringLiteral("Unable to add insurance company.\r\nError: ") + reason);
        return;
    }
    // The chosen primary doctor becomes the new patient's owner.
    patient.owner_user_id = chosen.primary_doctor_id;
    int new_id = 0;
    if (!patient.add_to_database(database_, reason, new_id)) {
        if (reason != QLatin1String("to verifier patient"))
            report(QStringLiteral("Unable to import the Patient.\r\nError: ") + reason);
        return;
    }
    // Insurance needs the new `patient_id`, so it can only be added after `add_to_database`. A
    // failure here is reported but does not undo the patient.
    if (insurance_present(patient.insurance)) {
        patient.insurance.patient_id = new_id;
        if (!patient.insurance.add_insurance(database_, reason))
            report(QStringLiteral("Unable to import insurance information.\r\nError: ") + reason);
    }
    if (!set_patient_sharing(database_, new_id, chosen, reason))
        report(QStringLiteral("Unable to set the sharing information.\r\nError: ") + reason);
    // Reopening empties and refills the list; a failure to reopen or to find `new_id` gives the
    // same warning.
    if (!open_patient_list() || !select_by(Grid_patients, QStringLiteral("patient_id"), new_id))
        show_warning(QStringLiteral("Record not found after inserted."));
}

// Right side --------------------------------------------------------------------------------

bool TForm_main_EZClaim_interface::open_ezclaim_list() {
    if (opening_ezclaim_)
        return false;
    opening_ezclaim_ = true;
    CheckBox_open_ezclaim->setChecked(false);
    close_ezclaim_list();
    const QString file = settings_.ezclaim_file();
    QString reason;
    bool opened = false;
    if (file.trimmed().isEmpty()) {
        show_warning(QStringLiteral("Information of EZClaim Database not found."));
    } else if (!ezclaim_->open(file, reason)) {
        report(reason);
    } else {
        try {
            const QStringList physicians = ezclaim_physician_names(*ezclaim_);
            // The blank first item lets the user choose no physician; `physician_names` skips it
            // and `Button_transferClick` treats it as none.
            ComboBox_physician->addItem(QStringLiteral(" "));
            ComboBox_physician->addItems(physicians);
            try {
                const result_set rows = ezclaim_patient_list(*ezclaim_);
                ezclaim_model_->set_result(rows);
                // The index is built from the same rows as the grid, so the rows it returns from
                // `find` are grid rows.
                index_ = std::make_unique<ezclaim_patient_index>(rows);
                opened = true;
            } catch (const odbc_error& error) {
                report(QStringLiteral("Unable to load the EZClaim patients list.\r\nReason: ") +
                       error.text());
                ezclaim_->close();
            }
        } catch (const odbc_error& error) {
            report(QStringLiteral("Unable to load the doctor list from EZClaim.\r\nReason: ") +
                   error.text());
            ezclaim_->close();
        }
    }
    CheckBox_open_ezclaim->setChecked(opened);
    opening_ezclaim_ = false;
    // The automatic search runs only after the guard is cleared and only when the left side has a
    // current patient.
    if (opened && CheckBox_automatic_search->isChecked() && has_row(Grid_patients))
        find_ezclaim_patient();
    return opened;
}

// Empties all three right grids, the search index and the physician list before closing the
// connection. The box is left alone while `open_ezclaim_list` is running.
void TForm_main_EZClaim_interface::close_ezclaim_list() {
    ezclaim_model_->set_result(result_set());
    claims_model_->set_result(result_set());
    items_model_->set_result(result_set());
    index_.reset();
    ComboBox_physician->clear();
    Label_claim_caption->setText(QStringLiteral("Claim list for selected patient."));
    ezclaim_->close();
    if (!opening_ezclaim_)
        CheckBox_open_ezclaim->setChecked(false);
}

// Runs on each right-side patient row change: it updates the caption and reloads claims, which in
// turn reloads items.
void TForm_main_EZClaim_interface::ezclaim_patient_moved() {
    const int row = current_row(Grid_ezclaim_patients);
    if (row < 0)
        return;
    const person_names names = ezclaim_person(ezclaim_patients(), row);
    Label_claim_caption->setText(QStringLiteral("Claim list for patient: ") +
                                 person_text(names.first, names.middle, names.last));
    load_claims();
}

// Items are cleared first, so a stale item list never shows under another patient's claims.
// Selecting the last claim fires `claim_moved`, which loads its items. With no claims,
// `select_row` ignores -1 and the items stay empty.
bool TForm_main_EZClaim_interface::load_claims() {
    items_model_->set_result(result_set());
    const int row = current_row(Grid_ezclaim_patients);
    if (row < 0 || !ezclaim_->is_open()) {
        claims_model_->set_result(result_set());
        return false;
    }
    try {
        claims_model_->set_result(ezclaim_claim_list(
            *ezclaim_, ezclaim_patients().value(row, QStringLiteral("patientid")).toInt()));
    } catch (const odbc_error& error) {
        claims_model_->set_result(result_set());
        report(QStringLiteral(
                   "Unable to load the claim information from EZClaim database.\r\nReason: ") +
               error.text());
        return false;
    }
    select_row(Grid_claims, claims().row_count() - 1);
    return true;
}

void TForm_main_EZClaim_interface::claim_moved() {
    load_items();
}

// Items are fetched by the current claim's `ClaimID` and `PatientID`; a failure empties the grid,
// and on success the first item is selected.
bool TForm_main_EZClaim_interface::load_items() {
    const int row = current_row(Grid_claims);
    if (row < 0 || claims().empty()) {
        items_model_->set_result(result_set());
        return false;
    }
    try {
        items_model_->set_result(
            ezclaim_item_list(*ezclaim_, claims().value(row, QStringLiteral("ClaimID")).toInt(),
                              claims().value(row, QStringLiteral("PatientID")).toInt()));
    } catch (const odbc_error& error) {
        items_model_->set_result(result_set());
        report(QStringLiteral(
                   "Unable to load the claim information from EZClaim database.\r\nReason: ") +
               error.text());
        return false;
    }
    select_row(Grid_items, 0);
    return true;
}

// The id is read before reopening, because `open_ezclaim_list` clears the grid; an id that
// converts to false skips the reselection.
void TForm_main_EZClaim_interface::Button_ezclaim_refreshClick() {
    const int id = selected_ezclaim_patient().patient_id;
    if (open_ezclaim_list() && id)
        select_by(Grid_ezclaim_patients, QStringLiteral("patientid"), id);
}

// `settings_` is filled from the dialog only after Accept and written at once. An open `ezclaim_`
// connection is not reopened here, so a new file applies on the next open.
void TForm_main_EZClaim_interface::Button_settingsClick() {
    TForm_configuration window(settings_, this);
    if (run_dialog(window) != QDialog::Accepted)
        return;
    window.take(settings_);
    save_settings();
}

// Runs `write` inside a transaction on `ezclaim_`. It commits and returns true only when `write`
// succeeds. A false result or an `odbc_error` rolls back. Every failure, including a refusal from
// `refuses_writes`, is reported with its message.
bool TForm_main_EZClaim_interface::write_ezclaim(const std::function<bool(QString&)>& write) {
    QString message;
    if (!ezclaim_->refuses_writes(message)) {
        try {
            ezclaim_->begin();
            if (write(message)) {
                ezclaim_->commit();
                return true;
            }
            ezclaim_->rollback();
        } catch (const odbc_error& error) {
            ezclaim_->rollback();
            message = error.text();
        }
    }
    report(message);
    return false;
}

// Starts at 1 to skip the blank first item added by `open_ezclaim_list`.
QStringList TForm_main_EZClaim_interface::physician_names() const {
    QStringList physicians;
    for (int n = 1; n < ComboBox_physician->count(); ++n)
        physicians << ComboBox_physician->itemText(n);
    return physicians;
}

// `on_save` runs while the dialog is open and captures locals by reference, which is valid because
// the dialog runs inside this function. An unknown physician is reported and saved as id 0, but
// the claim is still written. The new `claim_id` is kept so the claim can be reselected after the
// reload.
void TForm_main_EZClaim_interface::Button_add_claimClick() {
    if (!has_row(Grid_ezclaim_patients)) {
        show_warning(
            QStringLiteral("Please select the destination patient in the EZClaim database"));
        return;
    }
    TForm_claim window(false, physician_names(), this);
    const int patient_id = selected_ezclaim_patient().patient_id;
    int claim_id = 0;
    window.on_save = [&] {
        TEZClaim_Claim claim;
        window.take(claim);
        QString message;
        if (!claim.physician_name.isEmpty() &&
            !claim.physician_by_name(*ezclaim_, claim.physician_name, message)) {
            report(message);
            claim.physician_id = 0;
        }
        if (!write_ezclaim([&](QString& m) { return claim.add(*ezclaim_, false, patient_id, m); }))
            return false;
        claim_id = claim.claim_id;
        return true;
    };
    if (run_dialog(window) != QDialog::Accepted)
        return;
    load_claims();
    select_by(Grid_claims, QStringLiteral("ClaimID"), claim_id);
}

// The claim is built from the grid row, not read again from the database. `on_save` writes the
// edited values back with `update`, and the same `ClaimID` is reselected after the reload.
void TForm_main_EZClaim_interface::Button_edit_claimClick() {
    if (!has_row(Grid_claims)) {
        show_warning(QStringLiteral("Please select a Claim."));
        return;
    }
    const int row = current_row(Grid_claims);
    TEZClaim_Claim claim;
    claim.claim_id = claims().value(row, QStringLiteral("ClaimID")).toInt();
    claim.patient_id = claims().value(row, QStringLiteral("PatientID")).toInt();
    claim.claim_date = claims().value(row, QStringLiteral("dtmFirstClaimDate")).toDate();
    claim.diagnosis1 = claims().value(row, QStringLiteral("Diagnosis1")).toString();
    claim.diagnosis2 = claims().value(row, QStringLiteral("Diagnosis2")).toString();
    claim.diagnosis3 = claims().value(row, QStringLiteral("Diagnosis3")).toString();
    claim.diagnosis4 = claims().value(row, QStringLiteral("Diagnosis4")).toString();
    claim.physician_name = claims().value(row, QStringLiteral("PhyName")).toString();
    TForm_claim window(true, physician_names(), this);
    window.load(claim);
    window.on_save = [&] {
        window.take(claim);
        return write_ezclaim([&](QString& m) { return claim.update(*ezclaim_, m); });
    };
    if (run_dialog(window) != QDialog::Accepted)
        return;
    load_claims();
    select_by(Grid_claims, QStringLiteral("ClaimID"), claim.claim_id);
}

// The result of `write_ezclaim` is not checked; it reports its own failure, and the claim list is
// reloaded either way.
void TForm_main_EZClaim_interface::Button_delete_claimClick() {
    if (!has_row(Grid_claims)) {
        show_warning(QStringLiteral("Please select a Claim."));
        return;
    }
    if (messages().ask(QStringLiteral("Are you sure you want to delete the Claim information and "
                                      "the associated Items?"),
                       Question::yes_no) != Answer::yes)
        return;
    TEZClaim_Claim claim;
    claim.claim_id = claims().value(current_row(Grid_claims), QStringLiteral("ClaimID")).toInt();
    write_ezclaim([&](QString& m) { return claim.remove(*ezclaim_, m); });
    load_claims();
}

// The new item takes `ClaimID` and `PatientID` from the current claim row. `take` can refuse the
// form's values with a message, which is shown as a warning and nothing is written.
void TForm_main_EZClaim_interface::Button_add_itemClick() {
    if (!has_row(Grid_claims)) {
        show_warning(QStringLiteral("Please select a Claim before adding the Item."));
        return;
    }
    const int row = current_row(Grid_claims);
    const int claim_id = claims().value(row, QStringLiteral("ClaimID")).toInt();
    const int patient_id = claims().value(row, QStringLiteral("PatientID")).toInt();
    TForm_item window(false, this);
    int item_id = 0;
    window.on_save = [&] {
        TEZClaim_Item item;
        QString message;
        if (!window.take(item, message)) {
            show_warning(message);
            return false;
        }
        if (!write_ezclaim(
                [&](QString& m) { return item.add(*ezclaim_, false, patient_id, claim_id, m); }))
            return false;
        item_id = item.item_id;
        return true;
    };
    if (run_dialog(window) != QDialog::Accepted)
        return;
    load_items();
    select_by(Grid_items, QStringLiteral("BillingItemID"), item_id);
}

// The item is built from the grid row. `take` checks the edited values before `update` runs
// through `write_ezclaim`, and the same `BillingItemID` is reselected after the reload.
void TForm_main_EZClaim_interface::Button_edit_itemClick() {
    if (!has_row(Grid_items)) {
        show_warning(QStringLiteral("Please select an Item."));
        return;
    }
    const int row = current_row(Grid_items);
    const result_set& rows = items();
    TEZClaim_Item item;
    item.item_id = rows.value(row, QStringLiteral("BillingItemID")).toInt();
    item.from_date = rows.value(row, QStringLiteral("FromDate")).toDate();
    item.to_date = rows.value(row, QStringLiteral("ToDate")).toDate();
    item.place = rows.value(row, QStringLiteral("Place")).toString();
    item.type = rows.value(row, QStringLiteral("Type")).toString();
    item.cpt = rows.value(row, QStringLiteral("CPT")).toString();
    item.modifier = rows.value(row, QStringLiteral("Modifier")).toString();
    item.diagnosis = rows.value(row, QStringLiteral("Diagnosis")).toString();
    item.charges = rows.value(row, QStringLiteral("Charges")).toString();
    item.epsdt = rows.value(row, QStringLiteral("EPSDT")).toString();
    item.emg = rows.value(row, QStringLiteral("EMG")).toString();
    item.cob = rows.value(row, QStringLiteral("COB")).toString();
    TForm_item window(true, this);
    window.load(item);
    window.on_save = [&] {
        QString message;
        if (!window.take(item, message)) {
            show_warning(message);
            return false;
        }
        return write_ezclaim([&](QString& m) { return item.update(*ezclaim_, m); });
    };
    if (run_dialog(window) != QDialog::Accepted)
        return;
    load_items();
    select_by(Grid_items, QStringLiteral("BillingItemID"), item.item_id);
}

// Calls `item.remove` directly rather than through `write_ezclaim`, so neither its
// `refuses_writes` check nor its begin and commit apply here. A failure is reported, and the list
// is reloaded either way.
void TForm_main_EZClaim_interface::Button_delete_itemClick() {
    if (!has_row(Grid_items)) {
        show_warning(QStringLiteral("Please select an Item."));
        return;
    }
    if (messages().ask(QStringLiteral("Are you sure you want to delete the Item?"),
                       Question::yes_no) != Answer::yes)
        return;
    TEZClaim_Item item;
    item.item_id = items().value(current_row(Grid_items), QStringLiteral("BillingItemID")).toInt();
    QString message;
    if (!item.remove(*ezclaim_, message))
        report(message);
    load_items();
}

} // namespace quillchart
