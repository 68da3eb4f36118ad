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
#include "doctor/main_form_doctor_unit.h"
#include "doctor/unsigned_documents_unit.h"
#include "forms/Form_preview_unit.h"
#include "forms/form_calls_unit.h"
#include "frontdesk/external_pdf_unit.h"
#include "frontdesk_test_support.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Paints the text into a PDF held in memory: the writer streams into the buffer, so the returned
// bytes are whatever the painter produced up to end(). The imported-file tests store these bytes
// as PDFs whose text the suggestion and print checks search for.
QByteArray pdf_with_text(const QString& text) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);
    // The rectangle is in the writer's device units, so the text lands near the top left of the
    // page; the print test later expects ink only in the top strip of the rendered page.
    painter.drawText(QRect(400, 400, 8000, 2000), text);
    // Painting is ended here so the PDF is complete in the buffer before the byte array is
    // returned.
    painter.end();
    return bytes;
}

// A single-colour JPEG of the given pixel size; the print test measures how wide this colour
// appears on the printed sheet, so only the size and colour matter.
QByteArray jpeg_of(const QSize& size, const QColor& colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 90);
    return bytes;
}

// The text of each page of a PDF file.
QStringList pdf_page_texts(const QString& pdf) {
    QProcess process;
    // With "-" as the output file pdftotext writes to standard output, and it separates pages with
    // form feeds, which the split below relies on.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // If pdftotext is absent or fails, the output is empty: splitting gives one empty piece, which
    // the check below drops, so the caller sees zero pages instead of hanging.
    process.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    // The text ends with a form feed after the last page, leaving an empty last piece; without
    // removing it a two-page file would count as three.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The first page of a PDF file drawn at the given resolution.
QImage pdf_first_page(const QString& pdf, int dpi) {
    QProcess render;
    // With -singlefile the PNG is written as the given prefix plus ".png", with no page number
    // added, which is the name read back below. At 20 dots per inch a letter sheet becomes 170 x
    // 220 pixels and A4 166 x 234.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), pdf,
                  pdf + QStringLiteral(".page")});
    render.waitForFinished(30000);
    // A null image results if rendering failed, so the size comparisons in the callers then fail.
    return QImage(pdf + QStringLiteral(".page.png"));
}

// Print jobs go into the file for the guard's lifetime.
struct print_into_file {
    // Sets the shared override returned by reference; the destructor clears it, so a test that
    // overwrites it inside the guard's scope is still reset on exit.
    explicit print_into_file(const QString& file) { forms::print_file_override() = file; }
    ~print_into_file() { forms::print_file_override().clear(); }
};

// Keeps what it was given instead of starting a viewer.
class recording_opener : public document_opener {
public:
    // Reads the file at the moment it is handed over, because the panel may replace or remove it
    // later; returning accept lets a test act as a viewer that fails to start.
    bool open(const QString& file_path) override {
        opened << file_path;
        QFile file(file_path);
        contents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        return accept;
    }
    QStringList opened;
    QByteArrayList contents;
    bool accept = true;
};

