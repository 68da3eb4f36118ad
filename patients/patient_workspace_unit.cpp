/*
 * Implements the shared pieces of the patient windows: a session cache of ethnicity names, logging
 * that tolerates a missing log, the standard failure reaction, a table model over fetched results,
 * and helpers for masked fields and date pickers. ethnicities() marks the list as loaded only
 * after a successful read, so a failed read is retried on the next call. result_grid_model
 * resolves each configured column to its index in the result once per set_result, so data() uses
 * stored indexes instead of looking names up for every cell.
 */
#include "patients/patient_workspace_unit.h"

#include "common/messages_unit.h"
#include "patients/patient_lists_unit.h"
#include "patients/short_formats_unit.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpression>

namespace quillchart {

const QStringList& patient_workspace::ethnicities() {
    if (ethnicity_loaded)
        return ethnicity_list;
    QString reason;
    // On failure the flag stays false, so each later call reads again and shows the failure again.
    if (load_ethnicity_names(database(), ethnicity_list, reason)) {
        ethnicity_loaded = true;
    } else {
        log(reason, log_type::error);
        show_information(reason);
    }
    return ethnicity_list;
}

void patient_workspace::log(const QString& text, log_type type) const {
    if (logs)
        logs->write_log(text, type);
}

void report_failure(const patient_workspace& workspace, const QString& reason, log_type type,
                    const QString& permission_text) {
    workspace.log(reason, type);
    // For a refusal the reason is only logged; the user sees the caller's own text when one was
    // given, else the generic permission message.
    if (is_permission_refusal(reason))
        show_warning(permission_text.isEmpty() ? permission_message : permission_text);
    else
        show_information(reason);
}

result_grid_model::result_grid_model(std::vector<grid_column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void result_grid_model::set_result(result_set result) {
    beginResetModel();
    result_ = std::move(result);
    indexes_.clear();
    // One index per configured column, in the same order, so a grid column number indexes both
    // vectors; data() shows a negative index as an empty cell.
    for (const grid_column& column : columns_)
        indexes_.push_back(result_.column_index(column.column));
    endResetModel();
}

int result_grid_model::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows or columns.
    return parent.isValid() ? 0 : result_.row_count();
}

int result_grid_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant result_grid_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= result_.row_count())
        return {};
    const int column = indexes_.at(std::size_t(index.column()));
    if (column < 0)
        return {};
    const QVariant& value = result_.value(index.row(), column);
    switch (columns_.at(std::size_t(index.column())).shown_as) {
    case grid_column::kind::date:
        return short_date_text(value.toDate());
    case grid_column::kind::relationship: {
        static const char* const names[] = {"Self", "Spouse", "Child", "Other"};
        const int code = value.toInt();
        // Codes 0 to 2 name themselves; any other value falls to Other, e.g. 7 or -1 shows Other.
        return QString::fromLatin1(code >= 0 && code <= 2 ? names[code] : names[3]);
    }
    case grid_column::kind::flag:
        // Only exactly 1 shows Yes; 0, 2 or a null value leave the cell empty.
        return value.toInt() == 1 ? QStringLiteral("Yes") : QString();
    case grid_column::kind::text:
        break;
    }
    return value.toString();
}

QVariant result_grid_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= int(columns_.size()))
        return {};
    return columns_.at(std::size_t(section)).caption;
}

QString masked_text(const QLineEdit& field) {
    // The underscore is the blank character given after the ';' in each mask, so every unfilled
    // position becomes a space.
    return QString(field.displayText()).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString picker_date_format() {
    QString format = short_date_format();
    // Matches a lone yy only, never part of yyyy, e.g. M/d/yy becomes M/d/yyyy while dd.MM.yyyy
    // stays as it is.
    static const QRegularExpression two_digit_year(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(two_digit_year, QStringLiteral("yyyy"));
    return format;
}

void apply_picker_format(QDateEdit& picker) {
    picker.setDisplayFormat(picker_date_format());
}

} // namespace quillchart
