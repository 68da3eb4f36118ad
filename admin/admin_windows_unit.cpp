/*
 * Builds the administration dialogs and the table model they show server result sets in.
 * admin_grid_model holds a result_set and reads its cells by column name. make_admin_grid wraps
 * the model in a view whose current row the model paints bold in place of the selection highlight.
 * The login, user and transfer dialogs close through closing_buttons only after their check
 * passes. The permits dialog loads a login's flags on construction and reloads them after every
 * save. The code list editor reloads its grid after each add or delete. run_dialog hands out one
 * shared runner that decides how dialogs are run.
 */
#include "admin/admin_windows_unit.h"

#include "common/messages_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace quillchart {

// Each of categories 1, 2 and 3 gets a fixed colour; any other category gets a default-constructed
// QColor, which is invalid.
QColor log_category_colour(int category) {
    switch (category) {
    case 1:
        return QColor(0x9B, 0xEA, 0x9C);
    case 2:
        return without_permits_colour;
    case 3:
        return QColor(0xD2, 0xEC, 0xFF);
    default:
        return {};
    }
}

// The columns are fixed here and are matched to the result by name, so columnCount follows this
// list and not the result's own columns.
admin_grid_model::admin_grid_model(std::vector<column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

// The bold row is cleared inside the reset because a row index from the old result need not point
// at the same record in the new one.
void admin_grid_model::set_result(result_set result) {
    beginResetModel();
    result_ = std::move(result);
    bold_row_ = -1;
    endResetModel();
}

// Looks the column up by name on every call, so a column the result lacks, or a row outside the
// result, yields an invalid QVariant. For example, value(0, "code") on an empty result returns {}.
QVariant admin_grid_model::value(int row, const QString& name) const {
    const int column = result_.column_index(name);
    if (row < 0 || row >= result_.row_count() || column < 0)
        return {};
    return result_.value(row, column);
}

// Both the old and the new row are repainted, so the previous bold row goes back to normal. An
// index outside the rows, such as -1 after a reset, is skipped. Moving from row 2 to row 5
// repaints rows 2 and 5.
void admin_grid_model::set_bold_row(int row) {
    const int old = bold_row_;
    bold_row_ = row;
    for (int changed : {old, row})
        if (changed >= 0 && changed < rowCount())
            emit dataChanged(index(changed, 0), index(changed, columnCount() - 1), {Qt::FontRole});
}

int admin_grid_model::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent means a child level, which has no rows.
    return parent.isValid() ? 0 : result_.row_count();
}

int admin_grid_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant admin_grid_model::data(const QModelIndex& index, int role) const {
    // The row check keeps an index left over from a larger result from reaching the result_set.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant shown = value(index.row(), columns_[size_t(index.column())].name);
        // Date-times are shown as text in date_time_format; every other type is passed through
        // unchanged.
        if (shown.typeId() == QMetaType::QDateTime)
            return shown.toDateTime().toString(date_time_format);
        return shown;
    }
    case Qt::BackgroundRole:
        // A first column named login_name is always sky blue, ahead of the background callback;
        // otherwise the callback's colour is used only when it is valid.
        if (index.column() == 0 && columns_[0].name == QLatin1String("login_name"))
            return sky_blue_colour;
        if (background) {
            const QColor colour = background(*this, index.row());
            if (colour.isValid())
                return colour;
        }
        return {};
    case Qt::FontRole:
        // The current row is marked only by this bold font and the black text below, because
        // row_colour_delegate removes the selected state before painting.
        if (index.row() == bold_row_) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        return index.row() == bold_row_ ? QVariant(QColor(Qt::black)) : QVariant();
    default:
        return {};
    }
}

QVariant admin_grid_model::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers have text; the narrow vertical header sections stay blank.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= columnCount())
        return {};
    return columns_[size_t(section)].caption;
}

namespace {

// Paints a selected row like any other, on its own colour; the model shows it bold.
class row_colour_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Clearing both states stops the style from drawing the selection highlight and the focus
        // frame, so the row keeps its BackgroundRole colour.
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
};

} // namespace

