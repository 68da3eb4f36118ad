// The formstudio program: the password comes on standard input, never as an argument.
#include "formstudio/studio_start_unit.h"
#include "testing/test_environment.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>

using namespace quillchart;
using quillchart::testing::test_environment;

namespace {

// Outcome of one run_formstudio call; finished is false when the run was stopped at the time
// limit.
struct run_result {
    bool finished = false;
    int exit_code = -1;
    QString errors;
};

// Runs the program with the arguments and the input; a run still going after wait_ms is
// stopped and reported unfinished.
run_result run_formstudio(const QStringList& arguments, const QByteArray& input, int wait_ms) {
    QProcess process;
    process.start(QStringLiteral(FORMSTUDIO_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Closing the write channel gives the program end of input, so a reader waiting for a line
    // sees the end instead of blocking; an empty input is then an immediately ended stream.
    process.closeWriteChannel();
    run_result result;
    result.finished = process.waitForFinished(wait_ms);
    if (!result.finished) {
        // A run past wait_ms is killed and waited for, so no process outlives the test; the exit
        // code read afterwards is not the program's own outcome.
        process.kill();
        process.waitForFinished();
    }
    result.exit_code = process.exitCode();
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Whether the process runs (exists and has not ended as a zombie).
bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The stat line reads "pid (name) state ...", and the name may itself hold ')' or spaces, so
    // the state letter is two characters past the last ')': for "1234 (formstudio) S 1" that is
    // 'S'.
    const qsizetype state = line.lastIndexOf(')') + 2;
    // A process that has ended but not yet been reaped stays listed with state Z and counts as not
    // running; a missing file, meaning no such process, also gives false.
    return state < line.size() && line[state] != 'Z';
}

// The arguments in /proc cmdline are separated by NUL bytes; an unreadable file yields an empty
// array.
QByteArray command_line(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls every 50 ms, so ms = 10000 allows up to 200 checks, then looks once more after the last
// sleep.
bool ends_within(qint64 pid, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (!running(pid))
            return true;
        QThread::msleep(50);
    }
    return !running(pid);
}

} // namespace

TEST(FormstudioStart, ThePasswordIsTheFirstLineOfTheInput) {
    // Only the first line counts: "\r\n" is dropped like "\n", a trailing space is kept, input
    // without a line end is taken whole, and empty input gives a null QString.
    const std::pair<std::string, QString> cases[] = {
        {"s3cret\n", QStringLiteral("s3cret")},
        {"s3cret\r\nmore\n", QStringLiteral("s3cret")},
        {"with blank \n", QStringLiteral("with blank ")},
        {"no line end", QStringLiteral("no line end")},
        {"", QString()},
    };
    for (const auto& [input, password] : cases) {
        std::istringstream stream(input);
        EXPECT_EQ(formstudio::read_password(stream), password) << input;
    }
}

TEST(FormstudioProgram, APasswordArgumentIsRefusedBeforeAnythingElse) {
    const auto& admin = test_environment().sysadmin;
    for (const QStringList& arguments :
         {QStringList{test_environment().dsn, admin.login, admin.password}, QStringList{},
          QStringList{test_environment().dsn}}) {
        // Each argument list is refused with exit code 2 even though the right password arrives on
        // standard input: a password as third argument, no arguments, and the data source alone.
        const run_result run = run_formstudio(arguments, admin.password.toUtf8() + "\n", 30000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 2) << arguments.join(' ').toStdString();
    }
    // With the password as an argument and nothing on standard input, the error text must point
    // the user to standard input.
    const run_result run =
        run_formstudio({test_environment().dsn, admin.login, admin.password}, QByteArray(), 30000);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("standard input"))) << run.errors.toStdString();
}

TEST(FormstudioProgram, ThePasswordIsReadFromStandardInput) {
    const auto& admin = test_environment().sysadmin;
    const QStringList arguments{test_environment().dsn, admin.login};

    // A wrong first line makes the login fail, with exit code 1 and "Login failed" on standard
    // error.
    const run_result wrong = run_formstudio(arguments, "not-the-password\n", 30000);
    ASSERT_TRUE(wrong.finished);
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_TRUE(wrong.errors.contains(QStringLiteral("Login failed")))
        << wrong.errors.toStdString();

    // With the right password the designer opens and keeps running until it is closed.
    const run_result right = run_formstudio(arguments, admin.password.toUtf8() + "\n", 3000);
    // Still running after 3 seconds means the login succeeded; run_formstudio then kills the
    // program.
    EXPECT_FALSE(right.finished) << right.errors.toStdString();
}

TEST(FormstudioProgram, StartFormstudioHandsThePasswordOverAPipe) {
    const auto& admin = test_environment().sysadmin;
    const QString program = QStringLiteral(FORMSTUDIO_PROGRAM);
    QString reason;
    qint64 pid = 0;
    ASSERT_TRUE(formstudio::start_formstudio(test_environment().dsn, admin.login, admin.password,
                                             reason, &pid, program))
        << reason.toStdString();
    ASSERT_GT(pid, 0);
    // Logged in, the designer keeps running; its command line holds no password.
    QThread::msleep(3000);
    EXPECT_TRUE(running(pid));
    const QByteArray arguments = command_line(pid);
    // The login check also guards the password check, since an empty or unreadable command line
    // would contain no password either.
    EXPECT_TRUE(arguments.contains(admin.login.toUtf8()));
    EXPECT_FALSE(arguments.contains(admin.password.toUtf8()));
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(ends_within(pid, 10000));

    // A wrong password reaches the program the same way: it refuses the login and ends.
    ASSERT_TRUE(formstudio::start_formstudio(test_environment().dsn, admin.login,
                                             QStringLiteral("wrong-password"), reason, &pid,
                                             program));
    EXPECT_TRUE(ends_within(pid, 20000));

    // No program, or a password that would end the line early: nothing starts.
    EXPECT_FALSE(formstudio::start_formstudio(test_environment().dsn, admin.login, admin.password,
                                              reason, &pid, program + QStringLiteral(".missing")));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to start formstudio.")));
    // "two\nlines" is refused because the program would read only "two" as the first line.
    EXPECT_FALSE(formstudio::start_formstudio(test_environment().dsn, admin.login,
                                              QStringLiteral("two\nlines"), reason, &pid, program));
}
