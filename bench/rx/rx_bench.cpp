// Prescriptions on full-size drug databases, through the gateway: searches by name prefix and
// by ingredient, and a product's ingredients and packages, on about 50,000 Canadian products
// (100,000 ingredients, 60,000 packages) and 120,000 US products. Each figure is the median
// latency of one operation and its ratio to one raw libpq round trip ("SELECT 1", prepared)
// measured in the same run. Both databases are loaded by quillchart-db import-drugs from files
// generated here in the published layouts, and the load times are reported; so is the time to
// write the Rx page as a PDF file.
//
// Run (the program starts a throwaway server of its own, fills it, and removes it at the end):
//   cmake --build build --target bench_rx && build/bench/rx/bench_rx
#include "common/datamodule_unit.h"
#include "rx/prescription_unit.h"
#include "rx/rx_page_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/bench_timing.h"
#include "testing/test_environment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillchart;
using quillchart::testing::test_environment;
using quillchart::testing::measure;

// These sizes drive the generators, and dpd_products is also printed next to the DPD import time.
constexpr int dpd_products = 50000;
constexpr int ndc_products = 120000;

// Set once by the fixture and printed by main after all benchmarks have run.
double dpd_seconds = 0;
double ndc_seconds = 0;

// Thirty syllables; a name takes two of them and one of the ten endings.
const char* const syllables[] = {"AM",  "BRO", "CAL", "DEX", "EL",  "FLU", "GAB", "HYD",
                                 "IM",  "KET", "LOR", "MET", "NOR", "OX",  "PRA", "QUI",
                                 "RAN", "SAL", "TOR", "VAL", "ZAN", "CIP", "DOX", "LEV",
                                 "NAP", "OME", "PAN", "ROS", "SER", "TRI"};
const char* const endings[] = {"IN", "OL", "ATE", "IDE", "ONE", "INE", "IL", "AN", "EX", "AX"};
const char* const forms[] = {"TABLET", "CAPSULE", "SUSPENSION", "INJECTION", "CREAM", "SYRUP"};

// 30 * 30 * 10 = 9,000 names; product i takes name i mod 9,000 with its own strength and form.
QString name_of(int i) {
    // For example, i = 30 gives "AM" + "BRO" + "IN" = "AMBROIN". Every product with i mod 900 = 30
    // starts with "AMBRO", and those products differ only in their ending.
    return QLatin1String(syllables[i % 30]) + QLatin1String(syllables[(i / 30) % 30]) +
           QLatin1String(endings[(i / 900) % 10]);
}

// 3,000 ingredient names, in the same style but lower in number.
QString ingredient_of(int i) {
    // The first syllable uses (i * 7) % 30, which still runs through all 30 syllables as i mod 30
    // does. ingredient_of(30) is "AMBROINATE", which matches the "ambroin" and "AMBROIN"
    // ingredient searches.
    return QLatin1String(syllables[(i * 7) % 30]) + QLatin1String(syllables[(i / 30) % 30]) +
           QLatin1String(endings[(i / 300) % 10]) + QStringLiteral("ATE");
}

