#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/vitals_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_payload.h"
#include "ink/ink_platform.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Drags the mouse across a widget as a pen would write.
void write_on(QWidget* page, QPoint from, QPoint to) {
    auto send = [page](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), page->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 30; ++step)
        send(QEvent::MouseMove, from + (to - from) * step / 30 + QPoint(0, (step % 5) * 3),
             Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

class ProgressNotesFormTest : public QObject {
    Q_OBJECT

private slots:
    void pen_tools_data();
    void pen_tools();
    void written_visit_is_saved_and_shows_first_in_history();
    void save_note_and_duplicate();
    void last_vitals_show_beside_their_fields();
};

void ProgressNotesFormTest::pen_tools_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("choice");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("transparency");
    QTest::newRow("pen 1") << int(pen_tool::pen) << 1 << 53.0 << 53.0 << 0;
    QTest::newRow("pen 3") << int(pen_tool::pen) << 3 << 159.0 << 159.0 << 0;
    QTest::newRow("marker 2") << int(pen_tool::marker) << 2 << 106.0 << 848.0 << 200;
}

void ProgressNotesFormTest::pen_tools() {
    QFETCH(int, tool);
    QFETCH(int, choice);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, transparency);
    const ink::DrawingAttributes attributes =
        pen_tool_attributes(pen_tool(tool), choice, 53.0, ink::Color{});
    QCOMPARE(attributes.width, width);
    QCOMPARE(attributes.height, height);
    QCOMPARE(int(attributes.transparency), transparency);
    QCOMPARE(attributes.raster_operation == ink::RasterOperation::mask_pen,
             pen_tool(tool) == pen_tool::marker);
    QCOMPARE(eraser_width_of(1), 400.0);
    QCOMPARE(eraser_width_of(3), 1400.0);
}

void ProgressNotesFormTest::written_visit_is_saved_and_shows_first_in_history() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    const int doctor_id = user_id_of(env.medical.login);
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_appointments (patient_id, "
                                      "doctor_id, a_date, a_time) VALUES ($1::integer, "
                                      "$2::integer, current_date, '07:40')"),
                       {QString::number(patient_id), QString::number(doctor_id)});
    TProgressNotes earlier;
    earlier.patient_id = patient_id;
    earlier.text_note = {QStringLiteral("earlier visit")};
    QString reason;
    QVERIFY2(earlier.save(*doctor, ink::Ink(), false, {}, reason), qPrintable(reason));

    TDoctor_appointment appointment;
    appointment.patient_id = patient_id;
    appointment.doctor_id = doctor_id;
    appointment.a_date = QDate::currentDate();
    appointment.a_time = QTime(7, 40);
    progress_notes_settings settings;
    settings.use_lines = true;

    TForm_progress_notes form;
    form.set_parameters(*doctor, patient_id, QStringLiteral("Test, Patient"), appointment,
                        QStringLiteral("qc"), settings);
    QVERIFY2(form.load(reason), qPrintable(reason));
    form.resize(1400, 900);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label_page"))->text(), QStringLiteral("1/1"));

    ink::InkPicture* page = form.ink_page()->ink_control();
    QVERIFY(page);
    write_on(page, QPoint(60, 80), QPoint(400, 90));
    write_on(page, QPoint(60, 140), QPoint(300, 200));
    const ink::Ink written = form.ink_page()->get_ink();
    QCOMPARE(written.strokes.size(), std::size_t(2));
    form.text_field()->set_text(QStringLiteral("Sore throat"));
    form.vital_field(1)->set_text(QStringLiteral("128/84"));

    QVERIFY2(form.save_and_exit(), qPrintable(recorded.texts().join(QLatin1Char('|'))));
    QVERIFY(form.saved_something());

    // Read back from the database, not from the window.
    TProgress_Notes_Cursor cursor;
    cursor.patient_id = patient_id;
    std::vector<TProgressNotes> notes;
    QStringList failures;
    QVERIFY(cursor.count_notes(*doctor, reason));
    QVERIFY(cursor.load_page(*doctor, notes, failures, reason));
    QCOMPARE(notes.size(), std::size_t(2));
    QCOMPARE(notes.front().text_note, QStringList{QStringLiteral("Sore throat")});
    QVERIFY(notes.front().lines_space > 0);
    const auto& payload = notes.front().image_note;
    const ink::Ink stored = ink::stream_to_ink(std::span(
        reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size())));
    QVERIFY(points_of(stored) == points_of(written));

    TVitals bp(vital_table_bp);
    bp.patient_id = patient_id;
    QVERIFY(bp.read_last(reason, *doctor));
    QCOMPARE(bp.str_value, QStringLiteral("128/84"));
    QCOMPARE(count_of(QStringLiteral("SELECT status FROM quillchart.table_appointments WHERE "
                                     "patient_id = $1 AND a_time = '07:40'"),
                      patient_id),
             QStringLiteral("5"));

    // The window's own history shows the new note first, with its handwriting.
    QVERIFY(form.load(reason));
    QVERIFY(form.findChild<ink::TInk_Input_Panel*>(QStringLiteral("Ink_note_2")) ||
            form.findChild<ink::TInk_Input_Panel*>(QStringLiteral("Ink_note_3")));
    form.close();
    QVERIFY(recorded.asked.isEmpty());
}

