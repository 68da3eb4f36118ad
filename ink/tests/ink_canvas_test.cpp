/*
 * Drives an InkCanvas shown on screen with synthetic mouse, tablet, touch and key events and
 * checks the ink it collects, what it paints, erasing, selection and the ink-enabled switch. Each
 * test starts from a fresh 400 by 300 white canvas made in init. Pixel positions in events are
 * compared with stroke packets through the pixel-to-HIMETRIC conversion helpers, and screen
 * content is checked by counting dark pixels in a grab of the widget.
 */
#include "ink/ink_canvas.h"
#include "ink_test_support.h"
#include "ink_widget_test_support.h"

#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace quillchart::ink {

using testing::mouse_stroke;
using testing::send_tablet;

namespace {

// Remembers the area of each paint the canvas receives.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;
    // Returns false so the canvas still receives and handles every paint event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// Both edges of the area are inclusive; a pixel counts as dark when its gray level is below half.
int dark_pixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class InkCanvasTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<InkCanvas> canvas;

    // Ink units are HIMETRIC, 2540 per inch, so at 96 dpi 60 pixels is 1587.5 units and lround
    // makes it 1588.
    double to_units_x(double pixels) const { return pixels * 2540.0 / canvas->logicalDpiX(); }
    double to_units_y(double pixels) const { return pixels * 2540.0 / canvas->logicalDpiY(); }

private slots:
    void init() {
        canvas = std::make_unique<InkCanvas>();
        canvas->resize(400, 300);
        // A white background makes any dark pixel in a grab come from ink.
        canvas->set_back_color(QColor(Qt::white));
        canvas->show();
        QVERIFY(QTest::qWaitForWindowExposed(canvas.get()));
    }
    void cleanup() { canvas.reset(); }

    void mouse_input_becomes_a_stroke_in_ink_space() {
        DrawingAttributes red;
        red.color = {200, 0, 0};
        canvas->set_default_drawing_attributes(red);
        QSignalSpy added(canvas.get(), &InkCanvas::stroke_added);
        mouse_stroke(canvas.get(), {{10, 20}, {60, 20}, {110, 70}});
        QCOMPARE(added.count(), 1);
        const Stroke& stroke = canvas->ink().strokes.at(0);
        QCOMPARE(stroke.packets.size(), std::size_t(3));
        QCOMPARE(stroke.packets[1].x, int(std::lround(to_units_x(60))));
        QCOMPARE(stroke.packets[2].y, int(std::lround(to_units_y(70))));
        // Mouse input carries no pressure, unlike the tablet events in the next test.
        QVERIFY(!stroke.has_pressure());
        QCOMPARE(stroke.attributes.color, red.color);

        const QImage shown = canvas->grab().toImage();
        // The area spans y 17 to 22 around the first segment at y = 20 between x 10 and 60; the
        // far corner must stay blank.
        QVERIFY(dark_pixels(shown, QRect(30, 17, 10, 6)) > 0);
        QCOMPARE(dark_pixels(shown, QRect(200, 200, 50, 50)), 0);
    }

