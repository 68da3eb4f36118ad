/*
 * Word-wraps billing text to the printable width and paints it page by page on a paged device.
 * print_billing_info sets the margins and font and measures text with font metrics bound to the
 * device. It passes the split lines and a width callback to wrap_billing_lines, then draws the
 * result from top to bottom. A new page starts whenever the next line would pass the bottom of the
 * printable area. A single word wider than a line goes to cut_by_characters.
 */
#include "billing/billing_print_unit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QRegularExpression>

namespace quillchart {

namespace {

// A word too wide for a line, as pieces that each fit (at least one character each).
QStringList cut_by_characters(const QString& word,
                              const std::function<double(const QString&)>& width_of, double width) {
    QStringList pieces;
    QString piece;
    for (const QChar character : word) {
        // A piece is closed only once it already holds a character, so a character wider than
        // width still forms its own piece and the loop always moves on; with every character 4
        // wide and width 10, "abcde" gives "ab", "cd", "e".
        if (!piece.isEmpty() && width_of(piece + character) > width) {
            pieces << piece;
            piece.clear();
        }
        piece += character;
    }
    // The loop pushes a piece only when the next character overflows it, so the last piece is
    // pushed here.
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

} // namespace

QStringList wrap_billing_lines(const QStringList& lines,
                               const std::function<double(const QString&)>& width_of,
                               double width) {
    QStringList printed;
    // The lookbehind matches the empty position after each blank, so every word keeps its trailing
    // blank: "ab cd" gives "ab " and "cd", and appending words restores the original spacing;
    // static so the pattern is built once.
    static const QRegularExpression after_blank(QStringLiteral("(?<= )"));
    for (const QString& line : lines) {
        // A truly empty line keeps its place as a gap, while a line of blanks only is dropped just
        // below.
        if (line.isEmpty()) {
            printed << QString();
            continue;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString current;
        // current is only extended while it fits, so text wider than width here is always a single
        // word, which is then cut by characters; trimming drops the trailing blank of its last
        // word.
        auto put = [&](const QString& text) {
            if (width_of(text.trimmed()) <= width)
                printed << text.trimmed();
            else
                printed << cut_by_characters(text.trimmed(), width_of, width);
        };
        for (const QString& word : trimmed.split(after_blank, Qt::SkipEmptyParts)) {
            if (current.isEmpty()) {
                current = word;
            } else if (width_of((current + word).trimmed()) <= width) {
                current += word;
            } else {
                put(current);
                current = word;
            }
        }
        if (!current.isEmpty())
            put(current);
    }
    return printed;
}

bool print_billing_info(QPagedPaintDevice& device, const QString& text) {
    // The half-inch margins shrink the paint rectangle read below, which sets both the wrap width
    // and the page height used for breaks.
    device.setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    painter.setFont(font);
    // Bound to the device so widths and heights come in the device's pixels, the same units as the
    // paint rectangle.
    const QFontMetricsF metrics(font, &device);
    const QRectF area = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const double width = area.width();
    const QStringList lines = wrap_billing_lines(
        text.split(QRegularExpression(QStringLiteral("\r\n|\n"))),
        [&metrics](const QString& line) { return metrics.horizontalAdvance(line); }, width);
    double y = 0;
    for (const QString& line : lines) {
        // The test uses the full height of the line about to be drawn, while advancing uses line
        // spacing; after a break the next line is drawn at the top again.
        if (y + metrics.height() > area.height()) {
            device.newPage();
            y = 0;
        }
        // drawText takes the baseline, so adding the ascent puts the top of the glyphs at y.
        painter.drawText(QPointF(0, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
    // A failure to finish the paint job is reported as false, like a failure to begin.
    return painter.end();
}

} // namespace quillchart
