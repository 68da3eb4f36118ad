/*
 * Builds the patients panel: a lookup row (last name written or typed, an optional date of birth,
 * a file id and an Open/Refresh switch), a patient grid beside six read-only summary boxes, and a
 * row of command buttons. A lookup fills the grid through the shared patient list call and selects
 * the first row. Each change of current row loads that patient's detail, insurance, obstetrical
 * data and sharing, then fills the summary boxes. The commands act on the current row only while
 * Open/Refresh is checked; they open their dialogs through the workspace and then usually refresh
 * the list and select the same patient again. Failures go through report_failure, which logs them
 * and shows a message.
 */
#include "patients/patients_panel_unit.h"

#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "patients/Form_advanced_search_unit.h"
#include "patients/Form_insurance_unit.h"
#include "patients/Form_patient_unit.h"
#include "patients/Form_sharing_unit.h"
#include "patients/patient_lists_unit.h"
#include "patients/recognition_words_unit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

constexpr int row_height = 30;

QPushButton* command_button(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QLatin1String(caption), parent);
    push->setObjectName(QLatin1String(name));
    push->setMinimumHeight(32);
    return push;
}

// The summary boxes only show text built from fetched results, so the user cannot edit them.
QPlainTextEdit* summary_box(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    return memo;
}

} // namespace