// The view is owned by parent; the model is not taken over by it. Column widths come from each
// column's width field.
QTableView* make_admin_grid(admin_grid_model* model, QWidget* parent, const char* name) {
    auto* view = new QTableView(parent);
    // Parented to the view, so the delegate is destroyed with it.
    view->setItemDelegate(new row_colour_delegate(view));
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->setFixedWidth(14);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto apply_widths = [view, model] {
        for (int i = 0; i < model->columnCount(); ++i)
            view->setColumnWidth(i, model->columns()[size_t(i)].width);
    };
    apply_widths();
    // A model reset can bring the header back to default section sizes, so the widths are applied
    // again after every set_result.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, apply_widths);
    // setModel creates the selection model, so this connection has to come after it. The current
    // row drives the bold row, and -1 clears it.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model](const QModelIndex& current) {
                         model->set_bold_row(current.isValid() ? current.row() : -1);
                     });
    return view;
}

dialog_runner& run_dialog() {
    // A function-local static, so any assignment through the returned reference changes how every
    // later dialog is run. By default the dialog runs modally and its exec() result is returned.
    static dialog_runner runner = [](QDialog& dialog) { return dialog.exec(); };
    return runner;
}

namespace {

QLineEdit* line_edit(QWidget* parent, const char* name, int max_length, bool password = false) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(max_length);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* pushed = new QPushButton(caption, parent);
    pushed->setObjectName(QLatin1String(name));
    // Without auto-default a button does not become the Enter target when it gets focus; only
    // setDefault marks that target.
    pushed->setAutoDefault(false);
    return pushed;
}

