#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"
#include "doctor/day_sheet_unit.h"
#include "messaging/check_inbox_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QPointer>
#include <functional>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace quillchart {

class TPatients_panel;
class TDay_sheets_panel;
class TBilling_panel;
struct billing_form_request;
class TForm_progress_notes;
class TMessage_panels;
class TUnsigned_documents_panel;

class TDataModule_doctor_side : public TDataModule_with_inbox {
public:
    using TDataModule_with_inbox::TDataModule_with_inbox;
};

class Tpatient;

// doctordesk's main window: a page control with a tab for each area of the doctor's work.
class Tmain_form_doctor : public Tmain_form {
    Q_OBJECT
public:
    explicit Tmain_form_doctor(TDataModule_doctor_side& data_module, QWidget* parent = nullptr);
    // Stops the inbox-check thread (at most 5000 rounds of 2 ms) and keeps the day-sheet
    // pane's height in the configuration.
    ~Tmain_form_doctor() override;

    patient_workspace& workspace() { return workspace_; }

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_day_sheets = nullptr;
    QWidget* TabSheet_patients = nullptr;
    QWidget* TabSheet_drug_database = nullptr;
    QWidget* TabSheet_to_do = nullptr;
    QWidget* TabSheet_billing = nullptr;
    QWidget* TabSheet_unsigned = nullptr;
    QWidget* TabSheet_transcriptions = nullptr;
    QWidget* TabSheet_configuration = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QWidget* TabSheet_contacts = nullptr;
    QWidget* TabSheet_settings = nullptr;
    TPatients_panel* Panel_patients = nullptr;
    TDay_sheets_panel* Panel_day_sheets = nullptr;
    TBilling_panel* Panel_billing = nullptr;
    QPushButton* Button_doctor_information = nullptr;
    QPushButton* Button_day_sheets_templates = nullptr;
    QPushButton* Button_environment = nullptr;
    QPushButton* Button_prescription = nullptr;
    QPushButton* Button_template_manager = nullptr;
    QLabel* Label_version = nullptr;
    QPushButton* Button_logout = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    // The floating inbox and "Send Message" panels with the inbox indicator.
    TMessage_panels* Messages = nullptr;

    // Opens the progress notes of a day-sheet appointment, or shows them when open.
    void open_chart(const TDoctor_appointment& appointment, const QString& comments);
    // "Progress Notes": the chart of the patient named in the day sheet's name fields.
    void Button_progress_notesClick();
    // A name that fits several patients: says so and lists those of that last name on the
    // Patients tab.
    void list_patients_named(const QString& last_name);
    // "Chart" on the Patients tab: the chart of the selected patient.
    void Button_chartClick();

    // Whether the chart being opened has no day-sheet appointment behind it.
    bool opened_without_appointment() const { return opened_without_appointment_; }

    // The date and time formats of the configuration, for the program and the date pickers.
    void apply_date_time_formats();
    // A tablet turned to another width gets the formats applied again; true when it had.
    bool screen_turned(int screen_width);

    // Called every sixth Timer1 tick after the inbox was last repainted.
    std::function<void()> repaint_inbox;
    // Opens the billing form of a visit over its progress notes; true when a bill was saved.
    // Tests replace it to stay out of the form's modal loop.
    std::function<bool(QWidget* owner, billing_form_request& request)> run_billing_form;
    void inbox_refreshed() { inbox_ticks_ = 0; }

    // The Settings tab's "Doctor Information" and "Environment", and "Print" on the Patients
    // tab (doctor_settings_unit.cpp, chart printing).
    void Button_doctor_informationClick();
    void Button_environmentClick();
    // What a saved environment changes at once in this window and the inbox-check thread.
    void environment_saved();
    void Button_print_patientClick();
    // Runs a window of the doctor's settings modally; tests replace it.
    std::function<int(QDialog& window)> run_modal;
    // The Unsigned tab (unsigned_documents_unit.cpp).
    TUnsigned_documents_panel* Panel_unsigned = nullptr;
    // Opens the chart of a patient without a day-sheet appointment, as "Chart" does.
    void open_chart_of(int patient_id);

protected:
    void changeEvent(QEvent* event) override;
    // After the closing question, the open charts close first, each asking about what is
    // not saved; a chart kept open keeps the program running.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Timer1Timer();
    void Timer2Timer();
    int current_screen_width() const;
    bool load_patient(int patient_id, Tpatient& patient, const QString& permission_text);
    void show_chart(const Tpatient& patient, const TDoctor_appointment& appointment);
    void log_error(const QString& text) const;

    TDataModule_doctor_side& data_module_;
    patient_workspace workspace_;
    std::vector<QPointer<TForm_progress_notes>> progress_notes_;
    bool opened_without_appointment_ = false;
    QString kept_comments_;
    int screen_width_ = 0;
    bool activated_once_ = false;
    int inbox_ticks_ = 0;
};

} // namespace quillchart
