// The shared start-up of the programs, driven through its real logon window against the
// test server.
#include "common/datamodule_unit.h"
#include "common/logon_form_unit.h"
#include "common/logs_class_unit.h"
#include "common/messages_unit.h"
#include "common/single_instance_unit.h"
#include "common/startup_unit.h"
#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "testing/test_environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quillchart;
using quillchart::testing::test_environment;

namespace {

// One user name and password pair typed into the logon window; the driver uses the pairs in list
// order, one per showing.
struct attempt {
    QString user;
    QString password;
};

// Answers each showing of the logon window with the next attempt, and cancels when
// none are left. Records whether the password field had focus on the first showing.
class logon_driver : public QObject {
public:
    // The window is held by reference, so it must outlive the driver; the tests declare the window
    // first, so it is destroyed last.
    logon_driver(Tlogon_form_keyboard& window, QList<attempt> attempts)
        : window_(window), attempts_(std::move(attempts)) {
        window_.installEventFilter(this);
    }
    bool password_focused_first = false;
    QStringList passwords_seen_on_showing;

protected:
    // Answering waits for a zero-delay timer so the fields are filled and the button clicked after
    // the Show event has been handled, not inside it; returning false lets the window process the
    // event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { answer(); });
        return false;
    }

private:
    void answer() {
        // showings_ counts every showing, but focus is recorded only on the first, where a
        // remembered user name should already have put focus in the password field.
        if (showings_++ == 0)
            password_focused_first = window_.focusWidget() == window_.Edit_password;
        // Records the password field as it was shown, before this attempt overwrites it; index 1
        // is the second showing, which follows a failed attempt.
        passwords_seen_on_showing << window_.password();
        // An empty list cancels at once, which is how a driver built with no attempts makes login
        // return cancelled.
        if (attempts_.isEmpty()) {
            window_.Button_cancel->click();
            return;
        }
        const attempt next = attempts_.takeFirst();
        window_.Edit_user_name->setText(next.user);
        window_.Edit_password->setText(next.password);
        window_.Button_login->click();
    }

    Tlogon_form_keyboard& window_;
    QList<attempt> attempts_;
    int showings_ = 0;
};

// Reads the login's category 1 audit rows in log_id order through a superuser connection to the
// test cluster; the tests expect "user logged in" and then "user logged out".
QStringList session_rows(const QString& login) {
    auto database =
        server::LocalCluster(test_environment().data_dir).connect_superuser(QStringLiteral("quillchart"));
    QStringList rows;
    for (const QStringList& row : database->query(
             QStringLiteral("SELECT log_info FROM quillchart.table_logs WHERE login_name = $1 "
                            "AND category = 1 ORDER BY log_id"),
             {login}))
        rows << row.value(0);
    return rows;
}

// Deletes every audit row of the login, whatever its category, so rows from an earlier run under
// the same login name are not counted.
void forget_session_rows(const QString& login) {
    auto database =
        server::LocalCluster(test_environment().data_dir).connect_superuser(QStringLiteral("quillchart"));
    database->query(QStringLiteral("DELETE FROM quillchart.table_logs WHERE login_name = $1"), {login});
}

// A login of this test process alone (its name fits the logon window's 20 characters): the
// audit rows it writes are not mixed with those
// of other tests that log in at the same time with the shared test logins.
attempt own_login(server::UserKind kind, const QString& role) {
    // The name is "qcs_", the role and the process id, e.g. "qcs_off_12345", and it stays within
    // the 20-character limit for short roles.
    attempt login{QStringLiteral("qcs_%1_%2").arg(role).arg(QCoreApplication::applicationPid()),
                  server::generate_password(16)};
    auto database =
        server::LocalCluster(test_environment().data_dir).connect_superuser(QStringLiteral("quillchart"));
    // The user is added with the given kind, the name "Test" and the role only when the login is
    // not yet on the server.
    if (!server::login_exists(*database, login.user))
        server::add_user(*database, {login.user, kind, QStringLiteral("Test"), role, login.password});
    return login;
}

} // namespace

