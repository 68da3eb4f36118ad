/*
 * Drives the progress-notes window through its public hooks and child widgets, then checks the
 * results in the test database and on screen. Each test builds its own window, usually through
 * open_form, which connects as the test doctor and loads a patient. TRecorded_messages records
 * every message and question the window raises, and supplies the scripted answers in the order the
 * questions come. write_on sends mouse events to a page so that real strokes are captured. Tests
 * that need recognition install a scripted or real recogniser only for their own scope. Pure rules
 * such as pen sizes, transcription choice and link actions are checked in data-driven pairs.
 */
#include "../../ink/tests/test_recognizer.h"
#include "common/configuration_unit.h"
#include "common/ini_file_unit.h"
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/vitals_history_unit.h"
#include "doctor/vitals_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_payload.h"
#include "ink/ink_platform.h"
#include "ink/recognition_engine_unit.h"
#include "ink/synthetic_ink.h"
#include "patients/short_formats_unit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Drags the mouse across a widget as a pen would write.
void write_on(QWidget* page, QPoint from, QPoint to) {
    // Each event carries LeftButton as the changing button. The held-buttons mask is LeftButton
    // for press and moves and NoButton for release, so the page sees one continuous stroke. The
    // global position comes from mapToGlobal so that both coordinates agree.
    auto send = [page](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), page->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Thirty moves are spaced evenly from start to end, with a small vertical zigzag of 0 to 12
    // pixels. This gives the stroke real shape. Example: from (60,80) to (400,90), step 1 is
    // (60+11, 80+0) plus (0,3), which gives (71,83). Step 15 lands on (230,85) with no offset,
    // because 15 % 5 is 0.
    for (int step = 1; step <= 30; ++step)
        send(QEvent::MouseMove, from + (to - from) * step / 30 + QPoint(0, (step % 5) * 3),
             Qt::LeftButton);
    // The release is sent at the exact end point, which may differ from the last move by the
    // zigzag offset of step 30, which is 0.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// A window on a new patient of the test doctor, loaded and ready to write in.
struct open_form {
    // Builds and loads the form as soon as it is constructed. Any failure reason is thrown away,
    // and only the boolean in loaded is kept, so callers must check loaded themselves when it
    // matters. The visit has only patient and doctor set, with no date or time.
    explicit open_form(progress_notes_settings settings = {},
                       const QString& user = QStringLiteral("qc")) {
        const auto& env = testing::test_environment();
        doctor = connect_as(env.medical);
        patient_id = patient_of(*doctor, env.medical.login);
        TDoctor_appointment visit;
        visit.patient_id = patient_id;
        visit.doctor_id = user_id_of(env.medical.login);
        form.set_parameters(*doctor, patient_id, QStringLiteral("Test"), visit, user, settings);
        QString reason;
        loaded = form.load(reason);
    }
    // Reads one column of the newest progress note of this patient, chosen by the highest pn_id,
    // and returns it as text through count_of. The column name is pasted into the SQL, so only
    // fixed test literals are passed here.
    QString notes_value(const QString& column) const {
        return count_of(QStringLiteral("SELECT ") + column +
                            QStringLiteral(" FROM quillchart.table_progress_notes WHERE "
                                           "patient_id = $1 ORDER BY pn_id DESC LIMIT 1"),
                        patient_id);
    }

    // Declared before form, so the form is destroyed first. The connection that was handed to
    // set_parameters is therefore still alive while the window tears down.
    std::unique_ptr<gateway_connection> doctor;
    int patient_id = 0;
    TForm_progress_notes form;
    bool loaded = false;
};

// Samples the centre pixel of a 28x16 rendering of a tool-button icon. This is used to read which
// colour a width sample was drawn in.
QColor pixel_colour(const QIcon& icon) {
    return icon.pixmap(QSize(28, 16)).toImage().pixelColor(14, 8);
}

} // namespace

