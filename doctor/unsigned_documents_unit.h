#pragma once

// The Unsigned tab of doctordesk: scanned documents waiting for a doctor, shown, signed with
// a category, flagged, printed, deleted, or followed to the patient's chart.

#include "common/gateway_unit.h"
#include "common/odbc_unit.h"
#include "common/user_unit.h"
#include "doctor/unsigned_documents_calls_unit.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <optional>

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
// font colour from its code, the current row bold. The rows are read a page at a time: the
// first page when the list opens, each next one when the view asks for more (the user
// scrolls to the end) or when a document further down is looked for. A page is appended
// below the rows already read, so the current row and the selection stay where they are.
class unsigned_list_model : public QAbstractTableModel {
public:
    static constexpr int default_page_size = 200;
    // Reads at most `rows` rows of the list, starting after the given row (the first rows
    // without one). False with the reason when the read failed.
    using page_reader = std::function<bool(const std::optional<unsigned_page_start>& after,
                                           int rows, result_set& page, QString& reason)>;

    using QAbstractTableModel::QAbstractTableModel;
    // Opens the list with its first page. False with the reason when it could not be read;
    // the list is then closed.
    bool open(page_reader reader, QString& reason);
    // No rows, and nothing more to read.
    void close();
    // Appends the next page. True when there was nothing more to read; false with the
    // reason on a failure, after which the list reads no further pages.
    bool fetch_next_page(QString& reason);
    bool has_more() const { return more_; }
    // Rows per page, 1 to 999; the next read uses it.
    void set_page_size(int rows);
    int page_size() const { return page_size_; }
    // Told the reason when a page that the view asked for could not be read.
    std::function<void(const QString& reason)> page_failed;

    const result_set& result() const { return result_; }
    void set_current_row(int row);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    bool read_page(QString& reason);

    result_set result_;
    page_reader reader_;
    bool more_ = false;
    int page_size_ = default_page_size;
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
    // The rows read so far; the list may hold more (has_more_rows()).
    int row_count() const { return model_.rowCount(); }
    bool has_more_rows() const { return model_.has_more(); }
    unsigned_list_model& list_model() { return model_; }
    int current_doc_id() const;
    int current_code() const;
    int patient_filter() const { return patient_filter_; }
    // The statement of the last list's first page, as the log shows it.
    const QString& last_statement() const { return last_statement_; }
    // Makes the document the current row, reading further pages until it is found or the
    // list ends. False when the list does not hold it.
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
    // Makes the first row after the given one current (the last row when none follows),
    // reading further pages as needed.
    void select_following(const unsigned_page_start& row);
    // A later page that could not be read: logged and shown; the list keeps its rows.
    void page_failed(const QString& reason);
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
