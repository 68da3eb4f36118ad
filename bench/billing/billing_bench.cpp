// Billing on a full-size server, through the gateway: the open-bill lists with their filters
// on 50,000 bills, and code lookups by prefix and by a word of the description on about
// 70,000 ICD-10-CM and 8,000 HCPCS codes. Each figure is the median latency of one operation
// and its ratio to one raw libpq round trip ("SELECT 1", prepared) measured in the same run.
// The code tables are filled by quillchart-db import-codes from files generated here in the
// published layouts, and the time of the full ICD-10-CM load is reported too.
//
// Run (the program starts a throwaway server of its own, fills it, and removes it at the end):
//   cmake --build build --target bench_billing && build/bench/billing/bench_billing
#include "billing/billing_unit.h"
#include "common/datamodule_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/bench_timing.h"
#include "testing/test_environment.h"

#include <QElapsedTimer>
#include <QFile>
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
using quillchart::testing::superuser;
using quillchart::testing::test_environment;
using quillchart::testing::measure;

// Fills the %3 of fill_sql, so each of the 5,000 patients gets 10 bills; the odd-numbered bills
// (25,000) go to patients owned by the first test doctor.
constexpr int bill_count = 50000;
// Bill b starts on day offset b % 1100 from the first bill day; this date is offset 732, so bills
// 732, 1832, … 49132 (45 of them) start on it, in (b % 20) twenty-minute slots.
const QDate busy_day(2025, 6, 2);

// The load times, kept past the fixture for the table.
double icd10_seconds = 0;
// Both are written once by the fixture's constructor from import_codes and read by main after the
// benchmarks, for the last two rows of its table.
double hcpcs_seconds = 0;

// Fifty conditions, indexed by i % 50 in description_of, so the count has to stay at 50.
const char* const conditions[] = {
    "infection",     "inflammation",  "fracture",     "sprain",        "strain",      "dislocation",
    "contusion",     "laceration",    "burn",         "ulcer",         "cyst",        "neoplasm",
    "stenosis",      "obstruction",   "hemorrhage",   "thrombosis",    "embolism",    "aneurysm",
    "hernia",        "abscess",       "necrosis",     "atrophy",       "hypertrophy", "deformity",
    "insufficiency", "failure",       "disorder",     "syndrome",      "pain",        "swelling",
    "stiffness",     "instability",   "degeneration", "calcification", "fibrosis",    "diabetes",
    "hypertension",  "anemia",        "asthma",       "bronchitis",    "pneumonia",   "dermatitis",
    "arthritis",     "tendinitis",    "bursitis",     "neuropathy",    "myopathy",    "retinopathy",
    "nephropathy",   "cardiomyopathy"};
// Sixty sites, indexed by (i / 50) % 60.
const char* const sites[] = {"right shoulder",  "left shoulder",
                             "right elbow",     "left elbow",
                             "right wrist",     "left wrist",
                             "right hand",      "left hand",
                             "right hip",       "left hip",
                             "right knee",      "left knee",
                             "right ankle",     "left ankle",
                             "right foot",      "left foot",
                             "lumbar spine",    "cervical spine",
                             "thoracic spine",  "chest wall",
                             "abdominal wall",  "upper lip",
                             "lower lip",       "right eye",
                             "left eye",        "right ear",
                             "left ear",        "nose",
                             "throat",          "larynx",
                             "trachea",         "right lung",
                             "left lung",       "heart",
                             "aorta",           "liver",
                             "gallbladder",     "pancreas",
                             "stomach",         "duodenum",
                             "small intestine", "colon",
                             "rectum",          "right kidney",
                             "left kidney",     "bladder",
                             "prostate",        "uterus",
                             "right ovary",     "left ovary",
                             "skin of scalp",   "skin of back",
                             "skin of face",    "thyroid",
                             "spleen",          "brain",
                             "spinal cord",     "peripheral nerve",
                             "right thigh",     "left thigh"};
