#pragma once

// Where doctordesk opens the forms and a patient's documents: the chart's "Forms" and "Doc."
// buttons, and "Documents" on the Patients tab.

#include "patients/patient_unit.h"

class QPushButton;
class QWidget;

namespace quillchart {

struct patient_workspace;
class TForm_progress_notes;
class TPatients_panel;

// Shows the documents of a patient, over the owner window.
void open_patient_documents(patient_workspace& workspace, int patient_id,
                            const QString& patient_name, QWidget* owner);

// "Forms" opens the form list and fills the chosen form for the chart's patient; "Doc." shows
// the patient's documents.
void connect_chart_forms(TForm_progress_notes& chart, patient_workspace& workspace,
                         const Tpatient& patient);

// Adds "Documents" beside "Chart" on the Patients tab: the selected patient's documents.
QPushButton* add_documents_button(TPatients_panel& panel, patient_workspace& workspace);

} // namespace quillchart