// Creates the widgets from top to bottom and wires the signals last, because the lambdas read
// widgets such as CheckBox_open_refresh and CheckBox_dob that must already exist.
TPatients_panel::TPatients_panel(patient_workspace& workspace, workstation where, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("Panel_patients"));
    auto* layout = new QVBoxLayout(this);

    auto* lookup = new QHBoxLayout;
    Ink_Input_Panel_last_name = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_last_name->setObjectName(QStringLiteral("Ink_Input_Panel_last_name"));
    // Handwriting needs room for the pen; typing does not.
    const bool handwriting = ink::Recognizers::system().count() > 0;
    Ink_Input_Panel_last_name->setFixedSize(220, handwriting ? 40 : 30);
    Ink_Input_Panel_last_name->setFrameShape(QFrame::StyledPanel);
    Ink_Input_Panel_last_name->make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false,
                                                      20);
    // A written name is read against the surnames of the patients this user may see.
    if (ink::InkEdit* pen = Ink_Input_Panel_last_name->recognition_control()) {
        pen->set_word_list(QString::fromLatin1(ink::word_list::surname));
        QString reason;
        // A failed load is only logged, not shown, so the panel still opens with the word list set
        // just above.
        if (!load_surname_word_list(workspace_.database(), reason))
            workspace_.log(reason, log_type::error);
    }
    Button_clear_last_name = ink::make_clear_button(
        Ink_Input_Panel_last_name, QStringLiteral("Button_clear_last_name"), this, 28);
    // Uses the same recognizer test that chose the field's height, so the clear button appears
    // only for handwriting.
    Button_clear_last_name->setVisible(handwriting);
    CheckBox_dob = new QCheckBox(QStringLiteral("DOB"), this);
    CheckBox_dob->setObjectName(QStringLiteral("CheckBox_dob"));
    DateTimePicker_dob = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker_dob->setObjectName(QStringLiteral("DateTimePicker_dob"));
    DateTimePicker_dob->setCalendarPopup(true);
    DateTimePicker_dob->setMinimumDate(QDate(1800, 1, 1));
    apply_picker_format(*DateTimePicker_dob);
    Edit_file_id = new QLineEdit(this);
    Edit_file_id->setObjectName(QStringLiteral("Edit_file_id"));
    Edit_file_id->setMaximumWidth(110);
    CheckBox_open_refresh = new QCheckBox(QStringLiteral("Open/Refresh"), this);
    CheckBox_open_refresh->setObjectName(QStringLiteral("CheckBox_open_refresh"));
    lookup->addWidget(new QLabel(QStringLiteral("Last Name"), this));
    lookup->addWidget(Ink_Input_Panel_last_name);
    lookup->addWidget(Button_clear_last_name);
    lookup->addSpacing(10);
    lookup->addWidget(CheckBox_dob);
    lookup->addWidget(DateTimePicker_dob);
    lookup->addSpacing(10);
    lookup->addWidget(new QLabel(QStringLiteral("File ID"), this));
    lookup->addWidget(Edit_file_id);
    lookup->addSpacing(10);
    lookup->addWidget(CheckBox_open_refresh);
    lookup->addStretch();
    layout->addLayout(lookup);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    Grid_patient_list = new QTableView(splitter);
    Grid_patient_list->setObjectName(QStringLiteral("Grid_patient_list"));
    Grid_patient_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_patient_list->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_patient_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_patient_list->verticalHeader()->hide();
    Grid_patient_list->verticalHeader()->setDefaultSectionSize(row_height);
    Grid_patient_list->horizontalHeader()->setStretchLastSection(true);
    // Only these four columns are shown; other columns of the result, such as patient_id,
    // middle_name, owner_user_id and open_file, are read by row for the commands.
    model_ = new result_grid_model({{"last_name", "Last Name"},
                                    {"first_name", "First Name"},
                                    {"dob", "DOB", grid_column::kind::date},
                                    {"file_id", "File ID"}},
                                   this);
    Grid_patient_list->setModel(model_);
    // Widths are set for the first three columns only; the last one stretches to fill the grid.
    Grid_patient_list->setColumnWidth(0, 125);
    Grid_patient_list->setColumnWidth(1, 105);
    Grid_patient_list->setColumnWidth(2, 78);

    auto* summary = new QWidget(splitter);
    auto* boxes = new QGridLayout(summary);
    boxes->setContentsMargins(0, 0, 0, 0);
    Memo_header = summary_box(summary, "Memo_header");
    Memo_demographics = summary_box(summary, "Memo_demographics");
    Memo_insurance = summary_box(summary, "Memo_insurance");
    Memo_clinical = summary_box(summary, "Memo_clinical");
    Memo_notes = summary_box(summary, "Memo_notes");
    Memo_appointments = summary_box(summary, "Memo_appointments");
    // Header and appointments share the top row; demographics spans rows 1 and 2 on the left
    // beside clinical over insurance; notes spans both columns at the bottom.
    boxes->addWidget(Memo_header, 0, 0);
    boxes->addWidget(Memo_appointments, 0, 1);
    boxes->addWidget(Memo_demographics, 1, 0, 2, 1);
    boxes->addWidget(Memo_clinical, 1, 1);
    boxes->addWidget(Memo_insurance, 2, 1);
    boxes->addWidget(Memo_notes, 3, 0, 1, 2);
    boxes->setRowStretch(0, 2);
    boxes->setRowStretch(1, 4);
    boxes->setRowStretch(2, 3);
    boxes->setRowStretch(3, 2);
    splitter->addWidget(Grid_patient_list);
    splitter->addWidget(summary);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 5);
    // Starting widths of the grid and the summary; the 2:5 stretch factors share any extra space
    // when the panel is resized.
    splitter->setSizes({430, 790});
    layout->addWidget(splitter, 1);

    auto* commands = new QHBoxLayout;
    Button_add_patient = command_button(this, "Button_add_patient", "Add Patient");
    Button_edit_patient = command_button(this, "Button_edit_patient", "Edit Patient");
    Button_delete_patient = command_button(this, "Button_delete_patient", "Delete Patient");
    Button_patient_sharing = command_button(this, "Button_patient_sharing", "Patient Sharing");
    Button_insurance = command_button(this, "Button_insurance", "Insurance");
    Button_print = command_button(this, "Button_print", "Print");
    Button_open_editor = command_button(this, "Button_open_editor", "Open Editor");
    Button_chart = command_button(this, "Button_chart", "Chart");
    Button_advanced_search = command_button(this, "Button_advanced_search", "Advanced Search");
    Button_unsigned_doc = command_button(this, "Button_unsigned_doc", "Unsigned Doc.");
    for (QPushButton* push :
         {Button_add_patient, Button_edit_patient, Button_delete_patient, Button_patient_sharing,
          Button_insurance, Button_print, Button_open_editor, Button_chart, Button_advanced_search,
          Button_unsigned_doc})
        commands->addWidget(push);
    layout->addLayout(commands);
    // Printing, letters, charts and unsigned documents come with their own windows.
    for (QPushButton* push :
         {Button_print, Button_open_editor, Button_chart, Button_unsigned_doc}) {
        // In every workstation these four start disabled; only a doctor's workstation shows them.
        push->setEnabled(false);
        push->setVisible(where == workstation::doctor);
    }

    connect(CheckBox_open_refresh, &QCheckBox::clicked, this,
            [this](bool checked) { CheckBox_open_refreshClick(checked); });
    // Looks up again only while Open/Refresh is checked, so changing the DOB filter on a closed
    // list does nothing.
    const auto refresh_if_open = [this] {
        if (CheckBox_open_refresh->isChecked())
            show_patient_list();
    };
    connect(CheckBox_dob, &QCheckBox::toggled, this, refresh_if_open);
    connect(DateTimePicker_dob, &QDateEdit::dateChanged, this, [this, refresh_if_open] {
        // A new date matters only while it is in use, that is while DOB is checked.
        if (CheckBox_dob->isChecked())
            refresh_if_open();
    });
    // A typed name is looked up on Return; a recognised one at once.
    const auto look_up = [this] {
        // setChecked emits toggled but not clicked, so CheckBox_open_refreshClick does not start a
        // second lookup before the one below.
        CheckBox_open_refresh->setChecked(true);
        show_patient_list();
    };
    // Only one trigger is connected, chosen by whether the input panel offers a line edit.
    if (QLineEdit* typed = Ink_Input_Panel_last_name->keyboard_control())
        connect(typed, &QLineEdit::returnPressed, this, look_up);
    else
        Ink_Input_Panel_last_name->set_on_change(look_up);
    connect(Edit_file_id, &QLineEdit::returnPressed, this, look_up);
    Ink_Input_Panel_last_name->set_next_control(CheckBox_dob);
    // An invalid current index gives row -1, which show_patient_summary treats as nothing to show.
    connect(Grid_patient_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { show_patient_summary(current.row()); });
    connect(Button_add_patient, &QPushButton::clicked, this, [this] { Button_add_patientClick(); });
    connect(Button_edit_patient, &QPushButton::clicked, this,
            [this] { Button_edit_patientClick(); });
    connect(Button_delete_patient, &QPushButton::clicked, this,
            [this] { Button_delete_patientClick(); });
    connect(Button_patient_sharing, &QPushButton::clicked, this,
            [this] { Button_patient_sharingClick(); });
    connect(Button_insurance, &QPushButton::clicked, this, [this] { Button_insuranceClick(); });
    connect(Button_advanced_search, &QPushButton::clicked, this,
            [this] { Button_advanced_searchClick(); });
}

