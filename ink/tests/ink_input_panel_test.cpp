/*
 * Qt Test suites for TInk_Input_Panel, a widget that hosts one inner control chosen by input kind.
 * The tests use kind 0 with no control, 1 for an ink picture, 2 for a recognising edit, and 3 for
 * a keyboard line or multi-line edit. InkInputPanelTest covers the ink and keyboard kinds, loading
 * stored ink, fitting, background pictures and ruled lines, with no recogniser installed.
 * RecognitionFieldTest installs a ScriptedRecognizer as the system recogniser for each test,
 * writes on the field with mouse strokes and uses recognise_now followed by wait_for_recognition
 * to get results synchronously. Every test gets a fresh window and panel from init, and cleanup
 * destroys them. main runs both suites in one QApplication.
 */
#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink_test_support.h"
#include "ink_widget_test_support.h"
#include "test_recognizer.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace quillchart::ink {

using testing::ink_of;
using testing::line_stroke;
using testing::mouse_stroke;

class InkInputPanelTest : public QObject {
    Q_OBJECT

private:
    // The window owns the panel through Qt parenting, so panel is a non-owning pointer that is
    // valid only between init and cleanup.
    std::unique_ptr<QWidget> window;
    TInk_Input_Panel* panel = nullptr;

    // Reads a sample file from the isf folder under the test data directory given by
    // QC_INK_TEST_DATA.
    static std::vector<std::uint8_t> isf_file(const char* name) {
        return testing::read_file(std::string(QC_INK_TEST_DATA) + "/isf/" + name);
    }

private slots:
    // The window is shown and exposed before each test, because the mouse, keyboard and focus
    // checks need a visible widget.
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        panel = new TInk_Input_Panel(window.get());
        panel->setObjectName("Ink_Input_Panel_test");
        panel->setGeometry(10, 10, 400, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Resetting the window deletes the panel and everything in it.
    void cleanup() { window.reset(); }

    void starts_empty_and_white() {
        QCOMPARE(panel->input_kind(), 0);
        QCOMPARE(panel->inner_control(), nullptr);
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!panel->has_content());
        QCOMPARE(panel->get_text(), QString());
    }

    // Switching kinds replaces the hosted control. Only one child of the expected type and name is
    // found each time.
    void each_kind_hosts_exactly_one_control() {
        panel->make_ink_field(false, 70);
        QCOMPARE(panel->input_kind(), 1);
        QCOMPARE(panel->minimum_ink_size(), 70);
        auto* picture = panel->findChild<InkPicture*>("InkPicture_ink");
        QVERIFY(picture);
        QCOMPARE(panel->inner_control(), picture);
        // An ink field's picture starts with a pale green background.
        QCOMPARE(*picture->back_color(), QColor(0xC0, 0xDC, 0xC0));

        // Arguments here are password mode, a maximum length of 8 and the mask character. The old
        // InkPicture goes by deferred delete, so posted events are flushed before findChild checks
        // that it is gone.
        panel->make_keyboard_field(true, 8, QChar('*'));
        QCOMPARE(panel->input_kind(), 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!panel->findChild<InkPicture*>());
        auto* edit = panel->findChild<QLineEdit*>("Edit_keyboard");
        QVERIFY(edit);
        QCOMPARE(edit->maxLength(), 8);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->size(), panel->size());
        // Fifteen characters are typed, but the limit of 8 keeps "  secret", and this first read
        // still has the leading spaces.
        QTest::keyClicks(edit, "  secret words ");
        QCOMPARE(panel->get_text(), QString("  secret"));
        QVERIFY(panel->has_content());
        // trimmed and written back
        QCOMPARE(panel->get_text(), QString("secret"));

