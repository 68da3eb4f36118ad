/*
 * Checks, without a server, the text a TBill describes itself with, how its start is kept to the
 * minute, and the statement texts of the code calls. describe() joins its lines with CRLF, which
 * lines_of splits on.
 */
#include "billing/billing_unit.h"
#include "patients/short_formats_unit.h"

#include <gtest/gtest.h>

namespace quillchart {
namespace {

QStringList lines_of(const QString& text) {
    return text.split(QStringLiteral("\r\n"));
}

// A cleared bill has no levels, so its text begins at START TIME with an empty time and a duration
// of 0. The comments set before clear() are gone.
TEST(BillingUnit, DescribeOfAClearedBillHasNoLevelLines) {
    TBill bill;
    bill.comments = QStringLiteral("ignored");
    bill.clear();
    const QStringList expected = {"START TIME: ",
                                  "DURATION: 0 Mins",
                                  "",
                                  "COMPLAINTS:",
                                  "",
                                  "",
                                  "Procedure Code: ",
                                  "Added Info:",
                                  "",
                                  "",
                                  "ICD: ",
                                  "Added Info:",
                                  "",
                                  "",
                                  "HCPCS: ",
                                  "Added Info:",
                                  "",
                                  "",
                                  "Doctor: ",
                                  "Doctor Note:",
                                  ""};
    EXPECT_EQ(lines_of(bill.describe()), expected);
}

// Each level prints its name followed by a blank line; decision 2 prints nothing.
TEST(BillingUnit, DescribeNamesEachLevel) {
    // The short date and time formats are set first because the START TIME line is written with
    // them.
    set_short_date_format(QStringLiteral("yyyy/MM/dd"));
    set_short_time_format(QStringLiteral("HH:mm"));
    TBill bill;
    bill.hist = 4;
    bill.exam = 1;
    bill.patient_type = 3;
    bill.start_time = QDateTime(QDate(2026, 3, 5), QTime(9, 41));
    bill.duration = 25;
    bill.decision = 5;
    bill.problem = 2;
    bill._ink = true;
    bill.doctor_in = QStringLiteral("Ann Smith");
    const QStringList lines = lines_of(bill.describe());
    // History 4 prints Comprehensive, exam 1 Focused, patient type 3 "Patient N/A" with no blank
    // line after it, decision 5 HIGH and problem 2 MIN.
    const QStringList head = lines.mid(0, 11);
    const QStringList expected = {"Hist: Comprehensive", "",
                                  "Exam: Focused",       "",
                                  "Patient N/A",         "START TIME: 2026/03/05 09:41",
                                  "DURATION: 25 Mins",   "",
                                  "Decision: HIGH",      "",
                                  "Problem: MIN"};
    EXPECT_EQ(head, expected);
    // With _ink set, the text ends at the doctor line and has no Doctor Note section.
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"Doctor: Ann Smith", ""}))
        << "a handwritten note is shown as ink, not as text";

    bill.decision = 2;
    EXPECT_FALSE(bill.describe().contains(QStringLiteral("Decision:")));
}

TEST(BillingUnit, StartIsSavedToTheMinuteAndTablesAreNumbered) {
    TBill bill;
    // 10:37:45.500 drops to 10:37, and the save statement carries it as '2026/03/05 10:37:00:000'.
    bill.start_time = QDateTime(QDate(2026, 3, 5), QTime(10, 37, 45, 500));
    EXPECT_EQ(bill.start_time_to_minute(), QDateTime(QDate(2026, 3, 5), QTime(10, 37)));
    EXPECT_EQ(sp_bill_save_info_call(bill).statement_text().contains(
                  QStringLiteral("'2026/03/05 10:37:00:000'")),
              true);
    // Table names map to code_table values, and any other name maps to none. The two calls below
    // both send 2, once for the hcpcs table and once for the diagnosis item.
    EXPECT_EQ(code_table_of(QStringLiteral("cpt_code")), code_table::cpt_code);
    EXPECT_EQ(code_table_of(QStringLiteral("hcpcs")), code_table::hcpcs);
    EXPECT_EQ(code_table_of(QStringLiteral("icd9diag")), code_table::icd9diag);
    EXPECT_EQ(code_table_of(QStringLiteral("table_patients")), code_table::none);
    EXPECT_EQ(sp_bill_search_by_code_call(code_table::hcpcs, QStringLiteral("A4")).statement_text(),
              QStringLiteral("exec sp_bill_search_by_code 2, 'A4'"));
    EXPECT_EQ(
        sp_bill_get_item_info_call(code_item::diagnosis, QStringLiteral("E11.9")).statement_text(),
        QStringLiteral("exec sp_bill_get_item_info 2, 'E11.9'"));
}

} // namespace
} // namespace quillchart
