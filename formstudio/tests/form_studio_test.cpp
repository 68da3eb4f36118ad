// The designer's window on the offscreen platform: page images, boxes, project files.
#include "ink/ink_jpeg.h"
#include "studio_test_support.h"

#include <QFile>
#include <QTemporaryDir>

using namespace quillchart;
using namespace quillchart::formstudio;
using namespace quillchart::formstudio::test;

namespace {

QByteArray jpeg_of(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const auto bytes = ink::encode_jpeg(image);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The JFIF header right after the start marker: "JFIF" 0x00 at byte 6, density at 14.
QByteArray with_density(QByteArray jpeg, int density) {
    jpeg[13] = 1;
    jpeg[14] = char(density >> 8);
    jpeg[15] = char(density & 0xFF);
    return jpeg;
}

} // namespace

class FormStudio : public QObject {
    Q_OBJECT

private slots:
    void density_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("density");
        const QByteArray jpeg = jpeg_of(20, 20);
        QVERIFY(jpeg.mid(6, 5) == QByteArray("JFIF\0", 5));
        QTest::newRow("200 dpi") << with_density(jpeg, 200) << 200;
        QTest::newRow("300 dpi, high byte") << with_density(jpeg, 300) << 300;
        QTest::newRow("density 0") << with_density(jpeg, 0) << 96;
        QTest::newRow("density 1") << with_density(jpeg, 1) << 96;
        QTest::newRow("no JFIF header") << QByteArray("\xFF\xD8\xFF\xE1\x00\x10"
                                                      "Exif",
                                                      10)
                                        << 96;
        QTest::newRow("header cut short")
            << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01", 12) << 96;
        QTest::newRow("empty") << QByteArray() << 96;
    }
    void density() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, density);
        QCOMPARE(scanned_picture_density(bytes), density);
    }

    void a_page_image_gives_the_form_its_size_in_inches() {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("page.jpg"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(with_density(jpeg_of(1700, 2200), 200));
        file.close();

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

    void the_properties_panel_edits_the_selected_box() {
        TForm_studio window(nullptr);
        window.set_form_size(5.0, 5.0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TShape_smart* first = window.add_box(QRect(10, 10, 40, 20));
        TShape_smart* second = window.add_box(QRect(100, 100, 60, 30));
        QCOMPARE(window.SpinEdit_x->value(), 100);

        window.select_box(first);
        QCOMPARE(window.SpinEdit_w->value(), 40);
        window.SpinEdit_x->setValue(25);
        window.SpinEdit_h->setValue(5); // held at the smallest size
        QCOMPARE(first->geometry(), QRect(25, 10, 40, 10));
        QCOMPARE(window.box_label(1)->geometry(), first->geometry());
        QTest::keyClicks(window.Edit_text, QStringLiteral("Signature"));
        QCOMPARE(window.box_label(1)->text(), QStringLiteral("Signature"));

        const QStringList& labels = forms::field_code_labels();
        for (int code : {11, 2}) {
            window.ListBox_all_fields->setCurrentRow(code);
            window.Button_add_field->click();
        }
        QCOMPARE(first->field_labels, (QStringList{labels[11], labels[2]}));
        QCOMPARE(window.ListBox_fields->count(), 2);
        window.ListBox_fields->setCurrentRow(0);
        window.Button_remove_field->click();
        QCOMPARE(first->field_labels, QStringList{labels[2]});
        QVERIFY(second->field_labels.isEmpty());
        QCOMPARE(window.box_label(2)->text(), QString());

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

QTEST_MAIN(FormStudio)
#include "form_studio_test.moc"
