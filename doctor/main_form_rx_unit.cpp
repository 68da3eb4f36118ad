/*
 * Wires prescription features into the doctor's main window and into each chart.
 * install_prescriptions builds the drug-database and to-do panels inside their tabs, reloads the
 * to-do list when its tab becomes current, and connects the Settings "Prescription" button and the
 * day sheet's "Write Rx" button. write_rx_by_name turns the typed name into one patient and opens
 * the prescription window for a visit with the current doctor, with a callback that can open
 * billing. attach_prescriptions adds a chart strip to a progress-notes window and routes the
 * chart's own buttons to it. All three take the database, configuration and user from the same
 * data module through context_for.
 */
#include "doctor/main_form_rx_unit.h"

#include "billing/Form_billing_unit.h"
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor/letter_start_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "patients/patients_panel_unit.h"
#include "rx/Form_rx_settings_unit.h"
#include "rx/chart_windows_unit.h"
#include "rx/drug_database_panel_unit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Writes to the program log only when program_logs returns one; otherwise the text is dropped.
void log_error(const QString& text) {
    if (Tlogs* logs = program_logs())
        logs->write_log(text, log_type::error);
}

// The context holds pointers into the data module, so it is valid only while the data module
// lives; the patient and visit are assigned into it by value.
rx_window_context context_for(TDataModule_doctor_side& data_module, const Tpatient& patient,
                              const TDoctor_appointment& visit) {
    rx_window_context context;
    context.database = &data_module.Database1;
    context.cfg = &data_module.cfg;
    context.user = &data_module.user;
    context.patient = patient;
    context.appointment = visit;
    return context;
}

} // namespace

// Each panel is created with its tab as parent and placed in a new vertical layout on that tab, so
// Qt's parent ownership deletes it with the form.
void install_prescriptions(Tmain_form_doctor& form, TDataModule_doctor_side& data_module) {
    auto* drugs_layout = new QVBoxLayout(form.TabSheet_drug_database);
    auto* drugs = new TDrug_database_panel(form.TabSheet_drug_database);
    drugs_layout->addWidget(drugs);
    drugs->set_database(data_module.Database1, drug_kind_of(data_module.cfg),
                        data_module.cfg.rx_include_drug_number);

    auto* to_do_layout = new QVBoxLayout(form.TabSheet_to_do);
    auto* to_do = new TTo_do_panel(form.TabSheet_to_do);
    to_do_layout->addWidget(to_do);
    to_do->set_database(data_module.Database1, data_module.cfg.application_ink_pure);
    // The list loads only when the user switches to the To Do tab, so changes to other tabs cost
    // nothing; with to_do as receiver the connection ends when the panel is destroyed.
    QObject::connect(form.PageControl1, &QTabWidget::currentChanged, to_do, [&form, to_do](int) {
        if (form.PageControl1->currentWidget() == form.TabSheet_to_do)
            to_do->load_list();
    });
    // A to-do entry carries only the patient id, so a visit with that patient and the logged-in
    // doctor is built here and the chart opens without a day-sheet row.
    QObject::connect(to_do, &TTo_do_panel::open_patient, &form,
                     [&form, &data_module](int patient_id) {
                         TDoctor_appointment visit;
                         visit.patient_id = patient_id;
                         visit.doctor_id = data_module.user.user_id;
                         form.open_chart(visit, QString());
                     });
    QObject::connect(to_do->Button_open_editor, &QPushButton::clicked, &form,
                     [&form, &data_module, to_do]() { open_to_do_letter(data_module, *to_do, &form); });

    // "Prescription" on the Settings tab.
    form.Button_prescription->setEnabled(true);
    // Clearing the tooltip removes whatever text the button showed while it was disabled.
    form.Button_prescription->setToolTip(QString());
    QObject::connect(form.Button_prescription, &QPushButton::clicked, &form,
                     [&form, &data_module]() {
                         // A modal dialog on the stack; it gets the current printer names to offer
                         // and edits data_module.cfg directly.
                         TForm_rx_settings settings(data_module.cfg,
                                                    QPrinterInfo::availablePrinterNames(), &form);
                         settings.exec();
                     });

    // The button belongs to the day sheets panel; it is enabled here because this module supplies
    // its handler.
    QPushButton* write_rx = form.Panel_day_sheets->Button_write_rx;
    write_rx->setEnabled(true);
    write_rx->setToolTip(QString());
    QObject::connect(write_rx, &QPushButton::clicked, &form,
                     [&form, &data_module]() { write_rx_by_name(form, data_module); });
}

