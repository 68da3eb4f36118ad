// Forms against one plain round trip to the same server in the same run:
// - opening a three-page form of 150 boxes for a patient: each page's design loaded, read,
//   filled and painted once at screen resolution (goal: under 150 ms);
// - the PDF of that form (goal: under 300 ms);
// - the first page (50 rows) of the imported documents of a patient with 50 and with 5,000
//   documents: one round trip each and flat in the number of documents.
//
// Run (the program starts a throwaway server of its own and removes it at the end):
//   cmake -S . -B build -DQC_BUILD_BENCHMARKS=ON
//   cmake --build build --target bench_forms && QT_QPA_PLATFORM=offscreen
//   build/bench/forms/bench_forms
#include "forms/form_calls_unit.h"
#include "forms/form_render_unit.h"
#include "ink/ink_jpeg.h"
#include "patients/patient_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_gateway.h"
#include "testing/bench_server.h"
#include "testing/test_environment.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace quillchart;
using quillchart::testing::connect_as;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;

// Prints the reason and exits with status 1; it is used while building the fixture, where no
// benchmark state exists to report an error to.
[[noreturn]] void fail(const QString& reason) {
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    std::exit(1);
}

// A page of 50 boxes in five columns, half of them filled from field codes.
QString page_definition() {
    // Boxes sit in five columns at x = 0.5, 2.1, 3.7, 5.3 and 6.9 inches and ten rows at y = 0.5
    // to 9.5. At 1.5 wide, neighbouring boxes leave a 0.1-inch gap, and box 49 ends at 8.4 × 9.8,
    // inside the 8.5 × 11 page. Even boxes take field codes {3, 2}, and odd boxes take a caption.
    forms::form_definition definition;
    definition.version = QStringLiteral("2");
    definition.w = 8.5;
    definition.h = 11.0;
    for (int i = 0; i < 50; ++i) {
        forms::form_box box;
        box.x = 0.5 + (i % 5) * 1.6;
        box.y = 0.5 + (i / 5) * 1.0;
        box.w = 1.5;
        box.h = 0.3;
        box.font_size = -0.15;
        if (i % 2 == 0)
            box.field_codes = {3, 2};
        else
            box.caption = QStringLiteral("Caption %1").arg(i);
        definition.boxes.push_back(box);
    }
    return forms::write_form_definition(definition);
}