// lstat, not stat, so a symbolic link reports its own mode instead of its target's; only the
// permission, set-id and sticky bits are kept, and a missing path gives 0.
unsigned mode_of(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class IntakeTest : public QObject {
    Q_OBJECT
private slots:
    // Points the configuration variable at a temporary folder that lives as long as the test
    // object, so every test reads and writes configuration there and not in the user's own.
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
    void imported_files_print_the_chosen_pages();
    void imported_pdf_opened_in_the_desktop_viewer_from_a_private_file();
    void quarter_turns();
    void scanned_page_turned_and_imported_with_flag();
    void scanner_already_running_is_not_started_again();
    void missing_scan_folder_falls_back_to_import_doc();
    void folder_and_program_boxes_are_stored_at_once();

private:
    // The application kind is set before logging in; a failed login ends the whole run with
    // qFatal, since none of the panel tests can proceed without a session.
    std::unique_ptr<TDataModule_secretary_side> office_module() {
        auto module = std::make_unique<TDataModule_secretary_side>();
        module->cfg.application_kind = application_kind_code::frontdesk;
        QString reason;
        const auto& office = testing::test_environment().office;
        if (!module->connect_user(office.login, office.password, reason))
            qFatal("cannot log in: %s", qPrintable(reason));
        return module;
    }
    // Stores a file through the same procedure call the import service uses, then reads its
    // file_id back by name; callers make names unique with unique_word, so the lookup finds only
    // their row. The panel later lists it as the name plus a lowercase extension.
    static int store(gateway_connection& db, const QString& name, const QString& extension,
                     const QByteArray& bytes) {
        QString reason;
        if (!db.run_procedure(Timpo_files::import_call(name, extension, bytes), QString(), reason))
            qFatal("store failed: %s", qPrintable(reason));
        return server_value(QStringLiteral("SELECT file_id FROM quillchart.table_impo_file "
                                           "WHERE file_name = $1"), {name}).toInt();
    }
    // Matches column 0 exactly; -1 when no row matches, which the tests use to prove a file has
    // left the list.
    static int row_named(QTableWidget& grid, const QString& text) {
        for (int row = 0; row < grid.rowCount(); ++row)
            if (grid.item(row, 0) && grid.item(row, 0)->text() == text)
                return row;
        return -1;
    }
    // Screenshots are written only when QC_SCREENSHOT_DIR is set, so normal runs write nothing.
    static void screenshot(QWidget& window, const QString& name) {
        const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // A printed file kept beside the screenshots, to be looked at.
    static void keep_printed(const QString& pdf, const QString& name) {
        const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            // QFile::copy does not overwrite an existing file, so the copy from an earlier run is
            // removed first.
            QFile::remove(folder + QLatin1Char('/') + name + QStringLiteral(".pdf"));
            QFile::copy(pdf, folder + QLatin1Char('/') + name + QStringLiteral(".pdf"));
        }
    }

    QTemporaryDir config_dir;
};

// Rows pair a category and flag with the expected code; Other goes from 20 to 120 and Unsigned
// from 40 to 140 when flagged, so the flag is expected to add 100.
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
    // The category is turned into its index in the displayed name list, the same index the combo
    // boxes use in the panel tests below.
    QCOMPARE(intake_category_code(int(intake_category_names().indexOf(category)), flag), code);
    // Indexes outside the list, here -1 and 11, must give no code at all.
    QVERIFY(!intake_category_code(-1));
    QVERIFY(!intake_category_code(11));
}

