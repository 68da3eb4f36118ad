/*
 * Tests for Tlogs, which appends records to a CR LF text file, trims it, and reopens a watched
 * connection when an error names a lost link. The Logs fixture builds Tlogs on a file in a
 * temporary directory with a log_feedback whose callbacks count beeps and add lines to `shown`.
 * scripted_connection stands in for the database link: it counts close and open calls, records
 * whether Tlogs was in its reconnecting state during open, and succeeds or fails as the test sets.
 * A reconnect is: close, open, hide the notice, then report success, or on failure add a record of
 * its own.
 */
#include "common/logs_class_unit.h"
#include "test_files.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using quillchart::log_feedback;
using quillchart::log_type;
using quillchart::reopenable_connection;
using quillchart::Tlogs;
using quillchart::test::mode_of;
using quillchart::test::read_file;
using quillchart::test::write_file;

namespace {

// A connection whose reopening succeeds or fails as the test says.
class scripted_connection : public reopenable_connection {
public:
    void close() override {
        ++closes;
        // close throws, to show that a failing close does not stop the reopen that follows it.
        throw std::runtime_error("already closed");
    }
    bool open(QString& error_message) override {
        ++opens;
        // Records reconnecting() from inside open, where it is expected to be true.
        flag_during_open = logs->reconnecting();
        if (on_open)
            on_open();
        if (!open_succeeds)
            error_message = "server gone";
        return open_succeeds;
    }

    Tlogs* logs = nullptr;
    bool open_succeeds = true;
    std::function<void()> on_open;
    int closes = 0;
    int opens = 0;
    bool flag_during_open = false;
};

class Logs : public ::testing::Test {
protected:
    // dir is declared before logs, so it is built first and dir.filePath is valid here. The
    // feedback lambdas capture this fixture, which outlives logs.
    Logs() : logs(dir.filePath("Quillchartd.log"), recording_feedback()) {
        connection.logs = &logs;
    }

    log_feedback recording_feedback() {
        log_feedback feedback;
        feedback.beep = [this] { ++beeps; };
        feedback.show_connecting = [this](const QString& text) { shown << "connecting:" + text; };
        feedback.hide_connecting = [this] { shown << "hide"; };
        feedback.show_information = [this](const QString& text) { shown << "info:" + text; };
        feedback.show_warning = [this](const QString& text) { shown << "warning:" + text; };
        return feedback;
    }

    void watch_link() {
        logs.watched_connection = &connection;
        logs.lost_link_text_1 = "Communication link failure";
        logs.lost_link_text_2 = "Cannot perform this operation on a closed database";
    }

    QStringList file_lines() const {
        const QByteArray content = read_file(logs.log_file_name);
        // Every newline in the file must be part of a CR LF pair, and a non-empty file must end
        // with one. Splitting on CR LF leaves an empty last item, which is dropped.
        EXPECT_TRUE(content.isEmpty() || content.endsWith("\r\n"));
        EXPECT_EQ(content.count('\n'), content.count("\r\n")) << "a line not ended by CR LF";
        QStringList lines = QString::fromUtf8(content).split("\r\n");
        lines.removeLast();
        return lines;
    }

    void write_numbered_lines(int count) {
        QByteArray content;
        for (int i = 1; i <= count; ++i)
            content += "line " + QByteArray::number(i) + "\r\n";
        write_file(logs.log_file_name, content);
    }

    QTemporaryDir dir;
    int beeps = 0;
    QStringList shown;
    scripted_connection connection;
    Tlogs logs;
};

// Matches a record's second line, which holds the local time in a fixed layout.
const QRegularExpression
    date_line(R"(^date time \(YYYY-MM-DD HH:MM:SS\): \d{4}-\d\d-\d\d [0-2]\d:[0-5]\d:[0-5]\d$)");

} // namespace

