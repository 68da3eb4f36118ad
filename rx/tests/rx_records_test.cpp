/*
 * Unit tests of the prescription helpers that run without a database. They cover the direction
 * lines printed for a prescription, the duration check that can rewrite its unit, the product name
 * taken from drug text, the minimum lengths of drug searches, the printed phone, and the allergy
 * match of ingredient names against allergy entries. Each test builds its input in place and
 * compares the helper's result with the exact expected strings.
 */
#include "rx/prescription_unit.h"

#include <gtest/gtest.h>

using namespace quillchart;

namespace {

// Builds a prescription with the given count, total and refills; number_ is always BID, which
// direction_lines prints right after the count, as in "[2 BID]".
TPrescription directions(const QString& number, const QString& total, const QString& refills) {
    TPrescription rx;
    rx.number = number;
    rx.number_ = QStringLiteral("BID");
    rx.total_ = total;
    rx.refills = refills;
    return rx;
}

} // namespace

TEST(RxDirections, LinesAsPrinted) {
    TPrescription weekly = directions(QStringLiteral("2"), QStringLiteral("Sufficient quantity"),
                                      QStringLiteral("None"));
    // pc joins the first line as its own bracket, and a duration of 1 with the unit week gives "[1
    // week]" ahead of the total on the second line.
    weekly.pc = true;
    weekly.duration = QStringLiteral("1");
    weekly.duration_unit = QStringLiteral("week");
    weekly.may_substitute = true;
    // Refills of None print as "[no refills]", and may_substitute adds the closing sentence.
    EXPECT_EQ(direction_lines(weekly),
              (QStringList{QStringLiteral("[2 BID] [pc]"),
                           QStringLiteral("[1 week] [Sufficient quantity]"),
                           QStringLiteral("[no refills]"), QStringLiteral("May Substitute.")}));

    // With an empty count, the count and frequency line is left out even though number_ is BID.
    // The prn total instead leads with the quantity, fill and interval, and one refill prints in
    // the singular.
    TPrescription prn = directions(QString(), QStringLiteral("prn"), QStringLiteral("1"));
    prn.total_qty = QStringLiteral("30");
    prn.fill = QStringLiteral("10");
    prn.interval = QStringLiteral("7");
    prn.include_drug_instruction = true;
    EXPECT_EQ(
        direction_lines(prn),
        (QStringList{QStringLiteral("[30 QTY prn] [10/fill] [7/interval]"),
                     QStringLiteral("[1 refill]"), QStringLiteral("Include Drug Instructions. ")}))
        << "no first line without a count or flag";

    // Five refills print in the plural on the third line, after the count line and the
    // duration-and-total line.
    TPrescription refills =
        directions(QStringLiteral("1"), QStringLiteral("Sufficient quantity"), QStringLiteral("5"));
    EXPECT_EQ(direction_lines(refills).value(2), QStringLiteral("[5 refills]"));
}

TEST(RxDirections, DurationNeedsCountAndUnitTogether) {
    struct duration_case {
        QString count, unit, error, unit_after;
    };
    // Each case gives count, unit, expected error and the unit after the call. A count of 1 turns
    // a plural unit singular, 7 keeps it, both empty pass, and either one alone gives the error
    // and leaves the unit as it was.
    const std::vector<duration_case> cases = {
        {"1", "weeks", "", "week"},
        {"1", "days", "", "day"},
        {"1", "months", "", "month"},
        {"7", "days", "", "days"},
        {"", "", "", ""},
        {"", "days", "Please complete the Duration.\r\n", "days"},
        {"7", "", "Please complete the Duration.\r\n", ""},
    };
    for (const duration_case& test : cases) {
        // check_duration takes the unit by reference and may rewrite it, so each case works on its
        // own copy.
        QString unit = test.unit;
        EXPECT_EQ(check_duration(test.count, unit), test.error) << test.count.toStdString();
        EXPECT_EQ(unit, test.unit_after) << test.count.toStdString();
    }
}