// Each row gives the texts tried for one file and the patient id expected. A file id must stand
// alone (F10023 does not match F1002), a name needs a birth date, two equal matches give nothing,
// an empty text falls through to the next, and a file id outranks a name and date.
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
    // Patients 3 and 4 share the last name and birth date, which is what makes the "Lee
    // 1990-01-02" row ambiguous.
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
    // Collects the messages shown and the questions asked; answers queued before a click reply to
    // the question that click raises.
    TRecorded_messages recorded;
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    const int patient = patient_for(module->Database1, doctor.id);
    // The patient's file id is read from the server so the stored PDF can mention it and drive the
    // suggestion.
    const QString file_id = server_value(
        QStringLiteral("SELECT file_id FROM quillchart.table_patients WHERE patient_id = $1"),
        {QString::number(patient)});
    const QString name = QStringLiteral("lab_") + unique_word();
    const int stored = store(module->Database1, name, QStringLiteral("PDF"),
                             pdf_with_text(QStringLiteral("Laboratory results\nPatient file: ")
                                           + file_id + QStringLiteral("\nHemoglobin 13.5 g/dL")));

    Tmain_form_secretary window(*module);
    window.resize(1024, 768);
    window.show();
    // Opening the imported files tab loads its grid, which must already hold the file stored
    // above.
    window.PageControl1->setCurrentWidget(window.TabSheet_imported_files);
    TImported_files_panel& page = *window.Panel_imported_files;
    const int row = row_named(*page.Grid_files, name + QStringLiteral(".pdf"));
    QVERIFY(row >= 0);
    // Selecting the row loads the preview and works out the suggestion checked below.
    page.Grid_files->setCurrentCell(row, 0);
    QCOMPARE(page.suggested_patient().value_or(0), patient);
    QVERIFY(page.Label_suggestion->text().contains(file_id));
    QVERIFY(page.Preview->page_count() >= 1);
    // The suggestion is only displayed; the table count below confirms nothing was filed by
    // selecting.
    QCOMPARE(page.selected_patient_id(), 0); // shown, not chosen
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_scanned_doc "
                                     "WHERE patient_id = $1"), patient),
             QStringLiteral("0"));

    // Save checks the category before the patient, so these two clicks expect the two refusals in
    // that order.
    page.Button_save->click(); // no category yet
    QVERIFY(recorded.contains(QStringLiteral("Please select a category")));
    page.ComboBox_category->setCurrentIndex(int(intake_category_names().indexOf(QStringLiteral("Labs"))));
    page.Button_save->click(); // no patient yet
    QVERIFY(recorded.contains(QStringLiteral("Please select a patient to save the file")));
    page.Button_use_suggestion->click();
    QCOMPARE(page.selected_patient_id(), patient);
    page.DateTimePicker_document->setDate(QDate(2026, 11, 30));
    screenshot(window, QStringLiteral("intake20-imported-files"));
    // The queued yes answers the confirmation that the next Save asks.
    recorded.answers.push_back(Answer::yes);
    page.Button_save->click();
    // The question begins with the file name and ends with the patient's file id and a question
    // mark.
    QVERIFY2(recorded.asked.last().startsWith(QStringLiteral("Do you want to save the file: ") + name),
             qPrintable(recorded.asked.last()));
    QVERIFY(recorded.asked.last().endsWith(file_id + u'?'));

    // The length is compared with the server's own length of the same row, so this really checks
    // the category (2, as Labs in category_codes), format, chosen date and file name.
    QCOMPARE(server_value(QStringLiteral("SELECT _category || ' ' || _format || ' ' || "
                                         "to_char(_date_time, 'YYYY-MM-DD') || ' ' || file_name || ' ' "
                                         "|| length(content) FROM quillchart.table_scanned_doc "
                                         "WHERE patient_id = $1"),
                          {QString::number(patient)}),
             QStringLiteral("2 PDF 2026-11-30 %1.pdf %2")
                 .arg(name)
                 .arg(server_value(QStringLiteral("SELECT length(content) FROM quillchart.table_scanned_doc "
                                                  "WHERE patient_id = $1"), {QString::number(patient)})));
    // Filing moves the file: its row is gone from the import table and from the grid.
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_impo_file WHERE file_id = $1"),
                      stored),
             QStringLiteral("0"));
    QCOMPARE(row_named(*page.Grid_files, name + QStringLiteral(".pdf")), -1);

    // The patient's doctor finds it among the patient's imported documents.
    TDataModule_doctor_side doctor_side;
    QString reason;
    QVERIFY2(doctor_side.connect_user(doctor.login, QStringLiteral("Doctor-pw-123"), reason),
             qPrintable(reason));
    result_set documents;
    // The doctor's query for this patient's imported documents must return the filed file with the
    // same category and format.
    QVERIFY2(doctor_side.Database1.open_query(
                 forms::sp_document_select_page_call(patient, forms::document_kind::imported, -1,
                                                     -1, 50, 0),
                 documents, QString(), reason),
             qPrintable(reason));
    // The patient was made for this test, so this file is the only document expected.
    QCOMPARE(documents.row_count(), 1);
    QCOMPARE(documents.value(0, QStringLiteral("form_name")).toString(), name + QStringLiteral(".pdf"));
    QCOMPARE(documents.value(0, QStringLiteral("_category")).toInt(), 2);
    QCOMPARE(documents.value(0, QStringLiteral("_format")).toString(), QStringLiteral("PDF"));
}

