/*
 * Tests the Rx page against its PDF output and against the marks lay_out_prescription returns.
 * PDFs are written with write_prescription_pdf into a temporary folder, then read back with
 * pdftotext, pdfinfo and pdftoppm. The page image is rendered at 100 pixels per inch, so a
 * position in inches times 100 is a pixel. dark_pixels counts ink in rectangles given in inches to
 * check margins, the signature and the ink note. Each test first makes sure a QGuiApplication
 * exists on the offscreen platform, because drawing text and pictures needs one.
 */
#include "rx/rx_page_unit.h"
#include "rx_test_support.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// argc and argv are static because QGuiApplication keeps references to them. The platform variable
// must be set before construction. The application is created once and never deleted, so later
// tests reuse it.
void ensure_application() {
    static int argc = 1;
    static char name[] = "test_rx";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

// Waits up to 30 seconds and returns standard output only. A tool that is missing or times out
// gives empty text.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct pdf_page {
    QString text;
    QString info;
    QImage image; // at 100 pixels per inch
};

// Writes with default options. pdftoppm with -singlefile names its output page.png, with no
// page-number suffix.
pdf_page written_pdf(const TPrescription& rx, const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("rx.pdf"));
    QString reason;
    EXPECT_TRUE(write_prescription_pdf(rx, file, {}, reason)) << reason.toStdString();
    pdf_page page;
    page.text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    page.info = run(QStringLiteral("pdfinfo"), {file});
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), file, dir.filePath(QStringLiteral("page"))});
    page.image = QImage(dir.filePath(QStringLiteral("page.png")));
    return page;
}

// Dark pixels in a rectangle given in inches.
int dark_pixels(const QImage& image, double left, double top, double right, double bottom) {
    int count = 0;
    for (int y = int(top * 100); y < int(bottom * 100) && y < image.height(); ++y)
        for (int x = int(left * 100); x < int(right * 100) && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ++count;
    return count;
}

} // namespace

// The PDF holds every part of the page, on a page of the configured size, with nothing dark
// outside the margins.
TEST(RxPagePdf, HoldsEveryPartInsideThePage) {
    ensure_application();
    TPrescription rx = sample_prescription();
    rx.signature = ink_payload(1.2, 0.4);
    rx.render_pictures(true);
    QTemporaryDir dir;
    const pdf_page page = written_pdf(rx, dir);

    // 297 x 396 points is 4.125 x 5.5 inches at 72 points per inch. At 100 pixels per inch that
    // becomes 413 x 550 pixels, 412.5 rounded up.
    EXPECT_TRUE(page.info.contains(QStringLiteral("297 x 396 pts"))) << page.info.toStdString();
    EXPECT_TRUE(page.info.contains(QStringLiteral("Quillchart Rx."))) << page.info.toStdString();
    // Ligature glyphs ("fi", "ffi") come back as their compatibility characters.
    const QString text = page.text.normalized(QString::NormalizationForm_KC).simplified();
    for (const char* expected :
         {"Dr. Ann Smith", "12 Harbour Street", "Halifax NS B3H 1A1",
          "Telephone: (902) 555-0142 \u00B7 Fax: (902) 555-0143", "FOR: Maria Lopez",
          "DOB:", "ADDRESS: 44 Elm Road APT 3 Dartmouth NS", "DATE: Mar 05, 2026",
          "Rx:", "AMOXORA 500 CAPSULE", "DIN: 02400004", "Take with food; finish the course.",
          "[1 TID]", "[7 days] [Sufficient quantity]", "[no refills]", "Do not Substitute.",
          "Printed with Quillchart. CADUCEUS WATERMARKED"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" ext"))) << "an empty extension is not printed";

    const QImage& image = page.image;
    ASSERT_EQ(image.width(), 413);
    ASSERT_EQ(image.height(), 550);
    const double outside_tolerance = 0.02;
    // Printable area is from 0.25 inch to 4.0 inches across and from 0.25 to 5.4 inches down. The
    // tolerance of 0.02 inch is 2 pixels.
    EXPECT_EQ(dark_pixels(image, 0, 0, 0.25 - outside_tolerance, 5.5), 0) << "left margin";
    EXPECT_EQ(dark_pixels(image, 4.0 + outside_tolerance, 0, 4.125, 5.5), 0) << "right margin";
    EXPECT_EQ(dark_pixels(image, 0, 0, 4.125, 0.25 - outside_tolerance), 0) << "top margin";
    EXPECT_EQ(dark_pixels(image, 0, 5.4 + outside_tolerance, 4.125, 5.5), 0) << "bottom margin";
    // The signature sits on the bottom margin, its right edge on the printable right edge.
    EXPECT_GT(dark_pixels(image, 2.9, 4.95, 4.0, 5.38), 40);
    // With the signature cleared and the pictures rendered again, the same rectangle holds no ink,
    // so the ink seen above is the signature.
    rx.signature.clear();
    rx.render_pictures(true);
    QTemporaryDir unsigned_dir;
    EXPECT_EQ(dark_pixels(written_pdf(rx, unsigned_dir).image, 2.9, 4.95, 4.0, 5.38), 0);
}

