/*
 * Builds one procedure_call per server procedure for form designs, filed forms, imported documents
 * and document pages. It also stores a new row together with its bytes. Calls that end with a
 * @str_result text output, added by with_result, name their parameters after in_group_one; the
 * rest pass them by position. The three store functions share write_with_bytes, which gives
 * run_procedure a follow-up callback. That callback takes the id from the first call's result and
 * returns the byte upload for that id; the new id is then read from the collected outputs.
 */
#include "forms/form_calls_unit.h"

namespace quillchart::forms {

namespace {

// Appends the @str_result text output last, after all named parameters and any id output. The call
// is taken by value and moved back out.
procedure_call with_result(procedure_call call) {
    return std::move(call.output(QStringLiteral("@str_result"), sql_type::text));
}

// A row and its bytes: the write, then the bytes under the id the write gave back, in one
// transaction. Every failure reads failure_prefix + the reason.
bool write_with_bytes(gateway_connection& database, const procedure_call& call,
                      const QString& id_column, const QByteArray& bytes,
                      const std::function<procedure_call(int, const QByteArray&)>& bytes_call,
                      const QString& failure_prefix, int& new_id, QString& reason) {
    // run_procedure fills this with the output values. The new id is read from it only after the
    // whole call has succeeded.
    result_set outputs;
    const bool stored = database.run_procedure(
        call, QString(), reason,
        [&](const result_set& result) -> std::optional<procedure_call> {
            // With no bytes the callback returns nothing, so only the row is written; a design
            // without a picture gets no image call.
            if (bytes.isEmpty())
                return std::nullopt;
            // The id comes from row 0 of the first call's result, under id_column such as
            // "form_id". It becomes the first argument of the byte call.
            return bytes_call(result.value(0, id_column).toInt(), bytes);
        },
        &outputs);
    if (!stored) {
        // new_id is left untouched on this path. Only reason changes, gaining the caller's prefix
        // in front of the text run_procedure gave.
        reason = failure_prefix + reason;
        return false;
    }
    // This is the id the byte call used, read again from the collected outputs rather than from
    // the callback's result.
    new_id = outputs.value(0, id_column).toInt();
    return true;
}

} // namespace

// The status goes as its int value (1, 2, 101 or 102). @form_id is an output declared before
// @str_result, and add_form_design reads it under the column name "form_id".
procedure_call sp_form_add_form_call(const QString& form_name, const QString& form_text,
                                     form_status status) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_form_add_form"))
                                     .in_group_one()
                                     .text(form_name, QStringLiteral("@form_name"))
                                     .text(form_text, QStringLiteral("@form_text"))
                                     .integer(int(status), QStringLiteral("@form_status"))
                                     .output(QStringLiteral("@form_id"), sql_type::integer)));
}

// Takes positional parameters, the design id and then the JPEG bytes, and has no @str_result
// output; add_form_design runs it as the follow-up of sp_form_add_form.
procedure_call sp_form_add_form_image_call(int form_id, const QByteArray& jpeg) {
    return std::move(
        procedure_call(QStringLiteral("sp_form_add_form_image")).integer(form_id).bytes(jpeg));
}

procedure_call sp_form_load_form_from_database_call(int form_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_form_load_form_from_database")).integer(form_id));
}

procedure_call sp_form_set_name_call(int form_id, const QString& new_name) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_form_set_name"))
                                     .in_group_one()
                                     .integer(form_id, QStringLiteral("@form_id"))
                                     .text(new_name, QStringLiteral("@new_name"))));
}

procedure_call sp_form_set_status_call(int form_id, int new_status) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_form_set_status"))
                                     .in_group_one()
                                     .integer(form_id, QStringLiteral("@form_id"))
                                     .integer(new_status, QStringLiteral("@new_status"))));
}

procedure_call sp_form_delete_form_call(int form_id) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_form_delete_form"))
                                     .in_group_one()
                                     .integer(form_id, QStringLiteral("@form_id"))));
}

// true sends 1 and false sends 0.
procedure_call sp_form_select_offered_list_call(bool hand_outs) {
    return std::move(
        procedure_call(QStringLiteral("sp_form_select_offered_list")).integer(hand_outs ? 1 : 0));
}

// Has no parameters, so the temporary is returned as it is, without a move.
procedure_call sp_form_select_designs_call() {
    return procedure_call(QStringLiteral("sp_form_select_designs"));
}

// The design id travels as @_form_id. @form_id is the output carrying the id of the newly filed
// form, which add_form_to_patient_file reads.
procedure_call sp_form_add_to_patient_file_call(int patient_id, int design_id,
                                                const QString& file_sign,
                                                const QString& fill_text) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_form_add_to_patient_file"))
                                     .in_group_one()
                                     .integer(patient_id, QStringLiteral("@patient_id"))
                                     .integer(design_id, QStringLiteral("@_form_id"))
                                     .text(file_sign, QStringLiteral("@_file_sign"))
                                     .text(fill_text, QStringLiteral("@_text"))
                                     .output(QStringLiteral("@form_id"), sql_type::integer)));
}

