/*
 * Builds the administration tab widget and its actions. There are four tabs: server logins and
 * application users, the audit log filtered by user and day, the audit log filtered by file id,
 * and the date/time formats plus the tool launchers. Each grid is an admin_grid_model filled from
 * a stored-procedure result set through the shared gateway_connection. Each edit runs a modal
 * dialog, calls a TAdmin_user operation, and then reloads the affected lists while keeping the
 * current row. The constructor must finish its widget setup before it loads the user types, the
 * log user list and both account lists.
 */
#include "admin/admin_pages_unit.h"
#include "formstudio/studio_start_unit.h"
#include "letters/template_category_manager_unit.h"
#include "letters/template_manager_unit.h"
#include "patients/patient_lists_unit.h"

#include "common/datamodule_unit.h"
#include "common/messages_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Each button gets an object name so it can be looked up by name like the other named widgets; the
// caller's parent owns it.
QPushButton* page_button(QWidget* parent, const char* name, const QString& caption) {
    auto* pushed = new QPushButton(caption, parent);
    pushed->setObjectName(QLatin1String(name));
    return pushed;
}

// The combo box index of this list is what gets stored in cfg.ShortDateFormat, so each entry's
// position is part of the saved setting. Reordering or inserting entries changes what an existing
// stored index selects.
const QStringList date_formats = {"M/d/yyyy",   "M/d/yy",     "MM/dd/yy",   "MM/dd/yyyy",
                                  "yy/MM/dd",   "yyyy/MM/dd", "yy/M/d",     "yyyy/M/d",
                                  "yyyy-MM-dd", "yyyy-dd-MM", "dd-MM-yyyy", "MM-dd-yyyy",
                                  "dd-MMM-yy",  "dd-MMM-yyyy"};
// The same index-as-setting rule applies here, through cfg.ShortTimeFormat.
const QStringList time_formats = {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"};

// Both log grids use these columns. Each call builds a fresh vector, so the two models never share
// column state. The last number of each entry is the column width.
std::vector<admin_grid_model::column> log_columns() {
    return {{QStringLiteral("log_date_time"), QStringLiteral("Date Time"), 140},
            {QStringLiteral("login_name"), QStringLiteral("Login Name"), 90},
            {QStringLiteral("patient_file_id"), QStringLiteral("File ID"), 80},
            {QStringLiteral("log_info"), QStringLiteral("Log Info"), 400}};
}

// Shared background rule for both log grids. It colours a row from its category field, which is
// read from the result row even though it is not a displayed column.
QColor log_row_colour(const admin_grid_model& model, int row) {
    return log_category_colour(model.value(row, QStringLiteral("category")).toInt());
}

// Reopens a list and goes back to the row whose key column held the same value.
bool reopen_keeping(gateway_connection& database, const procedure_call& call,
                    admin_grid_model* model, QTableView* view, const QString& key,
                    const QString& failure_prefix, QString& reason) {
    // The key must be read before set_result replaces the rows, or the old row index would point
    // into the new data. With no current row, kept stays invalid and nothing can match.
    const QModelIndex current = view->currentIndex();
    const QVariant kept = current.isValid() ? model->value(current.row(), key) : QVariant();
    result_set rows;
    if (!database.open_query(call, rows, failure_prefix, reason))
        return false;
    model->set_result(std::move(rows));
    // Only the first matching row is selected. For example, if "clerk" was current at row 4 and
    // after the reload sits at row 2, row 2 is selected. If "clerk" is gone, row 0 is selected,
    // and an empty list selects nothing.
    for (int row = 0; row < model->rowCount(); ++row)
        if (kept.isValid() && model->value(row, key) == kept) {
            view->selectRow(row);
            return true;
        }
    if (model->rowCount() > 0)
        view->selectRow(0);
    return true;
}

} // namespace

