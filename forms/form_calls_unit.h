#pragma once

#include "common/gateway_unit.h"

#include <QByteArray>
#include <QString>

// The server calls of form designs, filed forms and the patient's imported documents, one
// builder per procedure, and the writes that go with them (a row and its bytes in one
// transaction).

namespace quillchart::forms {

// form_status of a design.
enum class form_status : int {
    form = 1,
    inactive_form = 2,
    hand_out = 101,
    inactive_hand_out = 102,
};

// Which documents of the patient a page lists.
enum class document_kind : int { generated_forms = 0, imported = 1 };

procedure_call sp_form_add_form_call(const QString& form_name, const QString& form_text,
                                     form_status status);
procedure_call sp_form_add_form_image_call(int form_id, const QByteArray& jpeg);
procedure_call sp_form_load_form_from_database_call(int form_id);
procedure_call sp_form_set_name_call(int form_id, const QString& new_name);
procedure_call sp_form_set_status_call(int form_id, int new_status);
procedure_call sp_form_delete_form_call(int form_id);
// The doctor's list: active forms, or active hand-outs.
procedure_call sp_form_select_offered_list_call(bool hand_outs);
procedure_call sp_form_select_designs_call();

procedure_call sp_form_add_to_patient_file_call(int patient_id, int design_id,
                                                const QString& file_sign, const QString& fill_text);
procedure_call sp_form_add_to_patient_file_ink_call(int form_id, const QByteArray& payload);
procedure_call sp_form_select_complex_information_call(int form_id);
procedure_call sp_form_set_category_call(int form_id, int category);
procedure_call sp_form_delete_genarated_form_call(int form_id);

procedure_call sp_scanned_doc_import_call(int patient_id, const QString& file_sign, int category,
                                          const QString& format, const QDateTime& date_time,
                                          const QString& file_name);
procedure_call sp_scanned_doc_import_image_call(int doc_id, const QByteArray& content);
procedure_call sp_scanned_doc_select_detail_call(int doc_id);
procedure_call sp_scanned_doc_update_category_call(int doc_id, const QString& file_sign,
                                                   int category);
procedure_call sp_scanned_doc_delete_call(int doc_id);
// category_base and importance -1 mean all.
procedure_call sp_document_select_page_call(int patient_id, document_kind kind, int category_base,
                                            int importance, int page_size, int first_row);

// Stores a new design and, when there is one, its JPEG picture, both or neither.
// Failure: "Unable to insert the form in the database.\r\nReason: \r\n" + reason.
bool add_form_design(gateway_connection& database, const QString& form_name,
                     const QString& form_text, form_status status, const QByteArray& jpeg,
                     int& form_id, QString& reason);

// Files a filled form and its handwriting payload (if any) for a patient, both or neither.
// Failure: "Unable to insert the form information.\r\nReason: \r\n" + reason.
bool add_form_to_patient_file(gateway_connection& database, int patient_id, int design_id,
                              const QString& file_sign, const QString& fill_text,
                              const QByteArray& payload, int& form_id, QString& reason);

// Files an imported document with its bytes, both or neither.
bool import_document(gateway_connection& database, int patient_id, const QString& file_sign,
                     int category, const QString& format, const QDateTime& date_time,
                     const QString& file_name, const QByteArray& content, int& doc_id,
                     QString& reason);

} // namespace quillchart::forms
