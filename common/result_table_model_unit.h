#pragma once

#include "common/odbc_unit.h"

#include <QAbstractTableModel>

namespace quillchart {

// A read-only table over a fetched result, for the grids: one row per result row, one
// column per result column, headed by the column's name.
class result_table_model : public QAbstractTableModel {
public:
    explicit result_table_model(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Replaces what the model shows; views are told to reload.
    void set_result(result_set result);
    const result_set& result() const { return result_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    result_set result_;
};

} // namespace quillchart