// Delete removes a waiting file after the question; an RTF cannot be filed as Unsigned
// (the server's reason is shown and the file stays).
void IntakeTest::imported_file_deleted_and_refusals_shown() {
    TRecorded_messages recorded;
    const own_doctor doctor = make_doctor();
    auto module = office_module();
    const int patient = patient_for(module->Database1, doctor.id);
    const QString name = QStringLiteral("letter_") + unique_word();
    // An RTF stored as a waiting file; the server refuses to file it as Unsigned below.
    const int stored = store(module->Database1, name, QStringLiteral("RTF"),
                             QByteArray("{\\rtf1\\ansi Referral letter for ") + unique_word().toUtf8()
                                 + QByteArray("\\par}"));
    // The panel is built on its own, without the main window, and loads its grids from the server.
    TImported_files_panel page(module->Database1, module->user);
    page.resize(1200, 800);
    page.show();
    const int row = row_named(*page.Grid_files, name + QStringLiteral(".rtf"));
    QVERIFY(row >= 0);
    page.Grid_files->setCurrentCell(row, 0);
    QCOMPARE(page.Preview->page_count(), 1);

    // The patient is found in the grid by last name read from the server; if several rows match,
    // the last one is taken.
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
    // The server's refusal is shown as the last message, and the count below shows the file was
    // kept.
    page.Button_save->click();
    QVERIFY(recorded.texts().last().contains(QStringLiteral("Only Scanned documents (JPG files)")));
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_impo_file WHERE file_id = $1"),
                      stored),
             QStringLiteral("1"));

    // The row is looked up again before Delete, since the grid may have been reloaded by the
    // failed save.
    page.Grid_files->setCurrentCell(row_named(*page.Grid_files, name + QStringLiteral(".rtf")), 0);
    // Answering no to the delete question leaves the file in the table.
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