// A dialog's closing buttons, on the right: accept_button closes the dialog when passes
// allows it, cancel_button rejects it.
QHBoxLayout* closing_buttons(QDialog* dialog, QPushButton* accept_button,
                             QPushButton* cancel_button, std::function<bool()> passes) {
    // The stretch comes first, so the two buttons sit on the right.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(accept_button);
    row->addWidget(cancel_button);
    // passes runs on every click, and the dialog is accepted only when it returns true. A refusal
    // leaves the dialog open with the fields as the check left them. Cancel rejects without any
    // check.
    QObject::connect(accept_button, &QPushButton::clicked, dialog,
                     [dialog, passes = std::move(passes)] {
                         if (passes())
                             dialog->accept();
                     });
    QObject::connect(cancel_button, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

void lock_sky_blue(QLineEdit* edit) {
    // Read-only and out of the focus chain, so the field cannot be edited or tabbed into; the
    // colour shows it is fixed.
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setStyleSheet(QStringLiteral("background-color: #87CEEB;"));
}

} // namespace

// Login window ---------------------------------------------------------------------------

TForm_login::TForm_login(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_login"));
    setWindowTitle(QStringLiteral("Add Login to Server"));
    auto* form = new QFormLayout(this);
    // The login name takes at most 16 characters and each password at most 20.
    Edit_login_name = line_edit(this, "Edit_login_name", 16);
    Edit_password = line_edit(this, "Edit_password", 20, true);
    Edit_confirm_password = line_edit(this, "Edit_confirm_password", 20, true);
    form->addRow(QStringLiteral("Login name"), Edit_login_name);
    form->addRow(QStringLiteral("Password"), Edit_password);
    form->addRow(QStringLiteral("Confirm Password"), Edit_confirm_password);
    Button_add = button(this, "Button_add", QStringLiteral("&Add"));
    Button_add->setDefault(true);
    Button_cancel = button(this, "Button_cancel", QStringLiteral("&Cancel"));
    form->addRow(closing_buttons(this, Button_add, Button_cancel, [this] { return check(); }));
}

// Reuses the add dialog: the login is preset and fixed, so check's non-empty login test is met by
// the preset text.
void TForm_login::for_password_change(const QString& login) {
    setWindowTitle(QStringLiteral("Change password."));
    Edit_login_name->setText(login);
    Edit_login_name->setEnabled(false);
    lock_sky_blue(Edit_login_name);
    Button_add->setText(QStringLiteral("&Save"));
}

// Trims the fields in place, so a caller reading them after accept gets the trimmed text.
// Passwords are trimmed as well, so spaces around a password are never kept.
bool TForm_login::check() {
    for (QLineEdit* edit : {Edit_login_name, Edit_password, Edit_confirm_password})
        edit->setText(edit->text().trimmed());
    if (Edit_login_name->text().isEmpty()) {
        show_information(QStringLiteral("Please enter en Login name."));
        return false;
    }
    // An empty password and two differing entries both get the same message.
    if (Edit_password->text().isEmpty() || Edit_password->text() != Edit_confirm_password->text()) {
        show_information(QStringLiteral("Password mis-match,\r\nPlease try again"));
        return false;
    }
    return true;
}

// User window ----------------------------------------------------------------------------

TForm_user::TForm_user(const QStringList& user_types, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_user"));
    setWindowTitle(QStringLiteral("Add User"));
    auto* form = new QFormLayout(this);
    Edit_login_name = line_edit(this, "Edit_login_name", 16);
    Edit_last_name = line_edit(this, "Edit_last_name", 20);
    Edit_first_name = line_edit(this, "Edit_first_name", 20);
    Edit_middle_name = line_edit(this, "Edit_middle_name", 20);
    ComboBox_user_type = new QComboBox(this);
    ComboBox_user_type->setObjectName(QStringLiteral("ComboBox_user_type"));
    // The list order gives the positions that user_type_position and user_type_at convert. Index
    // -1 leaves no type chosen until the user picks one.
    ComboBox_user_type->addItems(user_types);
    ComboBox_user_type->setCurrentIndex(-1);
    Edit_description = line_edit(this, "Edit_description", 150);
    Edit_description->setMinimumWidth(320);
    form->addRow(QStringLiteral("Login name"), Edit_login_name);
    form->addRow(QStringLiteral("Last Name"), Edit_last_name);
    form->addRow(QStringLiteral("First Name"), Edit_first_name);
    form->addRow(QStringLiteral("Middle Name"), Edit_middle_name);
    form->addRow(QStringLiteral("Type of User"), ComboBox_user_type);
    form->addRow(QStringLiteral("Description"), Edit_description);
    Button_add = button(this, "Button_add", QStringLiteral("&Add"));
    Button_add->setDefault(true);
    Button_cancel = button(this, "Button_cancel", QStringLiteral("&Cancel"));
    Button_clear = button(this, "Button_clear", QStringLiteral("C&lear"));
    auto* buttons = closing_buttons(this, Button_add, Button_cancel, [this] { return check(); });
    // Inserted at index 0, ahead of the stretch, so Clear sits on the left and the closing buttons
    // stay on the right.
    buttons->insertWidget(0, Button_clear);
    form->addRow(buttons);
    connect(Button_clear, &QPushButton::clicked, this, &TForm_user::clear_fields);
}

// editing_ keeps the login name through Clear. A login matching "sysadmin" in any case, such as
// "SysAdmin", also locks the description and the type, and clear_fields leaves both alone.
void TForm_user::for_edit(const TAdmin_user& user) {
    editing_ = true;
    editing_sysadmin_ = user.login_name.compare(QLatin1String("sysadmin"), Qt::CaseInsensitive) == 0;
    setWindowTitle(QStringLiteral("Edit User"));
    Button_add->setText(QStringLiteral("&Save"));
    Edit_login_name->setText(user.login_name);
    lock_sky_blue(Edit_login_name);
    Edit_last_name->setText(user.last_name);
    Edit_first_name->setText(user.first_name);
    Edit_middle_name->setText(user.middle_name);
    // A user kind outside the list gives position -1, which leaves the list empty until a type is
    // chosen.
    ComboBox_user_type->setCurrentIndex(user_type_position(user.user_type));
    Edit_description->setText(user.description);
    if (editing_sysadmin_) {
        lock_sky_blue(Edit_description);
        ComboBox_user_type->setEnabled(false);
    }
}

void TForm_user::clear_fields() {
    if (!editing_)
        Edit_login_name->clear();
    Edit_last_name->clear();
    Edit_first_name->clear();
    Edit_middle_name->clear();
    if (!editing_sysadmin_) {
        Edit_description->clear();
        ComboBox_user_type->setCurrentIndex(-1);
    }
}

// Trims the five text fields in place, then lets user_fields_refusal decide on the trimmed login
// and the list position; any refusal is shown and keeps the dialog open.
bool TForm_user::check() {
    for (QLineEdit* edit :
         {Edit_login_name, Edit_last_name, Edit_first_name, Edit_middle_name, Edit_description})
        edit->setText(edit->text().trimmed());
    const QString refusal =
        user_fields_refusal(Edit_login_name->text(), ComboBox_user_type->currentIndex());
    if (!refusal.isEmpty()) {
        show_information(refusal);
        return false;
    }
    return true;
}

// Trims again, so the result does not depend on check having run. user_type_at turns a position
// with no selection into 0. user_id and password in the record are left as they were.
void TForm_user::take(TAdmin_user& user) const {
    user.login_name = Edit_login_name->text().trimmed();
    user.last_name = Edit_last_name->text().trimmed();
    user.first_name = Edit_first_name->text().trimmed();
    user.middle_name = Edit_middle_name->text().trimmed();
    user.user_type = user_type_at(ComboBox_user_type->currentIndex());
    user.description = Edit_description->text().trimmed();
}

// Permits window -------------------------------------------------------------------------

namespace {

struct permit_box {
    const char* caption;
    const char* group;
};

// The order has to match permit_parameter_names and TPermits::flags index by index. Index 2,
// "Access to Quillchart", enables the boxes from index 3 on. A doubled "&&" shows a single
// ampersand in a Qt caption.
const std::array<permit_box, permit_count> permit_boxes = {{
    {"Process Administrator", "Permits in the Server"},
    {"Security Administrator", "Permits in the Server"},
    {"Access to Quillchart", "Permits in the Server"},
    {"Sysadmin", "Permits in the Server"},
    {"Read", "Patient File (Demographics)"},
    {"Add/Edit", "Patient File (Demographics)"},
    {"Delete", "Patient File (Demographics)"},
    {"Share", "Patient File (Demographics)"},
    {"Change Primary Dr.", "Patient File (Demographics)"},
    {"Add and Delete", "Day Sheets Template/Out Period"},
    {"Read", "Day Sheets && Appointments"},
    {"Add/Edit/Delete", "Day Sheets && Appointments"},
    {"Read", "Billing && Dx"},
    {"Add/Edit", "Billing && Dx"},
    {"Delete", "Billing && Dx"},
    {"Read", "Patient Vitals signs"},
    {"Add", "Patient Vitals signs"},
    {"Read", "Progress Notes"},
    {"Add", "Progress Notes"},
    {"Read", "Rx"},
    {"Add", "Rx"},
    {"Read", "Patients Documents"},
    {"Add/Edit", "Patients Documents"},
    {"Delete", "Patients Documents"},
    {"Add/Update/Remove", "Pharmacies List"},
    {"Add/Update/Remove", "Insurance Companies List"},
    {"Edit", "Transcriptions"},
    {"Search", "Advanced search"},
    {"Create", "Reports"},
}};

// The groups with a "Select All" button, and the rows (1-based) each covers.
struct select_group {
    const char* group;
    std::vector<int> rows;
};
// Rows are 1-based, so the Billing group's {13, 14, 15} is CheckBox[12] to CheckBox[14]: Read,
// Add/Edit and Delete.
const select_group select_groups[] = {
    {"Patient File (Demographics)", {5, 6, 7, 8}},
    {"Day Sheets && Appointments", {11, 12}},
    {"Billing && Dx", {13, 14, 15}},
    {"Patients Documents", {22, 23, 24}},
};

} // namespace

TForm_permits::TForm_permits(gateway_connection& database, const QString& login, QWidget* parent)
    : QDialog(parent), database_(database) {
    setObjectName(QStringLiteral("Form_permits"));
    setWindowTitle(QStringLiteral("Permission for Login: ") + login);
    // The login is set before load_permits runs at the end of the constructor.
    permits.login_name = login;
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    std::vector<std::pair<QString, QGroupBox*>> groups;
    // Creates a group box the first time its caption is asked for, so groups take their grid
    // places in the order of first appearance.
    auto group_of = [&](const QString& caption) -> QGroupBox* {
        for (auto& [name, box] : groups)
            if (name == caption)
                return box;
        auto* box = new QGroupBox(caption, this);
        box->setLayout(new QVBoxLayout);
        // For example, index 5 ("Patient Vitals signs") goes to row (5 - 1) / 3 = 1 and column 1 +
        // (5 - 1) % 3 = 2.
        const int index = int(groups.size());
        // The server group spans the first column; the others fill three columns.
        if (index == 0)
            grid->addWidget(box, 0, 0, 4, 1);
        else
            grid->addWidget(box, (index - 1) / 3, 1 + (index - 1) % 3);
        groups.emplace_back(caption, box);
        return box;
    };
    for (int i = 0; i < permit_count; ++i) {
        const permit_box& entry = permit_boxes[size_t(i)];
        QString caption = QString::fromLatin1(entry.caption);
        auto* check = new QCheckBox(caption, this);
        // Each box is named after its permit parameter.
        check->setObjectName(QStringLiteral("CheckBox_") +
                             QLatin1String(permit_parameter_names[size_t(i)]));
        group_of(QString::fromLatin1(entry.group))
            ->layout()
            ->addWidget(check);
        CheckBox[size_t(i)] = check;
        // The note follows the Sysadmin box, the last of the server group.
        if (i == 3) {
            auto* note = new QPlainTextEdit(this);
            note->setObjectName(QStringLiteral("Memo_note"));
            note->setReadOnly(true);
            note->setStyleSheet(QStringLiteral("background-color: #FFF8DC;"));
            note->setPlainText(QStringLiteral(
                "For administrators select the four permits of this group. For any other user "
                "select only \"Access to Quillchart\" together with the permits below."));
            note->setMaximumHeight(110);
            group_of(QString::fromLatin1(entry.group))->layout()->addWidget(note);
        }
    }
    for (const select_group& selection : select_groups) {
        auto* toggle = new QPushButton(QStringLiteral("Select All"), this);
        // The size is read before push_back, so the buttons are numbered 1 to 4 in select_groups
        // order.
        toggle->setObjectName(QStringLiteral("Button_select_group_%1").arg(group_buttons.size() + 1));
        // "tag" holds the toggle's state: 0 means the next click selects the group's rows, 1 means
        // it unselects them.
        toggle->setProperty("tag", 0);
        group_of(QString::fromLatin1(selection.group))->layout()->addWidget(toggle);
        group_buttons.push_back(toggle);
        const std::vector<int> rows = selection.rows;
        // Each click flips the tag and the caption. The tag follows only this button's own clicks,
        // so boxes changed by hand or by Select All leave its caption as it was.
        connect(toggle, &QPushButton::clicked, this, [this, toggle, rows] {
            const bool select = toggle->property("tag").toInt() == 0;
            for (int row : rows)
                CheckBox[size_t(row - 1)]->setChecked(select);
            toggle->setProperty("tag", select ? 1 : 0);
            toggle->setText(select ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
        });
    }
    auto* buttons = new QHBoxLayout;
    Button_select_all = button(this, "Button_select_all", QStringLiteral("Select All"));
    Button_unselect_all = button(this, "Button_unselect_all", QStringLiteral("&Unselect All"));
    Button_save = button(this, "Button_save", QStringLiteral("&Save"));
    Button_close = button(this, "Button_close", QStringLiteral("&Close"));
    buttons->addWidget(Button_select_all);
    buttons->addWidget(Button_unselect_all);
    buttons->addStretch();
    buttons->addWidget(Button_save);
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);
    // Starts at index 4, so the four server permits never change with Select All or Unselect All.
    auto select_rows = [this](bool checked) {
        for (int i = 4; i < permit_count; ++i)
            CheckBox[size_t(i)]->setChecked(checked);
    };
    connect(Button_select_all, &QPushButton::clicked, this, [select_rows] { select_rows(true); });
    connect(Button_unselect_all, &QPushButton::clicked, this, [select_rows] { select_rows(false); });
    connect(Button_save, &QPushButton::clicked, this, &TForm_permits::save);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    // Every change of "Access to Quillchart" runs apply_access_state again.
    connect(CheckBox[2], &QCheckBox::toggled, this, &TForm_permits::apply_access_state);

    QString reason;
    // A failed load is only reported; the boxes then show whatever flags load_permits left.
    if (!permits.load_permits(database_, reason))
        show_information(reason);
    show_permits();
    // Runs after show_permits so the enabled state follows the loaded access flag.
    apply_access_state();
}

void TForm_permits::show_permits() {
    for (int i = 0; i < permit_count; ++i)
        CheckBox[size_t(i)]->setChecked(permits.flags[size_t(i)]);
}

void TForm_permits::take_permits() {
    for (int i = 0; i < permit_count; ++i)
        permits.flags[size_t(i)] = CheckBox[size_t(i)]->isChecked();
}

// Only indices 0 to 2 stay enabled without access. A disabled box keeps its checked state, and
// take_permits still saves it.
void TForm_permits::apply_access_state() {
    const bool access = CheckBox[2]->isChecked();
    for (int i = 3; i < permit_count; ++i)
        CheckBox[size_t(i)]->setEnabled(access);
    for (QPushButton* toggle : group_buttons)
        toggle->setEnabled(access);
}

// The reload runs whether or not the save succeeded, so the boxes show what the server holds. When
// the reload changes the access box, its toggled signal applies the enabled state again.
void TForm_permits::save() {
    take_permits();
    QString reason;
    if (!permits.save_permits(database_, reason))
        show_information(reason);
    if (!permits.load_permits(database_, reason))
        show_information(reason);
    show_permits();
}

// Code list editor -----------------------------------------------------------------------

TForm_static_data_editor::TForm_static_data_editor(gateway_connection& database, int kind,
                                                   QWidget* parent)
    : QDialog(parent), database_(database), kind_(kind) {
    setObjectName(QStringLiteral("Form_static_data_editor"));
    setWindowTitle(QStringLiteral("Code List"));
    resize(680, 520);
    // Columns, by result name: code at 79 pixels wide and description at 513.
    model = new admin_grid_model({{QStringLiteral("code"), QStringLiteral("Code"), 79},
                                  {QStringLiteral("description"), QStringLiteral("Description"), 513}},
                                 this);
    auto* layout = new QVBoxLayout(this);
    DBGrid_codes = make_admin_grid(model, this, "DBGrid_codes");
    layout->addWidget(DBGrid_codes);
    auto* add_box = new QGroupBox(QStringLiteral("Add new Code"), this);
    auto* add_layout = new QHBoxLayout(add_box);
    Edit_code = line_edit(add_box, "Edit_code", 10);
    Edit_code->setMaximumWidth(90);
    Edit_description = line_edit(add_box, "Edit_description", 255);
    add_layout->addWidget(Edit_code);
    add_layout->addWidget(Edit_description);
    layout->addWidget(add_box);
    auto* buttons = new QHBoxLayout;
    Button_add = button(this, "Button_add", QStringLiteral("Add"));
    Button_delete = button(this, "Button_delete", QStringLiteral("Delete"));
    Button_refresh = button(this, "Button_refresh", QStringLiteral("Refresh"));
    Button_close = button(this, "Button_close", QStringLiteral("Close"));
    for (QPushButton* pushed : {Button_add, Button_delete, Button_refresh})
        buttons->addWidget(pushed);
    buttons->addStretch();
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);
    // Kinds 1 to 3 get their own titles; kind 3 also lowers the limits to 5 and 50 characters. Any
    // other kind keeps "Code List".
    switch (kind) {
    case 1:
        setWindowTitle(QStringLiteral("Procedure Code"));
        break;
    case 2:
        setWindowTitle(QStringLiteral("HCPCS Code"));
        break;
    case 3:
        setWindowTitle(QStringLiteral("ICD9 Code"));
        Edit_code->setMaxLength(5);
        Edit_description->setMaxLength(50);
        break;
    default:
        break;
    }
    connect(Button_add, &QPushButton::clicked, this, &TForm_static_data_editor::add_code);
    connect(Button_delete, &QPushButton::clicked, this, &TForm_static_data_editor::delete_code);
    connect(Button_refresh, &QPushButton::clicked, this, &TForm_static_data_editor::refresh);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    // A double-click copies the row into the add fields; it does not change the stored code.
    connect(DBGrid_codes, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        Edit_code->setText(model->value(index.row(), QStringLiteral("code")).toString());
        Edit_description->setText(model->value(index.row(), QStringLiteral("description")).toString());
    });
    refresh();
}

