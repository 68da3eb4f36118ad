// The front desk's document intake: category codes, the patient suggestion, and the
// "Imported Files" page filing and deleting files fileimportsvc stored, against the test
// run's server.
#include "common/messages_unit.h"
#include "common/program_paths_unit.h"
#include "fileimportsvc/impo_files_unit.h"
#include "frontdesk/imported_files_panel_unit.h"
#include "frontdesk/imported_files_unit.h"
#include "frontdesk/main_form_secretary_unit.h"
#include "frontdesk/scanned_doc_panel_unit.h"
#include "doctor/document_preview_unit.h"
#include "frontdesk_test_support.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QProcess>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

QByteArray pdf_with_text(const QString& text) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QRect(400, 400, 8000, 2000), text);
    painter.end();
    return bytes;
}

} // namespace

class IntakeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(config_dir.isValid());
        qputenv(config_dir_variable, config_dir.path().toUtf8());
    }
    void category_codes_data();
    void category_codes();
    void suggestion_needs_one_clear_match_data();
    void suggestion_needs_one_clear_match();
    void imported_pdf_is_suggested_then_filed_on_save();
    void imported_file_deleted_and_refusals_shown();
    void quarter_turns();
    void scanned_page_turned_and_imported_with_flag();
    void scanner_already_running_is_not_started_again();
    void missing_scan_folder_falls_back_to_import_doc();

private:
    std::unique_ptr<TDataModule_secretary_side> office_module() {
        auto module = std::make_unique<TDataModule_secretary_side>();
        module->cfg.application_kind = application_kind_code::frontdesk;
        QString reason;
        const auto& office = testing::test_environment().office;
        if (!module->connect_user(office.login, office.password, reason))
            qFatal("cannot log in: %s", qPrintable(reason));
        return module;
    }
    static int store(gateway_connection& db, const QString& name, const QString& extension,
                     const QByteArray& bytes) {
        QString reason;
        if (!db.run_procedure(Timpo_files::import_call(name, extension, bytes), QString(), reason))
            qFatal("store failed: %s", qPrintable(reason));
        return server_value(QStringLiteral("SELECT file_id FROM quillchart.table_impo_file "
                                           "WHERE file_name = $1"), {name}).toInt();
    }
    static int row_named(QTableWidget& grid, const QString& text) {
        for (int row = 0; row < grid.rowCount(); ++row)
            if (grid.item(row, 0) && grid.item(row, 0)->text() == text)
                return row;
        return -1;
    }
    static void screenshot(QWidget& window, const QString& name) {
        const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QTemporaryDir config_dir;
};

void IntakeTest::category_codes_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("code");
    QTest::newRow("Labs") << "Labs" << false << 2;
    QTest::newRow("Referrals flagged") << "Referrals" << true << 100;
    QTest::newRow("Former") << "Former" << false << 8;
    QTest::newRow("Unsigned") << "Unsigned" << false << 40;
    QTest::newRow("Unsigned flagged") << "Unsigned" << true << 140;
    QTest::newRow("Other") << "Other" << false << 20;
    QTest::newRow("Other flagged") << "Other" << true << 120;
}

void IntakeTest::category_codes() {
    QFETCH(QString, category);
    QFETCH(bool, flag);
    QFETCH(int, code);
    QCOMPARE(intake_category_code(int(intake_category_names().indexOf(category)), flag), code);
    QVERIFY(!intake_category_code(-1));
    QVERIFY(!intake_category_code(11));
}

void IntakeTest::suggestion_needs_one_clear_match_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("expected"); // 0: no suggestion
    QTest::newRow("file id in the text") << QStringList{"Lab report\nPatient no. F1002\n"} << 2;
    QTest::newRow("file id inside a longer number") << QStringList{"Order F10023"} << 0;
    QTest::newRow("name and birth date") << QStringList{"Name: GARCIA, Ana  DOB: 03/14/1975"} << 1;
    QTest::newRow("name without birth date") << QStringList{"Garcia Ana"} << 0;
    QTest::newRow("two patients of that name and date") << QStringList{"Lee 1990-01-02"} << 0;
    QTest::newRow("file name after empty text") << QStringList{"", "scan_F1001_2026"} << 1;
    QTest::newRow("file id wins over another's name")
        << QStringList{"F1002 mentions Garcia 1975-03-14"} << 2;
}