// RTF pages are offered as 1..number of page tabs and a range prints only those; a picture is
// page 1, scaled to the page when larger, centred at its own size when smaller; a PDF prints
// its own pages; a cancelled dialog prints nothing; a printer that refuses the job is named.
void IntakeTest::imported_files_print_the_chosen_pages() {
    TRecorded_messages recorded;
    auto module = office_module();
    const QString word = unique_word();
    QByteArray rtf("{\\rtf1\\ansi\\fs20 "); // 10 point: 90 lines fill two pages
    for (int line = 1; line <= 90; ++line)
        rtf += QStringLiteral("Line %1 of %2\\par ").arg(line).arg(word).toUtf8();
    rtf += '}';
    // Four waiting files: a two-page RTF, a picture larger than the page, a small picture and a
    // PDF.
    store(module->Database1, QStringLiteral("letter_") + word, QStringLiteral("RTF"), rtf);
    store(module->Database1, QStringLiteral("large_") + word, QStringLiteral("JPG"),
          jpeg_of(QSize(2400, 1600), Qt::blue));
    store(module->Database1, QStringLiteral("small_") + word, QStringLiteral("JPG"),
          jpeg_of(QSize(192, 96), Qt::blue));
    store(module->Database1, QStringLiteral("report_") + word, QStringLiteral("PDF"),
          pdf_with_text(QStringLiteral("Report ") + word));

    TImported_files_panel page(module->Database1, module->user);
    page.resize(1024, 768);
    page.show();
    QTemporaryDir out;
    const QString printed = out.filePath(QStringLiteral("printed.pdf"));
    // For the rest of this test every print job goes into this file, so its presence and contents
    // show what was printed.
    const print_into_file into(printed);
    int offered = 0;
    int from = 0;
    int to = 0;
    bool accept = true;
    // Stands in for the print dialog: records the last page offered, applies a page range when
    // from is set, and returns accept as if the user pressed OK or Cancel.
    page.choose_printer = [&](QPrinter& printer, int last_page) {
        offered = last_page;
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        return accept;
    };
    // The old output is removed first so its existence proves a new job, and shown messages are
    // cleared so texts() holds only this job's messages.
    const auto print = [&](const QString& file) {
        QFile::remove(printed);
        recorded.shown.clear();
        const int row = row_named(*page.Grid_files, file);
        QVERIFY(row >= 0);
        page.Grid_files->setCurrentCell(row, 0);
        page.Button_print->click();
    };
    const QString letter = QStringLiteral("letter_") + word + QStringLiteral(".rtf");

    print(letter);
    QCOMPARE(page.Preview->TabControl_pages->count(), 2);
    QCOMPARE(offered, 2);
    QCOMPARE(recorded.texts(), QStringList{QStringLiteral("Document sent to printer (") + printed + u')'});
    QStringList pages = pdf_page_texts(printed);
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages[0].contains(QStringLiteral("Line 1 of ") + word));
    QVERIFY(pages[1].contains(QStringLiteral("Line 90 of ") + word));
    keep_printed(printed, QStringLiteral("imported-files-printed-rtf"));
    from = to = 2;
    print(letter);
    pages = pdf_page_texts(printed);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains(QStringLiteral("Line 90 of ") + word));
    QVERIFY(!pages[0].contains(QStringLiteral("Line 1 of ")));
    from = to = 0;
    // A cancelled dialog: no file may be written and no message shown.
    accept = false;
    print(letter);
    QVERIFY(!QFile::exists(printed));
    QVERIFY(recorded.shown.empty());
    accept = true;

    // Pictures on a letter page drawn at 20 dots per inch (170 x 220).
    const auto blue_run = [](const QImage& sheet, int y) {
        int run = 0;
        for (int x = 0; x < sheet.width(); ++x) {
            const QColor c = sheet.pixelColor(x, y);
            run += c.blue() > 180 && c.red() < 90 ? 1 : 0;
        }
        return run;
    };
    print(QStringLiteral("large_") + word + QStringLiteral(".jpg"));
    QCOMPARE(offered, 1);
    // The 2400 x 1600 picture scaled to 160 pixels wide is about 107 high; centred on the
    // 220-pixel sheet it spans roughly rows 57 to 163, so row 30 is clear.
    QImage sheet = pdf_first_page(printed, 20);
    QCOMPARE(sheet.size(), QSize(170, 220));
    QVERIFY(qAbs(blue_run(sheet, 110) - 160) <= 2); // 8 inches: the page less its margins
    QCOMPARE(blue_run(sheet, 30), 0);               // 3:2 keeps its shape, centred
    keep_printed(printed, QStringLiteral("imported-files-printed-jpeg"));
    print(QStringLiteral("small_") + word + QStringLiteral(".jpg"));
    sheet = pdf_first_page(printed, 20);
    // The small picture is not enlarged: 40 pixels at 20 dpi, and the sheet's centre pixel (85,
    // 110) lies inside it.
    QVERIFY(qAbs(blue_run(sheet, 110) - 40) <= 2); // 192 pixels at 96 dpi: 2 inches
    QVERIFY(sheet.pixelColor(85, 110).blue() > 180);

    print(QStringLiteral("report_") + word + QStringLiteral(".pdf"));
    QCOMPARE(offered, 1);
    // Poppler draws the page: the text's ink is near the top left, as in the file.
    sheet = pdf_first_page(printed, 20);
    QCOMPARE(sheet.size(), QSize(166, 234)); // A4, the file's own paper
    // True when any pixel in the area is darker than grey level 160, i.e. carries ink.
    const auto dark_in = [&](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(sheet.pixel(x, y)) < 160)
                    return true;
        return false;
    };
    QVERIFY(dark_in(QRect(0, 0, 85, 20)));
    // Nothing below the top 40 pixels (2 inches at 20 dpi): the PDF's own single line of text is
    // all that is printed.
    QVERIFY(!dark_in(QRect(0, 40, 166, 190)));

    // The missing folder makes the print file impossible to write, so the refusal message names
    // that file and carries the error.
    const QString nowhere = out.filePath(QStringLiteral("missing/printed.pdf"));
    forms::print_file_override() = nowhere;
    print(letter);
    QVERIFY2(recorded.texts().value(0).startsWith(
                 QStringLiteral("Unable to print document.\r\nDocument sent to printer (") + nowhere
                 + QStringLiteral(")\r\nError: ")),
             qPrintable(recorded.texts().join(u'|')));
}