// Twelve qualifiers, indexed by (i / 7) % 12.
const char* const qualifiers[] = {"initial encounter",
                                  "subsequent encounter",
                                  "sequela",
                                  "unspecified",
                                  "acute",
                                  "chronic",
                                  "recurrent",
                                  "with complication",
                                  "without complication",
                                  "mild",
                                  "moderate",
                                  "severe"};

// The condition changes every step, the site every 50 and the qualifier every 7, so condition and
// site together repeat every 3,000; i = 123 gives conditions[23], sites[2], qualifiers[5],
// "deformity of right elbow, chronic".
QString description_of(int i) {
    return QStringLiteral("%1 of %2, %3")
        .arg(QLatin1String(conditions[i % 50]), QLatin1String(sites[(i / 50) % 60]),
             QLatin1String(qualifiers[(i / 7) % 12]));
}

// About 70,000 ICD-10-CM codes in the order-file layout: 2,600 categories (headers) with 26
// billable codes each.
QByteArray icd10cm_order_file() {
    QByteArray file;
    // Running line number, written as the first field from 00001.
    int order = 0;
    // Counts every code written, headers included, so code n (from 0) gets description_of(n).
    int described = 0;
    // Twenty-six letters with Z twice and no U.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTVWXYZZ");
    for (int letter = 0; letter < 26; ++letter) {
        for (int number = 0; number < 100; ++number) {
            QString category =
                letters.at(letter) + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
            // The second Z (index 25) becomes U, giving U00 to U99 instead of a second Z00 to Z99,
            // so all 2,600 categories are distinct.
            if (letter == 25)
                category = QStringLiteral("U") + category.mid(1);
            // Each category yields 27 codes: the header, ten ending 0 to 9, and sixteen ending 00
            // to 07 and 10 to 17; for M45 that is M45, M450…M459, M4500…M4507, M4510…M4517, so
            // 2,600 × 27 = 70,200 lines.
            QStringList codes = {category};
            for (int digit = 0; digit < 10; ++digit)
                codes << category + QString::number(digit);
            for (int digit = 0; digit < 2; ++digit)
                for (int extra = 0; extra < 8; ++extra)
                    codes << category + QString::number(digit) + QString::number(extra);
            for (const QString& code : codes) {
                // Only the three-character category gets flag 0; every longer code gets 1.
                const bool header = code == category;
                const QString text = description_of(described++);
                const QString line = QStringLiteral("%1 %2 %3 %4 %5\r\n")
                                         .arg(++order, 5, 10, QLatin1Char('0'))
                                         .arg(code, -7)
                                         .arg(header ? 0 : 1)
                                         .arg(text.left(60), -60)
                                         .arg(text);
                // toLatin1 keeps every character here, since all the generated text is ASCII.
                file += line.toLatin1();
            }
        }
    }
    return file;
}

// 8,000 HCPCS codes in the fixed-width layout; every fifth one has a continuation line.
QByteArray hcpcs_file() {
    QByteArray file;
    // Code i takes letter i % 9 and the number i / 9 + 1000, so the numbers run from 1000 to 1888
    // and no two codes are the same.
    const QString letters = QStringLiteral("ABCEGJKLQ");
    // Shared by main and continuation lines and raised by 100 per line; the five-digit field is
    // taken mod 100000, so it returns to 00000 after every 1,000 lines.
    int sequence = 0;
    for (int i = 0; i < 8000; ++i) {
        const QString code =
            letters.at(i % letters.size()) +
            QStringLiteral("%1").arg(i / letters.size() + 1000, 4, 10, QLatin1Char('0'));
        // Uses every third description index, so code i carries condition (3i) % 50.
        const QString text = QStringLiteral("Supply for ") + description_of(i * 3);
        // Code left-aligned in 5, sequence zero-padded to 5, record kind 3, then the text cut and
        // padded to 80 and again to 28: 119 characters.
        QString first = QStringLiteral("%1%2%3%4%5")
                            .arg(code, -5)
                            .arg((sequence += 100) % 100000, 5, 10, QLatin1Char('0'))
                            .arg(QLatin1Char('3'))
                            .arg(text.left(80), -80)
                            .arg(text.left(28), -28);
        // Pads to 268 and appends an 8-digit date field, 16 blanks and N, which puts N at column
        // 293; the line is then padded to 320 before its CRLF.
        first = first.leftJustified(268) + QStringLiteral("20050101") +
                QString(16, QLatin1Char(' ')) + QLatin1Char('N');
        file += first.leftJustified(320).toLatin1() + "\r\n";
        // Every fifth code from i = 0 (1,600 in all) gets a kind-4 line with the next sequence
        // number and a fixed 80-column text, not padded to 320.
        if (i % 5 == 0)
            file += QStringLiteral("%1%2%3%4\r\n")
                        .arg(code, -5)
                        .arg((sequence += 100) % 100000, 5, 10, QLatin1Char('0'))
                        .arg(QLatin1Char('4'))
                        .arg(QStringLiteral("and its second line"), -80)
                        .toLatin1();
    }
    return file;
}

