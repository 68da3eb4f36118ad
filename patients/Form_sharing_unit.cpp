/*
 * Builds and runs the patient-sharing dialog: two read-only grids with the same columns, the left
 * for doctors who already share the patient and the right for doctors who could be added, with
 * arrow buttons between them and a check box for the open file. share_patient constructs the
 * dialog, calls open_lists to fill both grids, then runs it modally. Each arrow click goes through
 * add or remove, which call the list operations on the workspace's database and report any
 * failure. After a successful change only the sharing grid is reread; the candidate grid is read
 * once, in open_lists.
 */
#include "patients/Form_sharing_unit.h"

#include "common/messages_unit.h"
#include "patients/patient_lists_unit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Whole-row, single selection with no editing, so the grid's current index names exactly one row
// of the model's result set.
QTableView* doctor_grid(QWidget* parent, const char* name, result_grid_model* model) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setModel(model);
    return grid;
}

// With autoDefault off, pressing Enter in the dialog does not fire an arrow button that merely has
// focus.
QPushButton* arrow(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QLatin1String(caption), parent);
    push->setObjectName(QLatin1String(name));
    push->setAutoDefault(false);
    push->setFixedWidth(48);
    return push;
}

// Gives -1 when there is no current index, such as an empty grid; the click handlers treat any
// negative row as "nothing selected".
int current_row(const QTableView* grid) {
    const QModelIndex index = grid->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// Both models use these three columns; the ids read by name in add and remove ("user_id",
// "doctor_id") are not among them.
const std::vector<grid_column> doctor_columns = {
    {"last_name", "Last Name"}, {"first_name", "First Name"}, {"middle_name", "Middle Name"}};

} // namespace

// The patient and primary doctor ids stay fixed for the dialog's life and go into every database
// call it makes.
TForm_sharing::TForm_sharing(patient_workspace& workspace, int patient_id, int primary_doctor_id,
                             bool open_file, const QString& patient_name, QWidget* parent)
    : QDialog(parent), workspace_(workspace), patient_id_(patient_id),
      primary_doctor_id_(primary_doctor_id) {
    setObjectName(QStringLiteral("Form_sharing"));
    setWindowTitle(QStringLiteral("Sharing Patient") + QLatin1Char(' ') + patient_name);
    resize(820, 420);
    // Both models are children of the dialog, so they are destroyed with it.
    sharing_model_ = new result_grid_model(doctor_columns, this);
    doctors_model_ = new result_grid_model(doctor_columns, this);

    auto* layout = new QGridLayout(this);
    // Grid column 0 holds the sharing list, column 1 the arrows and column 2 the candidates; the
    // check box and Close rows span all three.
    layout->addWidget(new QLabel(QStringLiteral("Doctors with access to this Patient"), this), 0,
                      0);
    layout->addWidget(new QLabel(QStringLiteral("Registred Doctors"), this), 0, 2);
    Grid_sharing = doctor_grid(this, "Grid_sharing", sharing_model_);
    Grid_doctors = doctor_grid(this, "Grid_doctors", doctors_model_);
    layout->addWidget(Grid_sharing, 1, 0);
    layout->addWidget(Grid_doctors, 1, 2);
    auto* arrows = new QVBoxLayout;
    // "<" moves a doctor toward the left (sharing) grid and ">" moves one out of it, matching
    // where the grids are placed.
    Button_add_one = arrow(this, "Button_add_one", "<");
    Button_add_all = arrow(this, "Button_add_all", "<<");
    Button_remove_one = arrow(this, "Button_remove_one", ">");
    Button_remove_all = arrow(this, "Button_remove_all", ">>");
    arrows->addStretch();
    for (QPushButton* push : {Button_add_one, Button_add_all, Button_remove_one, Button_remove_all})
        arrows->addWidget(push);
    arrows->addStretch();
    layout->addLayout(arrows, 1, 1);
    CheckBox_open_file = new QCheckBox(
        QStringLiteral("Share this Patient with all current and future doctors"), this);
    CheckBox_open_file->setObjectName(QStringLiteral("CheckBox_open_file"));
    // setChecked does not emit clicked, so setting the starting state here makes no database call.
    CheckBox_open_file->setChecked(open_file);
    layout->addWidget(CheckBox_open_file, 2, 0, 1, 3);
    Button_close = new QPushButton(QStringLiteral("Close"), this);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    Button_close->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button_close);
    layout->addLayout(bottom, 3, 0, 1, 3);

    connect(Button_add_one, &QPushButton::clicked, this, [this] { Button_add_oneClick(); });
    connect(Button_add_all, &QPushButton::clicked, this, [this] { Button_add_allClick(); });
    connect(Button_remove_one, &QPushButton::clicked, this, [this] { Button_remove_oneClick(); });
    connect(Button_remove_all, &QPushButton::clicked, this, [this] { Button_remove_allClick(); });
    // Connected to clicked rather than toggled, so the programmatic revert in
    // CheckBox_open_fileClick does not fire the handler again.
    connect(CheckBox_open_file, &QCheckBox::clicked, this,
            [this](bool checked) { CheckBox_open_fileClick(checked); });
    // Close only accepts; every change has already been stored by its own click, so nothing is
    // saved when the dialog closes.
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
}

