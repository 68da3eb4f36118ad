/*
 * Builds the grids and dialogs the EZClaim interface window uses. These are a read-only grid model
 * that shows named result columns under captions with row highlighting; the claim, item,
 * patient-comparison, doctor-picking and configuration dialogs; and the texts and connection
 * helpers they share. The claim and item dialogs copy a record into their fields with load and
 * back out with take. Their "&Save" button runs on_save and closes only when on_save is unset or
 * returns true. TDoctor_picker is filled from a doctor list and read back through doctors().
 * toggle_register_connection fills the picker when the connection opens and empties it when the
 * connection closes.
 */
#include "claimbridge/ezclaim_dialogs_unit.h"

#include "common/messages_unit.h"
#include "common/version_unit.h"
#include "patients/patient_lists_unit.h"
#include "patients/short_formats_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

// columns are result column names and captions are header texts; the two lists are matched by
// position.
ezclaim_grid_model::ezclaim_grid_model(QStringList columns, QStringList captions, QObject* parent)
    : result_table_model(parent), columns_(std::move(columns)), captions_(std::move(captions)) {}

// Only the root index has columns. The count comes from columns_, not from the result, so a grid
// keeps its layout even when the result is empty.
int ezclaim_grid_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

// Each column is looked up by name in the current result on every call. A result that lacks a
// column shows it blank, and a result that orders its columns differently still shows them under
// the right captions.
QVariant ezclaim_grid_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const result_set& rows = result();
    const int column = rows.column_index(columns_.value(index.column()));
    if (role == Qt::DisplayRole) {
        if (column < 0)
            return {};
        const QVariant& value = rows.value(index.row(), column);
        // Dates use the short format. A date-time at midnight shows as a date only, except in the
        // start_time column, where midnight still shows its time.
        if (value.typeId() == QMetaType::QDate)
            return short_date_text(value.toDate());
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime moment = value.toDateTime();
            return moment.time() == QTime(0, 0) &&
                           columns_.value(index.column()) != QLatin1String("start_time")
                       ? short_date_text(moment.date())
                       : short_date_text(moment.date()) + QLatin1Char(' ') +
                             short_time_text(moment.time());
        }
        return value.toString();
    }
    // Rows whose status is 10 are marked only when waiting_rows_blue is set. A result without a
    // status column marks none.
    const bool waiting = waiting_rows_blue && rows.column_index(QStringLiteral("status")) >= 0 &&
                         rows.value(index.row(), QStringLiteral("status")).toInt() == 10;
    // Striping colours whole columns alternately, not rows: even columns get the green tint and
    // odd columns the cream one.
    if (role == Qt::BackgroundRole && striped)
        return index.column() % 2 == 0 ? QColor(0xC0, 0xDC, 0xC0) : QColor(0xFF, 0xFB, 0xF0);
    // The current row is never blue. Waiting rows are underlined, and the current row is bold at
    // 10 points, so both stand apart.
    if (role == Qt::ForegroundRole && waiting && index.row() != current_row)
        return QColor(Qt::blue);
    if (role == Qt::FontRole && (waiting || index.row() == current_row)) {
        QFont font;
        font.setUnderline(waiting);
        if (index.row() == current_row) {
            font.setBold(true);
            font.setPointSize(10);
        }
        return font;
    }
    if (role == Qt::TextAlignmentRole && columns_.value(index.column()) == QLatin1String("Charges"))
        return int(Qt::AlignCenter);
    return {};
}

// Only the horizontal display text comes from captions_; everything else is left to the base
// model.
QVariant ezclaim_grid_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return captions_.value(section);
    return result_table_model::headerData(section, orientation, role);
}

// The parent owns the grid. The model must outlive the grid, since both lambdas keep a raw pointer
// to it.
QTableView* make_ezclaim_grid(QWidget* parent, const char* name, ezclaim_grid_model* model) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Columns fit what they show, room left for the bold current row.
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, [grid] {
        grid->resizeColumnsToContents();
        // Adds 24 pixels to each fitted width; for example, a column fitted at 80 becomes 104.
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            grid->setColumnWidth(column, grid->columnWidth(column) + 24);
    });
    // Stores the current row in the model and repaints, because setting current_row alone does not
    // make the view redraw the fonts and colours that depend on it.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [grid, model](const QModelIndex& current) {
                         model->current_row = current.row();
                         grid->viewport()->update();
                     });
    return grid;
}