// "Open in PDF Viewer" writes the PDF into the user's private folder as file_tmp1.pdf after
// clearing the PDFs shown before, readable by the user alone, and hands that file to the
// desktop; a viewer that does not start, and a folder that is a link, are reported.
void IntakeTest::imported_pdf_opened_in_the_desktop_viewer_from_a_private_file() {
    TRecorded_messages recorded;
    QTemporaryDir runtime;
    // The runtime folder is replaced with a temporary one and restored on scope exit, so the
    // panel's PDF folder is created under it and later tests see the original value.
    const QByteArray old_runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const auto restore = qScopeGuard([&] {
        if (old_runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old_runtime);
    });
    const QString folder = runtime.filePath(QStringLiteral("quillchart-pdf"));
    QCOMPARE(external_pdf_folder(), folder);
    QVERIFY(QDir().mkpath(folder));
    // The folder starts too open (0755); the checks below expect the panel to tighten it to 0700.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    // file_tmp1.pdf and old.PDF are earlier PDFs and notes.txt is not; afterwards old.PDF must be
    // gone despite its uppercase extension, while notes.txt must remain.
    for (const char* stale : {"file_tmp1.pdf", "old.PDF", "notes.txt"}) {
        QFile file(QDir(folder).filePath(QLatin1String(stale)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }

    auto module = office_module();
    const QString word = unique_word();
    const QByteArray pdf = pdf_with_text(QStringLiteral("Discharge summary ") + word);
    store(module->Database1, QStringLiteral("summary_") + word, QStringLiteral("PDF"), pdf);
    store(module->Database1, QStringLiteral("photo_") + word, QStringLiteral("JPG"),
          jpeg_of(QSize(64, 64), Qt::red));
    TImported_files_panel page(module->Database1, module->user);
    // The page's opener takes ownership of the allocated opener; the raw pointer is kept only to
    // read what it recorded.
    auto* viewer = new recording_opener;
    page.opener.reset(viewer);
    page.resize(1024, 768);
    page.show();
    // A JPG selection must disable the viewer button; only a PDF enables it.
    page.Grid_files->setCurrentCell(row_named(*page.Grid_files, QStringLiteral("photo_") + word + QStringLiteral(".jpg")), 0);
    QVERIFY(!page.Button_show_pdf->isEnabled());
    page.Grid_files->setCurrentCell(row_named(*page.Grid_files, QStringLiteral("summary_") + word + QStringLiteral(".pdf")), 0);
    QVERIFY(page.Button_show_pdf->isEnabled());
    page.Button_show_pdf->click();
    QVERIFY2(recorded.shown.empty(), qPrintable(recorded.texts().join(u'|')));
    const QString shown = QDir(folder).filePath(QStringLiteral("file_tmp1.pdf"));
    QCOMPARE(viewer->opened, QStringList{shown});
    // The viewer receives exactly the stored bytes, read when it was handed the file.
    QCOMPARE(viewer->contents.value(0), pdf);
    QCOMPARE(mode_of(folder), 0700u);
    QCOMPARE(mode_of(shown), 0600u);
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("old.PDF"))));
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("notes.txt"))));

    // An opener that refuses makes the panel report the failure with its reason.
    viewer->accept = false;
    page.Button_show_pdf->click();
    QVERIFY(recorded.texts().value(0).startsWith(QStringLiteral("Unable to open PDF file.\r\nReason: ")));

    // A folder that is a link to somewhere else is not written through.
    QTemporaryDir elsewhere;
    const QString link = runtime.filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(elsewhere.path(), link));
    // The page is pointed at a link to another folder; value(1) is checked below because the
    // viewer failure is still the first recorded message.
    page.pdf_folder = link;
    viewer->opened.clear();
    page.Button_show_pdf->click();
    QVERIFY(recorded.texts().value(1).startsWith(QStringLiteral("Unable to save temporal file.Reason: ")));
    QVERIFY(viewer->opened.isEmpty());
    // Neither the viewer nor the linked folder received a file.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

