// The EZClaim interface at scale, each figure the median of three runs set beside a raw round
// trip on each database measured in the same run ("SELECT 1" through libpq to the server,
// "select 1" through the SQLite ODBC driver to the EZClaim file):
// - matching 20,000 system patients (read through the gateway) against 20,000 EZClaim
//   patients (read through ODBC), with progress;
// - transferring 10,000 bills of one patient into EZClaim, one claim each, and marking them
//   waiting;
// - importing 20,000 patients from a text file through the patient record and its procedures.
//
// Run (the program starts a throwaway server of its own and removes it at the end):
//   cmake --build build --target bench_ezclaim && build/bench/ezclaim/bench_ezclaim
// Sizes can be scaled down with QC_EZCLAIM_BENCH_SCALE (a divisor, e.g. 10).
#include "billing/billing_unit.h"
#include "claimbridge/ezclaim_bill_lists_unit.h"
#include "claimbridge/ezclaim_fixture_unit.h"
#include "claimbridge/ezclaim_matching_unit.h"
#include "claimbridge/ezclaim_transfer_unit.h"
#include "claimimport/patient_import_unit.h"
#include "common/datamodule_unit.h"
#include "common/messages_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/test_environment.h"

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

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so those cases,
// like any non-positive value, mean full size. For example, a value of 10 gives 2,000 patients and
// 1,000 bills. The operation names keep their full-size figures.
int scale() {
    const int divisor = qEnvironmentVariableIntValue("QC_EZCLAIM_BENCH_SCALE");
    return divisor > 0 ? divisor : 1;
}
const int patient_count = 20000 / scale();
const int bill_count = 10000 / scale();

// Opens a gateway for the given login and runs the SQL format call on it before returning it.
// Every query on the office connection therefore runs after that call.
std::unique_ptr<gateway_connection> connect_as(const testing::TestLogin& login) {
    auto connection = std::make_unique<gateway_connection>();
    connection->alias = test_environment().dsn;
    connection->set_login(login.login, login.password);
    connection->open();
    connection->execute(sp_general_set_sql_format_call());
    return connection;
}

struct fixture {
    fixture() {
        auto database = superuser();
        doctor_id = database
                        ->query(QStringLiteral("SELECT user_id FROM quillchart.table_users "
                                               "WHERE login_name = $1"),
                                {test_environment().medical.login})[0][0]
                        .toInt();
        // The system patients: the same people as the EZClaim file's, made from its rows.
        QString reason;
        // Creates the matching EZClaim file with patient_count patients. Its rows are then read
        // back through a temporary ODBC data source described by m.ini, and the data source is
        // removed once they are read.
        if (!make_ezclaim_fixture_file(match_file, {patient_count, 0, 11}, folder.filePath("m.ini"),
                                       reason))
            throw std::runtime_error(reason.toStdString());
        ezclaim_connection source(QStringLiteral("bench_source"), QString(),
                                  folder.filePath("m.ini"));
        if (!source.open(match_file, reason))
            throw std::runtime_error(reason.toStdString());
        const result_set people = ezclaim_patient_list(source);
        QStringList values;
        for (int row = 0; row < people.row_count(); ++row) {
            const person_names p = ezclaim_person(people, row);
            // Each EZClaim patient becomes one quoted VALUES tuple. All of them go into a single
            // INSERT, so the system gets the same names and birth dates in one statement.
            values << QStringLiteral("(%1, %2, %3, %4)")
                          .arg(database->quote_literal(p.last), database->quote_literal(p.first),
                               database->quote_literal(p.middle),
                               database->quote_literal(p.dob.toString(Qt::ISODate)));
        }
        source.remove_data_source(reason);
        // file_id is bench1, bench2 and so on from row_number(). sex is 0 for every row.
        database->execute(QStringLiteral("INSERT INTO quillchart.table_patients (file_id, "
                                         "last_name, first_name, middle_name, "
                                         "dob, owner_user_id, sex) SELECT 'bench' || row_number() "
                                         "OVER (), l, f, m, d::date, %1, 0 "
                                         "FROM (VALUES %2) v(l, f, m, d)")
                              .arg(doctor_id)
                              .arg(values.join(QLatin1Char(','))));
        // The patient whose bills are transferred, and the transfer's EZClaim file.
        transfer_patient =
            database
                ->query(QStringLiteral("INSERT INTO quillchart.table_patients (file_id, last_name, "
                                       "first_name, middle_name, "
                                       "dob, owner_user_id, sex) VALUES ('bench-transfer', "
                                       "'Transfer', 'Tess', '', "
                                       "'1970-12-31', %1, 1) RETURNING patient_id")
                            .arg(doctor_id))[0][0]
                .toInt();
        // bill_count bills for the transfer patient, one day apart from 2000-01-01, all with the
        // same codes and doctor.
        database->execute(
            QStringLiteral(
                "INSERT INTO quillchart.table_bills (patient_id, start_time, cpt_code, icd_code, "
                "user_id, doctor_in) SELECT %1, timestamp '2000-01-01 10:00' + i * interval '1 "
                "day', "
                "'99213', 'J06.9', %2, 'Dr. Bench' FROM generate_series(1, %3) i")
                .arg(transfer_patient)
                .arg(doctor_id)
                .arg(bill_count));
        if (!make_ezclaim_fixture_file(transfer_file, {10, 0, 3}, folder.filePath("t.ini"), reason))
            throw std::runtime_error(reason.toStdString());
        transfer_db.open(transfer_file, reason);
        // The transfer file gets a patient with the same name and birth date as the system's
        // transfer patient. target then loads that EZClaim patient's defaults through the identity
        // of the row just inserted.
        transfer_db.execute(QStringLiteral("insert into \"Patient Table\" (PatientLastName, "
                                           "PatientFirstName, PatientMI, PatientBirthDate) "
                                           "values ('Transfer', 'Tess', '', '1970-12-31')"));
        target.load_patient_defaults(transfer_db, transfer_db.last_identity(), reason);
        match_db.open(match_file, reason);
    }

