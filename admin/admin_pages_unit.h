#pragma once

#include "admin/admin_windows_unit.h"

#include <QTabWidget>

class QDateEdit;

namespace quillchart {

class TDataModule1;

// The pages of admintool's main window: logins and users, the audit log by user and by file
// id, and the configuration.
class Tadmin_pages : public QTabWidget {
    Q_OBJECT
public:
    explicit Tadmin_pages(TDataModule1& data_module, QWidget* parent = nullptr);

    // Keeps the current row's key, reopens the list and goes back to that row.
    bool reopen_login_list();
    bool reopen_user_list();
    void select_login(const QString& login);
    void select_user(const QString& login);
    QString selected_login() const;
    int selected_user_row() const;

    void add_login();
    void change_password();
    void delete_login();
    void edit_permits();
    void add_user();
    void edit_user();
    void delete_user();
    void transfer_patients();
    void open_code_list(int kind);
    void open_logs_by_user();
    void open_logs_by_file_id();

    admin_grid_model* login_model = nullptr;
    admin_grid_model* user_model = nullptr;
    admin_grid_model* log_user_model = nullptr;
    admin_grid_model* log_file_model = nullptr;
    QTableView* DBGrid_logins = nullptr;
    QTableView* DBGrid_users = nullptr;
    QTableView* DBGrid_logs_by_user = nullptr;
    QTableView* DBGrid_logs_by_file = nullptr;
    QCheckBox* CheckBox_open_by_user = nullptr;
    QCheckBox* CheckBox_open_by_file = nullptr;
    QDateEdit* DateTimePicker_log = nullptr;
    QComboBox* ComboBox_log_user = nullptr;
    QLineEdit* Edit_file_id = nullptr;
    QComboBox* ComboBox_date_format = nullptr;
    QComboBox* ComboBox_time_format = nullptr;
    QStringList user_type_names;

private:
    TDataModule1& module_;
    gateway_connection& database_;
};

} // namespace quillchart
