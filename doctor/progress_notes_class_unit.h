#pragma once

// A progress note with its handwriting, and the pager over a patient's notes.

#include "common/gateway_unit.h"
#include "ink/ink_model.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <vector>

namespace quillchart {

class TProgressNotes {
public:
    // save_as_isf: the configuration's "save_ink_as" = 1; otherwise handwriting is kept as JPEG.
    explicit TProgressNotes(bool save_as_isf = true) : save_as_isf(save_as_isf) {}

    int pn_id = 0;
    int patient_id = 0;
    QDateTime a_date_time;
    QStringList text_note;
    QString user_in;
    QByteArray image_note;
    double lines_top = 0;   // inches
    double lines_space = 0; // inches
    bool has_transcription = false;
    bool save_as_isf = true;

    void clear();
    // Fills the note from a row of the history procedure. Throws on a missing column.
    void load_from_row(const result_set& rows, int row);

    // "[lines]", "lines_top=..", "lines_space=.." when both are set; otherwise empty.
    QString format_info() const;
    void set_format_info(const QString& text);

    // The payload of the page's ink: ISF with maximum compression or a JPEG. The ink must
    // pass the validity check first; false with the reason otherwise.
    bool make_payload(const ink::Ink& ink, QByteArray& payload, QString& reason) const;

    // Saves text_note, the format info and, when the ink has strokes, its payload. Inside an
    // open transaction it joins it and leaves the commit to the caller; otherwise it runs in a
    // transaction of its own. Either way a failure stores neither the note nor its ink.
    bool save(gateway_connection& database, const ink::Ink& ink, bool for_transcription,
              const QString& text_transcription, QString& reason);
};

procedure_call sp_progress_notes_get_number_of_pn_call(int patient_id);
procedure_call sp_progress_notes_select_by_patient_call(int patient_id, int page_size,
                                                        int first_row);
procedure_call sp_progress_notes_save_call(const TProgressNotes& note, bool for_transcription,
                                           const QString& text_transcription);
procedure_call sp_progress_notes_save_image_call(int pn_id, const QByteArray& payload);

// The history pager: pages of page_size notes, newest first, counted from 1.
class TProgress_Notes_Cursor {
public:
    int patient_id = 0;
    int page_size = 10;
    int current_page = 1;
    int number_of_notes = 0;
    // The configuration's "application_ink_pure": JPEG payloads are shown as ink too.
    bool read_as_ink = false;
    // Names the panels the history window creates.
    int panel_count = 0;

    int number_of_pages() const;
    // First row of the current page, as the history procedure takes it.
    int first_row() const { return (current_page - 1) * page_size; }

    bool count_notes(gateway_connection& database, QString& reason);
    // Reads the current page. A row that cannot be read is skipped and its reason added to
    // row_failures; the call fails only when the page cannot be read at all.
    bool load_page(gateway_connection& database, std::vector<TProgressNotes>& notes,
                   QStringList& row_failures, QString& reason);

    // Move within 1..pages; false when the page does not change.
    bool first_page();
    bool previous_page();
    bool next_page();
    bool last_page();
    // "2/3", or "No information" without notes.
    QString page_label() const;

private:
    bool go_to(int page);
};

} // namespace quillchart