void IntakeTest::suggestion_needs_one_clear_match() {
    QFETCH(QStringList, texts);
    QFETCH(int, expected);
    const std::vector<patient_choice> patients = {
        {1, "Garcia", "Ana", "F1001", QDate(1975, 3, 14)},
        {2, "Novak", "Petr", "F1002", QDate(1960, 7, 1)},
        {3, "Lee", "Sam", "F1003", QDate(1990, 1, 2)},
        {4, "Lee", "Kim", "F1004", QDate(1990, 1, 2)}};
    const std::optional<int> found = suggest_patient(texts, patients);
    QCOMPARE(found.value_or(0), expected);
}

// A PDF naming a patient's file id is listed, previewed and the patient suggested but not
// filed; after the user picks the suggestion, a category and Save, the file is in the
// patient's documents with that category and date, and off the waiting list.
void IntakeTest::imported_pdf_is_suggested_then_filed_on_save() {
    TRecorded_messages recorded;
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    const int patient = patient_for(module->Database1, doctor.id);
    const QString file_id = server_value(
        QStringLiteral("SELECT file_id FROM quillchart.table_patients WHERE patient_id = $1"),
        {QString::number(patient)});
    const QString name = QStringLiteral("lab_") + unique_word();
    const int stored = store(module->Database1, name, QStringLiteral("PDF"),
                             pdf_with_text(QStringLiteral("Laboratory results\nPatient file: ")
                                           + file_id + QStringLiteral("\nHemoglobin 13.5 g/dL")));

    Tmain_form_secretary window(*module);
    window.resize(1280, 820);
    window.show();
    window.PageControl1->setCurrentWidget(window.TabSheet_imported_files);
    TImported_files_panel& page = *window.Panel_imported_files;
    const int row = row_named(*page.Grid_files, name + QStringLiteral(".pdf"));
    QVERIFY(row >= 0);
    page.Grid_files->setCurrentCell(row, 0);
    QCOMPARE(page.suggested_patient().value_or(0), patient);
    QVERIFY(page.Label_suggestion->text().contains(file_id));
    QVERIFY(page.Preview->page_count() >= 1);
    QCOMPARE(page.selected_patient_id(), 0); // shown, not chosen
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_scanned_doc "
                                     "WHERE patient_id = $1"), patient),
             QStringLiteral("0"));

    page.Button_save->click(); // no category yet
    QVERIFY(recorded.contains(QStringLiteral("Please select a category")));
    page.ComboBox_category->setCurrentIndex(int(intake_category_names().indexOf(QStringLiteral("Labs"))));
    page.Button_save->click(); // no patient yet
    QVERIFY(recorded.contains(QStringLiteral("Please select a patient to save the file")));
    page.Button_use_suggestion->click();
    QCOMPARE(page.selected_patient_id(), patient);
    page.DateTimePicker_document->setDate(QDate(2026, 11, 30));
    screenshot(window, QStringLiteral("intake20-imported-files"));
    recorded.answers.push_back(Answer::yes);
    page.Button_save->click();
    QVERIFY2(recorded.asked.last().startsWith(QStringLiteral("Do you want to save the file: ") + name),
             qPrintable(recorded.asked.last()));
    QVERIFY(recorded.asked.last().endsWith(file_id + u'?'));

    QCOMPARE(server_value(QStringLiteral("SELECT _category || ' ' || _format || ' ' || "
                                         "to_char(_date_time, 'YYYY-MM-DD') || ' ' || file_name || ' ' "
                                         "|| length(content) FROM quillchart.table_scanned_doc "
                                         "WHERE patient_id = $1"),
                          {QString::number(patient)}),
             QStringLiteral("2 PDF 2026-11-30 %1.pdf %2")
                 .arg(name)
                 .arg(server_value(QStringLiteral("SELECT length(content) FROM quillchart.table_scanned_doc "
                                                  "WHERE patient_id = $1"), {QString::number(patient)})));
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_impo_file WHERE file_id = $1"),
                      stored),
             QStringLiteral("0"));
    QCOMPARE(row_named(*page.Grid_files, name + QStringLiteral(".pdf")), -1);
}