// On failure the grid keeps the rows it had before.
void TForm_static_data_editor::refresh() {
    result_set rows;
    QString reason;
    if (!database_.open_query(sp_static_data_code_select_list_call(kind_), rows,
                              QStringLiteral("Unable to show information.\r\nReason: "), reason)) {
        show_information(reason);
        return;
    }
    model->set_result(std::move(rows));
}

// Only an empty code is refused before the server is called; the description may be empty. refused
// separates a server refusal, shown as information, from a failure, shown as an error.
void TForm_static_data_editor::add_code() {
    Edit_code->setText(Edit_code->text().trimmed());
    Edit_description->setText(Edit_description->text().trimmed());
    if (Edit_code->text().isEmpty()) {
        show_information(QStringLiteral("Invalid code."));
        return;
    }
    QString reason;
    bool refused = false;
    if (!add_static_code(database_, kind_, Edit_code->text(), Edit_description->text(), reason,
                         refused)) {
        if (refused)
            show_information(reason);
        else
            show_error(reason);
        return;
    }
    // The search uses the upper-cased code, so "abc" looks for "ABC". The fields are cleared only
    // when a matching row is found; otherwise they keep their text.
    const QString code = Edit_code->text().toUpper();
    refresh();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->value(row, QStringLiteral("code")).toString() == code) {
            DBGrid_codes->selectRow(row);
            Edit_code->clear();
            Edit_description->clear();
            break;
        }
}

