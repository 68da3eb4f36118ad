#pragma once

// "Save && Exit" of the progress-notes window without the window: the patient check, the
// vital fields and the note in one transaction, so that a visit is stored whole or not at all.

#include "common/gateway_unit.h"
#include "doctor/progress_notes_class_unit.h"
#include "ink/ink_model.h"

#include <vector>

namespace quillchart {

// What one quick vital field holds when the visit is saved.
struct vital_field_entry {
    enum class content { empty, text, ink, invalid };
    QString kind; // the vital's table name
    content holds = content::empty;
    QString text;
    ink::Ink ink;
};

struct visit_save_request {
    int patient_id = 0;
    QString user_in;
    bool save_as_isf = true;
    std::vector<vital_field_entry> vitals;
    // Saved only when it has text or strokes.
    TProgressNotes note;
    ink::Ink note_ink;
    bool for_transcription = false;
    QString text_transcription;
};

// Stores the request in one transaction. Nothing to store gives "Please enter the Note
// informaion."; a missing patient "Patient not found."; a field of neither kind "Invalid
// type of data.". On failure nothing is stored.
bool save_visit(gateway_connection& database, visit_save_request& request, QString& reason);

} // namespace quillchart
