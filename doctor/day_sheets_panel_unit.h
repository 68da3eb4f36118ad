#pragma once

// The DaySheets tab: the open and closed appointments of the chosen day, with the painting
// rules of the rows and the double click that opens a chart, and the patient name fields a
// chart is opened by when the patient has no appointment.

#include "common/logs_class_unit.h"
#include "doctor/day_sheet_unit.h"

#include <QAbstractTableModel>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;

namespace quillchart {

namespace ink {
class TInk_Input_Panel;
}

// One day-sheet list for a grid: the columns the doctor sees, the row colours.
class day_sheet_model : public QAbstractTableModel {
    Q_OBJECT

public:
    // open_list: the "status 2" rows are painted green, as only the open grid does.
    explicit day_sheet_model(bool open_list, QObject* parent = nullptr);

    void set_rows(result_set rows);
    const result_set& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The shown texts follow the program's date and time formats; call after they change.
    void formats_changed();

    // The appointment of a row, taken from that row.
    TDoctor_appointment appointment_at(int row) const;
    QString comments_at(int row) const;

private:
    bool open_list_;
    result_set rows_;
};

class TDay_sheets_panel : public QWidget {
    Q_OBJECT

public:
    explicit TDay_sheets_panel(QWidget* parent = nullptr);

    // logs may be null (nothing is logged); it is not owned.
    void set_database(gateway_connection& database, int doctor_id, Tlogs* logs = nullptr);
    // The "Open" check box: ticking it lists the day, clearing it empties both grids.
    void set_open(bool open);
    void set_day(const QDate& day);
    bool is_open() const;
    void refresh();
    // The date picker and the grids follow the program's date and time formats.
    void apply_formats();

    // Height of the closed grid below the open one; a height set before the tab is first
    // laid out is kept until then.
    int closed_grid_height() const;
    void set_closed_grid_height(int height);

    day_sheet_model* open_model() const { return open_model_; }
    day_sheet_model* closed_model() const { return closed_model_; }
    QTableView* open_grid() const { return DBGrid_open_; }
    QTableView* closed_grid() const { return DBGrid_closed_; }
    QDateEdit* day_picker() const { return DateTimePicker_day_; }
    // Recognises what is written in both name fields and trims it; false, with "Please enter a
    // patient name." shown, when both are left empty.
    bool read_patient_name();

    // The patient a chart is opened for when it has no appointment.
    ink::TInk_Input_Panel* Ink_Input_Panel_last_name = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_first_name = nullptr;
    QToolButton* Button_clear_last_name = nullptr;
    QToolButton* Button_clear_first_name = nullptr;
    QPushButton* Button_progress_notes = nullptr;
    QPushButton* Button_write_rx = nullptr;
    QPushButton* Button_refresh = nullptr;

signals:
    // A row was double-clicked: the chart of this appointment is to be opened.
    void appointment_chosen(const quillchart::TDoctor_appointment& appointment,
                            const QString& comments);
    // "Progress Notes", or Tab from the first name field: the chart of the named patient.
    void progress_notes_by_name();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void list_day();
    void row_activated(day_sheet_model* model, const QModelIndex& index);
    void fit_columns(QTableView* grid);
    void apply_closed_grid_height();
    void log_failure(const QString& reason) const;

    gateway_connection* database_ = nullptr;
    int doctor_id_ = 0;
    Tlogs* logs_ = nullptr;
    int wanted_closed_grid_height_ = 0; // 0 once applied
    QSplitter* splitter_ = nullptr;
    QWidget* first_name_control_ = nullptr;
    QCheckBox* CheckBox_open_ = nullptr;
    QCheckBox* CheckBox_all_permisible_ = nullptr;
    QDateEdit* DateTimePicker_day_ = nullptr;
    QTableView* DBGrid_open_ = nullptr;
    QTableView* DBGrid_closed_ = nullptr;
    day_sheet_model* open_model_ = nullptr;
    day_sheet_model* closed_model_ = nullptr;
};

} // namespace quillchart
