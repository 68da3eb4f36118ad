// configtool's wizard on the offscreen platform: its pages, the data source it writes and
// connects through, and the search of the network, run only on the loopback prefix 127.0.0.
// where the test server answers on 127.0.0.1.
#include "common/messages_unit.h"
#include "configtool/Form_config_wizard_unit.h"
#include "odbc_files_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillchart;
using namespace quillchart::configtool;
using namespace quillchart::configtool::test;
using quillchart::testing::test_environment;

namespace {

// Every search in these tests stays on the loopback network.
const QString loopback = QStringLiteral("127.0.0.1");

// Only the port and the alias are set; the alias becomes the data source name qc_wizard that the
// tests below look for.
config_settings test_settings() {
    config_settings settings;
    settings.port = test_environment().port;
    settings.alias_name = QStringLiteral("qc_wizard");
    return settings;
}

// Saves a picture only when QC_SCREENSHOT_DIR is set, naming the file after name with ".png"
// added; otherwise it does nothing.
void screenshot(QWidget& window, const QString& name) {
    // Kept for looking at the pages: QC_SCREENSHOT_DIR names a folder.
    const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QStringList lines_of(const QString& file_name) {
    // Empty parts are skipped, so the newline that ends the log doesn't produce a blank last line.
    return private_odbc_files::text_of(file_name).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class ConfigWizard : public QObject {
    Q_OBJECT

private slots:
    void the_pages_lead_to_finish_and_back() {
        TRecorded_messages answers;
        private_odbc_files files;
        // The third argument is the address the wizard shows and derives its search prefix from;
        // the server page's address label starts with it followed by '/'.
        TForm_config_wizard wizard(
            test_settings(), files.folder.filePath(QStringLiteral("connecting.log")), loopback);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QCOMPARE(wizard.windowTitle(), QStringLiteral("Quillchart 2. Configuration"));
        QCOMPARE(wizard.Label_port->text(),
                 QStringLiteral("Using port: ") + QString::number(test_environment().port));
        screenshot(wizard, QStringLiteral("studio13-configtool-station"));

        // Next with no station type chosen ends with the message asking for one, and the station
        // page is the one showing.
        wizard.Button_next->click();
        QCOMPARE(answers.texts().last(), QStringLiteral("Please select the type of Station."));
        QCOMPARE(wizard.Pages->currentWidget(), wizard.Page_station);

        wizard.RadioButton_server->setChecked(true);
        wizard.Button_next->click();
        QCOMPARE(wizard.Pages->currentWidget(), wizard.Page_server);
        QVERIFY(wizard.Button_back->isVisible());
        // The server page is the last one, so Next reads Finish there, and Back appears only from
        // the second page on.
        QCOMPARE(wizard.Button_next->text(), QStringLiteral("Finish"));
        QVERIFY(wizard.Label_address->text().startsWith(loopback + QLatin1Char('/')));
        screenshot(wizard, QStringLiteral("studio13-configtool-server"));

        wizard.Button_back->click();
        QCOMPARE(wizard.Pages->currentWidget(), wizard.Page_station);
        QVERIFY(!wizard.Button_back->isVisible());
        QCOMPARE(wizard.Button_next->text(), QStringLiteral("Next >>"));

        wizard.RadioButton_client->setChecked(true);
        wizard.Button_next->click();
        QCOMPARE(wizard.Pages->currentWidget(), wizard.Page_client);
        // Only spaces count as no server, so Next shows the request for a computer name and writes
        // no user file.
        wizard.Edit_server->setText(QStringLiteral("   "));
        wizard.Button_next->click();
        QCOMPARE(answers.texts().last(),
                 QStringLiteral(
                     "Please enter a Computer Name or IP to connect to the Quillchart Database."));
        QVERIFY(!QFile::exists(files.user_file()));

        // Cancel asks; no stays, yes leaves without writing anything.
        answers.answers = {Answer::no};
        wizard.Button_cancel->click();
        QVERIFY(wizard.isVisible());
        // answers.asked records the question the cancel put, checked after the "no" answer left
        // the wizard open.
        QCOMPARE(answers.asked.last(),
                 QStringLiteral("Do you want to exit from the Configuration Process?"));
        answers.answers = {Answer::yes};
        wizard.Button_cancel->click();
        QVERIFY(!wizard.isVisible());
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(files.user_file()));
    }

    void the_server_computer_gets_a_data_source_for_its_own_server() {
        TRecorded_messages answers;
        private_odbc_files files;
        TForm_config_wizard wizard(
            test_settings(), files.folder.filePath(QStringLiteral("connecting.log")), loopback);
        wizard.system_data_source = true; // as when run by root
        wizard.RadioButton_server->setChecked(true);
        // The first Next goes to the server page and the second is its Finish, which writes the
        // data source and accepts the dialog.
        wizard.Button_next->click();
        wizard.Button_next->click();
        QCOMPARE(answers.texts().last(), QStringLiteral("Configuration Process Finished."));
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QVERIFY(listed_data_sources(true).contains(QStringLiteral("qc_wizard")));
        QVERIFY(!QFile::exists(files.user_file()));
        // The server station writes localhost as its server, not the loopback address the wizard
        // was given.
        QCOMPARE(
            read_data_source_value(QStringLiteral("qc_wizard"), QStringLiteral("Servername"), true),
            QStringLiteral("localhost"));
        QString reason;
        QVERIFY2(connects_through(QStringLiteral("qc_wizard"), reason), qPrintable(reason));
    }

    void the_search_finds_the_server_and_the_client_connects_to_it() {
        TRecorded_messages answers;
        private_odbc_files files;
        const QString log = files.folder.filePath(QStringLiteral("connecting.log"));
        {
            QFile old(log);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an old search\n");
        }
        TForm_config_wizard wizard(test_settings(), log, loopback);
        QVERIFY(!QFile::exists(log)); // cleared at start
        // The prefix is the given address with its last number cut off, so the search covers
        // 127.0.0.x.
        QCOMPARE(wizard.network_prefix_to_search(), QStringLiteral("127.0.0."));
        wizard.resize(700, 560);
        wizard.show();
        wizard.RadioButton_client->setChecked(true);
        wizard.Button_next->click();

        // Both spies are attached before Find is clicked so no early progress or finished signal
        // is missed.
        QSignalSpy finished(&wizard.scan(), &TNetwork_scan::finished);
        QSignalSpy progress(&wizard.scan(), &TNetwork_scan::progress);
        wizard.Button_find->click();
        QVERIFY(!wizard.Button_find->isEnabled());
        QVERIFY(wizard.Button_stop->isVisible());
        QVERIFY(wizard.ProgressBar_search->isVisible());
        // The search may take up to a minute; finished carries false here, where a stopped search
        // carries true.
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toBool(), false);
        // The last progress count equals host_count, so every address of the prefix was probed
        // before finishing.
        QCOMPARE(progress.last().first().toInt(), TNetwork_scan::host_count);

        QCOMPARE(wizard.ListBox_addresses->count(), 1);
        QCOMPARE(wizard.ListBox_addresses->item(0)->text(), loopback);
        QCOMPARE(wizard.ListBox_names->count(), 1);
        QVERIFY(wizard.Button_find->isEnabled());
        QVERIFY(!wizard.Button_stop->isVisible());
        QVERIFY(!wizard.ProgressBar_search->isVisible());
        QCOMPARE(wizard.Label_trying->text(), QStringLiteral("0.0.0.0"));

        // Every address of the prefix was tried once, and only those.
        const QStringList lines = lines_of(log);
        QCOMPARE(lines.first(), QStringLiteral("Searching for database server..."));
        QCOMPARE(lines.last(), QStringLiteral("Search finished."));
        QVERIFY(lines.contains(QStringLiteral("Server found at 127.0.0.1")));
        QStringList tried;
        // Each probe writes a line with " connecting to " followed by the address and "..."; 15 is
        // the length of " connecting to ", so mid() starts at the address and section() cuts at
        // the dots.
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(QStringLiteral(" connecting to "));
            if (at >= 0)
                tried << line.mid(at + 15).section(QStringLiteral("..."), 0, 0);
        }
        // The count equals host_count both before and after removing duplicates, so each address
        // was tried exactly once.
        QCOMPARE(tried.size(), TNetwork_scan::host_count);
        tried.removeDuplicates();
        QCOMPARE(tried.size(), TNetwork_scan::host_count);
        for (const QString& address : tried)
            QVERIFY2(address.startsWith(QStringLiteral("127.0.0.")), qPrintable(address));
        QVERIFY(tried.contains(QStringLiteral("127.0.0.254")));
        screenshot(wizard, QStringLiteral("studio13-configtool-client"));

        // A double click takes the found address; Finish writes the user's data source.
        QCOMPARE(wizard.Edit_server->text(), QString());
        // The signal is emitted directly rather than clicking with the mouse, which is enough to
        // run the wizard's handler.
        emit wizard.ListBox_addresses->itemDoubleClicked(wizard.ListBox_addresses->item(0));
        QCOMPARE(wizard.Edit_server->text(), loopback);
        // system_data_source was left false, so Finish on the client page writes the user's data
        // source with the chosen address.
        wizard.Button_next->click();
        QCOMPARE(answers.texts().last(), QStringLiteral("Configuration Process Finished."));
        QVERIFY(listed_data_sources(false).contains(QStringLiteral("qc_wizard")));
        QCOMPARE(read_data_source_value(QStringLiteral("qc_wizard"), QStringLiteral("Servername"),
                                        false),
                 loopback);
        QString reason;
        QVERIFY2(connects_through(QStringLiteral("qc_wizard"), reason), qPrintable(reason));
    }