// Delete removes a waiting file after the question; an RTF cannot be filed as Unsigned
// (the server's reason is shown and the file stays).
void IntakeTest::imported_file_deleted_and_refusals_shown() {
    TRecorded_messages recorded;
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    const int patient = patient_for(module->Database1, doctor.id);
    const QString name = QStringLiteral("letter_") + unique_word();
    const int stored = store(module->Database1, name, QStringLiteral("RTF"),
                             QByteArray("{\\rtf1\\ansi Referral letter for ") + unique_word().toUtf8()
                                 + QByteArray("\\par}"));
    TImported_files_panel page(module->Database1, module->user);
    page.resize(1200, 800);
    page.show();
    const int row = row_named(*page.Grid_files, name + QStringLiteral(".rtf"));
    QVERIFY(row >= 0);
    page.Grid_files->setCurrentCell(row, 0);
    QCOMPARE(page.Preview->page_count(), 1);

    int patient_row = -1;
    for (int r = 0; r < page.Grid_patients->rowCount(); ++r)
        if (page.Grid_patients->item(r, 0)->text()
                == server_value(QStringLiteral("SELECT last_name FROM quillchart.table_patients WHERE patient_id = $1"),
                                {QString::number(patient)}))
            patient_row = r;
    QVERIFY(patient_row >= 0);
    page.Grid_patients->setCurrentCell(patient_row, 0);
    page.ComboBox_category->setCurrentIndex(int(intake_category_names().indexOf(QStringLiteral("Unsigned"))));
    recorded.answers.push_back(Answer::yes);
    page.Button_save->click();
    QVERIFY(recorded.texts().last().contains(QStringLiteral("Only Scanned documents (JPG files)")));
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_impo_file WHERE file_id = $1"),
                      stored),
             QStringLiteral("1"));

    page.Grid_files->setCurrentCell(row_named(*page.Grid_files, name + QStringLiteral(".rtf")), 0);
    recorded.answers.push_back(Answer::no);
    page.Button_delete->click();
    QCOMPARE(recorded.asked.last(), QStringLiteral("Do you want to delete the file: ") + name + QStringLiteral(".rtf?"));
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_impo_file WHERE file_id = $1"),
                      stored),
             QStringLiteral("1"));
    recorded.answers.push_back(Answer::yes);
    page.Button_delete->click();
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_impo_file WHERE file_id = $1"),
                      stored),
             QStringLiteral("0"));
    QCOMPARE(row_named(*page.Grid_files, name + QStringLiteral(".rtf")), -1);
}

// An 800 x 600 picture turned clockwise is 600 x 800 with its top-left pixel at the top
// right; counter-clockwise it lands at the bottom left.
void IntakeTest::quarter_turns() {
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    const QImage right = quarter_turn(picture, true);
    QCOMPARE(right.size(), QSize(600, 800));
    QCOMPARE(right.pixel(599, 0), qRgb(255, 0, 0));
    const QImage left = quarter_turn(picture, false);
    QCOMPARE(left.size(), QSize(600, 800));
    QCOMPARE(left.pixel(0, 799), qRgb(255, 0, 0));
}