// 5,000 patients of the two test doctors and 50,000 bills over three years: 90 % billed,
// 7 % open, 3 % waiting.
const char* const fill_sql = R"sql(
SET search_path = quillchart;
INSERT INTO table_patients (file_id, last_name, first_name, dob, sex, owner_user_id)
SELECT 'BB' || lpad(i::text, 6, '0'), 'Billpatient' || (i % 400), 'First' || (i % 90),
       date '1940-01-01' + i * 5, i % 2,
       (SELECT user_id FROM table_users WHERE login_name = CASE WHEN i % 2 = 0 THEN '%1' ELSE '%2' END)
FROM generate_series(1, 5000) i;

INSERT INTO table_bills (patient_id, hist, exam, patient_type, start_time, duration, decision,
                         problem, comments, cpt_code, cpt_info, icd_code, icd_info, _ink,
                         note_text, user_id, doctor_in, status)
SELECT p.patient_id, 1 + b % 4, 1 + b % 4, 2, timestamp '2023-06-01 08:00' + (b % 1100) * interval '1 day'
           + (b % 20) * interval '20 minutes', 15, 3, 3, 'Complaint ' || b, '99213', 'Office visit',
       'J06.9', 'Upper airway infection', 0, 'Note ' || b, p.owner_user_id, 'Bench Doctor',
       CASE WHEN (b / 7) % 100 < 90 THEN 1 WHEN (b / 7) % 100 < 97 THEN 0 ELSE 10 END
FROM generate_series(1, %3) b
JOIN table_patients p ON p.file_id = 'BB' || lpad((1 + b % 5000)::text, 6, '0');
ANALYZE;
)sql";

// Runs quillchart-db import-codes on a generated file; the seconds it took.
double import_codes(const QString& set, const QByteArray& contents) {
    // The folder and the file in it are removed when folder goes out of scope, after the tool has
    // finished.
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/codes.txt");
    QFile file(path);
    // A failed open or a short write throws before the tool is started.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write the generated code file");
    file.close();
    // The timer starts after the file is written, so the figure covers the tool's run, process
    // start included.
    QElapsedTimer timer;
    timer.start();
    QProcess tool;
    // The tool's error output goes to this program's own; its standard output stays with the
    // QProcess.
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs the tool named by QC_DB_TOOL on the bench server's data directory, with the code set
    // and the file path as arguments.
    tool.start(QStringLiteral(QC_DB_TOOL),
               {QStringLiteral("--data-dir"), test_environment().data_dir,
                QStringLiteral("import-codes"), QStringLiteral("--code-set"), set, path});
    // Waits up to 300,000 ms; a timeout or a non-zero exit code throws.
    if (!tool.waitForFinished(300000) || tool.exitCode() != 0)
        throw std::runtime_error("import-codes failed");
    return double(timer.elapsed()) / 1000.0;
}

