/*
 * Turns on the doctor window's Doctor Information, Environment and patient Print buttons and
 * implements what they open. install_doctor_settings sets run_modal to plain exec, enables the
 * buttons and connects them to the three click handlers. Each handler builds its dialog over the
 * data module's database, user and cfg and runs it through run_modal. After the environment dialog
 * reports a save, environment_saved pushes the new cfg values into the inbox timer, the user's ink
 * format and the date and time formats.
 */
#include "doctor/doctor_settings_unit.h"

#include "common/messages_unit.h"
#include "doctor/Form_doctor_configuration_unit.h"
#include "doctor/Form_doctor_environment_unit.h"
#include "doctor/Form_print_patient_info_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "patients/patient_workspace_unit.h"
#include "patients/patients_panel_unit.h"

#include <QCoreApplication>
#include <QPushButton>

namespace quillchart {

bool started_with_pilots() {
    // value(1) is an empty string when there is no first argument, so a plain start compares
    // false; blanks and case are ignored, so " pilots " matches.
    return QCoreApplication::arguments().value(1).trimmed().toUpper() == QLatin1String("PILOTS");
}

void install_doctor_settings(Tmain_form_doctor& main) {
    // Every handler below runs its dialog through run_modal, so this must be set before any of the
    // buttons can be clicked.
    main.run_modal = [](QDialog& window) { return window.exec(); };
    for (QPushButton* push : {main.Button_doctor_information, main.Button_environment}) {
        push->setEnabled(true);
        push->setToolTip(QString());
    }
    QObject::connect(main.Button_doctor_information, &QPushButton::clicked, &main,
                     &Tmain_form_doctor::Button_doctor_informationClick);
    QObject::connect(main.Button_environment, &QPushButton::clicked, &main,
                     &Tmain_form_doctor::Button_environmentClick);
    main.Panel_patients->Button_print->setEnabled(true);
    QObject::connect(main.Panel_patients->Button_print, &QPushButton::clicked, &main,
                     &Tmain_form_doctor::Button_print_patientClick);
}

void Tmain_form_doctor::Button_doctor_informationClick() {
    TForm_doctor_configuration window(data_module_.Database1, data_module_.user, data_module_.cfg,
                                      this);
    run_modal(window);
}

void Tmain_form_doctor::Button_environmentClick() {
    TForm_doctor_environment window(data_module_.cfg, started_with_pilots(), this);
    // The dialog may change the inbox period while it is still open; with no Check_Inbox the
    // change is skipped.
    window.set_inbox_period = [this](int seconds) {
        if (data_module_.Check_Inbox)
            data_module_.Check_Inbox->set_period(seconds);
    };
    run_modal(window);
    // Saved values are applied only after the dialog closes, and only if it reports a save; a
    // cancelled dialog leaves the running settings as they were.
    if (window.settings_saved())
        environment_saved();
}

void Tmain_form_doctor::environment_saved() {
    if (data_module_.Check_Inbox)
        data_module_.Check_Inbox->set_period(data_module_.cfg.internal_msg_access_time);
    // Handwriting saved from now on takes the chosen storage format.
    data_module_.user.save_as_isf = data_module_.cfg.save_ink_as == 1;
    apply_date_time_formats();
}

void Tmain_form_doctor::Button_print_patientClick() {
    const int row = Panel_patients->current_row();
    // A row outside the current list, including -1 when nothing is selected, stops with a message
    // before anything is loaded.
    if (row < 0 || row >= Panel_patients->patient_list().row_count()) {
        show_information(QStringLiteral("Please select an Patient."));
        return;
    }
    Tpatient patient;
    const int patient_id =
        Panel_patients->patient_list().value(row, QStringLiteral("patient_id")).toInt();
    // When the patient cannot be loaded, no print window opens; permission_message is passed to
    // load_patient for that case.
    if (!load_patient(patient_id, patient, permission_message))
        return;
    TForm_print_patient_info window(data_module_.Database1, patient, data_module_.cfg, this);
    run_modal(window);
}

} // namespace quillchart
