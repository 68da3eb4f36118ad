// The designer's list of the designs in the database.
#include "formstudio/Form_forms_unit.h"

#include "common/messages_unit.h"
#include "forms/form_calls_unit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QVBoxLayout>

namespace quillchart::formstudio {

namespace {

// Inactive designs are painted in this light orange.
const QColor inactive_colour(0xF2, 0xC9, 0x77);

// 2 and 102 are what activation_toggled gives for 1 and 101; rows with these statuses get
// inactive_colour as background.
bool inactive(int status) {
    return status == 2 || status == 102;
}

} // namespace

// Example: a chosen design with status 101 becomes 102 and is painted as inactive after the
// refresh; an unknown status such as 5 yields 0, which set_status refuses without calling the
// database.
int activation_toggled(int status) {
    switch (status) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 101:
        return 102;
    case 102:
        return 101;
    default:
        return 0;
    }
}

// Flips only the hand-out half and keeps the activation half: 2 becomes 102 and 102 becomes 2, so
// an inactive design stays inactive.
int hand_out_toggled(int status) {
    switch (status) {
    case 1:
        return 101;
    case 101:
        return 1;
    case 2:
        return 102;
    case 102:
        return 2;
    default:
        return 0;
    }
}

TForm_forms::TForm_forms(gateway_connection& database, QWidget* parent)
    : QDialog(parent), database_(database) {
    setObjectName(QStringLiteral("Form_forms"));
    setWindowTitle(QStringLiteral("Forms"));
    // One column only; each row's item also carries the design's id and status as item data.
    Grid_forms = new QTableWidget(0, 1, this);
    Grid_forms->setObjectName(QStringLiteral("Grid_forms"));
    Grid_forms->setHorizontalHeaderLabels({QStringLiteral("Name")});
    Grid_forms->horizontalHeader()->setStretchLastSection(true);
    Grid_forms->verticalHeader()->hide();
    // Single whole-row selection and no editing: the current row alone decides which design every
    // button works on.
    Grid_forms->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_forms->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_forms->setEditTriggers(QAbstractItemView::NoEditTriggers);

    Label_inactive = new QLabel(QStringLiteral("Form not active"), this);
    Label_inactive->setObjectName(QStringLiteral("Label_inactive"));
    Label_inactive->setAutoFillBackground(true);
    QPalette legend = Label_inactive->palette();
    legend.setColor(QPalette::Window, inactive_colour);
    legend.setColor(QPalette::WindowText, Qt::black);
    Label_inactive->setPalette(legend);
    Label_inactive->setContentsMargins(6, 2, 6, 2);

    // With auto-default off, none of these buttons becomes the dialog's default button when it
    // takes focus.
    auto button = [this](const char* name, const QString& caption) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        return made;
    };
    Button_set_name = button("Button_set_name", QStringLiteral("Set Name"));
    Button_activate = button("Button_activate", QStringLiteral("Activate/De-activate"));
    Button_hand_out = button("Button_hand_out", QStringLiteral("Hand Out"));
    Button_delete = button("Button_delete", QStringLiteral("Delete"));
    Button_open = button("Button_open", QStringLiteral("Open"));
    Button_close = button("Button_close", QStringLiteral("Close"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* each : {Button_set_name, Button_activate, Button_hand_out, Button_delete})
        buttons->addWidget(each);
    buttons->addStretch();
    buttons->addWidget(Button_open);
    buttons->addWidget(Button_close);
    auto* left = new QVBoxLayout;
    left->addWidget(Grid_forms);
    left->addWidget(Label_inactive, 0, Qt::AlignLeft);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(460, 420);

    // Does nothing without a chosen design; the input box starts with the current name, and
    // cancelling leaves everything as it is.
    connect(Button_set_name, &QPushButton::clicked, this, [this] {
        if (chosen_form_id() == 0)
            return;
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Form Name."),
                                                   QStringLiteral("New Name (upto 100 char)"),
                                                   QLineEdit::Normal, chosen_form_name(), &ok);
        if (ok)
            set_name(name);
    });
    connect(Button_activate, &QPushButton::clicked, this, &TForm_forms::toggle_active);
    connect(Button_hand_out, &QPushButton::clicked, this, &TForm_forms::toggle_hand_out);
    connect(Button_delete, &QPushButton::clicked, this, &TForm_forms::delete_form);
    // Shared by Open and a double-click: the id is stored before accept() so form_to_open()
    // reports it after exec() returns; with no row chosen the dialog stays open.
    const auto open = [this] {
        if (chosen_form_id() == 0)
            return;
        form_to_open_ = chosen_form_id();
        accept();
    };
    connect(Button_open, &QPushButton::clicked, this, open);
    connect(Grid_forms, &QTableWidget::cellDoubleClicked, this, open);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::reject);
}