// Wraps each field in double quotes as it stands, joins the fields with commas, and ends the
// record with CRLF. None of the generated fields holds a quote.
QString quoted(const QStringList& fields) {
    QStringList values;
    for (const QString& field : fields)
        values << QLatin1Char('"') + field + QLatin1Char('"');
    return values.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Throws when the file cannot be opened or the write fails. The exception leaves the fixture
// constructor, so no benchmark runs.
void write_file(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write a generated drug file");
}

// A DPD extract: two ingredients per product; two packages for 60 % of the products.
void write_dpd(const QString& folder) {
    QString drugs, ingredients, packages;
    // The sizes reserved are estimates of bytes per row and only spare reallocations; packages are
    // not reserved.
    drugs.reserve(dpd_products * 110);
    ingredients.reserve(dpd_products * 2 * 90);
    for (int i = 0; i < dpd_products; ++i) {
        // Product i has code 100000 + i, so product 25000 is code "125000", the one queried by the
        // ingredient and package benchmarks.
        const QString code = QString::number(100000 + i);
        const QString form = QLatin1String(forms[i % 6]);
        // Strength runs 5, 10, … 100 and steps up every 9,000 products: i = 30 gives 5 and i =
        // 9030 gives 10.
        const QString strength = QString::number(5 * (1 + (i / 9000) % 20));
        drugs +=
            quoted({code, QStringLiteral("Prescription"), QStringLiteral("Human"),
                    QStringLiteral("%1").arg(2200000 + i, 8, 10, QLatin1Char('0')),
                    name_of(i) + QLatin1Char(' ') + strength + QLatin1Char(' ') + form, QString(),
                    QStringLiteral("N"), QString::number(i % 99999), QStringLiteral("2"),
                    QStringLiteral("01-JAN-2024"), QString::number(i % 5000),
                    QStringLiteral("Humain"), QString(), QString()});
        // Each product gets two ingredients 1,500 apart in the 3,000-name list. For i = 30 they
        // are ingredient_of(30) and ingredient_of(1530).
        for (int n = 0; n < 2; ++n)
            ingredients +=
                quoted({code, QString::number(i % 9000), ingredient_of((i + n * 1500) % 3000),
                        QStringLiteral("N"), strength, QStringLiteral("MG"),
                        QStringLiteral("EQUAL"), QString(), QStringLiteral("N"), QString(),
                        QString(), QString(), QStringLiteral("MG"), QString(), QString()});
        // The test i % 5 < 3 holds for 3 of every 5 products, giving 60 %. Each of those gets a
        // 30-unit bottle and a 60-unit blister labelled with the first three letters of its form.
        if (i % 5 < 3)
            for (int n = 0; n < 2; ++n)
                packages +=
                    quoted({code, QString(), form.left(3),
                            n ? QStringLiteral("BLISTER") : QStringLiteral("BOTTLE"),
                            QString::number(30 * (n + 1)), QString(), QString(), QString()});
    }
    // The three extracts go into the one folder that is later passed to import-drugs for the
    // "canada" kind.
    write_file(folder + QStringLiteral("/drug.txt"), drugs);
    write_file(folder + QStringLiteral("/ingred.txt"), ingredients);
    write_file(folder + QStringLiteral("/package.txt"), packages);
}

void write_ndc(const QString& folder) {
    // Both NDC files are tab-separated with a header line; each row below lists its fields in
    // header order.
    QString products = QStringLiteral(
        "PRODUCTID\tPRODUCTNDC\tPRODUCTTYPENAME\tPROPRIETARYNAME\tPROPRIETARYNAMESUFFIX\t"
        "NONPROPRIETARYNAME\tDOSAGEFORMNAME\tROUTENAME\tSTARTMARKETINGDATE\tENDMARKETINGDATE\t"
        "MARKETINGCATEGORYNAME\tAPPLICATIONNUMBER\tLABELERNAME\tSUBSTANCENAME\t"
        "ACTIVE_NUMERATOR_STRENGTH\tACTIVE_INGRED_UNIT\tPHARM_CLASSES\tDEASCHEDULE\t"
        "NDC_EXCLUDE_FLAG\tLISTING_RECORD_CERTIFIED_THROUGH\n");
    QString packages = QStringLiteral(
        "PRODUCTID\tPRODUCTNDC\tNDCPACKAGECODE\tPACKAGEDESCRIPTION\tSTARTMARKETINGDATE\t"
        "ENDMARKETINGDATE\tNDC_EXCLUDE_FLAG\tSAMPLE_PACKAGE\n");
    products.reserve(ndc_products * 200);
    for (int i = 0; i < ndc_products; ++i) {
        // The NDC is the labeler number and a 4-digit product number: i = 1234 gives "10001-0234",
        // and its id is "10001-0234_gen1234".
        const QString ndc =
            QStringLiteral("%1-%2").arg(10000 + i / 1000).arg(i % 1000, 4, 10, QLatin1Char('0'));
        const QString id = ndc + QStringLiteral("_gen%1").arg(i);
        const QString form = QLatin1String(forms[i % 6]);
        // Each product names two substances joined by "; ", with matching "10; 20" strengths and
        // units.
        products += QStringList{id,
                                ndc,
                                QStringLiteral("HUMAN PRESCRIPTION DRUG"),
                                name_of(i),
                                QString(),
                                ingredient_of(i % 3000).toLower(),
                                form,
                                QStringLiteral("ORAL"),
                                QStringLiteral("20200101"),
                                QString(),
                                QStringLiteral("ANDA"),
                                QStringLiteral("ANDA%1").arg(i),
                                QStringLiteral("Generated Labs"),
                                ingredient_of(i % 3000) + QStringLiteral("; ") +
                                    ingredient_of((i + 1500) % 3000),
                                QStringLiteral("10; 20"),
                                QStringLiteral("mg/1; mg/1"),
                                QString(),
                                QString(),
                                QStringLiteral("N"),
                                QStringLiteral("20261231")}
                        .join(QLatin1Char('\t')) +
                    QLatin1Char('\n');
        // Exactly one package per product, coded as its NDC with "-30" appended.
        packages += QStringList{id,
                                ndc,
                                ndc + QStringLiteral("-30"),
                                QStringLiteral("30 %1 in 1 BOTTLE (%2-30)").arg(form, ndc),
                                QStringLiteral("20200101"),
                                QString(),
                                QStringLiteral("N"),
                                QStringLiteral("N")}
                        .join(QLatin1Char('\t')) +
                    QLatin1Char('\n');
    }
    write_file(folder + QStringLiteral("/product.txt"), products);
    write_file(folder + QStringLiteral("/package.txt"), packages);
}

// Runs the database tool as a child process, forwarding its stderr. It waits up to 600,000 ms (10
// minutes), and a timeout or a nonzero exit throws. The elapsed time, process start included, is
// returned in seconds.
double import_drugs(const QString& kind, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(QC_DB_TOOL),
               {QStringLiteral("--data-dir"), test_environment().data_dir,
                QStringLiteral("import-drugs"), QStringLiteral("--kind"), kind, folder});
    if (!tool.waitForFinished(600000) || tool.exitCode() != 0)
        throw std::runtime_error("import-drugs failed");
    return double(timer.elapsed()) / 1000.0;
}

