#pragma once

// The Rx page: one routine draws a prescription on any paint device (the preview, a printer,
// a PDF file), in inches from the page's top-left corner, so that what is previewed is what
// is printed and filed.

#include "rx/prescription_unit.h"

#include <QImage>
#include <QPageSize>

class QPainter;
class QPagedPaintDevice;

namespace quillchart {

struct rx_page_options {
    bool is_copy = false;   // reprints from the history carry a grey "Copy" mark
    bool bold_text = false; // a portrait screen's preview draws regular text bold
};

// Where the layout placed what a reader checks, in inches from the page's top.
struct rx_page_marks {
    double directions_top = 0;
    double footer_line = 0;
    double signature_base = 0; // the bottom edge the signature was placed on; 0 without one
    bool watermark = false;
    QString patient_line; // "FOR: ..." as printed, after shortening
};

QPageSize rx_page_size(const rx_page_geometry& page);

// Draws the page on the painter, whose device is the whole page. Returns the marks.
rx_page_marks lay_out_prescription(QPainter& painter, const TPrescription& rx,
                                   const rx_page_options& options = {});

// The page as a picture at the given resolution, for the preview.
QImage render_prescription(const TPrescription& rx, double dpi,
                           const rx_page_options& options = {});

// Sets a printer or PDF writer to the page's size with no margins of its own.
void prepare_rx_device(QPagedPaintDevice& device, const rx_page_geometry& page);

// Writes the page as a PDF file titled "Quillchart Rx." (a copy: "Quillchart. Copy of Rx.").
// False with "Error saving Doc.\r\n" + the reason.
bool write_prescription_pdf(const TPrescription& rx, const QString& file_name,
                            const rx_page_options& options, QString& reason);

// Lines wrapped at word boundaries to a width in inches, as a 13-pixel sans-serif text box of
// that width shows them at the given resolution.
QStringList wrap_to_width(const QStringList& lines, double width_inches, double dpi);

// The default name of a PDF file: "Prescription_" + name part + "_" + date + ".PDF".
QString rx_pdf_file_name(const QString& name_part, const QDateTime& rx_date);

} // namespace quillchart