TEST_F(Logs, RecordHasFourCrLfLinesInAnOwnerOnlyFile) {
    // A one-line message makes four lines. A message of n lines makes 3 + n, since bare LF and
    // bare CR also split lines: "one\ntwo\rthree" gives 6. So 4 + 5 + 6 = 15. Note, error and
    // patient change failure are written as types 0, 1 and 2.
    ASSERT_TRUE(logs.write_log("Application Started (Medical Staff)", log_type::note));
    ASSERT_TRUE(logs.write_log("Unable to save.\r\nReason: disk", log_type::error));
    ASSERT_TRUE(logs.write_log("one\ntwo\rthree", log_type::patient_change_failure));

    const QStringList lines = file_lines();
    ASSERT_EQ(lines.size(), 4 + 5 + 6);
    EXPECT_EQ(lines[0], "--log--");
    EXPECT_TRUE(date_line.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "log type: 0");
    EXPECT_EQ(lines[3], "log info: Application Started (Medical Staff)");
    EXPECT_EQ(lines.mid(6, 3),
              QStringList({"log type: 1", "log info: Unable to save.", "Reason: disk"}));
    EXPECT_EQ(lines.mid(11, 4), QStringList({"log type: 2", "log info: one", "two", "three"}));
    EXPECT_EQ(mode_of(logs.log_file_name), 0600u);
    EXPECT_EQ(beeps, 0);
}

TEST_F(Logs, FileKeepsItsLastLines) {
    struct cut_case {
        int existing;
        int expected;
        QString first;
    };
    const cut_case cases[] = {
        {999, 1003, "line 1"},
        {1000, 1004, "line 1"},
        {1001, 704, "line 302"},
        {1500, 1203, "line 302"}, // one cut per record, not down to the limit
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.existing);
        write_numbered_lines(c.existing);
        ASSERT_TRUE(logs.write_log("new", log_type::note));
        const QStringList lines = file_lines();
        EXPECT_EQ(lines.size(), c.expected);
        EXPECT_EQ(lines.first(), c.first);
        EXPECT_EQ(lines.last(), "log info: new");
    }
}

TEST_F(Logs, ReadsLfOnlyFiles) {
    // Existing LF-only lines are kept and rewritten with CR LF: 2 old lines plus 4 new ones make
    // 6.
    write_file(logs.log_file_name, "old 1\nold 2\n");
    ASSERT_TRUE(logs.write_log("new", log_type::note));
    const QStringList lines = file_lines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], "old 2");
}

TEST_F(Logs, LostLinkFragmentsTriggerReconnect) {
    struct link_case {
        QString message;
        bool watching;
        int expected_opens;
    };
    const link_case cases[] = {
        {"Unable to save.\r\nReason: [08S01] COMMUNICATION LINK Failure", true, 1},
        {"cannot perform this operation on a closed database", true, 1},
        {"Unable to save.\r\nReason: permission denied", true, 0},
        // Programs that do not watch the link never reconnect.
        {"Communication link failure", false, 0},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Each case uses a log with no feedback. A fragment is matched anywhere in the message and
        // in any case. Unwatched programs never call open.
        Tlogs program_logs(dir.filePath("case.log"));
        scripted_connection link;
        link.logs = &program_logs;
        if (c.watching) {
            program_logs.watched_connection = &link;
            program_logs.lost_link_text_1 = "Communication link failure";
            program_logs.lost_link_text_2 = "Cannot perform this operation on a closed database";
        }
        ASSERT_TRUE(program_logs.write_log(c.message, log_type::error));
        EXPECT_EQ(link.opens, c.expected_opens);
    }
}

TEST_F(Logs, EmptySecondFragmentMatchesNothing) {
    logs.watched_connection = &connection;
    // lost_link_text_2 is left empty, and an empty fragment must not match an ordinary message.
    logs.lost_link_text_1 = "Communication link failure";
    ASSERT_TRUE(logs.write_log("an ordinary error", log_type::error));
    EXPECT_EQ(connection.opens, 0);
}