TEST(RxPagePdf, InkNoteIsDrawnBelowTheDrugLines) {
    ensure_application();
    TPrescription rx = sample_prescription();
    rx.notes_ink = true;
    rx.notes_text.clear();
    rx.notes_image = ink_payload(3.0, 0.8);
    rx.render_pictures(true);
    QTemporaryDir dir;
    const pdf_page page = written_pdf(rx, dir);
    // Drug lines end near 1.6 inches; the note lies below them, above the directions.
    EXPECT_GT(dark_pixels(page.image, 0.3, 1.75, 3.5, 2.6), 100);
    // An ink note replaces the typed note, so its text is absent.
    EXPECT_FALSE(page.text.contains(QStringLiteral("Take with food")));
}

TEST(RxPageLayout, PlacesAndShortensAsConfigured) {
    ensure_application();
    TPrescription rx = sample_prescription();
    rx.signature = ink_payload(1.2, 0.4);
    rx.render_pictures(true);
    // The preview image is then painted over again by each lay_out_prescription call; only the
    // returned marks are checked.
    QImage image = render_prescription(rx, 100);
    QPainter painter(&image);
    rx_page_marks marks = lay_out_prescription(painter, rx);
    EXPECT_DOUBLE_EQ(marks.directions_top, 4.4);
    EXPECT_DOUBLE_EQ(marks.footer_line, 5.4);
    EXPECT_DOUBLE_EQ(marks.signature_base, 5.4)
        << "without the DEA line the signature ends on the margin";
    EXPECT_TRUE(marks.watermark);

    rx.include_dea_no = true;
    rx.dea_no = QStringLiteral("AB1234563");
    marks = lay_out_prescription(painter, rx);
    // The DEA line lifts the signature's base by 0.15 inch, from 5.4 to 5.25.
    EXPECT_DOUBLE_EQ(marks.signature_base, 5.25);

    const QString long_name = QStringLiteral(
        "Maximiliana Wilhelmina Theodora Alexandrina Featherstonehaugh-Cholmondeley");
    rx.patient_name = long_name;
    marks = lay_out_prescription(painter, rx);
    // The shortened line is a prefix of "FOR: " + the name.
    EXPECT_TRUE((QStringLiteral("FOR: ") + long_name).startsWith(marks.patient_line));
    EXPECT_LT(marks.patient_line.size(), long_name.size());
    rx.patient_dob = QDateTime();
    marks = lay_out_prescription(painter, rx);
    EXPECT_EQ(marks.patient_line, QStringLiteral("FOR: ") + long_name)
        << "without a date of birth the name is whole";

    // A note kept as a picture suppresses the watermark.
    rx.notes_ink = true;
    // The note becomes a JPEG picture, so render_pictures(false) leaves notes_are_ink false.
    rx.notes_image = ink::byte_array_of(
        ink::bitmap_to_jpeg(ink::ink_to_bitmap(ink::bytes_of(ink_payload(2, 0.5)))));
    rx.render_pictures(false);
    ASSERT_FALSE(rx.notes_are_ink);
    marks = lay_out_prescription(painter, rx);
    EXPECT_FALSE(marks.watermark);
    // Ends painting before the image the painter draws on is destroyed.
    painter.end();
}

TEST(RxPageLayout, BoldTextOnlyWhereAsked) {
    ensure_application();
    const TPrescription rx = sample_prescription();
    auto darkness = [](const QImage& image) { return dark_pixels(image, 0, 0, 4.125, 5.5); };
    // Options {is_copy false, bold_text true} must give more than 10% more dark pixels. In integer
    // arithmetic, 1000 regular dark pixels require more than 1100 bold ones.
    EXPECT_GT(darkness(render_prescription(rx, 100, {false, true})),
              darkness(render_prescription(rx, 100, {false, false})) * 11 / 10);
}
