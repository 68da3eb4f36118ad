/*
 * Turns schedule rows into six text columns and paints them page after page on a paged device.
 * Each page repeats a page number, the caption, the print time and a black header band. It then
 * fits as many rows as the remaining height allows. The row index carries over between pages until
 * every row has been drawn. Column widths are shares of the printable width.
 */
#include "frontdesk/day_sheet_print_unit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace quillchart {

namespace {

// Column widths as shares of the printable width.
constexpr double column_shares[] = {0.10, 0.17, 0.17, 0.32, 0.14, 0.10};
// The six titles line up with column_shares, which add up to 1.00, and with the six fields of
// day_sheet_lines.
const char* const column_titles[] = {"Time",   "Last Name", "First Name", "Comments/Complaint",
                                     "Doctor", "Info"};

} // namespace

QVector<QStringList> day_sheet_lines(const result_set& rows, const QString& time_format) {
    QVector<QStringList> lines;
    for (int row = 0; row < rows.row_count(); ++row) {
        // The row's a_time is read as a date and time, and only its time part is printed.
        const QDateTime at = rows.value(row, QStringLiteral("a_time")).toDateTime();
        // The Doctor column takes last_name_1, and the Info column is always empty.
        lines.append({at.time().toString(time_format),
                      rows.value(row, QStringLiteral("last_name")).toString(),
                      rows.value(row, QStringLiteral("first_name")).toString(),
                      rows.value(row, QStringLiteral("comments")).toString(),
                      rows.value(row, QStringLiteral("last_name_1")).toString(), QString()});
    }
    return lines;
}

bool print_day_sheet(QPagedPaintDevice& device, const day_sheet_page_texts& texts,
                     const result_set& rows) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The margin is half an inch at the device's logical dpi. At 300 dpi that is 150 pixels cut
    // from each side of the paint rectangle.
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const double dpi = device.logicalDpiX();
    const double margin = 0.5 * dpi;
    const QRectF area(margin, margin, page.width() - 2 * margin, page.height() - 2 * margin);

    QFont title_font(QStringLiteral("Arial"));
    title_font.setPointSizeF(14);
    title_font.setBold(true);
    QFont text_font(QStringLiteral("Arial"));
    text_font.setPointSizeF(10);
    QFont header_font = text_font;
    header_font.setBold(true);
    // A row is one and a half times the text font's height.
    const double line_height = QFontMetricsF(text_font, &device).height() * 1.5;

    const QVector<QStringList> lines = day_sheet_lines(rows, texts.time_format);
    int page_number = 0;
    int next = 0;
    // A do-while loop, so an empty schedule still prints one page with its headings.
    do {
        // Every page after the first starts with newPage.
        if (page_number > 0)
            device.newPage();
        ++page_number;
        double y = area.top();
        painter.setFont(text_font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left(), y, area.width(), line_height),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("page ") + QString::number(page_number));
        y += line_height;
        painter.setFont(title_font);
        const double title_height = QFontMetricsF(title_font, &device).height() * 1.4;
        painter.drawText(QRectF(area.left(), y, area.width(), title_height), Qt::AlignLeft,
                         texts.caption);
        y += title_height;
        painter.setFont(text_font);
        painter.drawText(QRectF(area.left(), y, area.width(), line_height), Qt::AlignLeft,
                         texts.printed_at);
        y += line_height * 1.5;

        // The header band: white titles on black.
        painter.fillRect(QRectF(area.left(), y, area.width(), line_height), Qt::black);
        painter.setFont(header_font);
        painter.setPen(Qt::white);
        double x = area.left();
        for (int column = 0; column < 6; ++column) {
            const double width = area.width() * column_shares[column];
            // Each cell is inset 0.05 inch on both sides of its column.
            painter.drawText(QRectF(x + 0.05 * dpi, y, width - 0.1 * dpi, line_height),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromLatin1(column_titles[column]));
            x += width;
        }
        y += line_height;
        painter.setFont(text_font);
        painter.setPen(Qt::black);
        // Stops when the next row would pass the bottom of the area. The value of next carries the
        // remaining rows into the following page.
        for (; next < lines.size() && y + line_height <= area.bottom(); ++next) {
            x = area.left();
            for (int column = 0; column < 6; ++column) {
                const double width = area.width() * column_shares[column];
                const QRectF cell(x + 0.05 * dpi, y, width - 0.1 * dpi, line_height);
                painter.drawText(
                    cell, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(text_font, &device)
                        .elidedText(lines[next][column], Qt::ElideRight, cell.width()));
                x += width;
            }
            y += line_height;
            // A rule is drawn under every row.
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
    } while (next < lines.size());
    painter.end();
    return true;
}

} // namespace quillchart
