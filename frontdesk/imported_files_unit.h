#pragma once

// The front desk's intake of documents without widgets: the waiting imported files and
// their filing into a patient's documents, the scanned files' import, the category codes of
// both pages, and the patient a document's text or file name points to.

#include "common/gateway_unit.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quillchart {

// "Referrals" ... "Former", "Unsigned", "Other".
const QStringList& intake_category_names();
// List positions 0-8 give 0-8, "Unsigned" 40, "Other" 20; flag adds 100. Nothing off the list.
std::optional<int> intake_category_code(int position, bool flag = false);

procedure_call sp_imported_files_select_waiting_list_call();
procedure_call sp_imported_files_get_detail_call(int file_id);
procedure_call sp_imported_files_select_patient_list_call();
procedure_call sp_imported_files_delete_call(int file_id);

// One filing of a waiting file.
class TFile_import {
public:
    int patient_id = 0;
    int file_id = 0;
    int category = 0;
    QString file_sign; // the user's initials
    QDateTime date_time;

    procedure_call save_call() const;
    // In one transaction; false with "Unable to save the file. \r\n" + reason.
    bool save_into_patient_file(gateway_connection& connection, QString& reason) const;
    // false with "Unable to delete the file. \r\n" + reason.
    bool delete_file(gateway_connection& connection, QString& reason) const;
};

// The two statements of one scanned file, run in one transaction.
procedure_call sp_scanned_doc_import_call(int patient_id, const QString& file_sign, int category,
                                          const QDateTime& date_time, const QString& file_name);
procedure_call sp_scanned_doc_import_image_call(int doc_id, const QByteArray& content);
bool import_scanned_file(gateway_connection& connection, int patient_id, const QString& file_sign,
                         int category, const QDateTime& date_time, const QString& file_name,
                         const QByteArray& content, QString& reason);

struct patient_choice {
    int patient_id = 0;
    QString last_name;
    QString first_name;
    QString file_id;
    QDate dob;
};
std::vector<patient_choice> patient_choices(const result_set& rows);

// The patient a document is about, when its text (a PDF's text, then its file name) names
// exactly one: by the patient's file id standing as a word of its own, or else by last
// name together with date of birth (yyyy-MM-dd, yyyy/MM/dd, MM/dd/yyyy, dd.MM.yyyy or
// yyyyMMdd). Nothing when no patient or more than one matches.
std::optional<int> suggest_patient(const QStringList& texts,
                                   const std::vector<patient_choice>& patients);

} // namespace quillchart
