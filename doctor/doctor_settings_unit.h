#pragma once

namespace quillchart {

class Tmain_form_doctor;

// Enables and wires the Settings tab's "Doctor Information" and "Environment" and the
// Patients tab's "Print" of doctordesk's main window.
void install_doctor_settings(Tmain_form_doctor& main);

// True when the program was started with "PILOTS" as its first argument: the ink storage
// format may then be changed.
bool started_with_pilots();

} // namespace quillchart
