/*
 * Checks the document category helpers on fixed codes: list positions mapped to category bases,
 * names and information lines, importance stepping, and category changes with their exact refusal
 * texts.
 */
#include "forms/document_categories_unit.h"

#include <gtest/gtest.h>

namespace quillchart::forms {
namespace {

TEST(DocumentCategories, ListPositionsNamesAndImportance) {
    EXPECT_EQ(category_base_of_position(2), 2);
    EXPECT_EQ(category_base_of_position(9), 40);
    EXPECT_EQ(category_base_of_position(10), 20);
    // Position 11 has no base; the trace message marks it as the "All" entry.
    EXPECT_EQ(category_base_of_position(11), std::nullopt) << "All";
    EXPECT_EQ(category_name(240), QStringLiteral("Unsigned"));
    EXPECT_EQ(category_name(120), QStringLiteral("Other"));
    EXPECT_EQ(information_line(102, true), QStringLiteral("Category: Labs, Importance: Flag"));
    EXPECT_EQ(information_line(207, false), QStringLiteral("Importance: Alert"));
    for (const int invalid : {-1, 9, 19, 41, 300})
        EXPECT_FALSE(valid_category(invalid)) << invalid;
}

TEST(DocumentCategories, FlagCyclesAndChangesKeepImportance) {
    struct step {
        int from;
        std::optional<int> to;
    };
    // Each flag step adds 100 until the last step, where 202 goes back to 2 and 240 to 40; 41 is
    // not a valid category, so it has no next value.
    for (const step& s :
         {step{2, 102}, step{102, 202}, step{202, 2}, step{240, 40}, step{41, std::nullopt}}) {
        SCOPED_TRACE(s.from);
        EXPECT_EQ(next_importance(s.from), s.to);
    }
    const category_change to_unsigned = change_category(105, 40, QStringLiteral("jpg"));
    EXPECT_EQ(to_unsigned.code, 140);
    EXPECT_TRUE(to_unsigned.refusal.isEmpty());
    // Unsigned is refused for a PDF, and the refusal text is compared exactly.
    EXPECT_EQ(change_category(5, 40, QStringLiteral("PDF")).refusal,
              QStringLiteral("Only Scanned documents (JPG files) can be marked as Unsigned."));
    EXPECT_EQ(change_category(205, 20, QStringLiteral("RTF")).code, 220);
    EXPECT_EQ(change_category(5, 140, QStringLiteral("JPG")).refusal,
              QStringLiteral("Invalid Category."));
}

} // namespace
} // namespace quillchart::forms