// Each slot with a _data twin runs once for every row that twin adds, and reads the row through
// QFETCH.
class ProgressNotesFormTest : public QObject {
    Q_OBJECT

private slots:
    void pen_tools_data();
    void pen_tools();
    void written_visit_is_saved_and_shows_first_in_history();
    void save_note_and_duplicate();
    void last_vitals_show_beside_their_fields();
    void transcription_choice_from_configuration_data();
    void transcription_choice_from_configuration();
    void transcription_on_save_data();
    void transcription_on_save();
    void converting_window_shows_while_recognising();
    void handwriting_is_read_for_the_transcriptionist();
    void workstation_remembers_help_and_lines();
    void dynamic_link_actions_data();
    void dynamic_link_actions();
    void dynamic_link_buttons();
    void colour_reaches_the_pen_and_its_width_samples();
    void vital_fields_switch_between_ink_and_text();
    void ink_vital_is_shown_as_stored_data();
    void ink_vital_is_shown_as_stored();
    void history_rows_have_title_strips();
    void clicking_a_last_value_asks_for_its_history();
};

// The expected sizes are the 53.0 base passed below times the choice: choice 3 gives 159. The
// marker row expects a height eight times its width (2 × 53 = 106, and 106 × 8 = 848) and a
// transparency of 200, while pens stay opaque.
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

// Checks the pure size rule without any window. Only the marker is expected to use the mask_pen
// raster operation. The eraser widths are fixed points of their own scale (1 gives 400, 3 gives
// 1400) and do not depend on the base width.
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

// Follows a full visit. It writes two strokes, types text and a BP value, and uses save-and-exit.
// Then it checks the note, the ink, the vital and the appointment status from the database, and
// checks that the reloaded history lists the new note.
void ProgressNotesFormTest::written_visit_is_saved_and_shows_first_in_history() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    const int doctor_id = user_id_of(env.medical.login);
    // Books today's 07:40 appointment directly as superuser so that the later status query can
    // find this visit by its time.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_appointments (patient_id, "
                                      "doctor_id, a_date, a_time) VALUES ($1::integer, "
                                      "$2::integer, current_date, '07:40')"),
                       {QString::number(patient_id), QString::number(doctor_id)});
    // An earlier note is saved first, so the history holds two notes and the new one must come
    // first.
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
    // With a fresh editor the page counter is expected to read 1/1.
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label_page"))->text(), QStringLiteral("1/1"));

    ink::InkPicture* page = form.ink_page()->ink_control();
    QVERIFY(page);
    write_on(page, QPoint(60, 80), QPoint(400, 90));
    write_on(page, QPoint(60, 140), QPoint(300, 200));
    // Two drags must give exactly two strokes. The captured ink is kept to compare point for point
    // with what the database returns.
    const ink::Ink written = form.ink_page()->get_ink();
    QCOMPARE(written.strokes.size(), std::size_t(2));
    form.text_field()->set_text(QStringLiteral("Sore throat"));
    form.vital_field(1)->set_text(QStringLiteral("128/84"));

    // If the save fails, the recorded messages are joined with '|' to explain the failure.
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
    // settings.use_lines was turned on, so the saved note is expected to record a positive line
    // spacing.
    QVERIFY(notes.front().lines_space > 0);
    const auto& payload = notes.front().image_note;
    // The stored note's image bytes are decoded back to ink, and the points must match the
    // captured strokes exactly.
    const ink::Ink stored = ink::stream_to_ink(std::span(
        reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size())));
    QVERIFY(points_of(stored) == points_of(written));

    TVitals bp(vital_table_bp);
    bp.patient_id = patient_id;
    QVERIFY(bp.read_last(reason, *doctor));
    QCOMPARE(bp.str_value, QStringLiteral("128/84"));
    // The appointment booked at 07:40 is expected to carry status 5 after save-and-exit.
    QCOMPARE(count_of(QStringLiteral("SELECT status FROM quillchart.table_appointments WHERE "
                                     "patient_id = $1 AND a_time = '07:40'"),
                      patient_id),
             QStringLiteral("5"));

    // The window's own history shows the new note first, with its handwriting.
    QVERIFY(form.load(reason));
    // Either child name is accepted, because the new note's panel number is not fixed by this
    // test.
    QVERIFY(form.findChild<ink::TInk_Input_Panel*>(QStringLiteral("Ink_note_2")) ||
            form.findChild<ink::TInk_Input_Panel*>(QStringLiteral("Ink_note_3")));
    form.close();
    // No question may have been asked at any point in this run.
    QVERIFY(recorded.asked.isEmpty());
}

