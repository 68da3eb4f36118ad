// transcriber's queue with 10,000 waiting notes listed through the gateway (its first page), one waiting note
// with a 50 KB handwriting payload opened, and the RTF read and write of a 20-page letter,
// each against one raw libpq round trip measured in the same run.
//
// Run (the program starts a throwaway server of its own, fills it, and removes it at the end):
//   cmake --build build --target bench_transcription && build/bench/transcription/bench_transcription
#include "letters/transcription_unit.h"
#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/bench_timing.h"
#include "testing/test_environment.h"
#include "text/rtf_unit.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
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

// The ordinary waiting notes; the fill inserts one more, the large one, so 10,001 are written.
constexpr int waiting_notes = 10000;

// 10,000 notes of one patient marked for transcription (the save starts each one's cycle),
// and one more with a 50 KB handwriting payload.
const char* const fill_sql = R"sql(
SET search_path = quillchart;
INSERT INTO table_patients (file_id, last_name, first_name, dob, sex, owner_user_id)
    SELECT 'BT-000001', 'Bench', 'Patient', date '1962-08-19', 0, u.user_id FROM table_users u WHERE u.login_name = '%2';
INSERT INTO table_progress_notes (patient_id, user_id, text_note, has_transcription, image_note,
                                  a_date_time)
SELECT (SELECT max(patient_id) FROM table_patients), u.user_id, 'note ' || i, 1,
       decode(repeat('ab', 200), 'hex'), localtimestamp - i * interval '1 minute'
FROM table_users u, generate_series(1, %1) i WHERE u.login_name = '%2';
INSERT INTO table_progress_notes (patient_id, user_id, text_note, has_transcription, image_note)
SELECT (SELECT max(patient_id) FROM table_patients), u.user_id, 'the big one', 1,
       (SELECT string_agg(decode(lpad(to_hex((i * 37) % 256), 2, '0'), 'hex'), ''::bytea)
        FROM generate_series(1, 51200) i)
FROM table_users u WHERE u.login_name = '%2';
ANALYZE;
)sql";

