/*
 * Adds handwriting to the demo database and moves the seeded doctors' day forward, both through a
 * PgSession. add_demo_handwriting replaces the typed text of some of the dr_smith and dr_jones
 * progress notes with a payload. The payload is synthetic ink, a JPEG picture of that ink, or a
 * bundled ISF sample, picked by how recent the note is within its patient's chart. It records
 * version 100 in demo_version, so that a later run does nothing. move_demo_day shifts those
 * doctors' seeded appointments forward by the days that have passed since the day script was
 * applied, and advances that script's applied_at by the same number of days. Both functions work
 * in a transaction under quillchart_owner, roll back on failure and throw AdminError.
 */
#include "demo_data.h"

#include "ink/ink_functions_unit.h"
#include "ink/synthetic_ink.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"

#include <QFile>
#include <array>
#include <string>
#include <vector>

namespace quillchart::server {

namespace {

// The row of demo_version that records this step.
constexpr int demo_ink_version = 100;

// The lined page of the notes that have lines: 1 inch from the top, 0.4 inch apart.
constexpr int lines_top_himetric = 2540;
constexpr int lines_space_himetric = 1016;

// What the doctor wrote by hand for each of the demo's typed notes, found by how they begin.
struct handwritten_note {
    // This prefix is matched against the note's typed text with a case-sensitive startsWith.
    const char* typed_start;
    std::array<const char*, 3> lines;
};
const std::array<handwritten_note, 5> handwritten_notes{{
    {"Patient reports", {"Feels better, sleeping well.", "BP 128/82  P 76", "Cont. current meds."}},
    {"Complains of dry", {"Dry cough 1 wk, no fever.", "Lungs clear both sides", "Fluids, rest"}},
    {"BP slightly", {"BP up today 146/92", "Less salt, walk daily", "Recheck in 2 weeks"}},
    {"Routine check", {"Routine visit", "No new complaints", "Labs ordered"}},
    {"Low back pain",
     {"Low back pain after lifting", "No numbness in legs", "Stretches, ibuprofen"}},
}};

// The first matching prefix wins. Otherwise the fallback picks an entry modulo five: for example,
// fallback 7 picks entry 2, the "BP slightly" note.
const handwritten_note& handwriting_for(const QString& typed, int fallback) {
    for (const handwritten_note& note : handwritten_notes)
        if (typed.startsWith(QLatin1String(note.typed_start)))
            return note;
    return handwritten_notes[std::size_t(fallback) % handwritten_notes.size()];
}

// The result is PostgreSQL's bytea hex input: "\x" followed by two lowercase digits per byte. For
// example, {0x0f, 0xa0} gives "\x0fa0", and an empty vector gives "\x".
QString hex_of(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    QString text = QStringLiteral("\\x");
    text.reserve(2 + int(bytes.size()) * 2);
    for (std::uint8_t byte : bytes) {
        text += QLatin1Char(digits[byte >> 4]);
        text += QLatin1Char(digits[byte & 0x0f]);
    }
    return text;
}

// Three lines of a doctor's hand sitting on the ruled lines of the page.
ink::Ink handwritten_page(const recognition::SyntheticHand& hand, const handwritten_note& note,
                          std::uint32_t seed) {
    recognition::WritingStyle style;
    // Some doctors join their letters, some print.
    style.font = seed % 2 ? "cursive" : "futural";
    style.joined = style.font == "cursive";
    style.neatness = recognition::Neatness::typical;
    style.cap_height = 520;
    ink::Ink page;
    const auto& lines = note.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines start 700 himetric from the left, with the baseline 120 above each ruled line:
        // 2540 + 1016 − 120 = 3436, then 4452 and 5468. Adding i to the seed makes each line
        // different.
        ink::Ink line = hand.write(lines[i], style, seed + std::uint32_t(i), 700,
                                   lines_top_himetric + lines_space_himetric * int(i + 1) - 120);
        // The strokes of every line are moved into one page Ink, and the emptied line is dropped.
        for (ink::Stroke& stroke : line.strokes)
            page.strokes.push_back(std::move(stroke));
    }
    return page;
}

std::vector<std::uint8_t> sample_file(const QString& name) {
    QFile file(QStringLiteral(":/quillchart/demo_ink/") + name);
    // A missing resource throws AdminError. The samples load before BEGIN, so this fails with no
    // transaction open.
    if (!file.open(QIODevice::ReadOnly))
        throw AdminError(QStringLiteral("The demo ink sample %1 is missing.").arg(name));
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

} // namespace

QStringList add_demo_handwriting(PgSession& database) {
    // If version 100 is already recorded, the function does nothing and returns an empty list.
    if (!database
             .query(QStringLiteral("SELECT 1 FROM quillchart.demo_version WHERE version = $1"),
                    {QString::number(demo_ink_version)})
             .isEmpty())
        return {};

    // The earlier notes of the demo doctors' patients, newest first within each chart.
    const QVector<QStringList> notes = database.query(QStringLiteral(
        "SELECT n.pn_id, row_number() OVER (PARTITION BY n.patient_id"
        "                                   ORDER BY n.a_date_time DESC),"
        "       n.format_info <> '', dense_rank() OVER (ORDER BY n.patient_id), n.text_note"
        "  FROM quillchart.table_progress_notes n"
        "  JOIN quillchart.table_users u ON u.user_id = n.user_id"
        " WHERE u.login_name IN ('dr_smith', 'dr_jones') AND n.image_note IS NULL"));
    // The columns are: 0 pn_id, 1 rank within the chart (1 = newest), 2 "t" when format_info is
    // set (lined), 3 chart number by patient id, 4 the typed text. With no rows, no version is
    // written, so a later run tries again.
    if (notes.isEmpty())
        return {};

    const recognition::SyntheticHand hand;
    const std::array<std::vector<std::uint8_t>, 2> samples{
        sample_file(QStringLiteral("wpftest_inkcanvas_inkcollection.isf")),
        sample_file(QStringLiteral("libisfqt_signature.isf"))};
    int ink_notes = 0;
    int picture_notes = 0;
    int sample_notes = 0;
    // SET LOCAL lasts only until COMMIT or ROLLBACK.
    database.execute(QStringLiteral("BEGIN; SET LOCAL ROLE quillchart_owner"));
    try {
        for (const QStringList& row : notes) {
            const int newest = row.at(1).toInt();
            const bool lined = row.at(2) == QLatin1String("t");
            const int chart = row.at(3).toInt();
            const std::uint32_t seed = std::uint32_t(row.at(0).toInt());
            std::vector<std::uint8_t> payload;
            const handwritten_note& written = handwriting_for(row.at(4), chart + newest);
            // The newest note always becomes ink, and the fourth newest only when lined. The
            // second newest becomes a JPEG. The third newest gets an ISF sample chosen by chart
            // parity: chart 3 gets samples[1]. Older notes, and an unlined fourth, stay typed.
            if (newest == 1 || (newest == 4 && lined)) {
                // Written on the page instead of typed.
                payload = ink::ink_to_stream(handwritten_page(hand, written, seed));
                ++ink_notes;
            } else if (newest == 2) {
                // Kept as a picture only, as workstations that save JPEG do.
                payload = ink::ink_to_jpeg(handwritten_page(hand, written, seed),
                                           ink::CompressionCode::maximum);
                ++picture_notes;
            } else if (newest == 3) {
                payload = samples[std::size_t(chart) % samples.size()];
                ++sample_notes;
            } else {
                continue;
            }
            // text_note is emptied, so the note keeps only its handwriting.
            database.query(QStringLiteral("UPDATE quillchart.table_progress_notes"
                                          "   SET image_note = $1::bytea, text_note = ''"
                                          " WHERE pn_id = $2"),
                           {hex_of(payload), row.at(0)});
        }
        // The version row is in the same transaction, so it is recorded only if all the updates
        // commit.
        database.query(QStringLiteral("INSERT INTO quillchart.demo_version (version, name) "
                                      "VALUES ($1, 'handwritten notes')"),
                       {QString::number(demo_ink_version)});
        database.execute(QStringLiteral("COMMIT"));
    } catch (const std::exception& error) {
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("Cannot add the demo handwriting: %1")
                             .arg(QString::fromLocal8Bit(error.what())));
    }
    return {QStringLiteral("handwritten notes: %1 as ink, %2 as pictures, %3 from ink samples")
                .arg(ink_notes)
                .arg(picture_notes)
                .arg(sample_notes)};
}

