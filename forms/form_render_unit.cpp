/*
 * Builds drawable pages from a TForm_info and paints them on any QPainter device, converting inch
 * positions to device pixels through the device's logical DPI. page_for_filling or
 * page_for_filed_form decode the paper picture and gather the box texts. draw_form_page then
 * paints paper, handwriting and texts in that order, so text lies over ink. write_form_pdf calls
 * draw_form_page once per page, and fitted_box_texts uses the same box fonts to cut texts to box
 * widths.
 */
#include "forms/form_render_unit.h"

#include "ink/ink_jpeg.h"
#include "ink/ink_payload.h"
#include "ink/ink_renderer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace quillchart::forms {

namespace {

std::span<const std::uint8_t> bytes_span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The ink picture with its light background made transparent, so that only the dark
// strokes cover the paper.
QImage dark_pixels_only(const QImage& picture) {
    // Pixels with a gray above 220 become fully transparent; pure white (255) vanishes while a mid
    // gray of 128 stays opaque.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            if (qGray(line[x]) > 220)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return result;
}

QFont box_font(const form_box& box, double height_pixels) {
    QFont font;
    if (!box.font_name.isEmpty())
        font.setFamily(box.font_name);
    // Rounded to whole pixels and never below 1, because QFont does not accept a zero or negative
    // pixel size.
    font.setPixelSize(std::max(1, int(std::lround(height_pixels))));
    font.setBold(box.bold);
    font.setItalic(box.italic);
    font.setUnderline(box.underline);
    font.setStrikeOut(box.strike_out);
    return font;
}

} // namespace

form_page page_for_filling(const TForm_info& form, const QDateTime& now) {
    form_page page;
    page.form = &form;
    if (!form.form_picture.isEmpty())
        page.paper = ink::decode_jpeg(bytes_span(form.form_picture));
    page.texts = form.box_texts(now);
    return page;
}

form_page page_for_filed_form(const TForm_info& form) {
    form_page page;
    page.form = &form;
    if (!form.form_picture.isEmpty())
        page.paper = ink::decode_jpeg(bytes_span(form.form_picture));
    // The stored lines are joined back with CR LF and read again, so a malformed fill text throws
    // form_format_error here.
    page.texts = read_fill_text(form.fill_text.join(QStringLiteral("\r\n"))).box_texts;
    return page;
}

QRectF box_text_area(const form_box& box) {
    // The font size is the height of the characters; a line of them sits in the middle of
    // the box with a little room below for descenders.
    const double character = std::abs(box.font_size);
    // The magnitude is taken, so a negative font_size gives the same height. Example: y 1.0, h 0.5
    // and size 0.3 give a top of 1.1 and a height of 0.38.
    return {box.x, box.y + (box.h - character) / 2.0, box.w, character + 0.08};
}

void draw_form_page(QPainter& painter, const form_page& page, QPointF origin_inches) {
    const TForm_info& form = *page.form;
    const double dpi_x = painter.device()->logicalDpiX();
    const double dpi_y = painter.device()->logicalDpiY();
    // The origin is added in inches before scaling. At 300 dpi with origin (1, 0), a box at x 0.5
    // starts at 450 device pixels.
    auto to_device = [&](const QRectF& inches) {
        return QRectF((inches.x() + origin_inches.x()) * dpi_x,
                      (inches.y() + origin_inches.y()) * dpi_y, inches.width() * dpi_x,
                      inches.height() * dpi_y);
    };
    // The outer save and restore give the pen, font and render hints back to the caller.
    painter.save();
    const QRectF sheet = to_device({0.0, 0.0, form.w, form.h});
    // The picture is stretched over the whole w by h sheet, whatever its own pixel size.
    if (page.paper.isNull())
        painter.fillRect(sheet, Qt::white);
    else
        painter.drawImage(sheet, page.paper);

    if (!form.ink_payload.isEmpty()) {
        if (form.payload_is_isf) {
            ink::Ink strokes = ink::stream_to_ink(bytes_span(form.ink_payload));
            ink::move_ink(strokes, origin_inches.x(), origin_inches.y());
            painter.setRenderHint(QPainter::Antialiasing);
            ink::InkRenderer(dpi_x, dpi_y).draw(painter, strokes);
        } else {
            const QImage picture = ink::decode_jpeg(bytes_span(form.ink_payload));
            painter.drawImage(to_device({form.ir_x, form.ir_y, form.ir_w, form.ir_h}),
                              dark_pixels_only(picture));
        }
    }

    painter.setPen(Qt::black);
    for (const form_box* box : form.definition().box_order()) {
        const QString text = page.texts.value(box->number);
        if (text.isEmpty())
            continue;
        const QRectF area = to_device(box_text_area(*box));
        painter.setFont(box_font(*box, std::abs(box->font_size) * dpi_y));
        // The clip has its own save and restore so that it limits only this box's text; anything
        // past the text area is cut off.
        painter.save();
        painter.setClipRect(area);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        painter.restore();
    }
    painter.restore();
}

QMap<int, QString> fitted_box_texts(const TForm_info& form, const QDateTime& now, double dpi) {
    QMap<int, QString> texts = form.box_texts(now);
    for (const form_box* box : form.definition().box_order()) {
        auto text = texts.find(box->number);
        if (text == texts.end())
            continue;
        const QFontMetricsF metrics(box_font(*box, std::abs(box->font_size) * dpi));
        const double width = box->w * dpi;
        // Characters are removed from the end one at a time and measured again. For example, a box
        // 1.25 inches wide at 96 dpi allows 120 pixels of advance.
        while (!text->isEmpty() && metrics.horizontalAdvance(*text) > width)
            text->chop(1);
        // A text cut to nothing is dropped, as box_texts also keeps no empty entries.
        if (text->isEmpty())
            texts.erase(text);
    }
    return texts;
}

page_orientation orientation_for(double w_inches, double h_inches) {
    // A square form counts as landscape: 8.5 by 8.5 gives landscape, and 8.5 by 11 gives portrait.
    return h_inches <= w_inches ? page_orientation::landscape : page_orientation::portrait;
}

bool write_form_pdf(const QString& file_name, const std::vector<form_page>& pages,
                    const QString& title, QString& reason) {
    reason.clear();
    const QString failure = QStringLiteral("Unable to prepare Form.\r\nReason: ");
    // This check runs before the writer is created, so no file is made for an empty list.
    if (pages.empty()) {
        reason = failure + QStringLiteral("There is no page to write.");
        return false;
    }
    try {
        QPdfWriter writer(file_name);
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Quillchart Generated Form"));
        writer.setPageMargins(QMarginsF());
        auto page_size = [](const form_page& page) {
            return QPageSize(QSizeF(page.form->w, page.form->h), QPageSize::Inch, QString(),
                             QPageSize::ExactMatch);
        };
        // The first page's size must be set before begin, which starts that page; later pages set
        // their size before newPage.
        writer.setPageSize(page_size(pages.front()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            reason = failure + QStringLiteral("The file %1 cannot be written.").arg(file_name);
            return false;
        }
        for (std::size_t index = 0; index < pages.size(); ++index) {
            if (index > 0) {
                writer.setPageSize(page_size(pages[index]));
                writer.newPage();
            }
            draw_form_page(painter, pages[index]);
        }
        if (!painter.end()) {
            reason = failure + QStringLiteral("The file %1 cannot be written.").arg(file_name);
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        reason = failure + QString::fromUtf8(error.what());
        QFile::remove(file_name);
        return false;
    }
}

} // namespace quillchart::forms