// Saves a note after a declined and then an accepted confirmation, duplicates it back into the
// editor, and checks the close prompt.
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
    // The first confirmation is answered no. save_note must then return false and write no row for
    // this patient.
    recorded.answers = {Answer::no};
    QVERIFY(!form.save_note());
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_progress_notes "
                                     "WHERE patient_id = $1"),
                      patient_id),
             QStringLiteral("0"));
    recorded.answers = {Answer::yes};
    // After an accepted save the editor is cleared and the page counter resets to 1/1.
    QVERIFY(form.save_note());
    QVERIFY(!form.text_field()->has_content());
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label_page"))->text(), QStringLiteral("1/1"));

    // Duplicate asks before replacing what the editor holds, then copies text and strokes.
    form.text_field()->set_text(QStringLiteral("draft"));
    // Duplicate buttons are named after the note's pn_id, which is the newest note of the patient
    // here.
    const auto* link = form.findChild<QPushButton*>(
        QStringLiteral("Button_duplicate_%1")
            .arg(count_of(QStringLiteral("SELECT max(pn_id) FROM "
                                         "quillchart.table_progress_notes "
                                         "WHERE patient_id = $1"),
                          patient_id)));
    QVERIFY(link);
    // The editor holds "draft", so duplicating asks first. The answer yes lets the saved text and
    // its two strokes replace it.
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

// Saves a short BP value and a 24-character value in another field, then checks how the window
// shows each last value next to its field.
void ProgressNotesFormTest::last_vitals_show_beside_their_fields() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    QString reason;
    const QString long_value = QStringLiteral("Temp 37.2 C, pulse 72bpm"); // 24 characters
    // Each pair gives a vital table and the text to save for it, with no ink.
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
    // The short BP value is expected in bold and the long value is not.
    QVERIFY(form.last_vital_panel(1)->text_child()->font().bold());
    QCOMPARE(form.last_vital_panel(2)->view_text(), long_value);
    QVERIFY(!form.last_vital_panel(2)->text_child()->font().bold());
}

// Configured values 0 to 2 pick the three choices in order. Any other number, such as 7, falls
// back to never.
void ProgressNotesFormTest::transcription_choice_from_configuration_data() {
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("choice");
    QTest::newRow("0") << 0 << int(transcription_choice::never);
    QTest::newRow("1") << 1 << int(transcription_choice::always);
    QTest::newRow("2") << 2 << int(transcription_choice::ask);
    QTest::newRow("other") << 7 << int(transcription_choice::never);
}

void ProgressNotesFormTest::transcription_choice_from_configuration() {
    QFETCH(int, configured);
    QFETCH(int, choice);
    TCFG cfg;
    cfg.save_for_transcription = configured;
    QCOMPARE(int(progress_notes_settings_from(cfg).save_for_transcription), choice);
}

// Each row sets whether a recogniser is installed, the configured choice, which save path is used,
// the answer to the transcription question, and what the newest note row should then hold.
void ProgressNotesFormTest::transcription_on_save_data() {
    QTest::addColumn<bool>("recogniser");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("save_and_exit");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("question_asked");
    QTest::addColumn<QString>("has_transcription");
    QTest::addColumn<QString>("text_transcription");
    const int yes = int(Answer::yes);
    const int no = int(Answer::no);
    const auto ask = int(transcription_choice::ask);
    // With no recogniser installed, ask is not put to the user and nothing is transcribed, even
    // though the answer offered is yes.
    QTest::newRow("ask without a recogniser")
        << false << ask << false << yes << false << "0" << QString();
    QTest::newRow("ask, yes") << true << ask << false << yes << true << "1"
                              << "\r\nword word";
    QTest::newRow("ask, no") << true << ask << false << no << true << "0" << QString();
    // always transcribes on save-and-exit without asking. The text stored is what the scripted
    // recogniser returns, after a leading CRLF.
    QTest::newRow("always, save and exit")
        << true << int(transcription_choice::always) << true << yes << false << "1"
        << "\r\nword word";
    QTest::newRow("never") << true << int(transcription_choice::never) << false << yes << false
                           << "0" << QString();
}