struct fixture {
    // Order: both code imports, the bill fill, the doctor's id lookup, then the two gateway
    // logins; the raw member is built before this body runs.
    fixture() {
        const auto& environment = test_environment();
        icd10_seconds = import_codes(QStringLiteral("icd10cm"), icd10cm_order_file());
        hcpcs_seconds = import_codes(QStringLiteral("hcpcs"), hcpcs_file());
        QElapsedTimer filling;
        filling.start();
        // One arg call puts the two doctors' logins into %1 and %2, the next puts bill_count into
        // %3; the SQL's modulo signs are followed by a space and are not markers.
        superuser()->execute(QString::fromUtf8(fill_sql)
                                 .arg(environment.medical.login, environment.medical2.login)
                                 .arg(bill_count));
        std::fprintf(stderr, "filled %d bills in %.1f s\n", bill_count,
                     double(filling.elapsed()) / 1000.0);
        // Reads the first test doctor's user_id from the first column of the first row, which the
        // query has to return.
        doctor_id = superuser()
                        ->query(QStringLiteral("SELECT user_id FROM quillchart.table_users "
                                               "WHERE login_name = $1"),
                                {environment.medical.login})[0][0]
                        .toInt();
        // Each gateway connection gets the DSN alias and its login, is opened, and runs
        // sp_general_set_sql_format_call before any benchmark uses it.
        doctor.alias = environment.dsn;
        doctor.set_login(environment.medical.login, environment.medical.password);
        doctor.open();
        doctor.execute(sp_general_set_sql_format_call());
        office.alias = environment.dsn;
        office.set_login(environment.office.login, environment.office.password);
        office.open();
        office.execute(sp_general_set_sql_format_call());
    }

    // Logged in as the first test doctor; used for that doctor's own lists and every code lookup.
    gateway_connection doctor;
    // Logged in as the office user; used only for the two office lists.
    gateway_connection office;
    // Direct libpq connection as the first test doctor, used only for the raw round trip baseline.
    testing::libpq_connection raw{test_environment().medical};
    // Passed as the first argument of the doctor's list calls, where the office lists pass 0.
    int doctor_id = 0;
};

// Every benchmark dereferences this without a check; main passes it to run_benchmarks_on_server,
// and it has to point to a live fixture while the benchmarks run.
fixture* bench_fixture = nullptr;

