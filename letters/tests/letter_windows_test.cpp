/*
 * GUI tests of the letter windows against a live test database. They cover the transcription
 * panel's send-back and approve, the contacts panel, a referral letter filed to the patient and
 * mailed to a local SMTP sink, the Template Manager, ruler indents checked down to the printed
 * PDF, and the mail setup dialog. Helpers create the application once, log in the doctor, create a
 * typist account once per process, save typed notes and select grid rows by value.
 * TRecorded_messages records the messages and questions and supplies scripted answers. Screenshots
 * are written only when QC_SCREENSHOT_DIR is set.
 */
#include "../../patients/tests/patient_test_support.h"
#include "common/messages_unit.h"
#include "common/result_table_model_unit.h"
#include "letters/letter_windows_unit.h"
#include "letters/template_manager_unit.h"
#include "letters/transcription_unit.h"
#include "smtp_sink.h"
#include "text/rich_edit_unit.h"
#include "text/rtf_unit.h"
#include "text/ruler_unit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// A QApplication is created at most once per process and never destroyed. argc and argv are static
// because Qt requires them to stay valid for the application's lifetime.
void ensure_application() {
    static int argc = 1;
    static char name[] = "letters_windows_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)application;
}

// The window is shown and events are processed before grab(), so the image holds a painted window.
// Files are named trans17-<name>.png in the given folder.
void screenshot(QWidget& window, const char* name) {
    const QByteArray folder = qgetenv("QC_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    window.show();
    QApplication::processEvents();
    window.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/trans17-%1.png").arg(QLatin1String(name)));
}

// Logs in with the medical login of the test environment. A failed login throws, so the test stops
// with the server's reason.
std::unique_ptr<TDataModule1> doctor_module() {
    auto module = std::make_unique<TDataModule1>();
    module->Database1.alias = testing::test_environment().dsn;
    QString reason;
    const auto& login = testing::test_environment().medical;
    if (!module->connect_user(login.login, login.password, reason))
        throw std::runtime_error(reason.toStdString());
    return module;
}

const testing::TestLogin& panel_typist() {
    // Runs once per process: any leftover user row and role with this login are dropped, then a
    // transcription user is added with a fresh random password. Later calls return the same login.
    static const testing::TestLogin login = [] {
        const testing::TestLogin made{QStringLiteral("qc_typist_panel"), QStringLiteral("Pw-") + unique_word(12)};
        auto database = superuser();
        database->query(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = $1"), {made.login});
        database->execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(database->quote_identifier(made.login)));
        server::add_user(*database, {made.login, server::UserKind::transcription, QStringLiteral("Pat"),
                                     QStringLiteral("Typist"), made.password});
        return made;
    }();
    return login;
}

// The doctor saves an empty progress note to get a pn_id. The typist then stores the text as RTF
// with status argument 1, which puts the note in the doctor's transcription list.
int typed_note(gateway_connection& doctor, gateway_connection& typist, int patient, const QString& text) {
    const result_set saved = doctor.execute(
        std::move(procedure_call(QStringLiteral("sp_progress_notes_save"))
                      .integer(patient)
                      .text(QString())
                      .text(QString())
                      .integer(1)
                      .text(QString())
                      .output(QStringLiteral("@pn_id"), sql_type::integer)
                      .output(QStringLiteral("@str_result"), sql_type::text)));
    const int pn_id = saved.value(0, QStringLiteral("pn_id")).toInt();
    QString reason;
    if (!update_transcription(typist, pn_id, QString::fromLatin1(text::plain_text_to_rtf(text)), 1, reason))
        throw std::runtime_error(reason.toStdString());
    return pn_id;
}

// The tests expect 0 after a send-back and 2 after approval.
int status_of(int pn_id) {
    return server_value(QStringLiteral("SELECT status FROM quillchart.table_patient_info_notes_transcription "
                                       "WHERE pn_id = $1::integer"),
                        {QString::number(pn_id)})
        .toInt();
}

// Makes the first matching row current, at column 0. It returns false when no row matches, which
// is also how the tests check that a row is gone.
bool select_row(QTableView* grid, const result_table_model* model, const QString& column, const QVariant& value) {
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->result().value(row, column) == value) {
            grid->setCurrentIndex(grid->model()->index(row, 0));
            return true;
        }
    return false;
}