// A white 1700 × 2200 pixel page, which is 8.5 × 11 inches at 200 pixels per inch. It is ruled
// every 50 pixels from y = 100 and becomes the picture stored with each design.
QByteArray paper_jpeg() {
    QImage paper(1700, 2200, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter lines(&paper);
    for (int y = 100; y < 2200; y += 50)
        lines.drawLine(100, y, 1600, y);
    lines.end();
    const auto bytes = ink::encode_jpeg(paper);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

struct fixture {
    // Built once for all benchmarks: three designs added through the sysadmin connection, and two
    // patients with 50 and 5,000 imported documents.
    fixture() {
        doctor = connect_as(test_environment().medical);
        // Each statement traced on the doctor's connection bumps round_trips; the benchmarks reset
        // it and divide it by their iterations.
        doctor->statement_trace = [this](const QString&) { ++round_trips; };
        auto admin = connect_as(test_environment().sysadmin);
        // The medical user's user_id, kept as text, owns both patients and is the user_id of every
        // inserted document.
        const QString owner = superuser()->query(QStringLiteral("SELECT user_id FROM "
                                                                "quillchart.table_users WHERE "
                                                                "login_name = $1"),
                                                 {test_environment().medical.login})[0][0];
        QString reason;
        const QByteArray jpeg = paper_jpeg();
        for (int page = 0; page < 3; ++page) {
            int id = 0;
            if (!forms::add_form_design(*admin, QStringLiteral("Bench page %1").arg(page + 1),
                                        page_definition(), forms::form_status::form, jpeg, id,
                                        reason))
                fail(reason);
            designs.push_back(id);
        }
        // The same Tpatient member is reused for both patients. After the loop it describes the
        // 5,000-document patient, and open_pages points every page at it.
        for (const int documents : {50, 5000}) {
            patient.last_name = QStringLiteral("Bench");
            patient.first_name = QStringLiteral("Docs%1").arg(documents);
            patient.dob = QDate(1970, 1, 1);
            patient.owner_user_id = owner.toInt();
            int id = 0;
            if (!patient.add_to_database(*doctor, reason, id))
                fail(reason);
            patients[documents] = id;
            // One set-based statement adds all of a patient's documents. Each holds 2,048 bytes
            // (4,096 hex digits), categories run 0 to 8, and times step an hour from 2020-01-01.
            superuser()->query(
                QStringLiteral("INSERT INTO quillchart.table_scanned_doc (patient_id, _category, "
                               "_format, _date_time, user_id, file_name, content) "
                               "SELECT $1::integer, i % 9, 'PDF', timestamp '2020-01-01' + i * "
                               "interval '1 hour', $2::integer, 'scan ' || i, "
                               "decode(repeat('ab', 2048), 'hex') "
                               "FROM generate_series(1, $3::integer) i"),
                {QString::number(id), owner, QString::number(documents)});
        }
        // Refreshes planner statistics after the bulk insert, so the page query is planned knowing
        // about the 5,000 rows.
        superuser()->query(QStringLiteral("ANALYZE quillchart.table_scanned_doc"));
    }

    std::unique_ptr<gateway_connection> doctor;
    std::vector<int> designs;
    std::map<int, int> patients;
    Tpatient patient;
    long round_trips = 0;
};

// The benchmark functions dereference this without a check, so it must point at a built fixture
// before any of them run.
fixture* bench_fixture = nullptr;

// Loads, reads and fills the three pages as the fill window does.
std::vector<forms::TForm_info> open_pages(fixture& f, QString& reason) {
    // One load statement per design. The definition is read from form_text and the picture from
    // column 4. Any failed or empty load makes the whole result an empty vector, which callers
    // treat as failure.
    std::vector<forms::TForm_info> pages(f.designs.size());
    for (std::size_t i = 0; i < f.designs.size(); ++i) {
        result_set design;
        if (!f.doctor->open_query(forms::sp_form_load_form_from_database_call(f.designs[i]), design,
                                  QString(), reason) ||
            design.empty())
            return {};
        pages[i].set_definition(f.designs[i],
                                design.value(0, QStringLiteral("form_text")).toString());
        pages[i].form_picture = design.value(0, 4).toByteArray();
        pages[i].patient = &f.patient;
    }
    return pages;
}

void open_form(benchmark::State& state) {
    fixture& f = *bench_fixture;
    QString reason;
    // 3780 dots per meter is 96 dpi (96 / 0.0254 ≈ 3779.5), so the 816 × 1056 image is 8.5 × 11
    // inches at screen resolution.
    QImage screen(816, 1056, QImage::Format_RGB32); // 8.5 x 11 inches at 96 dpi
    screen.setDotsPerMeterX(3780);
    screen.setDotsPerMeterY(3780);
    f.round_trips = 0;
    // Each iteration reloads all three designs from the server and paints them, so the time covers
    // the loads as well as the drawing.
    for (auto _ : state) {
        const std::vector<forms::TForm_info> pages = open_pages(f, reason);
        if (pages.empty()) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
        for (const forms::TForm_info& page : pages) {
            // A fresh painter for each page on the same image; each page is drawn over the
            // previous one.
            QPainter painter(&screen);
            forms::draw_form_page(painter,
                                  forms::page_for_filling(page, QDateTime::currentDateTime()));
        }
    }
    // Statements per iteration: for example, 300 traced statements over 100 iterations report 3.
    state.counters["round_trips"] = double(f.round_trips) / double(state.iterations());
}
BENCHMARK(open_form)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void form_pdf(benchmark::State& state) {
    fixture& f = *bench_fixture;
    QString reason;
    // The designs are loaded once before the loop, so only filling and PDF writing are timed.
    const std::vector<forms::TForm_info> pages = open_pages(f, reason);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("form.pdf"));
    for (auto _ : state) {
        std::vector<forms::form_page> drawn;
        for (const forms::TForm_info& page : pages)
            drawn.push_back(forms::page_for_filling(page, QDateTime::currentDateTime()));
        // Each iteration overwrites the same file in the temporary folder.
        if (!forms::write_form_pdf(file, drawn, QStringLiteral("Bench"), reason)) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
    }
}
BENCHMARK(form_pdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void document_list_page(benchmark::State& state) {
    fixture& f = *bench_fixture;
    // range(0) is the document count given by Arg, 50 or 5000; map::at throws for any other value.
    const int patient_id = f.patients.at(int(state.range(0)));
    QString reason;
    f.round_trips = 0;
    for (auto _ : state) {
        result_set rows;
        // Asks for 50 rows at 0 and requires exactly 50 back; both patients have at least that
        // many imported documents.
        if (!f.doctor->open_query(forms::sp_document_select_page_call(
                                      patient_id, forms::document_kind::imported, -1, -1, 50, 0),
                                  rows, QString(), reason) ||
            rows.row_count() != 50) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
    }
    // Statements per iteration; the header expects one, whatever the patient's document count.
    state.counters["round_trips"] = double(f.round_trips) / double(state.iterations());
}
BENCHMARK(document_list_page)
    ->Arg(50)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The baseline: a single server_time call on the same connection, one round trip.
void one_round_trip(benchmark::State& state) {
    QString reason;
    QDateTime now;
    for (auto _ : state)
        if (!bench_fixture->doctor->server_time(now, reason)) {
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
    // QPainter needs a QGuiApplication to draw text into the images and the PDF.
    QGuiApplication application(argc, argv);
    return quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture);
}
