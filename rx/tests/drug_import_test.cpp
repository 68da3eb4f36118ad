/*
 * Tests the drug extract reader and the loader that writes extracts into the database.
 * read_drug_extract turns a folder of Canadian DPD files or US NDC files (current tab-separated or
 * legacy fixed-width) into a DrugExtract of products with their ingredients and packages. When a
 * file does not match a known layout it throws AdminError naming the file and line. The first
 * tests read sets under QC_DRUG_TEST_DATA, or copies of them with one file replaced. The last test
 * loads extracts into the test server through a superuser session and checks the tables directly;
 * there the order of loads matters, since each load replaces the rows of its kind.
 */
#include "server/drug_databases.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillchart::server;

namespace {

// Joins the compile-time data root with a set's folder name, e.g. "dpd" gives QC_DRUG_TEST_DATA +
// "/dpd".
QString data_folder(const char* name) {
    return QStringLiteral(QC_DRUG_TEST_DATA "/") + QLatin1String(name);
}

// Catches only AdminError, so any other exception still fails the test. A read that succeeds gives
// an empty string, which never equals an expected message.
QString error_of(DrugKind kind, const QString& folder) {
    try {
        read_drug_extract(kind, folder);
    } catch (const AdminError& error) {
        return error.text();
    }
    return {};
}

// Linear search by key. The pointer points into extract.products, so it is valid only while that
// extract lives unchanged. It is null when no product has the key.
const DrugProduct* product_keyed(const DrugExtract& extract, const QString& key) {
    for (const DrugProduct& product : extract.products)
        if (product.key == key)
            return &product;
    return nullptr;
}

// A copy of a test set with one file replaced.
QString set_with(QTemporaryDir& dir, const char* set, const char* file,
                 const QByteArray& contents) {
    // Copies every file of the set first, then deletes and rewrites the named one, so only that
    // file differs from the shipped set.
    const QDir source(data_folder(set));
    for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), dir.filePath(name));
    QFile::remove(dir.filePath(QLatin1String(file)));
    QFile replaced(dir.filePath(QLatin1String(file)));
    replaced.open(QIODevice::WriteOnly);
    replaced.write(contents);
    // The folder belongs to the caller's QTemporaryDir, which must outlive the read; that is why
    // the rejection test declares its folders before building the cases.
    return dir.path();
}

} // namespace

// Quoted fields with doubled quotes, commas and a line break inside, a byte order mark, a
// product of several ingredients, one without packages and a row of a product not in the set.
TEST(DrugDatabases, DpdQuotedFilesMapOntoProducts) {
    // Three products, four ingredient rows and three package rows. The one row whose DRUG_CODE
    // matches no product is counted in orphan_rows rather than rejecting the set.
    const DrugExtract extract = read_drug_extract(DrugKind::canada, data_folder("dpd"));
    ASSERT_EQ(extract.products.size(), 3);
    EXPECT_EQ(extract.ingredient_count, 4);
    EXPECT_EQ(extract.package_count, 3);
    EXPECT_EQ(extract.orphan_rows, 1);

    const DrugProduct* amox = product_keyed(extract, QStringLiteral("1001"));
    // A byte order mark left on the first field would make that product's key miss "1001".
    ASSERT_NE(amox, nullptr) << "the byte order mark is not part of the first DRUG_CODE";
    EXPECT_EQ(amox->number, QStringLiteral("02230001"));
    EXPECT_EQ(amox->name, QStringLiteral("TESTAMOX 500 CAPSULE"));
    ASSERT_EQ(amox->packages.size(), 2);
    EXPECT_EQ(amox->packages[1].code, QStringLiteral("061234567890"));
    EXPECT_EQ(amox->packages[0].size, QStringLiteral("100"));
    EXPECT_EQ(amox->packages[0].unit, QStringLiteral("CAP"));
    EXPECT_EQ(amox->packages[0].type, QStringLiteral("BOTTLE"));
    EXPECT_EQ(amox->packages[0].information, QStringLiteral("Bottle of 100"));

    const DrugProduct* calm = product_keyed(extract, QStringLiteral("1002"));
    ASSERT_NE(calm, nullptr);
    // A doubled quote inside a quoted field reads back as one quote, and a comma inside quotes
    // stays part of the value.
    EXPECT_EQ(calm->name, QStringLiteral("CALM \"NIGHT\""));
    EXPECT_EQ(calm->descriptor, QStringLiteral("with a comma, inside"));
    ASSERT_EQ(calm->ingredients.size(), 2);
    EXPECT_EQ(calm->ingredients[1].name, QStringLiteral("ACETAMINOPHEN"));
    EXPECT_EQ(calm->ingredients[1].strength, QStringLiteral("500"));
    EXPECT_EQ(calm->ingredients[1].unit, QStringLiteral("MG"));

    // A product with no package rows is kept, with an empty package list.
    const DrugProduct* nopack = product_keyed(extract, QStringLiteral("1003"));
    ASSERT_NE(nopack, nullptr);
    EXPECT_TRUE(nopack->packages.isEmpty());
}