QStringList move_demo_day(PgSession& database) {
    // The day the doctors' day was seeded is kept as the time its script was applied.
    const QVector<QStringList> seeded = database.query(
        QStringLiteral("SELECT (current_date - applied_at::date), applied_at::date"
                       "  FROM quillchart.demo_version WHERE name = '0010_doctor_day.sql'"));
    // Nothing happens when the day script's row is missing, or when it was applied today or on a
    // later date.
    if (seeded.isEmpty() || seeded.first().at(0).toInt() <= 0)
        return {};
    const QString days = seeded.first().at(0);
    const QString seeded_day = seeded.first().at(1);
    database.execute(QStringLiteral("BEGIN; SET LOCAL ROLE quillchart_owner"));
    try {
        // Only the demo doctors' appointments that were created on the seeded day and fall on that
        // day or the next are shifted. For example, seeded two days ago, dates D and D+1 become
        // D+2 and D+3. The CTE counts the RETURNING rows.
        const QVector<QStringList> moved =
            database.query(QStringLiteral("WITH moved AS ("
                                          "  UPDATE quillchart.table_appointments a"
                                          "     SET a_date = a.a_date + $1::integer"
                                          "    FROM quillchart.table_users u"
                                          "   WHERE u.user_id = a.doctor_id"
                                          "     AND u.login_name IN ('dr_smith', 'dr_jones')"
                                          "     AND a.created_at::date = $2::date"
                                          "     AND a.a_date IN ($2::date, $2::date + 1)"
                                          "  RETURNING 1)"
                                          "SELECT count(*) FROM moved"),
                           {days, seeded_day});
        // applied_at is advanced in the same transaction, so it moves only together with the
        // appointments.
        database.query(QStringLiteral("UPDATE quillchart.demo_version"
                                      "   SET applied_at = applied_at + $1::integer * interval "
                                      "'1 day'"
                                      " WHERE name = '0010_doctor_day.sql'"),
                       {days});
        database.execute(QStringLiteral("COMMIT"));
        // value(0).value(0) gives an empty string if the count query returned no row.
        return {QStringLiteral("day sheets moved %1 days forward to today (%2 appointments)")
                    .arg(days, moved.value(0).value(0))};
    } catch (const PgError& error) {
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("Cannot move the demo day: %1").arg(error.text()));
    }
}

} // namespace quillchart::server
