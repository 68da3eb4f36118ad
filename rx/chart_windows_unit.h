#pragma once

// The windows around one patient's chart: allergies, medicines and problems with the past
// history; the Rx history (view, reprint, export, flag, refill); the Dx history read from the
// bills; the consult to-do note and the doctor's to-do list; and the strip of the
// progress-notes window with the last Rx and Dx and the buttons that open them.

#include "rx/Form_rx_unit.h"

#include <QDialog>
#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QCheckBox;

namespace quillchart {
namespace ink {
class TInk_Input_Panel;
class TInk_view_panel;
} // namespace ink

// "Allergies and History: " + the patient's name.
class TForm_allergies : public QDialog {
    Q_OBJECT
public:
    TForm_allergies(gateway_connection& database, int patient_id, const QString& patient_name,
                    QWidget* parent = nullptr);
    bool load();
    // Stores the three lists; false (the window stays) with the reason shown.
    bool save();
    bool saved() const { return saved_; }
    // "Add" of a list: the field's text, trimmed, joins the list when not blank.
    void add_entry(int list);

    std::array<QListWidget*, 3> lists{}; // allergies, medicines, problems
    std::array<ink::TInk_Input_Panel*, 3> fields{};
    std::array<QPushButton*, 3> add_buttons{};
    std::array<QPushButton*, 3> delete_buttons{};
    QPlainTextEdit* Memo_past_history = nullptr;
    QTableWidget* Grid_dx = nullptr;
    QPushButton* Button_save = nullptr;

private:
    gateway_connection& database_;
    int patient_id_;
    bool saved_ = false;
};

// "Rx History of : " + the patient's name.
class TForm_rx_history : public QDialog {
    Q_OBJECT
public:
    TForm_rx_history(const rx_window_context& context, const QString& patient_name,
                     QWidget* parent = nullptr);
    bool load_list(int keep_rx_id = 0);
    // Loads the prescription of a list row and shows its page as a copy.
    bool show_row(int row);
    bool Button_flagClick();
    void Button_refillClick();
    bool Button_export_pdfClick();
    bool print(bool choose_printer);
    // The prescription chosen with "Refill", when the window closed that way.
    const std::optional<TPrescription>& refill() const { return refill_; }
    const TPrescription& shown() const { return shown_; }

    std::function<QString(const QString& proposed_file)> choose_pdf_file;
    std::function<bool(const TPrescription&, bool choose_printer, QString& printer_name,
                       QString& reason)>
        print_prescription;

    QListWidget* ListBox_dates = nullptr;
    QLabel* Image_page = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_optional_print = nullptr;
    QPushButton* Button_export_pdf = nullptr;
    QPushButton* Button_flag = nullptr;
    QPushButton* Button_refill = nullptr;

private:
    rx_window_context context_;
    QString patient_name_;
    result_set rows_;
    TPrescription shown_;
    std::optional<TPrescription> refill_;
};

// "Dx History": the bills of the patient, each diagnosis with its bill.
class TForm_dx_history : public QDialog {
    Q_OBJECT
public:
    TForm_dx_history(gateway_connection& database, const Tpatient& patient,
                     QWidget* parent = nullptr);
    bool load();
    bool show_row(int row);
    QListWidget* ListBox_dates = nullptr;
    QPlainTextEdit* Memo_bill = nullptr;
    QLabel* Label_icd = nullptr;

private:
    gateway_connection& database_;
    int patient_id_;
    result_set rows_;
};

// "To Do": a consult note about the patient, in ink or recognised text.
class TForm_to_do : public QDialog {
    Q_OBJECT
public:
    TForm_to_do(gateway_connection& database, const TCFG* cfg, int patient_id,
                const QString& patient_name, const QDate& date, QWidget* parent = nullptr);
    bool save();
    QCheckBox* CheckBox_ink = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_note = nullptr;
    QPushButton* Button_save = nullptr;

private:
    void set_note_kind(bool ink);
    gateway_connection& database_;
    const TCFG* cfg_;
    int patient_id_;
    bool switching_ = false;
};

// The doctor's open to-dos, for the main window's "To Do" tab.
class TTo_do_panel : public QWidget {
    Q_OBJECT
public:
    explicit TTo_do_panel(QWidget* parent = nullptr);
    void set_database(gateway_connection& database, bool ink_pure);
    bool load_list();
    bool show_row(int row);
    bool Button_deleteClick();
    // The selected row's to-do and patient; 0 without a selected row.
    int current_to_do_id() const;
    int current_patient_id() const;
    QTableWidget* Grid_to_do = nullptr;
    QLabel* Label_patient = nullptr;
    ink::TInk_view_panel* Ink_view_note = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_delete = nullptr;
    // "Go to the Patient's File": the patient's progress notes.
    QPushButton* Button_open = nullptr;
    // "Open Editor": a letter about the selected to-do; the window that owns the editor
    // connects it.
    QPushButton* Button_open_editor = nullptr;

signals:
    // "Open": the patient's progress notes are wanted.
    void open_patient(int patient_id);

private:
    gateway_connection* database_ = nullptr;
    bool ink_pure_ = true;
    result_set rows_;
};

// The progress-notes window's lines "Last Rx" and "Last Dx" with the buttons "New Rx",
// "Rx History", "Dx History", "Allerg/Hist" and "To Do".
class TRx_chart_strip : public QWidget {
    Q_OBJECT
public:
    TRx_chart_strip(const rx_window_context& context, QWidget* parent = nullptr);
    void load_lines();
    void open_new_rx(const TPrescription* refill_from = nullptr);
    void open_rx_history();
    void open_dx_history();
    void open_allergies();
    void open_to_do();

    QLabel* Label_last_rx = nullptr;
    QLabel* Label_last_dx = nullptr;
    QPushButton* Button_new_rx = nullptr;
    QPushButton* Button_rx_history = nullptr;
    QPushButton* Button_dx_history = nullptr;
    QPushButton* Button_allergies = nullptr;
    QPushButton* Button_to_do = nullptr;

private:
    rx_window_context context_;
};

// The patient's name as the progress notes write it: trim(first + " " + middle) + " " + last.
QString rx_patient_name(const Tpatient& patient);

// "Last Rx: " + date, or "Has no Rx History"; a refusal gives "no access to Rx" ("... Dx History").
QString last_rx_line(gateway_connection& database, int patient_id);
QString last_dx_line(gateway_connection& database, int patient_id);

} // namespace quillchart
