#pragma once

#include "forms/form_info_unit.h"

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;

// One drawing routine for a form on any device (screen picture, printer, PDF): the paper,
// the handwriting, then the box texts, all placed in inches from the form's top-left corner.

namespace quillchart::forms {

// A form ready to draw: its definition and size, the decoded paper and handwriting, and the
// text of each box by number.
struct form_page {
    const TForm_info* form = nullptr;
    QImage paper;             // empty: white paper
    QMap<int, QString> texts; // what each box shows
};

// Decodes the form's picture (JPEG) into the page; throws ink::InkConversionError for a
// picture that does not decode.
form_page page_for_filling(const TForm_info& form, const QDateTime& now);
// A filed form: the texts as they were written (the fill text's "fs_" keys).
form_page page_for_filed_form(const TForm_info& form);

// Draws the page at origin (inches) on the painter's device at its resolution. The
// handwriting is the form's payload: ISF strokes drawn over the paper, or a JPEG of the ink
// laid over its area with its white left out.
void draw_form_page(QPainter& painter, const form_page& page, QPointF origin_inches = {});

// The page's rectangle of box text in inches: one line centred vertically in the box.
QRectF box_text_area(const form_box& box);

// The box texts as the fill window writes them onto the paper at dpi: each cut at its end
// until it fits its box's width in the box's font. These are the texts a filed form keeps.
QMap<int, QString> fitted_box_texts(const TForm_info& form, const QDateTime& now, double dpi);

enum class page_orientation { portrait, landscape };
// Landscape when the form is not taller than wide.
page_orientation orientation_for(double w_inches, double h_inches);

// Writes the pages as one PDF, each page the size of its form; false with
// "Unable to prepare Form.\r\nReason: " + reason on failure.
bool write_form_pdf(const QString& file_name, const std::vector<form_page>& pages,
                    const QString& title, QString& reason);

} // namespace quillchart::forms
