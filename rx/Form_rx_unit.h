#pragma once

// The prescription window: the drug from the database or the common list, the directions
// from fixed lists or the pen, the note as ink or recognised text; checks, the allergy
// warning, the preview, and printing, PDF and filing in the chart.

#include "doctor/day_sheet_unit.h"
#include "patients/patient_unit.h"
#include "rx/prescription_unit.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QWidget;

namespace quillchart {
class TUser;
class TDrug_database_panel;
namespace ink {
class TInk_Input_Panel;
}

// What the window works with, handed over by the window that opens it.
struct rx_window_context {
    gateway_connection* database = nullptr;
    TCFG* cfg = nullptr;
    const TUser* user = nullptr;
    Tpatient patient;
    // The visit's day-sheet appointment (patient_id 0 without one); closed after the first
    // preview action.
    TDoctor_appointment appointment;
    // Opens the billing form of the visit; null switches the billing question off.
    std::function<bool()> open_billing;
};

enum class rx_preview_action { save, print, optional_print, export_pdf, cancel };

class TForm_rx : public QDialog {
    Q_OBJECT
public:
    explicit TForm_rx(const rx_window_context& context, QWidget* parent = nullptr);
    ~TForm_rx() override;

    // The caption: "Write Prescription for: " + the name as the opener writes it.
    void set_patient_caption(const QString& name);
    // Fills the window from a stored prescription (a refill). A note that comes with it stays
    // until the doctor first presses the note area, which asks whether to write a new one.
    void prefill(const TPrescription& old);

    // "Print/Save": builds the prescription, checks it, warns about allergies and shows the
    // preview; the preview's actions come back to preview_action().
    void Button_print_saveClick();
    // Builds the prescription from the controls; false with the message shown.
    bool make_prescription();
    // The allergy warning; true when the doctor goes on (or nothing matched).
    bool allergy_confirmed();
    // One preview button; true when the preview closes.
    bool preview_action(rx_preview_action action);
    const TPrescription& prescription() const { return prescription_; }
    int saved_rx_id() const { return saved_rx_id_; }

    // Inserts a drug into the drug information box and remembers its product for the checks.
    void insert_drug(const QString& drug_text, const QString& key);
    // Reloads the current medicines list.
    bool load_medicines();

    // Tests replace these three to stay out of modal loops and off real printers.
    std::function<void(TForm_rx&)> run_preview;
    // Prints the page; choose_printer asks first. False with an empty reason when the doctor
    // cancelled the printer dialog.
    std::function<bool(const TPrescription&, bool choose_printer, QString& printer_name,
                       QString& reason)>
        print_prescription;
    std::function<QString(const QString& proposed_file)> choose_pdf_file;
    std::function<void(TDrug_database_panel&)> run_drug_database;

    QPlainTextEdit* Memo_drug_information = nullptr;
    QPushButton* Button_drug_database = nullptr;
    QTableWidget* Grid_common = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_number = nullptr;
    QComboBox* ComboBox_number_ = nullptr;
    QCheckBox* CheckBox_ac = nullptr;
    QCheckBox* CheckBox_pc = nullptr;
    QCheckBox* CheckBox_ut_dir = nullptr;
    QComboBox* ComboBox_duration = nullptr;
    QComboBox* ComboBox_duration_unit = nullptr;
    QComboBox* ComboBox_total = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_total_qty = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_fill = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_interval = nullptr;
    QComboBox* ComboBox_refills = nullptr;
    QCheckBox* CheckBox_include_drug_instruction = nullptr;
    QCheckBox* CheckBox_do_not_substitute = nullptr;
    QCheckBox* CheckBox_may_substitute = nullptr;
    QCheckBox* CheckBox_include_drug_information = nullptr;
    QCheckBox* CheckBox_dea = nullptr;
    QCheckBox* CheckBox_ink = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_note = nullptr;
    QLabel* Label_note = nullptr;
    QPushButton* Button_tasks = nullptr;
    QWidget* Panel_tasks = nullptr;
    QListWidget* ListBox_medicines = nullptr;
    QCheckBox* CheckBox_flag_rx = nullptr;
    QCheckBox* CheckBox_add_to_meds = nullptr;
    QLabel* Label_allergy_check = nullptr;
    QPushButton* Button_print_save = nullptr;
    QPushButton* Button_close = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void set_note_kind(bool ink);
    void keep_refilled_note();
    void refilled_note_pressed();
    void set_prn_fields();
    void load_common_drugs();
    void load_allergies();
    void after_preview_action();
    bool save_prescription(QString& reason);
    void show_save_failure(const QString& reason);
    QStringList chosen_ingredients();

    rx_window_context context_;
    drug_kind kind_ = drug_kind::canada;
    TPrescription prescription_;
    result_set common_;
    QStringList allergies_;
    QString chosen_key_;
    int saved_rx_id_ = 0;
    bool appointment_closed_ = false;
    bool billing_opened_ = false;
    bool switching_note_ = false;
    // Lies over the note area while it holds a refilled note.
    QPointer<QWidget> refilled_note_cover_;
};

// The preview: the page as it prints, zoomed in steps of 10 percent, and the five buttons.
class TForm_rx_preview : public QDialog {
    Q_OBJECT
public:
    TForm_rx_preview(const TPrescription& rx, bool bold_text,
                     std::function<bool(rx_preview_action)> act, QWidget* parent = nullptr);
    void zoom_by(int step_percent);
    int zoom() const { return zoom_; }
    QLabel* Image_page = nullptr;

private:
    void show_page();
    QImage page_;
    int zoom_ = 100;
    QScrollArea* scroll_ = nullptr;
};

// The page on the printer named in the configuration ("Default": the system's), through the
// system's print service; choose_printer shows the printer dialog first.
bool print_prescription_page(const TPrescription& rx, const QString& configured_printer,
                             bool choose_printer, QWidget* parent, QString& printer_name,
                             QString& reason);

} // namespace quillchart
