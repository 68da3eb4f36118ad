#pragma once

// The Unsigned tab's calls and code rules, without widgets: the list statement, the code a
// signed or flagged document gets, and plain text of an RTF document.

#include "common/gateway_unit.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillchart {

// The row a page of the unsigned list starts after: the last row of the page before.
struct unsigned_page_start {
    QDateTime date_time;
    int doc_id = 0;
};

// One page of the unsigned list, newest first: "exec sp_scanned_doc_select_unsigned_page " +
// patient filter (0 all) + ", " + own flag + ", 1, 'yyyy/MM/dd'" for a chosen day (else
// ", 0, ''") + ", " + the start row's time and doc_id ("'', NULL" for the first page) +
// ", " + the page size.
procedure_call sp_scanned_doc_select_unsigned_page_call(
    int patient_filter, bool own_patients, const std::optional<QDate>& day,
    const std::optional<unsigned_page_start>& after, int page_size);

// The "Categorize" list: Referrals ... Former, Other.
const QStringList& unsigned_category_names();
// The code a document gets when signed with the chosen list position: the position's base
// (Other is 20) with the document's importance kept. Nothing for a position off the list.
std::optional<int> signed_category(int current_code, int position);
// Flag/Alert/Clear of an unsigned document: 40 -> 140 -> 240 -> 40; nothing for other codes.
std::optional<int> next_unsigned_flag(int code);
// Font colour of a list row: black below 100, 0x808000 for 100-199, red for 200-299.
unsigned row_colour(int code);

} // namespace quillchart
