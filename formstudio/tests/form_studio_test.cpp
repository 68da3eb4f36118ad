// The designer's window on the offscreen platform: page images, boxes, project files.
#include "common/messages_unit.h"
#include "formstudio/Form_form_size_unit.h"
#include "formstudio/Form_forms_unit.h"
#include "ink/ink_jpeg.h"
#include "studio_test_support.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace quillchart;
using namespace quillchart::formstudio;
using namespace quillchart::formstudio::test;

namespace {

// Builds a white JPEG of the given pixel size and copies the encoder's bytes into a QByteArray
// through data() and size().
QByteArray jpeg_of(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const auto bytes = ink::encode_jpeg(image);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The JFIF header right after the start marker: "JFIF" 0x00 at byte 6, density at 14.
QByteArray with_density(QByteArray jpeg, int density) {
    // In the JFIF layout, byte 13 is the density unit (1 means dots per inch) and bytes 14–15 hold
    // the horizontal density, high byte first. For example, 300 is written as 0x01, 0x2C.
    jpeg[13] = 1;
    jpeg[14] = char(density >> 8);
    jpeg[15] = char(density & 0xFF);
    return jpeg;
}

// A two-page Letter PDF; page 2 has a black 2 x 1 inch block at (1, 2) inches.
void write_two_page_pdf(const QString& file_name) {
    // At 72 units per inch the painter works in points, so (72, 144, 144, 72) is 1 inch in, 2
    // inches down, 2 inches wide and 1 inch high. The painter is declared after the writer, so it
    // is destroyed first and ends painting before the writer closes the file.
    QPdfWriter writer(file_name);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawText(QPointF(72, 72), QStringLiteral("first page"));
    writer.newPage();
    painter.fillRect(QRectF(72, 144, 144, 72), Qt::black);
}

// A one-page Letter consent form as a clinic would print it.
void write_consent_pdf(const QString& file_name) {
    // The page is 612 points wide (8.5 inches). The four captions sit at y = 150, 190, 230 and
    // 270, each with a rule 4 points below it from x 180 to 540; a later test places boxes over
    // exactly these rules.
    QPdfWriter writer(file_name);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20, QFont::Bold));
    painter.drawText(QRectF(0, 50, 612, 40), Qt::AlignCenter,
                     QStringLiteral("Consent to Treatment"));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    const char* lines[] = {"Patient name:", "Date of birth:", "Address:", "Date:"};
    for (int i = 0; i < 4; ++i) {
        const double y = 150 + i * 40;
        painter.drawText(QPointF(72, y), QString::fromLatin1(lines[i]));
        painter.drawLine(QPointF(180, y + 4), QPointF(540, y + 4));
    }
    painter.drawText(QRectF(72, 330, 468, 120), Qt::TextWordWrap,
                     QStringLiteral("I consent to the examination and treatment proposed by my "
                                    "doctor. The nature, purpose and risks of the treatment have "
                                    "been explained to me and my questions have been answered."));
    painter.drawText(QPointF(72, 560), QStringLiteral("Signature:"));
    painter.drawLine(QPointF(150, 564), QPointF(400, 564));
}

} // namespace

