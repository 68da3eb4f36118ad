/*
 * A Qt Test check of what the user sees when a lost-link error makes Tlogs reopen its connection
 * through the widget feedback. observed_connection copies the connecting notice's text from inside
 * open(), while that notice exists. TRecorded_messages collects the message boxes instead of
 * showing them. Data rows give the outcome of open() and the one message that should follow it.
 */
#include "common/Form_connecting_unit.h"
#include "common/log_feedback_ui_unit.h"
#include "common/messages_unit.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quillchart;

namespace {

// Notes what the screen showed while the link was being reopened.
class observed_connection : public reopenable_connection {
public:
    void close() override {}
    bool open(QString& error_message) override {
        // The notice is read here because it exists only while the connection is being reopened.
        notice_text = connecting_notice() ? connecting_notice()->text() : QString();
        error_message = "no route to server";
        return succeed;
    }
    bool succeed = true;
    QString notice_text;
};

} // namespace

class LogFeedbackUiTest : public QObject {
    Q_OBJECT

private slots:
    void reconnect_shows_notice_and_messages_data() {
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<QString>("message");
        QTest::newRow("reopened") << true
                                  << "You have been reconnected to the server.\r\n"
                                     "Please try again after the next message.";
        QTest::newRow("failed") << false << "Unable to reconnect to the database.";
    }

    void reconnect_shows_notice_and_messages() {
        QFETCH(bool, succeed);
        QFETCH(QString, message);
        QTemporaryDir dir;
        TRecorded_messages recorded;
        observed_connection connection;
        connection.succeed = succeed;
        Tlogs logs(dir.filePath("Quillcharts.log"), widget_log_feedback());
        logs.watched_connection = &connection;
        logs.lost_link_text_1 = "Communication link failure";

        // The message equals lost_link_text_1, which makes write_log start the reconnect.
        QVERIFY(logs.write_log("Communication link failure", log_type::error));
        QCOMPARE(connection.notice_text, QString("Reconnecting to database ..."));
        // Once reopening is over the notice is gone, whatever the outcome. A success is reported
        // as information and a failure as a warning.
        QCOMPARE(connecting_notice(), nullptr);
        QCOMPARE(recorded.texts(), QStringList{message});
        QCOMPARE(recorded.shown.front().kind,
                 succeed ? MessageKind::information : MessageKind::warning);
    }
};

QTEST_MAIN(LogFeedbackUiTest)
#include "log_feedback_ui_unit_test.moc"