// Does nothing without a current row, and asks before deleting. The list is refreshed even after a
// failed delete.
void TForm_static_data_editor::delete_code() {
    const QModelIndex current = DBGrid_codes->currentIndex();
    if (!current.isValid())
        return;
    if (messages().ask(QStringLiteral("Do you want to delete the selected Code?"),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    if (!database_.execute_query(
            sp_static_data_code_del_call(kind_,
                                         model->value(current.row(), QStringLiteral("code")).toString()),
            QStringLiteral("Unable to delete code.\r\nReason: "), reason))
        show_error(reason);
    refresh();
}

// Transfer of patients -------------------------------------------------------------------

TForm_tranfer_patients::TForm_tranfer_patients(gateway_connection& database,
                                               admin_grid_model* users, int source_row,
                                               QWidget* parent)
    : QDialog(parent), database_(database), users_(users), source_row_(source_row) {
    setObjectName(QStringLiteral("Form_tranfer_patients"));
    setWindowTitle(QStringLiteral("Transfer Patients of user: ") +
                   users->value(source_row, QStringLiteral("login_name")).toString());
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Select the new user to transfer the patients"), this);
    label->setObjectName(QStringLiteral("Label_select"));
    layout->addWidget(label);
    DBGrid_users = make_admin_grid(users, this, "DBGrid_users");
    // Hides the description column in this view only.
    for (int i = 0; i < users->columnCount(); ++i)
        DBGrid_users->setColumnHidden(i, users->columns()[size_t(i)].name ==
                                             QLatin1String("description"));
    layout->addWidget(DBGrid_users);
    Button_transfer = button(this, "Button_transfer", QStringLiteral("Tranfer Now"));
    Button_cancel = button(this, "Button_cancel", QStringLiteral("Cancel"));
    // transfer_now serves as the check, so the dialog closes only after a successful transfer.
    layout->addLayout(
        closing_buttons(this, Button_transfer, Button_cancel, [this] { return transfer_now(); }));
}

bool TForm_tranfer_patients::transfer_now() {
    const QModelIndex current = DBGrid_users->currentIndex();
    const int target_row = current.isValid() ? current.row() : -1;
    // The target must be a current row other than the source row.
    if (target_row < 0 || target_row == source_row_) {
        show_information(QStringLiteral("Please select a diferent user."));
        return false;
    }
    // Only a target whose user_type is 2 is accepted.
    if (users_->value(target_row, QStringLiteral("user_type")).toInt() != 2) {
        show_information(QStringLiteral("User must be part of the Medical Staff."));
        return false;
    }
    const QString source = users_->value(source_row_, QStringLiteral("login_name")).toString();
    const QString target = users_->value(target_row, QStringLiteral("login_name")).toString();
    if (messages().ask(QStringLiteral("Do you want to transfer all the patients from user: ") +
                           source + QStringLiteral(" to user: ") + target,
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!transfer_patients(database_, users_->value(source_row_, QStringLiteral("user_id")).toInt(),
                           users_->value(target_row, QStringLiteral("user_id")).toInt(), reason)) {
        // Server messages that contain "command denied" or "permission denied" are replaced by one
        // fixed message; any other reason is shown as it came.
        if (reason.contains(QLatin1String("command denied")) ||
            reason.contains(QLatin1String("permission denied")))
            show_information(QStringLiteral("You do not have permission for this option."));
        else
            show_information(reason);
        return false;
    }
    show_information(QStringLiteral("Transfered patients successfully"));
    return true;
}

} // namespace quillchart
