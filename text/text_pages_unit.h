#pragma once

// Text laid out on paper pages: plain text or an RTF text in a QTextDocument whose page is the
// paper's printable area, in units of 1/96 inch, and the painting of one page of it scaled
// into a rectangle of any device. The preview pages, the printers and the documents window
// all lay texts out this way, so a text breaks into the same pages on screen and on paper.

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QTextDocument;

namespace quillchart::text {

// Layout units per inch.
inline constexpr double text_page_dpi = 96.0;

// Plain text in 10 point Arial on pages of printable_inches.
std::shared_ptr<QTextDocument> paged_plain_text(const QString& text, const QSizeF& printable_inches);
// An RTF text with its fonts, styles and indents, on pages of printable_inches; throws
// rtf_error when it cannot be read. Bytes that do not start as RTF are laid out as plain
// (Latin-1) text.
std::shared_ptr<QTextDocument> paged_rtf(const QByteArray& rtf, const QSizeF& printable_inches);
// The number of pages (at least 1).
int text_page_count(const QTextDocument& document);
// Page number (from 0) of the document drawn into target, the printable area on the device;
// the page keeps its shape when target has another (the width decides the scale).
void paint_text_page(QPainter& painter, const QTextDocument& document, const QRectF& target,
                     int number);

} // namespace quillchart::text