TEST(letter_windows, the_doctor_sends_back_and_approves_transcriptions) {
    ensure_application();
    auto module = doctor_module();
    auto typist = connect_as(panel_typist());
    const int patient = add_patient(module->Database1, new_patient(QStringLiteral("Approve"), unique_word(8),
                                                                   module->user.user_id));
    const int pn_id = typed_note(module->Database1, *typist, patient, QStringLiteral("Typed by the transcriber."));
    TRecorded_messages messages;

    TTranscriptions_panel panel(*module);
    ASSERT_TRUE(panel.refresh());
    ASSERT_TRUE(select_row(panel.Grid_transcriptions, panel.Query_transcriptions, QStringLiteral("pn_id"), pn_id));
    EXPECT_EQ(panel.Editor->RichEdit1->toPlainText(), QStringLiteral("Typed by the transcriber."));
    screenshot(panel, "transcriptions-tab");

    // The panel asks before sending back; the scripted yes lets it go on.
    messages.answers = {Answer::yes};
    ASSERT_TRUE(panel.send_back()) << text_of(messages.texts().join(QLatin1Char('|')));
    EXPECT_TRUE(messages.asked.contains(QStringLiteral("Do you want to send back this transcription to the transcriber.")));
    EXPECT_EQ(status_of(pn_id), 0);
    // Once sent back, the note leaves the doctor's list.
    EXPECT_FALSE(select_row(panel.Grid_transcriptions, panel.Query_transcriptions, QStringLiteral("pn_id"), pn_id));

    QString reason;
    ASSERT_TRUE(update_transcription(*typist, pn_id, QString::fromLatin1(text::plain_text_to_rtf(QStringLiteral("Second go."))), 1, reason));
    ASSERT_TRUE(panel.refresh());
    ASSERT_TRUE(select_row(panel.Grid_transcriptions, panel.Query_transcriptions, QStringLiteral("pn_id"), pn_id));
    // The doctor's edit is appended to the typist's second text before approval, so the stored
    // text becomes "Second go. Checked."
    panel.Editor->RichEdit1->moveCursor(QTextCursor::End);
    panel.Editor->RichEdit1->insertPlainText(QStringLiteral(" Checked."));
    messages.answers = {Answer::yes};
    ASSERT_TRUE(panel.approve());
    EXPECT_EQ(status_of(pn_id), 2);

    TForm_transcription_details details;
    ASSERT_TRUE(details.load(module->Database1, pn_id));
    EXPECT_EQ(details.Label_status->text(), QStringLiteral("Approved"));
    EXPECT_EQ(details.Label_author->text(), QStringLiteral("Test Doctor"));
    EXPECT_EQ(details.RichEdit_transcription->toPlainText(), QStringLiteral("Second go. Checked."));
    screenshot(details, "transcription-details");

    TForm_transcription_details missing;
    // A failed load puts its error text into the rich edit instead of a transcription.
    EXPECT_FALSE(missing.load(module->Database1, -5));
    EXPECT_EQ(missing.RichEdit_transcription->toPlainText(),
              QStringLiteral("Unable to load the transcription information.\nReason: ") + transcription_not_found);
}