// Runs one call through the gateway and returns its row count, or prints the gateway's reason and
// returns -1 when open_query fails.
int rows_of(gateway_connection& database, const procedure_call& call) {
    result_set rows;
    QString reason;
    if (!database.open_query(call, rows, {}, reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return -1;
    }
    return rows.row_count();
}

void raw_round_trip(benchmark::State& state) {
    // Returns 1 or -1, the same shape of result as rows_of.
    measure(state, "raw round trip", [] { return bench_fixture->raw.round_trip() ? 1 : -1; });
}

// The two office lists differ only in the third argument, true here and false in office_list_all;
// both pass busy_day.
void office_list_of_a_day(benchmark::State& state) {
    measure(state, "office: open bills of one day", [] {
        return rows_of(bench_fixture->office,
                       sp_bill_select_list_to_show_in_desktop_call(0, 4, true, busy_day));
    });
}

void office_list_all(benchmark::State& state) {
    measure(state, "office: every open bill", [] {
        return rows_of(bench_fixture->office,
                       sp_bill_select_list_to_show_in_desktop_call(0, 4, false, busy_day));
    });
}

// The doctor passes its id and 2 where the office passes 0 and 4; the doctor's pair again differs
// only in the third argument.
void doctor_own_list(benchmark::State& state) {
    measure(state, "doctor: own open bills", [] {
        return rows_of(bench_fixture->doctor, sp_bill_select_list_to_show_in_desktop_call(
                                                  bench_fixture->doctor_id, 2, false, busy_day));
    });
}

void doctor_own_list_of_a_day(benchmark::State& state) {
    measure(state, "doctor: own open bills of one day", [] {
        return rows_of(bench_fixture->doctor, sp_bill_select_list_to_show_in_desktop_call(
                                                  bench_fixture->doctor_id, 2, true, busy_day));
    });
}

// M45 is one generated category, with 27 codes under it.
void icd_by_code_prefix(benchmark::State& state) {
    measure(state, "ICD-10-CM by code prefix \"M45\"", [] {
        return rows_of(bench_fixture->doctor,
                       sp_bill_search_by_code_call(code_table::icd9diag, QStringLiteral("M45")));
    });
}

// Condition 45 is "neuropathy", so it lands on every 50th description: 1,404 of the 70,200 codes.
void icd_by_word(benchmark::State& state) {
    measure(state, "ICD-10-CM by a word \"neuropathy\"", [] {
        return rows_of(
            bench_fixture->doctor,
            sp_bill_search_by_description_call(code_table::icd9diag, QStringLiteral("neuropathy")));
    });
}

// 48 generated descriptions hold both fracture and ankle: conditions[2] with site 12 or 13, at i
// mod 3000 = 602 or 652.
void icd_by_two_words(benchmark::State& state) {
    measure(state, "ICD-10-CM by two words \"fract ankle\"", [] {
        return rows_of(bench_fixture->doctor,
                       sp_bill_search_by_description_call(code_table::icd9diag,
                                                          QStringLiteral("fract ankle")));
    });
}

// The codes i = 9k + 5 with k from 500 to 599 begin with J15, 100 of them.
void hcpcs_by_code_prefix(benchmark::State& state) {
    measure(state, "HCPCS by code prefix \"J15\"", [] {
        return rows_of(bench_fixture->doctor,
                       sp_bill_search_by_code_call(code_table::hcpcs, QStringLiteral("J15")));
    });
}

// "bursitis" is condition 44, which description_of(3i) reaches when i mod 50 = 48: 160 of the
// 8,000 codes.
void hcpcs_by_word(benchmark::State& state) {
    measure(state, "HCPCS by a word \"bursitis\"", [] {
        return rows_of(bench_fixture->doctor, sp_bill_search_by_description_call(
                                                  code_table::hcpcs, QStringLiteral("bursitis")));
    });
}

// The generated file holds M4517 under category M45 with flag 1; the lookup passes it with a dot
// after the category.
void item_check(benchmark::State& state) {
    measure(state, "item check of a diagnosis code", [] {
        return rows_of(bench_fixture->doctor,
                       sp_bill_get_item_info_call(code_item::diagnosis, QStringLiteral("M45.17")));
    });
}

} // namespace

// Registered in this order; the labels passed to measure reappear as the keys of main's table.
BENCHMARK(raw_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(office_list_of_a_day)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(office_list_all)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(doctor_own_list)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(doctor_own_list_of_a_day)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(icd_by_code_prefix)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(icd_by_word)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(icd_by_two_words)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(hcpcs_by_code_prefix)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(hcpcs_by_word)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(item_check)->Apply(quillchart::testing::three_repetitions);

int main(int argc, char** argv) {
    // A non-zero status from the run is returned at once, without the table.
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;

    // Each pair is a label given to measure and its target; "-" marks a figure with no target.
    quillchart::testing::print_medians(
        {
            {"raw round trip", "-"},
            {"office: open bills of one day", "< 50 ms"},
            {"office: every open bill", "< 50 ms"},
            {"doctor: own open bills", "< 50 ms"},
            {"doctor: own open bills of one day", "< 50 ms"},
            {"ICD-10-CM by code prefix \"M45\"", "< 10 ms"},
            {"ICD-10-CM by a word \"neuropathy\"", "< 10 ms"},
            {"ICD-10-CM by two words \"fract ankle\"", "< 10 ms"},
            {"HCPCS by code prefix \"J15\"", "< 10 ms"},
            {"HCPCS by a word \"bursitis\"", "< 10 ms"},
            {"item check of a diagnosis code", "-"},
        },
        40, 10, true);
    // 70,200 is a fixed count, equal to the lines icd10cm_order_file writes.
    std::printf("%-40s %8d %11.1f s %18s\n", "import-codes: full ICD-10-CM order file", 70200,
                icd10_seconds, "< 30 s");
    // 8,000 counts the codes; the file holds 1,600 continuation lines besides.
    std::printf("%-40s %8d %11.1f s %18s\n", "import-codes: HCPCS file", 8000, hcpcs_seconds, "-");
    return 0;
}