namespace {

QLineEdit* line_edit(QWidget* parent, const char* name, int max_length) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(max_length);
    return edit;
}

// Starts on today's date, with a calendar popup and the same short date format the grids use.
QDateEdit* date_edit(QWidget* parent, const char* name) {
    auto* edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(short_date_format());
    return edit;
}

// "&Save" runs on_save and closes only when it succeeds; "&Cancel" closes.
QDialogButtonBox* save_cancel(QDialog* dialog, const std::function<bool()>* on_save) {
    auto* buttons = new QDialogButtonBox(dialog);
    auto* save = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("Button_save"));
    auto* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_cancel"));
    // on_save is read through its pointer when Save is clicked, not when the box is built, so a
    // handler set after construction is the one used. An empty handler just accepts.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, on_save] {
        if (!*on_save || (*on_save)())
            dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// The physicians fill the combo after a blank first choice at index 0, which load falls back to
// when a claim's physician is not in the list.
TForm_claim::TForm_claim(bool edit, const QStringList& physicians, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TForm_claim"));
    setWindowTitle(edit ? QStringLiteral("Edit EZClaim Claim")
                        : QStringLiteral("Add EZClaim Claim"));
    auto* form = new QFormLayout;
    Edit_diag1 = line_edit(this, "Edit_diag1", 20);
    Edit_diag2 = line_edit(this, "Edit_diag2", 75);
    Edit_diag3 = line_edit(this, "Edit_diag3", 20);
    Edit_diag4 = line_edit(this, "Edit_diag4", 20);
    ComboBox_physician = new QComboBox(this);
    ComboBox_physician->setObjectName(QStringLiteral("ComboBox_physician"));
    ComboBox_physician->addItem(QStringLiteral(" "));
    ComboBox_physician->addItems(physicians);
    DateTimePicker_claim_date = date_edit(this, "DateTimePicker_claim_date");
    form->addRow(QStringLiteral("Diag-1"), Edit_diag1);
    form->addRow(QStringLiteral("Diag-2"), Edit_diag2);
    form->addRow(QStringLiteral("Diag-3"), Edit_diag3);
    form->addRow(QStringLiteral("Diag-4"), Edit_diag4);
    form->addRow(QStringLiteral("Phy. Name"), ComboBox_physician);
    form->addRow(QStringLiteral("Claim Date"), DateTimePicker_claim_date);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(save_cancel(this, &on_save));
}

// An unknown physician name selects the blank choice, and an invalid claim date shows today.
void TForm_claim::load(const TEZClaim_Claim& claim) {
    Edit_diag1->setText(claim.diagnosis1);
    Edit_diag2->setText(claim.diagnosis2);
    Edit_diag3->setText(claim.diagnosis3);
    Edit_diag4->setText(claim.diagnosis4);
    const int physician = ComboBox_physician->findText(claim.physician_name);
    ComboBox_physician->setCurrentIndex(physician < 0 ? 0 : physician);
    DateTimePicker_claim_date->setDate(claim.claim_date.isValid() ? claim.claim_date
                                                                  : QDate::currentDate());
}

// Trims the diagnosis fields in place so the dialog shows what is saved. The blank physician
// choice " " is trimmed to an empty name.
void TForm_claim::take(TEZClaim_Claim& claim) {
    for (QLineEdit* edit : {Edit_diag1, Edit_diag2, Edit_diag3, Edit_diag4})
        edit->setText(edit->text().trimmed());
    claim.diagnosis1 = Edit_diag1->text();
    claim.diagnosis2 = Edit_diag2->text();
    claim.diagnosis3 = Edit_diag3->text();
    claim.diagnosis4 = Edit_diag4->text();
    claim.physician_name = ComboBox_physician->currentText().trimmed();
    claim.claim_date = DateTimePicker_claim_date->date();
}