TEST(letter_windows, contacts_tab_adds_and_renames) {
    ensure_application();
    auto module = doctor_module();
    TRecorded_messages messages;
    TContacts_panel panel(*module);
    panel.CheckBox_open->setChecked(true);
    const QString name = QStringLiteral("Pharma ") + unique_word(6);

    TForm_contact add(TForm_contact::mode::add);
    // The surrounding spaces are trimmed away before saving; the check below compares against the
    // bare name.
    add.Edit_name->setText(QStringLiteral("  ") + name + QStringLiteral(" "));
    add.Edit_e_mail->setText(QStringLiteral("orders@pharma.example"));
    add.CheckBox_lab->setChecked(true);
    add.CheckBox_pharmacy->setChecked(true);
    ASSERT_TRUE(panel.add_contact(&add)) << text_of(messages.texts().join(QLatin1Char('|')));
    EXPECT_TRUE(messages.contains(QStringLiteral("Contact Added to the database.")));
    const int row = panel.Grid_contacts->currentIndex().row();
    ASSERT_GE(row, 0);
    EXPECT_EQ(panel.Query_contacts->result().value(row, QStringLiteral("c_name")).toString(), name);
    // Lab plus pharmacy is stored as category "AL".
    EXPECT_EQ(panel.Query_contacts->result().value(row, QStringLiteral("c_category")).toString(), QStringLiteral("AL"));
    screenshot(panel, "contacts-tab");

    TForm_contact edit(TForm_contact::mode::edit);
    edit.fill({});
    edit.Edit_name->setText(name + QStringLiteral(" East"));
    edit.CheckBox_consult->setChecked(true);
    ASSERT_TRUE(panel.edit_contact(&edit)) << text_of(messages.texts().join(QLatin1Char('|')));
    // After the edit the category reads "C", and no row keeps the old name, so the contact was
    // renamed rather than copied.
    EXPECT_EQ(server_value(QStringLiteral("SELECT c_category FROM quillchart.table_contacts WHERE c_name = $1"),
                           {name + QStringLiteral(" East")}),
              QStringLiteral("C"));
    EXPECT_EQ(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_contacts WHERE c_name = $1"), {name}),
              QStringLiteral("0"));

    // Only pharmacies: the renamed consultant no longer shows.
    panel.CheckBox_consult->setChecked(false);
    // The consultant box works as a list filter: unchecked, the renamed contact drops out; checked
    // again, it can be selected and deleted.
    EXPECT_FALSE(select_row(panel.Grid_contacts, panel.Query_contacts, QStringLiteral("c_name"), name + QStringLiteral(" East")));
    panel.CheckBox_consult->setChecked(true);
    ASSERT_TRUE(select_row(panel.Grid_contacts, panel.Query_contacts, QStringLiteral("c_name"), name + QStringLiteral(" East")));
    messages.answers = {Answer::yes};
    ASSERT_TRUE(panel.delete_contact());
    EXPECT_TRUE(messages.asked.contains(QStringLiteral("You will delete the contact: ") + name +
                                        QStringLiteral(" East\r\nDo you want to continue?")));
}

