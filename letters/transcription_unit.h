#pragma once

#include "common/gateway_unit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The transcription of a handwritten progress note, shared by doctordesk and transcriber:
// its record, its server calls and the status cycle (0 to be transcribed, 1 to be approved,
// 2 approved).

namespace quillchart {

enum class transcription_status { to_be_transcribed = 0, to_be_approved = 1, approved = 2 };

// "To be transcribed", "To be approved", "Approved"; empty for other values.
QString transcription_status_text(int status);

struct TTranscription {
    int pn_id = 0;
    int status = 0;
    int doctor_id = 0;
    QString user_in;
    QDateTime a_date_time;
    QString text_note;      // the note's recognised text
    QString text;           // the transcription, RTF
    QByteArray image_note;  // the handwriting payload
    double lines_space = 0; // inches, from format_info's "lines" section
    double lines_top = 0;

    // transcriber's view of a waiting note. No row: reason is "Transcription information
    // not found. Please refresh the information.".
    bool load_secretary_side(gateway_connection& database, int pn_id, QString& reason);
    // doctordesk's view: date-time, author, text and status.
    bool load_doctor_side(gateway_connection& database, int pn_id, QString& reason);
};

inline const QString transcription_not_found =
    QStringLiteral("Transcription information not found. Please refresh the information.");

procedure_call sp_transcription_get_detail_secretary_side_call(int pn_id);
procedure_call sp_transcription_get_detail_doctor_side_call(int pn_id);
procedure_call sp_transcription_to_be_aproved_call();
// The oldest 500 waiting notes (the server pages the queue).
procedure_call sp_transcription_get_list_to_transcribe_call();
procedure_call sp_transcription_update_call(int pn_id, const QString& new_text, int status);

// Stores the text with the status inside one transaction; on failure the reason is
// "Unable to save the information.\r\nReason: " + the server's message and nothing changed.
bool update_transcription(gateway_connection& database, int pn_id, const QString& new_text,
                          int status, QString& reason);

} // namespace quillchart
