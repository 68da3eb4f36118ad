/*
 * Loads, saves and pages a patient's progress notes. A note is read from a row of the history
 * procedure, its text split on CRLF and its line layout parsed from a small INI text. Saving turns
 * the page's ink into an ISF or JPEG payload, calls the save procedure for the note and then the
 * image procedure with the returned id, inside a transaction it either opens itself or joins.
 * TProgress_Notes_Cursor counts the notes, keeps current_page within 1..pages and reads one page
 * at a time from first_row. The procedure_call builders name the stored procedures and fix the
 * order of their arguments.
 */
#include "doctor/progress_notes_class_unit.h"

#include "ink/ink_functions_unit.h"

#include <QRegularExpression>
#include <algorithm>

namespace quillchart {

namespace {

// The value of key in section [lines] of an INI text; 0 when absent or unreadable.
double lines_value(const QStringList& lines, const QString& key) {
    // in_section tracks whether the last header seen was [lines], case ignored; any other header
    // switches it off, so a key of the same name in another section is not read.
    bool in_section = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_section = line.compare(QStringLiteral("[lines]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (in_section && equals > 0 &&
            line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed().toDouble();
    }
    return 0;
}

} // namespace

// Resets every field to its default but keeps save_as_isf, which comes from the configuration
// rather than from a row.
void TProgressNotes::clear() {
    *this = TProgressNotes(save_as_isf);
}

void TProgressNotes::load_from_row(const result_set& rows, int row) {
    pn_id = rows.value(row, QStringLiteral("pn_id")).toInt();
    patient_id = rows.value(row, QStringLiteral("patient_id")).toInt();
    a_date_time = rows.value(row, QStringLiteral("a_date_time")).toDateTime();
    const QString text = rows.value(row, QStringLiteral("text_note")).toString();
    // Empty text becomes an empty list instead of a list with one empty line, so the join in the
    // save call gives the empty text back.
    text_note = text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    user_in = rows.value(row, QStringLiteral("user_in")).toString();
    image_note = rows.value(row, QStringLiteral("image_note")).toByteArray();
    set_format_info(rows.value(row, QStringLiteral("format_info")).toString());
    // Any positive value in the column counts as having a transcription.
    has_transcription = rows.value(row, QStringLiteral("has_transcription")).toInt() > 0;
}

QString TProgressNotes::format_info() const {
    // Both values must be nonzero; a note with only one of them set stores no format info, and
    // set_format_info then reads both as 0.
    if (lines_top == 0 || lines_space == 0)
        return {};
    // 'g' with 15 significant digits writes 0.5 as "0.5" and 1.0 as "1", so the values read back
    // as written.
    return QStringLiteral("[lines]\r\nlines_top=%1\r\nlines_space=%2\r\n")
        .arg(QString::number(lines_top, 'g', 15), QString::number(lines_space, 'g', 15));
}

void TProgressNotes::set_format_info(const QString& text) {
    // Splitting on runs of CR and LF accepts CRLF, LF or CR line ends and drops the blank lines
    // between them.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
    lines_top = lines_value(lines, QStringLiteral("lines_top"));
    lines_space = lines_value(lines, QStringLiteral("lines_space"));
}

bool TProgressNotes::make_payload(const ink::Ink& ink, QByteArray& payload, QString& reason) const {
    std::string message;
    // Invalid ink fails before any encoding, with the checker's message as the reason.
    if (!ink::check_ink_information(ink, message)) {
        reason = QString::fromStdString(message);
        return false;
    }
    try {
        // save_as_isf chooses the ISF stream, otherwise a JPEG at maximum compression; an
        // exception from encoding is caught and turned into the reason.
        payload =
            ink::byte_array_of(save_as_isf ? ink::ink_to_stream(ink)
                                           : ink::ink_to_jpeg(ink, ink::CompressionCode::maximum));
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to get the ink.\r\nReason: ") + exception_text(error);
        return false;
    }
}

bool TProgressNotes::save(gateway_connection& database, const ink::Ink& ink, bool for_transcription,
                          const QString& text_transcription, QString& reason) {
    const QString failure = unable_to(QStringLiteral("save the progress note"));
    reason.clear();
    QByteArray payload;
    // Without strokes no payload is made, so no image is saved and image_note becomes empty on
    // success.
    if (!ink.strokes.empty() && !make_payload(ink, payload, reason)) {
        reason = failure + reason;
        return false;
    }
    // When the caller already has a transaction open, this save becomes part of it and neither
    // commits nor rolls back here.
    const bool own_transaction = !database.in_transaction();
    if (own_transaction && !database.start_transaction(reason)) {
        reason = failure + reason;
        return false;
    }
    try {
        const result_set outputs = database.execute(sp_progress_notes_save_call(
            *this, for_transcription, for_transcription ? text_transcription : QString()));
        // The procedure reports a refusal through str_result rather than by throwing; any
        // non-empty text means the note was not saved.
        const QString str_result = outputs.value(0, QStringLiteral("str_result")).toString();
        if (!str_result.isEmpty()) {
            reason = failure + str_result;
        } else {
            const int new_id = outputs.value(0, QStringLiteral("pn_id")).toInt();
            // The image is stored after the note because it needs the new pn_id.
            if (!payload.isEmpty())
                database.execute(sp_progress_notes_save_image_call(new_id, payload));
            // The fields change only after the commit succeeds, or at once when joining a caller's
            // transaction, so a failed save leaves the object as it was.
            if (!own_transaction || database.commit_transaction(reason)) {
                pn_id = new_id;
                image_note = payload;
                has_transcription = for_transcription;
                return true;
            }
            reason = failure + reason;
        }
    } catch (const std::exception& error) {
        reason = failure + exception_text(error);
    }
    // Whoever opened the transaction rolls it back; the caller's would be left half done.
    if (own_transaction)
        database.rollback_transaction();
    return false;
}

// One integer input and an integer output named @p1; count_notes reads the first column of the
// first row.
procedure_call sp_progress_notes_get_number_of_pn_call(int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_progress_notes_get_number_of_pn"))
                         .integer(patient_id)
                         .output(QStringLiteral("@p1"), sql_type::integer));
}

procedure_call sp_progress_notes_select_by_patient_call(int patient_id, int page_size,
                                                        int first_row) {
    return std::move(procedure_call(QStringLiteral("sp_progress_notes_select_by_patient"))
                         .integer(patient_id)
                         .integer(page_size)
                         .integer(first_row));
}

procedure_call sp_progress_notes_save_call(const TProgressNotes& note, bool for_transcription,
                                           const QString& text_transcription) {
    // The lines are joined with CRLF, the reverse of the split in load_from_row; @pn_id and
    // @str_result come back as outputs that save reads.
    return std::move(
        procedure_call(QStringLiteral("sp_progress_notes_save"))
            .in_group_one()
            .integer(note.patient_id, QStringLiteral("@patient_id"))
            .text(note.text_note.join(QStringLiteral("\r\n")), QStringLiteral("@text_note"))
            .text(note.format_info(), QStringLiteral("@format_info"))
            .integer(for_transcription ? 1 : 0, QStringLiteral("@for_transcription"))
            .text(text_transcription, QStringLiteral("@text_transcription"))
            .output(QStringLiteral("@pn_id"), sql_type::integer)
            .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_progress_notes_save_image_call(int pn_id, const QByteArray& payload) {
    return std::move(procedure_call(QStringLiteral("sp_progress_notes_save_image"))
                         .integer(pn_id)
                         .bytes(payload));
}

// Ceiling division: 25 notes in pages of 10 give (25 + 9) / 10 = 3 pages; a size or count of zero
// or less gives 0 pages.
int TProgress_Notes_Cursor::number_of_pages() const {
    if (page_size <= 0 || number_of_notes <= 0)
        return 0;
    return (number_of_notes + page_size - 1) / page_size;
}

bool TProgress_Notes_Cursor::count_notes(gateway_connection& database, QString& reason) {
    result_set result;
    if (!database.open_query(sp_progress_notes_get_number_of_pn_call(patient_id), result,
                             unable_to(QStringLiteral("get the records number in progress notes")),
                             reason))
        return false;
    // An empty result counts as no notes. current_page is then pulled into 1..pages, with 1 as the
    // upper bound when there are no pages; for example page 5 with 25 notes in pages of 10 becomes
    // 3.
    number_of_notes = result.empty() ? 0 : result.value(0, 0).toInt();
    current_page = std::clamp(current_page, 1, std::max(1, number_of_pages()));
    return true;
}

bool TProgress_Notes_Cursor::load_page(gateway_connection& database,
                                       std::vector<TProgressNotes>& notes,
                                       QStringList& row_failures, QString& reason) {
    // Cleared first, so a failed query leaves the list empty.
    notes.clear();
    result_set rows;
    if (!database.open_query(
            sp_progress_notes_select_by_patient_call(patient_id, page_size, first_row()), rows,
            unable_to(QStringLiteral("load progress notes")), reason))
        return false;
    // One note is reused and cleared before each row, so a row that throws partway carries nothing
    // over, and only rows read in full are added.
    TProgressNotes note;
    for (int row = 0; row < rows.row_count(); ++row) {
        try {
            note.clear();
            note.load_from_row(rows, row);
            notes.push_back(note);
        } catch (const std::exception& error) {
            row_failures << unable_to(QStringLiteral("load progress note information")) +
                                exception_text(error);
        }
    }
    return true;
}

bool TProgress_Notes_Cursor::go_to(int page) {
    // Out-of-range pages are clamped rather than refused; next_page on the last page clamps to the
    // same page and returns false, so callers reload only on true.
    const int bounded = std::clamp(page, 1, std::max(1, number_of_pages()));
    if (bounded == current_page)
        return false;
    current_page = bounded;
    return true;
}

bool TProgress_Notes_Cursor::first_page() {
    return go_to(1);
}
bool TProgress_Notes_Cursor::previous_page() {
    return go_to(current_page - 1);
}
bool TProgress_Notes_Cursor::next_page() {
    return go_to(current_page + 1);
}
bool TProgress_Notes_Cursor::last_page() {
    // With no notes number_of_pages is 0, which clamps to page 1.
    return go_to(number_of_pages());
}

QString TProgress_Notes_Cursor::page_label() const {
    // Example: page 2 of 25 notes in pages of 10 gives "2/3".
    if (number_of_notes <= 0)
        return QStringLiteral("No information");
    return QString::number(current_page) + QLatin1Char('/') + QString::number(number_of_pages());
}

} // namespace quillchart
