// The message panels of doctordesk's and frontdesk's main windows, each logged in with its own
// login and its own inbox-check thread, against the test server.

#include "../../doctor/tests/doctor_test_support.h"
#include "common/messages_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "frontdesk/main_form_secretary_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "messaging/message_panels_unit.h"
#include "messaging_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace quillchart::test {

// A Qt Test class that drives the real doctordesk and frontdesk main windows. QtTest calls init
// before each private slot and cleanup after it. The tests read recorded->shown, texts() and
// contains() for the texts the windows would have shown, and set recorded->answers to answer their
// questions.
class MessagePanelsTest : public QObject {
    Q_OBJECT

private slots:
    // Empties the message table through the superuser connection so each test's row counts and
    // inbox lists start from nothing, then makes a fresh recorder.
    void init();
    // Drops the recorder made in init, so no recorded text or pending answer carries over into the
    // next slot.
    void cleanup();
    void handwrittenHighPriorityMessageAlertsOnceAndIsReadAndAnswered();
    void sendingRefusesAnEmptyMessageOrNoRecipientAndKeepsTheContent();
    void panelPlacesStayInsideTheWindow();
    void unreadColourFadesFiveSecondsAfterViewing();

private:
    // Builds a data module of the given side, logs it in with its own login, and sets its
    // inbox-check period to 1 so each test waiting a few seconds sees several checks.
    template <class Module>
    std::unique_ptr<Module> logged_in(const testing::TestLogin& login, application_kind_code kind);
    // Polls the condition every 20 ms until it holds or the time runs out.
    static bool wait_for(const std::function<bool()>& condition, int milliseconds);
    static void screenshot(QWidget& window, const QString& name);

    // Recreated for every slot by init and released by cleanup.
    std::unique_ptr<TRecorded_messages> recorded;
};

template <class Module>
std::unique_ptr<Module> MessagePanelsTest::logged_in(const testing::TestLogin& login,
                                                     application_kind_code kind) {
    auto module = std::make_unique<Module>();
    module->cfg.application_kind = kind;
    module->cfg.save_ink_as = 1;
    QString reason;
    // qFatal ends the whole test program, not just this slot, because no later test can run
    // without a login.
    if (!module->connect_user(login.login, login.password, reason))
        qFatal("cannot log in: %s", qPrintable(reason));
    module->Check_Inbox->set_period(1);
    return module;
}

// QTest::qWait keeps processing events while it sleeps, so queued results from the inbox-check
// threads reach the windows between polls.
bool MessagePanelsTest::wait_for(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QTest::qWait(20);
    // The condition is tested once more, so a state reached just as the time runs out still counts
    // as success.
    return condition();
}