const result_set& TPatients_panel::patient_list() const {
    return model_->result();
}

int TPatients_panel::current_row() const {
    // A closed list counts as no selection, even if the grid still has a current index.
    if (!CheckBox_open_refresh->isChecked())
        return -1;
    const QModelIndex index = Grid_patient_list->currentIndex();
    return index.isValid() ? index.row() : -1;
}

QString TPatients_panel::row_text(int row, const char* column) const {
    return patient_list().value(row, QString::fromLatin1(column)).toString();
}

QString TPatients_panel::row_name(int row) const {
    // First and middle names are joined and trimmed, so a missing middle name leaves a single
    // space: Ann, empty and Lee give "Ann Lee"; Ann, B and Lee give "Ann B Lee".
    return (row_text(row, "first_name") + QLatin1Char(' ') + row_text(row, "middle_name"))
               .trimmed() +
           QLatin1Char(' ') + row_text(row, "last_name");
}

void TPatients_panel::clear_summary() {
    for (QPlainTextEdit* memo : {Memo_header, Memo_demographics, Memo_insurance, Memo_clinical,
                                 Memo_notes, Memo_appointments})
        memo->clear();
}

bool TPatients_panel::show_patient_list() {
    // The file id wins when one is typed; then the date of birth; else the last name.
    const QString file_id = Edit_file_id->text().trimmed();
    // For example, a typed file id with DOB checked still searches by file id; the mode is passed
    // to the list call as its integer value.
    const patient_list_mode mode = !file_id.isEmpty()          ? patient_list_mode::by_file_id
                                   : CheckBox_dob->isChecked() ? patient_list_mode::by_dob
                                                               : patient_list_mode::by_last_name;
    Ink_Input_Panel_last_name->wait_for_recognition();
    result_set list;
    QString reason;
    // The summary is cleared before the call, so a failed lookup never leaves a previous patient
    // shown.
    clear_summary();
    if (!quillchart::show_patient_list(workspace_.database(), int(mode),
                                       Ink_Input_Panel_last_name->get_text().trimmed(),
                                       DateTimePicker_dob->date(), file_id, list, reason)) {
        // The grid is emptied and Open/Refresh unchecked, so current_row returns -1 and the
        // commands ask for a patient until a lookup succeeds.
        model_->set_result(result_set());
        CheckBox_open_refresh->setChecked(false);
        report_failure(workspace_, reason);
        return false;
    }
    // Resetting the model drops the current index; selecting row 0 then raises currentRowChanged,
    // which builds the summary of the first patient. An empty result leaves the summary cleared.
    model_->set_result(std::move(list));
    if (!patient_list().empty())
        Grid_patient_list->selectRow(0);
    return true;
}