// The tabs are added in this order: users 0, logs by user 1, logs by file 2, configuration 3. The
// context-menu handler relies on index 2. The final block loads the lists, so every grid and combo
// box it touches already exists by then.
Tadmin_pages::Tadmin_pages(TDataModule1& data_module, QWidget* parent)
    : QTabWidget(parent), module_(data_module), database_(data_module.Database1) {
    setObjectName(QStringLiteral("PageControl_admin"));

    // Logins and users -----------------------------------------------------------------
    auto* users_page = new QWidget(this);
    users_page->setObjectName(QStringLiteral("TabSheet_users"));
    addTab(users_page, QStringLiteral("Users and Logins"));
    auto* users_layout = new QHBoxLayout(users_page);

    auto* login_box = new QGroupBox(QStringLiteral("Logins on the Server"), users_page);
    auto* login_layout = new QVBoxLayout(login_box);
    // The first field of each entry is the result-set column name, the second is the header
    // caption, and the third is the width.
    login_model = new admin_grid_model(
        {{QStringLiteral("login_name"), QStringLiteral("Login name"), 80},
         {QStringLiteral("processadmin"), QStringLiteral("Process"), 85},
         {QStringLiteral("securityadmin"), QStringLiteral("Security"), 75},
         {QStringLiteral("quillchart_database"), QStringLiteral("Quillchart"), 93},
         {QStringLiteral("system_admin"), QStringLiteral("Sysadmin"), 90}},
        this);
    DBGrid_logins = make_admin_grid(login_model, login_box, "DBGrid_logins");
    login_layout->addWidget(DBGrid_logins);
    auto* login_buttons = new QHBoxLayout;
    auto* add_login_button = page_button(login_box, "Button_add_login", QStringLiteral("&Add"));
    auto* password_button =
        page_button(login_box, "Button_change_password", QStringLiteral("&Change Password"));
    auto* delete_login_button = page_button(login_box, "Button_delete_login", QStringLiteral("&Delete"));
    auto* permits_button = page_button(login_box, "Button_permits", QStringLiteral("&Permits"));
    auto* refresh_logins = page_button(login_box, "Button_refresh_logins", QStringLiteral("&Refresh"));
    for (QPushButton* pushed :
         {add_login_button, password_button, delete_login_button, permits_button, refresh_logins})
        login_buttons->addWidget(pushed);
    login_layout->addLayout(login_buttons);
    users_layout->addWidget(login_box, 2);

    auto* user_box = new QGroupBox(QStringLiteral("Users of Quillchart"), users_page);
    auto* user_layout = new QVBoxLayout(user_box);
    user_model = new admin_grid_model(
        {{QStringLiteral("login_name"), QStringLiteral("Login Name"), 80},
         {QStringLiteral("last_name"), QStringLiteral("Last Name"), 90},
         {QStringLiteral("first_name"), QStringLiteral("First Name"), 90},
         {QStringLiteral("middle_name"), QStringLiteral("Middle Name"), 79},
         {QStringLiteral("user_type_name"), QStringLiteral("User Type"), 90},
         {QStringLiteral("description"), QStringLiteral("description"), 250}},
        this);
    // Paints a user row when either the login-mapping field or the database-access field is empty.
    // The legend label below uses the same colour, so the two stay in step.
    user_model->background = [](const admin_grid_model& model, int row) {
        return model.value(row, QStringLiteral("name_in_sql_server")).toString().isEmpty() ||
                       model.value(row, QStringLiteral("access_to_database")).toString().isEmpty()
                   ? without_permits_colour
                   : QColor();
    };
    DBGrid_users = make_admin_grid(user_model, user_box, "DBGrid_users");
    user_layout->addWidget(DBGrid_users);
    auto* user_buttons = new QHBoxLayout;
    auto* add_user_button = page_button(user_box, "Button_add_user", QStringLiteral("&Add"));
    auto* edit_user_button = page_button(user_box, "Button_edit_user", QStringLiteral("&Edit"));
    auto* delete_user_button = page_button(user_box, "Button_delete_user", QStringLiteral("&Delete"));
    auto* refresh_users = page_button(user_box, "Button_refresh_users", QStringLiteral("&Refresh"));
    auto* transfer_button =
        page_button(user_box, "Button_transfer_patients", QStringLiteral("&Transfer Patients"));
    for (QPushButton* pushed :
         {add_user_button, edit_user_button, delete_user_button, refresh_users, transfer_button})
        user_buttons->addWidget(pushed);
    auto* legend = new QLabel(QStringLiteral("Users without permits to connect"), user_box);
    legend->setObjectName(QStringLiteral("Label_legend"));
    legend->setAutoFillBackground(true);
    // The legend is coloured through its stylesheet from without_permits_colour, so changing that
    // constant recolours both the rows and the legend.
    legend->setStyleSheet(QStringLiteral("background-color: %1; padding: 3px;")
                              .arg(without_permits_colour.name()));
    user_buttons->addStretch();
    user_buttons->addWidget(legend);
    user_layout->addLayout(user_buttons);
    users_layout->addWidget(user_box, 3);

    // Every button handler below finds its own target through the current grid row or a dialog, so
    // none of them needs arguments from the clicked signal.
    connect(add_login_button, &QPushButton::clicked, this, &Tadmin_pages::add_login);
    connect(password_button, &QPushButton::clicked, this, &Tadmin_pages::change_password);
    connect(delete_login_button, &QPushButton::clicked, this, &Tadmin_pages::delete_login);
    connect(permits_button, &QPushButton::clicked, this, &Tadmin_pages::edit_permits);
    connect(refresh_logins, &QPushButton::clicked, this, &Tadmin_pages::reopen_login_list);
    connect(add_user_button, &QPushButton::clicked, this, &Tadmin_pages::add_user);
    connect(edit_user_button, &QPushButton::clicked, this, &Tadmin_pages::edit_user);
    // Double-clicking a user row edits it, the same as the Edit button. The clicked index is
    // ignored and edit_user reads the current row instead.
    connect(DBGrid_users, &QTableView::doubleClicked, this, &Tadmin_pages::edit_user);
    connect(delete_user_button, &QPushButton::clicked, this, &Tadmin_pages::delete_user);
    connect(refresh_users, &QPushButton::clicked, this, &Tadmin_pages::reopen_user_list);
    connect(transfer_button, &QPushButton::clicked, this, &Tadmin_pages::transfer_patients);

    // Audit log by user --------------------------------------------------------------------
    auto* by_user_page = new QWidget(this);
    by_user_page->setObjectName(QStringLiteral("TabSheet_logs_by_user"));
    addTab(by_user_page, QStringLiteral("System Logs by User"));
    auto* by_user_layout = new QVBoxLayout(by_user_page);
    auto* by_user_filters = new QHBoxLayout;
    // The log query only runs while this box is checked. Clearing it empties the grid, so the
    // other filters can be changed without querying the server.
    CheckBox_open_by_user = new QCheckBox(QStringLiteral("Open/Refresh"), by_user_page);
    CheckBox_open_by_user->setObjectName(QStringLiteral("CheckBox_open_by_user"));
    DateTimePicker_log = new QDateEdit(QDate::currentDate(), by_user_page);
    DateTimePicker_log->setObjectName(QStringLiteral("DateTimePicker_log"));
    DateTimePicker_log->setCalendarPopup(true);
    ComboBox_log_user = new QComboBox(by_user_page);
    ComboBox_log_user->setObjectName(QStringLiteral("ComboBox_log_user"));
    ComboBox_log_user->setMinimumWidth(260);
    by_user_filters->addWidget(CheckBox_open_by_user);
    by_user_filters->addWidget(new QLabel(QStringLiteral("Date"), by_user_page));
    by_user_filters->addWidget(DateTimePicker_log);
    by_user_filters->addWidget(new QLabel(QStringLiteral("User"), by_user_page));
    by_user_filters->addWidget(ComboBox_log_user);
    by_user_filters->addStretch();
    by_user_layout->addLayout(by_user_filters);
    log_user_model = new admin_grid_model(log_columns(), this);
    log_user_model->background = log_row_colour;
    DBGrid_logs_by_user = make_admin_grid(log_user_model, by_user_page, "DBGrid_logs_by_user");
    // Only the by-user log grid offers a custom context menu; it is used to jump to the by-file
    // search.
    DBGrid_logs_by_user->setContextMenuPolicy(Qt::CustomContextMenu);
    by_user_layout->addWidget(DBGrid_logs_by_user);
    // Toggling the box, changing the day or choosing another user each re-run the same handler,
    // which decides for itself whether to query or clear.
    connect(CheckBox_open_by_user, &QCheckBox::toggled, this, &Tadmin_pages::open_logs_by_user);
    connect(DateTimePicker_log, &QDateEdit::dateChanged, this, &Tadmin_pages::open_logs_by_user);
    connect(ComboBox_log_user, &QComboBox::currentIndexChanged, this,
            &Tadmin_pages::open_logs_by_user);

    // Audit log by file id -------------------------------------------------------------------
    auto* by_file_page = new QWidget(this);
    by_file_page->setObjectName(QStringLiteral("TabSheet_logs_by_file"));
    addTab(by_file_page, QStringLiteral("System Logs by File ID"));
    auto* by_file_layout = new QVBoxLayout(by_file_page);
    auto* by_file_filters = new QHBoxLayout;
    CheckBox_open_by_file = new QCheckBox(QStringLiteral("Open/Refresh"), by_file_page);
    CheckBox_open_by_file->setObjectName(QStringLiteral("CheckBox_open_by_file"));
    Edit_file_id = new QLineEdit(by_file_page);
    Edit_file_id->setObjectName(QStringLiteral("Edit_file_id"));
    // Fifty characters bounds what can be sent as the file id parameter.
    Edit_file_id->setMaxLength(50);
    by_file_filters->addWidget(CheckBox_open_by_file);
    by_file_filters->addWidget(new QLabel(QStringLiteral("File ID"), by_file_page));
    by_file_filters->addWidget(Edit_file_id);
    by_file_filters->addStretch();
    by_file_layout->addLayout(by_file_filters);
    log_file_model = new admin_grid_model(log_columns(), this);
    log_file_model->background = log_row_colour;
    DBGrid_logs_by_file = make_admin_grid(log_file_model, by_file_page, "DBGrid_logs_by_file");
    by_file_layout->addWidget(DBGrid_logs_by_file);
    connect(CheckBox_open_by_file, &QCheckBox::toggled, this, &Tadmin_pages::open_logs_by_file_id);
    // textChanged fires on every keystroke, so open_logs_by_file_id is what keeps very short
    // partial ids from reaching the server.
    connect(Edit_file_id, &QLineEdit::textChanged, this, &Tadmin_pages::open_logs_by_file_id);
    connect(DBGrid_logs_by_user, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) {
                // Maps the click point to a cell; a point below the last row yields an invalid
                // index.
                const QModelIndex index = DBGrid_logs_by_user->indexAt(point);
                const QString file_id =
                    log_user_model->value(index.row(), QStringLiteral("patient_file_id")).toString();
                // No menu is shown for a click outside the rows or on an entry with no file id.
                if (!index.isValid() || file_id.isEmpty())
                    return;
                QMenu menu;
                QAction* search = menu.addAction(QStringLiteral("Search by this File ID"));
                if (menu.exec(DBGrid_logs_by_user->viewport()->mapToGlobal(point)) == search) {
                    Edit_file_id->setText(file_id);
                    // Index 2 is the "System Logs by File ID" tab added above.
                    setCurrentIndex(2);
                    CheckBox_open_by_file->setChecked(true);
                    // setText and setChecked only emit their signals when the value actually
                    // changes. This explicit call makes sure the query runs even when the box was
                    // already checked and the same id was already entered.
                    open_logs_by_file_id();
                }
            });

    // Configuration ---------------------------------------------------------------------------
    auto* configuration_page = new QWidget(this);
    configuration_page->setObjectName(QStringLiteral("TabSheet_configuration"));
    addTab(configuration_page, QStringLiteral("Configuration"));
    auto* configuration_layout = new QVBoxLayout(configuration_page);
    auto* formats_box = new QGroupBox(QStringLiteral("Date and Time formats"), configuration_page);
    auto* formats_layout = new QHBoxLayout(formats_box);
    ComboBox_date_format = new QComboBox(formats_box);
    ComboBox_date_format->setObjectName(QStringLiteral("ComboBox_date_format"));
    ComboBox_date_format->addItems(date_formats);
    ComboBox_time_format = new QComboBox(formats_box);
    ComboBox_time_format->setObjectName(QStringLiteral("ComboBox_time_format"));
    ComboBox_time_format->addItems(time_formats);
    formats_layout->addWidget(new QLabel(QStringLiteral("Date"), formats_box));
    formats_layout->addWidget(ComboBox_date_format);
    formats_layout->addWidget(new QLabel(QStringLiteral("Time"), formats_box));
    formats_layout->addWidget(ComboBox_time_format);
    formats_layout->addStretch();
    configuration_layout->addWidget(formats_box);
    auto* tools_box = new QGroupBox(QStringLiteral("Tools"), configuration_page);
    auto* tools_layout = new QHBoxLayout(tools_box);
    auto* forms_button = page_button(tools_box, "Button_forms_manager", QStringLiteral("Forms Manager"));
    auto* cpt_button = page_button(tools_box, "Button_cpt", QStringLiteral("Procedure Code"));
    auto* hcpcs_button = page_button(tools_box, "Button_hcpcs", QStringLiteral("HCPCS"));
    auto* icd_button = page_button(tools_box, "Button_icd", QStringLiteral("ICD9"));
    auto* templates_button =
        page_button(tools_box, "Button_template_manager", QStringLiteral("Template Manager"));
    auto* categories_button = page_button(tools_box, "Button_template_category_manager",
                                          QStringLiteral("Template Category Manager"));
    for (QPushButton* pushed :
         {forms_button, categories_button, templates_button, cpt_button, hcpcs_button, icd_button})
        tools_layout->addWidget(pushed);
    tools_layout->addStretch();
    configuration_layout->addWidget(tools_box);
    configuration_layout->addStretch();
    // The administrator's templates are the system's, shared with every user.
    connect(templates_button, &QPushButton::clicked, this, [this] {
        TForm_template_manager manager(database_, module_.user, 0, {}, this);
        run_dialog()(manager);
    });
    connect(categories_button, &QPushButton::clicked, this, [this] {
        TForm_template_category_manager manager(database_, this);
        run_dialog()(manager);
    });
    // The code-list buttons pass 1, 2 and 3 as the kind, which open_code_list hands on to the
    // static-data editor.
    connect(cpt_button, &QPushButton::clicked, this, [this] { open_code_list(1); });
    connect(hcpcs_button, &QPushButton::clicked, this, [this] { open_code_list(2); });
    connect(icd_button, &QPushButton::clicked, this, [this] { open_code_list(3); });
    // Launches the form studio with the configured database and the logged-in user's credentials.
    // Failure only shows the reason it returns.
    connect(forms_button, &QPushButton::clicked, this, [this] {
        QString reason;
        if (!formstudio::start_formstudio(module_.cfg.database, module_.user.login_name,
                                          module_.user.password, reason))
            show_information(reason);
    });
    // Stores both combo indexes in the shared configuration and applies the date format to the day
    // picker. It then gives each log model a combined "date time" format such as "yyyy-MM-dd
    // HH:mm".
    auto apply_formats = [this] {
        module_.cfg.ShortDateFormat = ComboBox_date_format->currentIndex();
        module_.cfg.ShortTimeFormat = ComboBox_time_format->currentIndex();
        DateTimePicker_log->setDisplayFormat(ComboBox_date_format->currentText());
        for (admin_grid_model* logs : {log_user_model, log_file_model}) {
            logs->date_time_format =
                ComboBox_date_format->currentText() + QLatin1Char(' ') + ComboBox_time_format->currentText();
            // Hands each model its own rows again so the cells already shown are redrawn with the
            // new format without another query.
            logs->set_result(logs->result());
        }
    };
    // The stored index is clamped to the list bounds, so a bad saved value still selects an entry.
    // For example, 20 becomes 13 for the fourteen date formats, and -1 becomes 0.
    ComboBox_date_format->setCurrentIndex(
        qBound(0, module_.cfg.ShortDateFormat, int(date_formats.size()) - 1));
    ComboBox_time_format->setCurrentIndex(
        qBound(0, module_.cfg.ShortTimeFormat, int(time_formats.size()) - 1));
    // The indexes are set before the signals are connected, so this one explicit call applies the
    // formats once at startup.
    apply_formats();
    connect(ComboBox_date_format, &QComboBox::currentIndexChanged, this, apply_formats);
    connect(ComboBox_time_format, &QComboBox::currentIndexChanged, this, apply_formats);

    // Lists at start ---------------------------------------------------------------------------
    result_set kinds;
    QString reason;
    // The user-type names feed the type choices of the user dialog. If this load fails the list
    // stays empty and only the reason is shown.
    if (database_.open_query(sp_user_load_list_of_user_type_call(), kinds,
                             QStringLiteral("Unable to load user-type list.\r\nReason: "), reason))
        for (int row = 0; row < kinds.row_count(); ++row)
            user_type_names << kinds.value(row, QStringLiteral("user_type_name")).toString();
    else
        show_information(reason);
    result_set everyone;
    // The blocker lasts until the constructor returns. Filling the combo box and setting its index
    // therefore do not call open_logs_by_user while the widget is still being built.
    const QSignalBlocker blocker(ComboBox_log_user);
    ComboBox_log_user->addItem(QStringLiteral("All"));
    // Each item is "login | last first middle". open_logs_by_user later takes the text before the
    // first space back out as the login, so the login must stay first.
    if (database_.open_query(sp_user_get_list_by_user_type_call(0), everyone,
                             QStringLiteral("Unable to load user list.\r\nReason: "), reason)) {
        for (int row = 0; row < everyone.row_count(); ++row)
            ComboBox_log_user->addItem(
                everyone.value(row, QStringLiteral("login_name")).toString() +
                QStringLiteral(" | ") + everyone.value(row, QStringLiteral("last_name")).toString() +
                QLatin1Char(' ') + everyone.value(row, QStringLiteral("first_name")).toString() +
                QLatin1Char(' ') + everyone.value(row, QStringLiteral("middle_name")).toString());
    } else {
        // Here a fixed message is shown instead of the query's reason.
        show_information(QStringLiteral("Unable to load the user list."));
    }
    ComboBox_log_user->setCurrentIndex(0);
    // Both account lists are filled once at start; afterwards they are only reloaded through the
    // refresh buttons and the edit actions.
    reopen_login_list();
    reopen_user_list();
}