// The optional keeps the scripted recogniser installed as the system recogniser until the test
// returns, and only when the row asks for one.
void ProgressNotesFormTest::transcription_on_save() {
    QFETCH(bool, recogniser);
    QFETCH(int, choice);
    QFETCH(bool, save_and_exit);
    QFETCH(int, answer);
    QFETCH(bool, question_asked);
    QFETCH(QString, has_transcription);
    QFETCH(QString, text_transcription);
    auto engine = std::make_shared<ink::testing::ScriptedRecognizer>();
    std::optional<ink::ScopedRecognizer> installed;
    if (recogniser)
        installed.emplace(ink::Recognizers::system(), engine);
    TRecorded_messages recorded;
    progress_notes_settings settings;
    settings.save_for_transcription = transcription_choice(choice);
    open_form opened(settings);
    QVERIFY(opened.loaded);
    opened.form.ink_page()->ink_control()->set_ink(written_ink(3, 2));
    opened.form.text_field()->set_text(QStringLiteral("typed"));
    // save-and-exit raises only the transcription question. save_note first asks to confirm the
    // save, which is answered yes, and then asks about transcription.
    if (save_and_exit) {
        recorded.answers = {Answer(answer)};
        QVERIFY2(opened.form.save_and_exit(), qPrintable(recorded.texts().join('|')));
    } else {
        recorded.answers = {Answer::yes, Answer(answer)};
        QVERIFY2(opened.form.save_note(), qPrintable(recorded.texts().join('|')));
    }
    const QString question =
        QStringLiteral("Do you want to prepare this Progress Note to be transcribed?");
    QCOMPARE(recorded.asked.contains(question), question_asked);
    QCOMPARE(opened.notes_value(QStringLiteral("has_transcription")), has_transcription);
    QCOMPARE(opened.notes_value(QStringLiteral("text_transcription")), text_transcription);
    // The handwriting is saved whether or not it was read.
    QVERIFY(!opened.notes_value(QStringLiteral("image_note")).isEmpty());
    // The recogniser must be called exactly once when the note was marked for transcription, and
    // never otherwise.
    QCOMPARE(engine->calls(), std::size_t(has_transcription == QLatin1String("1") ? 1 : 0));
}

// Holds the scripted recogniser so that saving blocks inside recognition, and checks that the
// converting window is visible during that wait.
void ProgressNotesFormTest::converting_window_shows_while_recognising() {
    auto engine = std::make_shared<ink::testing::ScriptedRecognizer>();
    ink::ScopedRecognizer installed(ink::Recognizers::system(), engine);
    TRecorded_messages recorded;
    progress_notes_settings settings;
    settings.save_for_transcription = transcription_choice::always;
    open_form opened(settings);
    opened.form.ink_page()->ink_control()->set_ink(written_ink(1, 1));
    engine->hold();
    bool seen = false;
    QTimer watcher;
    // Polls all top-level windows every 10 ms. When the converting window is visible with its
    // caption, the poll records that it was seen and lets recognition finish.
    connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("Form_converting_handwriting") &&
                window->isVisible() &&
                window->windowTitle() == QLatin1String("Converting Handwriting ...")) {
                seen = true;
                engine->release();
            }
        }
    });
    watcher.start(10);
    // If the window never appears, the recogniser is released after three seconds anyway.
    // save_note then returns, and the check on seen fails instead of blocking.
    QTimer::singleShot(3000, [&] { engine->release(); }); // never hang the run
    recorded.answers = {Answer::yes};
    QVERIFY(opened.form.save_note());
    QVERIFY(seen);
    QCOMPARE(opened.notes_value(QStringLiteral("text_transcription")), QStringLiteral("\r\nword"));
}