TEST_F(Logs, SuccessfulReconnectLeavesOnlyTheErrorRecord) {
    watch_link();
    // When reopening succeeds, only the original error record is written (four lines). The
    // feedback runs connecting, hide, information, in that order.
    ASSERT_TRUE(logs.write_log("Reason: Communication link failure", log_type::error));

    EXPECT_EQ(connection.closes, 1);
    EXPECT_EQ(connection.opens, 1);
    EXPECT_TRUE(connection.flag_during_open);
    EXPECT_FALSE(logs.reconnecting());
    EXPECT_EQ(shown, QStringList({"connecting:Reconnecting to database ...", "hide",
                                  "info:You have been reconnected to the server.\r\n"
                                  "Please try again after the next message."}));
    EXPECT_EQ(file_lines().size(), 4);
}

TEST_F(Logs, FailedReconnectAddsItsOwnRecord) {
    watch_link();
    connection.open_succeeds = false;
    // When reopening fails, the text from open() becomes the Reason line of a second record,
    // logged as an error.
    ASSERT_TRUE(logs.write_log("Reason: Communication link failure", log_type::error));

    EXPECT_FALSE(logs.reconnecting());
    EXPECT_EQ(shown, QStringList({"connecting:Reconnecting to database ...", "hide",
                                  "warning:Unable to reconnect to the database."}));
    const QStringList lines = file_lines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[3], "log info: Reason: Communication link failure");
    EXPECT_EQ(lines[4], "--log--");
    EXPECT_TRUE(date_line.match(lines[5]).hasMatch());
    EXPECT_EQ(lines.mid(6),
              QStringList({"log type: 1", "log info: Unable to reconnect to the database.",
                           "Reason: server gone"}));
}

TEST_F(Logs, ThrowingOpenCountsAsFailedReconnect) {
    watch_link();
    // An exception from open is caught. Its text becomes the reason, the notice is still hidden,
    // and the reconnecting flag is cleared.
    connection.on_open = [] { throw std::runtime_error("driver crashed"); };
    QString reason;
    EXPECT_FALSE(logs.reconnect(reason));
    EXPECT_EQ(reason, "Unable to reconnect to the database.\r\nReason: driver crashed");
    EXPECT_FALSE(logs.reconnecting());
    EXPECT_EQ(shown.value(1), "hide");
}

// Reopening logs its own errors: they must be kept, and one that again names the lost link
// must not start another reconnect from inside the first.
TEST_F(Logs, RecordsLoggedDuringReconnectAreKept) {
    watch_link();
    connection.open_succeeds = false;
    // A record written during open is kept between the original and the failure record, 4 + 4 + 5
    // lines. Its lost-link text starts no second reconnect, so open runs only once.
    connection.on_open = [this] {
        logs.write_log("after-connect work: Communication link failure", log_type::error);
    };
    ASSERT_TRUE(logs.write_log("Communication link failure", log_type::error));
    EXPECT_EQ(connection.opens, 1);

    const QStringList lines = file_lines();
    ASSERT_EQ(lines.size(), 4 + 4 + 5);
    EXPECT_EQ(lines[3], "log info: Communication link failure");
    EXPECT_EQ(lines[7], "log info: after-connect work: Communication link failure");
    EXPECT_EQ(lines[11], "log info: Unable to reconnect to the database.");
}

TEST_F(Logs, ReconnectWithoutConnectionFailsQuietly) {
    // With no watched connection, reconnect fails, clears the reason and shows nothing.
    QString reason = "stale";
    EXPECT_FALSE(logs.reconnect(reason));
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(Logs, UnwritableLogBeepsAndReturnsFalse) {
    // A directory stands where the log file should be, so the write fails and beeps at least once.
    // A log in a folder that does not exist fails with exactly one beep.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Quillchartd.log"));
    EXPECT_FALSE(logs.write_log("lost", log_type::error));
    EXPECT_GE(beeps, 1);

    Tlogs in_missing_folder(dir.filePath("no/such/folder/x.log"), recording_feedback());
    beeps = 0;
    EXPECT_FALSE(in_missing_folder.write_log("lost", log_type::error));
    EXPECT_EQ(beeps, 1);
}