void ProgressNotesFormTest::save_note_and_duplicate() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    TDoctor_appointment visit;
    visit.patient_id = patient_id;
    visit.doctor_id = user_id_of(env.medical.login);
    TForm_progress_notes form;
    form.set_parameters(*doctor, patient_id, QStringLiteral("Test"), visit, QStringLiteral("qc"),
                        progress_notes_settings());
    QString reason;
    QVERIFY2(form.load(reason), qPrintable(reason));

    form.text_field()->set_text(QStringLiteral("first"));
    form.ink_page()->ink_control()->set_ink(written_ink(2));
    recorded.answers = {Answer::no};
    QVERIFY(!form.save_note());
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_progress_notes "
                                     "WHERE patient_id = $1"),
                      patient_id),
             QStringLiteral("0"));
    recorded.answers = {Answer::yes};
    QVERIFY(form.save_note());
    QVERIFY(!form.text_field()->has_content());
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label_page"))->text(), QStringLiteral("1/1"));

    // Duplicate asks before replacing what the editor holds, then copies text and strokes.
    form.text_field()->set_text(QStringLiteral("draft"));
    const auto* link = form.findChild<QPushButton*>(
        QStringLiteral("Button_duplicate_%1")
            .arg(count_of(QStringLiteral("SELECT max(pn_id) FROM "
                                         "quillchart.table_progress_notes "
                                         "WHERE patient_id = $1"),
                          patient_id)));
    QVERIFY(link);
    recorded.answers = {Answer::yes};
    emit const_cast<QPushButton*>(link)->clicked();
    QCOMPARE(form.text_field()->get_text(), QStringLiteral("first"));
    QVERIFY(points_of(form.ink_page()->get_ink()) == points_of(written_ink(2)));

    // Closing with unsaved content asks; Cancel keeps the window.
    recorded.answers = {Answer::cancel};
    form.show();
    QVERIFY(!form.close());
    QVERIFY(recorded.asked.last().startsWith(QStringLiteral("There is some unsaved information")));
    recorded.answers = {Answer::no};
    QVERIFY(form.close());
    // A save happened, so the visit was recorded as closed on the way out.
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_appointments WHERE "
                                     "patient_id = $1 AND status = 5"),
                      patient_id),
             QStringLiteral("1"));
}

void ProgressNotesFormTest::last_vitals_show_beside_their_fields() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    QString reason;
    const QString long_value = QStringLiteral("Temp 37.2 C, pulse 72bpm"); // 24 characters
    for (auto [kind, value] : {std::pair{&vital_table_bp, QStringLiteral("120/80")},
                               std::pair{&vital_table_other_1, long_value}}) {
        TVitals vital(*kind);
        QVERIFY2(vital.save(reason, false, false, patient_id, *doctor, {}, value, ink::Ink()),
                 qPrintable(reason));
    }
    TForm_progress_notes form;
    form.set_parameters(*doctor, patient_id, QStringLiteral("Test"), TDoctor_appointment(),
                        QStringLiteral("qc"), progress_notes_settings());
    QVERIFY2(form.load(reason), qPrintable(reason));
    // Fields in window order: weight, BP, other, other.
    QCOMPARE(form.last_vital_panel(0)->view_text(), QStringLiteral("No information"));
    QVERIFY(form.last_vital_date(0)->text().isEmpty());
    QCOMPARE(form.last_vital_panel(1)->view_text(), QStringLiteral("120/80"));
    QVERIFY(!form.last_vital_date(1)->text().isEmpty());
    QVERIFY(form.last_vital_panel(1)->text_child()->font().bold());
    QCOMPARE(form.last_vital_panel(2)->view_text(), long_value);
    QVERIFY(!form.last_vital_panel(2)->text_child()->font().bold());
}

QTEST_MAIN(ProgressNotesFormTest)
#include "progress_notes_form_test.moc"
