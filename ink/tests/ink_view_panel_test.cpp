/*
 * Qt Test suite for TInk_view_panel, which shows ink being written, saved ink, a picture or text.
 * init() builds a fresh 300×200 panel and waits until it is on screen before each slot, and
 * cleanup() destroys it, so no state carries over between slots. The slots check the panel's
 * state, background colour, child widgets and error messages. Writing is driven with real mouse
 * events from the widget test helpers.
 */
#include "ink/ink_functions_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink_test_support.h"
#include "ink_widget_test_support.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace quillchart::ink {

using testing::ink_of;
using testing::line_stroke;

class InkViewPanelTest : public QObject {
    Q_OBJECT

private:
    // The test owns the panel, and cleanup() resets it after every slot.
    std::unique_ptr<TInk_view_panel> panel;

    static QImage blue_picture() {
        QImage picture(60, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        return picture;
    }

private slots:
    void init() {
        panel = std::make_unique<TInk_view_panel>();
        panel->resize(300, 200);
        panel->show();
        // childAt() and grab() in the slots need a window that is actually exposed, not just
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }
    void cleanup() { panel.reset(); }

    void collects_ink_after_prepare_input() {
        QCOMPARE(panel->state(), ViewState::empty_or_text);
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::white));
        // The width is set before prepare_input(), and the overlay's default pen then carries it
        // (80) along with a ball tip.
        panel->set_view_pen_width(80);
        panel->prepare_input();
        QCOMPARE(panel->state(), ViewState::collecting);
        // Collecting ink switches the background from white to (0xC0, 0xDC, 0xC0).
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(0xC0, 0xDC, 0xC0));
        QVERIFY(!panel->has_ink());
        const DrawingAttributes& pen = panel->ink_overlay()->default_drawing_attributes();
        QCOMPARE(pen.width, 80.0);
        QCOMPARE(pen.tip, PenTip::ball);

        // Written over the panel itself: the overlay covers it.
        QWidget* target = panel->childAt(50, 50);
        QVERIFY(target);
        // Presses at (40, 40), drags through (90, 60) and releases at (140, 40). The new stroke
        // takes the pen width set earlier.
        testing::mouse_stroke(target, {{40, 40}, {90, 60}, {140, 40}});
        QVERIFY(panel->has_ink());
        QCOMPARE(panel->view_ink().strokes.at(0).attributes.width, 80.0);
    }

    void shows_stored_ink_or_says_why_not() {
        // Saves a single stroke from (100, 100) to (3000, 2000) units. The grabbed pixel (50, 33)
        // is on that line as the panel draws it.
        const auto isf = ink_to_stream(ink_of({line_stroke(100, 100, 3000, 2000)}));
        QString message;
        QVERIFY(panel->show_ink(isf, message));
        QCOMPARE(panel->state(), ViewState::stored_ink);
        QCOMPARE(panel->view_ink().strokes.size(), std::size_t(1));
        // Saved ink is shown with the input overlay turned off.
        QVERIFY(!panel->ink_overlay()->enabled());
        const QImage shown = panel->grab().toImage();
        QVERIFY2(qGray(shown.pixel(50, 33)) < 128, "the stroke is drawn");

        const std::vector<std::uint8_t> garbage = {1, 2, 3};
        // Three bytes are not ink. show_ink returns false and fills the message with the same
        // conversion prefix the payload code uses.
        QVERIFY(!panel->show_ink(garbage, message));
        QVERIFY(message.startsWith("Unable to convert Stream into Ink.\r\n"));
    }

    void a_picture_has_no_ink() {
        QString message;
        QSignalSpy clicks(panel.get(), &TInk_view_panel::clicked);
        // With centring on, the 60×30 picture sits at ((300 − 60) / 2, (200 − 30) / 2) = (120,
        // 85). With centring off, it sits at (4, 4).
        QVERIFY(panel->show_picture(blue_picture(), true, message));
        QCOMPARE(panel->state(), ViewState::picture);
        QCOMPARE(panel->picture_child()->geometry(), QRect(120, 85, 60, 30));
        QVERIFY(!panel->has_ink());
        try {
            // A panel showing a picture has no ink, so view_ink() throws InkViewError rather than
            // returning an empty ink.
            panel->view_ink();
            QFAIL("no exception");
        } catch (const InkViewError& e) {
            QCOMPARE(QString(e.what()), QString("No ink information."));
        }
        // A click on the picture child is reported through the panel's own clicked signal, exactly
        // once.
        QTest::mouseClick(panel->picture_child(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);

        QVERIFY(panel->show_picture(blue_picture(), false, message));
        QCOMPARE(panel->picture_child()->pos(), QPoint(4, 4));
    }

    void shows_text_read_only() {
        QString message;
        QVERIFY(panel->show_text("BP 120/80", message));
        QCOMPARE(panel->view_text(), QString("BP 120/80"));
        QVERIFY(panel->text_child()->isReadOnly());
        // The read-only text child fills the whole panel and leaves the state as empty_or_text.
        // clear_view() destroys the child, and view_text() then returns the caption.
        QCOMPARE(panel->text_child()->geometry(), panel->rect());
        QCOMPARE(panel->state(), ViewState::empty_or_text);

        panel->clear_view();
        QCOMPARE(panel->text_child(), nullptr);
        panel->set_caption("no value");
        QCOMPARE(panel->view_text(), QString("no value"));
    }
};

} // namespace quillchart::ink

QTEST_MAIN(quillchart::ink::InkViewPanelTest)
#include "ink_view_panel_test.moc"