// Uses the real handwriting recogniser on synthetic handwriting, and skips with the install
// failure when none can be installed.
void ProgressNotesFormTest::handwriting_is_read_for_the_transcriptionist() {
    std::string failure;
    if (!recognition::install_handwriting_recognizer(failure))
        QSKIP(failure.c_str());
    // The scope guard uninstalls the recogniser on every exit path, including a failed check.
    const auto uninstall = qScopeGuard([] { recognition::uninstall_handwriting_recognizer(); });
    TRecorded_messages recorded;
    progress_notes_settings settings;
    settings.save_for_transcription = transcription_choice::always;
    open_form opened(settings);
    recognition::WritingStyle neat = recognition::standard_styles(recognition::Neatness::neat)[0];
    opened.form.ink_page()->ink_control()->set_ink(
        recognition::SyntheticHand().write("Sore throat", neat, 7, 800, 2000));
    QVERIFY2(opened.form.save_and_exit(), qPrintable(recorded.texts().join('|')));
    const QString transcription = opened.notes_value(QStringLiteral("text_transcription"));
    // Only a leading CRLF and the word "throat" in any case are required, because real recognition
    // may not read every letter exactly.
    QVERIFY2(transcription.startsWith(QStringLiteral("\r\n")) &&
                 transcription.contains(QStringLiteral("throat"), Qt::CaseInsensitive),
             qPrintable(transcription));
}

// Stores workstation settings in a temporary ini file and checks that the help choice is kept per
// user while the ruled-lines choice is saved in the same file.
void ProgressNotesFormTest::workstation_remembers_help_and_lines() {
    QTemporaryDir folder;
    progress_notes_settings settings;
    settings.workstation_ini = folder.filePath(QStringLiteral("doctordesk.ini"));
    {
        open_form opened(settings, QStringLiteral("drhouse"));
        QVERIFY(opened.form.help_shown());
        opened.form.findChild<QPushButton*>(QStringLiteral("Button_help_never"))->click();
        QVERIFY(!opened.form.help_shown());
        opened.form.findChild<QCheckBox*>(QStringLiteral("CheckBox_lines"))->click();
    }
    QFile file(settings.workstation_ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QVERIFY2(written.contains(QStringLiteral("[progress_note_help]")), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("drhouse=")), qPrintable(written));
    QVERIFY2(
        ini_file(settings.workstation_ini)
            .read_bool(QStringLiteral("progres_form"), QStringLiteral("use_lines_in_pn"), false),
        qPrintable(written));
    // A new window for the same user must keep the help hidden.
    QVERIFY(!open_form(settings, QStringLiteral("drhouse")).form.help_shown());
    // Another user on the same workstation still sees it.
    QVERIFY(open_form(settings, QStringLiteral("drwho")).form.help_shown());
}

// An empty or blank-only file warns whatever the type. A non-empty file with type 1 opens as an
// address, and with type 0 starts as a program.
void ProgressNotesFormTest::dynamic_link_actions_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("action");
    QTest::newRow("empty") << QString() << 1 << int(link_action::warn_empty);
    QTest::newRow("blank") << QStringLiteral("  ") << 0 << int(link_action::warn_empty);
    QTest::newRow("address") << QStringLiteral("http://127.0.0.1/") << 1
                             << int(link_action::open_address);
    QTest::newRow("program") << QStringLiteral("/usr/bin/true") << 0
                             << int(link_action::start_program);
}

void ProgressNotesFormTest::dynamic_link_actions() {
    QFETCH(QString, file);
    QFETCH(int, type);
    QFETCH(int, action);
    QCOMPARE(int(dynamic_link_action(dynamic_link{QStringLiteral("x"), file, type})), action);
}

