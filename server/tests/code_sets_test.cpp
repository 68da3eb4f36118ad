/*
 * Runs parse_code_file over the ICD-10-CM, ICD-9-CM, HCPCS and CPT sets, fed either fixture files
 * from the QC_CODE_TEST_DATA directory or short byte strings written inline. test_file loads a
 * fixture, and error_of turns a parse into its AdminError text so a bad input can be matched
 * against an exact message. The tests check record counts, billable flags, decoding, merging of
 * lines by code, dates, and that each error names the line and column at fault.
 */
#include "server/code_sets.h"
#include "server/local_cluster.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quillchart::server;

namespace {

// A missing fixture throws instead of returning empty bytes, so the test fails on the missing file
// rather than parsing nothing.
QByteArray test_file(const char* name) {
    QFile file(QStringLiteral(QC_CODE_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test file ") + name);
    return file.readAll();
}

// Returns an empty string when parsing succeeds, so an input that should fail but parses cleanly
// still fails its comparison. Only AdminError is caught; any other exception escapes and fails the
// test.
QString error_of(CodeSet set, const QByteArray& contents) {
    try {
        parse_code_file(set, contents);
    } catch (const AdminError& error) {
        return error.text();
    }
    return {};
}

} // namespace

// Seven records come back; the header at index 2 is kept but marked not billable, while A000 at
// index 1 is billable.
TEST(CodeSets, Icd10cmOrderFileKeepsHeadersAsNotBillable) {
    const QVector<CodeRecord> records =
        parse_code_file(CodeSet::icd10cm, test_file("icd10cm_order_test.txt"));
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records[1].code, QStringLiteral("A000"));
    EXPECT_TRUE(records[1].billable);
    EXPECT_FALSE(records[2].billable) << "E11 is a header";
    EXPECT_EQ(records[6].code, QStringLiteral("S72001A"));
    EXPECT_EQ(records[6].description,
              QStringLiteral("Fracture of the neck of the right thigh bone, part not stated, "
                             "first visit for a closed fracture"));
}

// The expected text holds U+00E9, so the single byte in the file must be decoded as Latin-1.
TEST(CodeSets, Icd9cmLongFileIsLatin1) {
    const QVector<CodeRecord> records =
        parse_code_file(CodeSet::icd9cm, test_file("icd9cm_long_test.txt"));
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[2].code, QStringLiteral("E8490"));
    EXPECT_EQ(records[4].description,
              QStringLiteral("Acne of another kind, caf\u00e9 au lait note"));
}

// Continuation lines join the first line's description; modifiers are skipped; a
// termination date is kept.
TEST(CodeSets, HcpcsLinesMergeByCode) {
    const QVector<CodeRecord> records =
        parse_code_file(CodeSet::hcpcs, test_file("hcpcs_anweb_test.txt"));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].code, QStringLiteral("A4253"));
    EXPECT_EQ(records[0].description,
              QStringLiteral("Strips for testing blood sugar at home with a meter, a box of "
                             "fifty strips"));
    EXPECT_EQ(records[0].short_description, QStringLiteral("Home blood sugar strips"));
    // The added date is parsed into a QDate, and an absent termination date is left as an invalid
    // QDate.
    EXPECT_EQ(records[0].added, QDate(1993, 1, 1));
    EXPECT_EQ(records[1].code, QStringLiteral("A4259"));
    EXPECT_FALSE(records[1].terminated.isValid());
    EXPECT_EQ(records[2].terminated, QDate(2019, 12, 31));
}

TEST(CodeSets, MalformedRecordNamesItsLine) {
    struct malformed_file {
        CodeSet set;
        QByteArray contents;
        QString error;
    };
    // In the inline ICD-10-CM record, "00001 A00     0 short" is 21 characters, and column 15
    // falls on its "0", so only the length rule can reject it. A duplicate code is reported
    // without a line number, and a file of blank lines is reported as holding no codes.
    const std::vector<malformed_file> cases = {
        {CodeSet::icd10cm, test_file("icd10cm_order_malformed.txt"),
         QStringLiteral("line 3: column 15 is neither 0 nor 1.")},
        {CodeSet::hcpcs, test_file("hcpcs_anweb_malformed.txt"),
         QStringLiteral("line 5: column 11 holds the record type 3, 4, 7 or 8.")},
        {CodeSet::cpt, test_file("cpt_malformed.txt"),
         QStringLiteral("line 2: a CPT record is a code, a tab and the description.")},
        {CodeSet::icd9cm, QByteArray("0010  Cholera\nX1234 Not a code\n"),
         QStringLiteral("line 2: \"X1234\" is not a valid ICD-9-CM code.")},
        {CodeSet::icd10cm, QByteArray("00001 A00     0 short\n"),
         QStringLiteral("line 1: an ICD-10-CM order record has at least 78 characters; this one "
                        "has 21.")},
        {CodeSet::cpt, QByteArray("T0001\tOne\nT0001\tAgain\n"),
         QStringLiteral("the code \"T0001\" is in the file twice.")},
        {CodeSet::cpt, QByteArray("\n\n"), QStringLiteral("the file holds no CPT codes.")},
    };
    // EXPECT rather than ASSERT, so every case runs and reports even after one fails.
    for (const malformed_file& each : cases)
        EXPECT_EQ(error_of(each.set, each.contents), each.error);
}
