#pragma once

// The Schedule tab of frontdesk: a calendar, the day schedule of one doctor or all, booking
// with a patient search, removing, check-in/out, comments, the printed day sheet and the
// desk's notes.

#include "common/gateway_unit.h"
#include "frontdesk/appointment_unit.h"
#include "patients/patient_lists_unit.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimeEdit;

namespace quillchart {

class Tlogs;

// The schedule rows with the grid's columns and colours; the current row is bold and two
// points larger.
class schedule_model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void set_rows(result_set rows);
    const result_set& rows() const { return rows_; }
    void set_current_row(int row);
    QString time_format = QStringLiteral("HH:mm");

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    result_set rows_;
    int current_row_ = -1;
};

// Background of a schedule row from its patient, "scheduled" and "second_color".
QColor schedule_row_color(int patient_id, int scheduled, int second_color);

class TSchedule_panel : public QWidget {
    Q_OBJECT
public:
    TSchedule_panel(gateway_connection& database, Tlogs* logs, QWidget* parent = nullptr);

    // Fills the doctor list ("All Doctors" first); the ids keep the list's order.
    bool load_doctors();
    const QVector<int>& doctor_ids() const { return doctors_.ids; }
    const keyed_names& doctors() const { return doctors_; }

    // Closes the grid and, while "Open/Refresh" is ticked, loads the chosen day and doctor.
    void refresh_schedule();
    void set_day(const QDate& day);
    QDate day() const;
    // 0 for "All Doctors".
    int chosen_doctor_id() const;
    void choose_doctor(int doctor_id);
    bool schedule_open() const { return schedule_open_; }
    const result_set& schedule_rows() const { return model_->rows(); }
    int current_row() const;
    void select_row(int row);

    // The booking search from the names and the date of birth.
    void search_patients();
    const result_set& found_patients() const;
    void select_found_patient(int row);

    // "Book at", "Remove", "Check In/Out", "Comments", "Print".
    bool Button_book_atClick();
    void Button_removeClick();
    void Button_check_in_outClick();
    void Button_commentsClick();
    void Button_printClick();
    // A double click on a schedule row: books the found patient at the row's time with the
    // row's doctor.
    void Grid_scheduleDblClick(int row);

    // The pickers and the Time column take the program's current formats.
    void apply_formats();

    // The notes file "wardbook_note.txt" of the program's folder.
    void load_notes(const QString& file_name);
    void save_notes(const QString& file_name) const;

    // "New Patient": adds a patient from the typed names (and the date of birth when "DOB"
    // is ticked), then searches again. The opener supplies the registration dialog; it
    // returns the new patient's id or 0.
    std::function<int(const QString& last_name, const QString& first_name, const QDate& dob)>
        add_new_patient;
    void Button_new_patientClick();
    // "More Info": the found patient on the Patients tab; the opener shows it.
    std::function<void(const QString& last_name, int patient_id)> show_patient_information;
    void Button_more_infoClick();
    // "Create Appointment" of the Patients tab: the patient in the booking fields and chosen
    // in the result list, "Add" ticked.
    void prepare_booking(const QString& last_name, const QString& first_name, const QDate& dob,
                         int patient_id);

    // Asks for new comments; tests answer without a dialog. Empty optional: cancelled.
    std::function<std::optional<QString>(const QString& current)> ask_comments;
    // Prints the day sheet; by default a print preview from which it goes to a printer or a
    // PDF file. Tests print to a PDF writer.
    std::function<void(const std::function<bool(QPagedPaintDevice&)>& paint)> print_day_sheet_on;
    // Today, as the checks against passed days see it.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    QCalendarWidget* MonthCalendar1 = nullptr;
    QComboBox* ComboBox_move_to = nullptr;
    QPlainTextEdit* Memo_notes = nullptr;
    QPushButton* Button_clear_notes = nullptr;
    QLabel* Label_schedule_caption = nullptr;
    QComboBox* ComboBox_doctors = nullptr;
    QCheckBox* CheckBox_open_refresh = nullptr;
    QPushButton* Button_remove = nullptr;
    QPushButton* Button_check_in_out = nullptr;
    QPushButton* Button_comments = nullptr;
    QPushButton* Button_print = nullptr;
    QCheckBox* CheckBox_add = nullptr;
    QTableView* Grid_schedule = nullptr;

    QWidget* Panel_booking = nullptr;
    QLineEdit* Edit_last_name = nullptr;
    QLineEdit* Edit_first_name = nullptr;
    QCheckBox* CheckBox_dob = nullptr;
    QDateEdit* DateTimePicker_dob = nullptr;
    QPushButton* Button_clear = nullptr;
    QPushButton* Button_new_patient = nullptr;
    QPushButton* Button_more_info = nullptr;
    QTableView* Grid_found_patients = nullptr;
    QPlainTextEdit* Memo_patient_detail = nullptr;
    QLineEdit* Edit_comments = nullptr;
    QPushButton* Button_book_at = nullptr;
    QTimeEdit* TimePicker_book_at = nullptr;

private:
    void show_failure(const QString& reason);
    void update_caption();
    void update_notes_color();
    // The current row's appointment, or nothing with the given prompt shown.
    std::optional<TAppointment> selected_appointment(const QString& none_prompt);
    // Reloads and moves to the row that matches.
    void reload_and_locate(const std::function<bool(const result_set&, int)>& matches);
    void show_found_patient_detail();

    gateway_connection& database_;
    Tlogs* logs_;
    keyed_names doctors_;
    schedule_model* model_ = nullptr;
    bool schedule_open_ = false;
    bool reloading_ = false;
};

} // namespace quillchart