void ProgressNotesFormTest::dynamic_link_buttons() {
    // The program's path has a blank and a semicolon: it is started as it stands, no shell.
    QTemporaryDir folder;
    // The script creates a file called started next to itself, so the test can tell that it ran.
    const QString program = folder.filePath(QStringLiteral("lab results; echo.sh"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    progress_notes_settings settings;
    settings.links = {dynamic_link{QStringLiteral("Lab"), program, 0},
                      dynamic_link{QStringLiteral("Guidelines"), QString(), 1}};
    TRecorded_messages recorded;
    open_form opened(settings);
    // Link buttons are numbered from 1 in the order of settings.links and take their captions from
    // the link names.
    auto* first = opened.form.findChild<QPushButton*>(QStringLiteral("Button_link_1"));
    auto* second = opened.form.findChild<QPushButton*>(QStringLiteral("Button_link_2"));
    QCOMPARE(first->text(), QStringLiteral("Lab"));
    QCOMPARE(second->text(), QStringLiteral("Guidelines"));
    // A link with no file shows only the configuration hint, word for word.
    second->click();
    QCOMPARE(recorded.texts(),
             QStringList{QStringLiteral("Use this button to linked to an application or Web "
                                        "Site.\r\nGo to Environtment in the Doctor Configuration "
                                        "to set this dynamic link.")});
    first->click();
    // Waits with retries for the marker file, because the program runs in its own process.
    QTRY_VERIFY(QFile::exists(folder.filePath(QStringLiteral("started"))));
    // A program that cannot start is ignored.
    recorded.shown.clear();
    open_dynamic_link(dynamic_link{QString(), folder.filePath(QStringLiteral("missing")), 0});
    QVERIFY(recorded.shown.empty());
}

// Follows the ink colour through the pen, the width samples, the tools that take no colour, and
// the marker.
void ProgressNotesFormTest::colour_reaches_the_pen_and_its_width_samples() {
    open_form opened;
    ink::InkPicture* page = opened.form.ink_page()->ink_control();
    auto* sample = opened.form.findChild<QToolButton*>(QStringLiteral("SpeedButton_width_2"));
    // Before any colour is chosen, the second width sample is drawn in black.
    QCOMPARE(pixel_colour(sample->icon()), QColor(Qt::black));
    opened.form.set_colour(QColor(200, 0, 0));
    QCOMPARE(page->default_drawing_attributes().color, (ink::Color{200, 0, 0}));
    QCOMPARE(pixel_colour(sample->icon()), QColor(200, 0, 0));
    // Erasing and selecting have no colour.
    for (int tool : {2, 3}) {
        opened.form.select_tool(tool);
        opened.form.set_colour(QColor(0, 0, 200));
        // Each attempt to set a colour while erasing or selecting leaves the pen colour at the
        // earlier red.
        QCOMPARE(opened.form.colour(), QColor(200, 0, 0));
    }
    // The marker keeps its own colour and the pen's is remembered.
    opened.form.select_tool(1);
    // Switching to the marker gives it yellow, and a colour set now changes only the marker and
    // the samples.
    QCOMPARE(page->default_drawing_attributes().color, (ink::Color{255, 255, 0}));
    opened.form.set_colour(QColor(0, 160, 0));
    QCOMPARE(page->default_drawing_attributes().color, (ink::Color{0, 160, 0}));
    QCOMPARE(pixel_colour(sample->icon()), QColor(0, 160, 0));
    opened.form.select_tool(0);
    // Going back to the pen restores the red that was set before the marker.
    QCOMPARE(page->default_drawing_attributes().color, (ink::Color{200, 0, 0}));
}

// Checks that the ink/text switch of each vital field is offered only when ink vitals are
// configured, and how the field changes between the two kinds.
void ProgressNotesFormTest::vital_fields_switch_between_ink_and_text() {
    {
        open_form without;
        QVERIFY(
            without.form.findChild<QCheckBox*>(QStringLiteral("CheckBox_ink_vital_1"))->isHidden());
        QVERIFY(without.form.findChild<QToolButton*>(QStringLiteral("Button_clear_vital_1"))
                    ->isHidden());
    }
    auto engine = std::make_shared<ink::testing::ScriptedRecognizer>();
    ink::ScopedRecognizer installed(ink::Recognizers::system(), engine);
    progress_notes_settings settings;
    // Only the second entry is true, so only vital field 1 starts as ink. The checkbox and clear
    // button named _1 belong to vital field 0.
    settings.ink_vitals = {false, true, false, false};
    open_form opened(settings);
    auto* ink_box = opened.form.findChild<QCheckBox*>(QStringLiteral("CheckBox_ink_vital_1"));
    QVERIFY(!ink_box->isHidden());
    QVERIFY(!ink_box->isChecked());
    QCOMPARE(opened.form.vital_field(0)->kind(), ink::InputKind::recognition);
    // The configuration starts the BP field as ink.
    QCOMPARE(opened.form.vital_field(1)->kind(), ink::InputKind::ink);
    ink_box->setChecked(true);
    QCOMPARE(opened.form.vital_field(0)->kind(), ink::InputKind::ink);
    // In ink mode field 0 has a minimum ink size of 50. Back in text mode its recognition control
    // allows at most 10 characters.
    QCOMPARE(opened.form.vital_field(0)->minimum_ink_size(), 50);
    opened.form.vital_field(0)->ink_control()->set_ink(written_ink());
    QVERIFY(opened.form.vital_field(0)->has_content());
    opened.form.findChild<QToolButton*>(QStringLiteral("Button_clear_vital_1"))->click();
    QVERIFY(!opened.form.vital_field(0)->has_content());
    ink_box->setChecked(false);
    QCOMPARE(opened.form.vital_field(0)->kind(), ink::InputKind::recognition);
    QCOMPARE(opened.form.vital_field(0)->recognition_control()->max_length(), 10);
}

// Whether ink vitals are saved as ISF decides how the last value is shown afterwards: as a picture
// when it is not ISF, or as stored ink when it is.
void ProgressNotesFormTest::ink_vital_is_shown_as_stored_data() {
    QTest::addColumn<bool>("save_as_isf");
    QTest::addColumn<int>("shown_as");
    QTest::newRow("JPEG") << false << int(ink::ViewState::picture);
    QTest::newRow("ISF") << true << int(ink::ViewState::stored_ink);
}

void ProgressNotesFormTest::ink_vital_is_shown_as_stored() {
    QFETCH(bool, save_as_isf);
    QFETCH(int, shown_as);
    TRecorded_messages recorded;
    progress_notes_settings settings;
    settings.save_as_isf = save_as_isf;
    open_form opened(settings);
    // Switches the weight field to ink, so the saved value is expected to have strokes and no
    // text.
    opened.form.set_vital_ink(0, true);
    opened.form.vital_field(0)->ink_control()->set_ink(written_ink(2));
    QVERIFY2(opened.form.save_and_exit(), qPrintable(recorded.texts().join('|')));
    TVitals weight(vital_table_weight);
    weight.patient_id = opened.patient_id;
    QString reason;
    QVERIFY(weight.read_last(reason, *opened.doctor));
    QVERIFY(weight.str_value.isEmpty());
    // image_is_ink must follow the save_as_isf setting exactly.
    QCOMPARE(weight.image_is_ink, save_as_isf);
    opened.form.load_last_vitals();
    QCOMPARE(int(opened.form.last_vital_panel(0)->state()), shown_as);
}

// Saves one typed note and one transcribed note, then checks the title strip, buttons and fonts
// that the reloaded history gives each note.
void ProgressNotesFormTest::history_rows_have_title_strips() {
    TRecorded_messages recorded;
    open_form opened;
    TProgressNotes plain;
    plain.patient_id = opened.patient_id;
    plain.text_note = {QStringLiteral("typed only")};
    // The copy is taken before plain is saved, and each copy is saved as its own note. Only the
    // second is marked for transcription, with text "\r\nx".
    TProgressNotes transcribed = plain;
    QString reason;
    QVERIFY(plain.save(*opened.doctor, ink::Ink(), false, {}, reason));
    QVERIFY(transcribed.save(*opened.doctor, written_ink(), true, QStringLiteral("\r\nx"), reason));
    QVERIFY(opened.form.load(reason));

    // The server names the writer; the strip shows what it returns.
    TProgress_Notes_Cursor cursor;
    cursor.patient_id = opened.patient_id;
    std::vector<TProgressNotes> stored;
    QStringList failures;
    QVERIFY(cursor.count_notes(*opened.doctor, reason) &&
            cursor.load_page(*opened.doctor, stored, failures, reason));
    // The name of the note's writer is read as the server stored it, and every title must end with
    // it.
    const QString user_in = stored.front().user_in;
    auto strips = opened.form.findChildren<QFrame*>(QRegularExpression("^Panel_note_title_"));
    QCOMPARE(strips.size(), 2);
    for (QFrame* strip : strips) {
        QCOMPARE(strip->palette().color(QPalette::Window), QColor(0xC0, 0xDC, 0xC0));
        QCOMPARE(strip->font().pointSize(), 10);
        // The strip height is 1.4 times the font's line height, rounded, plus 5. A line height of
        // 16 gives 22 + 5 = 27.
        QCOMPARE(strip->height(), qRound(1.4 * QFontMetrics(strip->font()).height()) + 5);
        auto* title = strip->findChild<QLabel*>();
        QCOMPARE(title->text(),
                 short_date_text(QDate::currentDate()) + QStringLiteral(" ") + user_in);
    }
    const QString transcribed_id = QString::number(transcribed.pn_id);
    // Only the transcribed note gets a transcription button.
    QVERIFY(opened.form.findChild<QPushButton*>("Button_transcription_" + transcribed_id));
    QVERIFY(!opened.form.findChild<QPushButton*>("Button_transcription_" +
                                                 QString::number(plain.pn_id)));
    QVERIFY(opened.form.findChild<QPushButton*>("Button_duplicate_" + transcribed_id));
    for (QTextEdit* memo : opened.form.findChildren<QTextEdit*>(QRegularExpression("^Memo_note_")))
        QCOMPARE(memo->font().pointSize(), 12);
    // Each of these buttons is expected to be disabled in this window.
    for (const char* name : {"Button_new_rx", "Button_to_do", "Button_billing", "Button_allergies",
                             "Button_demographic", "Button_documents", "Button_forms"})
        QVERIFY(!opened.form.findChild<QPushButton*>(QLatin1String(name))->isEnabled());
}

// Clicks the last-value panels and checks both the signal with the field's index and the history
// window each click opens.
void ProgressNotesFormTest::clicking_a_last_value_asks_for_its_history() {
    open_form opened;
    QSignalSpy requested(&opened.form, &TForm_progress_notes::vital_history_requested);
    QTest::mouseClick(opened.form.last_vital_panel(2), Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), 2);
    // The value's own text passes the click on too.
    QTest::mouseClick(opened.form.last_vital_panel(1)->text_child()->viewport(), Qt::LeftButton);
    QCOMPARE(requested.size(), 2);
    QCOMPARE(requested.at(1).at(0).toInt(), 1);

    // Each click opened the history of its own kind.
    QStringList captions;
    // Collects the caption of each vitals-history window and closes it, so that no history window
    // is left behind after this test.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* history = qobject_cast<TForm_vitals_history*>(window)) {
            captions << history->windowTitle();
            history->close();
        }
    // Sorting makes the check independent of the order in which the windows were opened.
    captions.sort();
    QCOMPARE(captions, (QStringList{QStringLiteral("Blood Pressure History"),
                                    QStringLiteral("Other History")}));
}

// Supplies main, creates the application object that the widgets need, and runs every private slot
// in declaration order.
QTEST_MAIN(ProgressNotesFormTest)
#include "progress_notes_form_test.moc"