        // Clearing the fields returns the panel to kind 0.
        panel->clear_fields();
        QCOMPARE(panel->input_kind(), 0);
    }

    // This suite installs no engine, so the system list is empty and the recognition field falls
    // back to a keyboard line with its maximum length of 5 and a normal, unmasked echo.
    void without_a_recogniser_a_recognition_field_is_a_keyboard_field() {
        QCOMPARE(Recognizers::system().count(), std::size_t(0));
        panel->make_recognition_field(2, 1000, "DIGIT", false, false, 5);
        QCOMPARE(panel->input_kind(), 3);
        QCOMPARE(panel->keyboard_control()->maxLength(), 5);
        QCOMPARE(panel->keyboard_control()->echoMode(), QLineEdit::Normal);

        // A multi-line field keeps the lines typed into it, within its limit.
        panel->make_recognition_field(2, 1000, "DEFAULT", false, true, 12);
        QCOMPARE(panel->input_kind(), 3);
        QVERIFY(!panel->keyboard_control());
        QPlainTextEdit* memo = panel->keyboard_text_control();
        QVERIFY(memo);
        QTest::keyClicks(memo, QStringLiteral("BP ok"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("Recheck in May"));
        // The limit of 12 keeps "BP ok", the newline and "Rechec": 5 plus 1 plus 6 characters.
        QCOMPARE(panel->get_text(), QStringLiteral("BP ok\nRechec"));
        QVERIFY(panel->has_content());
        panel->clear_content(false);
        QVERIFY(!panel->has_content());
    }

    // For an ink field, has_content needs the saved ink to be larger than the minimum size given
    // here, 100 bytes.
    void ink_field_content_needs_more_than_the_minimum_size() {
        panel->make_ink_field(false, 100);
        QVERIFY(!panel->has_content());
        // One point of a mouse stroke saves to far fewer than 100 bytes.
        mouse_stroke(panel->ink_control(), {{20, 20}});
        QCOMPARE(panel->get_ink().strokes.size(), std::size_t(1));
        QVERIFY(ink_size(panel->get_ink()) <= 100);
        QVERIFY(!panel->has_content());
        std::vector<QPointF> wave;
        // Thirty points from x 20 to 368, with y going in a sawtooth between 60 and 104, make a
        // stroke large enough to pass the minimum.
        for (int x = 20; x < 380; x += 12) {
            wave.emplace_back(x, 60 + (x % 48));
        }
        mouse_stroke(panel->ink_control(), wave);
        QVERIFY(panel->has_content());

        panel->clear_content(false);
        QVERIFY(panel->get_ink().strokes.empty());
    }

    // Pen width and ignore-pressure are kept by the panel and applied to the ink control's default
    // drawing attributes. They survive rebuilding the ink field and are copied onto new strokes.
    void pen_settings_reach_the_drawing_attributes() {
        panel->make_ink_field(false, 100);
        panel->set_pen_width(24);
        panel->set_ignore_pressure(true);
        const DrawingAttributes& a = panel->ink_control()->default_drawing_attributes();
        QCOMPARE(a.width, 24.0);
        QCOMPARE(a.height, 24.0);
        QVERIFY(a.ignore_pressure);
        panel->make_ink_field(false, 100);
        QCOMPARE(panel->ink_control()->default_drawing_attributes().width, 24.0);
        mouse_stroke(panel->ink_control(), {{20, 20}, {40, 40}});
        QCOMPARE(panel->get_ink().strokes[0].attributes.width, 24.0);
    }

    // Ink calls on a keyboard field throw InkPanelError with these exact messages.
    void asking_for_ink_that_is_not_there_raises() {
        panel->make_keyboard_field(false, 0);
        try {
            panel->get_ink();
            QFAIL("no exception");
        } catch (const InkPanelError& e) {
            QCOMPARE(QString(e.what()), QString("The control has no ink information."));
        }
        Ink ink;
        try {
            panel->ink_in_bounds(ink);
            QFAIL("no exception");
        } catch (const InkPanelError& e) {
            QCOMPARE(QString(e.what()), QString("Control is not a InkPicture"));
        }
    }

    // The first stroke runs from a quarter inch (635 units) to one inch. The second is placed 500
    // to 700 pixels right at the panel's own resolution, past its 400 pixel width.
    void ink_in_bounds_keeps_what_lies_on_the_panel() {
        panel->make_ink_field(false, 100);
        const double dpi = panel->logicalDpiX();
        const int inch = 2540;
        // One stroke inside the 400 x 200 panel, one far right of it.
        panel->ink_control()->set_ink(
            ink_of({line_stroke(inch / 4, inch / 4, inch, inch),
                    line_stroke(int(500 / dpi * inch), 100, int(700 / dpi * inch), 200)}));
        Ink inside;
        // ink_in_bounds fills the ink it is given; the panel's own ink keeps both strokes.
        panel->ink_in_bounds(inside);
        QCOMPARE(inside.strokes.size(), std::size_t(1));
        QCOMPARE(panel->get_ink().strokes.size(), std::size_t(2));
    }

    // A successful load switches to the ink kind, leaves the message empty and enables inking; the
    // signature sample holds five strokes.
    void load_ink_shows_stored_strokes_or_says_why_not() {
        QString message;
        QVERIFY(panel->load_ink(isf_file("libisfqt_signature.isf"), message));
        QCOMPARE(message, QString());
        QCOMPARE(panel->input_kind(), 1);
        QCOMPARE(panel->get_ink().strokes.size(), std::size_t(5));
        QVERIFY(panel->ink_control()->ink_enabled());

        const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'i', 'n', 'k'};
        // A failed load returns false and puts the conversion error's text in the message.
        QVERIFY(!panel->load_ink(garbage, message));
        QVERIFY(message.startsWith("Unable to convert Stream into Ink.\r\n"));
    }

    void fit_to_content_follows_the_ink_or_the_picture() {
        QString message;
        QVERIFY(panel->load_ink(isf_file("libisfqt_signature.isf"), message));
        const Rect box = *panel->get_ink().bounds();
        // With zero for both sizes, the panel fits the ink box. Its right and bottom in himetric
        // are converted to pixels, where 0.000393700787 is 1/2540 inch per unit, then rounded, and
        // a margin of 10 is added.
        panel->fit_to_content(0, 0);
        QCOMPARE(panel->width(),
                 int(std::lround(box.right * 0.000393700787 * panel->logicalDpiX())) + 10);
        QCOMPARE(panel->height(),
                 int(std::lround(box.bottom * 0.000393700787 * panel->logicalDpiY())) + 10);
        // A nonzero width given here is used as is.
        panel->fit_to_content(123, 0);
        QCOMPARE(panel->width(), 123);

        QImage picture(150, 60, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(panel->show_picture(picture, 0, 0, message));
        // With a picture shown, a zero width takes the picture's 150, and the given 77 is the
        // height.
        panel->fit_to_content(0, 77);
        QCOMPARE(panel->size(), QSize(150, 77));
    }

    // With zero sizes the panel takes the picture's 40 by 20. With 100 and 200 the panel becomes
    // 200 wide and 100 high, and the 40 by 20 picture is centred. It covers x 80 to 119 and y 40
    // to 59, with white around it, which is what the four pixels check.
    void show_picture_centres_the_bitmap_on_white() {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QString message;
        QVERIFY(panel->show_picture(picture, 0, 0, message));
        QCOMPARE(panel->size(), QSize(40, 20));
        QVERIFY(panel->show_picture(picture, 100, 200, message));
        QCOMPARE(panel->size(), QSize(200, 100));
        QCOMPARE(panel->input_kind(), 1);
        const QImage& background = panel->ink_control()->picture();
        QCOMPARE(background.size(), QSize(200, 100));
        QCOMPARE(background.pixelColor(80, 40), QColor(Qt::blue));
        QCOMPARE(background.pixelColor(119, 59), QColor(Qt::blue));
        QCOMPARE(background.pixelColor(79, 40), QColor(Qt::white));
        QCOMPARE(background.pixelColor(120, 60), QColor(Qt::white));

        // Clearing the background leaves the ink control with a null picture.
        panel->clear_background();
        QVERIFY(panel->ink_control()->picture().isNull());
    }

    // Top and spacing are in inches. At 96 per inch, 0.5 gives 48 and 0.4 gives a 38 pixel step. A
    // fifth line would fall at 200, the panel's height, so only 4 are drawn; an 800 pixel page
    // holds 20, the last at 770. A zero spacing or zero top draws nothing.
    void draw_lines_data() {
        QTest::addColumn<bool>("tall");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("lines");
        // 96 pixels per inch on the offscreen screen: lines at 48, 86, 124, 162.
        QTest::newRow("panel high") << false << 0.5 << 0.4 << 200 << 4;
        QTest::newRow("tall page") << true << 0.5 << 0.4 << 800 << 20;
        QTest::newRow("no spacing") << false << 0.5 << 0.0 << 0 << 0;
        QTest::newRow("no top") << false << 0.0 << 0.4 << 0 << 0;
    }
    void draw_lines() {
        QFETCH(bool, tall);
        QFETCH(double, top);
        QFETCH(double, spacing);
        QFETCH(int, height);
        QFETCH(int, lines);
        // The expected rows assume 96 pixels per inch vertically, as on the offscreen platform.
        QCOMPARE(panel->logicalDpiY(), 96);
        panel->make_ink_field(false, 100);
        panel->draw_lines(tall, top, spacing);
        const QImage& picture = panel->ink_control()->picture();
        if (height == 0) {
            QVERIFY(picture.isNull());
            return;
        }
        QCOMPARE(picture.size(), QSize(400, height));
        int found = 0;
        for (int y = 0; y < picture.height(); ++y) {
            // Ruled lines are drawn in navy, so the scan down column 200 counts them and checks
            // each lies a whole number of steps below 48.
            if (picture.pixelColor(200, y) == QColor(0, 0, 128)) {
                ++found;
                QCOMPARE((y - 48) % 38, 0);
            }
        }
        QCOMPARE(found, lines);
        // lines stop 10 pixels from the edge
        QCOMPARE(picture.pixelColor(5, 48).alpha(), 0);
    }

    // Asking for lines while a picture is shown leaves that picture unchanged.
    void draw_lines_leaves_an_existing_picture() {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QString message;
        QVERIFY(panel->show_picture(picture, 0, 0, message));
        const QImage before = panel->ink_control()->picture();
        panel->draw_lines(false, 0.1, 0.1);
        QCOMPARE(panel->ink_control()->picture(), before);
    }

    void on_change_reaches_the_keyboard_field() {
        panel->make_keyboard_field(false, 0);
        int changes = 0;
        // The callback fires once when the text is set; focus_field then puts focus in the
        // keyboard edit.
        panel->set_on_change([&] { ++changes; });
        panel->set_text("abc");
        QCOMPARE(changes, 1);
        panel->focus_field();
        QCOMPARE(QApplication::focusWidget(), panel->keyboard_control());
    }
};

