/*
 * Tests the billing code procedures against a live test server. The codes are loaded once for the
 * whole suite, and each test opens a fresh connection as the medical user. Each test builds
 * procedure calls through the `*_call` helpers and runs them with `run`. It then compares returned
 * columns with expected lists: searches by code and by words, item lookups that give a
 * description, the code word list, and help texts. The last test reloads the codes and checks that
 * the table counts and a checksum of one table stay the same.
 */
#include "billing_test_support.h"

#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

class CodesDb : public ::testing::Test {
protected:
    // The codes are loaded once before the first test, so every test sees the same rows;
    // `LoadingAgainChangesNothing` deliberately loads them a second time.
    static void SetUpTestSuite() { add_test_codes(); }
    // Each test gets its own connection, built from the `medical` entry of the test environment,
    // so no state carries over between tests through the connection.
    void SetUp() override { doctor = connect_as(testing::test_environment().medical); }

    // Runs a call and returns its rows. A failed query is recorded as a non-fatal expectation,
    // with the server's reason in the message, and the test goes on with whatever `rows` holds.
    result_set run(const procedure_call& call) {
        result_set rows;
        QString reason;
        // The empty third argument passes no prefix text, unlike the item-check test below, which
        // passes its own prefix before the reason.
        EXPECT_TRUE(doctor->open_query(call, rows, {}, reason)) << text_of(reason);
        return rows;
    }

    std::unique_ptr<gateway_connection> doctor;
};

// The searches number the tables 1 "cpt_code", 2 "hcpcs", 3 "icd9diag"; diagnosis codes come
// back dotted; headers and terminated codes never come back.
TEST_F(CodesDb, SearchByCodeAndByWords) {
    // One search case: `by_code` picks the code procedure or the description procedure, and
    // `codes` is the exact `code` column expected, in the returned order.
    struct search {
        bool by_code;
        code_table table;
        QString word;
        QStringList codes;
    };
    // These cases show that code searches ignore case ("t000" finds T0001..T0003) and match from
    // the start ("E11." finds E11.65 and E11.9). Words match anywhere and in any order: "KNOWN
    // mod" finds T0002. A `none` table, a lone "%", "%_" and a word with quote and bar characters
    // all find nothing. Diagnosis results come back sorted by code: 250.00 before E11.65.
    const std::vector<search> cases = {
        {true, code_table::cpt_code, QStringLiteral("t000"), {"T0001", "T0002", "T0003"}},
        {true, code_table::hcpcs, QStringLiteral("a42"), {"A4253", "A4259"}},
        {true, code_table::hcpcs, QStringLiteral("A92"), {}},
        {true, code_table::icd9diag, QStringLiteral("E11."), {"E11.65", "E11.9"}},
        {true, code_table::icd9diag, QStringLiteral("e849"), {"E849.0"}},
        {true, code_table::icd9diag, QStringLiteral("V71"), {"V71.01"}},
        {true, code_table::icd9diag, QStringLiteral("250.0"), {"250.00"}},
        {true, code_table::none, QStringLiteral("T0"), {}},
        {true, code_table::icd9diag, QStringLiteral("%"), {}},
        {false, code_table::cpt_code, QStringLiteral("new patient"), {"T0001"}},
        {false, code_table::cpt_code, QStringLiteral("KNOWN mod"), {"T0002"}},
        {false, code_table::hcpcs, QStringLiteral("box"), {"A4253", "A4259"}},
        {false, code_table::hcpcs, QStringLiteral("not covered"), {}},
        {false, code_table::icd9diag, QStringLiteral("diabetes"), {"250.00", "E11.65", "E11.9"}},
        {false, code_table::icd9diag, QStringLiteral("high sugar"), {"E11.65"}},
        {false, code_table::icd9diag, QStringLiteral("diab' | !x"), {}},
        {false, code_table::icd9diag, QStringLiteral("%_"), {}},
    };
    for (const search& each : cases) {
        const result_set rows =
            run(each.by_code ? sp_bill_search_by_code_call(each.table, each.word)
                             : sp_bill_search_by_description_call(each.table, each.word));
        // `text_of(each.word)` puts the searched word into the failure message, so a failing case
        // can be told apart from the others in the loop.
        EXPECT_EQ(column_of(rows, QStringLiteral("code")), each.codes) << text_of(each.word);
    }
    // The search also returns the description column; this checks it for one code, since the loop
    // above compares codes only.
    const result_set found = run(sp_bill_search_by_code_call(code_table::cpt_code, "T0001"));
    ASSERT_EQ(found.row_count(), 1);
    EXPECT_EQ(found.value(0, QStringLiteral("description")).toString(),
              QStringLiteral("Office visit of a new patient, short"));
}