// The letter: from a template, to a consultant picked from the contacts, filed as an RTF
// document of the patient and e-mailed to the local SMTP server.
TEST(letter_windows, a_referral_letter_is_filed_and_mailed) {
    ensure_application();
    auto module = doctor_module();
    module->user.e_mail = QStringLiteral("dr.test@clinic.example");
    TRecorded_messages messages;
    const int patient = add_patient(module->Database1, new_patient(QStringLiteral("Ørsted"), unique_word(8),
                                                                   module->user.user_id));
    const QString consultant = QStringLiteral("Lee ") + unique_word(6);
    TContact contact;
    contact.name = consultant;
    contact.address = {QStringLiteral("Cardiology, 4 Hill Road"), QStringLiteral("Springfield")};
    contact.e_mail = QStringLiteral("lee@consult.example");
    contact.category = QStringLiteral("C");
    QString reason;
    ASSERT_TRUE(contact.add(module->Database1, reason)) << text_of(reason);
    const QString template_name = QStringLiteral("Referral ") + unique_word(5);
    // The template is added straight through the stored procedure, in category 1 for the doctor.
    // An empty str_result means it was accepted.
    const result_set added = module->Database1.execute(
        std::move(procedure_call(QStringLiteral("sp_template_add_template"))
                      .integer(1)
                      .integer(module->user.user_id)
                      .text(template_name)
                      .text(QStringLiteral("Dear colleague,\nThank you for seeing this patient with chest pain."))
                      .output(QStringLiteral("@str_result"), sql_type::text)));
    ASSERT_EQ(added.value(0, QStringLiteral("str_result")).toString(), QString());
    // Own templates of category 1, without system ones; the new template's id is found by its
    // name.
    const result_set templates = module->Database1.execute(std::move(
        procedure_call(QStringLiteral("sp_template_select_by_category")).integer(1).integer(0).integer(1)));
    int template_id = 0;
    for (int row = 0; row < templates.row_count(); ++row)
        if (templates.value(row, QStringLiteral("template_name")).toString() == template_name)
            template_id = templates.value(row, QStringLiteral("template_id")).toInt();
    ASSERT_NE(template_id, 0);

    TForm_rich_editor editor(*module, letter_patient{patient, QStringLiteral("000214"), QStringLiteral("Ørsted"),
                                                     QStringLiteral("Anna")});
    TForm_contact_list picker(module->Database1, TForm_contact_list::use::contact_info);
    ASSERT_TRUE(picker.load());
    ASSERT_TRUE(select_row(picker.Grid_contacts, picker.Query_contacts, QStringLiteral("c_name"), consultant));
    EXPECT_TRUE(picker.Memo_details->toPlainText().startsWith(QStringLiteral("Name: ") + consultant));
    // The contact lines come first, then two empty lines, and the template text is appended at the
    // end of the letter.
    editor.insert_contact_lines(picker.contact_info());
    editor.Editor->insert_lines({QString(), QString()});
    editor.Editor->RichEdit1->moveCursor(QTextCursor::End);
    ASSERT_TRUE(editor.insert_template(template_id));
    const QString letter = editor.Editor->RichEdit1->toPlainText();
    EXPECT_TRUE(letter.startsWith(QStringLiteral("Dr. ") + consultant + QStringLiteral("\nCardiology, 4 Hill Road\nSpringfield\n")))
        << text_of(letter);
    EXPECT_TRUE(letter.endsWith(QStringLiteral("Dear colleague,\nThank you for seeing this patient with chest pain.")));

    // Filing needs a category, asked for before any question.
    EXPECT_FALSE(editor.save_to_patient_file());
    EXPECT_TRUE(messages.contains(QStringLiteral("Please select the category before save the document.")));
    EXPECT_TRUE(messages.asked.isEmpty());
    editor.set_category(0);
    messages.answers = {Answer::yes};
    int doc_id = 0;
    ASSERT_TRUE(editor.save_to_patient_file(&doc_id)) << text_of(messages.texts().join(QLatin1Char('|')));
    // The confirmation question names the patient.
    EXPECT_TRUE(messages.asked.last().contains(QStringLiteral("Patient Last Name: Ørsted")));
    EXPECT_FALSE(editor.Editor->modified());
    // The stored document must be RTF, have category 0 and convert back to exactly the editor's
    // plain text.
    const auto stored = superuser()->query(
        QStringLiteral("SELECT _format, _category, convert_from(content, 'UTF8') FROM quillchart.table_scanned_doc "
                       "WHERE doc_id = $1::integer"),
        {QString::number(doc_id)});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0], QStringLiteral("RTF"));
    EXPECT_EQ(stored[0][1], QStringLiteral("0"));
    EXPECT_EQ(text::rtf_to_plain_text(stored[0][2].toLatin1()), letter);

    // E-mailed to the consultant picked for To.
    smtp_sink server;
    module->cfg.e_mail_smtp_server = QStringLiteral("127.0.0.1");
    module->cfg.e_mail_smtp_port = server.port();
    TForm_contact_list addresses(module->Database1, TForm_contact_list::use::addresses);
    ASSERT_TRUE(addresses.load());
    ASSERT_TRUE(select_row(addresses.Grid_contacts, addresses.Query_contacts, QStringLiteral("c_name"), consultant));
    // select_row only makes the row current; the row is also added to the selection before
    // addresses() is read.
    addresses.Grid_contacts->selectionModel()->select(addresses.Grid_contacts->currentIndex(),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    editor.Edit_to->setText(append_recipients(editor.Edit_to->text(), addresses.addresses()));
    // The recipient is written as name<address>, with nothing between them.
    EXPECT_EQ(editor.Edit_to->text(), consultant + QStringLiteral("<lee@consult.example>"));
    editor.Edit_subject->setText(QStringLiteral("Referral: Anna Ørsted"));
    editor.Panel_e_mail->show();
    screenshot(editor, "editor");
    ASSERT_TRUE(editor.send_e_mail()) << text_of(messages.texts().join(QLatin1Char('|')));
    EXPECT_TRUE(messages.contains(QStringLiteral("The e-mail was successfully sent.")));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front()[QStringLiteral("to")].toArray(), QJsonArray({QStringLiteral("lee@consult.example")}));
    const QString content = received.front()[QStringLiteral("content")].toString();
    EXPECT_TRUE(content.contains(QStringLiteral("From: \"Test Doctor\" <dr.test@clinic.example>")))
        << text_of(content.left(400));
    // The body is the base64 part after the first blank line of the message. It must equal the
    // letter with CRLF line ends.
    const QString body = QString::fromUtf8(QByteArray::fromBase64(content.section(QStringLiteral("\r\n\r\n"), 1).toLatin1()));
    EXPECT_EQ(body, QString(letter).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));

    // A server that is gone: the status line and the message say so.
    module->cfg.e_mail_smtp_port = 1;
    messages.shown.clear();
    EXPECT_FALSE(editor.send_e_mail());
    EXPECT_EQ(editor.Label_status->text(), QStringLiteral("e-mail error"));
    EXPECT_TRUE(messages.texts().last().startsWith(QStringLiteral("Unable to send the e-mail.\r\nMsg: Cannot connect")))
        << text_of(messages.texts().join(QLatin1Char('|')));

    // Closing with unsaved changes asks; "Cancel" keeps the window.
    editor.Editor->RichEdit1->insertPlainText(QStringLiteral(" P.S."));
    // Cancel keeps the window open and close() returns false; No closes it without saving.
    messages.answers = {Answer::cancel};
    EXPECT_FALSE(editor.close());
    EXPECT_EQ(messages.asked.last(), QStringLiteral("Save changes to Untitled?"));
    messages.answers = {Answer::no};
    EXPECT_TRUE(editor.close());
}

