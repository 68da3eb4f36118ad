// The chart report of a patient with 2,000 progress notes (one in ten kept as handwriting)
// and 500 blood pressures, against the same report of a chart ten times shorter: pages per
// second and the peak resident memory while pages are written, which should not grow with
// the chart; the first page of the preview; and the Unsigned tab's list of a doctor with
// 10,000 waiting documents (the first page the tab shows, all pages read one after the
// other, and the whole list in one call for comparison) against one raw libpq round trip
// measured in the same run.
// The prescriptions' history is not part of the report yet (its tables come later).
//
// Run (the program starts a throwaway server of its own and removes it at the end):
//   cmake --build build --target bench_chart && build/bench/chart/bench_chart
#include "doctor/chart_report_unit.h"
#include "doctor/unsigned_documents_calls_unit.h"
#include "doctor/unsigned_documents_unit.h"
#include "ink/ink_payload.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/test_environment.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace quillchart;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;

// Resident memory of this process now, in megabytes.
double resident_mb() {
    // The second field of /proc/self/statm is the resident size in pages. It is converted to
    // megabytes assuming 4096-byte pages, so 25,600 pages gives 100 MB. The function returns 0
    // when the file cannot be opened or has fewer than two fields.
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// Builds six strokes of 80 points each, serialises them with ink_to_stream and returns the bytes
// as hex text. The SQL in the fixture turns that text back into bytes with decode($4, 'hex'). Each
// stroke is a sine wave 700 units below the one before it. For example, stroke 1, point 0 lies at
// x 500 and y 800 + 700 + int(250 · sin 1) = 1710.
QString hex_of_handwriting() {
    ink::Ink ink;
    for (int s = 0; s < 6; ++s) {
        std::vector<ink::Packet> points;
        for (int i = 0; i < 80; ++i)
            points.push_back({500 + i * 60, 800 + s * 700 + int(250 * std::sin(i * 0.35 + s)),
                              0.5f, 0});
        ink.strokes.push_back(ink::make_stroke(points));
    }
    const ink::Bytes isf = ink::ink_to_stream(ink);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(isf.data()), qsizetype(isf.size())).toHex());
}