const result_set& TForm_sharing::sharing() const {
    return sharing_model_->result();
}

const result_set& TForm_sharing::doctors() const {
    return doctors_model_->result();
}

// A failed read is reported, and the model still takes whatever rows the call left. Selecting row
// 0 gives the grid a current row, so "remove one" works without a click first.
void TForm_sharing::read_sharing() {
    result_set rows;
    QString reason;
    if (!read_sharing_list(workspace_.database(), patient_id_, rows, reason))
        report_failure(workspace_, reason);
    sharing_model_->set_result(std::move(rows));
    if (!sharing().empty())
        Grid_sharing->selectRow(0);
}

// The candidate list is read only here; adding a doctor does not take them out of the right grid.
void TForm_sharing::open_lists() {
    read_sharing();
    result_set rows;
    QString reason;
    if (!read_doctors_to_share(workspace_.database(), primary_doctor_id_, rows, reason))
        report_failure(workspace_, reason);
    doctors_model_->set_result(std::move(rows));
    if (!doctors().empty())
        Grid_doctors->selectRow(0);
}

// The row indexes the candidate grid; the doctor's id comes from its "user_id" column.
bool TForm_sharing::add(int row) {
    QString reason;
    if (!add_doctor_to_sharing(workspace_.database(), patient_id_,
                               doctors().value(row, QStringLiteral("user_id")).toInt(), reason)) {
        report_failure(workspace_, reason);
        return false;
    }
    return true;
}

// Takes an id rather than a row, because Button_remove_allClick walks a copy of the list while the
// model is being replaced.
bool TForm_sharing::remove(int doctor_id) {
    QString reason;
    if (!remove_doctor_from_sharing(workspace_.database(), patient_id_, doctor_id, reason)) {
        report_failure(workspace_, reason);
        return false;
    }
    return true;
}

void TForm_sharing::Button_add_oneClick() {
    const int row = current_row(Grid_doctors);
    if (row < 0) {
        show_information(QStringLiteral("Please select a Doctor."));
        return;
    }
    if (add(row))
        read_sharing();
}

// Adds the candidates in grid order and rereads after each one. On the first failure it stops, so
// only one error is shown and the doctors already added stay shared. With three candidates where
// the second fails: the first is added, the grid is reread once, the error appears and the third
// is never tried.
void TForm_sharing::Button_add_allClick() {
    if (doctors().empty()) {
        show_information(QStringLiteral("Please select a Doctor."));
        return;
    }
    for (int row = 0; row < doctors().row_count(); ++row) {
        if (!add(row))
            break;
        read_sharing();
    }
}

void TForm_sharing::Button_remove_oneClick() {
    const int row = current_row(Grid_sharing);
    if (row < 0) {
        show_information(QStringLiteral("Please select a Doctor."));
        return;
    }
    if (remove(sharing().value(row, QStringLiteral("doctor_id")).toInt()))
        read_sharing();
}

// An empty sharing list gets the same "select" message as the single-remove button.
void TForm_sharing::Button_remove_allClick() {
    if (sharing().empty()) {
        show_information(QStringLiteral("Please select a Doctor."));
        return;
    }
    // This copies the list, because read_sharing replaces the model's result after each removal.
    // With rows A, B, C, removing A and rereading gives B, C; walking the live list would then go
    // to row 1 and skip B.
    const result_set shared = sharing();
    for (int row = 0; row < shared.row_count(); ++row) {
        if (!remove(shared.value(row, QStringLiteral("doctor_id")).toInt()))
            break;
        read_sharing();
    }
}

// On success the box keeps the user's new state. On failure it goes back to the state before the
// click, and then the reason is shown.
void TForm_sharing::CheckBox_open_fileClick(bool checked) {
    QString reason;
    if (set_open_file(workspace_.database(), patient_id_, checked, reason))
        return;
    CheckBox_open_file->setChecked(!checked);
    report_failure(workspace_, reason);
}

// Runs the dialog modally and returns when it closes; there is no result, since each change was
// stored as it was made.
void share_patient(patient_workspace& workspace, int patient_id, int primary_doctor_id,
                   bool open_file, const QString& patient_name, QWidget* parent) {
    TForm_sharing window(workspace, patient_id, primary_doctor_id, open_file, patient_name, parent);
    window.open_lists();
    window.exec();
}

} // namespace quillchart