    // Under the test runs' guard only the loopback prefix may be searched; the check alone
    // decides, so no address of another network is ever tried here.
    void only_the_loopback_network_is_searched_under_the_guard() {
        // The previous value is kept so the guard can be put back as the test run had it.
        const QByteArray before = qgetenv("QUILLCHART_LOOPBACK_ONLY");
        qputenv("QUILLCHART_LOOPBACK_ONLY", "1");
        QString reason;
        QVERIFY(search_allowed(QStringLiteral("127.0.0."), reason));
        // Each non-loopback prefix is refused, and the reason names the prefix that was asked for.
        for (const char* prefix : {"192.168.1.", "10.0.0.", "172.16.5.", "8.8.8."}) {
            QVERIFY2(!search_allowed(QLatin1String(prefix), reason), prefix);
            QCOMPARE(reason, QStringLiteral("Only the loopback network may be searched here: ") +
                                 QLatin1String(prefix));
        }
        TNetwork_scan scan;
        QSignalSpy probing(&scan, &TNetwork_scan::probing);
        // start checks the guard too: it returns false, the scan never runs and no probing signal
        // is sent.
        QVERIFY(!scan.start(QStringLiteral("192.168.1."), 5432, 100, reason));
        QVERIFY(!scan.running());
        QCOMPARE(probing.count(), 0);
        qunsetenv("QUILLCHART_LOOPBACK_ONLY");
        // With the variable gone, any prefix may be searched again.
        QVERIFY(search_allowed(QStringLiteral("192.168.1."), reason)); // the program's own use
        // isNull tells an unset variable from one set to an empty value, so the guard is restored
        // only when it existed before.
        if (!before.isNull())
            qputenv("QUILLCHART_LOOPBACK_ONLY", before);
    }