// The constructor generates both extracts, imports them, opens the gateway session as the medical
// login, looks up a US product key, and fills the prescription. Members are initialized before the
// body runs, so raw is already built when the files are generated.
struct fixture {
    fixture() {
        // These folders are deleted when the constructor returns, which is safe because
        // import_drugs waits for the tool to finish first.
        QTemporaryDir dpd, ndc;
        QElapsedTimer writing;
        writing.start();
        write_dpd(dpd.path());
        write_ndc(ndc.path());
        std::fprintf(stderr, "generated the extracts in %.1f s\n",
                     double(writing.elapsed()) / 1000.0);
        dpd_seconds = import_drugs(QStringLiteral("canada"), dpd.path());
        ndc_seconds = import_drugs(QStringLiteral("us"), ndc.path());
        const auto& environment = test_environment();
        doctor.alias = environment.dsn;
        doctor.set_login(environment.medical.login, environment.medical.password);
        doctor.open();
        // The session runs the general SQL-format call once, before any benchmark uses it.
        doctor.execute(sp_general_set_sql_format_call());
        // Read over a superuser connection: the smallest listing number plus 60,000. If the
        // numbers are consecutive, that is the 60,001st of the 120,000 listings.
        ndc_key = server::LocalCluster(environment.data_dir)
                      .connect_superuser(QStringLiteral("quillchart"))
                      ->query(QStringLiteral(
                          "SELECT min(listing_seq_no) + 60000 FROM quillchart.ndc_listing"))[0][0];
        prescription.patient_name = QStringLiteral("Maria Lopez");
        prescription.doctor_name = QStringLiteral("Ann Smith");
        prescription.show_doctor_info = true;
        prescription.doctor_address = {QStringLiteral("12 Harbour Street"),
                                       QStringLiteral("Halifax NS")};
        prescription.patient_dob = QDateTime(QDate(1961, 4, 9), QTime());
        // The date is taken when the fixture is built and stays the same for every PDF written.
        prescription.rx_date = QDateTime::currentDateTime();
        prescription.include_drug_information = true;
        prescription.drug_information = {QStringLiteral("AMBROIN 50 TABLET"),
                                         QStringLiteral("DIN: 02200001")};
        prescription.notes_text = {QStringLiteral("Take with food.")};
        prescription.number = QStringLiteral("1");
        prescription.number_ = QStringLiteral("BID");
        prescription.total_ = QStringLiteral("Sufficient quantity");
        prescription.refills = QStringLiteral("None");
    }

    gateway_connection doctor;
    testing::libpq_connection raw{test_environment().medical};
    QString ndc_key;
    TPrescription prescription;
    // Lives as long as the fixture; each rx_page_pdf iteration writes over the same rx.pdf.
    QTemporaryDir output;
};

// Every benchmark body dereferences this, so it must point at a constructed fixture before any
// benchmark runs.
fixture* bench_fixture = nullptr;

