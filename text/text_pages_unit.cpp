/*
 * Builds QTextDocuments from plain text or RTF whose page size is a printable area in inches
 * converted at text_page_dpi units per inch, then paints any one page scaled into a device
 * rectangle. Each builder sets the default font and loads the content before set_page.
 * paint_text_page reads the page size back from the document to work out both the scale and the
 * page's offset.
 */
#include "text/text_pages_unit.h"

#include "text/rtf_unit.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

namespace quillchart::text {

namespace {

// A zero margin makes the page exactly the printable area; for example, 6.5 by 9 inches becomes
// 624 by 864 units.
void set_page(QTextDocument& document, const QSizeF& printable_inches) {
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(printable_inches.width() * text_page_dpi,
                                printable_inches.height() * text_page_dpi));
}

QFont default_text_font() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    return font;
}

} // namespace

std::shared_ptr<QTextDocument> paged_plain_text(const QString& text, const QSizeF& printable_inches) {
    auto document = std::make_shared<QTextDocument>();
    document->setDefaultFont(default_text_font());
    document->setPlainText(text);
    set_page(*document, printable_inches);
    return document;
}

std::shared_ptr<QTextDocument> paged_rtf(const QByteArray& rtf, const QSizeF& printable_inches) {
    // Bytes that looks_like_rtf rejects are decoded as Latin-1 and laid out as plain text, in the
    // same font as other plain text.
    if (!looks_like_rtf(rtf))
        return paged_plain_text(QString::fromLatin1(rtf), printable_inches);
    auto document = std::make_shared<QTextDocument>();
    document->setDefaultFont(default_text_font());
    read_rtf(rtf, *document);
    set_page(*document, printable_inches);
    return document;
}

int text_page_count(const QTextDocument& document) {
    // The count is floored at 1, so page 0 can always be painted.
    return std::max(1, document.pageCount());
}

void paint_text_page(QPainter& painter, const QTextDocument& document, const QRectF& target,
                     int number) {
    const QSizeF page = document.pageSize();
    // A page with no width or height has nothing to scale, so nothing is drawn.
    if (page.width() <= 0 || page.height() <= 0)
        return;
    // Only the width sets the scale. For a 624-unit page and a 312-pixel target the scale is 0.5;
    // for page 2 the painter then shifts up by 2 × 864 units and clips to y 1728 to 2592, so only
    // that page shows.
    const double scale = target.width() / page.width();
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    painter.translate(0, -page.height() * number);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, page.height() * number, page.width(), page.height());
    painter.setClipRect(context.clip);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace quillchart::text
