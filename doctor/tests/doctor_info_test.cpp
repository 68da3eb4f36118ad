/*
 * Unit tests with no database. They cover the phone and fax text kept on save, pen size shown in
 * millimetres against the stored units and its stepping, the chart period limit dates, signing
 * category codes and the flag cycle, and the statement text built for one page of unsigned
 * documents.
 */
#include "doctor/chart_report_unit.h"
#include "doctor/doctor_info_unit.h"
#include "doctor/unsigned_documents_calls_unit.h"

#include <gtest/gtest.h>

namespace quillchart {
namespace {

// A mask left wholly blank saves as an empty string. A full fax number is kept as typed.
TEST(DoctorInformation, PhoneAndFaxAsSaved) {
    const struct {
        const char* typed;
        const char* saved;
    } phones[] = {
        {"(   )   -     ext      ", ""},
        // A full number without extension keeps the blank where "ext" was.
        {"(555)123-4567 ext      ", "(555)123-4567 "},
        {"(555)123-4567 ext 12   ", "(555)123-4567 ext 12"},
    };
    for (const auto& phone : phones)
        EXPECT_EQ(doctor_phone_to_save(QLatin1String(phone.typed)), QLatin1String(phone.saved))
            << phone.typed;
    EXPECT_EQ(doctor_fax_to_save(QStringLiteral("(   )   -    ")), QString());
    EXPECT_EQ(doctor_fax_to_save(QStringLiteral("(555)765-4321")), QStringLiteral("(555)765-4321"));
}

// 24 shows as "0.2", but reading 0.2 back gives 20, so the round trip does not return the start
// value. Steps move by 0.1 and stop at 1.0 going up and at 0.1 going down.
TEST(DoctorInformation, PenSizeShownInMillimetresAndStoredInInkUnits) {
    EXPECT_EQ(pen_size_text(24), QStringLiteral("0.2"));
    EXPECT_EQ(pen_size_from_mm(pen_size_text(24).toDouble()), 20);
    EXPECT_DOUBLE_EQ(pen_size_step(0.2, true), 0.3);
    EXPECT_DOUBLE_EQ(pen_size_step(1.0, true), 1.0);
    EXPECT_DOUBLE_EQ(pen_size_step(0.1, false), 0.1);
    EXPECT_DOUBLE_EQ(pen_size_step(0.9, false), 0.8);
}

// Period 0 has no limit, shown by a null date. Periods 1, 4 and 8 go back 7, 30 and 360 days from
// the given day.
TEST(ChartReport, PeriodLimits) {
    const QDate today(2026, 12, 13);
    EXPECT_TRUE(chart_period_limit(0, today).isNull());
    EXPECT_EQ(chart_period_limit(1, today), today.addDays(-7));
    EXPECT_EQ(chart_period_limit(4, today), today.addDays(-30));
    // A year counts 360 days.
    EXPECT_EQ(chart_period_limit(8, today), today.addDays(-360));
    EXPECT_EQ(chart_period_names().size(), 9);
}

// Positions -1 and 10 give no code. Flagging cycles 40, 140, 240 and back to 40, and a code such
// as 102 has no next flag.
TEST(UnsignedDocuments, SigningKeepsImportanceAndFlagCycles) {
    const struct {
        int code;
        int position;
        int signed_code;
    } signs[] = {{40, 0, 0}, {140, 2, 102}, {240, 9, 220}, {40, 8, 8}};
    for (const auto& sign : signs)
        EXPECT_EQ(signed_category(sign.code, sign.position), sign.signed_code) << sign.code;
    EXPECT_FALSE(signed_category(40, -1));
    EXPECT_FALSE(signed_category(40, 10));

    int code = 40;
    for (const int expected : {140, 240, 40}) {
        code = next_unsigned_flag(code).value();
        EXPECT_EQ(code, expected);
    }
    EXPECT_FALSE(next_unsigned_flag(102));
}

// With no day, the date flag is 0, both strings are empty and the start id is NULL. With a start
// point, the time carries its milliseconds as three digits after a colon, so 25 ms becomes ":025".
TEST(UnsignedDocuments, ListStatementWithAndWithoutDay) {
    EXPECT_EQ(sp_scanned_doc_select_unsigned_page_call(0, true, std::nullopt, std::nullopt, 201)
                  .statement_text(),
              QStringLiteral("exec sp_scanned_doc_select_unsigned_page 0, 1, 0, '', '', NULL, 201"));
    const unsigned_page_start after{QDateTime(QDate(2008, 3, 5), QTime(14, 7, 9, 25)), 731};
    const procedure_call later =
        sp_scanned_doc_select_unsigned_page_call(12, false, QDate(2008, 3, 5), after, 201);
    EXPECT_EQ(later.statement_text(),
              QStringLiteral("exec sp_scanned_doc_select_unsigned_page 12, 0, 1, '2008/03/05', "
                             "'2008/03/05 14:07:09:025', 731, 201"));
}

} // namespace
} // namespace quillchart
