/*
 * Builds the stored-procedure calls for the imported-files and scanned-document pages, and runs
 * the ones that file, delete or import a document. On failure those runs put a fixed message in
 * front of the reason. A TFile_import holds the values of one filing and turns them into its save
 * call; its delete_file uses only file_id. The patient list rows become patient_choice values, and
 * suggest_patient matches them against each text after turning that text into lower-case words.
 */
#include "frontdesk/imported_files_unit.h"

#include <QRegularExpression>
#include <set>

namespace quillchart {

const QStringList& intake_category_names() {
    static const QStringList names = {
        QStringLiteral("Referrals"), QStringLiteral("Insurance"), QStringLiteral("Labs"),
        QStringLiteral("Tests"),     QStringLiteral("Notes"),     QStringLiteral("Reports"),
        QStringLiteral("Photos"),    QStringLiteral("Forms"),     QStringLiteral("Former"),
        QStringLiteral("Unsigned"),  QStringLiteral("Other")};
    return names;
}

// Positions 0-8 pass through as they are, and the flag adds 100 to any base. For example, position
// 3 with the flag gives 103, and position 9 with the flag gives 140. A negative position or one
// past 10 gives nothing, so a caller can't file under a code that isn't on the list.
std::optional<int> intake_category_code(int position, bool flag) {
    if (position < 0 || position > 10)
        return std::nullopt;
    const int base = position == 9 ? 40 : position == 10 ? 20 : position;
    return base + (flag ? 100 : 0);
}

procedure_call sp_imported_files_select_waiting_list_call() {
    return procedure_call(QStringLiteral("sp_imported_files_select_waiting_list"));
}

// The file id is passed by position here, while the delete and save calls name their parameters
// and declare a text output @str_result.
procedure_call sp_imported_files_get_detail_call(int file_id) {
    procedure_call call(QStringLiteral("sp_imported_files_get_detail"));
    call.integer(file_id);
    return call;
}

procedure_call sp_imported_files_select_patient_list_call() {
    return procedure_call(QStringLiteral("sp_imported_files_select_patient_list"));
}

procedure_call sp_imported_files_delete_call(int file_id) {
    procedure_call call(QStringLiteral("sp_imported_files_delete"));
    call.integer(file_id, QStringLiteral("@file_id"))
        .output(QStringLiteral("@str_result"), sql_type::text)
        .in_group_one();
    return call;
}

procedure_call TFile_import::save_call() const {
    procedure_call call(QStringLiteral("sp_imported_files_save_into_patient_file"));
    call.integer(file_id, QStringLiteral("@file_id"))
        .integer(patient_id, QStringLiteral("@patient_id"))
        .integer(category, QStringLiteral("@_category"))
        .text(file_sign, QStringLiteral("@_file_sign"))
        .date_time(date_time, QStringLiteral("@_date_time"))
        .output(QStringLiteral("@str_result"), sql_type::text)
        .in_group_one();
    return call;
}

// If the call fails, reason holds what run_procedure reported, with the save message added in
// front; no prefix is passed to run_procedure itself.
bool TFile_import::save_into_patient_file(gateway_connection& connection, QString& reason) const {
    // The one call moves the bytes and removes the waiting row: a transaction of its own.
    if (connection.run_procedure(save_call(), QString(), reason))
        return true;
    reason = QStringLiteral("Unable to save the file. \r\n") + reason;
    return false;
}

bool TFile_import::delete_file(gateway_connection& connection, QString& reason) const {
    if (connection.run_procedure(sp_imported_files_delete_call(file_id), QString(), reason))
        return true;
    reason = QStringLiteral("Unable to delete the file. \r\n") + reason;
    return false;
}

procedure_call sp_scanned_doc_import_call(int patient_id, const QString& file_sign, int category,
                                          const QDateTime& date_time, const QString& file_name) {
    procedure_call call(QStringLiteral("sp_scanned_doc_import"));
    call.integer(patient_id, QStringLiteral("@patient_id"))
        .text(file_sign, QStringLiteral("@file_sign"))
        .integer(category, QStringLiteral("@category"))
        .text(QStringLiteral("JPG"), QStringLiteral("@format"))
        .date_time(date_time, QStringLiteral("@date_time"))
        .text(file_name, QStringLiteral("@file_name"))
        .output(QStringLiteral("@doc_id"), sql_type::integer)
        .output(QStringLiteral("@str_result"), sql_type::text)
        .in_group_one();
    return call;
}

procedure_call sp_scanned_doc_import_image_call(int doc_id, const QByteArray& content) {
    procedure_call call(QStringLiteral("sp_scanned_doc_import_image"));
    call.integer(doc_id).bytes(content);
    return call;
}

// The image call needs the doc_id output of sp_scanned_doc_import, so the callback builds it only
// after the first statement has run. The format is always sent as "JPG", whatever file_name says.
bool import_scanned_file(gateway_connection& connection, int patient_id, const QString& file_sign,
                         int category, const QDateTime& date_time, const QString& file_name,
                         const QByteArray& content, QString& reason) {
    return connection.run_procedure(
        sp_scanned_doc_import_call(patient_id, file_sign, category, date_time, file_name),
        QStringLiteral("Unable to insert new information to the temporal table.\r\nReason: "),
        reason, [&](const result_set& outputs) -> std::optional<procedure_call> {
            return sp_scanned_doc_import_image_call(
                outputs.value(0, QStringLiteral("doc_id")).toInt(), content);
        });
}

// Makes one choice per row, in row order. file_id is read as text so that suggest_patient can look
// for it as a word.
std::vector<patient_choice> patient_choices(const result_set& rows) {
    std::vector<patient_choice> list;
    for (int row = 0; row < rows.row_count(); ++row)
        list.push_back(patient_choice{rows.value(row, QStringLiteral("patient_id")).toInt(),
                                      rows.value(row, QStringLiteral("last_name")).toString(),
                                      rows.value(row, QStringLiteral("first_name")).toString(),
                                      rows.value(row, QStringLiteral("file_id")).toString(),
                                      rows.value(row, QStringLiteral("dob")).toDate()});
    return list;
}

namespace {

// The text as words of letters and digits, lower case, with a blank at each end.
QString words_of(const QString& text) {
    // Letters, digits, '/', '.' and '-' are kept, so a date such as 1980-03-12 or 03/12/1980 stays
    // one piece. Every other run of characters becomes a single blank.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}/.\\-]+"));
    QString words = text.toLower();
    words.replace(u'_', u' ');
    words.replace(separators, QStringLiteral(" "));
    return u' ' + words + u' ';
}

// A blank or empty word never matches, so a patient without a file id can't be picked by file id.
bool has_word(const QString& words, const QString& word) {
    if (word.trimmed().isEmpty())
        return false;
    static const QRegularExpression edge(QStringLiteral("[\\s.\\-/]"));
    const QString needle = word.toLower();
    // Each place the word occurs is tried in turn. It counts only if the character on each side is
    // a blank, '.', '-' or '/', or the text ends there. So "smith" is found in " smith 1980-03-12
    // " but not in " smithson ".
    for (qsizetype at = words.indexOf(needle); at >= 0; at = words.indexOf(needle, at + 1)) {
        const bool left = at == 0 || edge.match(words.mid(at - 1, 1)).hasMatch();
        const qsizetype end = at + needle.size();
        const bool right = end >= words.size() || edge.match(words.mid(end, 1)).hasMatch();
        if (left && right)
            return true;
    }
    return false;
}

bool has_date(const QString& words, const QDate& date) {
    if (!date.isValid())
        return false;
    // The date is written in each format in turn and searched for as plain text, so 1980-03-12
    // also matches "03/12/1980" or "19800312". An invalid date (an empty dob) never matches.
    for (const char* format : {"yyyy-MM-dd", "yyyy/MM/dd", "MM/dd/yyyy", "dd.MM.yyyy", "yyyyMMdd"})
        if (words.contains(date.toString(QLatin1String(format))))
            return true;
    return false;
}

} // namespace

std::optional<int> suggest_patient(const QStringList& texts,
                                   const std::vector<patient_choice>& patients) {
    // The texts are tried in order, and the first one that names exactly one patient decides.
    for (const QString& text : texts) {
        const QString words = words_of(text);
        std::set<int> by_file_id;
        std::set<int> by_name_and_dob;
        for (const patient_choice& patient : patients) {
            if (has_word(words, patient.file_id))
                by_file_id.insert(patient.patient_id);
            if (has_word(words, patient.last_name) && has_date(words, patient.dob))
                by_name_and_dob.insert(patient.patient_id);
        }
        // A file id match wins over name and date. If the file id matches two patients, this text
        // suggests nothing, even when name and date would single one out; the next text is then
        // tried.
        if (by_file_id.size() == 1)
            return *by_file_id.begin();
        // For example, the text "Smith 03/12/1980" with two Smiths, born 1980-03-12 (id 7) and
        // 1975-06-01 (id 9), gives {7}, so 7 is suggested.
        if (by_file_id.empty() && by_name_and_dob.size() == 1)
            return *by_name_and_dob.begin();
    }
    return std::nullopt;
}

} // namespace quillchart