// Runs one procedure call through the gateway and returns the row count, or prints the reason and
// returns -1 if the query fails.
int rows_of(const procedure_call& call) {
    result_set rows;
    QString reason;
    if (!bench_fixture->doctor.open_query(call, rows, {}, reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return -1;
    }
    return rows.row_count();
}

void raw_round_trip(benchmark::State& state) {
    measure(state, "raw round trip", [] { return bench_fixture->raw.round_trip() ? 1 : -1; });
}

void canada_by_name(benchmark::State& state) {
    measure(state, "Canada: name prefix \"AMBRO\"", [] {
        return rows_of(sp_drugs_search_by_name_call(QStringLiteral("AMBRO"), drug_kind::canada));
    });
}
// A shorter lower-case prefix, to set beside the upper-case "AMBRO" search.
void canada_by_short_name(benchmark::State& state) {
    measure(state, "Canada: name prefix \"amb\"", [] {
        return rows_of(sp_drugs_search_by_name_call(QStringLiteral("amb"), drug_kind::canada));
    });
}
void canada_by_ingredient(benchmark::State& state) {
    measure(state, "Canada: ingredient \"ambroin\"", [] {
        return rows_of(
            sp_drugs_search_by_ingredient_call(QStringLiteral("ambroin"), drug_kind::canada));
    });
}
void canada_ingredients(benchmark::State& state) {
    measure(state, "Canada: ingredients of a product", [] {
        // "125000" is the code of generated product 25000.
        return rows_of(
            sp_drugs_get_ingredients_info_call(QStringLiteral("125000"), drug_kind::canada));
    });
}
void canada_packages(benchmark::State& state) {
    measure(state, "Canada: packages of a product", [] {
        return rows_of(sp_drugs_get_package_info_call(QStringLiteral("125000"), drug_kind::canada));
    });
}
void us_by_name(benchmark::State& state) {
    measure(state, "US: name prefix \"ambro\"", [] {
        return rows_of(sp_drugs_search_by_name_call(QStringLiteral("ambro"), drug_kind::us));
    });
}
void us_by_ingredient(benchmark::State& state) {
    measure(state, "US: ingredient \"AMBROIN\"", [] {
        return rows_of(
            sp_drugs_search_by_ingredient_call(QStringLiteral("AMBROIN"), drug_kind::us));
    });
}
void us_ingredients(benchmark::State& state) {
    measure(state, "US: ingredients of a product", [] {
        // Uses the key computed by the fixture, so the US lookups hit an existing listing.
        return rows_of(sp_drugs_get_ingredients_info_call(bench_fixture->ndc_key, drug_kind::us));
    });
}
void us_packages(benchmark::State& state) {
    measure(state, "US: packages of a product", [] {
        return rows_of(sp_drugs_get_package_info_call(bench_fixture->ndc_key, drug_kind::us));
    });
}
void rx_page_pdf(benchmark::State& state) {
    measure(state, "Rx page as a PDF file", [] {
        QString reason;
        return write_prescription_pdf(bench_fixture->prescription,
                                      bench_fixture->output.filePath(QStringLiteral("rx.pdf")), {},
                                      reason)
                   ? 1
                   : -1;
    });
}

} // namespace

// Every benchmark gets the same repetition setup, including the raw baseline that the others are
// compared with.
BENCHMARK(raw_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(canada_by_name)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(canada_by_short_name)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(canada_by_ingredient)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(canada_ingredients)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(canada_packages)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(us_by_name)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(us_by_ingredient)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(us_ingredients)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(us_packages)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(rx_page_pdf)->Apply(quillchart::testing::three_repetitions);

int main(int argc, char** argv) {
    // The PDF writer needs the GUI's fonts; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // A nonzero status from the runner is returned at once and the report is skipped.
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;

    // Each label must match the name its benchmark passes to measure, and the text beside it is
    // the bound printed with that median.
    quillchart::testing::print_medians(
        {
            {"raw round trip", "-"},
            {"Canada: name prefix \"AMBRO\"", "< 20 ms"},
            {"Canada: name prefix \"amb\"", "< 20 ms"},
            {"Canada: ingredient \"ambroin\"", "< 20 ms"},
            {"Canada: ingredients of a product", "< 5 ms"},
            {"Canada: packages of a product", "< 5 ms"},
            {"US: name prefix \"ambro\"", "< 20 ms"},
            {"US: ingredient \"AMBROIN\"", "< 20 ms"},
            {"US: ingredients of a product", "< 5 ms"},
            {"US: packages of a product", "< 5 ms"},
            {"Rx page as a PDF file", "< 200 ms"},
        },
        40, 10, true);
    // The import times were recorded once in the fixture and are printed after the medians; only
    // the DPD load has a bound.
    std::printf("%-40s %8d %11.1f s %18s\n", "import-drugs: full DPD extract", dpd_products,
                dpd_seconds, "< 60 s");
    std::printf("%-40s %8d %11.1f s %18s\n", "import-drugs: full NDC product files", ndc_products,
                ndc_seconds, "-");
    return 0;
}