TEST(DrugDatabases, NdcCurrentFilesSplitParallelLists) {
    // Current-format files set legacy_ndc to false. Their products are keyed by PRODUCTID (e.g.
    // "0003-1111_def"), while number holds the product NDC "0003-1111".
    const DrugExtract extract = read_drug_extract(DrugKind::us, data_folder("ndc"));
    EXPECT_FALSE(extract.legacy_ndc);
    ASSERT_EQ(extract.products.size(), 3);
    const DrugProduct* cold = product_keyed(extract, QStringLiteral("0003-1111_def"));
    ASSERT_NE(cold, nullptr);
    EXPECT_EQ(cold->name, QStringLiteral("Cold \"Relief\" Night"));
    EXPECT_EQ(cold->number, QStringLiteral("0003-1111"));
    EXPECT_EQ(cold->drug_class, QStringLiteral("O"));
    // Ingredient names, strengths and units come from parallel lists in one product row. Three
    // names with only two strengths still give three ingredients.
    ASSERT_EQ(cold->ingredients.size(), 3);
    EXPECT_EQ(cold->ingredients[1].name, QStringLiteral("DEXTROMETHORPHAN HYDROBROMIDE"));
    EXPECT_EQ(cold->ingredients[1].strength, QStringLiteral("15"));
    // The strength list is one short: the third ingredient keeps its name and unit.
    EXPECT_EQ(cold->ingredients[2].strength, QString());
    EXPECT_EQ(cold->ingredients[2].unit, QStringLiteral("mg/1"));
    ASSERT_EQ(cold->packages.size(), 1);
    // The package description is split into a size ("4 BLISTER PACK") and a package type
    // ("CARTON").
    EXPECT_EQ(cold->packages[0].size, QStringLiteral("4 BLISTER PACK"));
    EXPECT_EQ(cold->packages[0].type, QStringLiteral("CARTON"));
    const DrugProduct* omeprazole = product_keyed(extract, QStringLiteral("0002-3227_abc"));
    ASSERT_NE(omeprazole, nullptr);
    EXPECT_EQ(omeprazole->packages[0].size, QStringLiteral("30 CAPSULE, DELAYED RELEASE"));
    EXPECT_EQ(omeprazole->packages[0].type, QStringLiteral("BOTTLE"));
    EXPECT_TRUE(product_keyed(extract, QStringLiteral("0004-2222_ghi"))->packages.isEmpty());
}

TEST(DrugDatabases, NdcLegacyFixedWidthFiles) {
    // The legacy fixed-width folder is recognised as such. Its products are keyed by small numbers
    // such as "2", which the database test later finds as listing numbers 1, 2 and 3.
    const DrugExtract extract = read_drug_extract(DrugKind::us, data_folder("ndc_legacy"));
    EXPECT_TRUE(extract.legacy_ndc);
    ASSERT_EQ(extract.products.size(), 3);
    const DrugProduct* duopril = product_keyed(extract, QStringLiteral("2"));
    ASSERT_NE(duopril, nullptr);
    EXPECT_EQ(duopril->name, QStringLiteral("DUOPRIL"));
    EXPECT_EQ(duopril->number, QStringLiteral("000003-1111"));
    EXPECT_EQ(duopril->strength, QStringLiteral("40/25"));
    ASSERT_EQ(duopril->ingredients.size(), 2);
    EXPECT_EQ(duopril->ingredients[1].name, QStringLiteral("HYDROCHLOROTHIAZIDE"));
    ASSERT_EQ(duopril->packages.size(), 1);
    EXPECT_EQ(duopril->packages[0].size, QStringLiteral("90"));
    EXPECT_EQ(duopril->packages[0].type, QStringLiteral("BOTTLE, PLASTIC"));
    EXPECT_TRUE(product_keyed(extract, QStringLiteral("3"))->packages.isEmpty());
}