// The grid is cleared only after the query succeeds, so on failure the old rows stay and reason
// holds the database's message.
bool TForm_forms::refresh(QString& reason) {
    // Read before the rows are replaced, since clearing the grid loses the current row.
    const int keep = chosen_form_id();
    result_set rows;
    if (!database_.open_query(forms::sp_form_select_designs_call(), rows, QString(), reason))
        return false;
    // Setting the count to 0 first drops every old item, so no row keeps a previous design's id or
    // status.
    Grid_forms->setRowCount(0);
    Grid_forms->setRowCount(int(rows.row_count()));
    for (int row = 0; row < int(rows.row_count()); ++row) {
        const int status = rows.value(row, QStringLiteral("form_status")).toInt();
        auto* item = new QTableWidgetItem(rows.value(row, QStringLiteral("form_name")).toString());
        // UserRole holds form_id and UserRole + 1 the status; chosen_form_id and
        // chosen_form_status read these same roles.
        item->setData(Qt::UserRole, rows.value(row, QStringLiteral("form_id")).toInt());
        item->setData(Qt::UserRole + 1, status);
        if (inactive(status))
            item->setBackground(inactive_colour);
        Grid_forms->setItem(row, 0, item);
    }
    // If the previous design is gone, or none was chosen, the first row is selected instead; an
    // empty result leaves nothing chosen.
    if (!choose(keep) && Grid_forms->rowCount() > 0)
        Grid_forms->selectRow(0);
    return true;
}

// currentRow() is -1 with no current cell, where item() gives null and the id is 0; every button
// handler treats 0 as no design.
int TForm_forms::chosen_form_id() const {
    const QTableWidgetItem* item = Grid_forms->item(Grid_forms->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

QString TForm_forms::chosen_form_name() const {
    const QTableWidgetItem* item = Grid_forms->item(Grid_forms->currentRow(), 0);
    return item ? item->text() : QString();
}

int TForm_forms::chosen_form_status() const {
    const QTableWidgetItem* item = Grid_forms->item(Grid_forms->currentRow(), 0);
    return item ? item->data(Qt::UserRole + 1).toInt() : 0;
}

// An id of 0 never matches, so choose(0) returns false; the current cell is set as well as the
// selection because the chosen_form_* methods read currentRow().
bool TForm_forms::choose(int form_id) {
    for (int row = 0; row < Grid_forms->rowCount(); ++row)
        if (form_id != 0 && Grid_forms->item(row, 0)->data(Qt::UserRole).toInt() == form_id) {
            Grid_forms->selectRow(row);
            Grid_forms->setCurrentCell(row, 0);
            return true;
        }
    return false;
}

// Permission refusals get a fixed message in place of the database text; any other reason is shown
// as given.
void TForm_forms::report(const QString& reason) {
    show_error(is_permission_refusal(reason)
                   ? QStringLiteral("You do not have permission for this option.")
                   : reason);
}

// Trims the name, refuses empty or over-long names with a warning, stores it, then reloads so the
// grid shows the new name while refresh keeps the same design chosen.
bool TForm_forms::set_name(const QString& new_name) {
    const int id = chosen_form_id();
    if (id == 0)
        return false;
    const QString name = new_name.trimmed();
    if (name.isEmpty()) {
        show_warning(QStringLiteral("Please enter a form name."));
        return false;
    }
    // The length is counted after trimming, so "  name  " counts as 4 characters; exactly
    // max_form_name_length passes.
    if (name.size() > max_form_name_length) {
        show_warning(
            QStringLiteral("The name is longer than %1 characters.").arg(max_form_name_length));
        return false;
    }
    QString reason;
    if (!database_.run_procedure(forms::sp_form_set_name_call(id, name), QString(), reason)) {
        report(QStringLiteral("Unable to set the new name.\r\nReason: ") + reason);
        return false;
    }
    // The new name is already stored when a failed reload is reported, so false here does not mean
    // the rename was left undone.
    if (!refresh(reason)) {
        report(QStringLiteral("Unable to refresh the information.\r\nReason: \r\n") + reason);
        return false;
    }
    return true;
}

// Callers have already checked that a design is chosen; a 0 from the toggle functions stops here
// before the database is called.
bool TForm_forms::set_status(int new_status) {
    if (new_status == 0) {
        show_warning(QStringLiteral("Invalid status."));
        return false;
    }
    QString reason;
    if (!database_.run_procedure(forms::sp_form_set_status_call(chosen_form_id(), new_status),
                                 QString(), reason)) {
        report(QStringLiteral("Unable to set the new status.\r\nReason: ") + reason);
        return false;
    }
    if (!refresh(reason)) {
        report(QStringLiteral("Unable to refresh the information.\r\nReason: \r\n") + reason);
        return false;
    }
    return true;
}

bool TForm_forms::toggle_active() {
    // The id check comes first so that, with nothing chosen, no "Invalid status." warning appears.
    return chosen_form_id() != 0 && set_status(activation_toggled(chosen_form_status()));
}

bool TForm_forms::toggle_hand_out() {
    return chosen_form_id() != 0 && set_status(hand_out_toggled(chosen_form_status()));
}

// Asks with the design's name, calls the delete procedure only on yes, then reloads; the deleted
// id no longer matches, so refresh falls back to the first row.
bool TForm_forms::delete_form() {
    const int id = chosen_form_id();
    if (id == 0)
        return false;
    if (messages().ask(QStringLiteral("Do you want to delete the form ") + chosen_form_name() +
                           QStringLiteral("."),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!database_.run_procedure(forms::sp_form_delete_form_call(id), QString(), reason)) {
        report(QStringLiteral("Unable to delete the form.\r\nReason: ") + reason);
        return false;
    }
    if (!refresh(reason)) {
        report(QStringLiteral("Unable to refresh the information.\r\nReason: \r\n") + reason);
        return false;
    }
    return true;
}

} // namespace quillchart::formstudio
