/*
 * Loads one transcription's details for the secretary side or the doctor side, and builds the
 * stored-procedure calls for listing, loading and saving transcriptions. Each loader runs its
 * detail procedure through open_query, fills TTranscription fields from the first row, and sets a
 * not-found reason when no row comes back. The secretary side also reads the ruled-line spacing
 * from the note's format text.
 */
#include "letters/transcription_unit.h"

#include "letters/contact_unit.h"

#include <QRegularExpression>

namespace quillchart {

// Status codes 0 to 2 map to display text; any other value gives an empty string.
QString transcription_status_text(int status) {
    switch (status) {
    case 0: return QStringLiteral("To be transcribed");
    case 1: return QStringLiteral("To be approved");
    case 2: return QStringLiteral("Approved");
    default: return {};
    }
}

namespace {

// A value of the "lines" section of a note's format text ("[lines]\nlines_space=0.4").
double format_value(const QString& format_info, const QString& key) {
    // Keys are looked up only under a [lines] header, matched without regard to case, and any
    // other header ends that section. For example, "[page]\nlines_top=9\n[Lines]\nlines_top=2.5"
    // gives 2.5 for lines_top. Key names must match exactly after trimming, the first match wins,
    // and a missing key or a value that is not a number gives 0.
    bool in_lines = false;
    // CR and LF split lines in any mix, and a run of them produces no empty lines.
    for (const QString& raw : format_info.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_lines = line.compare(QLatin1String("[lines]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (in_lines && line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            return line.section(QLatin1Char('='), 1).trimmed().toDouble();
    }
    return 0;
}

} // namespace

bool TTranscription::load_secretary_side(gateway_connection& database, int id, QString& reason) {
    result_set rows;
    if (!database.open_query(sp_transcription_get_detail_secretary_side_call(id), rows,
                             unable_to(QStringLiteral("load the transcription detail information")),
                             reason))
        return false;
    if (rows.empty()) {
        reason = transcription_not_found;
        return false;
    }
    // Only the first row is read.
    pn_id = rows.value(0, QStringLiteral("pn_id")).toInt();
    status = rows.value(0, QStringLiteral("status")).toInt();
    doctor_id = rows.value(0, QStringLiteral("doctor_id")).toInt();
    user_in = rows.value(0, QStringLiteral("user_in")).toString();
    a_date_time = rows.value(0, QStringLiteral("a_date_time")).toDateTime();
    text_note = rows.value(0, QStringLiteral("text_note")).toString();
    text = rows.value(0, QStringLiteral("text")).toString();
    image_note = rows.value(0, QStringLiteral("image_note")).toByteArray();
    const QString format_info = rows.value(0, QStringLiteral("format_info")).toString();
    lines_space = format_value(format_info, QStringLiteral("lines_space"));
    lines_top = format_value(format_info, QStringLiteral("lines_top"));
    return true;
}

bool TTranscription::load_doctor_side(gateway_connection& database, int id, QString& reason) {
    result_set rows;
    if (!database.open_query(sp_transcription_get_detail_doctor_side_call(id), rows,
                             unable_to(QStringLiteral("load the transcription information")),
                             reason))
        return false;
    if (rows.empty()) {
        reason = transcription_not_found;
        return false;
    }
    // pn_id is set from the argument rather than read from the row. Fields this loader does not
    // set, such as doctor_id, text_note and the note image, keep their previous values.
    pn_id = id;
    a_date_time = rows.value(0, QStringLiteral("a_date_time")).toDateTime();
    user_in = rows.value(0, QStringLiteral("user_in")).toString();
    text = rows.value(0, QStringLiteral("text")).toString();
    status = rows.value(0, QStringLiteral("status")).toInt();
    return true;
}

procedure_call sp_transcription_get_detail_secretary_side_call(int pn_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_transcription_get_detail_secretary_side")).integer(pn_id));
}

procedure_call sp_transcription_get_detail_doctor_side_call(int pn_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_transcription_get_detail_doctor_side")).integer(pn_id));
}

procedure_call sp_transcription_to_be_aproved_call() {
    return procedure_call(QStringLiteral("sp_transcription_to_be_aproved"));
}

procedure_call sp_transcription_get_list_to_transcribe_call() {
    return procedure_call(QStringLiteral("sp_transcription_get_list_to_transcribe"));
}

// Parameters are passed by name, and @str_result comes back as a text output.
procedure_call sp_transcription_update_call(int pn_id, const QString& new_text, int status) {
    return std::move(procedure_call(QStringLiteral("sp_transcription_update"))
                         .in_group_one()
                         .integer(pn_id, QStringLiteral("@pn_id"))
                         .text(new_text, QStringLiteral("@new_text"))
                         .integer(status, QStringLiteral("@status"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

// Returns run_write's result; on failure, reason gets the failure text, whose prefix comes from
// unable_to.
bool update_transcription(gateway_connection& database, int pn_id, const QString& new_text,
                          int status, QString& reason) {
    return run_write(database, sp_transcription_update_call(pn_id, new_text, status),
                     unable_to(QStringLiteral("save the information")), reason);
}

} // namespace quillchart