    void pen_pressure_reaches_the_stroke() {
        QVERIFY(send_tablet(canvas.get(), QEvent::TabletPress, {50, 50}, 0.2));
        send_tablet(canvas.get(), QEvent::TabletMove, {80, 50}, 0.9);
        send_tablet(canvas.get(), QEvent::TabletRelease, {120, 50}, 0.0);
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(1));
        const Stroke& stroke = canvas->ink().strokes[0];
        QVERIFY(stroke.has_pressure());
        QVERIFY(std::abs(stroke.packets[0].pressure - 0.2f) < 0.01f);
        QVERIFY(std::abs(stroke.packets[1].pressure - 0.9f) < 0.01f);
    }

    void touch_draws_like_a_pen() {
        QPointingDevice* screen = QTest::createTouchDevice();
        QTest::touchEvent(canvas.get(), screen).press(0, QPoint(30, 30));
        QTest::touchEvent(canvas.get(), screen).move(0, QPoint(90, 40));
        QTest::touchEvent(canvas.get(), screen).release(0, QPoint(150, 50));
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(1));
        QVERIFY(canvas->ink().strokes[0].packets.size() >= 2);
    }

    void only_the_newest_piece_is_painted_while_writing() {
        mouse_stroke(canvas.get(), {{10, 10}, {300, 250}}); // something already on the page
        QTest::qWait(20);
        PaintSpy spy(canvas.get());
        testing::send_mouse(canvas.get(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
        QTest::qWait(20);
        // Paints from the press are discarded so only the repaint caused by the 4 by 2 pixel move
        // is measured.
        spy.painted = QRegion();
        testing::send_mouse(canvas.get(), QEvent::MouseMove, {104, 102}, Qt::LeftButton);
        QTest::qWait(20);
        const QRect area = spy.painted.boundingRect();
        QVERIFY2(!area.isEmpty(), "nothing was painted");
        QVERIFY2(area.width() < 30 && area.height() < 30, "the whole canvas was repainted");
        const QImage shown = canvas->grab().toImage();
        QVERIFY2(dark_pixels(shown, QRect(100, 99, 5, 5)) > 0, "the piece is not on screen");
        testing::send_mouse(canvas.get(), QEvent::MouseButtonRelease, {104, 102}, Qt::NoButton);
        // The stroke is only added to the ink on release, making two strokes with the earlier one.
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(2));
    }

    void erasers_take_points_or_whole_strokes() {
        mouse_stroke(canvas.get(), {{20, 50}, {100, 50}, {180, 50}, {260, 50}, {340, 50}});
        mouse_stroke(canvas.get(), {{20, 200}, {340, 200}});
        canvas->set_editing_mode(EditingMode::erase);
        canvas->set_eraser_mode(EraserMode::by_point);
        // A 20-pixel-wide eraser drawn across x = 180 cuts the first stroke in two, so the count
        // goes from two to three.
        canvas->set_eraser_width(to_units_x(20));
        mouse_stroke(canvas.get(), {{180, 40}, {180, 60}});
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(3));

        canvas->set_eraser_mode(EraserMode::by_stroke);
        mouse_stroke(canvas.get(), {{200, 195}, {200, 205}});
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(2));

        // The pen's eraser end erases in ink mode too.
        canvas->set_editing_mode(EditingMode::ink);
        send_tablet(canvas.get(), QEvent::TabletPress, {20, 50}, 0.5,
                    QPointingDevice::PointerType::Eraser);
        send_tablet(canvas.get(), QEvent::TabletRelease, {20, 50}, 0.5,
                    QPointingDevice::PointerType::Eraser);
        // The eraser end removes the piece through x = 20, which is why the pixel at (50, 50) on
        // the line is white afterwards.
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(1));
        QCOMPARE(canvas->grab().toImage().pixelColor(50, 50), QColor(Qt::white));
    }

    void selection_picks_moves_and_deletes_strokes() {
        mouse_stroke(canvas.get(), {{20, 20}, {60, 40}});
        mouse_stroke(canvas.get(), {{200, 200}, {260, 240}});
        canvas->set_editing_mode(EditingMode::select);
        QSignalSpy changed(canvas.get(), &InkCanvas::selection_changed);
        // The drag covers only the first stroke's area, so only index 0 is selected.
        mouse_stroke(canvas.get(), {{10, 10}, {80, 80}});
        QCOMPARE(canvas->selection(), (std::vector<std::size_t>{0}));
        QVERIFY(changed.count() >= 1);

        const int x_before = canvas->ink().strokes[0].packets[0].x;
        const int other_before = canvas->ink().strokes[1].packets[0].x;
        // Dragging the selection 100 pixels to the right moves only the selected stroke by that
        // distance in ink units.
        mouse_stroke(canvas.get(), {{40, 30}, {90, 30}, {140, 30}});
        QCOMPARE(canvas->ink().strokes[0].packets[0].x - x_before,
                 int(std::lround(to_units_x(100))));
        QCOMPARE(canvas->ink().strokes[1].packets[0].x, other_before);

        QTest::keyClick(canvas.get(), Qt::Key_Delete);
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(1));
        // After deleting, the remaining stroke is the one that was not selected.
        QCOMPARE(canvas->ink().strokes[0].packets[0].x, other_before);
    }

    void disabled_canvas_takes_no_ink() {
        canvas->set_ink_enabled(false);
        mouse_stroke(canvas.get(), {{20, 20}, {60, 40}});
        QVERIFY(canvas->ink().strokes.empty());
        // Ink set by code is still accepted while drawing input is disabled; 2540 units is one
        // inch.
        canvas->set_ink(testing::ink_of({testing::line_stroke(0, 0, 2540, 2540)}));
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(1));
    }
};

} // namespace quillchart::ink

QTEST_MAIN(quillchart::ink::InkCanvasTest)
#include "ink_canvas_test.moc"
