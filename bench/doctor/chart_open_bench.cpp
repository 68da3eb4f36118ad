// Opening a chart as the progress-notes window does (the patient's detail, the note count,
// the first page of 10 notes each with 20 KB of handwriting, the last value of the four
// vitals), for a patient with 10 notes and one with 2,000, against one plain round trip to
// the same server in the same run. Paging should keep both the same.
//
// Run (the program starts a throwaway server of its own and removes it at the end):
//   cmake --build build --target bench_chart_open && build/bench/doctor/bench_chart_open
#include "doctor/progress_notes_class_unit.h"
#include "doctor/vitals_unit.h"
#include "patients/patient_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_server.h"
#include "testing/test_environment.h"

#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace quillchart;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;

// Holds one gateway connection, the ids of two patients keyed by their note count (10 and 2000),
// and a counter of the statements that pass through the gateway.
struct fixture {
    fixture() {
        gateway.alias = test_environment().dsn;
        gateway.set_login(test_environment().medical.login, test_environment().medical.password);
        gateway.open();
        // Every statement the gateway sends increments round_trips. open_chart resets the count
        // before timing, so statements sent while the fixture is built are not counted.
        gateway.statement_trace = [this](const QString&) { ++round_trips; };
        const QString owner = superuser()->query(QStringLiteral("SELECT user_id FROM "
                                                                "quillchart.table_users WHERE "
                                                                "login_name = $1"),
                                                 {test_environment().medical.login})[0][0];
        for (const int notes : {10, 2000}) {
            Tpatient patient;
            patient.last_name = QStringLiteral("Bench");
            patient.first_name = QStringLiteral("Notes%1").arg(notes);
            patient.dob = QDate(1970, 1, 1);
            patient.owner_user_id = owner.toInt();
            QString reason;
            int id = 0;
            if (!patient.add_to_database(gateway, reason, id)) {
                std::fprintf(stderr, "%s\n", qPrintable(reason));
                std::exit(1);
            }
            // The benchmark's Arg selects the patient by note count, so Args must be 10 or 2000.
            patients[notes] = id;
            // 20 KB of handwriting per note, different in every note.
            superuser()->query(
                QStringLiteral(
                    "INSERT INTO quillchart.table_progress_notes (patient_id, user_id, "
                    "a_date_time, text_note, image_note) SELECT $1::integer, $2::integer, "
                    "timestamp '2020-01-01' + i * interval '1 hour', 'Seen; note ' || i, "
                    "decode(repeat(lpad(to_hex(i), 8, '0'), 5120), 'hex') "
                    "FROM generate_series(1, $3::integer) i"),
                {QString::number(id), owner, QString::number(notes)});
            // One row in each of the four vitals tables, so read_last finds a value for every
            // kind.
            for (const char* table : {"bp", "weight", "other_1", "other_2"})
                superuser()->query(
                    QStringLiteral("INSERT INTO quillchart.table_patient_info_%1 (patient_id, "
                                   "user_id, str_value) VALUES ($1::integer, $2::integer, 'x')")
                        .arg(QLatin1String(table)),
                    {QString::number(id), owner});
        }
        superuser()->query(QStringLiteral("ANALYZE quillchart.table_progress_notes"));
    }
    gateway_connection gateway;
    std::map<int, int> patients;
    long round_trips = 0;
};

fixture* bench_fixture = nullptr;

void open_chart(benchmark::State& state) {
    fixture& f = *bench_fixture;
    const int patient_id = f.patients.at(int(state.range(0)));
    QString reason;
    f.round_trips = 0;
    for (auto _ : state) {
        Tpatient patient;
        // ok is chained so that after the first failure the later steps are skipped and reason
        // keeps that failure's message. Both patients have at least 10 notes, so the first page
        // must hold exactly 10.
        bool ok = patient.load_detail(f.gateway, patient_id, reason);
        TProgress_Notes_Cursor cursor;
        cursor.patient_id = patient_id;
        std::vector<TProgressNotes> notes;
        QStringList failures;
        ok = ok && cursor.count_notes(f.gateway, reason) &&
             cursor.load_page(f.gateway, notes, failures, reason) && notes.size() == 10;
        for (const QString* kind :
             {&vital_table_bp, &vital_table_weight, &vital_table_other_1, &vital_table_other_2}) {
            TVitals vital(*kind);
            vital.patient_id = patient_id;
            ok = ok && vital.read_last(reason, f.gateway);
        }
        if (!ok) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
    }
    // Total statements divided by iterations gives the number of round trips for one chart open.
    // It should be the same for both patients if paging works.
    state.counters["round_trips"] = double(f.round_trips) / double(state.iterations());
}
BENCHMARK(open_chart)
    ->Arg(10)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void one_round_trip(benchmark::State& state) {
    QString reason;
    // server_time is the single-statement baseline the chart open is compared with.
    QDateTime now;
    for (auto _ : state)
        if (!bench_fixture->gateway.server_time(now, reason)) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
}
BENCHMARK(one_round_trip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture);
}