// Returns false after showing the reason when the query fails. The grid then keeps its earlier
// rows.
bool Tadmin_pages::reopen_login_list() {
    QString reason;
    if (!reopen_keeping(database_, sp_user_get_login_list_call(), login_model, DBGrid_logins,
                        QStringLiteral("login_name"),
                        QStringLiteral("Unable to show the login list.\r\nReason: "), reason)) {
        show_information(reason);
        return false;
    }
    return true;
}

bool Tadmin_pages::reopen_user_list() {
    QString reason;
    // An empty failure prefix is passed and a fixed message is shown instead of the reason.
    if (!reopen_keeping(database_, sp_user_get_list_for_admin_call(), user_model, DBGrid_users,
                        QStringLiteral("login_name"), QString(), reason)) {
        show_information(QStringLiteral("Unable to show the users information."));
        return false;
    }
    return true;
}

// Every matching row is selected in turn, so if a name appears twice the later row ends up
// selected. If nothing matches, the selection does not change.
void Tadmin_pages::select_login(const QString& login) {
    for (int row = 0; row < login_model->rowCount(); ++row)
        if (login_model->value(row, QStringLiteral("login_name")).toString() == login)
            DBGrid_logins->selectRow(row);
}

void Tadmin_pages::select_user(const QString& login) {
    for (int row = 0; row < user_model->rowCount(); ++row)
        if (user_model->value(row, QStringLiteral("login_name")).toString() == login)
            DBGrid_users->selectRow(row);
}