    // Members are initialised in declaration order. folder must come before the file paths and
    // connections that use it, and office and raw connect before the constructor body runs.
    QTemporaryDir folder;
    QString match_file = folder.filePath(QStringLiteral("match.sqlite"));
    QString transfer_file = folder.filePath(QStringLiteral("transfer.sqlite"));
    ezclaim_connection match_db{QStringLiteral("bench_match"), QString(), folder.filePath("e.ini")};
    ezclaim_connection transfer_db{QStringLiteral("bench_transfer"), QString(),
                                   folder.filePath("e.ini")};
    int doctor_id = 0;
    int transfer_patient = 0;
    TEZClaim_Patient target;
    std::unique_ptr<gateway_connection> office = connect_as(test_environment().office);
    testing::libpq_connection raw{test_environment().office};
    TRecorded_messages answers; // duplicates are added anyway
    int import_round = 0;
};

fixture* bench_fixture = nullptr;
// Milliseconds per run, keyed by operation name. measure fills these maps and main reads them
// after every benchmark has finished. rows_seen keeps each operation's last row count.
std::map<std::string, std::vector<double>> latencies;
std::map<std::string, int> rows_seen;

// Times one run of the operation per iteration; prepare runs untimed before each.
void measure(benchmark::State& state, const std::string& name, const std::function<int()>& run,
             const std::function<void()>& prepare = {}) {
    // Timing uses steady_clock around run() alone, apart from the benchmark library's own timer.
    // prepare runs with timing paused.
    for (auto _ : state) {
        if (prepare) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        const int rows = run();
        latencies[name].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // A negative count marks a failure. The failed run's latency has already been recorded
        // when the loop stops.
        if (rows < 0) {
            state.SkipWithError("the operation failed");
            break;
        }
        rows_seen[name] = rows;
    }
}

