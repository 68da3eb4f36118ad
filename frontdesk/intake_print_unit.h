#pragma once

// Printing a document shown on an intake page: the printer dialog with all pages or a page
// range, a notice while the pages go out, and the name of the printer they went to.

#include <QString>
#include <functional>

class QLabel;
class QPrinter;
class QWidget;

namespace quillchart {

struct preview_document;

// Lets the user choose the printer and the pages (1..last_page) on the printer; false when
// cancelled. The programs show the printer dialog; tests set the printer up themselves.
using printer_chooser = std::function<bool(QPrinter& printer, int last_page)>;
printer_chooser printer_dialog(QWidget* parent);

struct print_outcome {
    bool cancelled = false;
    bool printed = false;
    // The printer's name, or the PDF file's when print jobs go into a file.
    QString printer_name;
    QString error; // why nothing or not everything was printed
};

// Prints the pages the chooser asks for (all of them by default); notice, when given, reads
// "Sending information to printer ..." while they go out.
print_outcome print_document(const preview_document& document, int last_page,
                             const printer_chooser& choose, QLabel* notice);

// "Document sent to printer (" + name + ")", or the failure with the printer's name and
// the error; nothing after a cancelled dialog.
void report_print_outcome(const print_outcome& outcome);

// "Sending information to printer ..." or "Rotating document ...", painted at once; an
// empty text hides the notice.
void show_notice(QLabel* notice, const QString& text);

} // namespace quillchart
