/*
 * Shows a fetched result_set to Qt views as a flat table. set_result swaps the whole result inside
 * a model reset, and the overrides read rows, columns, cells and headers straight from it.
 */
#include "common/result_table_model_unit.h"

namespace quillchart {

void result_table_model::set_result(result_set result) {
    beginResetModel();
    result_ = std::move(result);
    endResetModel();
}

int result_table_model::rowCount(const QModelIndex& parent) const {
    // A table model has no children, so any valid parent gets zero rows.
    return parent.isValid() ? 0 : result_.row_count();
}

int result_table_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : result_.column_count();
}

QVariant result_table_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= result_.row_count() ||
        index.column() >= result_.column_count())
        return {};
    // Only the display and edit roles return the cell; every other role gets an empty QVariant.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return result_.value(index.row(), index.column());
}

QVariant result_table_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < result_.column_count()
                   ? QVariant(result_.column_names().at(section))
                   : QVariant();
    // Vertical headers number rows from 1, so row 0 shows 1.
    return section + 1;
}

} // namespace quillchart
