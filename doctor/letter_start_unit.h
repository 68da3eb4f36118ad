#pragma once

// The start of a letter in doctordesk's editor: the doctor's heading, the patient's lines, the
// to-do's note and the practice's signature lines, and the one editor window of the program run.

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
class TTo_do_panel;
class gateway_connection;

// What a letter says below the doctor's heading.
struct letter_body {
    // The patient's lines; none without a patient.
    const Tpatient* patient = nullptr;
    // When set, an empty line and this text follow the patient's lines (the to-do's note).
    bool has_note = false;
    QString note;
    // When not empty, the letter holds this reason instead of the patient and signature lines.
    QString failure;
};

// The patient's lines of a letter: name, date of birth, address, a phone and the insurance.
QStringList letter_patient_lines(const Tpatient& patient);

// Replaces the editor's text by the doctor's heading (right-aligned), then the body: the
// patient's lines, the note and the signature lines, or the failure's reason.
void write_letter_start(QTextEdit& editor, const TUser& user, const QStringList& signature,
                        const letter_body& body);

// "Open Editor": the program's one letter editor, asked about when it exists already, started
// anew with the body.
void open_letter_editor(TDataModule1& data_module, const letter_body& body, QWidget* parent);
// The same for the patient (or none) without a note.
void open_letter_editor(TDataModule1& data_module, const Tpatient* patient, QWidget* parent);

// What the recogniser reads in a to-do's note: the ink when the note was kept as ink (empty
// without a recogniser, for a picture, or when nothing is read), else the note's text. False
// with the reason when the to-do cannot be read.
bool to_do_note_text(gateway_connection& database, int to_do_id, QString& text, QString& reason);

// "Open Editor" on the To Do tab: a letter about the selected to-do's patient with the to-do's
// note, or with no row selected one with the signature lines only.
void open_to_do_letter(TDataModule1& data_module, const TTo_do_panel& to_do, QWidget* parent);

// The chart's template buttons: "All" and one per template category, each opening the
// Template Manager on its category with "Add to Note", which puts the chosen text at the
// caret of the visit note. Returns the number of buttons (0 when the categories cannot be read).
int add_template_buttons(TForm_progress_notes& chart, gateway_connection& database,
                         const TUser& user);

} // namespace quillchart