// Takes the form id and then the payload, by position. It is sent as the follow-up of
// sp_form_add_to_patient_file, using the id that call returned.
procedure_call sp_form_add_to_patient_file_ink_call(int form_id, const QByteArray& payload) {
    return std::move(procedure_call(QStringLiteral("sp_form_add_to_patient_file_ink"))
                         .integer(form_id)
                         .bytes(payload));
}

procedure_call sp_form_select_complex_information_call(int form_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_form_select_complex_information")).integer(form_id));
}

procedure_call sp_form_set_category_call(int form_id, int category) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_form_set_category"))
                                     .in_group_one()
                                     .integer(form_id, QStringLiteral("@form_id"))
                                     .integer(category, QStringLiteral("@category"))));
}

procedure_call sp_form_delete_genarated_form_call(int form_id) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_form_delete_genarated_form"))
                                     .in_group_one()
                                     .integer(form_id, QStringLiteral("@form_id"))));
}

// Sends six named inputs in this order, plus @doc_id as an output that import_document reads under
// "doc_id". The format and category are sent as given.
procedure_call sp_scanned_doc_import_call(int patient_id, const QString& file_sign, int category,
                                          const QString& format, const QDateTime& date_time,
                                          const QString& file_name) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_scanned_doc_import"))
                                     .in_group_one()
                                     .integer(patient_id, QStringLiteral("@patient_id"))
                                     .text(file_sign, QStringLiteral("@file_sign"))
                                     .integer(category, QStringLiteral("@category"))
                                     .text(format, QStringLiteral("@format"))
                                     .date_time(date_time, QStringLiteral("@date_time"))
                                     .text(file_name, QStringLiteral("@file_name"))
                                     .output(QStringLiteral("@doc_id"), sql_type::integer)));
}

// Takes the doc id and then the file bytes, by position.
procedure_call sp_scanned_doc_import_image_call(int doc_id, const QByteArray& content) {
    return std::move(procedure_call(QStringLiteral("sp_scanned_doc_import_image"))
                         .integer(doc_id)
                         .bytes(content));
}

procedure_call sp_scanned_doc_select_detail_call(int doc_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_scanned_doc_select_detail")).integer(doc_id));
}

// The file sign and category go under the underscore-prefixed names @_file_sign and @_category,
// unlike the other parameters of this call.
procedure_call sp_scanned_doc_update_category_call(int doc_id, const QString& file_sign,
                                                   int category) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_scanned_doc_update_category"))
                                     .in_group_one()
                                     .integer(doc_id, QStringLiteral("@doc_id"))
                                     .text(file_sign, QStringLiteral("@_file_sign"))
                                     .integer(category, QStringLiteral("@_category"))));
}

procedure_call sp_scanned_doc_delete_call(int doc_id) {
    return with_result(std::move(procedure_call(QStringLiteral("sp_scanned_doc_delete"))
                                     .in_group_one()
                                     .integer(doc_id, QStringLiteral("@doc_id"))));
}

// Sends six positional integers in a fixed order: patient, kind (0 for forms, 1 for imported),
// base, importance, then the page size and the first row of the page.
procedure_call sp_document_select_page_call(int patient_id, document_kind kind, int category_base,
                                            int importance, int page_size, int first_row) {
    return std::move(procedure_call(QStringLiteral("sp_document_select_page"))
                         .integer(patient_id)
                         .integer(int(kind))
                         .integer(category_base)
                         .integer(importance)
                         .integer(page_size)
                         .integer(first_row));
}

// An empty jpeg stores the design row alone. On success, form_id holds the new id.
bool add_form_design(gateway_connection& database, const QString& form_name,
                     const QString& form_text, form_status status, const QByteArray& jpeg,
                     int& form_id, QString& reason) {
    return write_with_bytes(
        database, sp_form_add_form_call(form_name, form_text, status), QStringLiteral("form_id"),
        jpeg, sp_form_add_form_image_call,
        QStringLiteral("Unable to insert the form in the database.\r\nReason: \r\n"), form_id,
        reason);
}

// The filled text goes to the row call. The handwriting payload, if not empty, goes to the ink
// call under the new form id.
bool add_form_to_patient_file(gateway_connection& database, int patient_id, int design_id,
                              const QString& file_sign, const QString& fill_text,
                              const QByteArray& payload, int& form_id, QString& reason) {
    return write_with_bytes(
        database, sp_form_add_to_patient_file_call(patient_id, design_id, file_sign, fill_text),
        QStringLiteral("form_id"), payload, sp_form_add_to_patient_file_ink_call,
        QStringLiteral("Unable to insert the form information.\r\nReason: \r\n"), form_id, reason);
}

// The failure prefix comes from unable_to. The content bytes go through
// sp_scanned_doc_import_image under the new doc_id.
bool import_document(gateway_connection& database, int patient_id, const QString& file_sign,
                     int category, const QString& format, const QDateTime& date_time,
                     const QString& file_name, const QByteArray& content, int& doc_id,
                     QString& reason) {
    return write_with_bytes(
        database,
        sp_scanned_doc_import_call(patient_id, file_sign, category, format, date_time, file_name),
        QStringLiteral("doc_id"), content, sp_scanned_doc_import_image_call,
        unable_to(QStringLiteral("insert new information")), doc_id, reason);
}

} // namespace quillchart::forms