// Built once for the whole run. It creates two charts keyed by their note count, 200 and 2000, and
// the doctor's 10,000 unsigned scans. Every benchmark then reads these through the one gateway
// connection.
struct fixture {
    fixture() {
        gateway.alias = test_environment().dsn;
        gateway.set_login(test_environment().medical.login, test_environment().medical.password);
        gateway.open();
        // The doctor who owns every row inserted below is the medical test login, looked up by
        // login name.
        const QString owner = superuser()->query(QStringLiteral("SELECT user_id FROM "
                                                                "quillchart.table_users WHERE "
                                                                "login_name = $1"),
                                                 {test_environment().medical.login})[0][0];
        const QString handwriting = hex_of_handwriting();
        for (const int notes : {200, 2000}) {
            Tpatient patient;
            patient.last_name = QStringLiteral("Report");
            patient.first_name = QStringLiteral("Notes%1").arg(notes);
            patient.dob = QDate(1960, 1, 1);
            patient.sex = 1;
            patient.owner_user_id = owner.toInt();
            patient.allergies = QStringLiteral("Penicillin: rash.");
            QString reason;
            int id = 0;
            // load_detail reads the patient back by the new id, so the stored Tpatient carries its
            // patient_id and whatever the server filled in. Either failure aborts the fixture with
            // the server's reason.
            if (!patient.add_to_database(gateway, reason, id) ||
                !patient.load_detail(gateway, id, reason))
                throw std::runtime_error(reason.toStdString());
            // The chart benchmarks find this patient through state.range(0), so their Arg values
            // must be 200 or 2000.
            patients[notes] = patient;
            // Notes run back from now, six hours apart. Every tenth note (i % 10 = 0) has empty
            // text and the handwriting as its image, which gives 20 of 200 or 200 of 2000. The
            // other notes have four repeats of the sentence followed by their number.
            superuser()->query(
                QStringLiteral(
                    "INSERT INTO quillchart.table_progress_notes (patient_id, user_id, "
                    "a_date_time, text_note, image_note) SELECT $1::integer, $2::integer, "
                    "localtimestamp - i * interval '6 hours', "
                    "CASE WHEN i % 10 = 0 THEN '' ELSE repeat('Seen today; blood pressure "
                    "stable, continue the same treatment. ', 4) || i END, "
                    "CASE WHEN i % 10 = 0 THEN decode($4, 'hex') END "
                    "FROM generate_series(1, $3::integer) i"),
                {QString::number(id), owner, QString::number(notes), handwriting});
            // notes / 4 readings, so 50 for the short chart and 500 for the long one, one per day
            // back from now. Systolic values cycle 110 to 139 and diastolic values 70 to 89.
            superuser()->query(
                QStringLiteral("INSERT INTO quillchart.table_patient_info_bp (patient_id, "
                               "user_id, a_date_time, str_value) SELECT $1::integer, "
                               "$2::integer, localtimestamp - i * interval '1 day', "
                               "(110 + i % 30) || '/' || (70 + i % 20) "
                               "FROM generate_series(1, $3::integer) i"),
                {QString::number(id), owner, QString::number(notes / 4)});
        }
        // 10,000 unsigned documents over 100 of the doctor's patients.
        Tpatient first = patients[200];
        std::vector<int> ids;
        for (int i = 0; i < 100; ++i) {
            // Each copy keeps the first patient's last name, birth date and owner. Only the first
            // name changes, to Scan0 through Scan99. The id is reset so the copy is added as a new
            // row.
            Tpatient patient = first;
            patient.patient_id = 0;
            patient.first_name = QStringLiteral("Scan%1").arg(i);
            QString reason;
            int id = 0;
            patient.duplicate_confirmed = true;
            if (!patient.add_to_database(gateway, reason, id))
                throw std::runtime_error(reason.toStdString());
            ids.push_back(id);
        }
        // Each i picks the patient named Scan(i % 100) through the LATERAL lookup, so every
        // patient gets 100 documents. Categories cycle through the three values and timestamps run
        // a minute apart. The content is only a 4-byte JPEG header.
        superuser()->query(
            QStringLiteral("INSERT INTO quillchart.table_scanned_doc (patient_id, _category, "
                           "_format, _date_time, user_id, content) SELECT p.patient_id, "
                           "(ARRAY[40, 140, 240])[1 + i % 3], 'JPG', "
                           "localtimestamp - i * interval '1 minute', $1::integer, "
                           "'\\xffd8ffe0'::bytea FROM generate_series(1, 10000) i, "
                           "LATERAL (SELECT patient_id FROM quillchart.table_patients "
                           "WHERE first_name = 'Scan' || (i % 100) AND last_name = 'Report' "
                           "LIMIT 1) p"),
            {owner});
        // Statistics are refreshed after the bulk inserts so the planner sees the real row counts
        // when the timed queries run.
        superuser()->query(QStringLiteral("ANALYZE quillchart.table_scanned_doc"));
        superuser()->query(QStringLiteral("ANALYZE quillchart.table_progress_notes"));
    }
    // Turns on four sections with period 0. counts is passed to the writer unchanged.
    chart_report_options options() const {
        chart_report_options chosen;
        chosen.period = 0;
        for (chart_section section : {chart_section::progress_notes, chart_section::blood_pressure,
                                      chart_section::dx_history, chart_section::rx_history})
            chosen.sections[std::size_t(section)] = true;
        chosen.counts = {200, 200, 100000, 100000, 6, 6, 6};
        return chosen;
    }
    gateway_connection gateway;
    // A libpq connection of its own for the same login, used only by raw_round_trip.
    testing::libpq_connection raw{test_environment().medical};
    std::map<int, Tpatient> patients;
    // Where report.pdf is written. QTemporaryDir removes it with the fixture.
    QTemporaryDir folder;
};

// Every benchmark dereferences this, so it must point at a built fixture before any benchmark
// runs. main passes it to run_benchmarks_on_server.
fixture* bench_fixture = nullptr;