void write_rx_by_name(Tmain_form_doctor& form, TDataModule_doctor_side& data_module) {
    ink::TInk_Input_Panel* last_name = form.Panel_day_sheets->Ink_Input_Panel_last_name;
    ink::TInk_Input_Panel* first_name = form.Panel_day_sheets->Ink_Input_Panel_first_name;
    // When read_patient_name returns false this returns without a message of its own; after it the
    // names are taken from the two ink panels.
    if (!form.Panel_day_sheets->read_patient_name())
        return;
    Tpatient patient;
    QString reason;
    if (!patient.load_by_name(data_module.Database1, reason, last_name->get_text(),
                              first_name->get_text())) {
        // An ambiguous name is not treated as an error: nothing is logged and the main form lists
        // the patients with that last name so the user can pick one.
        if (reason == QLatin1String("Several patients.")) {
            form.list_patients_named(last_name->get_text());
            return;
        }
        log_error(reason);
        // A permission refusal gets the fixed permission warning with the action named; any other
        // reason is shown as it is.
        if (is_permission_refusal(reason))
            show_warning(permission_message + QStringLiteral(" (get patient information)"));
        else
            show_information(reason);
        return;
    }
    // load_by_name supplies the id; load_detail then fills the full record that the prescription
    // window and the billing request read.
    if (!patient.load_detail(data_module.Database1, patient.patient_id, reason)) {
        log_error(reason);
        show_information(is_permission_refusal(reason) ? permission_message : reason);
        return;
    }
    // The visit of today with the current doctor; no day-sheet row is behind it.
    TDoctor_appointment visit;
    visit.patient_id = patient.patient_id;
    visit.doctor_id = data_module.user.user_id;
    rx_window_context context = context_for(data_module, patient, visit);
    // The patient is captured by value so the callback keeps its own copy; form and data_module
    // are captured by reference and must outlive the modal Rx window. The bill lives only while
    // run_billing_form runs.
    context.open_billing = [&form, &data_module, patient]() {
        billing_form_request request;
        request.patient_id = patient.patient_id;
        request.first_name = patient.first_name;
        request.middle_name = patient.middle_name;
        request.last_name = patient.last_name;
        request.default_start = QDateTime::currentDateTime();
        // The picture is shown in pure-ink mode or when save_ink_as is 1.
        request.show_picture =
            data_module.cfg.application_ink_pure || data_module.cfg.save_ink_as == 1;
        request.pen_size = data_module.cfg.pen_size;
        request.pen_ignore_pressure = data_module.cfg.pen_ignore_presure;
        TBill bill;
        request.bill = &bill;
        return form.run_billing_form(&form, request);
    };
    // exec blocks until the prescription window closes; the day sheet is then refreshed only if it
    // is open, so new entries appear in it.
    TForm_rx rx(context, &form);
    rx.set_patient_caption(patient.first_name + QLatin1Char(' ') + patient.last_name);
    rx.exec();
    if (form.Panel_day_sheets->is_open())
        form.Panel_day_sheets->refresh();
}

void attach_prescriptions(TForm_progress_notes& notes, const Tpatient& patient,
                          const TDoctor_appointment& visit, TDataModule_doctor_side& data_module) {
    // The chart's own "New Rx", "To Do" and "Allerg/Hist" open the windows; the strip adds the
    // last-Rx and last-Dx lines and the two histories.
    auto* new_rx = notes.findChild<QPushButton*>(QStringLiteral("Button_new_rx"));
    auto* to_do = notes.findChild<QPushButton*>(QStringLiteral("Button_to_do"));
    auto* allergies = notes.findChild<QPushButton*>(QStringLiteral("Button_allergies"));
    // The strip's own three buttons are deleted and set to null because the chart already has
    // buttons for those actions; the null pointers keep the strip from holding dangling ones.
    auto* strip = new TRx_chart_strip(context_for(data_module, patient, visit), &notes);
    for (QPushButton** own :
         {&strip->Button_new_rx, &strip->Button_to_do, &strip->Button_allergies}) {
        delete *own;
        *own = nullptr;
    }
    notes.add_chart_strip(strip);
    // Each chart button is found by object name and may be absent, so only the found ones are
    // enabled and connected; with the strip, owned by notes, as receiver the connections end with
    // it.
    if (new_rx) {
        new_rx->setEnabled(true);
        QObject::connect(new_rx, &QPushButton::clicked, strip, [strip]() { strip->open_new_rx(); });
    }
    if (to_do) {
        to_do->setEnabled(true);
        QObject::connect(to_do, &QPushButton::clicked, strip, &TRx_chart_strip::open_to_do);
    }
    if (allergies) {
        allergies->setEnabled(true);
        QObject::connect(allergies, &QPushButton::clicked, strip, &TRx_chart_strip::open_allergies);
    }
}

} // namespace quillchart