// Runs the lookup again with the current filters and reselects the given patient; when that
// patient is not in the new list, the selection of row 0 made by show_patient_list stays.
void TPatients_panel::refresh_patient_list(int patient_id) {
    if (!show_patient_list())
        return;
    const int row = row_with_value(patient_list(), QStringLiteral("patient_id"), patient_id);
    if (row >= 0)
        Grid_patient_list->selectRow(row);
}

void TPatients_panel::CheckBox_open_refreshClick(bool checked) {
    if (checked) {
        show_patient_list();
        return;
    }
    // Unchecking empties the grid and the summary instead of hiding them, so no stale rows stay
    // for the commands.
    model_->set_result(result_set());
    clear_summary();
}

void TPatients_panel::show_patient_summary(int row) {
    clear_summary();
    // Row -1 from an invalid index, or a row past the end of a replaced list, leaves the boxes
    // empty.
    if (row < 0 || row >= patient_list().row_count())
        return;
    const int patient_id = patient_list().value(row, QStringLiteral("patient_id")).toInt();
    result_set insurance, obstetrical, detail, appointments, sharing;
    QString reason;
    patient_summary summary;
    // The three steps run in order and stop at the first failure, so reason holds the message of
    // the step that failed.
    const bool built = patient_.load_detail_to_datasets(workspace_.database(), patient_id,
                                                        insurance, obstetrical, detail, reason) &&
                       read_sharing_list(workspace_.database(), patient_id, sharing, reason) &&
                       patient_.build_summary(workspace_.database(), detail, obstetrical, reason,
                                              summary, insurance, appointments, sharing);
    if (!built) {
        // The boxes were cleared at the start and are filled only after every step succeeded, so a
        // failure shows no partial summary.
        report_failure(workspace_, reason);
        return;
    }
    Memo_header->setPlainText(summary.header.join(QLatin1Char('\n')));
    Memo_demographics->setPlainText(summary.demographics.join(QLatin1Char('\n')));
    Memo_insurance->setPlainText(summary.insurance.join(QLatin1Char('\n')));
    Memo_clinical->setPlainText(summary.clinical.join(QLatin1Char('\n')));
    Memo_notes->setPlainText(summary.notes.join(QLatin1Char('\n')));
    Memo_appointments->setPlainText(summary.appointments.join(QLatin1Char('\n')));
}