// The Template Manager lists own templates in bold beside the system's, lets only the owner
// edit and delete, hands a chosen text to the note, and empties the list with both boxes off.
TEST(letter_windows, template_manager_keeps_own_and_system_templates_apart) {
    ensure_application();
    TRecorded_messages recorded;
    auto module = doctor_module();
    const QString system_name = QStringLiteral("System ") + unique_word(6);
    // A system template is written directly with user_id 0, outside the manager, so it belongs to
    // no test user.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_templates (category_id, user_id, "
                                      "template_name, template_text) VALUES (1, 0, $1, 'Shared words')"),
                       {system_name});
    QString added_to_note;
    // The manager opens on category 1. The callback records the text instead of inserting it into
    // a note.
    TForm_template_manager manager(module->Database1, module->user, 1,
                                   [&](const QString& text) { added_to_note = text; });
    EXPECT_EQ(manager.ComboBox_category->currentData().toInt(), 1);
    const QString own_name = QStringLiteral("Own ") + unique_word(6);
    ASSERT_TRUE(manager.add_template(1, own_name, QStringLiteral("Rest and fluids.")));
    auto item_named = [&](const QString& name) -> QListWidgetItem* {
        for (int row = 0; row < manager.List_templates->count(); ++row)
            if (manager.List_templates->item(row)->text() == name)
                return manager.List_templates->item(row);
        return nullptr;
    };
    ASSERT_TRUE(item_named(own_name) && item_named(system_name));
    EXPECT_TRUE(item_named(own_name)->font().bold());
    EXPECT_FALSE(item_named(system_name)->font().bold());

    // Making the system template current loads its text and leaves Edit and Delete disabled, while
    // Add to Note still passes the text on.
    manager.List_templates->setCurrentItem(item_named(system_name));
    EXPECT_EQ(manager.Memo_text->toPlainText(), QStringLiteral("Shared words"));
    EXPECT_FALSE(manager.Button_edit->isEnabled());
    EXPECT_FALSE(manager.Button_delete->isEnabled());
    manager.Button_add_to_note->click();
    EXPECT_EQ(added_to_note, QStringLiteral("Shared words"));

    manager.List_templates->setCurrentItem(item_named(own_name));
    EXPECT_TRUE(manager.Button_edit->isEnabled() && manager.Button_delete->isEnabled());
    screenshot(manager, "template-manager");
    // The own template is current here, so edit_template updates that id.
    ASSERT_TRUE(manager.edit_template(1, own_name, QStringLiteral("Rest, fluids and paracetamol.")));
    manager.List_templates->setCurrentItem(item_named(own_name));
    EXPECT_EQ(manager.Memo_text->toPlainText(), QStringLiteral("Rest, fluids and paracetamol."));
    recorded.answers = {Answer::yes};
    ASSERT_TRUE(manager.delete_template());
    EXPECT_TRUE(recorded.asked.join(QLatin1Char('|'))
                    .contains(QStringLiteral("Are you sure you want to delete the Template \"") + own_name));
    EXPECT_EQ(item_named(own_name), nullptr);

    // With both boxes off, refresh() empties the list without a query.
    manager.CheckBox_own->setChecked(false);
    manager.CheckBox_system->setChecked(false);
    EXPECT_EQ(manager.List_templates->count(), 0);

    // The edit window checks category, text and name in that order.
    TForm_template_edit edit(QStringLiteral("Add Template"), {{1, QStringLiteral("General")}});
    EXPECT_EQ(edit.check(), QStringLiteral("Invalid category."));
    edit.ComboBox_category->setCurrentIndex(0);
    EXPECT_EQ(edit.check(), QStringLiteral("Invalid Text."));
    edit.Memo_text->setPlainText(QStringLiteral("words"));
    EXPECT_EQ(edit.check(), QStringLiteral("Invalid Name."));
    edit.Edit_name->setText(QStringLiteral("Name"));
    EXPECT_EQ(edit.check(), QString());
}

