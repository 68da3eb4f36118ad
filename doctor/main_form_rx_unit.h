#pragma once

// doctordesk's prescription parts: the "Drug Database" and "To Do" tabs, "Write Rx" on the day
// sheets, and the last-Rx and last-Dx strip with "New Rx", "To Do" and "Allerg/Hist" in each
// chart.

namespace quillchart {

class Tmain_form_doctor;
class TDataModule_doctor_side;
class TForm_progress_notes;
class Tpatient;
struct TDoctor_appointment;

void install_prescriptions(Tmain_form_doctor& form, TDataModule_doctor_side& data_module);

// "Write Rx": the prescription pad for the patient named in the day sheet's name fields.
void write_rx_by_name(Tmain_form_doctor& form, TDataModule_doctor_side& data_module);

void attach_prescriptions(TForm_progress_notes& notes, const Tpatient& patient,
                          const TDoctor_appointment& visit, TDataModule_doctor_side& data_module);

} // namespace quillchart
