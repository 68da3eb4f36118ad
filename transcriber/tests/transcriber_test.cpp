/*
 * GoogleTest checks of the transcription editor. Two tests cover pure helpers: choosing a
 * handwriting view, building the note information line, and round-tripping the settings file. Two
 * tests run end to end against a live database. A doctor login saves a note with its handwriting
 * image, a transcription login created by typist_login opens it in Tmain_form_transcriber, and the
 * outcome is read back on the doctor side. ensure_application must run before any widget is built,
 * and the TRecorded_messages object captures the dialogs the forms raise and answers them from its
 * queue.
 */
#include "../../patients/tests/patient_test_support.h"
#include "common/messages_unit.h"
#include "ink/ink_panel_unit.h"
#include "text/rich_edit_unit.h"
#include "text/rtf_unit.h"
#include "text/ruler_unit.h"
#include "transcriber/main_form_transcriber_unit.h"
#include "transcriber/transcriber_start_unit.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// Widgets need one QApplication per process. The static pointer creates it on the first call only,
// and not at all if another already exists. argc and argv are static because QApplication keeps
// using them for its whole lifetime.
void ensure_application() {
    static int argc = 1;
    static char name[] = "transcriber_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)application;
}

const testing::TestLogin& typist_login() {
    // The lambda runs once per process. It first deletes any leftover user row and role with this
    // login, so reruns against the same database never collide, then adds a fresh transcription
    // user with a random password.
    static const testing::TestLogin login = [] {
        const testing::TestLogin made{QStringLiteral("qc_typist_editor"), QStringLiteral("Pw-") + unique_word(12)};
        auto database = superuser();
        database->query(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = $1"), {made.login});
        // The role name goes through quote_identifier and is formatted into the text, because an
        // identifier cannot be bound like the $1 parameter above.
        database->execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(database->quote_identifier(made.login)));
        server::add_user(*database, {made.login, server::UserKind::transcription, QStringLiteral("Tara"),
                                     QStringLiteral("Quinn"), made.password});
        return made;
    }();
    return login;
}