// A rejected set names the file and line; the line counts the records' lines, line breaks
// inside quoted values included.
TEST(DrugDatabases, UnknownLayoutsAndMalformedLinesRejectTheSet) {
    // One folder per case that replaces a file. These folders must stay alive until the loop below
    // has read them.
    QTemporaryDir quote_dir, code_dir, short_dir, rows_dir;
    struct rejected {
        DrugKind kind;
        QString folder;
        QString error;
    };
    const std::vector<rejected> cases = {
        {DrugKind::canada, data_folder("dpd_malformed"),
         QStringLiteral("ingred.txt line 2: 14 columns; the known layout of this file has 15.")},
        {DrugKind::us, data_folder("ndc_unknown"),
         QStringLiteral("product.txt line 1: 5 columns in a header this loader does not know; the "
                        "known layout has 20, starting PRODUCTID PRODUCTNDC PRODUCTTYPENAME.")},
        {DrugKind::canada,
         set_with(quote_dir, "dpd", "package.txt",
                  "\"1001\",\"\",\"CAP\",\"BOTTLE\",\"100\",\"x\",\"\",\"\"\n"
                  "\"1002\",\"\",\"CAP\",\"BOTTLE\",\"100\",\"never closed,\"\",\"\"\n"),
         QStringLiteral("package.txt line 2: a quoted value is not closed.")},
        {DrugKind::canada,
         set_with(code_dir, "dpd", "ingred.txt",
                  "\"1001\",\"5001\",\"A\",\"N\",\"1\",\"MG\",\"\",\"\",\"\",\"\",\"a\nb\",\"\","
                  "\"\",\"\",\"\"\n"
                  "\"X1\",\"5001\",\"A\",\"N\",\"1\",\"MG\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                  "\"\",\"\"\n"),
         QStringLiteral("ingred.txt line 3: the DRUG_CODE \"X1\" is not a number.")},
        {DrugKind::us,
         set_with(short_dir, "ndc_legacy", "formulat.txt",
                  "      1 20         MG    OMEPRAZOLE\n      2 40\n"),
         QStringLiteral(
             "formulat.txt line 2: 10 characters; a record of this file has at least 26.")},
        {DrugKind::us,
         set_with(rows_dir, "ndc", "package.txt",
                  "PRODUCTID\tPRODUCTNDC\tNDCPACKAGECODE\tPACKAGEDESCRIPTION\tSTARTMARKETINGDATE\t"
                  "ENDMARKETINGDATE\tNDC_EXCLUDE_FLAG\tSAMPLE_PACKAGE\n0002-3227_abc\t0002-3227\n"),
         QStringLiteral("package.txt line 2: 2 columns; the header has 8.")},
    };
    for (const rejected& test : cases)
        EXPECT_EQ(error_of(test.kind, test.folder), test.error) << test.folder.toStdString();
    // Reading the DPD folder as the US kind matches no NDC layout, and the message says "neither".
    EXPECT_TRUE(error_of(DrugKind::us, data_folder("dpd")).contains(QStringLiteral("neither")));
}

// Against the test server --------------------------------------------------------------------

namespace {

// Superuser connection to the local test cluster, so tables can be counted directly. The
// LocalCluster object is a temporary; only the session is returned.
std::unique_ptr<PgSession> superuser_session() {
    return LocalCluster(quillchart::testing::test_environment().data_dir)
        .connect_superuser(QStringLiteral("quillchart"));
}

// Text of the first column of the first row, e.g. "3" for a count(*).
QString count_of(PgSession& database, const char* sql) {
    return database.query(QLatin1String(sql)).value(0).value(0);
}

} // namespace

// A second load of the same extract leaves the same rows; a newer extract replaces the older
// whole, and a current-file product keeps its listing number across loads.
TEST(DrugDatabasesDb, LoadReplacesTheKindAndKeepsListingNumbers) {
    auto database = superuser_session();
    const DrugExtract dpd = read_drug_extract(DrugKind::canada, data_folder("dpd"));
    int progress_calls = 0;
    // Loading the same extract twice must still leave 3, 4 and 3 rows, not 6, 8 and 6, so each
    // load replaces the kind's rows.
    for (int load = 0; load < 2; ++load) {
        const DrugLoadCount count =
            load_drug_extract(*database, dpd, [&](const QString&, int, int) { ++progress_calls; });
        EXPECT_EQ(count.products, 3);
        EXPECT_EQ(count_of(*database, "SELECT count(*) FROM quillchart.dpd_drug"),
                  QStringLiteral("3"));
        EXPECT_EQ(count_of(*database, "SELECT count(*) FROM quillchart.dpd_ingredient"),
                  QStringLiteral("4"));
        EXPECT_EQ(count_of(*database, "SELECT count(*) FROM quillchart.dpd_package"),
                  QStringLiteral("3"));
    }
    // At least six calls over two loads, i.e. the progress callback runs at least three times per
    // load on average.
    EXPECT_GE(progress_calls, 6);

    const DrugExtract ndc = read_drug_extract(DrugKind::us, data_folder("ndc"));
    load_drug_extract(*database, ndc);
    // The listing number is read after the first load and compared after the second, so a
    // current-file product keeps its number across reloads.
    const QString number = count_of(
        *database,
        "SELECT listing_seq_no FROM quillchart.ndc_listing WHERE product_id = '0002-3227_abc'");
    load_drug_extract(*database, ndc);
    EXPECT_EQ(count_of(*database, "SELECT listing_seq_no FROM quillchart.ndc_listing "
                                  "WHERE product_id = '0002-3227_abc'"),
              number);
    // Current-file listing numbers are above 10,000,000, clear of legacy numbers such as 1, 2 and
    // 3.
    EXPECT_GT(number.toInt(), 10000000);
    EXPECT_EQ(count_of(*database, "SELECT count(*) FROM quillchart.ndc_formulation"),
              QStringLiteral("5"));

    // The legacy load replaces the current US rows whole, so only the legacy listings 1, 2 and 3
    // remain.
    load_drug_extract(*database, read_drug_extract(DrugKind::us, data_folder("ndc_legacy")));
    EXPECT_EQ(count_of(*database, "SELECT string_agg(listing_seq_no::text, ',' ORDER BY 1) "
                                  "FROM quillchart.ndc_listing"),
              QStringLiteral("1,2,3"));
}
