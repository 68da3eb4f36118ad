/*
 * Reads patient surnames from the server through one stored procedure and hands them to the system
 * handwriting recognisers as their surname word list. read_patient_surnames fills the list from
 * the query's last_name column; load_surname_word_list calls it only when a recogniser is
 * installed, then converts each name to std::string.
 */
#include "patients/recognition_words_unit.h"

#include "ink/ink_recognizers.h"

#include <string>
#include <vector>

namespace quillchart {

procedure_call sp_recognition_select_surnames_call() {
    return procedure_call(QStringLiteral("sp_recognition_select_surnames"));
}

bool read_patient_surnames(gateway_connection& database, QStringList& surnames, QString& reason) {
    result_set rows;
    if (!database.open_query(sp_recognition_select_surnames_call(), rows,
                             QStringLiteral("Unable to read the patients' names.\r\nReason: "),
                             reason))
        return false;
    // The caller's list is cleared only after the query succeeds, so a failed read leaves its
    // earlier contents.
    surnames.clear();
    for (int row = 0; row < rows.row_count(); ++row)
        surnames.append(rows.value(row, QStringLiteral("last_name")).toString());
    return true;
}

bool load_surname_word_list(gateway_connection& database, QString& reason) {
    auto& recognizers = ink::Recognizers::system();
    // With no recogniser there is nothing to feed, and that counts as success.
    if (recognizers.count() == 0)
        return true;
    QStringList surnames;
    if (!read_patient_surnames(database, surnames, reason))
        return false;
    std::vector<std::string> words;
    words.reserve(std::size_t(surnames.size()));
    for (const QString& surname : surnames)
        words.push_back(surname.toStdString());
    recognizers.set_word_list(ink::word_list::surname, words);
    return true;
}

} // namespace quillchart