QByteArray sample_ink() {
    // EXPECT rather than ASSERT, so a missing sample yields an empty array and the failure shows
    // up again where the ink is used.
    QFile file(QStringLiteral(QC_ISF_SAMPLES "/wpftest_inkcanvas_inkcollection.isf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

int note_for_transcription(gateway_connection& doctor, int patient_id, const QString& recognised,
                           const QByteArray& ink) {
    // The ruled-lines text (spacing 0.4, top 1) is what the pixel checks in the end-to-end test
    // rely on. The new note's id comes back through the @pn_id output.
    const result_set saved = doctor.execute(
        std::move(procedure_call(QStringLiteral("sp_progress_notes_save"))
                      .integer(patient_id)
                      .text(recognised)
                      .text(QStringLiteral("[lines]\r\nlines_space=0.4\r\nlines_top=1"))
                      .integer(1)
                      .text(QString())
                      .output(QStringLiteral("@pn_id"), sql_type::integer)
                      .output(QStringLiteral("@str_result"), sql_type::text)));
    const int pn_id = saved.value(0, QStringLiteral("pn_id")).toInt();
    // The handwriting image is stored by a second call keyed by the id the first call returned, so
    // the note must exist before its image.
    doctor.execute(std::move(procedure_call(QStringLiteral("sp_progress_notes_save_image")).integer(pn_id).bytes(ink)));
    return pn_id;
}

// An empty image gives no view. The header bytes in jpeg give a picture unless the pure-ink flag
// forces ink, and any other bytes give ink whatever the flag.
TEST(transcriber, shows_handwriting_as_the_settings_say) {
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 rest", 9);
    const QByteArray isf("\x00\x10\x20", 3);
    EXPECT_EQ(handwriting_view_for({}, false), handwriting_view::none);
    EXPECT_EQ(handwriting_view_for(jpeg, false), handwriting_view::picture);
    EXPECT_EQ(handwriting_view_for(jpeg, true), handwriting_view::ink);
    EXPECT_EQ(handwriting_view_for(isf, false), handwriting_view::ink);

    TTranscription note;
    note.user_in = QStringLiteral("Sarah Smith");
    note.a_date_time = QDateTime(QDate(2007, 3, 5), QTime(14, 7, 9));
    transcriber_settings settings;
    // With formats 16 and 3, the time 14:07:09 on 5 March 2007 renders as "05-Mar-2007 14:07",
    // dropping the seconds.
    settings.date_format = 16;
    settings.time_format = 3;
    EXPECT_EQ(note_information_line(note, settings),
              QStringLiteral("Author: Sarah Smith Date-Time: 05-Mar-2007 14:07"));
}

TEST(transcriber, settings_file_keeps_the_format_section) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("quillt.ini"));
    transcriber_settings defaults;
    // The temporary folder is new, so the file does not exist yet and read leaves every field at
    // its default.
    defaults.read(path);
    EXPECT_EQ(defaults.splitter_size, 101);
    EXPECT_EQ(defaults.database_name, QStringLiteral("quillchart"));
    defaults.date_format = 16;
    defaults.last_user_name = QStringLiteral("typist");
    defaults.application_is_pure_ink = true;
    QString error;
    ASSERT_TRUE(defaults.save(path, error)) << text_of(error);
    transcriber_settings read;
    read.read(path);
    EXPECT_EQ(read.date_pattern(), QStringLiteral("dd-MMM-yyyy"));
    EXPECT_EQ(read.last_user_name, QStringLiteral("typist"));
    EXPECT_TRUE(read.application_is_pure_ink);
    // The profile's log name differs from the settings file name checked above, so each is
    // asserted separately.
    EXPECT_EQ(transcriber_profile().log_file_name, QStringLiteral("transedt.log"));
}

// The loop across two logins: the doctor saves a handwritten note for transcription; the
// transcriber opens it in the editor, types it and sends it; the doctor sees it to approve.
TEST(transcriber, types_a_waiting_note_and_sends_it_to_the_doctor) {
    ensure_application();
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient = add_patient(*doctor, new_patient(QStringLiteral("Kowalska"), unique_word(8),
                                                         user_id_of(env.medical.login)));
    const int pn_id = note_for_transcription(*doctor, patient, QStringLiteral("chest clear\r\nreview 2 weeks"),
                                             sample_ink());

    TDataModule_transcriber module;
    module.Database1.alias = env.dsn;
    QString reason;
    // The typist's user_type must be 8, the kind transcriber_profile requires at logon.
    ASSERT_TRUE(module.connect_user(typist_login().login, typist_login().password, reason)) << text_of(reason);
    EXPECT_EQ(module.user.user_type, 8);
    TRecorded_messages messages;

    // The window and the list form share one module, so both see the same connection and settings.
    Tmain_form_transcriber window(module);
    window.show();
    TForm_note_list list(module);
    ASSERT_TRUE(list.refresh());
    bool listed = false;
    // Row order is not known, so each row is made current until selected_pn_id matches the new
    // note.
    for (int row = 0; row < list.ListView1->rowCount(); ++row) {
        list.ListView1->setCurrentCell(row, 0);
        if (list.selected_pn_id() == pn_id) {
            listed = true;
            break;
        }
    }
    ASSERT_TRUE(listed);
    // The preview shows the recognised text with CRLF line breaks turned into plain newlines.
    EXPECT_EQ(list.Preview_text->toPlainText(), QStringLiteral("chest clear\r\nreview 2 weeks").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(list.Preview->state(), ink::ViewState::stored_ink);

    ASSERT_TRUE(window.open_note(pn_id)) << text_of(messages.texts().join(QLatin1Char('|')));
    EXPECT_TRUE(window.Label_information->text().startsWith(QStringLiteral("Author: Test Doctor Date-Time: ")))
        << text_of(window.Label_information->text());
    EXPECT_EQ(window.InkEdit1->state(), ink::ViewState::stored_ink);
    EXPECT_FALSE(window.Memo_recognized->isHidden());
    {
        // The ink lies on the note's ruled lines: one inch from the top, then every 0.4 inch.
        const QImage field = window.InkEdit1->grab().toImage();
        // The checks sample near the right edge. At 96 dpi the lines sit at y 96 and 96 +
        // lround(38.4) = 134, with white at 96 + 19 = 115 and at 48. A pixel five from the edge is
        // white, so the lines stop short of it.
        const int dpi = window.InkEdit1->logicalDpiY();
        const int x = field.width() - 12;
        EXPECT_EQ(field.pixelColor(x, dpi), QColor(0, 0, 0x80));
        EXPECT_EQ(field.pixelColor(x, dpi + int(std::lround(0.4 * dpi))), QColor(0, 0, 0x80));
        EXPECT_EQ(field.pixelColor(x, dpi + int(std::lround(0.2 * dpi))), QColor(Qt::white));
        EXPECT_EQ(field.pixelColor(x, dpi / 2), QColor(Qt::white));
        EXPECT_EQ(field.pixelColor(field.width() - 5, dpi), QColor(Qt::white));
    }
    // Loading a note must not count as an edit; otherwise sending would prompt about changes the
    // typist never made.
    EXPECT_FALSE(window.Editor->modified());

    QTextCursor cursor = window.Editor->RichEdit1->textCursor();
    cursor.insertText(QStringLiteral("Chest clear. "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Review in 2 weeks."), bold);
    // The bold run is checked again after the RTF round trip, to show the formatting survives
    // sending.
    EXPECT_TRUE(window.Editor->modified());
    // The editor's ruler indents the paragraph half an inch.
    text::TRuler* ruler = window.Editor->Ruler;
    // The left marker is dragged 48 pixels right. The same triple {48, 0, 0} is read back from the
    // stored RTF further down.
    const QPoint left = ruler->marker_point(text::ruler_marker::left);
    QTest::mousePress(ruler, Qt::LeftButton, {}, left);
    QTest::mouseMove(ruler, left + QPoint(48, 0));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, left + QPoint(48, 0));
    EXPECT_EQ(ruler->shown_indents(), (text::paragraph_indents{48, 0, 0}));
    // Screenshots are taken only when QC_SCREENSHOT_DIR is set, so normal runs write no files.
    if (const QByteArray folder = qgetenv("QC_SCREENSHOT_DIR"); !folder.isEmpty()) {
        window.resize(900, 700);
        QApplication::processEvents();
        window.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/trans17-transcriber.png"));
        list.show();
        QApplication::processEvents();
        list.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/trans17-transcriber-list.png"));
    }

    // Answers are consumed in order. "No" cancels the send and the note stays open; "yes" saves,
    // sends and clears the current id to 0.
    messages.answers.push_back(Answer::no);
    EXPECT_FALSE(window.send_to_doctor());
    EXPECT_EQ(window.current_pn_id(), pn_id);
    messages.answers.push_back(Answer::yes);
    ASSERT_TRUE(window.send_to_doctor()) << text_of(messages.texts().join(QLatin1Char('|')));
    EXPECT_TRUE(messages.asked.contains(
        QStringLiteral("Do you want to save the changes and send this Transcription to the Doctor?")));
    EXPECT_EQ(window.current_pn_id(), 0);

    // Gone from the waiting list; the doctor reads the typed text, bold run included.
    ASSERT_TRUE(list.refresh());
    // After sending, no row of the refreshed list may hold the note.
    for (int row = 0; row < list.ListView1->rowCount(); ++row) {
        list.ListView1->setCurrentCell(row, 0);
        EXPECT_NE(list.selected_pn_id(), pn_id);
    }
    TTranscription seen;
    // The doctor side reads status 1 and the text as RTF, which read_rtf parses into a document
    // for the plain-text, bold and indent checks.
    ASSERT_TRUE(seen.load_doctor_side(*doctor, pn_id, reason)) << text_of(reason);
    EXPECT_EQ(seen.status, 1);
    QTextDocument typed;
    text::read_rtf(seen.text.toUtf8(), typed);
    EXPECT_EQ(typed.toPlainText(), QStringLiteral("Chest clear. Review in 2 weeks."));
    EXPECT_TRUE(typed.find(QStringLiteral("Review")).charFormat().fontWeight() >= QFont::Bold);
    EXPECT_EQ(text::indents_of(typed.begin()), (text::paragraph_indents{48, 0, 0}));
    // Setting status 2 on the doctor side makes the next open_note by the transcriber fail with
    // transcription_not_found.
    ASSERT_TRUE(update_transcription(*doctor, pn_id, seen.text, 2, reason)) << text_of(reason);

    // An approved note no longer opens for the transcriber.
    messages.shown.clear();
    EXPECT_FALSE(window.open_note(pn_id));
    EXPECT_TRUE(messages.contains(transcription_not_found));
}

TEST(transcriber, a_jpeg_note_with_the_pure_ink_setting_shows_the_failure) {
    ensure_application();
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient = add_patient(*doctor, new_patient(QStringLiteral("Picture"), unique_word(8),
                                                         user_id_of(env.medical.login)));
    // A plain white 40 by 20 image encoded as JPEG, saved with empty recognised text.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
    }
    const int pn_id = note_for_transcription(*doctor, patient, QString(), jpeg);
    TDataModule_transcriber module;
    module.Database1.alias = env.dsn;
    QString reason;
    ASSERT_TRUE(module.connect_user(typist_login().login, typist_login().password, reason)) << text_of(reason);
    TRecorded_messages messages;
    Tmain_form_transcriber window(module);

    ASSERT_TRUE(window.open_note(pn_id));
    EXPECT_EQ(window.InkEdit1->state(), ink::ViewState::picture);
    // The view comes out 10 pixels larger than the 40 by 20 image in each dimension. With no
    // recognised text, the recognised-text memo stays hidden.
    EXPECT_EQ(window.InkEdit1->size(), QSize(50, 30));
    EXPECT_TRUE(window.Memo_recognized->isHidden());
    EXPECT_TRUE(messages.shown.empty());

    // With pure ink forced, the same JPEG is treated as ink. open_note still returns true but
    // shows a message about it.
    module.settings.application_is_pure_ink = true;
    ASSERT_TRUE(window.open_note(pn_id));
    EXPECT_FALSE(messages.shown.empty());
}

} // namespace
} // namespace quillchart::test
