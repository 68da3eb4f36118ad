// The gateway's cost over a raw libpq round trip to the same server, in the same run: a
// small note save (64 bytes of ink) and one carrying 50 KB, each a whole write (the call,
// its "@str_result" check and the commit). libpq runs the same function as a prepared
// statement with the bytes bound in binary, committed by the server on its own. The same
// calls to an echo that writes nothing show what the layers cost without the disk's flush.
//
// Run (the program starts a throwaway server of its own and removes it at the end):
//   cmake --build build --target bench_gateway && build/bench/gateway/bench_gateway
// Or against the test run's server: set QUILLCHART_TEST_ENV, ODBCINI and ODBCSYSINI as
// ctest does for database tests (see cmake/QuillchartTesting.cmake).
#include "common/gateway_unit.h"
#include "server/local_cluster.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/test_environment.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillchart;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;

constexpr int small_ink = 64;
constexpr int large_ink = 50 * 1024;

// The note save of the measurements, in a schema of its own that goes away at the end.
const char* const bench_schema = R"sql(
    DROP SCHEMA IF EXISTS gateway_bench CASCADE;
    CREATE SCHEMA gateway_bench;
    GRANT USAGE ON SCHEMA gateway_bench TO quillchart_medical;
    CREATE TABLE gateway_bench.notes (
        note_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        patient_id integer NOT NULL, note text NOT NULL, ink bytea);
    GRANT SELECT, INSERT ON gateway_bench.notes TO quillchart_medical;
    CREATE FUNCTION gateway_bench.sp_note_save(patient_id integer, note text, ink bytea,
                                               OUT note_id integer, OUT str_result text)
        LANGUAGE plpgsql AS $$
        BEGIN
            INSERT INTO gateway_bench.notes (patient_id, note, ink)
                VALUES (sp_note_save.patient_id, sp_note_save.note, sp_note_save.ink)
                RETURNING notes.note_id INTO sp_note_save.note_id;
            str_result := '';
        END $$;
    CREATE FUNCTION gateway_bench.sp_note_echo(patient_id integer, note text, ink bytea,
                                               OUT note_id integer, OUT str_result text)
        LANGUAGE sql AS $$ SELECT length(ink), '' $$;
)sql";

// Made first and dropped last, around both connections.
struct bench_schema_guard {
    bench_schema_guard() { superuser()->execute(QString::fromLatin1(bench_schema)); }
    ~bench_schema_guard() {
        superuser()->execute(QStringLiteral("DROP SCHEMA gateway_bench CASCADE"));
    }
};

struct fixture {
    fixture() {
        gateway.alias = test_environment().dsn;
        gateway.set_login(test_environment().medical.login, test_environment().medical.password);
        gateway.open();
    }

    bench_schema_guard schema;
    gateway_connection gateway;
    testing::libpq_connection raw{
        test_environment().medical,
        {{"sp_note_save",
          "SELECT note_id, str_result FROM gateway_bench.sp_note_save($1, $2, $3)", 3},
         {"sp_note_echo",
          "SELECT note_id, str_result FROM gateway_bench.sp_note_echo($1, $2, $3)", 3}}};
};

fixture* bench_fixture = nullptr;

// The functions measured: the note save, and its echo that writes nothing.
const char* const function_names[] = {"sp_note_save", "sp_note_echo"};

// Microseconds per call of each repetition, by benchmark name, for the ratios at the end.
std::map<std::string, std::vector<double>> timings;

void record(benchmark::State& state, const std::string& layer,
            std::chrono::steady_clock::time_point start) {
    const double elapsed =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    timings[layer + "/" + function_names[state.range(1)] + "/" + std::to_string(state.range(0))]
        .push_back(elapsed / double(state.iterations()));
    state.counters["calls/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

QByteArray ink_of(int size) {
    QByteArray ink(size, '\0');
    for (int index = 0; index < size; ++index)
        ink[index] = char(index * 31 + 7);
    return ink;
}

void gateway_note_save(benchmark::State& state) {
    const QByteArray ink = ink_of(int(state.range(0)));
    const QString function =
        QStringLiteral("gateway_bench.") + QLatin1String(function_names[state.range(1)]);
    const QString failure = unable_to(QStringLiteral("save the note"));
    QString reason;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        procedure_call call(function);
        call.in_group_one()
            .integer(42, QStringLiteral("@patient_id"))
            .text(QStringLiteral("Patient seen; BP 120/80."), QStringLiteral("@note"))
            .bytes(ink, QStringLiteral("@ink"))
            .output(QStringLiteral("@note_id"), sql_type::integer)
            .output(QStringLiteral("@str_result"), sql_type::text);
        if (!bench_fixture->gateway.run_procedure(call, failure, reason)) {
            state.SkipWithError(reason.toStdString().c_str());
            break;
        }
    }
    record(state, "gateway", start);
}

void libpq_note_save(benchmark::State& state) {
    const QByteArray ink = ink_of(int(state.range(0)));
    const QByteArray patient = "42";
    const QByteArray note = "Patient seen; BP 120/80.";
    const char* values[] = {patient.constData(), note.constData(), ink.constData()};
    const int lengths[] = {0, 0, int(ink.size())};
    const int formats[] = {0, 0, 1};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PGresult* result =
            PQexecPrepared(bench_fixture->raw.connection, function_names[state.range(1)], 3, values,
                           lengths, formats, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
        benchmark::DoNotOptimize(PQgetvalue(result, 0, 0));
        PQclear(result);
        if (!ok) {
            state.SkipWithError(PQerrorMessage(bench_fixture->raw.connection));
            break;
        }
    }
    record(state, "libpq", start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

// Repetitions run interleaved at random, so that a slow moment of the machine falls on both sides.
// Arguments: the ink's size; 0 for the note save, 1 for the echo that writes nothing and so
// shows the layers' own cost.
void arguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgsProduct({{small_ink, large_ink}, {0, 1}})
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
}
BENCHMARK(libpq_note_save)->Apply(arguments);
BENCHMARK(gateway_note_save)->Apply(arguments);

int main(int argc, char** argv) {
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;

    std::printf("\n%-14s %8s %14s %16s %8s %6s\n", "call", "payload", "libpq calls/s",
                "gateway calls/s", "ratio", "aim");
    for (const char* function : function_names)
        for (const auto& [size, aim] : {std::pair{small_ink, "1.3x"}, {large_ink, "1.4x"}}) {
            const std::string key = std::string(function) + "/" + std::to_string(size);
            const double raw = median(timings["libpq/" + key]);
            const double ours = median(timings["gateway/" + key]);
            if (raw <= 0 || ours <= 0)
                continue;
            std::printf("%-14s %8d %14.0f %16.0f %7.2fx %6s\n", function, size, 1e6 / raw,
                        1e6 / ours, ours / raw, function == function_names[0] ? aim : "-");
        }
    return 0;
}