// The words of a PDF with their top left corners in points, as pdftotext -bbox reads them.
struct pdf_word {
    // text is the word, left comes from xMin and top from yMin.
    QString text;
    double left = 0;
    double top = 0;
};

std::vector<pdf_word> pdf_words(const QString& pdf) {
    QProcess process;
    // The output "-" sends the bbox HTML to standard output. If pdftotext is missing or fails, the
    // output is empty, the list comes back empty and the order check further down fails.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    std::vector<pdf_word> words;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        words.push_back(
            {match.captured(3), match.captured(1).toDouble(), match.captured(2).toDouble()});
    }
    return words;
}

TEST(letter_windows, the_ruler_drags_the_indents_of_the_selected_paragraphs) {
    ensure_application();
    auto module = doctor_module();
    TForm_rich_editor editor(*module, std::nullopt);
    text::TRich_edit& rich = *editor.Editor;
    QTextEdit* edit = rich.RichEdit1;
    text::TRuler* ruler = rich.Ruler;
    ASSERT_NE(ruler, nullptr);
    editor.show();
    QApplication::processEvents();
    rich.set_plain_text(
        QStringLiteral("Dear colleague,\n"
                       "Thank you for seeing Mrs Anna Ørsted, who has had chest pain on exertion.\n"
                       "Treadmill test normal; she takes aspirin and ramipril.\n"
                       "Yours sincerely,"));
    QTextDocument* document = edit->document();
    rich.set_modified(false);
    // Indents and drag distances are in layout pixels; inch is one inch in those units.
    constexpr double inch = text::layout_pixels_per_inch;
    const double width = ruler->text_width();
    EXPECT_EQ(width, text::printable_width) << "the text is laid out in the printable width";
    // The anchor sits at the start of block first and the cursor three characters into block last,
    // so every block in between is selected.
    const auto select = [&](int first, int last) {
        QTextCursor cursor(document->findBlockByNumber(first));
        cursor.setPosition(document->findBlockByNumber(last).position() + 3,
                           QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    };
    const auto indents = [&](int block) {
        return text::indents_of(document->findBlockByNumber(block));
    };
    // Press on the marker, move by a given number of pixels horizontally, then release at that
    // point.
    const auto drag = [&](text::ruler_marker marker, int by) {
        const QPoint from = ruler->marker_point(marker);
        const QPoint to = from + QPoint(by, 0);
        QTest::mousePress(ruler, Qt::LeftButton, {}, from);
        QTest::mouseMove(ruler, to);
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
    };
    const text::paragraph_indents none;

    // The markers sit over the text's left and right edges, the first-line one above the left.
    select(1, 2);
    const QPoint left_at = ruler->marker_point(text::ruler_marker::left);
    const QPoint text_left = edit->viewport()->mapTo(
        &editor, edit->cursorRect(QTextCursor(document->findBlockByNumber(1))).topLeft());
    // Within 2 pixels of where the first selected line's text starts on screen.
    EXPECT_NEAR(left_at.x(), ruler->mapFrom(&editor, text_left).x(), 2);
    EXPECT_EQ(ruler->marker_point(text::ruler_marker::first_line).x(), left_at.x());
    EXPECT_EQ(ruler->marker_point(text::ruler_marker::right).x() - left_at.x(), int(width));

    // Left by an inch: both selected paragraphs, the first line along with it; a move of 50
    // pixels comes to the nearest sixteenth of an inch.
    drag(text::ruler_marker::left, int(inch));
    drag(text::ruler_marker::first_line, 50);
    drag(text::ruler_marker::right, -int(inch));
    const text::paragraph_indents set{inch, inch / 2, inch};
    EXPECT_EQ(indents(1), set);
    EXPECT_EQ(indents(2), set);
    EXPECT_EQ(indents(0), none);
    EXPECT_EQ(indents(3), none);
    EXPECT_TRUE(rich.modified());
    // The first-line value is an offset from the left indent: its marker stands inch / 2 right of
    // the left marker.
    EXPECT_EQ(ruler->marker_point(text::ruler_marker::first_line).x() -
                  ruler->marker_point(text::ruler_marker::left).x(),
              int(inch / 2));

    // The markers follow the caret.
    edit->setTextCursor(QTextCursor(document->findBlockByNumber(3)));
    EXPECT_EQ(ruler->shown_indents(), none);
    EXPECT_EQ(ruler->marker_point(text::ruler_marker::left), left_at);
    edit->setTextCursor(QTextCursor(document->findBlockByNumber(2)));
    EXPECT_EQ(ruler->shown_indents(), set);

    // Each drag is one undo step over all the paragraphs it changed.
    edit->undo();
    EXPECT_EQ(indents(1), (text::paragraph_indents{inch, inch / 2, 0}));
    EXPECT_EQ(indents(2), (text::paragraph_indents{inch, inch / 2, 0}));
    edit->setTextCursor(QTextCursor(document->findBlockByNumber(1)));
    EXPECT_EQ(ruler->shown_indents(), (text::paragraph_indents{inch, inch / 2, 0}));
    edit->undo();
    edit->undo();
    EXPECT_EQ(indents(1), none);
    EXPECT_EQ(indents(2), none);
    edit->redo();
    edit->redo();
    edit->redo();
    EXPECT_EQ(indents(2), set);

    // Limits: no marker leaves the printable width, and half an inch of line stays between
    // the right marker and the first-line or left one.
    select(2, 2);
    // First-line clamp: left + first_line cannot go below 0, so -4 inches stops at -inch.
    drag(text::ruler_marker::first_line, -int(4 * inch));
    EXPECT_EQ(indents(2), (text::paragraph_indents{inch, -inch, inch}))
        << "first line at the page's edge";
    // The first line already sits at the page edge, so this drag changes nothing and makes no undo
    // step.
    drag(text::ruler_marker::left, -int(inch / 2));
    EXPECT_EQ(indents(2).left, inch) << "the hanging first line cannot be pushed off the page";
    drag(text::ruler_marker::left, int(8 * inch));
    // Left clamp: half an inch of line must stay before the right indent, so left stops at width -
    // inch - inch / 2.
    EXPECT_EQ(indents(2), (text::paragraph_indents{width - inch - inch / 2, -inch, inch}));
    drag(text::ruler_marker::right, int(2 * inch));
    EXPECT_EQ(indents(2).right, 0);
    // Right clamp: the right indent cannot exceed width - left - inch / 2, which is inch here, so
    // -8 inches gives inch.
    drag(text::ruler_marker::right, -int(8 * inch));
    EXPECT_EQ(indents(2).right, inch);
    drag(text::ruler_marker::first_line, int(8 * inch));
    // The first line may not pass left either, so first_line stops at 0.
    EXPECT_EQ(indents(2), (text::paragraph_indents{width - inch - inch / 2, 0, inch}));
    drag(text::ruler_marker::left, -int(8 * inch));
    EXPECT_EQ(indents(2), (text::paragraph_indents{0, 0, inch}));
    // Six undo steps: the drag that changed nothing made none.
    for (int i = 0; i < 6; ++i)
        edit->undo();
    EXPECT_EQ(indents(2), set);

    // A press beside every marker changes nothing.
    const QByteArray before = rich.rtf();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->width() - 3, ruler->height() / 2));
    EXPECT_EQ(rich.rtf(), before);

    // A list paragraph's left indents come from its list: only its right marker moves.
    edit->setTextCursor(QTextCursor(document->findBlockByNumber(3)));
    rich.BulletsButton->trigger();
    const int list_left = ruler->marker_point(text::ruler_marker::left).x();
    EXPECT_GT(list_left, left_at.x());
    drag(text::ruler_marker::left, int(inch));
    drag(text::ruler_marker::first_line, int(inch));
    EXPECT_EQ(indents(3), none);
    drag(text::ruler_marker::right, -int(inch / 4));
    EXPECT_EQ(indents(3).right, inch / 4);

    // Saved as RTF and opened again, the indents are the same.
    QString reason;
    // Loading the earlier RTF drops the list and its right indent, and must restore the indents
    // from the RTF.
    ASSERT_TRUE(rich.set_rtf(before, reason)) << text_of(reason);
    EXPECT_EQ(indents(1), set);
    EXPECT_EQ(indents(2), set);
    EXPECT_EQ(indents(0), none);

    const QByteArray screenshots = qgetenv("QC_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        select(1, 1);
        QApplication::processEvents();
        editor.grab().save(QString::fromLocal8Bit(screenshots) +
                           QStringLiteral("/ruler17-editor.png"));
    }

    // Printed at 1200 dots to the inch, the indented paragraphs start an inch (72 points)
    // right of the others, their first lines half an inch more.
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("letter.pdf"));
    // HighResolution gives the printer's high resolution, which the comment above takes as 1200
    // dots to the inch. pdftotext reports positions in points.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    rich.print(&printer);
    const std::vector<pdf_word> words = pdf_words(pdf);
    // The first word with that text, or a default pdf_word with top 0 when it is missing, which
    // fails the order check.
    const auto find = [&words](const QString& text) {
        const auto found = std::find_if(words.begin(), words.end(),
                                        [&](const pdf_word& w) { return w.text == text; });
        return found == words.end() ? pdf_word{} : *found;
    };
    const pdf_word dear = find(QStringLiteral("Dear"));
    const pdf_word thank = find(QStringLiteral("Thank"));
    const pdf_word treadmill = find(QStringLiteral("Treadmill"));
    // The failure message shows how many words were read; 0 points to pdftotext.
    ASSERT_TRUE(dear.top > 0 && thank.top > dear.top && treadmill.top > thank.top)
        << text_of(QString::number(words.size()));
    // 108 points is 1.5 inches: a left indent of one inch plus a first line half an inch further
    // in. "Thank" and "Treadmill" each start the first line of an indented paragraph.
    EXPECT_NEAR(thank.left - dear.left, 108, 1.5);
    EXPECT_NEAR(treadmill.left - dear.left, 108, 1.5);
    // The paragraph's second line starts at the left indent.
    double second_line = 1e9;
    // The leftmost word strictly between the "Thank" line and the "Treadmill" line begins the
    // wrapped second line of block 1.
    for (const pdf_word& w : words)
        if (w.top > thank.top + 2 && w.top < treadmill.top - 2)
            second_line = std::min(second_line, w.left);
    EXPECT_NEAR(second_line - dear.left, 72, 1.5);
}

