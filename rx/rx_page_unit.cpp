/*
 * Draws a prescription onto any QPainter in a fixed logical unit of 1/1200 inch, so one layout
 * serves images, PDF files and paged printer devices alike. lay_out_prescription scales the
 * painter from the device's logical DPI to that unit, then works top to bottom in inches through
 * page_writer: doctor block, patient block, drug and note lines, signature, directions and footer.
 * It returns marks recording where key pieces landed and whether the watermark was drawn.
 * render_prescription and write_prescription_pdf only build a device whose DPI makes that scaling
 * come out right, then call the layout. wrap_to_width and rx_pdf_file_name are standalone text
 * helpers.
 */
#include "rx/rx_page_unit.h"

#include "ink/ink_functions_unit.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <QtMath>

namespace quillchart {

namespace {

// The layout's logical unit: 1/1200 inch, fine enough for text metrics and ink.
constexpr double units_per_inch = 1200.0;
// Ink-space values such as signature_right are divided by this to give inches.
constexpr double himetric_per_inch = 2540.0;

double u(double inches) {
    return inches * units_per_inch;
}

QFont page_font(double points, bool bold, bool italic = false) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // Pixel size is set in layout units, so 10 points gives 10 * 1200 / 72 = 166.7, rounded to 167
    // units; qMax keeps tiny sizes from reaching zero.
    font.setPixelSize(qMax(1, qRound(points * units_per_inch / 72.0)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

enum class anchor { left, right, centre };

// Keeps the current font beside the painter so widths can be measured in inches and text placed by
// its top edge rather than its baseline.
class page_writer {
public:
    page_writer(QPainter& painter, bool bold_text) : painter_(painter), bold_text_(bold_text) {}

    // Regular text of the given size; bold when the options ask for bold text.
    void regular(double points) { set(page_font(points, bold_text_)); }
    void set(const QFont& font) {
        font_ = font;
        painter_.setFont(font);
    }

    double width(const QString& text) const {
        // The font's pixel size is in layout units, so the advance is in units too; dividing
        // converts it back to inches.
        return QFontMetricsF(font_).horizontalAdvance(text) / units_per_inch;
    }

    // Text whose top is at y (inches); x is its left edge, right edge or centre.
    void text(double x, double y, const QString& text, anchor where = anchor::left) {
        double left = x;
        if (where == anchor::right)
            left = x - width(text);
        else if (where == anchor::centre)
            left = x - width(text) / 2;
        // drawText takes a baseline point, so adding the ascent puts the top of the text at y.
        painter_.drawText(QPointF(u(left), u(y) + QFontMetricsF(font_).ascent()), text);
    }

    void line(double x1, double x2, double y) {
        painter_.drawLine(QPointF(u(x1), u(y)), QPointF(u(x2), u(y)));
    }

    // The text cut one character at a time from its end until it ends left of `limit`.
    QString fitted(QString text, double left, double limit) const {
        // Stops at an empty string, so a limit left of `left` yields "" rather than looping
        // forever.
        while (!text.isEmpty() && left + width(text) > limit)
            text.chop(1);
        return text;
    }

private:
    QPainter& painter_;
    bool bold_text_;
    QFont font_;
};

// A light caduceus of 1.51 by 1.21 inches centred on (cx, cy): a staff, two snakes winding
// around it and a pair of wings.
void draw_watermark(QPainter& painter, double cx, double cy) {
    // save and restore keep the translation, pen and brushes from leaking into the rest of the
    // page.
    painter.save();
    painter.translate(u(cx), u(cy));
    const double w = u(1.51) / 2;
    const double h = u(1.21) / 2;
    const QColor light(0xE4, 0xE4, 0xE4);
    QPen pen(light, u(0.03), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(0, -h), QPointF(0, h));
    painter.setBrush(light);
    painter.drawEllipse(QPointF(0, -h), u(0.06), u(0.06));
    painter.setBrush(Qt::NoBrush);
    // One pass per side mirrors the snake and wing about the staff.
    for (const double side : {-1.0, 1.0}) {
        QPainterPath snake;
        const double top = -h * 0.55;
        snake.moveTo(0, h * 0.95);
        const int steps = 48;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const double y = h * 0.95 + (top - h * 0.95) * t;
            // sin(t*3π) gives three half-waves from bottom to top, each side 0.22 of the
            // half-width wide at the base and narrowing to 70% of that at the top.
            const double x = side * w * 0.22 * qSin(t * 3 * M_PI) * (1.0 - 0.3 * t);
            snake.lineTo(x, y);
        }
        painter.drawPath(snake);
        QPainterPath wing;
        wing.moveTo(0, -h * 0.62);
        wing.cubicTo(side * w * 0.35, -h * 1.0, side * w * 0.85, -h * 0.95, side * w, -h * 0.7);
        wing.cubicTo(side * w * 0.7, -h * 0.62, side * w * 0.45, -h * 0.5, 0, -h * 0.42);
        painter.drawPath(wing);
    }
    painter.restore();
}

// Ink drawn through the renderer at the layout's unit, its ink-space origin placed at (x, y)
// inches.
void draw_ink(QPainter& painter, const QByteArray& payload, double x, double y) {
    const ink::Ink ink = ink::stream_to_ink(ink::bytes_of(payload));
    painter.save();
    painter.translate(u(x), u(y));
    // Renderer resolution matches the layout unit, so ink lands at true size under the painter's
    // scale.
    ink::InkRenderer(units_per_inch, units_per_inch).draw(painter, ink);
    painter.restore();
}

void draw_picture(QPainter& painter, const QImage& picture, double x, double y) {
    // The picture's pixel size is divided by ink::picture_dpi to get its printed size in inches.
    const double width = picture.width() / ink::picture_dpi;
    const double height = picture.height() / ink::picture_dpi;
    painter.drawImage(QRectF(u(x), u(y), u(width), u(height)), picture);
}

} // namespace

QPageSize rx_page_size(const rx_page_geometry& page) {
    // ExactMatch stops Qt from swapping in the nearest standard paper size.
    return QPageSize(QSizeF(page.page_width, page.page_height), QPageSize::Inch,
                     QStringLiteral("Prescription"), QPageSize::ExactMatch);
}

rx_page_marks lay_out_prescription(QPainter& painter, const TPrescription& rx,
                                   const rx_page_options& options) {
    rx_page_marks marks;
    const rx_page_geometry& page = rx.page;
    const double left = page.margin_left;
    const double right = page.printable_right();
    // Centre of the printable area; with the default geometry it is (0.25 + 4.0) / 2 = 2.125
    // inches.
    const double centre_x = (page.margin_left + page.page_width - page.margin_right) / 2;
    const double centre_y = (page.margin_top + page.page_height - page.margin_bottom) / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPaintDevice* device = painter.device();
    // After this one unit is 1/1200 inch on any device: a 300 dpi image gives 0.25 device pixels
    // per unit, and a 1200 dpi PDF gives exactly 1.
    painter.scale(device->logicalDpiX() / units_per_inch, device->logicalDpiY() / units_per_inch);
    painter.setBrush(Qt::NoBrush);
    page_writer out(painter, options.bold_text);

    // A note kept as a picture cannot carry the watermark behind it.
    const bool note_is_picture = rx.notes_ink && !rx.notes_image.isEmpty() && !rx.notes_are_ink;
    marks.watermark = !note_is_picture;
    // The watermark is drawn before anything else so all later text and ink paint over it.
    if (marks.watermark)
        draw_watermark(painter, centre_x, centre_y);

    // The grey "Copy" label is drawn before the pen is reset to black below.
    if (options.is_copy) {
        painter.setPen(QColor(0xC3, 0xC3, 0xC3));
        out.set(page_font(28, true));
        out.text(left, 0.2, QStringLiteral("Copy"));
    }
    // A line width of 0.01 inch, given in layout units.
    painter.setPen(QPen(Qt::black, u(0.01)));

    double y = page.margin_top;
    if (rx.show_doctor_info) {
        out.set(page_font(12, true));
        out.text(centre_x, y, QStringLiteral("Dr. ") + rx.doctor_name, anchor::centre);
        y += 0.18;
        out.regular(10);
        if (!rx.doctor_address.isEmpty()) {
            out.text(centre_x, y, rx.doctor_address.value(0), anchor::centre);
            y += 0.16;
        }
        // The second address line is underlined, then the font goes back to regular so the phone
        // line is not underlined.
        if (rx.doctor_address.size() > 1) {
            QFont underlined = page_font(10, options.bold_text);
            underlined.setUnderline(true);
            out.set(underlined);
            out.text(centre_x, y, rx.doctor_address.value(1), anchor::centre);
            out.regular(10);
            y += 0.16;
        }
        QString phone = QStringLiteral("Telephone: ") + printed_phone(rx.doctor_phone);
        if (!rx.doctor_fax.isEmpty())
            phone += QStringLiteral(" \u00B7 Fax: ") + rx.doctor_fax;
        out.text(centre_x, y, phone, anchor::centre);
    }

    out.regular(10);
    // The rule sits at a fixed 0.68 inch below the top margin whether or not the doctor block is
    // shown, so the patient block never moves.
    y = page.margin_top + 0.68;
    out.line(left, right, y);

    out.regular(9);
    y = page.margin_top + 0.69;
    const QString for_text = QStringLiteral("FOR: ") + rx.patient_name;
    if (rx.patient_dob.isValid()) {
        const QString dob = QStringLiteral("DOB:") +
                            QLocale().toString(rx.patient_dob.date(), QLocale::ShortFormat);
        out.text(right, y, dob, anchor::right);
        // The name is cut so it ends where the right-aligned DOB begins; marks.patient_line keeps
        // the text that was actually printed.
        marks.patient_line = out.fitted(for_text, left, right - out.width(dob));
    } else {
        marks.patient_line = for_text;
    }
    out.text(left, y, marks.patient_line);
    y += 0.16;
    QString address = QStringLiteral("ADDRESS:");
    for (const QString& line : rx.patient_address)
        address += QLatin1Char(' ') + line;
    out.text(left, y, out.fitted(address, left, right));
    y += 0.16;
    out.line(left, right, y);
    y += 0.01;
    // The Rx date always uses English month abbreviations, while the DOB follows the system
    // locale's short format.
    out.text(
        right, y,
        QStringLiteral("DATE: ") +
            QLocale(QLocale::English).toString(rx.rx_date.date(), QStringLiteral("MMM dd, yyyy")),
        anchor::right);
    y += 0.125;

    out.set(page_font(14, true, true));
    out.text(left, y, QStringLiteral("Rx:"));
    y += 0.19;
    out.regular(10);
    // Blank drug and note lines are skipped without advancing y, so they leave no gaps.
    if (rx.include_drug_information)
        for (const QString& line : rx.drug_information)
            if (!line.trimmed().isEmpty()) {
                out.text(left, y, line);
                y += 0.16;
            }
    // y is not advanced past an ink or picture note; nothing below depends on it until the
    // directions reset y.
    if (rx.notes_ink) {
        y += 0.05;
        if (!rx.notes_image.isEmpty()) {
            if (rx.notes_are_ink)
                draw_ink(painter, rx.notes_image, left, y);
            else
                draw_picture(painter, rx.notes_picture, left, y);
        }
    } else {
        for (const QString& line : rx.notes_text)
            if (!line.trimmed().isEmpty()) {
                out.text(left, y, line);
                y += 0.16;
            }
    }

    double signature_base = 0;
    if (rx.include_dea_no) {
        out.regular(8);
        // With a physician number the signature rests 0.15 inch above the footer rule, on that
        // line's top.
        signature_base = page.page_height - (page.margin_bottom + 0.15);
        out.text(right, signature_base, QStringLiteral("Phys #: ") + rx.dea_no, anchor::right);
    }
    if (!rx.signature.isEmpty()) {
        // Without the number, signature_base stays 0 and the signature rests on the footer rule
        // itself.
        const double base =
            signature_base > 0 ? signature_base : page.page_height - page.margin_bottom;
        marks.signature_base = base;
        // Ink is shifted so its ink-space point (signature_right, signature_lower_edge) lands on
        // (right, base); for example, signature_right 5080 starts the ink origin 2 inches left of
        // the printable right edge.
        if (rx.signature_is_ink)
            draw_ink(painter, rx.signature, right - rx.signature_right / himetric_per_inch,
                     base - rx.signature_lower_edge / himetric_per_inch);
        else if (!rx.signature_picture.isNull())
            draw_picture(painter, rx.signature_picture,
                         right - rx.signature_picture.width() / ink::picture_dpi,
                         base - rx.signature_picture.height() / ink::picture_dpi);
    }

    out.regular(10);
    // Directions start 1 inch above the bottom margin: 5.5 - 1 - 0.1 = 4.4 inches on the default
    // page.
    y = page.page_height - 1 - page.margin_bottom;
    marks.directions_top = y;
    for (const QString& line : direction_lines(rx)) {
        out.text(left, y, line);
        y += 0.16;
    }

    marks.footer_line = page.page_height - page.margin_bottom;
    out.line(left, right, marks.footer_line);
    out.set(page_font(6, true));
    // The footer text sits 0.13 inch above the footer rule and names the watermark only when it
    // was drawn.
    out.text(left, marks.footer_line - 0.13,
             marks.watermark ? QStringLiteral("Printed with Quillchart. CADUCEUS WATERMARKED")
                             : QStringLiteral("Printed with Quillchart."));
    // Restoring the painter removes the unit scale, leaving it as the caller passed it in.
    painter.restore();
    return marks;
}

QImage render_prescription(const TPrescription& rx, double dpi, const rx_page_options& options) {
    // Sizes are rounded up, so at 96 dpi the default page is 396 by 528 pixels.
    QImage image(qCeil(rx.page.page_width * dpi), qCeil(rx.page.page_height * dpi),
                 QImage::Format_RGB32);
    // QImage derives its logical DPI from dots per metre, so 96 dpi is stored as 3780 and
    // lay_out_prescription scales to match.
    const int dots_per_meter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dots_per_meter);
    image.setDotsPerMeterY(dots_per_meter);
    // A new Format_RGB32 image holds undefined pixels, so it is filled white first.
    image.fill(Qt::white);
    QPainter painter(&image);
    lay_out_prescription(painter, rx, options);
    return image;
}

void prepare_rx_device(QPagedPaintDevice& device, const rx_page_geometry& page) {
    device.setPageSize(rx_page_size(page));
    device.setPageOrientation(page.page_width > page.page_height ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait);
    // Zero device margins leave all margins to rx_page_geometry, which the layout applies itself.
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

bool write_prescription_pdf(const TPrescription& rx, const QString& file_name,
                            const rx_page_options& options, QString& reason) {
    reason.clear();
    QPdfWriter writer(file_name);
    // At 1200 dpi the layout's scale factor is 1, so one PDF unit is one layout unit.
    writer.setResolution(int(units_per_inch));
    writer.setTitle(options.is_copy ? QStringLiteral("Quillchart. Copy of Rx.")
                                    : QStringLiteral("Quillchart Rx."));
    writer.setCreator(QStringLiteral("Quillchart"));
    writer.setPageLayout(QPageLayout(rx_page_size(rx.page), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Inch));
    QPainter painter;
    if (!painter.begin(&writer)) {
        reason = QStringLiteral("Error saving Doc.\r\nCannot write %1.").arg(file_name);
        return false;
    }
    try {
        lay_out_prescription(painter, rx, options);
    } catch (const std::exception& error) {
        // The painter is ended before returning, so the writer is not left with an open painter.
        painter.end();
        reason = QStringLiteral("Error saving Doc.\r\n") + QString::fromUtf8(error.what());
        return false;
    }
    // end() can still fail when the file cannot be written out, so its result is checked too.
    if (!painter.end()) {
        reason = QStringLiteral("Error saving Doc.\r\nCannot write %1.").arg(file_name);
        return false;
    }
    return true;
}

QStringList wrap_to_width(const QStringList& lines, double width_inches, double dpi) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    // The width is in pixels of the 13-pixel font; for example, 3.75 inches at 96 dpi gives 360.
    const double width = qRound(width_inches * dpi);
    QStringList wrapped;
    for (const QString& line : lines) {
        QTextLayout layout(line, font);
        QTextOption option;
        // Words longer than the width are broken mid-word rather than overflowing.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine text_line = layout.createLine(); text_line.isValid();
             text_line = layout.createLine()) {
            text_line.setLineWidth(width);
            // Each wrapped piece is cut from the source line by its start and length, then trimmed
            // of the spaces left at break points.
            wrapped << line.mid(text_line.textStart(), text_line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return wrapped;
}

QString rx_pdf_file_name(const QString& name_part, const QDateTime& rx_date) {
    // The date is written year-month-day so file names sort by date.
    return QStringLiteral("Prescription_") + name_part + QLatin1Char('_') +
           rx_date.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".PDF");
}

} // namespace quillchart