// An 800 x 600 picture turned clockwise is 600 x 800 with its top-left pixel at the top
// right; counter-clockwise it lands at the bottom left.
void IntakeTest::quarter_turns() {
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // One red pixel marks the original top-left corner so its position after each turn shows the
    // direction.
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    const QImage right = quarter_turn(picture, true);
    QCOMPARE(right.size(), QSize(600, 800));
    // Clockwise, a pixel at (x, y) goes to (599 - y, x), so (0, 0) lands at (599, 0).
    QCOMPARE(right.pixel(599, 0), qRgb(255, 0, 0));
    const QImage left = quarter_turn(picture, false);
    QCOMPARE(left.size(), QSize(600, 800));
    // Counter-clockwise it goes to (y, 799 - x), so (0, 0) lands at (0, 799).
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
    // A SANE configuration listing only the test backend, used through SANE_CONFIG_DIR, so no real
    // scanner is probed.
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
    // The command writes page1.jpg by a relative name; the test expects it in the configured scan
    // folder.
    module->cfg.scanned_doc_application =
        QStringLiteral("scanimage -d test --mode Color --test-picture \"Color pattern\" "
                       "--format=jpeg --resolution 40 -o page1.jpg");
    // The last argument supplies the patient the panel files into, here the test's patient.
    TScanned_doc_panel page(module->Database1, module->cfg, module->user, [&] { return patient; });
    page.resize(1024, 768);
    page.show();
    page.open_page(config_dir.filePath(QStringLiteral("frontdesk")));
    QVERIFY(recorded.shown.empty());
    page.launch_scanner();
    const QString scanned = folder.filePath(QStringLiteral("page1.jpg"));
    // Waits until the file exists and scanimage has exited, up to 60 seconds, so the picture is
    // complete before it is read.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(scanned) && !program_running(QStringLiteral("scanimage")), 60000);
    const QImage original(scanned);
    QVERIFY(!original.isNull());

    page.refresh();
    QCOMPARE(page.FileListBox_scanned_doc->count(), 1);
    // The turn rewrites the file on disk; reading it again gives the original size with width and
    // height swapped.
    page.Button_rotate_90->click();
    const QImage turned(scanned);
    QCOMPARE(turned.size(), original.size().transposed());

    // The turned page prints from the preview; a printer that refuses it is named.
    QTemporaryDir out;
    const QString printed = out.filePath(QStringLiteral("scan.pdf"));
    {
        const print_into_file into(printed);
        // Accepts only when exactly one page is offered, as a scanned picture is a single page.
        page.choose_printer = [](QPrinter&, int last_page) { return last_page == 1; };
        page.Button_print->click();
        QCOMPARE(recorded.texts(), QStringList{QStringLiteral("Document sent to printer (") + printed + u')'});
        const QImage sheet = pdf_first_page(printed, 20);
        QCOMPARE(sheet.size(), QSize(170, 220));
        // The sheet's centre is not white, so the scanned picture was drawn on the page.
        QVERIFY(sheet.pixelColor(85, 110) != QColor(Qt::white));
        const QString nowhere = out.filePath(QStringLiteral("missing/scan.pdf"));
        forms::print_file_override() = nowhere;
        page.Button_print->click();
        QVERIFY(recorded.texts().last().startsWith(
            QStringLiteral("Unable to print document.\r\nDocument sent to printer (") + nowhere
            + QStringLiteral(")\r\nError: ")));
        // Messages from the print checks are cleared so the import checks below see only their
        // own.
        recorded.shown.clear();
    }

    page.FileListBox_scanned_doc->item(0)->setSelected(true);
    page.ComboBox_import_scanned_doc_category->setCurrentIndex(
        int(intake_category_names().indexOf(QStringLiteral("Unsigned"))));
    page.DateTimePicker_scanned_doc->setDate(QDate(2026, 12, 1));
    screenshot(page, QStringLiteral("intake20-scanned-doc"));
    recorded.answers.push_back(Answer::yes);
    // Import && Flag files the selected page as flagged Unsigned, code 140 as in category_codes,
    // and asks before deleting it from the folder.
    page.Button_import_flag->click();
    QCOMPARE(recorded.asked.last(), QStringLiteral("Are you sure you want to delete from the Scans Import Folder?"));
    QVERIFY2(recorded.shown.empty(), qPrintable(recorded.texts().join(u'|')));
    QCOMPARE(server_value(QStringLiteral("SELECT _category || ' ' || _format || ' ' || file_name || ' ' "
                                         "|| to_char(_date_time, 'YYYY-MM-DD') FROM quillchart.table_scanned_doc "
                                         "WHERE patient_id = $1"),
                          {QString::number(patient)}),
             QStringLiteral("140 JPG page1.jpg 2026-12-01"));
    // After the import the picture is gone from the folder and from the list.
    QVERIFY(!QFile::exists(scanned));
    QCOMPARE(page.FileListBox_scanned_doc->count(), 0);

    // doctordesk's Unsigned tab lists it for the patient's doctor.
    const int doc_id = server_value(QStringLiteral("SELECT doc_id FROM quillchart.table_scanned_doc "
                                                   "WHERE patient_id = $1"),
                                    {QString::number(patient)}).toInt();
    TDataModule_doctor_side doctor_side;
    QString reason;
    QVERIFY2(doctor_side.connect_user(doctor.login, QStringLiteral("Doctor-pw-123"), reason),
             qPrintable(reason));
    Tmain_form_doctor desk(doctor_side);
    TUnsigned_documents_panel& unsigned_tab = *desk.Panel_unsigned;
    unsigned_tab.CheckBox_open_refresh->setChecked(true);
    // Refreshing the Unsigned tab must succeed so the imported document can be selected by id.
    QVERIFY(unsigned_tab.CheckBox_open_refreshClick());
    QVERIFY(unsigned_tab.select_document(doc_id));
    QCOMPARE(unsigned_tab.current_code(), 140);
    QCOMPARE(unsigned_tab.Preview->page_count(), 1);
}