// The item dialog has no physician list. Its diagnosis field is a line number from "1" to "4",
// chosen in a combo.
TForm_item::TForm_item(bool edit, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm_item"));
    setWindowTitle(edit ? QStringLiteral("Edit EZClaim Item") : QStringLiteral("Add EZClaim Item"));
    auto* form = new QFormLayout;
    DateTimePicker_from = date_edit(this, "DateTimePicker_from");
    DateTimePicker_to = date_edit(this, "DateTimePicker_to");
    Edit_place = line_edit(this, "Edit_place", 20);
    Edit_type = line_edit(this, "Edit_type", 75);
    Edit_cpt = line_edit(this, "Edit_cpt", 20);
    Edit_modifiers = line_edit(this, "Edit_modifiers", 20);
    ComboBox_diag_line = new QComboBox(this);
    ComboBox_diag_line->setObjectName(QStringLiteral("ComboBox_diag_line"));
    ComboBox_diag_line->addItems(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    Edit_charges = line_edit(this, "Edit_charges", 75);
    Edit_epsdt = line_edit(this, "Edit_epsdt", 20);
    Edit_emg = line_edit(this, "Edit_emg", 20);
    Edit_cob = line_edit(this, "Edit_cob", 20);
    form->addRow(QStringLiteral("From"), DateTimePicker_from);
    form->addRow(QStringLiteral("To"), DateTimePicker_to);
    form->addRow(QStringLiteral("Place"), Edit_place);
    form->addRow(QStringLiteral("Type"), Edit_type);
    form->addRow(QStringLiteral("CPT"), Edit_cpt);
    form->addRow(QStringLiteral("Modifiers"), Edit_modifiers);
    form->addRow(QStringLiteral("Diag Code Line #"), ComboBox_diag_line);
    form->addRow(QStringLiteral("Charges"), Edit_charges);
    form->addRow(QStringLiteral("EPSDT"), Edit_epsdt);
    form->addRow(QStringLiteral("EMG"), Edit_emg);
    form->addRow(QStringLiteral("COB"), Edit_cob);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(save_cancel(this, &on_save));
}

// item.diagnosis holds a line number; any value other than "1" to "4" selects "1". Invalid dates
// show today.
void TForm_item::load(const TEZClaim_Item& item) {
    DateTimePicker_from->setDate(item.from_date.isValid() ? item.from_date : QDate::currentDate());
    DateTimePicker_to->setDate(item.to_date.isValid() ? item.to_date : QDate::currentDate());
    Edit_place->setText(item.place);
    Edit_type->setText(item.type);
    Edit_cpt->setText(item.cpt);
    Edit_modifiers->setText(item.modifier);
    const int line = ComboBox_diag_line->findText(item.diagnosis);
    ComboBox_diag_line->setCurrentIndex(line < 0 ? 0 : line);
    Edit_charges->setText(item.charges);
    Edit_epsdt->setText(item.epsdt);
    Edit_emg->setText(item.emg);
    Edit_cob->setText(item.cob);
}

// Charges are checked before anything is copied, so an invalid amount leaves the item unchanged
// and sets only message. Otherwise the item gets the amount in the form currency_text returns, and
// use_defaults is always set to true.
bool TForm_item::take(TEZClaim_Item& item, QString& message) {
    QString amount;
    if (!currency_text(Edit_charges->text(), amount)) {
        message = QStringLiteral("Invalid Charges.");
        return false;
    }
    item.from_date = DateTimePicker_from->date();
    item.to_date = DateTimePicker_to->date();
    item.place = Edit_place->text().trimmed();
    item.type = Edit_type->text().trimmed();
    item.cpt = Edit_cpt->text().trimmed();
    item.modifier = Edit_modifiers->text().trimmed();
    item.diagnosis = ComboBox_diag_line->currentText();
    item.charges = amount;
    item.epsdt = Edit_epsdt->text().trimmed();
    item.emg = Edit_emg->text().trimmed();
    item.cob = Edit_cob->text().trimmed();
    item.use_defaults = true;
    return true;
}

// Shows two prepared texts side by side in read-only boxes; Close accepts the dialog.
TForm_patient_comparison::TForm_patient_comparison(const QString& quillchart_side,
                                                   const QString& ezclaim_side, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TForm_patient_comparison"));
    setWindowTitle(QStringLiteral("Patient Comparison"));
    auto* sides = new QHBoxLayout;
    const auto side = [this, sides](const char* title, const char* name, const QString& text) {
        auto* box = new QGroupBox(QLatin1String(title), this);
        auto* memo = new QPlainTextEdit(text, box);
        memo->setObjectName(QLatin1String(name));
        memo->setReadOnly(true);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(memo);
        sides->addWidget(box);
        return memo;
    };
    Memo_quillchart = side("Quillchart Side", "Memo_quillchart", quillchart_side);
    Memo_ezclaim = side("EZClaim Side", "Memo_ezclaim", ezclaim_side);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("Button_close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(640, 380);
}

// sex indexes the four labels, and a value outside 0 to 3 gives an empty line. The apartment is
// appended after " APT" with no space only when it is not blank; for example, street S and
// apartment A give "STREET AND NUMBER: S APTA".
QString quillchart_comparison_text(const Tpatient& patient) {
    static const char* const sexes[] = {"SEX: M", "SEX: F", "SEX: NM", "SEX: NF"};
    QString street = QStringLiteral("STREET AND NUMBER: ") + patient.addr_number_street;
    if (!patient.addr_apt_number.trimmed().isEmpty())
        street += QStringLiteral(" APT") + patient.addr_apt_number;
    return QStringList{QStringLiteral("FIRST NAME: ") + patient.first_name,
                       QStringLiteral("MIDDLE NAME: ") + patient.middle_name,
                       QStringLiteral("LAST NAME: ") + patient.last_name,
                       QStringLiteral("DOB: ") + short_date_text(patient.dob),
                       patient.sex >= 0 && patient.sex < 4 ? QLatin1String(sexes[patient.sex])
                                                           : QString(),
                       QStringLiteral("HOME PHONE: ") + patient.home_phone,
                       QStringLiteral("WORK PHONE: ") + patient.work_phone,
                       QStringLiteral("ADDRESS:"),
                       street,
                       QStringLiteral("CITY: ") + patient.addr_city,
                       QStringLiteral("STATE: ") + patient.addr_state_province,
                       QStringLiteral("ZIP: ") + patient.addr_postal_code}
        .join(QLatin1Char('\n'));
}

// Reads only the first row. A missing column or an empty result gives empty text. PatientSex 1 and
// 2 map to M and F, and any other value gives an empty line. A birth date that doesn't convert to
// a valid date is shown as its raw text.
QString ezclaim_comparison_text(const result_set& row) {
    const auto text = [&row](const char* column) {
        const int index = row.column_index(QLatin1String(column));
        return index < 0 || row.empty() ? QString() : row.value(0, index).toString();
    };
    const int sex = text("PatientSex").toInt();
    QDate born = row.empty() ? QDate() : row.value(0, QStringLiteral("PatientBirthDate")).toDate();
    return QStringList{QStringLiteral("FIRST NAME: ") + text("PatientFirstName"),
                       QStringLiteral("MIDDLE NAME: ") + text("PatientMI"),
                       QStringLiteral("LAST NAME: ") + text("PatientLastName"),
                       QStringLiteral("DOB: ") +
                           (born.isValid() ? short_date_text(born) : text("PatientBirthDate")),
                       sex == 1   ? QStringLiteral("SEX: M")
                       : sex == 2 ? QStringLiteral("SEX: F")
                                  : QString(),
                       QStringLiteral("PHONE: ") + text("PatientPhoneNo"),
                       QString(),
                       QStringLiteral("ADDRESS:"),
                       QStringLiteral("STREET AND NUMBER: ") + text("PatientStreetAddress"),
                       QStringLiteral("CITY: ") + text("PatientCity"),
                       QStringLiteral("STATE: ") + text("PatientState"),
                       QStringLiteral("ZIP: ") + text("PatientZipCode")}
        .join(QLatin1Char('\n'));
}

// Returns an empty string when the user cancels, which callers treat as no choice.
QString choose_ezclaim_database(QWidget* parent, const QString& current) {
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("EZClaim Database"), current,
        QStringLiteral("EZClaim databases (*.mdb *.accdb *.sqlite *.db);;All files (*)"));
}

// Hands the three widgets back through the reference parameters. The password field hides what is
// typed.
QGroupBox* register_connection_box(QWidget* parent, const QString& default_user, QLineEdit*& user,
                                   QLineEdit*& password, QPushButton*& connect_button) {
    auto* box = new QGroupBox(QStringLiteral("Database Connection"), parent);
    user = new QLineEdit(default_user, box);
    user->setObjectName(QStringLiteral("Edit_user"));
    password = new QLineEdit(box);
    password->setObjectName(QStringLiteral("Edit_password"));
    password->setEchoMode(QLineEdit::Password);
    connect_button = new QPushButton(QStringLiteral("Connect"), box);
    connect_button->setObjectName(QStringLiteral("Button_connect"));
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(new QLabel(QStringLiteral("User"), box));
    layout->addWidget(user);
    layout->addWidget(new QLabel(QStringLiteral("Password"), box));
    layout->addWidget(password);
    layout->addWidget(connect_button);
    return box;
}

// Works as a toggle. A connected database is closed, the button is reset and the picker emptied,
// and the function returns false. Otherwise it sets the login, opens the database and reads the
// doctor list. Any failure closes the database again and warns before returning false, so true
// means the list was loaded.
bool toggle_register_connection(gateway_connection& database, QPushButton* button,
                                TDoctor_picker* picker, const QString& login,
                                const QString& password) {
    if (database.connected()) {
        database.close();
        button->setText(QStringLiteral("Connect"));
        picker->set_doctors(result_set());
        return false;
    }
    QString reason;
    database.set_login(login, password);
    result_set doctors;
    if (!database.open(reason) ||
        !database.open_query(sp_user_get_list_by_user_type_call(2), doctors, QString(), reason)) {
        database.close();
        show_warning(QStringLiteral("Unable to connect to the database.\r\nError\r\n") + reason);
        return false;
    }
    picker->set_doctors(doctors);
    button->setText(QStringLiteral("Disconnect"));
    return true;
}

// A double-click makes that row the primary doctor. The grid allows extended selection, so sharing
// doctors can be picked with Control.
TDoctor_picker::TDoctor_picker(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TDoctor_picker"));
    model_ = new ezclaim_grid_model({QStringLiteral("first_name"), QStringLiteral("middle_name"),
                                     QStringLiteral("last_name"), QStringLiteral("description")},
                                    {QStringLiteral("First Name"), QStringLiteral("Middle Name"),
                                     QStringLiteral("Last Name"), QStringLiteral("Description")},
                                    this);
    Grid_doctors = make_ezclaim_grid(this, "Grid_doctors", model_);
    Grid_doctors->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* note = new QLabel(QStringLiteral("Double click primary doctor from list. Highlight with "
                                           "CONTROL key  to add sharing doctors"),
                            this);
    note->setWordWrap(true);
    Edit_primary_doctor = new QLineEdit(this);
    Edit_primary_doctor->setObjectName(QStringLiteral("Edit_primary_doctor"));
    Edit_primary_doctor->setReadOnly(true);
    CheckBox_all_doctors = new QCheckBox(
        QStringLiteral("All current and future Doctors have access to these patients"), this);
    CheckBox_all_doctors->setObjectName(QStringLiteral("CheckBox_all_doctors"));
    primary_row_ = new QWidget(this);
    auto* primary = new QHBoxLayout(primary_row_);
    primary->setContentsMargins(0, 0, 0, 0);
    primary->addWidget(new QLabel(QStringLiteral("Primary Doctor"), primary_row_));
    Edit_primary_doctor->setParent(primary_row_);
    primary->addWidget(Edit_primary_doctor, 1);
    note_ = note;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(note);
    layout->addWidget(Grid_doctors, 1);
    layout->addWidget(primary_row_);
    layout->addWidget(CheckBox_all_doctors);
    connect(Grid_doctors, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { choose_primary(index.row()); });
}

// Hides the primary row, the note and the all-doctors box, leaving only the grid for choosing
// rows.
void TDoctor_picker::set_selection_only() {
    primary_row_->hide();
    note_->hide();
    CheckBox_all_doctors->hide();
}

// A new list clears the primary choice, because the old id may not be in the new list.
void TDoctor_picker::set_doctors(const result_set& doctors) {
    model_->set_result(doctors);
    primary_id_ = 0;
    Edit_primary_doctor->clear();
}

// Ignores rows outside the current result, such as the -1 of an invalid index.
void TDoctor_picker::choose_primary(int row) {
    const result_set& rows = model_->result();
    if (row < 0 || row >= rows.row_count())
        return;
    primary_id_ = rows.value(row, QStringLiteral("user_id")).toInt();
    Edit_primary_doctor->setText(
        QStringLiteral("Dr. ") + rows.value(row, QStringLiteral("first_name")).toString() +
        QLatin1Char(' ') + rows.value(row, QStringLiteral("last_name")).toString());
}

// The primary id is 0 when no primary name is shown. Sharing doctors are every selected row, which
// may include the primary doctor.
patient_doctors TDoctor_picker::doctors() const {
    patient_doctors result;
    result.primary_doctor_id = Edit_primary_doctor->text().isEmpty() ? 0 : primary_id_;
    result.all_doctors = CheckBox_all_doctors->isChecked();
    const result_set& rows = model_->result();
    for (const QModelIndex& index : Grid_doctors->selectionModel()->selectedRows())
        result.sharing_doctor_ids << rows.value(index.row(), QStringLiteral("user_id")).toInt();
    return result;
}

TForm_doctor_information::TForm_doctor_information(const result_set& doctors, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TForm_doctor_information"));
    setWindowTitle(
        QStringLiteral("Select Primary Doctor and others Doctors with access to this patient "));
    picker = new TDoctor_picker(this);
    picker->set_doctors(doctors);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Button_ok"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button_cancel"));
    connect(ok, &QPushButton::clicked, this, [this] { Button_okClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picker, 1);
    layout->addLayout(buttons);
    resize(560, 360);
}

