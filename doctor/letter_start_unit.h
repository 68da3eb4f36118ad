#pragma once

// The start of a letter in doctordesk's editor: the doctor's heading, the patient's lines and
// the practice's signature lines, and the one editor window of the program run.

#include <QString>
#include <QStringList>

class QTextEdit;
class QWidget;

namespace quillchart {

class TDataModule1;
class TUser;
class Tpatient;
class TForm_rich_editor;
class TForm_progress_notes;
class gateway_connection;

// The patient's lines of a letter: name, date of birth, address, a phone and the insurance.
QStringList letter_patient_lines(const Tpatient& patient);

// Replaces the editor's text by the doctor's heading (right-aligned), then the patient's lines
// when a patient is given, then the signature lines.
void write_letter_start(QTextEdit& editor, const TUser& user, const QStringList& signature,
                        const Tpatient* patient);

// "Open Editor": the program's one letter editor, asked about when it exists already, started
// anew for the patient (or none).
void open_letter_editor(TDataModule1& data_module, const Tpatient* patient, QWidget* parent);

// The chart's template buttons: "All" and one per template category, each opening the
// Template Manager on its category with "Add to Note", which puts the chosen text at the
// caret of the visit note. Returns the number of buttons (0 when the categories cannot be read).
int add_template_buttons(TForm_progress_notes& chart, gateway_connection& database,
                         const TUser& user);

} // namespace quillchart