// Returns an empty string when no row is current. The login actions treat that as "nothing
// selected".
QString Tadmin_pages::selected_login() const {
    const QModelIndex current = DBGrid_logins->currentIndex();
    return current.isValid() ? login_model->value(current.row(), QStringLiteral("login_name")).toString()
                             : QString();
}

// Returns -1 when no row is current, and the user actions refuse on any negative value.
int Tadmin_pages::selected_user_row() const {
    const QModelIndex current = DBGrid_users->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void Tadmin_pages::add_login() {
    TForm_login window(this);
    // The same dialog object is shown again after a failure, so the fields the administrator typed
    // are kept until an add succeeds or the dialog is cancelled.
    while (run_dialog()(window) == QDialog::Accepted) {
        TAdmin_user record;
        // Only the login name is trimmed; the password is taken exactly as typed.
        record.login_name = window.Edit_login_name->text().trimmed();
        record.password = window.Edit_password->text();
        QString reason;
        if (record.add_login(database_, reason)) {
            // The user list is reloaded too, because its rows show whether each user has a server
            // login, and that also drives the row colour.
            reopen_login_list();
            reopen_user_list();
            select_login(record.login_name);
            return;
        }
        show_information(reason);
    }
}

void Tadmin_pages::change_password() {
    const QString login = selected_login();
    if (login.isEmpty()) {
        show_information(QStringLiteral("Please select a Login name."));
        return;
    }
    TForm_login window(this);
    // Switches the shared login dialog into password mode for the chosen login before it is shown.
    window.for_password_change(login);
    while (run_dialog()(window) == QDialog::Accepted) {
        TAdmin_user record;
        record.login_name = login;
        record.password = window.Edit_password->text();
        QString reason;
        if (record.set_login_password(database_, reason)) {
            show_information(QStringLiteral("The password has been changed."));
            return;
        }
        show_information(reason);
    }
}

void Tadmin_pages::delete_login() {
    const QString login = selected_login();
    if (login.isEmpty()) {
        show_information(QStringLiteral("Please select a Login name."));
        return;
    }
    // An administrator cannot remove the login of the current connection; the comparison ignores
    // case.
    if (login.compare(database_.user_name(), Qt::CaseInsensitive) == 0) {
        show_information(QStringLiteral("You can not delete yourself."));
        return;
    }
    // The "SA" login is refused in any letter case.
    if (login.compare(QLatin1String("SA"), Qt::CaseInsensitive) == 0) {
        show_information(QStringLiteral("You can not delete this login name."));
        return;
    }
    if (messages().ask(QStringLiteral("You will delete the login: ") + login +
                           QStringLiteral(" from the server.\r\nDo you want to continue?"),
                       Question::yes_no) != Answer::yes)
        return;
    TAdmin_user record;
    record.login_name = login;
    QString reason;
    // Both lists are reloaded even after a failure, so the grids show what the server actually
    // holds.
    if (!record.delete_login(database_, reason))
        show_warning(reason);
    reopen_login_list();
    reopen_user_list();
}

void Tadmin_pages::edit_permits() {
    const QString login = selected_login();
    if (login.isEmpty()) {
        show_information(QStringLiteral("Please select a Login name."));
        return;
    }
    // Upper-casing makes the refusal case-insensitive, so "sa" and "SysAdmin" are also refused.
    const QString upper = login.toUpper();
    if (upper == QLatin1String("SYSADMIN") || upper == QLatin1String("SA")) {
        show_information(QStringLiteral("You can not edit this login's permits"));
        return;
    }
    TForm_permits window(database_, login, this);
    // The lists are reloaded however the dialog ends, since the permits dialog may already have
    // written changes.
    run_dialog()(window);
    reopen_login_list();
    reopen_user_list();
}

void Tadmin_pages::add_user() {
    // The dialog gets the user-type names loaded at start; if that load failed, it has none to
    // offer.
    TForm_user window(user_type_names, this);
    while (run_dialog()(window) == QDialog::Accepted) {
        TAdmin_user record;
        // Copies the dialog's fields into the new record.
        window.take(record);
        QString reason;
        if (record.add_user(database_, reason)) {
            reopen_user_list();
            select_user(record.login_name);
            return;
        }
        show_information(reason);
    }
}

void Tadmin_pages::edit_user() {
    const int row = selected_user_row();
    if (row < 0) {
        show_information(QStringLiteral("Please do open the User List and select a Login name."));
        return;
    }
    TAdmin_user record;
    // The record is seeded from every field of the current row, including the hidden user_id and
    // user_type. The update therefore sends the unchanged values along with the edited ones.
    record.user_id = user_model->value(row, QStringLiteral("user_id")).toInt();
    record.login_name = user_model->value(row, QStringLiteral("login_name")).toString();
    record.first_name = user_model->value(row, QStringLiteral("first_name")).toString();
    record.middle_name = user_model->value(row, QStringLiteral("middle_name")).toString();
    record.last_name = user_model->value(row, QStringLiteral("last_name")).toString();
    record.user_type = user_model->value(row, QStringLiteral("user_type")).toInt();
    record.description = user_model->value(row, QStringLiteral("description")).toString();
    TForm_user window(user_type_names, this);
    window.for_edit(record);
    // take writes the edits into the same record on each pass, so a retry after a failed update
    // starts from the last entries.
    while (run_dialog()(window) == QDialog::Accepted) {
        window.take(record);
        QString reason;
        if (record.update_user(database_, reason)) {
            show_information(QStringLiteral("User Updated."));
            reopen_user_list();
            select_user(record.login_name);
            return;
        }
        show_information(reason);
    }
}

void Tadmin_pages::delete_user() {
    const int row = selected_user_row();
    if (row < 0) {
        show_information(QStringLiteral("Please select a Login name."));
        return;
    }
    TAdmin_user record;
    record.login_name = user_model->value(row, QStringLiteral("login_name")).toString();
    record.user_id = user_model->value(row, QStringLiteral("user_id")).toInt();
    // The sysadmin user is refused in any letter case, as is the current connection's own user
    // below.
    if (record.login_name.compare(QLatin1String("sysadmin"), Qt::CaseInsensitive) == 0) {
        show_information(QStringLiteral("The user sysadmin cannot be deleted."));
        return;
    }
    if (record.login_name.compare(database_.user_name(), Qt::CaseInsensitive) == 0) {
        show_information(QStringLiteral("You can not delete yourself."));
        return;
    }
    if (messages().ask(QStringLiteral("You will delete the User: ") + record.login_name +
                           QStringLiteral(".\r\nDo you want to continue?"),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    // The list is only reloaded on success; on failure the warning is shown and the grid keeps its
    // rows.
    if (record.delete_user(database_, reason))
        reopen_user_list();
    else
        show_warning(reason);
}

void Tadmin_pages::transfer_patients() {
    const int row = selected_user_row();
    if (row < 0) {
        show_information(QStringLiteral("Please do open the User List and select a Login name."));
        return;
    }
    // Only users of type 2 can give patients away, as the message says: the Medical Staff group.
    if (user_model->value(row, QStringLiteral("user_type")).toInt() != 2) {
        show_information(QStringLiteral("The user must belong to the Medical Staff group."));
        return;
    }
    // The dialog receives the user model and the chosen row, so it reads the source user from the
    // grid itself.
    TForm_tranfer_patients window(database_, user_model, row, this);
    run_dialog()(window);
    reopen_user_list();
}

void Tadmin_pages::open_code_list(int kind) {
    TForm_static_data_editor window(database_, kind, this);
    run_dialog()(window);
}

// With the box unchecked, the grid is cleared by setting an empty result instead of running a
// query.
void Tadmin_pages::open_logs_by_user() {
    if (!CheckBox_open_by_user->isChecked()) {
        log_user_model->set_result({});
        return;
    }
    // Index 0 is the "All" entry, and a negative index means no entry; both give an empty login.
    const QString entry = ComboBox_log_user->currentIndex() <= 0 ? QString()
                                                                 : ComboBox_log_user->currentText();
    // Takes the text before the first space. For an item "clerk | Last First Middle" this gives
    // "clerk", and an empty entry stays empty.
    const QString login = entry.section(QLatin1Char(' '), 0, 0);
    result_set rows;
    QString reason;
    // The query covers only the day chosen in the picker, combined with the login found above.
    if (!database_.open_query(sp_logs_select_by_login_name_call(login, DateTimePicker_log->date()),
                              rows, QStringLiteral("Unable to show logs information.\r\nReason: "),
                              reason)) {
        show_information(reason);
        return;
    }
    log_user_model->set_result(std::move(rows));
}

void Tadmin_pages::open_logs_by_file_id() {
    const QString file_id = Edit_file_id->text().trimmed();
    // The trimmed id needs more than two characters, so "ab" clears the grid and "abc" runs the
    // query.
    if (!CheckBox_open_by_file->isChecked() || file_id.size() <= 2) {
        log_file_model->set_result({});
        return;
    }
    result_set rows;
    QString reason;
    if (!database_.open_query(sp_logs_select_by_patient_file_id_call(file_id), rows,
                              QStringLiteral("Unable to show logs information.\r\nReason: "),
                              reason)) {
        show_information(reason);
        return;
    }
    log_file_model->set_result(std::move(rows));
}

} // namespace quillchart