// The item check numbers the kinds 1 procedure, 2 diagnosis, 3 supply.
TEST_F(CodesDb, ItemCheckGivesTheDescription) {
    // One lookup case: the kind picks which table the code is looked up in, and an empty
    // description means no row is expected.
    struct item {
        code_item kind;
        QString code;
        QString description; // empty: not found
    };
    const QString strips = QStringLiteral(
        "Strips for testing blood sugar at home with a meter, a box of fifty strips");
    // These cases show that the kind decides the table: A4253 is found as a supply but not as a
    // procedure, and T0001 is not found as a supply. The diagnosis input is trimmed, case-folded
    // and matched without the dot (" e119 " gives E11.9). A header code such as E11 gives nothing.
    const std::vector<item> cases = {
        {code_item::procedure, QStringLiteral("T0001"),
         QStringLiteral("Office visit of a new patient, short")},
        {code_item::procedure, QStringLiteral("A4253"), {}},
        {code_item::diagnosis, QStringLiteral("E11.9"),
         QStringLiteral("Diabetes of type 2 with no complication noted")},
        {code_item::diagnosis, QStringLiteral(" e119 "),
         QStringLiteral("Diabetes of type 2 with no complication noted")},
        {code_item::diagnosis, QStringLiteral("E11"), {}},
        {code_item::diagnosis, QStringLiteral("250.00"),
         QStringLiteral("Diabetes of type 2 or type not stated, no complication, under control")},
        {code_item::supply, QStringLiteral("a4253"), strips},
        {code_item::supply, QStringLiteral("A9270"), {}},
        {code_item::supply, QStringLiteral("T0001"), {}},
    };
    for (const item& each : cases) {
        const result_set rows = run(sp_bill_get_item_info_call(each.kind, each.code));
        // An empty result is mapped to an empty `QString`, so "not found" compares equal to the
        // empty expected description.
        EXPECT_EQ(rows.empty() ? QString()
                               : rows.value(0, QStringLiteral("description")).toString(),
                  each.description)
            << text_of(each.code);
    }
    QString reason;
    result_set rows;
    // A code of 21 nines is one character over the limit, so the call must fail and the server's
    // reason must carry the limit message. The prefix is passed to show it does not hide that
    // text.
    EXPECT_FALSE(doctor->open_query(
        sp_bill_get_item_info_call(code_item::procedure, QString(21, QLatin1Char('9'))), rows,
        QStringLiteral("Unable to search the code.\r\nReason: "), reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("The code may have at most 20 characters.")))
        << text_of(reason);
}

TEST_F(CodesDb, CodeWordsAndDefinitions) {
    // The word list holds codes that can be billed: E11.9 is in it, while the header E11 is not.
    const QStringList words =
        column_of(run(sp_bill_select_code_words_call(code_item::diagnosis)), "code");
    EXPECT_TRUE(words.contains(QStringLiteral("E11.9")));
    EXPECT_FALSE(words.contains(QStringLiteral("E11")));
    // Help texts 1 to 10 must each give exactly one row with non-empty `all_text`; number 11 must
    // give no row.
    for (int number = 1; number <= 10; ++number) {
        const result_set rows = run(sp_general_get_text_help_call(number));
        ASSERT_EQ(rows.row_count(), 1) << number;
        EXPECT_FALSE(rows.value(0, QStringLiteral("all_text")).toString().isEmpty());
    }
    EXPECT_TRUE(run(sp_general_get_text_help_call(11)).empty());
}

// Loading the same files again leaves the tables as they were.
TEST_F(CodesDb, LoadingAgainChangesNothing) {
    // Builds one string from several counts: the `cpt_code` count, the `hcpcs` count, the
    // `icd9diag` counts per `code_system` in name order, and an md5 of every `hcpcs` code plus
    // description. A reload that changed a description would therefore change the string even if
    // no count moved.
    const QString counts = QStringLiteral(
        "SELECT (SELECT count(*) FROM quillchart.cpt_code) || ' ' || "
        "(SELECT count(*) FROM quillchart.hcpcs) || ' ' || "
        "(SELECT string_agg(code_system || ':' || count, ' ' ORDER BY code_system) FROM "
        "(SELECT code_system, count(*) FROM quillchart.icd9diag GROUP BY code_system) c) || ' ' || "
        "(SELECT md5(string_agg(code || description, ',' ORDER BY code)) FROM quillchart.hcpcs)");
    const QString before = server_value(counts);
    // The prefix pins the loaded sizes: 3 procedure codes, 3 supply codes, 7 ICD-10-CM and 5
    // ICD-9-CM diagnosis rows. The md5 part is left unpinned and only compared with the value
    // after the reload.
    EXPECT_TRUE(before.startsWith(QStringLiteral("3 3 ICD-10-CM:7 ICD-9-CM:5 ")))
        << text_of(before);
    // The codes are loaded a second time on purpose; the string must come back unchanged.
    add_test_codes();
    EXPECT_EQ(server_value(counts), before);
}

} // namespace
} // namespace quillchart::test