void MessagePanelsTest::screenshot(QWidget& window, const QString& name) {
    // Kept for looking at the panels: QC_SCREENSHOT_DIR names a folder.
    const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
    // With the variable unset or empty, nothing is saved and the test runs the same way.
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void MessagePanelsTest::init() {
    superuser()->execute(QStringLiteral("DELETE FROM quillchart.table_internal_msg"));
    recorded = std::make_unique<TRecorded_messages>();
}

void MessagePanelsTest::cleanup() {
    recorded.reset();
}

// One full round trip between two windows in the same process: handwritten high-priority send, a
// single alert, reading, a typed reply, deletion, and closing.
void MessagePanelsTest::handwrittenHighPriorityMessageAlertsOnceAndIsReadAndAnswered() {
    const auto& env = testing::test_environment();
    auto doctor_module =
        logged_in<TDataModule_doctor_side>(env.medical, application_kind_code::doctordesk);
    auto office_module = logged_in<TDataModule_secretary_side>(message_office_login(),
                                                               application_kind_code::frontdesk);
    const QString office_logins_before = logged_in_rows(message_office_login().login);

    auto doctor = std::make_unique<Tmain_form_doctor>(*doctor_module);
    doctor->resize(1100, 760);
    doctor->show();
    auto office = std::make_unique<Tmain_form_secretary>(*office_module);
    office->resize(1100, 760);
    office->show();
    TMessage_panels& sending = *doctor->Messages;
    TMessage_panels& receiving = *office->Messages;
    // Seeing the empty indicator first shows that the office thread has finished a check before
    // anything is sent.
    QVERIFY(wait_for([&] { return receiving.Image_inbox_empty->isVisible(); }, 3000));

    // The doctor writes by hand, high priority.
    sending.toggle_message_panel();
    QVERIFY(sending.message_panel_expanded());
    sending.ComboBox_send_to->setCurrentIndex(
        sending.recipients.index_of_name(QStringLiteral("Desk Front")));
    QVERIFY(sending.ComboBox_send_to->currentIndex() >= 0);
    sending.Ink_Input_Panel_subject->set_text(QStringLiteral("Room 3"));
    sending.CheckBox_ink->setChecked(true);
    // setChecked does not emit clicked, so the click handler is called directly to switch the body
    // to ink input.
    sending.CheckBox_inkClick();
    QCOMPARE(sending.Ink_Input_Panel_body->kind(), ink::InputKind::ink);
    QVERIFY(sending.Button_pen->isEnabled());
    const ink::Ink handwriting = written_ink(3);
    sending.Ink_Input_Panel_body->ink_control()->set_ink(handwriting);
    sending.ComboBox_priority->setCurrentIndex(msg_priority_high);
    screenshot(*doctor, QStringLiteral("doctordesk-send-message"));
    sending.Button_sendClick();
    // On failure, the message lists every recorded text joined by '|'.
    QVERIFY2(recorded->shown.empty(), qPrintable(recorded->texts().join(QLatin1Char('|'))));
    // A successful send clears the body, deselects the recipient (index -1) and resets the
    // priority to normal, as the next three checks show.
    QVERIFY(!sending.Ink_Input_Panel_body->has_content());
    QCOMPARE(sending.ComboBox_send_to->currentIndex(), -1);
    QCOMPARE(sending.ComboBox_priority->currentIndex(), msg_priority_normal);

    // The office sees the indicator turn full and one alert, however many checks run.
    QElapsedTimer sent;
    sent.start();
    QVERIFY(wait_for([&] { return receiving.Image_inbox_full->isVisible(); }, 3000));
    // With a period of 1, the full indicator must appear well within the 3000 ms wait.
    QVERIFY(sent.elapsed() < 2500);
    QVERIFY(!receiving.Image_inbox_empty->isVisible());
    // Waiting for two more completed checks after the first sighting shows that later checks do
    // not repeat the alert.
    const int checks = office_module->Check_Inbox->checks_done();
    QVERIFY(
        wait_for([&] { return office_module->Check_Inbox->checks_done() >= checks + 2; }, 4000));
    QCOMPARE(receiving.alerts_shown, 1);
    QVERIFY(recorded->contains(QStringLiteral("You have an unread high priority message.\r\n"
                                              "From: Doctor Test\r\nSubject: Room 3")));

    // Reading shows the ink and marks the message viewed.
    receiving.toggle_inbox_panel();
    QVERIFY(receiving.inbox_panel_expanded());
    QCOMPARE(receiving.Grid_inbox->model()->rowCount(), 1);
    QVERIFY(receiving.Label_from->text().startsWith(QStringLiteral("From: Doctor Test  Sent: ")));
    QCOMPARE(receiving.Label_subject->text(), QStringLiteral("Subject: Room 3"));
    QCOMPARE(receiving.Ink_view_msg->state(), ink::ViewState::stored_ink);
    QCOMPARE(points_of(receiving.Ink_view_msg->view_ink()), points_of(handwriting));
    QCOMPARE(receiving.inbox.current_message.msg_priority, msg_priority_high);
    // Opening the message counts it as viewed this session, so the unread colour can fade as
    // row_shows_unread describes.
    QCOMPARE(receiving.viewed_this_session.size(), 1);
    screenshot(*office, QStringLiteral("frontdesk-inbox-ink"));

    // frontdesk answers in typed text: the reply names the sender and keeps the subject's "RE: ".
    receiving.Button_replyClick();
    QVERIFY(receiving.message_panel_expanded());
    QCOMPARE(receiving.ComboBox_send_to->currentText(), QStringLiteral("Doctor Test"));
    QCOMPARE(receiving.Ink_Input_Panel_subject->get_text(), QStringLiteral("RE: Room 3"));
    QVERIFY(!receiving.Ink_Input_Panel_body->has_content());
    receiving.Ink_Input_Panel_body->set_text(QStringLiteral("  On my way  "));
    receiving.Button_sendClick();
    QVERIFY2(recorded->shown.size() == 1, qPrintable(recorded->texts().join(QLatin1Char('|'))));

    // The reply has normal priority, so the doctor gets only the full indicator and no alert.
    QVERIFY(wait_for([&] { return sending.Image_inbox_full->isVisible(); }, 3000));
    sending.toggle_inbox_panel();
    QCOMPARE(sending.Grid_inbox->model()->rowCount(), 1);
    QCOMPARE(sending.Ink_view_msg->view_text(), QStringLiteral("On my way"));
    QCOMPARE(sending.inbox.current_message.name_sender, QStringLiteral("Desk Front"));
    screenshot(*doctor, QStringLiteral("doctordesk-inbox-reply"));

    // Delete asks first; the list is then empty and the indicator turns empty.
    recorded->answers = {Answer::yes};
    sending.Button_deleteClick();
    QCOMPARE(sending.Grid_inbox->model()->rowCount(), 0);
    QVERIFY(wait_for([&] { return sending.Image_inbox_empty->isVisible(); }, 3000));

    // Closing stops both threads at once, and the threads wrote no "logged in" rows.
    QElapsedTimer closing;
    closing.start();
    // Destroying the windows must stop both inbox threads; the timer bounds how long that takes.
    doctor.reset();
    office.reset();
    QVERIFY(closing.elapsed() < 2000);
    // After the window closes, the module's thread may be gone entirely or merely stopped; either
    // counts.
    QVERIFY(!doctor_module->Check_Inbox || !doctor_module->Check_Inbox->isRunning());
    QCOMPARE(logged_in_rows(message_office_login().login), office_logins_before);
}

// Send refusals made in the client and on the server, each keeping what was typed. The window is
// never shown.
void MessagePanelsTest::sendingRefusesAnEmptyMessageOrNoRecipientAndKeepsTheContent() {
    auto module = logged_in<TDataModule_doctor_side>(testing::test_environment().medical,
                                                     application_kind_code::none);
    Tmain_form_doctor window(*module);
    TMessage_panels& panels = *window.Messages;
    panels.toggle_message_panel();
    panels.Ink_Input_Panel_subject->set_text(QStringLiteral("No one"));
    panels.Button_sendClick();
    // The subject survives the refusal so the user can pick a recipient and send again.
    QVERIFY(recorded->contains(QStringLiteral("Please select a recipient.")));
    QCOMPARE(panels.Ink_Input_Panel_subject->get_text(), QStringLiteral("No one"));

    // Index 0 is whichever recipient comes first in the list.
    panels.ComboBox_send_to->setCurrentIndex(0);
    panels.Ink_Input_Panel_subject->clear_content(false);
    // A body of only spaces counts as empty; together with the cleared subject, the client refuses
    // the send.
    panels.Ink_Input_Panel_body->set_text(QStringLiteral("   "));
    panels.Button_sendClick();
    QVERIFY(
        recorded->contains(QStringLiteral("The message must have Subject or Body information.")));
    // message_count returns the server's count as text, hence the string "0" confirms that nothing
    // reached the table.
    QCOMPARE(message_count(panels.recipients.user_id_at(0)), QStringLiteral("0"));

    // Only a subject is enough.
    recorded->shown.clear();
    panels.Ink_Input_Panel_subject->set_text(QStringLiteral("Subject only"));
    panels.Button_sendClick();
    QVERIFY(recorded->shown.empty());
    QCOMPARE(message_count(panels.recipients.user_id_at(0)), QStringLiteral("1"));

    // A server refusal keeps what was written for another try.
    panels.ComboBox_send_to->setCurrentIndex(0);
    panels.Ink_Input_Panel_subject->set_text(QStringLiteral("Long"));
    panels.Ink_Input_Panel_body->set_text(QString(32001, u'x'));
    panels.Button_sendClick();
    QVERIFY(
        recorded->contains(QStringLiteral("The message text may have at most 32000 characters.")));
    // After the server refuses, the body, the recipient and the count all stay as they were.
    QCOMPARE(panels.Ink_Input_Panel_body->get_text().size(), 32001);
    QCOMPARE(panels.ComboBox_send_to->currentIndex(), 0);
    QCOMPARE(message_count(panels.recipients.user_id_at(0)), QStringLiteral("1"));
}

// Pure position functions for a 1000 by 700 window. A dragged panel is clamped per axis: y = -80
// becomes 35, x = -900 becomes -400, y = 900 becomes 600, x = 2000 becomes 900. An expanded panel
// placed out of range jumps to (100, 100) instead of being clamped; one in range stays where it
// is.
void MessagePanelsTest::panelPlacesStayInsideTheWindow() {
    const QSize window(1000, 700);
    QCOMPARE(dragged_panel_position({50, -80}, window), QPoint(50, 35));
    QCOMPARE(dragged_panel_position({-900, 900}, window), QPoint(-400, 600));
    QCOMPARE(dragged_panel_position({2000, 300}, window), QPoint(900, 300));
    const QSize panel(475, 382);
    QCOMPARE(expanded_panel_position({100, 800}, panel, window), QPoint(100, 100));
    QCOMPARE(expanded_panel_position({-470, -375}, panel, window), QPoint(100, 100));
    QCOMPARE(expanded_panel_position({-400, 300}, panel, window), QPoint(-400, 300));
}

// New and alerted rows show as unread and viewed rows do not. A row viewed this session still
// shows as unread when it was viewed five seconds before now, but not at six.
void MessagePanelsTest::unreadColourFadesFiveSecondsAfterViewing() {
    const QDateTime sent(QDate(2026, 1, 2), QTime(9, 0));
    const QDateTime now(QDate(2026, 1, 2), QTime(10, 0));
    QVERIFY(row_shows_unread(msg_state::is_new, sent, {}, {}, now));
    QVERIFY(row_shows_unread(msg_state::alerted, sent, {}, {}, now));
    QVERIFY(!row_shows_unread(msg_state::viewed, sent, {}, {}, now));
    QVERIFY(row_shows_unread(msg_state::is_new, sent, {sent}, {now.addSecs(-5)}, now));
    QVERIFY(!row_shows_unread(msg_state::is_new, sent, {sent}, {now.addSecs(-6)}, now));
}

} // namespace quillchart::test

// QTEST_MAIN creates the QApplication the windows need and runs every private slot in turn. The
// moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(quillchart::test::MessagePanelsTest)
#include "message_panels_test.moc"