class FormStudio : public QObject {
    Q_OBJECT

private slots:
    void density_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("density");
        const QByteArray jpeg = jpeg_of(20, 20);
        // Confirms that this encoder writes the JFIF identifier at byte 6, so the fixed offsets
        // that with_density uses land on the unit and density bytes.
        QVERIFY(jpeg.mid(6, 5) == QByteArray("JFIF\0", 5));
        QTest::newRow("200 dpi") << with_density(jpeg, 200) << 200;
        QTest::newRow("300 dpi, high byte") << with_density(jpeg, 300) << 300;
        // A density of 0 or 1 is not taken as given; scanned_picture_density falls back to 96.
        QTest::newRow("density 0") << with_density(jpeg, 0) << 96;
        QTest::newRow("density 1") << with_density(jpeg, 1) << 96;
        QTest::newRow("no JFIF header") << QByteArray("\xFF\xD8\xFF\xE1\x00\x10"
                                                      "Exif",
                                                      10)
                                        << 96;
        // Twelve bytes end before the density field, so the header cannot be read and 96 is
        // returned.
        QTest::newRow("header cut short")
            << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01", 12) << 96;
        QTest::newRow("empty") << QByteArray() << 96;
    }
    void density() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, density);
        QCOMPARE(scanned_picture_density(bytes), density);
    }

    // A 1700 × 2200 picture at 200 dpi gives 1700 / 200 = 8.5 by 2200 / 200 = 11 inches. The page
    // widget is those inches times the window's pixels per inch, rounded. A missing file reports a
    // reason and leaves the size as it was.
    void a_page_image_gives_the_form_its_size_in_inches() {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("page.jpg"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(with_density(jpeg_of(1700, 2200), 200));
        file.close();

        // No connection is given; every check in this class works without a database.
        TForm_studio window(nullptr);
        QString reason;
        QVERIFY2(window.load_scanned_form(name, reason), qPrintable(reason));
        QCOMPARE(window.form_width(), 8.5);
        QCOMPARE(window.form_height(), 11.0);
        const double ppi = window.pixels_per_inch();
        QCOMPARE(page_of(window)->size(), QSize(qRound(8.5 * ppi), qRound(11.0 * ppi)));

        QVERIFY(!window.load_scanned_form(folder.filePath(QStringLiteral("missing.jpg")), reason));
        QCOMPARE(reason, QStringLiteral("File not found."));
        QCOMPARE(window.form_width(), 8.5);
    }

    void drawing_moving_and_sizing_boxes() {
        TForm_studio window(nullptr);
        window.set_form_size(5.0, 5.0);
        QWidget* page = page_of(window);

        // A click without a drag gives the smallest box, and the tool returns to the pointer.
        trigger(window, QStringLiteral("Box"));
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(30, 40));
        TShape_smart* clicked = window.box(1);
        QVERIFY(clicked);
        QCOMPARE(clicked->geometry(), QRect(30, 40, 15, 15));
        QCOMPARE(window.box_label(1)->geometry(), clicked->geometry());
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 200));
        QCOMPARE(window.boxes().size(), std::size_t(1));

        // Dragged up and left past the origin, it stops at the page's corner, label with it.
        QTest::mousePress(clicked, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(clicked, QPoint(-100, -100));
        QTest::mouseRelease(clicked, Qt::LeftButton, {}, QPoint(-100, -100));
        QCOMPARE(clicked->geometry(), QRect(0, 0, 15, 15));
        QCOMPARE(window.box_label(1)->geometry(), clicked->geometry());

        // Its bottom-right corner sizes it, never below 10 pixels.
        QTest::mousePress(clicked, Qt::LeftButton, {}, QPoint(13, 13));
        QTest::mouseMove(clicked, QPoint(63, 33));
        QCOMPARE(clicked->geometry(), QRect(0, 0, 65, 35));
        QTest::mouseMove(clicked, QPoint(-60, -60));
        QTest::mouseRelease(clicked, Qt::LeftButton, {}, QPoint(-60, -60));
        QCOMPARE(clicked->geometry().size(), QSize(10, 10));

        // Numbers are the lowest free ones; a deleted box frees its number and its label.
        QCOMPARE(window.add_box(QRect(5, 5, 20, 20))->number(), 2);
        window.delete_box(clicked);
        QVERIFY(!window.box_label(1));
        QCOMPARE(window.add_box(QRect(5, 5, 20, 20))->objectName(), QStringLiteral("form_shape_1"));
    }

    // Each row is traced from QRect(50, 60, 40, 30), whose right and bottom edges are at 90. For
    // top-left with (-80, -90), the left would be -30 and the top -30; both are held at 0 while
    // right and bottom stay at 90, giving 90 × 90. For top-left with (+100, +100), left and top
    // would pass the far edges, so they stop 10 short of them at 80. Side handles ignore the other
    // axis of the delta.
    void resizing_by_handle_data() {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("bounds");
        // The box is QRect(50, 60, 40, 30) before the drag.
        QTest::newRow("top-left grows")
            << int(box_handle::top_left) << QPoint(-10, -5) << QRect(40, 55, 50, 35);
        QTest::newRow("top-left held at the origin")
            << int(box_handle::top_left) << QPoint(-80, -90) << QRect(0, 0, 90, 90);
        QTest::newRow("top-left past the far sides keeps 10 pixels")
            << int(box_handle::top_left) << QPoint(100, 100) << QRect(80, 80, 10, 10);
        QTest::newRow("top moves only the top")
            << int(box_handle::top) << QPoint(33, 10) << QRect(50, 70, 40, 20);
        QTest::newRow("top-right")
            << int(box_handle::top_right) << QPoint(20, 10) << QRect(50, 70, 60, 20);
        QTest::newRow("right shrinks to 10")
            << int(box_handle::right) << QPoint(-100, 7) << QRect(50, 60, 10, 30);
        QTest::newRow("bottom-right")
            << int(box_handle::bottom_right) << QPoint(5, 6) << QRect(50, 60, 45, 36);
        QTest::newRow("bottom") << int(box_handle::bottom) << QPoint(9, -25)
                                << QRect(50, 60, 40, 10);
        QTest::newRow("bottom-left")
            << int(box_handle::bottom_left) << QPoint(-5, 5) << QRect(45, 60, 45, 35);
        QTest::newRow("left moves only the left")
            << int(box_handle::left) << QPoint(10, 40) << QRect(60, 60, 30, 30);
    }
    // resized_box is called directly, with no window, so the clamping rules are tested on their
    // own.
    void resizing_by_handle() {
        QFETCH(int, handle);
        QFETCH(QPoint, delta);
        QFETCH(QRect, bounds);
        QCOMPARE(resized_box(QRect(50, 60, 40, 30), box_handle(handle), delta), bounds);
    }

    void the_selected_box_has_eight_handles_that_resize_it() {
        TForm_studio window(nullptr);
        window.set_form_size(5.0, 5.0);
        TShape_smart* shape = window.add_box(QRect(100, 100, 60, 40));
        // For box (100, 100, 60, 40) the handles are 6 × 6 and listed clockwise from top-left.
        // Left and top handles end at the box edge (94 = 100 - 6), right and bottom handles start
        // at it (160, 140), and middle handles are centred: 127 = 100 + 30 - 3.
        const QRect expected[] = {{94, 94, 6, 6},   {127, 94, 6, 6},  {160, 94, 6, 6},
                                  {160, 117, 6, 6}, {160, 140, 6, 6}, {127, 140, 6, 6},
                                  {94, 140, 6, 6},  {94, 117, 6, 6}};
        for (int kind = 0; kind < 8; ++kind) {
            QVERIFY(window.handle(box_handle(kind))->isVisibleTo(&window));
            QCOMPARE(window.handle(box_handle(kind))->geometry(), expected[kind]);
        }
        // Dragging the top-left handle with the mouse moves the box's top-left corner; the
        // handles follow.
        TBox_handle* corner = window.handle(box_handle::top_left);
        // Moving from (3, 3) to (-17, -7) is a delta of (-20, -10). The box becomes (80, 90, 80,
        // 50), and its top-left handle moves to (80 - 6, 90 - 6) = (74, 84).
        QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(corner, QPoint(-17, -7));
        QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(-17, -7));
        QCOMPARE(shape->geometry(), QRect(80, 90, 80, 50));
        QCOMPARE(window.box_label(1)->geometry(), shape->geometry());
        QCOMPARE(window.handle(box_handle::top_left)->pos(), QPoint(74, 84));
        QCOMPARE(window.SpinEdit_w->value(), 80);
        QVERIFY(window.changed());

        // At the page's corner the handles stay on the page.
        window.set_box_bounds(shape, QRect(0, 0, 30, 30));
        QCOMPARE(window.handle(box_handle::top_left)->pos(), QPoint(0, 0));
        window.select_box(nullptr);
        QVERIFY(!window.handle(box_handle::bottom_right)->isVisibleTo(&window));
    }

    // The last box added is the one selected, so the combo shows form_shape_2. Calling the combo's
    // activated signal with 0 selects the first box, as a user's choice in the list would.
    void box_names_and_fonts() {
        TForm_studio window(nullptr);
        window.set_form_size(5.0, 5.0);
        TShape_smart* first = window.add_box(QRect(10, 10, 40, 20));
        window.add_box(QRect(100, 100, 60, 30));
        QCOMPARE(window.ComboBox_box_name->count(), 2);
        QCOMPARE(window.ComboBox_box_name->currentText(), QStringLiteral("form_shape_2"));
        window.ComboBox_box_name->activated(0);
        QCOMPARE(window.selected_box(), first);
        QCOMPARE(window.ComboBox_box_name->currentText(), QStringLiteral("form_shape_1"));

        // The properties' Font sets the selected box's font; Options/Font the font of the boxes
        // drawn from then on. Both travel with the design.
        window.font_chooser = [](QFont& font) {
            font = QFont(QStringLiteral("DejaVu Serif"), 18);
            font.setItalic(true);
            return true;
        };
        window.Button_font->click();
        QCOMPARE(window.box_label(1)->font().pointSize(), 18);
        QVERIFY(window.box_label(2)->font().pointSize() != 18);
        // This chooser only changes the size and the underline of the font it receives. With no
        // box selected, the Font command sets the font for boxes drawn afterwards, so the third
        // box gets 9 points.
        window.font_chooser = [](QFont& font) {
            font.setPointSize(9);
            font.setUnderline(true);
            return true;
        };
        window.select_box(nullptr);
        trigger(window, QStringLiteral("Font"));
        const TShape_smart* third = window.add_box(QRect(200, 10, 40, 20));
        QCOMPARE(window.box_label(third->number())->font().pointSize(), 9);
        const forms::form_definition design = window.design(QStringLiteral("c"));
        // The design stores the 18-point font as -18/72, the point size divided by 72 and negated.
        QCOMPARE(design.boxes[0].font_size, -18.0 / 72.0);
        QVERIFY(design.boxes[0].italic);
        QVERIFY(design.boxes[2].underline && !design.boxes[1].underline);

        // Deleting a box also removes its name from the combo, leaving form_shape_2 first.
        window.delete_box(first);
        QCOMPARE(window.ComboBox_box_name->count(), 2);
        QCOMPARE(window.ComboBox_box_name->itemText(0), QStringLiteral("form_shape_2"));
    }

    // Loads page 2 of a two-page PDF as the page image. The test then checks that cancelling the
    // page choice, asking for a missing page, or loading a damaged file keeps the current picture.
    void a_pdf_page_becomes_the_page_image() {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("referral.pdf"));
        write_two_page_pdf(name);

        TForm_studio window(nullptr);
        int offered = 0;
        // The chooser receives the page count and returns a zero-based index: 1 picks page 2, the
        // page with the block.
        window.pdf_page_chooser = [&](int pages) {
            offered = pages;
            return 1;
        };
        QString reason;
        QVERIFY2(window.load_scanned_form(name, reason), qPrintable(reason));
        QCOMPARE(offered, 2);
        QCOMPARE(window.form_width(), 8.5);
        QCOMPARE(window.form_height(), 11.0);
        const int dpi = TForm_studio::pdf_density;
        QCOMPARE(window.picture().size(), QSize(8.5 * dpi, 11 * dpi));
        // The block of page 2 is where the page has it, in inches.
        QCOMPARE(qGray(window.picture().pixel(2 * dpi, int(2.5 * dpi))), 0);
        QCOMPARE(qGray(window.picture().pixel(dpi / 2, dpi / 2)), 255);
        QCOMPARE(qGray(window.picture().pixel(int(3.2 * dpi), int(2.5 * dpi))), 255);

        // Cancelling the page choice, a missing page and a damaged file change nothing.
        const QImage before = window.picture();
        // Returning -1 cancels the load and leaves the reason empty. Index 2, asked for directly,
        // is refused as page 3.
        window.pdf_page_chooser = [](int) { return -1; };
        QVERIFY(!window.load_scanned_form(name, reason));
        QVERIFY(reason.isEmpty());
        QVERIFY(!window.load_pdf_page(name, 2, reason));
        QCOMPARE(reason, QStringLiteral("The PDF file has no page 3."));
        const QString damaged = folder.filePath(QStringLiteral("damaged.pdf"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%garbage only\n");
        file.close();
        window.pdf_page_chooser = [](int) { return 0; };
        QVERIFY(!window.load_scanned_form(damaged, reason));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(window.picture(), before);
    }

    void a_design_on_a_pdf_page_saves_and_reopens_identical() {
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("consent.pdf"));
        write_consent_pdf(pdf);
        TForm_studio window(nullptr);
        QString reason;
        QVERIFY2(window.load_scanned_form(pdf, reason), qPrintable(reason));
        const double ppi = window.pixels_per_inch();
        const QStringList& labels = forms::field_code_labels();
        // Boxes over the lines of the page: name, date of birth, address, date, signature.
        const struct {
            double y;
            QList<int> codes;
        } lines[] = {{150, {3, 2}}, {190, {27}}, {230, {4, 6, 8}}, {270, {35}}};
        for (const auto& line : lines) {
            // Converts points to pixels as points / 72 × pixels per inch. Each box starts 2 points
            // right of its rule's left end, sits 14 points above the rule, is 356 points wide and
            // a quarter inch tall.
            TShape_smart* shape =
                window.add_box(QRect(qRound(182 / 72.0 * ppi), qRound((line.y - 14) / 72.0 * ppi),
                                     qRound(356 / 72.0 * ppi), qRound(0.25 * ppi)));
            // The codes are indexes into field_code_labels; each box gets the labels for its line
            // in that order.
            for (int code : line.codes)
                shape->field_labels << labels[code];
        }
        TShape_smart* signature = window.add_box(
            QRect(qRound(152 / 72.0 * ppi), qRound(540 / 72.0 * ppi), qRound(3.4 * ppi), 30));
        window.set_box_caption(signature, QStringLiteral("Signed on the tablet"));
        const QString project = folder.filePath(QStringLiteral("consent.fsp"));
        // A project file round trip must give back both the design and the page image pixel for
        // pixel.
        QVERIFY2(window.save_project_to_file(project, reason), qPrintable(reason));

        TForm_studio reopened(nullptr);
        QVERIFY2(reopened.open_project_from_file(project, reason), qPrintable(reason));
        QVERIFY(reopened.design(QStringLiteral("c")) == window.design(QStringLiteral("c")));
        QCOMPARE(reopened.picture(), window.picture());
        QCOMPARE(reopened.form_width(), 8.5);

        // Sizes and labels the reopened window and selects box 3 only to take the screenshot.
        reopened.resize(1280, 860);
        reopened.Label_status->setText(QStringLiteral("User: qc_admin"));
        reopened.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reopened));
        reopened.select_box(reopened.box(3));
        screenshot(reopened, QStringLiteral("studio13-formstudio"));
    }

    // Checks when closing asks a question and what it says. The unsaved-changes warning is added
    // only while the design is changed; a no keeps both the project and the window.
    void closing_asks_first_and_names_unsaved_changes() {
        TRecorded_messages answers;
        TForm_studio window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Nothing open: closing the project asks nothing.
        QVERIFY(window.ask_close_project());
        QVERIFY(answers.asked.isEmpty());

        make_design(window);
        answers.answers = {Answer::no};
        QVERIFY(!window.ask_close_project());
        QCOMPARE(window.boxes().size(), std::size_t(2));
        QCOMPARE(answers.asked.last(),
                 QStringLiteral("The current project has changes that are not saved.\r\n"
                                "Do you want to close the current project?"));

        answers.answers = {Answer::no};
        // Answering no to closing the whole window makes close() return false, and the window
        // stays shown.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(answers.asked.last().endsWith(QStringLiteral("Do you want to close Formstudio?")));
        QVERIFY(answers.asked.last().contains(QStringLiteral("not saved")));

        // Saved, the questions no longer warn; yes closes.
        QTemporaryDir folder;
        QString reason;
        QVERIFY(window.save_project_to_file(folder.filePath(QStringLiteral("a.fsp")), reason));
        answers.answers = {Answer::yes};
        QVERIFY(window.ask_close_project());
        QCOMPARE(answers.asked.last(), QStringLiteral("Do you want to close the current project?"));
        // Answering yes closes the project, which removes every box.
        QVERIFY(window.boxes().empty());
        answers.answers = {Answer::yes};
        QVERIFY(window.close());
        QCOMPARE(answers.asked.last(), QStringLiteral("Do you want to close Formstudio?"));
    }

    // The dialog reports sizes to the window through apply_size. Shown values have two decimals. A
    // non-number, zero, a negative value and 1e9 are refused and leave the window's width at 8.5.
    void the_form_size_window_checks_and_applies_inches() {
        TRecorded_messages answers;
        TForm_studio window(nullptr);
        window.set_form_size(8.5, 11.0);
        TForm_form_size size(window.form_width(), window.form_height());
        size.apply_size = [&](double w, double h) { window.set_form_size(w, h); };
        QCOMPARE(size.Edit_width->text(), QStringLiteral("8.50"));
        QCOMPARE(size.Edit_height->text(), QStringLiteral("11.00"));

        const std::pair<QString, QString> refused[] = {
            {QStringLiteral("abc"), QStringLiteral("Invalid Width")},
            {QStringLiteral("0"), QStringLiteral("Invalid Width")},
            {QStringLiteral("-3"), QStringLiteral("Invalid Width")},
            {QStringLiteral("1e9"), QStringLiteral("Invalid Width")},
        };
        for (const auto& [text, message] : refused) {
            size.Edit_width->setText(text);
            size.Button_apply->click();
            QCOMPARE(answers.texts().last(), message);
            QCOMPARE(window.form_width(), 8.5);
        }
        // Spaces around " 5.5 " are accepted. "4,25" is refused, since only a point is taken as
        // the decimal sign, and OK with a bad value leaves the dialog unaccepted (result 0).
        size.Edit_width->setText(QStringLiteral(" 5.5 "));
        size.Edit_height->setText(QStringLiteral("4,25"));
        size.Button_ok->click();
        QCOMPARE(answers.texts().last(), QStringLiteral("Invalid Height"));
        QCOMPARE(size.result(), 0);
        size.Edit_height->setText(QStringLiteral("4.25"));
        size.Button_apply->click();
        QCOMPARE(window.form_width(), 5.5);
        QCOMPARE(window.form_height(), 4.25);
        const double ppi = window.pixels_per_inch();
        QCOMPARE(page_of(window)->size(), QSize(qRound(5.5 * ppi), qRound(4.25 * ppi)));
        size.Button_ok->click();
        QCOMPARE(size.result(), int(QDialog::Accepted));
    }

    // Activation toggles 1 with 2 and 101 with 102; hand-out toggles 1 with 101 and 2 with 102.
    // Any other status gives 0 for both.
    void form_status_toggles_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("activated");
        QTest::addColumn<int>("handed_out");
        QTest::newRow("active form") << 1 << 2 << 101;
        QTest::newRow("inactive form") << 2 << 1 << 102;
        QTest::newRow("active hand-out") << 101 << 102 << 1;
        QTest::newRow("inactive hand-out") << 102 << 101 << 2;
        QTest::newRow("unknown") << 3 << 0 << 0;
    }
    void form_status_toggles() {
        QFETCH(int, status);
        QFETCH(int, activated);
        QFETCH(int, handed_out);
        QCOMPARE(activation_toggled(status), activated);
        QCOMPARE(hand_out_toggled(status), handed_out);
    }

    void the_properties_panel_edits_the_selected_box() {
        TForm_studio window(nullptr);
        window.set_form_size(5.0, 5.0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TShape_smart* first = window.add_box(QRect(10, 10, 40, 20));
        TShape_smart* second = window.add_box(QRect(100, 100, 60, 30));
        // The box added last is selected, so the panel shows the second box's x of 100.
        QCOMPARE(window.SpinEdit_x->value(), 100);

        window.select_box(first);
        QCOMPARE(window.SpinEdit_w->value(), 40);
        window.SpinEdit_x->setValue(25);
        // A height of 5 is below the smallest size, so the box keeps 10; x 25 moves it while the
        // width stays 40.
        window.SpinEdit_h->setValue(5); // held at the smallest size
        QCOMPARE(first->geometry(), QRect(25, 10, 40, 10));
        QCOMPARE(window.box_label(1)->geometry(), first->geometry());
        QTest::keyClicks(window.Edit_text, QStringLiteral("Signature"));
        QCOMPARE(window.box_label(1)->text(), QStringLiteral("Signature"));

        const QStringList& labels = forms::field_code_labels();
        // The list row is the field code, so rows 11 and 2 add labels[11] and labels[2] in that
        // order. Removing row 0 then drops labels[11].
        for (int code : {11, 2}) {
            window.ListBox_all_fields->setCurrentRow(code);
            window.Button_add_field->click();
        }
        QCOMPARE(first->field_labels, (QStringList{labels[11], labels[2]}));
        QCOMPARE(window.ListBox_fields->count(), 2);
        window.ListBox_fields->setCurrentRow(0);
        window.Button_remove_field->click();
        QCOMPARE(first->field_labels, QStringList{labels[2]});
        // Field and text edits apply only to the selected box; the second box keeps no labels and
        // no text.
        QVERIFY(second->field_labels.isEmpty());
        QCOMPARE(window.box_label(2)->text(), QString());

        // Deleting the selected box leaves nothing selected and disables the position fields.
        window.delete_box(first);
        QVERIFY(!window.selected_box());
        QVERIFY(!window.SpinEdit_x->isEnabled());
    }

    void a_design_saved_to_a_project_file_reads_back_identical() {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("consent.fsp"));
        TForm_studio window(nullptr);
        make_design(window);
        QString reason;
        QVERIFY2(window.save_project_to_file(name, reason), qPrintable(reason));
        // Saving to a file clears the changed flag.
        QVERIFY(!window.changed());

        TForm_studio reopened(nullptr);
        QVERIFY2(reopened.open_project_from_file(name, reason), qPrintable(reason));
        const forms::form_definition saved = window.design(QStringLiteral("c"));
        QCOMPARE(saved.boxes.size(), std::size_t(2));
        QCOMPARE(saved.boxes[0].field_codes, (std::vector<int>{3, 2}));
        QVERIFY(reopened.design(QStringLiteral("c")) == saved);
        QCOMPARE(reopened.picture(), window.picture());
        QCOMPARE(reopened.box_label(2)->text(), QStringLiteral("Consent to treatment"));
        QVERIFY(reopened.box_label(2)->font().bold());

        // The reopened design written again gives the same file, comment aside.
        const QString again = folder.filePath(QStringLiteral("again.fsp"));
        QVERIFY2(reopened.save_project_to_file(again, reason), qPrintable(reason));
        auto definition_of = [](const QString& file_name) {
            QFile file(file_name);
            file.open(QIODevice::ReadOnly);
            forms::form_definition definition = forms::read_form_definition(
                forms::read_form_project(file.readAll()).definition_text, 0.0);
            definition.comments.clear();
            return definition;
        };
        QVERIFY(definition_of(again) == definition_of(name));
    }

    // A file that cannot be decoded fails with the load message, which includes the image error.
    // The design that was open before stays exactly as it was.
    void a_broken_project_file_leaves_the_open_design_alone() {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("broken.fsp"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("5000\0BM", 7));
        file.close();

        TForm_studio window(nullptr);
        make_design(window);
        const forms::form_definition before = window.design(QStringLiteral("c"));
        QString reason;
        QVERIFY(!window.open_project_from_file(name, reason));
        QVERIFY2(reason.startsWith(
                     QStringLiteral("Unable to load and decode saved information.\r\nReason: ")),
                 qPrintable(reason));
        QVERIFY(reason.contains(QStringLiteral("Unable to copy image.")));
        QVERIFY(window.design(QStringLiteral("c")) == before);
    }
};

// Supplies main for this test object; the .moc include is needed for its Q_OBJECT class.
QTEST_MAIN(FormStudio)
#include "form_studio_test.moc"
