#pragma once

#include "admin/admin_records_unit.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace quillchart {

// Colours of the administration lists.
inline const QColor without_permits_colour(0xF2, 0xC9, 0x77);
inline const QColor sky_blue_colour(0x87, 0xCE, 0xEB);
// The audit-log background of a category; invalid (unpainted) for the others.
QColor log_category_colour(int category);

// A grid over a fetched result: chosen columns with their captions, a background per row
// and the current row in bold.
class admin_grid_model : public QAbstractTableModel {
public:
    struct column {
        QString name;
        QString caption;
        int width = 80;
    };
    explicit admin_grid_model(std::vector<column> columns, QObject* parent = nullptr);

    void set_result(result_set result);
    const result_set& result() const { return result_; }
    const std::vector<column>& columns() const { return columns_; }
    // The row's value of a result column (shown or not); empty outside.
    QVariant value(int row, const QString& name) const;
    void set_bold_row(int row);
    std::function<QColor(const admin_grid_model&, int row)> background;
    // How dates with times are shown.
    QString date_time_format = QStringLiteral("M/d/yyyy H:mm:ss");

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<column> columns_;
    result_set result_;
    int bold_row_ = -1;
};

// A grid view for the model: whole-row selection, the model's widths, the current row bold.
QTableView* make_admin_grid(admin_grid_model* model, QWidget* parent, const char* name);

// Runs a modal window: exec() in the programs; tests replace it to fill and close windows.
using dialog_runner = std::function<int(QDialog&)>;
dialog_runner& run_dialog();

// "Add Login to Server" and "Change password.".
class TForm_login : public QDialog {
    Q_OBJECT
public:
    explicit TForm_login(QWidget* parent = nullptr);
    // Locks the login name (sky blue, read only) for a password change.
    void for_password_change(const QString& login);
    // The checks of "&Add": false with the message shown, the window kept open.
    bool check();

    QLineEdit* Edit_login_name = nullptr;
    QLineEdit* Edit_password = nullptr;
    QLineEdit* Edit_confirm_password = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_cancel = nullptr;
};

// "Add User" / "Edit User".
class TForm_user : public QDialog {
    Q_OBJECT
public:
    TForm_user(const QStringList& user_types, QWidget* parent = nullptr);
    void for_edit(const TAdmin_user& user);
    bool check();
    void clear_fields();
    // The fields, trimmed, into a record.
    void take(TAdmin_user& user) const;

    QLineEdit* Edit_login_name = nullptr;
    QLineEdit* Edit_last_name = nullptr;
    QLineEdit* Edit_first_name = nullptr;
    QLineEdit* Edit_middle_name = nullptr;
    QComboBox* ComboBox_user_type = nullptr;
    QLineEdit* Edit_description = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_cancel = nullptr;
    QPushButton* Button_clear = nullptr;

private:
    bool editing_ = false;
    bool editing_sysadmin_ = false;
};

// One login's permits.
class TForm_permits : public QDialog {
    Q_OBJECT
public:
    TForm_permits(gateway_connection& database, const QString& login, QWidget* parent = nullptr);

    // Shows the flags in the check boxes, and back.
    void show_permits();
    void take_permits();
    // "&Save": saves, then shows what the server holds.
    void save();
    void apply_access_state();

    TPermits permits;
    std::array<QCheckBox*, permit_count> CheckBox{};
    std::vector<QPushButton*> group_buttons;
    QPushButton* Button_select_all = nullptr;
    QPushButton* Button_unselect_all = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_close = nullptr;

private:
    gateway_connection& database_;
};

// The code list editor of one kind: 1 procedure codes, 2 HCPCS, 3 ICD-9.
class TForm_static_data_editor : public QDialog {
    Q_OBJECT
public:
    TForm_static_data_editor(gateway_connection& database, int kind, QWidget* parent = nullptr);
    void refresh();
    void add_code();
    void delete_code();

    admin_grid_model* model = nullptr;
    QTableView* DBGrid_codes = nullptr;
    QLineEdit* Edit_code = nullptr;
    QLineEdit* Edit_description = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_close = nullptr;

private:
    gateway_connection& database_;
    int kind_;
};

// Chooses the doctor who receives another doctor's patients.
class TForm_tranfer_patients : public QDialog {
    Q_OBJECT
public:
    // users is the main window's user list model; the grid moves with it.
    TForm_tranfer_patients(gateway_connection& database, admin_grid_model* users,
                           int source_row, QWidget* parent = nullptr);
    // "Tranfer Now": true when the patients moved.
    bool transfer_now();

    QTableView* DBGrid_users = nullptr;
    QPushButton* Button_transfer = nullptr;
    QPushButton* Button_cancel = nullptr;

private:
    gateway_connection& database_;
    admin_grid_model* users_;
    int source_row_;
};

} // namespace quillchart
