/*
 * Prints a preview_document on a QPrinter. The page size and orientation come from the document,
 * the chooser (normally the printer dialog) sets the printer and page range, and each chosen page
 * is then painted through document.paint at 300 dpi. Failures at any step become the outcome's
 * error rather than an exception. report_print_outcome then tells the user, and show_notice keeps
 * a label visible only while the pages go out.
 */
#include "frontdesk/intake_print_unit.h"

#include "common/messages_unit.h"
#include "doctor/document_preview_unit.h"
#include "forms/Form_preview_unit.h"

#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <stdexcept>

namespace quillchart {

namespace {
// Pages are drawn as pictures at this resolution (a PDF page is rendered by Poppler), which
// keeps a letter page near 33 MB however fine the printer is.
constexpr int print_dpi = 300;
} // namespace

printer_chooser printer_dialog(QWidget* parent) {
    // The dialog lets the user pick a page range between 1 and last_page. When last_page is 0 the
    // range is still 1..1.
    return [parent](QPrinter& printer, int last_page) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(1, std::max(1, last_page));
        return dialog.exec() == QDialog::Accepted;
    };
}

void show_notice(QLabel* notice, const QString& text) {
    if (!notice)
        return;
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
    // The label is repainted at once because the pages are painted in the same call, before
    // control goes back to the event loop.
    if (notice->isVisible())
        notice->repaint();
}

print_outcome print_document(const preview_document& document, int last_page,
                             const printer_chooser& choose, QLabel* notice) {
    print_outcome outcome;
    // last_page is kept within the document. For example, asking for 12 of 5 pages prints at most
    // 5, and a document reporting 0 pages still gets page 1.
    last_page = std::clamp(last_page, 1, std::max(1, document.page_count));
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.title);
    printer.setPageSize(QPageSize(document.page_inches, QPageSize::Inch));
    printer.setPageOrientation(document.page_inches.width() > document.page_inches.height()
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    // When a print file override is set, the output goes to that PDF file instead of a printer,
    // and its file name is reported as the printer name.
    if (!forms::print_file_override().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(forms::print_file_override());
    }
    // The from/to range is cleared before the chooser runs, so when no range is chosen, pages
    // 1..last_page are printed. An empty chooser skips the dialog entirely.
    printer.setFromTo(0, 0);
    if (choose && !choose(printer, last_page)) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.printer_name = printer.outputFormat() == QPrinter::PdfFormat
                               ? printer.outputFileName()
                               : printer.printerName();
    int first = 1;
    int last = last_page;
    // With a range of 2 to 9 on a 5-page document, pages 2..5 print. If the range has no end
    // (toPage 0), only the first page of the range prints.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage(), 1, last_page);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() : first, first, last_page);
    }
    printer.setResolution(print_dpi);
    show_notice(notice, QStringLiteral("Sending information to printer ..."));
    try {
        if (!document.paint)
            throw std::runtime_error("There is no document to print.");
        QPainter painter;
        if (!painter.begin(&printer))
            throw std::runtime_error(outcome.printer_name.isEmpty()
                                         ? std::string("There is no printer.")
                                         : "The printer " + outcome.printer_name.toStdString()
                                               + " does not take the document.");
        // Page 1 gets no newPage call; every later page asks the printer for a fresh sheet first.
        const QRect full = printer.pageLayout().fullRectPixels(printer.resolution());
        const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
        for (int page = first; page <= last; ++page) {
            if (page > first && !printer.newPage())
                throw std::runtime_error("The printer did not take a new page.");
            // The painter's origin is the paint rectangle's; the page covers the whole sheet.
            document.paint(painter, QRectF(QPointF(-paint.left(), -paint.top()), full.size()),
                           page - 1);
        }
        if (!painter.end())
            throw std::runtime_error("The printer did not finish the document.");
        // printed is set only after painter.end() succeeds. Any exception on the way leaves
        // printed false and puts its text in error, and the notice is hidden in either case.
        outcome.printed = true;
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    show_notice(notice, QString());
    return outcome;
}

void report_print_outcome(const print_outcome& outcome) {
    if (outcome.cancelled)
        return;
    if (outcome.printed)
        show_information(QStringLiteral("Document sent to printer (") + outcome.printer_name
                         + u')');
    else
        show_warning(QStringLiteral("Unable to print document.\r\nDocument sent to printer (")
                     + outcome.printer_name + QStringLiteral(")\r\nError: ") + outcome.error);
}

} // namespace quillchart