// Each test runs the real startup and logon window against the test server and checks the outcome,
// the messages shown, the audit rows and the log file.
class StartupTest : public QObject {
    Q_OBJECT

private:
    // The temporary folder holds the tests' files: program() names a "doctordesk" path inside it,
    // and the log and ini are read and removed there.
    QTemporaryDir folder_;
    QString program() const { return folder_.filePath(QStringLiteral("doctordesk")); }
    QString log_text() const {
        QFile file(folder_.filePath(QStringLiteral("Quillchartd.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Opens the log first and then hands a new data module the startup's logs, the order used by
    // every test that logs in.
    std::unique_ptr<TStartup> started(const program_profile& profile) {
        auto startup = std::make_unique<TStartup>(profile, program());
        startup->open_log();
        startup->set_data_module(std::make_unique<TDataModule1>(startup->logs()));
        return startup;
    }

private slots:
    // Runs after each test, so no test sees another's log lines or saved user name.
    void cleanup() {
        QFile::remove(folder_.filePath(QStringLiteral("Quillchartd.log")));
        QFile::remove(folder_.filePath(QStringLiteral("doctordesk.ini")));
    }

    // The program column selects the profile in retry_message: 2 is doctordesk, 4 is frontdesk,
    // anything else is admintool.
    void retry_message_data() {
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        const QString wrong = wrong_login_message;
        const QString refused = not_allowed_message;
        QTest::newRow("doctordesk access denied") << 2 << "Access denied ... Login failed" << wrong;
        QTest::newRow("doctordesk unknown user") << 2 << "Unknown user name or password" << wrong;
        QTest::newRow("doctordesk host rules") << 2 << "host is not allowed to connect" << refused;
        QTest::newRow("doctordesk other")
            << 2 << "server gone" << "Cannot connect to Quillchart Database.\r\nReason: server gone";
        QTest::newRow("frontdesk login fail") << 4 << "Login failed for user" << wrong;
        // For admintool a plain "Access denied" is reported as a connection error with its text,
        // while "Login failed" counts as a wrong login.
        QTest::newRow("admintool access denied only")
            << 1 << "Access denied" << "Cannot connect to Quillchart Database.\r\nError: Access denied";
        QTest::newRow("admintool login fail") << 1 << "Login failed" << wrong;
    }
    void retry_message() {
        QFETCH(int, program);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        const program_profile profile = program == 2   ? doctordesk_profile()
                                        : program == 4 ? frontdesk_profile()
                                                       : admintool_profile();
        QCOMPARE(login_retry_message(profile, reason), shown);
    }

    // An office user reaches the server, is refused by doctordesk, and the session's two
    // audit rows are both written.
    void office_user_refused_by_doctordesk_with_both_audit_rows() {
        // An own login keeps this test's audit rows apart from those of tests using the shared
        // logins.
        const attempt office = own_login(server::UserKind::office_staff, QStringLiteral("off"));
        forget_session_rows(office.user);
        TRecorded_messages messages;
        auto startup = started(doctordesk_profile());
        Tlogon_form_keyboard window;
        logon_driver driver(window, {office});
        // The login reaches the server and only then is refused for its kind, which is why a
        // logged-in row exists.
        QCOMPARE(startup->login(window), login_outcome::refused_kind);
        QVERIFY(messages.contains(QStringLiteral("Sorry, This application is only for Medical Staff users.")));
        // Before the startup is destroyed only the logging-in row exists; the logged-out row is
        // written when startup.reset() destroys it.
        QCOMPARE(session_rows(office.user), QStringList{QStringLiteral("user logged in")});
        startup.reset();
        QCOMPARE(session_rows(office.user),
                 (QStringList{QStringLiteral("user logged in"), QStringLiteral("user logged out")}));
    }

    // Blanks anywhere in the user name are removed; a wrong password is told apart, the
    // password field is emptied for the next attempt, and the password never reaches the log.
    void wrong_password_then_a_spaced_user_name() {
        const auto& doctor = test_environment().medical;
        const QString canary = QStringLiteral("canary-7f3b9d-not-a-password");
        TRecorded_messages messages;
        auto startup = started(doctordesk_profile());
        Tlogon_form_keyboard window;
        QString spaced = doctor.login;
        // For a login "abcdef" this gives "  ab cdef ": two leading blanks, one after the second
        // character and one at the end.
        spaced.insert(2, QLatin1Char(' ')).prepend(QLatin1String("  ")).append(QLatin1Char(' '));
        // The first attempt uses the right name with the canary as the wrong password; the second
        // uses the spaced name with the right password.
        logon_driver driver(window, {{doctor.login, canary}, {spaced, doctor.password}});
        QCOMPARE(startup->login(window), login_outcome::logged_in);
        QCOMPARE(messages.texts(), QStringList{wrong_login_message});
        // The password field must be empty when the window comes back after the failed attempt.
        QCOMPARE(driver.passwords_seen_on_showing.value(1), QString());
        QCOMPARE(startup->data_module()->user.login_name, doctor.login);
        QCOMPARE(startup->data_module()->cfg.user_name, doctor.login);
        // finish writes the closing line that is checked in the log below.
        startup->finish();
        const QString log = log_text();
        QVERIFY(log.contains(QLatin1String("Cannot logon.")));
        QVERIFY(log.contains(QLatin1String("Application Closed")));
        // Neither the wrong nor the right password text may appear anywhere in the log.
        QVERIFY(!log.contains(canary));
        QVERIFY(!log.contains(doctor.password));
    }

    // The user name saved after a login is offered next time, with focus in the password field.
    void configured_user_name_moves_focus_to_the_password() {
        const auto& doctor = test_environment().medical;
        {
            TRecorded_messages messages;
            auto startup = started(doctordesk_profile());
            Tlogon_form_keyboard window;
            logon_driver driver(window, {{doctor.login, doctor.password}});
            QCOMPARE(startup->login(window), login_outcome::logged_in);
            // On this run nothing has been saved yet, so focus starts outside the password field.
            QVERIFY(!driver.password_focused_first);
        }
        TRecorded_messages messages;
        auto startup = started(doctordesk_profile());
        Tlogon_form_keyboard window;
        // No attempts: the window is cancelled on its first showing, so its state as shown can be
        // checked afterwards.
        logon_driver driver(window, {});
        QCOMPARE(startup->login(window), login_outcome::cancelled);
        QCOMPARE(window.user_name(), doctor.login);
        QVERIFY(driver.password_focused_first);
    }

    // Cancel at the first logon window: no session, and doctordesk writes no closing line.
    void cancel_ends_without_a_session() {
        const attempt doctor = own_login(server::UserKind::medical_staff, QStringLiteral("doc"));
        forget_session_rows(doctor.user);
        TRecorded_messages messages;
        auto startup = started(doctordesk_profile());
        Tlogon_form_keyboard window;
        logon_driver driver(window, {});
        QCOMPARE(startup->login(window), login_outcome::cancelled);
        // After a cancel the data module's database is left unconnected.
        QVERIFY(!startup->data_module()->Database1.connected());
        startup.reset();
        // Even after the startup is destroyed, no logged-in or logged-out row exists for the
        // login.
        QVERIFY(session_rows(doctor.user).isEmpty());
        QVERIFY(!log_text().contains(QLatin1String("Application Closed")));
    }

    // Drives the window alone, without a startup: a user name of blanks counts as empty, and each
    // empty field keeps the window open with its own message.
    void empty_fields_keep_the_window_open() {
        TRecorded_messages messages;
        Tlogon_form_keyboard window;
        window.show();
        window.Edit_user_name->setText(QStringLiteral("   "));
        window.Button_login->click();
        QVERIFY(window.isVisible());
        QCOMPARE(window.user_name(), QString());
        window.Edit_user_name->setText(QStringLiteral("someone"));
        window.Button_login->click();
        QVERIFY(window.isVisible());
        // The first click warns about the user name and the second, with a user name given, about
        // the password.
        QCOMPARE(messages.texts(), (QStringList{enter_user_name_message, enter_password_message}));
    }

    // A second start finds the first, which is asked to come forward.
    void second_instance_raises_the_first() {
        // The process id in the title keeps concurrent runs of this test from finding each other's
        // instance.
        const QString title = QStringLiteral("Quillchart test %1").arg(QCoreApplication::applicationPid());
        TSingle_instance first(title);
        QVERIFY(!first.another_instance_running());
        QVERIFY(first.claim());
        QSignalSpy raised(&first, &TSingle_instance::raise_requested);
        TSingle_instance second(title);
        QVERIFY(second.another_instance_running());
        // The raise request arrives asynchronously, so the spy waits for up to 2000 ms.
        QVERIFY(raised.wait(2000));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_unit_test.moc"
