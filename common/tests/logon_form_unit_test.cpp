// doctordesk's logon window with and without a handwriting recogniser.
#include "common/logon_form_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "ink/tests/test_recognizer.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace quillchart;

class LogonFormTest : public QObject {
    Q_OBJECT

private slots:
    // With no recogniser installed, both panels report input kind 3 and the clear button stays
    // hidden. Every space is removed from the user name, so " dr  smith " becomes "drsmith". With
    // no password, login shows enter_password_message and leaves the window open.
    void without_a_recogniser_the_fields_are_typed() {
        TRecorded_messages messages;
        Tlogon_form window;
        QCOMPARE(window.size(), QSize(312, 229));
        QCOMPARE(window.Ink_Input_Panel_user->input_kind(), 3);
        QCOMPARE(window.Ink_Input_Panel_pass->input_kind(), 3);
        QVERIFY(window.Button_clear_user->isHidden());
        window.show();
        window.set_user_name(QStringLiteral(" dr  smith "));
        window.Button_login->click();
        QCOMPARE(window.user_name(), QStringLiteral("drsmith"));
        QCOMPARE(messages.texts(), QStringList{enter_password_message});
        QVERIFY(window.isVisible());
    }

    void with_a_recogniser_the_fields_take_handwriting_and_hide_the_password() {
        TRecorded_messages messages;
        auto engine = std::make_shared<ink::testing::ScriptedRecognizer>();
        // The scripted recogniser stays installed only while this ScopedRecognizer is alive, which
        // is why the panels switch to input kind 2.
        ink::ScopedRecognizer installed(ink::Recognizers::system(), engine);
        Tlogon_form window;
        QCOMPARE(window.Ink_Input_Panel_user->input_kind(), 2);
        QVERIFY(!window.Button_clear_user->isHidden());
        ink::InkEdit* password = window.Ink_Input_Panel_pass->recognition_control();
        // The password field masks its text, takes no factoid and has a 1000 recognition timeout.
        QVERIFY(password->masked());
        QCOMPARE(password->factoid(), QStringLiteral("NONE"));
        QCOMPARE(password->recognition_timeout(), 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Tab moves from the user field to the password field; Return logs in.
        window.Ink_Input_Panel_user->focus_field();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), password->editor());
        window.set_user_name(QStringLiteral("dr_jones"));
        password->set_text(QString());
        // "pa ssx" is typed, and Backspace then drops the "x". That leaves five characters on
        // screen as five asterisks, while password() returns "pass" with the space removed.
        QTest::keyClicks(password->editor(), QStringLiteral("pa ssx"));
        QTest::keyClick(password->editor(), Qt::Key_Backspace);
        QCOMPARE(password->editor()->toPlainText(), QStringLiteral("*****"));
        // Return in the password field accepts the dialog without a click on the login button.
        QTest::keyClick(password->editor(), Qt::Key_Return);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(window.password(), QStringLiteral("pass"));
        // The clear button empties the user name. No message box appears at any point in this
        // path.
        window.Button_clear_user->click();
        QCOMPARE(window.user_name(), QString());
        QVERIFY(messages.texts().isEmpty());
    }
};

QTEST_MAIN(LogonFormTest)
#include "logon_form_unit_test.moc"