void raw_round_trip(benchmark::State& state) {
    measure(state, "raw round trip, server", [] {
        PGresult* result = PQexecPrepared(bench_fixture->raw.connection, "round_trip", 0, nullptr,
                                          nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        return ok ? 1 : -1;
    });
}

void raw_round_trip_ezclaim(benchmark::State& state) {
    measure(state, "raw round trip, EZClaim file",
            [] { return bench_fixture->match_db.execute(QStringLiteral("select 1")).row_count(); });
}

void matching(benchmark::State& state) {
    measure(state, "matching 20,000 against 20,000", [] {
        fixture& f = *bench_fixture;
        result_set system;
        QString reason;
        if (!f.office->open_query(
                sp_bill_select_patient_list_from_EZClaim_interface_call(false, false, QDate()),
                system, {}, reason))
            return -1;
        // The EZClaim index is rebuilt inside every timed run, so its cost counts towards
        // matching. A system row counts as found when find returns a non-negative position.
        const ezclaim_patient_index index(ezclaim_patient_list(f.match_db));
        int found = 0, progress = 0;
        for (int row = 0; row < system.row_count(); ++row) {
            const person_names p{system.value(row, QStringLiteral("last_name")).toString(),
                                 system.value(row, QStringLiteral("first_name")).toString(),
                                 system.value(row, QStringLiteral("middle_name")).toString(),
                                 system.value(row, QStringLiteral("dob")).toDateTime().date()};
            found += index.find(p) >= 0;
            // Increments at rows 0, 1000, 2000 and so on, which is 20 times for 20,000 rows.
            if (row % 1000 == 0)
                ++progress; // where the window advances its progress bar
        }
        return found;
    });
}

void transfer(benchmark::State& state) {
    // Runs untimed before each transfer. It sets the patient's bills back to status 0 and empties
    // the two EZClaim tables, so every run transfers the full set of bills again.
    const auto reset = [] {
        fixture& f = *bench_fixture;
        superuser()->execute(
            QStringLiteral("UPDATE quillchart.table_bills SET status = 0 WHERE patient_id = %1")
                .arg(f.transfer_patient));
        f.transfer_db.execute(QStringLiteral("delete from \"Billing Item Table\""));
        f.transfer_db.execute(QStringLiteral("delete from \"Claim Form Table\""));
    };
    measure(
        state, "transferring 10,000 bills",
        [] {
            fixture& f = *bench_fixture;
            result_set bills;
            QString reason;
            if (!f.office->open_query(
                    sp_bill_get_list_by_patient_call(f.transfer_patient, false, QDate()), bills, {},
                    reason))
                return -1;
            const transfer_result result =
                transfer_bills(f.transfer_db, *f.office, f.target, transfer_bills_of(bills), {});
            if (!result.written) {
                std::fprintf(stderr, "%s\n", qPrintable(result.messages.join(u'|')));
                return -1;
            }
            // The count of bills marked waiting. It should equal bill_count.
            return int(result.waiting_bill_ids.size());
        },
        reset);
}

void text_import(benchmark::State& state) {
    QString text;
    const QStringList fields = {QStringLiteral("Last Name"), QStringLiteral("First Name"),
                                QStringLiteral("DOB"),       QStringLiteral("Sex"),
                                QStringLiteral("Addr City"), QStringLiteral("Home phone")};
    std::vector<text_record> records;
    measure(
        state, "importing 20,000 patients from text",
        [&] {
            fixture& f = *bench_fixture;
            patient_doctors doctors;
            doctors.primary_doctor_id = f.doctor_id;
            patient_importer importer(f.office.get(), doctors, false, {{}, {}, {}});
            const import_summary summary = importer.import_text(records, fields, 1);
            // The added count is reported only when no line was rejected. Otherwise the run counts
            // as failed.
            return summary.rejected == 0 ? summary.added : -1;
        },
        [&] {
            // New names each round, so no line is a duplicate of an earlier round's.
            const int round = ++bench_fixture->import_round;
            // Builds patient_count lines of six quoted, semicolon-separated fields, matching the
            // six field names. For example, round 1, n = 7 gives
            // "Imp1x7";"Ann";"01/08/1930";"F";"Salem";"(503)555-0007". Birth dates cycle every
            // 30,000 days and phone numbers every 10,000.
            text.clear();
            for (int n = 0; n < patient_count; ++n)
                text +=
                    QStringLiteral("\"Imp%1x%2\";\"Ann\";\"%3\";\"F\";\"Salem\";\"(503)555-%4\"\n")
                        .arg(round)
                        .arg(n)
                        .arg(QDate(1930, 1, 1)
                                 .addDays(n % 30000)
                                 .toString(QStringLiteral("MM/dd/yyyy")))
                        .arg(n % 10000, 4, 10, QLatin1Char('0'));
            records = split_text_records(text, QLatin1Char(';'), int(fields.size()));
        });
}

// Takes a copy and sorts it. For three runs the median is the middle value, and for an even count
// it is the upper of the two middle values. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

void arguments(benchmark::internal::Benchmark* benchmark) {
    // One iteration per repetition and three repetitions, so each name in latencies collects three
    // values for median. Real time is used because the runs wait on the server and the file.
    benchmark->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
        benchmark::kMillisecond);
}
BENCHMARK(raw_round_trip)->Apply(arguments);
BENCHMARK(raw_round_trip_ezclaim)->Apply(arguments);
BENCHMARK(matching)->Apply(arguments);
BENCHMARK(transfer)->Apply(arguments);
BENCHMARK(text_import)->Apply(arguments);

int main(int argc, char** argv) {
    // A non-zero status from the benchmark run is returned before the table is printed.
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;
    const double server_trip = median(latencies["raw round trip, server"]);
    const double file_trip = median(latencies["raw round trip, EZClaim file"]);
    struct line {
        const char* name;
        const char* goal;
    };
    const line lines[] = {{"raw round trip, server", "-"},
                          {"raw round trip, EZClaim file", "-"},
                          {"matching 20,000 against 20,000", "< 5 s"},
                          {"transferring 10,000 bills", "< 60 s"},
                          {"importing 20,000 patients from text", "< 60 s"}};
    // Each operation's median is also shown as a multiple of each raw round trip. The multiple is
    // 0 when that baseline is 0, and it is rounded to a whole number by %14.0f. The goal column is
    // printed as text and is not checked.
    std::printf("\nscale: 1/%d\n%-38s %8s %12s %14s %14s %8s\n", scale(), "operation", "rows",
                "median ms", "x server trip", "x file trip", "goal");
    for (const line& l : lines) {
        const double value = median(latencies[l.name]);
        std::printf("%-38s %8d %12.3f %14.0f %14.0f %8s\n", l.name, rows_seen[l.name], value,
                    server_trip > 0 ? value / server_trip : 0.0,
                    file_trip > 0 ? value / file_trip : 0.0, l.goal);
    }
    return 0;
}