// Returns 0 as "no patient" after telling the user, and callers return on 0.
int TPatients_panel::selected_patient_id() {
    const int row = current_row();
    if (row < 0) {
        show_information(QStringLiteral("Please select and open a patient file."));
        return 0;
    }
    return patient_list().value(row, QStringLiteral("patient_id")).toInt();
}

void TPatients_panel::Button_add_patientClick() {
    Ink_Input_Panel_last_name->wait_for_recognition();
    Tpatient patient;
    // The name in the lookup field is passed on, and the date only while DOB is checked, else a
    // null QDate. An id of 0 refreshes nothing; otherwise an open list is refreshed with the new
    // patient selected when the filters find them.
    const int new_id =
        add_patient(workspace_, patient, Ink_Input_Panel_last_name->get_text().trimmed(), QString(),
                    CheckBox_dob->isChecked() ? DateTimePicker_dob->date() : QDate(), this);
    if (new_id != 0 && CheckBox_open_refresh->isChecked())
        refresh_patient_list(new_id);
}

void TPatients_panel::Button_edit_patientClick() {
    const int patient_id = selected_patient_id();
    if (patient_id == 0)
        return;
    Tpatient patient;
    QString reason;
    // The dialog gets the full record read from the server, not the few columns of the grid row.
    if (!patient.load_detail(workspace_.database(), patient_id, reason)) {
        report_failure(workspace_, reason);
        return;
    }
    if (edit_patient(workspace_, patient, this))
        refresh_patient_list(patient_id);
}

void TPatients_panel::Button_delete_patientClick() {
    const int row = current_row();
    if (row < 0) {
        show_information(QStringLiteral("Please select and open a patient file."));
        return;
    }
    Tpatient patient;
    patient.patient_id = patient_list().value(row, QStringLiteral("patient_id")).toInt();
    patient.last_name = row_text(row, "last_name");
    patient.first_name = row_text(row, "first_name");
    patient.file_id = row_text(row, "file_id");
    // The record is filled from the grid row before asking, but nothing reaches the server until
    // the user answers Yes; any other answer cancels.
    if (messages().ask(QStringLiteral("You will delete the patient: ") + row_name(row) +
                           QStringLiteral(".\r\nDo you want to continue?"),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    // Failures are logged as patient change failures; the list is looked up again either way, with
    // its first row selected.
    if (!patient.delete_from_database(workspace_.database(), reason))
        report_failure(workspace_, reason, log_type::patient_change_failure);
    show_patient_list();
}

void TPatients_panel::Button_patient_sharingClick() {
    const int patient_id = selected_patient_id();
    if (patient_id == 0)
        return;
    // selected_patient_id has just checked this row, so it is valid here.
    const int row = current_row();
    share_patient(
        workspace_, patient_id, patient_list().value(row, QStringLiteral("owner_user_id")).toInt(),
        patient_list().value(row, QStringLiteral("open_file")).toInt() > 0, row_name(row), this);
    // Refreshed after the dialog in every case, with the same patient selected again.
    refresh_patient_list(patient_id);
}

void TPatients_panel::Button_insuranceClick() {
    const int patient_id = selected_patient_id();
    if (patient_id == 0)
        return;
    const int row = current_row();
    show_insurance(workspace_, patient_id, row_text(row, "first_name"),
                   row_text(row, "middle_name"), row_text(row, "last_name"), this);
    // Only the summary is rebuilt, not the list: the insurance rows appear in the summary, and the
    // grid shows no insurance column.
    show_patient_summary(row);
}

void TPatients_panel::Button_advanced_searchClick() {
    show_advanced_search(workspace_, this);
}

} // namespace quillchart