TEST(RxMedicines, ProductNameBeforeTheNumberLine) {
    // The lines before the one starting with the number label are joined with spaces. A text that
    // starts with that label, or holds only blanks, gives an empty name.
    EXPECT_EQ(medicine_from_drug_text(
                  QStringLiteral("AMOXORA 500\r\nCAPSULE\r\nDIN: 02400001\r\nINGREDIENTS:")),
              QStringLiteral("AMOXORA 500 CAPSULE"));
    EXPECT_EQ(medicine_from_drug_text(QStringLiteral("NDC: 70999-1001\r\nAmoxora")), QString());
    EXPECT_EQ(medicine_from_drug_text(QStringLiteral("  \r\n")), QString());
}

TEST(RxSearchText, MinimumLengths) {
    // A name needs three characters and an ingredient six. An ingredient of only a space counts as
    // empty and gets the empty message, not the length one.
    EXPECT_EQ(check_drug_name_search(QString()), QStringLiteral("Please enter a Drug Name."));
    EXPECT_EQ(check_drug_name_search(QStringLiteral("am")),
              QStringLiteral("Please enter a Drug Name bigger than 2 charanters."));
    EXPECT_EQ(check_drug_name_search(QStringLiteral("amo")), QString());
    EXPECT_EQ(check_drug_ingredient_search(QStringLiteral(" ")),
              QStringLiteral("Please enter a Drug Ingredient."));
    EXPECT_EQ(check_drug_ingredient_search(QStringLiteral("amoxi")),
              QStringLiteral("Please enter a Drug Ingredient bigger than 5 charanters."));
    EXPECT_EQ(check_drug_ingredient_search(QStringLiteral("amoxic")), QString());
}

TEST(RxPage, PhoneWithAnEmptyExtension) {
    // A trailing ext with nothing after it is dropped, ext followed by a number stays, and ext
    // inside a word such as Next is left alone.
    EXPECT_EQ(printed_phone(QStringLiteral("(555) 123-4567 ext")),
              QStringLiteral("(555) 123-4567"));
    EXPECT_EQ(printed_phone(QStringLiteral("(555) 123-4567 ext 12")),
              QStringLiteral("(555) 123-4567 ext 12"));
    EXPECT_EQ(printed_phone(QStringLiteral("555 1234")), QStringLiteral("555 1234"));
    EXPECT_EQ(printed_phone(QStringLiteral("555 Next")), QStringLiteral("555 Next"));
}

TEST(RxAllergy, IngredientWordsAgainstAllergyEntries) {
    // The first entry carries a note after the dash, yet its word Penicillin still matches; the
    // result keeps the ingredient and the allergy entry as written.
    const QStringList allergies = {QStringLiteral("Penicillin - hives"), QStringLiteral("latex")};
    const auto found = find_allergy_match(
        {QStringLiteral("CLAVULANIC ACID"), QStringLiteral("PENICILLIN V POTASSIUM")}, allergies);
    // ASSERT rather than EXPECT stops the test before found is dereferenced when there is no
    // match.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->ingredient, QStringLiteral("PENICILLIN V POTASSIUM"));
    EXPECT_EQ(found->allergy, QStringLiteral("Penicillin - hives"));

    // Salt words and short words never match; nor does a related drug of another name.
    EXPECT_FALSE(find_allergy_match({QStringLiteral("AMOXICILLIN")}, allergies).has_value());
    // POTASSIUM appears in both, but as a salt word it does not count, so there is no match.
    EXPECT_FALSE(find_allergy_match({QStringLiteral("POTASSIUM CHLORIDE")},
                                    {QStringLiteral("penicillin V potassium")})
                     .has_value());
    // An empty allergy list never matches, and words compare without regard to case.
    EXPECT_FALSE(find_allergy_match({QStringLiteral("LISINOPRIL")}, {}).has_value());
    EXPECT_TRUE(find_allergy_match({QStringLiteral("amoxicillin")}, {QStringLiteral("AMOXICILLIN")})
                    .has_value());
}
