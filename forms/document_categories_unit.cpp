/*
 * Converts document category codes to names and back. A code is importance times 100 plus a base,
 * with bases 0 to 8, 20 and 40 and importance 0 to 2, so 240 is an Alert Unsigned. List positions
 * map to bases, and names come from one shared list. Changing the importance keeps the base, and
 * changing the base keeps the importance.
 */
#include "forms/document_categories_unit.h"

namespace quillchart::forms {

namespace {

constexpr int unsigned_base = 40;
constexpr int other_base = 20;

// The base is the last two digits: 240 gives 40 and 105 gives 5.
int base_of(int code) {
    return code % 100;
}

} // namespace

const QStringList& category_list_names() {
    static const QStringList names{
        QStringLiteral("Referrals"), QStringLiteral("Insurance"), QStringLiteral("Labs"),
        QStringLiteral("Tests"),     QStringLiteral("Notes"),     QStringLiteral("Reports"),
        QStringLiteral("Photos"),    QStringLiteral("Forms"),     QStringLiteral("Former"),
        QStringLiteral("Unsigned"),  QStringLiteral("Other")};
    return names;
}

// Positions 0 to 8 are already their base. The last two list entries map to the bases out of
// order, so position 9 gives 40.
std::optional<int> category_base_of_position(int position) {
    if (position >= 0 && position <= 8)
        return position;
    if (position == 9)
        return unsigned_base;
    if (position == 10)
        return other_base;
    return std::nullopt;
}

bool valid_category(int code) {
    // Staying below 300 keeps code / 100 between 0 and 2. For example, 120 passes with base 20,
    // while 109 fails with base 9.
    if (code < 0 || code >= 300)
        return false;
    const int base = base_of(code);
    return base <= 8 || base == other_base || base == unsigned_base;
}

QString category_name(int code) {
    if (!valid_category(code))
        return {};
    const int base = base_of(code);
    if (base <= 8)
        return category_list_names()[base];
    return base == unsigned_base ? category_list_names()[9] : category_list_names()[10];
}

QString importance_name(int code) {
    static const QStringList names{QStringLiteral("Normal"), QStringLiteral("Flag"),
                                   QStringLiteral("Alert")};
    return valid_category(code) ? names[code / 100] : QString();
}

std::optional<int> next_importance(int code) {
    if (!valid_category(code))
        return std::nullopt;
    // Cycles the hundreds: 5 gives 105, 105 gives 205, and 205 gives 5.
    return code >= 200 ? code - 200 : code + 100;
}

category_change change_category(int code, int new_base, const QString& format) {
    if (!valid_category(code) || !valid_category(new_base) || new_base >= 100)
        return {code, QStringLiteral("Invalid Category.")};
    // toUpper makes the format check ignore case, so "jpg" passes.
    if (new_base == unsigned_base && format.toUpper() != QStringLiteral("JPG"))
        return {code,
                QStringLiteral("Only Scanned documents (JPG files) can be marked as Unsigned.")};
    // Refusals return the code unchanged. Here code / 100 * 100 keeps the importance, so 215 with
    // new base 40 gives 240.
    return {code / 100 * 100 + new_base, QString()};
}

QString information_line(int code, bool imported) {
    const QString importance = QStringLiteral("Importance: ") + importance_name(code);
    return imported ? QStringLiteral("Category: ") + category_name(code) + QStringLiteral(", ") +
                          importance
                    : importance;
}

} // namespace quillchart::forms