    void stop_ends_the_search_at_once() {
        TRecorded_messages answers;
        private_odbc_files files;
        const QString log = files.folder.filePath(QStringLiteral("connecting.log"));
        TForm_config_wizard wizard(test_settings(), log, loopback);
        wizard.RadioButton_client->setChecked(true);
        wizard.Button_next->click();
        // With one probe at a time, the stop clicked when the third probe is done leaves exactly
        // three connection attempts in the log.
        wizard.scan().concurrency = 1;
        wizard.show();
        QSignalSpy finished(&wizard.scan(), &TNetwork_scan::finished);
        // The connection is owned by the wizard and is made before Find, so the stop is clicked
        // from inside the search's own progress signal.
        connect(&wizard.scan(), &TNetwork_scan::progress, &wizard, [&](int done) {
            if (done == 3) {
                screenshot(wizard, QStringLiteral("studio13-configtool-searching"));
                wizard.Button_stop->click();
            }
        });
        wizard.Button_find->click();
        QVERIFY(finished.wait(30000));
        // finished carries true after a stop, and Find is enabled again at once.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!wizard.scan().running());
        QVERIFY(wizard.Button_find->isEnabled());
        QTest::qWait(200); // nothing more is tried after the stop
        const QStringList lines = lines_of(log);
        QVERIFY(lines.contains(QStringLiteral("Search stopped.")));
        // Exactly three probes were logged, and the log still ends with "Search finished." after
        // "Search stopped.".
        QCOMPARE(lines.filter(QStringLiteral(" connecting to ")).size(), 3);
        QCOMPARE(lines.last(), QStringLiteral("Search finished."));
    }

    void a_database_type_of_another_server_writes_nothing() {
        TRecorded_messages answers;
        private_odbc_files files;
        config_settings settings = test_settings();
        // The settings carry another server's type and a problem text; the wizard reports that
        // problem when asked to write the alias.
        settings.database_type = QStringLiteral("MSSQL");
        settings.problem = QStringLiteral("the problem of the settings");
        TForm_config_wizard wizard(settings, files.folder.filePath(QStringLiteral("c.log")),
                                   loopback);
        wizard.RadioButton_server->setChecked(true);
        wizard.Button_next->click();
        wizard.Button_next->click();
        // The message begins with "Error creating ODBC Alias." followed by the settings' problem
        // text.
        QVERIFY2(answers.texts().last().startsWith(
                     QStringLiteral("Error creating ODBC Alias. \r\nError: the problem of the "
                                    "settings\r\n")),
                 qPrintable(answers.texts().last()));
        // The result stays 0, QDialog::Rejected, and neither the system nor the user odbc.ini was
        // created.
        QCOMPARE(wizard.result(), 0);
        QVERIFY(!QFile::exists(files.system_file()) && !QFile::exists(files.user_file()));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ConfigWizard)
#include "config_wizard_test.moc"
