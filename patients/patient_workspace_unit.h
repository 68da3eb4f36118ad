#pragma once

#include "common/datamodule_unit.h"
#include "common/logs_class_unit.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

class QDateEdit;
class QLineEdit;

// What the patient windows of a program share, and the small pieces every one of them uses:
// the standard reaction to a failed operation, the grids over fetched results and the
// masked fields.

namespace quillchart {

struct patient_workspace {
    explicit patient_workspace(TDataModule1& module, Tlogs* program_logs = nullptr)
        : data_module(module), logs(program_logs) {}

    gateway_connection& database() const { return data_module.Database1; }
    const TUser& user() const { return data_module.user; }
    bool user_is_doctor() const { return data_module.user.user_type == 2; }

    TDataModule1& data_module;
    Tlogs* logs; // not owned; null writes no log
    // Read once per session, the first time a window needs it.
    QStringList ethnicity_list;
    bool ethnicity_loaded = false;
    // The on-screen keyboard the "Input Panel" buttons start.
    QString input_panel_command;

    // Reads the ethnicity list unless it was read; shows a failure.
    const QStringList& ethnicities();
    // Writes to the log, ignoring a missing log.
    void log(const QString& text, log_type type) const;
};

inline const QString permission_message =
    QStringLiteral("You do not have permission for this option.");

// The standard reaction to a failed operation: the reason goes to the log; a refusal by the
// server shows the permission text (with `permission_text` in its place when given), anything
// else the reason itself.
void report_failure(const patient_workspace& workspace, const QString& reason,
                    log_type type = log_type::error, const QString& permission_text = {});

// A column of a grid over a fetched result.
struct grid_column {
    enum class kind { text, date, relationship, flag };
    QString column;
    QString caption;
    kind shown_as = kind::text;
};

// A read-only table over a fetched result showing chosen columns under their captions;
// dates in the short date format.
class result_grid_model : public QAbstractTableModel {
public:
    result_grid_model(std::vector<grid_column> columns, QObject* parent = nullptr);

    void set_result(result_set result);
    const result_set& result() const { return result_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<grid_column> columns_;
    std::vector<int> indexes_;
    result_set result_;
};

// Input masks of the registration and insurance fields.
inline const QString phone_mask = QStringLiteral("(000)000-0000;_");
inline const QString phone_with_extension_mask = QStringLiteral("(000)000-0000 e\\xt 00000;_");
inline const QString two_digit_mask = QStringLiteral("00;_");
inline const QString month_year_mask = QStringLiteral("00/00;_");

// The text of a masked field with its blanks as spaces, as the record keeps it:
// an untouched phone field reads "(   )   -    ".
QString masked_text(const QLineEdit& field);

// Date pickers show the short date format with the year in full, so that a date of birth
// is never read into the wrong century.
QString picker_date_format();
void apply_picker_format(QDateEdit& picker);

} // namespace quillchart