TEST(letter_windows, mail_setup_refuses_a_port_that_is_not_a_number) {
    ensure_application();
    TRecorded_messages messages;
    TCFG cfg;
    TForm_mail_setup setup(cfg);
    setup.Edit_smtp_server->setText(QStringLiteral(" mail.clinic.example "));
    // "25a" is refused and nothing is saved: the server field keeps the default of TCFG although a
    // new name was typed.
    setup.Edit_port->setText(QStringLiteral("25a"));
    setup.accept();
    EXPECT_TRUE(messages.contains(QStringLiteral("Incorrect SMTP Port.")));
    EXPECT_EQ(cfg.e_mail_smtp_server, QStringLiteral("smtp.example.com"));
    // Spaces around the port and the server name are trimmed before saving. The signature is
    // stored one line per entry.
    setup.Edit_port->setText(QStringLiteral(" 587 "));
    setup.Memo_signature->setPlainText(QStringLiteral("Dr. Test\nSpringfield Clinic"));
    setup.accept();
    EXPECT_EQ(cfg.e_mail_smtp_server, QStringLiteral("mail.clinic.example"));
    EXPECT_EQ(cfg.e_mail_smtp_port, 587);
    EXPECT_EQ(cfg.personnel_signature, QStringList({QStringLiteral("Dr. Test"), QStringLiteral("Springfield Clinic")}));
}

} // namespace
} // namespace quillchart::test
