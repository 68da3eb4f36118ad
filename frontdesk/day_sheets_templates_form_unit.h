#pragma once

// "Day Sheets' Template and Out Period": a doctor's weekly template and out-of-office
// periods. doctordesk opens it with the doctor alone, frontdesk with every doctor.

#include "common/gateway_unit.h"
#include "frontdesk/day_sheets_schedule_unit.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimeEdit;

namespace quillchart {

class Tlogs;
class result_grid_model;

class Tday_sheets_templates_form : public QDialog {
    Q_OBJECT
public:
    Tday_sheets_templates_form(gateway_connection& database, Tlogs* logs,
                               QWidget* parent = nullptr);

    // The doctors of the drop-down with their user ids, in the same order; one doctor is
    // chosen at once.
    void set_doctors(const QStringList& names, const QVector<int>& ids);
    int chosen_doctor_id() const;
    // 1 = Sunday ... 7 = Saturday.
    int chosen_week_day() const;

    // Reloads the template of the chosen day and the out periods.
    void ComboBox_doctorChange();
    void ComboBox_week_dayChange();
    void Button_addClick();
    void Button_deleteClick();
    void Button_copyClick();
    void Button_add_periodClick();
    void Button_delete_periodClick();

    const result_set& template_rows() const;
    const result_set& period_rows() const;

    QComboBox* ComboBox_doctor = nullptr;
    QTimeEdit* DateTimePicker_time = nullptr;
    QLineEdit* Edit_amount = nullptr;
    QComboBox* ComboBox_week_day = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_delete = nullptr;
    QLabel* Label_template_on = nullptr;
    QTableView* Grid_template = nullptr;
    QLabel* Label_set_like = nullptr;
    QComboBox* ComboBox_like_day = nullptr;
    QPushButton* Button_copy = nullptr;
    QDateEdit* DateTimePicker_from_date = nullptr;
    QTimeEdit* DateTimePicker_from_time = nullptr;
    QDateEdit* DateTimePicker_to_date = nullptr;
    QTimeEdit* DateTimePicker_to_time = nullptr;
    QComboBox* ComboBox_comments = nullptr;
    QPushButton* Button_add_period = nullptr;
    QPushButton* Button_delete_period = nullptr;
    QTableView* Grid_periods = nullptr;
    QPushButton* Button_close = nullptr;

private:
    void show_failure(const QString& reason);
    void update_captions();
    bool load_template();
    bool load_periods();

    gateway_connection& database_;
    Tlogs* logs_;
    QVector<int> doctor_ids_;
    result_grid_model* template_model_ = nullptr;
    result_grid_model* period_model_ = nullptr;
};

class TUser;

// doctordesk's "Set Day Sheets' Templates and Out Period": the window with the user as the
// only doctor, chosen at once.
void open_own_day_sheets_templates(gateway_connection& database, const TUser& user, Tlogs* logs,
                                   QWidget* parent);

} // namespace quillchart
