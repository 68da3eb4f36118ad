/*
 * Maps the four vital table names to numbers and wraps the stored procedures that read and write
 * vitals. TVitals carries one value: read_last fills it from the newest row, save writes text or
 * serialised ink, and to_picture turns the stored bytes into an image. A value is either text in
 * str_value or bytes in image_value, and is_jpeg on those bytes decides whether they are an ink
 * stream or a JPEG. The save and read helpers report failures through reason instead of throwing.
 */
#include "doctor/vitals_unit.h"

#include "ink/ink_functions_unit.h"

namespace quillchart {

// The array order fixes the numbers, so reordering it changes which table each stored procedure
// receives.
int vital_number_of(const QString& kind) {
    const QString* const kinds[] = {&vital_table_bp, &vital_table_weight, &vital_table_other_1,
                                    &vital_table_other_2};
    for (int number = 1; number <= 4; ++number)
        if (kind == *kinds[number - 1])
            return number;
    return 0;
}

bool TVitals::read_last(QString& reason, gateway_connection& database) {
    reason.clear();
    // Every value field is cleared first, so after a failed query the object holds no value from
    // an earlier read.
    a_date_time = QDateTime();
    str_value.clear();
    user_in.clear();
    image_value.clear();
    image_is_ink = false;
    result_set rows;
    if (!database.open_query(sp_vitals_get_last_vital_call(vital_number_of(kind), patient_id), rows,
                             QStringLiteral("Unable to get vital information from table ") + kind +
                                 QStringLiteral(".\r\nReason: "),
                             reason))
        return false;
    // A patient with no value of this kind is not an error: it returns true with the fixed text
    // "No information".
    if (rows.empty()) {
        str_value = QStringLiteral("No information");
        return true;
    }
    a_date_time = rows.value(0, QStringLiteral("a_date_time")).toDateTime();
    user_in = rows.value(0, QStringLiteral("user_in")).toString();
    str_value = rows.value(0, QStringLiteral("str_value")).toString();
    // The image column is read only when the text is empty, so a row never fills both value
    // fields.
    if (str_value.isEmpty()) {
        image_value = rows.value(0, QStringLiteral("image_value")).toByteArray();
        image_is_ink = !ink::is_jpeg(ink::bytes_of(image_value));
    }
    return true;
}

bool TVitals::save(QString& reason, bool has_ink, bool check_ink, qint32 patient_id,
                   gateway_connection& database, const QString& user_in, const QString& str_value,
                   const ink::Ink& ink) {
    reason.clear();
    const int number = vital_number_of(kind);
    QByteArray payload;
    // The ink is serialised before any statement runs, so an unreadable ink fails without writing
    // the text row.
    if (has_ink) {
        std::string message;
        if (check_ink && !ink::check_ink_information(ink, message)) {
            reason = QString::fromStdString(message);
            return false;
        }
        try {
            // save_as_isf picks the format: an ink stream, or a JPEG at maximum compression.
            payload = ink::byte_array_of(
                save_as_isf ? ink::ink_to_stream(ink)
                            : ink::ink_to_jpeg(ink, ink::CompressionCode::maximum));
        } catch (const std::exception& error) {
            reason = QStringLiteral("Unable to get the ink.\r\nReason: ") + exception_text(error);
            return false;
        }
    }
    try {
        const result_set outputs = database.execute(sp_vitals_save_vital_call(
            number, patient_id, user_in, has_ink ? QString() : str_value));
        const QString str_result = outputs.value(0, QStringLiteral("str_result")).toString();
        // A non-empty str_result is the procedure's own refusal; it becomes the reason, and the
        // ink statement is not run.
        if (!str_result.isEmpty()) {
            reason = str_result;
            return false;
        }
        // The payload is attached using the vital_id output from the first call, so these two
        // statements must run in this order.
        if (has_ink)
            database.execute(sp_vitals_save_vital_ink_call(
                number, outputs.value(0, QStringLiteral("vital_id")).toInt(), payload));
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to copy information.\r\nReason: ") + exception_text(error);
        return false;
    }
    // The object is updated only after both statements succeed; a_date_time is left as it was.
    this->patient_id = patient_id;
    this->user_in = user_in;
    this->str_value = has_ink ? QString() : str_value;
    image_value = payload;
    // A JPEG payload is stored as an image, so image_is_ink is true only for ink saved as a
    // stream.
    image_is_ink = has_ink && save_as_isf;
    return true;
}

bool TVitals::to_picture(QString& reason, QImage& picture) const {
    reason.clear();
    // Stored ink is rendered to an uncompressed JPEG and then decoded, so both formats end up
    // going through jpeg_to_bitmap.
    if (image_is_ink) {
        try {
            const ink::Ink ink = ink::stream_to_ink(ink::bytes_of(image_value));
            const ink::Bytes jpeg = ink::ink_to_jpeg(ink, ink::CompressionCode::none);
            picture = ink::jpeg_to_bitmap(jpeg);
            return true;
        } catch (const std::exception& error) {
            reason = QStringLiteral("Unable to convert ink into bmp format.\r\nReason: ") +
                     exception_text(error);
            return false;
        }
    }
    try {
        picture = ink::jpeg_to_bitmap(ink::bytes_of(image_value));
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to convert JPG into bmp format.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
}

// The read and save procedures take named parameters inside in_group_one; the ink and history
// procedures take positional ones.
procedure_call sp_vitals_get_last_vital_call(int vital_number, int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_vitals_get_last_vital"))
                         .in_group_one()
                         .integer(vital_number, QStringLiteral("@vital_number"))
                         .integer(patient_id, QStringLiteral("@patient_id")));
}

procedure_call sp_vitals_save_vital_call(int vital_number, int patient_id, const QString& user_in,
                                         const QString& str_value) {
    return std::move(procedure_call(QStringLiteral("sp_vitals_save_vital"))
                         .in_group_one()
                         .integer(vital_number, QStringLiteral("@vital_number"))
                         .integer(patient_id, QStringLiteral("@patient_id"))
                         .text(user_in, QStringLiteral("@user_in"))
                         .text(str_value, QStringLiteral("@str_value"))
                         .output(QStringLiteral("@vital_id"), sql_type::integer)
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

// vital_number is passed together with vital_id, so the procedure is given both the table and the
// row that receive the payload.
procedure_call sp_vitals_save_vital_ink_call(int vital_number, int vital_id,
                                             const QByteArray& payload) {
    return std::move(procedure_call(QStringLiteral("sp_vitals_save_vital_ink"))
                         .integer(vital_number)
                         .integer(vital_id)
                         .bytes(payload));
}

procedure_call sp_vitals_get_last_5_vitals_call(int vital_number, int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_vitals_get_last_5_vitals"))
                         .integer(vital_number)
                         .integer(patient_id));
}

procedure_call sp_vitals_get_vitals_call(int vital_number, int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_vitals_get_vitals"))
                         .integer(vital_number)
                         .integer(patient_id));
}

// An unknown kind becomes vital number 0 and is passed to the procedure unchanged.
bool load_vital_history(gateway_connection& database, const QString& kind, int patient_id,
                        vital_history extent, result_set& rows, QString& reason) {
    const int number = vital_number_of(kind);
    return database.open_query(extent == vital_history::all
                                   ? sp_vitals_get_vitals_call(number, patient_id)
                                   : sp_vitals_get_last_5_vitals_call(number, patient_id),
                               rows, unable_to(QStringLiteral("load the informartion")), reason);
}

} // namespace quillchart
