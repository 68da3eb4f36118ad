#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The category codes of a patient's documents: a base (0-8 Referrals ... Former, 20 Other,
// 40 Unsigned) plus an importance (0 Normal, 100 Flag, 200 Alert).

namespace quillchart::forms {

// The category lists in the order the windows show them: Referrals ... Former, Unsigned,
// Other; the filter list adds "All".
const QStringList& category_list_names();
// The base of a list position (9 is 40, 10 is 20); nothing for "All" or beyond.
std::optional<int> category_base_of_position(int position);

bool valid_category(int code);
QString category_name(int code);   // of the base; "" for an invalid code
QString importance_name(int code); // "Normal", "Flag" or "Alert"

// Flag/Aler/Clear: Normal to Flag, Flag to Alert, Alert to Normal; nothing for an invalid
// code ("Invalid Category.").
std::optional<int> next_importance(int code);

// A new base for a document of the given format ("PDF", "JPG", "RTF"), keeping its
// importance. The refusal text, or the new code.
struct category_change {
    int code = 0;
    QString refusal;
};
category_change change_category(int code, int new_base, const QString& format);

// "Category: Labs, Importance: Flag" for an imported document, "Importance: Flag" for a form.
QString information_line(int code, bool imported);

} // namespace quillchart::forms