// SANE's test device scans a page into the folder through "Launch Scanner"; the page is
// turned, then imported with "Import && Flag" as Unsigned (140) into the chosen patient's
// documents and removed from the folder.
void IntakeTest::scanned_page_turned_and_imported_with_flag() {
    if (QStandardPaths::findExecutable(QStringLiteral("scanimage")).isEmpty())
        QSKIP("scanimage (sane-utils) is not installed");
    TRecorded_messages recorded;
    QTemporaryDir sane;
    QVERIFY(sane.isValid());
    QFile dll(sane.filePath(QStringLiteral("dll.conf")));
    QVERIFY(dll.open(QIODevice::WriteOnly));
    dll.write("test\n");
    dll.close();
    qputenv("SANE_CONFIG_DIR", sane.path().toUtf8());
    QTemporaryDir folder;
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    const int patient = patient_for(module->Database1, doctor.id);
    module->cfg.scanned_doc_path = folder.path();
    module->cfg.scanned_doc_application =
        QStringLiteral("scanimage -d test --mode Color --test-picture \"Color pattern\" "
                       "--format=jpeg --resolution 40 -o page1.jpg");
    TScanned_doc_panel page(module->Database1, module->cfg, module->user, [&] { return patient; });
    page.resize(1100, 760);
    page.show();
    page.open_page(config_dir.filePath(QStringLiteral("frontdesk")));
    QVERIFY(recorded.shown.empty());
    page.launch_scanner();
    const QString scanned = folder.filePath(QStringLiteral("page1.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(scanned) && !program_running(QStringLiteral("scanimage")), 60000);
    const QImage original(scanned);
    QVERIFY(!original.isNull());

    page.refresh();
    QCOMPARE(page.FileListBox_scanned_doc->count(), 1);
    page.Button_rotate_90->click();
    const QImage turned(scanned);
    QCOMPARE(turned.size(), original.size().transposed());

    page.FileListBox_scanned_doc->item(0)->setSelected(true);
    page.ComboBox_import_scanned_doc_category->setCurrentIndex(
        int(intake_category_names().indexOf(QStringLiteral("Unsigned"))));
    page.DateTimePicker_scanned_doc->setDate(QDate(2026, 12, 1));
    screenshot(page, QStringLiteral("intake20-scanned-doc"));
    recorded.answers.push_back(Answer::yes);
    page.Button_import_flag->click();
    QCOMPARE(recorded.asked.last(), QStringLiteral("Are you sure you want to delete from the Scans Import Folder?"));
    QVERIFY2(recorded.shown.empty(), qPrintable(recorded.texts().join(u'|')));
    QCOMPARE(server_value(QStringLiteral("SELECT _category || ' ' || _format || ' ' || file_name || ' ' "
                                         "|| to_char(_date_time, 'YYYY-MM-DD') FROM quillchart.table_scanned_doc "
                                         "WHERE patient_id = $1"),
                          {QString::number(patient)}),
             QStringLiteral("140 JPG page1.jpg 2026-12-01"));
    QVERIFY(!QFile::exists(scanned));
    QCOMPARE(page.FileListBox_scanned_doc->count(), 0);
}

void IntakeTest::scanner_already_running_is_not_started_again() {
    TRecorded_messages recorded;
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(running.waitForStarted());
    QTemporaryDir folder;
    auto module = office_module();
    module->cfg.scanned_doc_path = folder.path();
    module->cfg.scanned_doc_application = QStringLiteral("/bin/SLEEP 1");
    TScanned_doc_panel page(module->Database1, module->cfg, module->user, [] { return 0; });
    page.launch_scanner();
    QVERIFY(recorded.contains(QStringLiteral("The application is already running.")));
    running.kill();
    running.waitForFinished();
}

void IntakeTest::missing_scan_folder_falls_back_to_import_doc() {
    TRecorded_messages recorded;
    auto module = office_module();
    module->cfg.scanned_doc_path = config_dir.filePath(QStringLiteral("no/such/folder"));
    TScanned_doc_panel page(module->Database1, module->cfg, module->user, [] { return 0; });
    page.open_page(QStringLiteral("/usr/bin/frontdesk"));
    QCOMPARE(module->cfg.scanned_doc_path, config_dir.filePath(QStringLiteral("import_doc")));
    QVERIFY(QFileInfo(module->cfg.scanned_doc_path).isDir());
    QCOMPARE(recorded.texts(), QStringList{QStringLiteral(
        "The Import Documents folder location was not found.\r\nThe default Import Documents folder location is set.")});
}

QTEST_MAIN(IntakeTest)
#include "intake_test.moc"
