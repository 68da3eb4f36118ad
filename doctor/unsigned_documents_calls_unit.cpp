/*
 * Builds the procedure call that lists one page of unsigned scanned documents. It also holds the
 * arithmetic of document codes, which keep an importance of 0, 100 or 200 in the hundreds. Signing
 * sets a category base under that importance. Flagging cycles the three unsigned codes. The code
 * chooses a row's font colour.
 */
#include "doctor/unsigned_documents_calls_unit.h"

namespace quillchart {

// Paging starts after the last row of the previous page, given by its time and doc_id. The first
// page sends two typed NULLs instead, so both forms pass the same parameters in the same order.
procedure_call sp_scanned_doc_select_unsigned_page_call(
    int patient_filter, bool own_patients, const std::optional<QDate>& day,
    const std::optional<unsigned_page_start>& after, int page_size) {
    procedure_call call(QStringLiteral("sp_scanned_doc_select_unsigned_page"));
    call.integer(patient_filter, QStringLiteral("@patient_filter"))
        .integer(own_patients ? 1 : 0, QStringLiteral("@own_patients"))
        .optional_date(day, QStringLiteral("@use_date"), QStringLiteral("@the_date"));
    if (after)
        call.date_time(after->date_time, QStringLiteral("@after_date_time"))
            .integer(after->doc_id, QStringLiteral("@after_doc_id"));
    else
        call.null_value(sql_type::date_time, QStringLiteral("@after_date_time"))
            .null_value(sql_type::integer, QStringLiteral("@after_doc_id"));
    call.integer(page_size, QStringLiteral("@page_size"));
    return call;
}

const QStringList& unsigned_category_names() {
    static const QStringList names = {
        QStringLiteral("Referrals"), QStringLiteral("Insurance"), QStringLiteral("Labs"),
        QStringLiteral("Tests"),     QStringLiteral("Notes"),     QStringLiteral("Reports"),
        QStringLiteral("Photos"),    QStringLiteral("Forms"),     QStringLiteral("Former"),
        QStringLiteral("Other")};
    return names;
}

// Positions 0 to 8 keep their own value as the base, and position 9 uses 20. For example, code 145
// at position 2 gives 102, and code 230 at position 9 gives 220. Codes outside 100 to 299 keep
// importance 0.
std::optional<int> signed_category(int current_code, int position) {
    if (position < 0 || position > 9)
        return std::nullopt;
    const int base = position == 9 ? 20 : position;
    int importance = 0;
    if (current_code >= 100 && current_code <= 199)
        importance = 100;
    else if (current_code >= 200 && current_code <= 299)
        importance = 200;
    return base + importance;
}

// Only 40, 140 and 240 cycle. Any other code, such as a signed category, gives nullopt.
std::optional<int> next_unsigned_flag(int code) {
    switch (code) {
    case 40:
        return 140;
    case 140:
        return 240;
    case 240:
        return 40;
    default:
        return std::nullopt;
    }
}

// The 200 to 299 range is tested first. Codes below 100 or above 299 stay black.
unsigned row_colour(int code) {
    if (code >= 200 && code <= 299)
        return 0xFF0000; // red
    if (code >= 100 && code <= 199)
        return 0x008080; // 0x808000 with blue in the high byte: teal
    return 0x000000;
}

} // namespace quillchart