// Keeps the dialog open until a primary doctor has been chosen.
void TForm_doctor_information::Button_okClick() {
    if (picker->doctors().primary_doctor_id == 0) {
        show_warning(QStringLiteral("Please select the primary doctor."));
        return;
    }
    accept();
}

TForm_configuration::TForm_configuration(const claimbridge_settings& settings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TForm_configuration"));
    setWindowTitle(QStringLiteral("Configuration"));
    auto* database = new QGroupBox(QStringLiteral("EZClaim Database"), this);
    Edit_file_name = new QLineEdit(settings.datafile, database);
    Edit_file_name->setObjectName(QStringLiteral("Edit_file_name"));
    auto* browse = new QPushButton(QStringLiteral("Browse ..."), database);
    browse->setObjectName(QStringLiteral("Button_browse"));
    CheckBox_use_local = new QCheckBox(
        QStringLiteral("Use local database (EZClaim must be installed in this computer)"),
        database);
    CheckBox_use_local->setObjectName(QStringLiteral("CheckBox_use_local"));
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel(QStringLiteral("File Name"), database));
    file_row->addWidget(Edit_file_name, 1);
    file_row->addWidget(browse);
    auto* database_layout = new QVBoxLayout(database);
    database_layout->addLayout(file_row);
    database_layout->addWidget(CheckBox_use_local);
    // Connected before setChecked, so a stored "use local" state also disables the file field and
    // Browse.
    connect(CheckBox_use_local, &QCheckBox::toggled, this, [this, browse](bool local) {
        Edit_file_name->setEnabled(!local);
        browse->setEnabled(!local);
    });
    CheckBox_use_local->setChecked(settings.use_local_ezclaim_database);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = choose_ezclaim_database(this, Edit_file_name->text());
        if (!file.isEmpty())
            Edit_file_name->setText(file);
    });
    auto* list = new QGroupBox(QStringLiteral("Patient List from Quillchart Side"), this);
    ComboBox_patient_list = new QComboBox(list);
    ComboBox_patient_list->setObjectName(QStringLiteral("ComboBox_patient_list"));
    ComboBox_patient_list->addItems({QStringLiteral("Show all patients"),
                                     QStringLiteral("Show only patients with pending Bills")});
    // Any stored patient_type other than 0 shows the pending-bills choice.
    ComboBox_patient_list->setCurrentIndex(settings.patient_type == 0 ? 0 : 1);
    (new QVBoxLayout(list))->addWidget(ComboBox_patient_list);
    auto* version = new QGroupBox(QStringLiteral("Version Information"), this);
    (new QVBoxLayout(version))
        ->addWidget(new QLabel(QStringLiteral("Version ") + version_label() +
                                   QStringLiteral(" (for PostgreSQL)"),
                               version));
    auto* buttons = new QDialogButtonBox(this);
    auto* save = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("Button_save"));
    auto* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_cancel"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(database);
    layout->addWidget(list);
    layout->addWidget(version);
    layout->addWidget(buttons);
}

// patient_type takes the combo index, 0 or 1, so a stored value other than 0 or 1 is saved back as
// 1.
void TForm_configuration::take(claimbridge_settings& settings) const {
    settings.datafile = Edit_file_name->text().trimmed();
    settings.use_local_ezclaim_database = CheckBox_use_local->isChecked();
    settings.patient_type = ComboBox_patient_list->currentIndex();
}

} // namespace quillchart