void IntakeTest::scanner_already_running_is_not_started_again() {
    TRecorded_messages recorded;
    QProcess running;
    // A process that is already running when the scanner is launched; it is killed at the end so
    // it does not outlive the test.
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(running.waitForStarted());
    QTemporaryDir folder;
    auto module = office_module();
    module->cfg.scanned_doc_path = folder.path();
    // The configured command differs from the running process in path and letter case, yet the
    // panel is expected to report it as already running.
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
    // The folder falls back to import_doc in the configuration folder, not beside the program path
    // passed here.
    page.open_page(QStringLiteral("/usr/bin/frontdesk"));
    QCOMPARE(module->cfg.scanned_doc_path, config_dir.filePath(QStringLiteral("import_doc")));
    QVERIFY(QFileInfo(module->cfg.scanned_doc_path).isDir());
    // Exactly one message, telling the user the default folder was set.
    QCOMPARE(recorded.texts(), QStringList{QStringLiteral(
        "The Import Documents folder location was not found.\r\nThe default Import Documents folder location is set.")});
}

// Each change of the two boxes is in the configuration file at once, and a new folder
// re-reads the list.
void IntakeTest::folder_and_program_boxes_are_stored_at_once() {
    TRecorded_messages recorded;
    QTemporaryDir first;
    QTemporaryDir second;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QVERIFY(picture.save(second.filePath(QStringLiteral("letter.jpg")), "JPG"));
    auto module = office_module();
    // The configuration is written to its own file in the test's configuration folder, so its
    // contents can be read back below.
    module->cfg.file_name = config_dir.filePath(QStringLiteral("boxes.ini"));
    module->cfg.scanned_doc_path = first.path();
    module->cfg.scanned_doc_application = QStringLiteral("scanimage");
    TScanned_doc_panel page(module->Database1, module->cfg, module->user, [] { return 0; });
    page.open_page(QStringLiteral("/usr/bin/frontdesk"));
    QCOMPARE(page.Edit_scanned_doc_folder->text(), first.path());
    QCOMPARE(page.Edit_scanned_doc_application->text(), QStringLiteral("scanimage"));
    QCOMPARE(page.FileListBox_scanned_doc->count(), 0);
    // Only showing the page must not write the configuration file.
    QVERIFY(!QFileInfo::exists(module->cfg.file_name)); // showing the boxes stores nothing

    // Changing the folder box updates the configuration and re-reads the list, which now shows the
    // one picture in the second folder.
    page.Edit_scanned_doc_folder->setText(second.path());
    QCOMPARE(module->cfg.scanned_doc_path, second.path());
    QCOMPARE(page.FileListBox_scanned_doc->count(), 1);
    QCOMPARE(page.FileListBox_scanned_doc->item(0)->text(), QStringLiteral("letter.jpg"));
    page.Edit_scanned_doc_application->setText(QStringLiteral("/usr/bin/scanimage --format=jpeg"));
    QCOMPARE(module->cfg.scanned_doc_application, QStringLiteral("/usr/bin/scanimage --format=jpeg"));

    // Both box values must already be in the file without any explicit save.
    QFile stored(module->cfg.file_name);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(stored.readAll());
    QVERIFY2(text.contains(second.path()), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("/usr/bin/scanimage --format=jpeg")), qPrintable(text));
    QVERIFY(recorded.texts().isEmpty());
}

// Runs every private slot of IntakeTest as a test function, with initTestCase first.
QTEST_MAIN(IntakeTest)
#include "intake_test.moc"