// The recognition kind, with a test engine installed for the duration of each test.
class RecognitionFieldTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    TInk_Input_Panel* panel = nullptr;
    // A focusable button for the Tab tests to move to.
    QPushButton* next = nullptr;
    // A second editor that can take focus away from the panel before a tap.
    QLineEdit* elsewhere = nullptr;
    // Shared with the installed ScopedRecognizer, so a test can change its answer or hold it.
    std::shared_ptr<testing::ScriptedRecognizer> engine;
    std::unique_ptr<ScopedRecognizer> installed;

    // Draws one three-point mouse stroke on the recognition field's canvas.
    void write_on_field() {
        InkCanvas* canvas = panel->recognition_control()->canvas();
        QVERIFY(canvas);
        mouse_stroke(canvas, {{10, 10}, {40, 20}, {70, 10}});
    }

    // Forces recognition and blocks until it is done, so the result can be read straight after.
    void recognise_written_stroke() {
        write_on_field();
        panel->recognise_now();
        panel->wait_for_recognition();
    }

    static QStringList menu_texts(const QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            texts << action->text();
        }
        return texts;
    }

private slots:
    // The engine is installed before the panel exists, so the recognition field finds a recogniser
    // when it is built.
    void init() {
        engine = std::make_shared<testing::ScriptedRecognizer>();
        installed = std::make_unique<ScopedRecognizer>(Recognizers::system(), engine);
        window = std::make_unique<QWidget>();
        window->resize(500, 300);
        panel = new TInk_Input_Panel(window.get());
        panel->setGeometry(10, 10, 300, 60);
        elsewhere = new QLineEdit(window.get());
        elsewhere->setGeometry(10, 100, 100, 20);
        next = new QPushButton("Next", window.get());
        next->setGeometry(10, 200, 80, 30);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The engine is released first, then the window and panel are destroyed, then the recogniser
    // is uninstalled and dropped.
    void cleanup() {
        engine->release();
        window.reset();
        installed.reset();
        engine.reset();
    }

    // The resulting kind is 2, and the edit keeps the factoid and the 60 second timeout. A popup
    // menu is created with it.
    void recognition_field_turns_handwriting_into_text() {
        panel->make_recognition_field(2, 60000, "DIGIT", true, false, 0);
        QCOMPARE(panel->input_kind(), 2);
        InkEdit* edit = panel->findChild<InkEdit*>("InkEdit_recognition");
        QVERIFY(edit);
        QCOMPARE(edit->factoid(), QString("DIGIT"));
        QCOMPARE(edit->recognition_timeout(), 60000);
        QVERIFY(edit->multi_line() == false);
        QVERIFY(panel->findChild<QMenu*>("PopupMenu_recognition"));

        // Recognised text is added after the existing text with a space: "Dose" becomes "Dose
        // word". The recognised strokes leave the canvas, and the engine saw the field's factoid
        // once.
        panel->set_text("Dose");
        write_on_field();
        // written ink waits for recognition
        QCOMPARE(edit->status(), RecognitionStatus::busy);
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(edit->status(), RecognitionStatus::idle);
        QCOMPARE(panel->get_text(), QString("Dose word"));
        QVERIFY2(edit->canvas()->ink().strokes.empty(), "recognised ink is taken away");
        QCOMPARE(engine->factoids_seen, (std::vector<std::string>{"DIGIT"}));
        QCOMPARE(edit->alternatives().size(), std::size_t(3));
        QVERIFY(panel->has_content());
    }

    // A click without movement leaves no stroke, starts no recognition and focuses the editor even
    // when another widget had focus. The same click after writing stays on the canvas as a second
    // stroke.
    void a_tap_places_the_caret_and_a_dot_after_writing_stays() {
        panel->make_recognition_field(0, 60000, "", false, false, 0);
        InkEdit* edit = panel->recognition_control();
        InkCanvas* canvas = edit->canvas();
        elsewhere->setFocus();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, {20, 20});
        QVERIFY(canvas->ink().strokes.empty());
        QCOMPARE(edit->status(), RecognitionStatus::idle);
        QCOMPARE(QApplication::focusWidget(), edit->editor());

        write_on_field();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, {80, 20});
        QCOMPARE(canvas->ink().strokes.size(), std::size_t(2));
    }

    // With a 50 ms timeout, recognition starts without recognise_now, and QTRY_COMPARE waits for
    // it. An empty factoid becomes "DEFAULT".
    void recognition_starts_by_itself_after_the_time_out() {
        panel->make_recognition_field(0, 50, "", false, true, 0);
        QCOMPARE(panel->recognition_control()->factoid(), QString("DEFAULT"));
        write_on_field();
        QTRY_COMPARE(panel->get_text(), QString("word"));
    }

    // A zero timeout takes the edit's default. Text that is only spaces is no content, and
    // checking it empties the field.
    void blank_text_is_no_content_and_is_emptied() {
        panel->make_recognition_field(0, 0, "", false, false, 0);
        QCOMPARE(panel->recognition_control()->recognition_timeout(),
                 InkEdit::default_recognition_timeout);
        panel->set_text("   ");
        QVERIFY(!panel->has_content());
        QCOMPARE(panel->get_text(), QString());
    }

    // The maximum of 6 cuts both set text ("abcdefgh" to "abcdef") and recognised text
    // ("handwritten" to "handwr").
    void max_length_holds_for_typed_and_recognised_text() {
        panel->make_recognition_field(0, 60000, "", true, false, 6);
        panel->set_text("abcdefgh");
        QCOMPARE(panel->get_text(), QString("abcdef"));
        panel->clear_content(false);
        engine->word = "handwritten";
        write_on_field();
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(panel->get_text(), QString("handwr"));
    }

    // A handwritten password is recognised like any text but never shown, nor offered
    // as alternatives.
    void a_password_field_masks_what_is_recognised() {
        // get_text returns the real word, while the editor shows one '*' for each of its six
        // characters. No alternatives are kept, the button stays hidden, and show_alternatives
        // opens nothing. The editor is read-only, and clearing empties both the text and the
        // masked view.
        panel->make_recognition_field(0, 60000, "NONE", true, false, 20);
        InkEdit* edit = panel->recognition_control();
        edit->set_password_char(QLatin1Char('*'));
        engine->word = "s3cret";
        write_on_field();
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(panel->get_text(), QString("s3cret"));
        QCOMPARE(edit->editor()->toPlainText(), QString("******"));
        QVERIFY(edit->alternatives().empty());
        QVERIFY(!edit->alternatives_offered());
        QVERIFY(edit->alternatives_button()->isHidden());
        edit->show_alternatives();
        QVERIFY(!edit->alternatives_menu()->isVisible());
        QVERIFY2(edit->recognised_ink().strokes.empty(), "a password's handwriting is not kept");
        QVERIFY(edit->editor()->isReadOnly());
        panel->clear_content(false);
        QCOMPARE(panel->get_text(), QString());
        QCOMPARE(edit->editor()->toPlainText(), QString());
    }

    // The engine returns three readings; the menu lists two, best first and the current one bold.
    // Picking the second swaps only "word" for "word?", not "Dose". Index 0 goes back, and index 7
    // is out of range, so it fails without a change.
    void choosing_an_alternative_replaces_only_the_recognised_text() {
        panel->make_recognition_field(0, 60000, "", true, false, 0);
        InkEdit* edit = panel->recognition_control();
        QVERIFY(edit->alternatives_button()->isHidden());
        panel->set_text("Dose");
        recognise_written_stroke();
        QCOMPARE(panel->get_text(), QString("Dose word"));
        QVERIFY(edit->alternatives_offered());
        QVERIFY(edit->alternatives_button()->isVisible());

        QTest::mouseClick(edit->alternatives_button(), Qt::LeftButton);
        QMenu* menu = edit->alternatives_menu();
        QTRY_VERIFY(menu->isVisible());
        // Best first, the current reading in bold, the engine's empty reading left out.
        QCOMPARE(menu_texts(menu), QStringList({"word", "word?"}));
        QVERIFY(menu->actions()[0]->font().bold());
        QVERIFY(!menu->actions()[1]->font().bold());
        QAction* second = menu->actions()[1];
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
        QCOMPARE(panel->get_text(), QString("Dose word?"));
        QTRY_VERIFY(!menu->isVisible());

        // The list stays on offer and tracks the new length.
        QVERIFY(edit->choose_alternative(0));
        QCOMPARE(panel->get_text(), QString("Dose word"));
        QVERIFY(!edit->choose_alternative(7));

        // A later recognition owns the list: only its word is replaced.
        recognise_written_stroke();
        QCOMPARE(panel->get_text(), QString("Dose word word"));
        QVERIFY(edit->choose_alternative(1));
        QCOMPARE(panel->get_text(), QString("Dose word word?"));
        // Keyboard correction still works and withdraws the list.
        QTest::keyClick(edit->editor(), Qt::Key_Backspace);
        QCOMPARE(panel->get_text(), QString("Dose word word"));
        QVERIFY(!edit->alternatives_offered());

        // Written in the middle of a line: the text after the word is left alone.
        panel->set_text("Dose mg");
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(edit->editor(), Qt::Key_Left);
        }
        recognise_written_stroke();
        QCOMPARE(panel->get_text(), QString("Dose word mg"));
        QVERIFY(edit->choose_alternative(1));
        QCOMPARE(panel->get_text(), QString("Dose word? mg"));
    }

    // Edit 0 types after the recognised word, 1 types at the start of the text, and any other
    // value sets the text through the panel.
    void an_edited_text_offers_no_list_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("text");
        QTest::newRow("typed after the word") << 0 << "Dose words";
        QTest::newRow("typed before the word") << 1 << "XDose word";
        QTest::newRow("set by the owner") << 2 << "Dose word";
    }
    // Any of these changes withdraws the alternatives: the button hides, the menu does not open,
    // and choosing fails without touching the text.
    void an_edited_text_offers_no_list() {
        QFETCH(int, edit);
        QFETCH(QString, text);
        panel->make_recognition_field(0, 60000, "", true, false, 0);
        InkEdit* field = panel->recognition_control();
        panel->set_text("Dose");
        recognise_written_stroke();
        QVERIFY(field->alternatives_offered());
        QPlainTextEdit* editor = field->editor();
        switch (edit) {
        case 0:
            QTest::keyClicks(editor, "s");
            break;
        case 1:
            QTest::keyClick(editor, Qt::Key_Home);
            QTest::keyClicks(editor, "X");
            break;
        default:
            panel->set_text("Dose word");
        }
        QCOMPARE(panel->get_text(), text);
        QVERIFY(!field->alternatives_offered());
        QVERIFY(field->alternatives_button()->isHidden());
        field->show_alternatives();
        QVERIFY(!field->alternatives_menu()->isVisible());
        QVERIFY(!field->choose_alternative(1));
        QCOMPARE(panel->get_text(), text);
    }

    // Each recognition moves the canvas strokes into recognised_ink in order, leaving the canvas
    // empty. Choosing an alternative keeps both strokes; clear_content empties the text, the kept
    // ink and the list.
    void recognised_ink_stays_with_the_text_until_cleared() {
        panel->make_recognition_field(0, 60000, "", true, false, 0);
        InkEdit* edit = panel->recognition_control();
        write_on_field();
        const Stroke first = edit->canvas()->ink().strokes.at(0);
        panel->recognise_now();
        panel->wait_for_recognition();
        mouse_stroke(edit->canvas(), {{100, 30}, {130, 10}});
        const Stroke second = edit->canvas()->ink().strokes.at(0);
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(panel->get_text(), QString("word word"));
        QVERIFY(edit->canvas()->ink().strokes.empty());
        QCOMPARE(edit->recognised_ink().strokes, (std::vector<Stroke>{first, second}));
        // Choosing an alternative changes the text, not the ink it came from.
        QVERIFY(edit->choose_alternative(1));
        QCOMPARE(edit->recognised_ink().strokes.size(), std::size_t(2));

        panel->clear_content(false);
        QCOMPARE(panel->get_text(), QString());
        QVERIFY(edit->recognised_ink().strokes.empty());
        QVERIFY(!edit->alternatives_offered());
    }

    // A held engine never answers. The wait gives up after five to eight seconds, the recorded
    // messages include the panel's not-responding warning, and the text set earlier is unchanged.
    void a_stuck_recogniser_is_given_up_after_about_five_seconds() {
        TRecorded_messages shown;
        panel->make_recognition_field(0, 60000, "", false, false, 0);
        panel->set_text("kept");
        engine->hold();
        write_on_field();
        panel->recognise_now();
        QElapsedTimer waited;
        waited.start();
        panel->wait_for_recognition();
        QVERIFY2(waited.elapsed() >= 5000 && waited.elapsed() < 8000,
                 qPrintable(QString::number(waited.elapsed())));
        QVERIFY(shown.contains("The controls is not responding"));
        QCOMPARE(panel->get_text(), QString("kept"));
        engine->release();
    }

    // With a next control set, Tab moves focus there and inserts no tab character into the text.
    void tab_goes_to_the_next_control() {
        panel->make_recognition_field(0, 60000, "", true, false, 0);
        QPlainTextEdit* editor = panel->recognition_control()->editor();
        editor->setFocus();
        panel->set_next_control(next);
        next->setFocusPolicy(Qt::StrongFocus);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(panel->get_text(), QString());
    }

    // Without a next control, Tab still takes focus out of the editor and adds nothing to the
    // text.
    void without_a_next_control_tab_is_the_controls_own() {
        panel->make_recognition_field(0, 60000, "", true, false, 0);
        QPlainTextEdit* editor = panel->recognition_control()->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != editor);
        QCOMPARE(panel->get_text(), QString());
    }
};

} // namespace quillchart::ink

// Each suite object lives in its own block, so it is destroyed before the next suite runs. The
// return value adds the two qExec results, giving zero only when both suites pass.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    {
        quillchart::ink::InkInputPanelTest panel;
        failed += QTest::qExec(&panel, argc, argv);
    }
    {
        quillchart::ink::RecognitionFieldTest recognition;
        failed += QTest::qExec(&recognition, argc, argv);
    }
    return failed;
}

#include "ink_input_panel_test.moc"