void chart_report_pdf(benchmark::State& state) {
    fixture& f = *bench_fixture;
    const Tpatient& patient = f.patients.at(int(state.range(0)));
    const QString file = f.folder.filePath(QStringLiteral("report.pdf"));
    double pages = 0;
    double start_mb = 0;
    double peak_mb = 0;
    // The start and peak values are reset on each iteration, so the memory counters describe the
    // last iteration only. The page count accumulates over all iterations.
    for (auto _ : state) {
        start_mb = resident_mb();
        peak_mb = start_mb;
        int written = 0;
        server_chart_source source(f.gateway, patient.patient_id);
        QString reason;
        if (!write_chart_report_pdf(file, patient, f.options(), source,
                                    [&](int page) {
                                        written = page;
                                        peak_mb = std::max(peak_mb, resident_mb());
                                        return true;
                                    },
                                    reason)) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
        pages += written;
    }
    // pages is the average per iteration. kIsRate divides the total by the elapsed time to give
    // pages per second.
    state.counters["pages"] = pages / double(state.iterations());
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = peak_mb;
    // The growth is the peak minus the memory before the report started. It should stay about the
    // same for the 200-note and 2000-note charts.
    state.counters["rss_growth_mb"] = peak_mb - start_mb;
    state.counters["pdf_kb"] = double(QFile(file).size()) / 1024.0;
}
// Three fixed iterations per chart size, because each iteration writes a whole report.
BENCHMARK(chart_report_pdf)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void first_preview_page(benchmark::State& state) {
    fixture& f = *bench_fixture;
    const Tpatient& patient = f.patients.at(int(state.range(0)));
    for (auto _ : state) {
        server_chart_source source(f.gateway, patient.patient_id);
        // The target keeps a single rendered page. The writer is built fresh each iteration with a
        // new source, so no state carries over between runs.
        single_page_target page(1, 96);
        chart_report_writer report(patient, f.options(), source);
        report.write(page);
        // Keeps the rendered page from being optimised away.
        benchmark::DoNotOptimize(page.page());
    }
}
BENCHMARK(first_preview_page)->Arg(2000)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The list as one call of the whole-list function, as the tab read it before it read pages.
void unsigned_list_whole(benchmark::State& state) {
    fixture& f = *bench_fixture;
    procedure_call whole(QStringLiteral("sp_scanned_doc_select_unsigned_list"));
    // The whole-list call with its three arguments as fixed here; the returned row count shows how
    // many documents one call delivers.
    whole.integer(0).integer(1).optional_date(std::nullopt);
    int rows_seen = 0;
    for (auto _ : state) {
        result_set rows;
        QString reason;
        if (!f.gateway.open_query(whole, rows, QString(), reason)) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
        rows_seen = rows.row_count();
    }
    state.counters["rows"] = rows_seen;
}
BENCHMARK(unsigned_list_whole)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Returns the reader the list model calls for each page. It captures the gateway by reference, so
// the gateway must outlive the model. A null after asks for the first page, and otherwise the page
// starts after the given position with the given number of rows.
unsigned_list_model::page_reader unsigned_pages(gateway_connection& gateway) {
    return [&gateway](const std::optional<unsigned_page_start>& after, int rows, result_set& page,
                      QString& reason) {
        return gateway.open_query(
            sp_scanned_doc_select_unsigned_page_call(0, true, std::nullopt, after, rows), page,
            QString(), reason);
    };
}

// What the Unsigned tab shows when it opens: the first page read into the list's model.
void unsigned_first_page(benchmark::State& state) {
    fixture& f = *bench_fixture;
    // The same model is reopened on every iteration. open reads only the first page, so rowCount
    // afterwards is the size of one page, not the 10,000.
    unsigned_list_model model;
    int rows_seen = 0;
    for (auto _ : state) {
        QString reason;
        if (!model.open(unsigned_pages(f.gateway), reason)) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
        rows_seen = model.rowCount();
    }
    state.counters["rows"] = rows_seen;
}
BENCHMARK(unsigned_first_page)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// For comparison: all 10,000 rows read into the model page by page, as a doctor scrolling
// to the end would.
void unsigned_all_pages(benchmark::State& state) {
    fixture& f = *bench_fixture;
    unsigned_list_model model;
    int rows_seen = 0;
    int pages = 0;
    for (auto _ : state) {
        QString reason;
        // open counts as the first page. Each fetch adds one until has_more turns false or a read
        // fails. A failure leaves read false and skips the benchmark with the reason.
        pages = 1;
        bool read = model.open(unsigned_pages(f.gateway), reason);
        while (read && model.has_more()) {
            read = model.fetch_next_page(reason);
            ++pages;
        }
        if (!read) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
        rows_seen = model.rowCount();
    }
    state.counters["rows"] = rows_seen;
    state.counters["pages"] = pages;
}
BENCHMARK(unsigned_all_pages)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void raw_round_trip(benchmark::State& state) {
    for (auto _ : state) {
        // Runs the statement prepared as round_trip on the raw connection with no parameters and
        // text results. The result is cleared before the status is acted on, so a failure leaks
        // nothing.
        PGresult* result = PQexecPrepared(bench_fixture->raw.connection, "round_trip", 0, nullptr,
                                          nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        if (!ok) {
            state.SkipWithError("the round trip failed");
            return;
        }
    }
}
BENCHMARK(raw_round_trip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets QGuiApplication start without a display. A value already set in
    // the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before the report writer paints pages and fonts.
    QGuiApplication application(argc, argv);
    return quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture);
}
