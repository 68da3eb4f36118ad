#pragma once

// The DaySheets tab's lists: the open and closed appointments of the chosen day, with the
// painting rules of the rows and the double click that opens a chart.

#include "doctor/day_sheet_unit.h"

#include <QAbstractTableModel>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QTableView;

namespace quillchart {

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

    void set_database(gateway_connection& database, int doctor_id);
    // The "Open" check box: ticking it lists the day, clearing it empties both grids.
    void set_open(bool open);
    void set_day(const QDate& day);
    void refresh();

    day_sheet_model* open_model() const { return open_model_; }
    day_sheet_model* closed_model() const { return closed_model_; }

signals:
    // A row was double-clicked: the chart of this appointment is to be opened.
    void appointment_chosen(const quillchart::TDoctor_appointment& appointment,
                            const QString& comments);

private:
    void list_day();
    void row_activated(day_sheet_model* model, const QModelIndex& index);

    gateway_connection* database_ = nullptr;
    int doctor_id_ = 0;
    QCheckBox* CheckBox_open_ = nullptr;
    QCheckBox* CheckBox_all_permisible_ = nullptr;
    QDateEdit* DateTimePicker_day_ = nullptr;
    QTableView* DBGrid_open_ = nullptr;
    QTableView* DBGrid_closed_ = nullptr;
    day_sheet_model* open_model_ = nullptr;
    day_sheet_model* closed_model_ = nullptr;
};

} // namespace quillchart
