/*
 * Files scanned JPEG pages into the charts of up to four patients of dr_smith and dr_jones, once:
 * a demo_version row numbered demo_unsigned_version is checked first and written last.
 * scanned_page draws a page and returns it as bytea hex text, which is passed as a query
 * parameter. The inserts and the version row share one transaction under quillchart_owner, so a
 * failure leaves nothing behind and a later run tries again.
 */
#include "demo_unsigned_documents.h"

#include "ink/ink_jpeg.h"
#include "server/pg_session.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace quillchart::server {

namespace {

// The row of demo_version that records this step.
constexpr int demo_unsigned_version = 180;

// A scanned page: a letterhead band, a title bar and lines of "text", slightly grey as
// scanners give them.
QByteArray scanned_page(int seed) {
    QImage page(850, 1100, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 246));
    QPainter painter(&page);
    painter.fillRect(60, 50, 730, 70, QColor(70, 90, 120));
    painter.fillRect(60, 160, 420, 26, QColor(40, 40, 40));
    for (int line = 0; line < 24; ++line) {
        // Widths run from 300 to 699 and change with the seed: seed 0 gives 300, 397 and 494 for
        // the first three lines, and seed 1 gives 331, 428 and 525.
        const int width = 300 + ((line * 97 + seed * 31) % 400);
        painter.fillRect(60, 230 + line * 34, width, 12, QColor(60, 60, 60));
    }
    painter.end();
    const std::vector<std::uint8_t> jpeg = ink::encode_jpeg(page);
    // PostgreSQL reads "\x" followed by hex digits as bytea text, which the $5::bytea cast takes.
    QByteArray hex("\\x");
    hex += QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())).toHex();
    return hex;
}

} // namespace

QStringList add_demo_unsigned_documents(PgSession& database) {
    if (!database
             .query(QStringLiteral("SELECT 1 FROM quillchart.demo_version WHERE version = $1"),
                    {QString::number(demo_unsigned_version)})
             .isEmpty())
        return {};
    // Descending login order puts dr_smith's patients first, so dr_jones gets pages only when
    // dr_smith has fewer than four patients.
    const QVector<QStringList> patients = database.query(QStringLiteral(
        "SELECT p.patient_id, p.owner_user_id FROM quillchart.table_patients p"
        "  JOIN quillchart.table_users u ON u.user_id = p.owner_user_id"
        " WHERE u.login_name IN ('dr_smith', 'dr_jones')"
        " ORDER BY u.login_name DESC, p.patient_id LIMIT 4"));
    // Returning before the version row is written lets a later run file the pages once demo
    // patients exist.
    if (patients.isEmpty())
        return {};
    int filed = 0;
    database.execute(QStringLiteral("BEGIN; SET LOCAL ROLE quillchart_owner"));
    try {
        const int codes[] = {40, 140, 240, 40};
        for (const QStringList& patient : patients) {
            // Page n, counting from 1, is dated n hours back and named scan_n.jpg.
            database.query(
                QStringLiteral("INSERT INTO quillchart.table_scanned_doc (patient_id, _category,"
                               " _format, _date_time, file_name, user_id, content)"
                               " VALUES ($1::integer, $2::integer, 'JPG',"
                               " localtimestamp - $3::integer * interval '1 hour',"
                               " 'scan_' || $3 || '.jpg', $4::integer, $5::bytea)"),
                {patient.at(0), QString::number(codes[filed % 4]), QString::number(filed + 1),
                 patient.at(1), QString::fromLatin1(scanned_page(filed))});
            ++filed;
        }
        database.query(QStringLiteral("INSERT INTO quillchart.demo_version (version, name) "
                                      "VALUES ($1, 'unsigned documents')"),
                       {QString::number(demo_unsigned_version)});
        database.execute(QStringLiteral("COMMIT"));
    } catch (const std::exception&) {
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw;
    }
    return {QStringLiteral("%1 scanned documents waiting for a signature").arg(filed)};
}

} // namespace quillchart::server
