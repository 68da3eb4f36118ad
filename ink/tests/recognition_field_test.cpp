// A recognition field with the real engine installed: handwriting written on it becomes text,
// and the alternatives stay with the field.
#include "ink/ink_input_panel_unit.h"
#include "ink/recognition_engine_unit.h"
#include "ink/synthetic_ink.h"

#include <QtTest>

using namespace quillchart;
using namespace quillchart::ink;
using namespace quillchart::recognition;

class RecognitionFieldWithEngineTest : public QObject {
    Q_OBJECT

private:
    // The panel is made as a Qt child of window, so resetting window in cleanup deletes the panel
    // too; panel is only a pointer to it.
    std::unique_ptr<QWidget> window;
    TInk_Input_Panel* panel = nullptr;

    // Writes as a pen would, sample by sample.
    void write(const std::string& text) {
        // Replays synthetic ink through the canvas's pen calls: the first packet of each stroke
        // goes to pen_down, the rest to pen_move, and pen_up repeats the last packet's point;
        // QVERIFY returns from write if there is no canvas.
        InkCanvas* canvas = panel->recognition_control()->canvas();
        QVERIFY(canvas);
        const Ink ink =
            SyntheticHand().write(text, standard_styles(Neatness::neat).front(), 5, 300, 1100);
        for (const Stroke& stroke : ink.strokes) {
            for (std::size_t i = 0; i < stroke.packets.size(); ++i) {
                const Packet& p = stroke.packets[i];
                // The last field rises by 7 per packet and starts again at 0 for every stroke.
                InkSample sample{double(p.x), double(p.y),       p.pressure,
                                 true,        SampleDevice::pen, std::int64_t(i) * 7};
                if (i == 0) {
                    canvas->pen_down(sample);
                } else {
                    canvas->pen_move(sample);
                }
            }
            const Packet& last = stroke.packets.back();
            canvas->pen_up(
                {double(last.x), double(last.y), last.pressure, true, SampleDevice::pen, 0});
        }
    }

private slots:
    // One install serves every test function; if it fails, the reason string becomes the failure
    // message.
    void initTestCase() {
        std::string reason;
        QVERIFY2(install_handwriting_recognizer(reason), reason.c_str());
    }
    void cleanupTestCase() { uninstall_handwriting_recognizer(); }

    // A fresh window and panel for every test, shown and waited on until exposed before any ink is
    // written.
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(420, 120);
        panel = new TInk_Input_Panel(window.get());
        panel->setGeometry(10, 10, 400, 80);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void handwriting_becomes_text() {
        panel->make_recognition_field(0, 60000, "NUMBER", true, false, 16);
        QCOMPARE(panel->input_kind(), 2);
        write("120/80");
        // recognise_now starts reading and wait_for_recognition returns once it is done, so the
        // status and text checked next are final.
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(panel->recognition_control()->status(), RecognitionStatus::idle);
        QCOMPARE(panel->get_text(), QString("120/80"));
        QVERIFY(!panel->recognition_control()->alternatives().empty());
        QVERIFY(panel->has_content());
    }

    void a_word_list_field_offers_the_close_entries_and_picks_nothing() {
        // The list is tied to the SURNAME factoid on the installed recognizer; its entries differ
        // in one letter, so no clear winner is expected.
        handwriting_recognizer()->set_word_list(
            "SURNAME", std::make_shared<HandwritingLexicon>(
                           std::vector<std::string>{"Doyle", "Boyle", "Hoyle", "Smith"}));
        panel->make_recognition_field(0, 60000, "SURNAME", true, false, 20);
        write("Doyle");
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(panel->get_text(), QString("Doyle"));
        std::vector<std::string> offered;
        for (const auto& alternative : panel->recognition_control()->alternatives()) {
            offered.push_back(alternative.text);
        }
        QVERIFY(std::find(offered.begin(), offered.end(), "Boyle") != offered.end());
        // Clearing the list with nullptr keeps it from reaching later tests.
        handwriting_recognizer()->set_word_list("SURNAME", nullptr);
    }

    // The windows make their fields with the factoid "NONE" and tell them more: the name
    // field its word list by name, the pressure field the shape of its value.
    void a_field_told_its_word_list_or_value_shape_reads_by_it() {
        // Here the list is stored on the system recognizers under the name word_list::surname, and
        // the field, made with NONE, is pointed at it by that name.
        Recognizers::system().set_word_list(word_list::surname,
                                            {"Kowalski", "Whitfield", "Nguyen"});
        panel->make_recognition_field(0, 60000, "NONE", true, false, 20);
        panel->recognition_control()->set_word_list(QString::fromLatin1(word_list::surname));
        write("Kowalski");
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(panel->get_text(), QString("Kowalski"));
        // Emptied again so the list does not outlive this part of the test.
        Recognizers::system().set_word_list(word_list::surname, {});

        // The same panel is made into a new field, and the blood-pressure rules give it the shape
        // of a pressure value.
        panel->make_recognition_field(0, 60000, "NONE", true, false, 16);
        panel->recognition_control()->set_value_rules(ValueRules::blood_pressure());
        write("135/85");
        panel->recognise_now();
        panel->wait_for_recognition();
        QCOMPARE(panel->get_text(), QString("135/85"));
    }
};

// QTEST_MAIN supplies main for this test class, and the moc include compiles the meta-object code
// that Q_OBJECT needs in a .cpp file.
QTEST_MAIN(RecognitionFieldWithEngineTest)
#include "recognition_field_test.moc"