// The constructor recreates the typist account, fills the notes, connects both the gateway and raw
// libpq as the typist, and builds the letter and its RTF once.
struct fixture {
    fixture() {
        auto database = superuser();
        typist = {QStringLiteral("bench_typist"), QStringLiteral("Bench-typist-pw-1")};
        // The role is dropped and the user row deleted first, so a rerun on the same server can
        // add the account again.
        database->execute(QStringLiteral("DROP ROLE IF EXISTS bench_typist"));
        database->query(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = $1"), {typist.login});
        server::add_user(*database, {typist.login, server::UserKind::transcription, QStringLiteral("Bench"),
                                     QStringLiteral("Typist"), typist.password});
        QElapsedTimer filling;
        filling.start();
        // The first arg replaces %1 with the note count and the second replaces %2 with the
        // medical login, which is inserted into the SQL text as it stands.
        database->execute(QString::fromUtf8(fill_sql).arg(waiting_notes).arg(test_environment().medical.login));
        // The highest pn_id is taken to be the 50 KB note, since it is the last row inserted.
        big_note = database->query(QStringLiteral("SELECT max(pn_id) FROM quillchart.table_progress_notes"))[0][0].toInt();
        // Reports waiting_notes + 1, which includes the large note.
        std::fprintf(stderr, "filled %d waiting notes in %.1f s\n", waiting_notes + 1,
                     double(filling.elapsed()) / 1000.0);
        gateway = std::make_unique<gateway_connection>();
        gateway->alias = test_environment().dsn;
        gateway->set_login(typist.login, typist.password);
        gateway->open();
        // The raw baseline connects with the same typist login as the gateway.
        raw = std::make_unique<testing::libpq_connection>(typist);
        letter = twenty_page_letter();
        // The RTF is written once here, so every read iteration parses the same bytes.
        letter_rtf = text::write_rtf(*letter);
    }

    // About 20 pages: headed paragraphs of text with bold runs, accents, and a table.
    static std::unique_ptr<QTextDocument> twenty_page_letter() {
        // Builds 20 sections, each a bold heading and six paragraphs of eight three-run sentences.
        // Sections 0, 5, 10 and 15 each end with a 4 × 3 table, making four tables.
        auto document = std::make_unique<QTextDocument>();
        QTextCursor cursor(document.get());
        QTextCharFormat plain;
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (int page = 0; page < 20; ++page) {
            cursor.insertText(QStringLiteral("Section %1").arg(page + 1), bold);
            cursor.insertBlock();
            for (int paragraph = 0; paragraph < 6; ++paragraph) {
                for (int sentence = 0; sentence < 8; ++sentence) {
                    cursor.insertText(QStringLiteral("The patient reports céphalées matinales and "), plain);
                    cursor.insertText(QStringLiteral("blood pressure 152/94"), bold);
                    cursor.insertText(QStringLiteral(" on review; plan unchanged. "), plain);
                }
                cursor.insertBlock();
            }
            if (page % 5 == 0) {
                QTextTable* table = cursor.insertTable(4, 3);
                for (int cell = 0; cell < 12; ++cell)
                    table->cellAt(cell / 3, cell % 3).firstCursorPosition().insertText(QStringLiteral("Cell %1").arg(cell));
                // Moves the cursor past the table so the next section starts after it instead of
                // inside the last cell.
                cursor = table->lastCursorPosition();
                cursor.movePosition(QTextCursor::NextBlock);
            }
        }
        return document;
    }

    testing::TestLogin typist;
    std::unique_ptr<gateway_connection> gateway;
    std::unique_ptr<testing::libpq_connection> raw;
    // Stays 0 until the fill has run and the large note's id has been read back.
    int big_note = 0;
    std::unique_ptr<QTextDocument> letter;
    QByteArray letter_rtf;
};

fixture* bench_fixture = nullptr;

void raw_round_trip(benchmark::State& state) {
    measure(state, "raw round trip", [] { return bench_fixture->raw->round_trip(); });
}

void transcription_queue(benchmark::State& state) {
    measure(state, "queue of waiting notes", [] {
        // The first page, the oldest 500 of the 10,001 waiting notes.
        const result_set rows = bench_fixture->gateway->execute(sp_transcription_get_list_to_transcribe_call());
        // The iteration counts as successful only if exactly 500 rows come back.
        return rows.row_count() == 500;
    });
}

void open_waiting_note(benchmark::State& state) {
    measure(state, "open note (50 KB ink)", [] {
        TTranscription note;
        QString reason;
        // Succeeds only if the load works and all 51,200 bytes of the payload arrive.
        return note.load_secretary_side(*bench_fixture->gateway, bench_fixture->big_note, reason) &&
               note.image_note.size() == 51200;
    });
}

void rtf_write(benchmark::State& state) {
    // A non-empty RTF output counts as success.
    measure(state, "RTF write, 20 pages", [] { return !text::write_rtf(*bench_fixture->letter).isEmpty(); });
}

void rtf_read(benchmark::State& state) {
    measure(state, "RTF read, 20 pages", [] {
        // A fresh document each iteration, so no earlier content carries over.
        QTextDocument document;
        text::read_rtf(bench_fixture->letter_rtf, document);
        return !document.isEmpty();
    });
}

} // namespace

BENCHMARK(raw_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(transcription_queue)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(open_waiting_note)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(rtf_write)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(rtf_read)->Apply(quillchart::testing::three_repetitions);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A nonzero runner status is returned before the medians are printed.
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;
    quillchart::testing::print_medians({{"raw round trip", "-"},
                                        {"queue of waiting notes", "< 50 ms"},
                                        {"open note (50 KB ink)", "< 100 ms"},
                                        {"RTF write, 20 pages", "< 50 ms"},
                                        {"RTF read, 20 pages", "< 50 ms"}},
                                       30, 12, false);
    return 0;
}
