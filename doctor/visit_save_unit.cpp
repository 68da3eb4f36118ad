/*
 * Validates and stores one visit from the progress-notes window. A request with no vital and no
 * note, or with any vital marked invalid, is refused before the database is touched. Otherwise one
 * transaction checks the patient, writes each non-empty vital through TVitals::save and then the
 * note through TProgressNotes::save. A failure at any step, returned or thrown, skips the commit,
 * and the rollback at the end undoes every statement already run.
 */
#include "doctor/visit_save_unit.h"

#include "doctor/vitals_unit.h"
#include "patients/patient_unit.h"

#include <algorithm>

namespace quillchart {

namespace {

// Lines holding only whitespace count as empty, so a note made of blank lines with no strokes is
// not saved.
bool note_has_content(const visit_save_request& request) {
    const bool has_text =
        std::any_of(request.note.text_note.cbegin(), request.note.text_note.cend(),
                    [](const QString& line) { return !line.trimmed().isEmpty(); });
    return has_text || !request.note_ink.strokes.empty();
}

} // namespace

bool save_visit(gateway_connection& database, visit_save_request& request, QString& reason) {
    reason.clear();
    const bool has_vitals =
        std::any_of(request.vitals.cbegin(), request.vitals.cend(), [](const auto& entry) {
            return entry.holds != vital_field_entry::content::empty;
        });
    const bool has_note = note_has_content(request);
    if (!has_vitals && !has_note) {
        reason = QStringLiteral("Please enter the Note informaion.");
        return false;
    }
    // Checked before start_transaction, so an invalid field refuses the request without opening a
    // transaction.
    for (const vital_field_entry& entry : request.vitals)
        if (entry.holds == vital_field_entry::content::invalid) {
            reason = QStringLiteral("Invalid type of data.");
            return false;
        }
    if (!database.start_transaction(reason))
        return false;
    bool stored = false;
    try {
        const result_set found =
            database.execute(sp_patient_check_if_exists_by_id_call(request.patient_id));
        // An empty result and a zero in the first cell both count as a missing patient.
        if (found.empty() || found.value(0, 0).toInt() == 0) {
            reason = QStringLiteral("Patient not found.");
        } else {
            stored = true;
            for (const vital_field_entry& entry : request.vitals) {
                if (entry.holds == vital_field_entry::content::empty)
                    continue;
                TVitals vital(entry.kind, request.save_as_isf);
                // as_ink is passed as both has_ink and check_ink, so every ink field is checked
                // before it is serialised.
                const bool as_ink = entry.holds == vital_field_entry::content::ink;
                if (!vital.save(reason, as_ink, as_ink, request.patient_id, database,
                                request.user_in, entry.text, entry.ink)) {
                    stored = false;
                    break;
                }
            }
            if (stored && has_note) {
                // The note takes the patient and the ink format from the request, so the caller
                // does not have to set them on note.
                request.note.patient_id = request.patient_id;
                request.note.save_as_isf = request.save_as_isf;
                stored = request.note.save(database, request.note_ink, request.for_transcription,
                                           request.text_transcription, reason);
            }
            // Reached only when every vital and the note succeeded; any earlier failure leaves
            // stored false and the commit is skipped.
            if (stored)
                stored = database.commit_transaction(reason);
        }
    } catch (const std::exception& error) {
        reason = unable_to(QStringLiteral("save the progress note")) + exception_text(error);
        stored = false;
    }
    // Runs on every path, so each failure after start_transaction, returned or thrown, is rolled
    // back here rather than at each exit.
    if (database.in_transaction())
        database.rollback_transaction();
    return stored;
}

} // namespace quillchart
