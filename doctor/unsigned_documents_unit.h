#pragma once

// The Unsigned tab of doctordesk: scanned documents waiting for a doctor, shown, signed with
// a category, flagged, printed, deleted, or followed to the patient's chart.

#include "common/gateway_unit.h"
#include "common/odbc_unit.h"
#include "common/user_unit.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace quillchart {

class Tlogs;
class TDocument_preview;
class TDataModule_doctor_side;
class Tmain_form_doctor;

// The rows of the unsigned list: "Date", the patient, the file and the format; the row's
// font colour from its code, the current row bold.
class unsigned_list_model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void set_result(result_set result);
    const result_set& result() const { return result_; }
    void set_current_row(int row);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    result_set result_;
    int current_row_ = -1;
};

class TUnsigned_documents_panel : public QWidget {
    Q_OBJECT
public:
    explicit TUnsigned_documents_panel(QWidget* parent = nullptr);

    void set_database(gateway_connection& database, const TUser& user, Tlogs* logs);

    // "Open/Refresh": checked lists, unchecked clears. False when the list failed.
    bool CheckBox_open_refreshClick();
    // Unchecks and checks the box: the list again from the server.
    void reopen();
    void Button_signClick();
    void Button_flagClick();
    void Button_deleteClick();
    void Button_printClick();
    void Button_chartClick();
    void Button_only_this_patientClick();
    void Button_all_patientsClick();
    // "Unsigned Doc." of the Patients tab: this patient's documents.
    void show_patient(int patient_id);

    int current_row() const;
    int row_count() const { return model_.rowCount(); }
    int current_doc_id() const;
    int current_code() const;
    int patient_filter() const { return patient_filter_; }
    // The statement of the last list, as the log shows it.
    const QString& last_statement() const { return last_statement_; }
    bool select_document(int doc_id);

    // Asked for the chart of a row's patient.
    std::function<void(int patient_id)> open_chart;
    // Prints pages first..last of the shown document; the print dialog by default.
    std::function<void()> print_document;

    QCheckBox* CheckBox_open_refresh = nullptr;
    QCheckBox* CheckBox_date = nullptr;
    QDateEdit* DateTimePicker_unsigned = nullptr;
    QComboBox* ComboBox_own_other = nullptr;
    QTableView* DBGrid_unsigned = nullptr;
    QToolButton* SpeedButton_only_this_patient = nullptr;
    QToolButton* SpeedButton_all_patients = nullptr;
    QLineEdit* Edit_patient_info = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_sign = nullptr;
    QComboBox* ComboBox_categorize = nullptr;
    QPushButton* Button_flag = nullptr;
    QPushButton* Button_delete = nullptr;
    QComboBox* ComboBox_zoom = nullptr;
    QPushButton* Button_chart = nullptr;
    TDocument_preview* Preview = nullptr;

private:
    void show_current_row();
    void close_list();
    void log_error(const QString& text) const;
    void show_failure(const QString& reason, bool information);

    gateway_connection* database_ = nullptr;
    const TUser* user_ = nullptr;
    Tlogs* logs_ = nullptr;
    unsigned_list_model model_;
    int patient_filter_ = 0;
    bool busy_ = false;
    QString last_statement_;
};

// Builds the Unsigned tab into doctordesk's main window and wires "Unsigned Doc." of its
// Patients tab and the tab's "Chart".
void install_unsigned_documents(Tmain_form_doctor& main, TDataModule_doctor_side& data_module);

} // namespace quillchart
