/*
 * Tests the chart report PDF against the test server: the records set up in initTestCase are
 * written through write_chart_report_pdf, chart_report_writer and the print window, and each PDF
 * is read back with the external pdftotext and pdfimages tools. initTestCase gives one patient
 * records dated inside and outside the report period and a second patient 2000 notes, and every
 * test reads those rows, so it has to run first. counting_source wraps the server source to show
 * how the notes are fetched in pieces. The tests share one doctor connection and one temporary
 * folder for their files.
 */
#include "common/messages_unit.h"
#include "doctor/Form_print_patient_info_unit.h"
#include "doctor/chart_report_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_jpeg.h"
#include "patients/patients_panel_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// The server's histories, counting what each call asked for.
class counting_source : public server_chart_source {
public:
    using server_chart_source::server_chart_source;
    // Delegates to the server source, then counts the call and its rows even when it failed;
    // largest_piece is the biggest single result, rows_read the total over all calls.
    bool progress_notes(int count, int period, const QDate& limit, int skip, int take,
                        result_set& rows, QString& reason) override {
        const bool ok =
            server_chart_source::progress_notes(count, period, limit, skip, take, rows, reason);
        ++calls;
        largest_piece = std::max(largest_piece, rows.row_count());
        rows_read += rows.row_count();
        return ok;
    }
    int calls = 0;
    int largest_piece = 0;
    int rows_read = 0;
};

// "-" sends the text to standard output; pdftotext separates pages with form feeds, which the
// tests split on. Waits at most 60 seconds.
QString pdf_text(const QString& file) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    process.waitForFinished(60000);
    // Qt's PDF writer joins "ff", "fi" and "fl" into ligatures; compare the letters.
    return QString::fromUtf8(process.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC);
}

// "-list" prints a table of the PDF's images with their width and height, which the report test
// searches for the handwriting's pixel size.
QString pdf_images(const QString& file) {
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The chart report against the test server, read back from the PDF as a user reads it.
class ChartReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void report_holds_the_chosen_sections_of_the_period();
    void a_male_patient_has_no_obstetrical_history();
    void long_chart_is_written_a_page_at_a_time();
    void window_keeps_its_choices_and_saves_the_pdf();

private:
    // Rows go in through the superuser connection, so they can be dated in the past directly.
    void insert(const QString& sql, const QStringList& values) { superuser()->query(sql, values); }

    // The doctor's connection, used by every report source.
    std::unique_ptr<gateway_connection> doctor;
    Tpatient patient;
    // The patient given 2000 notes, kept apart from patient so those notes stay out of the main
    // report.
    int long_chart_id = 0;
    QTemporaryDir folder;
};

void ChartReportTest::initTestCase() {
    const auto& env = testing::test_environment();
    doctor = connect_as(env.medical);
    const QString owner = QString::number(user_id_of(env.medical.login));
    const int id = patient_of(*doctor, env.medical.login);
    QString reason;
    QVERIFY2(patient.load_detail(*doctor, id, reason), qPrintable(reason));
    // Allergies longer than a page, and the other texts.
    QStringList allergy;
    // Seventy lines are more than one page holds, which makes the continuation check possible.
    for (int i = 1; i <= 70; ++i)
        allergy << QStringLiteral("Allergy line %1: penicillin rash and swelling").arg(i);
    patient.allergies = allergy.join(QLatin1Char('\n'));
    patient.family_history = QStringLiteral("Father: diabetes");
    patient.medicines = QStringLiteral("Metformin 500 mg");
    patient.obs_g = QStringLiteral("2");
    patient.obs_p = QStringLiteral("2");
    patient.obs_a = QStringLiteral("0");
    // Saved and then loaded again, so the report uses the values as the server returns them.
    QVERIFY2(patient.update_in_database(*doctor, reason), qPrintable(reason));
    QVERIFY2(patient.load_detail(*doctor, id, reason), qPrintable(reason));

    const QString patient_id = QString::number(id);
    // Note ages in days: 10 and 20 fall inside the one-year period used below, 400 outside it.
    for (const auto& [days, text] : std::vector<std::pair<int, QString>>{
             {10, QStringLiteral("Recent note one")},
             {20, QStringLiteral("Recent note two")},
             {400, QStringLiteral("Ancient note")}})
        insert(QStringLiteral("INSERT INTO quillchart.table_progress_notes (patient_id, user_id, "
                              "a_date_time, text_note) VALUES ($1::integer, $2::integer, "
                              "localtimestamp - $3::integer * interval '1 day', $4)"),
               {patient_id, owner, QString::number(days), text});
    // A note kept only as handwriting.
    const QByteArray isf = ink::byte_array_of(ink::ink_to_stream(written_ink(3)));
    // A note with no text, only an ISF image, dated 5 days ago; the print window test counts it
    // among the last two notes.
    insert(QStringLiteral("INSERT INTO quillchart.table_progress_notes (patient_id, user_id, "
                          "a_date_time, image_note) VALUES ($1::integer, $2::integer, "
                          "localtimestamp - interval '5 days', decode($3, 'hex'))"),
           {patient_id, owner, QString::fromLatin1(isf.toHex())});
    for (const auto& [days, value] : std::vector<std::pair<int, QString>>{
             {3, QStringLiteral("120/80")}, {500, QStringLiteral("200/100")}})
        insert(QStringLiteral("INSERT INTO quillchart.table_patient_info_bp (patient_id, user_id, "
                              "a_date_time, str_value) VALUES ($1::integer, $2::integer, "
                              "localtimestamp - $3::integer * interval '1 day', $4)"),
               {patient_id, owner, QString::number(days), value});
    // A weight written by hand and kept as a JPEG of 150 x 60 pixels.
    QImage handwriting(150, 60, QImage::Format_RGB32);
    handwriting.fill(Qt::white);
    const auto jpeg = ink::encode_jpeg(handwriting);
    // The weight has empty text and a JPEG image, so the report must draw the picture; its 150 x
    // 60 size is checked in the PDF's image list.
    insert(QStringLiteral("INSERT INTO quillchart.table_patient_info_weight (patient_id, user_id, "
                          "a_date_time, str_value, image_value) VALUES ($1::integer, $2::integer, "
                          "localtimestamp - interval '2 days', '', decode($3, 'hex'))"),
           {patient_id, owner,
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(jpeg.data()),
                                           qsizetype(jpeg.size()))
                                    .toHex())});
    // Bills 15 days old, kept by the period, and 700 days old, dropped.
    for (const auto& [days, code] : std::vector<std::pair<int, QString>>{
             {15, QStringLiteral("J06.9")}, {700, QStringLiteral("E11.9")}})
        insert(QStringLiteral("INSERT INTO quillchart.table_bills (patient_id, start_time, "
                              "icd_code, icd_info, user_id, doctor_in) VALUES ($1::integer, "
                              "localtimestamp(0) - $2::integer * interval '1 day', $3, "
                              "'Diagnosis ' || $3, $4::integer, 'Dr')"),
               {patient_id, QString::number(days), code, owner});

    // Prescriptions 12 days old, kept, and 450 days old, dropped.
    for (const auto& [days, drug] : std::vector<std::pair<int, QString>>{
             {12, QStringLiteral("Amoxicillin 500 mg three times a day")},
             {450, QStringLiteral("Ciprofloxacin 250 mg twice a day")}})
        insert(QStringLiteral("INSERT INTO quillchart.table_rx (patient_id, user_id, _date, "
                              "drug_information) VALUES ($1::integer, $2::integer, "
                              "localtimestamp - $3::integer * interval '1 day', $4)"),
               {patient_id, owner, QString::number(days), drug});

    long_chart_id = patient_of(*doctor, env.medical.login);
    // 2000 notes one hour apart, numbered by i, so note 2000 is the oldest.
    insert(QStringLiteral("INSERT INTO quillchart.table_progress_notes (patient_id, user_id, "
                          "a_date_time, text_note) SELECT $1::integer, $2::integer, "
                          "localtimestamp - i * interval '1 hour', 'Long chart note ' || i "
                          "FROM generate_series(1, 2000) i"),
           {QString::number(long_chart_id), owner});
}

void ChartReportTest::report_holds_the_chosen_sections_of_the_period() {
    chart_report_options options;
    // Turns on the five dated sections whose records the period filters.
    for (chart_section section : {chart_section::dx_history, chart_section::rx_history,
                                  chart_section::progress_notes,
                                  chart_section::blood_pressure, chart_section::weight})
        options.sections[std::size_t(section)] = true;
    options.period = 8; // a year: 360 days
    const QString file = folder.filePath(QStringLiteral("report.pdf"));
    server_chart_source source(*doctor, patient.patient_id);
    QString reason;
    std::vector<int> pages_done;
    // The callback gets each finished page's number and returns true to go on; the last number
    // must equal the PDF's page count.
    QVERIFY2(write_chart_report_pdf(file, patient, options, source,
                                    [&](int page) {
                                        pages_done.push_back(page);
                                        return true;
                                    },
                                    reason),
             qPrintable(reason));
    const QString text = pdf_text(file);
    // SkipEmptyParts drops the empty piece after the final form feed.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY(pages.size() >= 2);
    QCOMPARE(pages_done.back(), int(pages.size()));

    // The running header on every page, with its number.
    const QString name = QStringLiteral("Patient: ") +
                         (patient.first_name + QLatin1Char(' ') + patient.middle_name).trimmed() +
                         QLatin1Char(' ') + patient.last_name;
    for (int page = 0; page < pages.size(); ++page) {
        QVERIFY2(pages[page].contains(name), qPrintable(pages[page].left(200)));
        QVERIFY(pages[page].contains(QStringLiteral("File: ") + patient.file_id.trimmed()));
        QVERIFY(pages[page].contains(QStringLiteral("page %1").arg(page + 1)));
    }
    // The allergies go past the first page and continue under their title.
    QVERIFY(pages[0].contains(QStringLiteral("Allergies and Reactions")));
    QVERIFY(!pages[0].contains(QStringLiteral("Allergy line 70")));
    QVERIFY(pages[1].contains(QStringLiteral("Allergies and Reactions (cont.)")));

    // The sections in their order.
    const QStringList order = {
        QStringLiteral("Address: "), QStringLiteral("MARITAL STATUS: "), QStringLiteral("Insurance"),
        QStringLiteral("Obstetrical History"), QStringLiteral("Allergies and Reactions"),
        QStringLiteral("Past Medical History"), QStringLiteral("Familly History"),
        QStringLiteral("Substances used"), QStringLiteral("Medicines"),
        QStringLiteral("Risk Factors"), QStringLiteral("Dx History"),
        QStringLiteral("Rx History"), QStringLiteral("Progress Notes"), QStringLiteral("Blood Pressure"),
        QStringLiteral("Weight"), QStringLiteral("END OF REPORT")};
    // Each title must be found after the previous one, so the titles appear in this order; a
    // missing title gives -1 and fails.
    qsizetype at = -1;
    for (const QString& title : order) {
        const qsizetype found = text.indexOf(title, at + 1);
        QVERIFY2(found > at, qPrintable(title));
        at = found;
    }
    // The obstetrical values 2, 2 and 0 set in initTestCase, in the report's format.
    QVERIFY(text.contains(QStringLiteral("G: 2 P: 2 A:0")));
    QVERIFY(text.contains(QStringLiteral("Father: diabetes")));
    QVERIFY(text.contains(QStringLiteral("no information"))); // past medical history is empty
    // The period's records only.
    for (const char* kept :
         {"Recent note one", "Recent note two", "J06.9", "120/80", "Amoxicillin 500 mg"})
        QVERIFY2(text.contains(QLatin1String(kept)), kept);
    for (const char* dropped : {"Ancient note", "E11.9", "200/100", "Ciprofloxacin"})
        QVERIFY2(!text.contains(QLatin1String(dropped)), dropped);
    // The handwritten weight is drawn as its picture at its own pixels.
    QVERIFY2(pdf_images(file).contains(QRegularExpression(QStringLiteral("\\b150\\s+60\\b"))),
             qPrintable(pdf_images(file)));
}

void ChartReportTest::a_male_patient_has_no_obstetrical_history() {
    // Copies the loaded patient and changes only the sex, so the obstetrical values are still set
    // but must not print; default options and no page callback.
    Tpatient male = patient;
    male.sex = sex_code::male;
    const QString file = folder.filePath(QStringLiteral("male.pdf"));
    server_chart_source source(*doctor, male.patient_id);
    QString reason;
    QVERIFY(write_chart_report_pdf(file, male, chart_report_options(), source, {}, reason));
    const QString text = pdf_text(file);
    QVERIFY(text.contains(QStringLiteral("Sex: M")));
    QVERIFY(!text.contains(QStringLiteral("Obstetrical History")));
}

void ChartReportTest::long_chart_is_written_a_page_at_a_time() {
    Tpatient long_chart;
    QString reason;
    QVERIFY(long_chart.load_detail(*doctor, long_chart_id, reason));
    chart_report_options options;
    // Only the progress notes section, its count at index 2 set to 2000 and period 0; the test
    // then expects all 2000 notes to be read.
    options.sections.fill(false);
    options.sections[std::size_t(chart_section::progress_notes)] = true;
    options.counts[2] = 2000;
    options.period = 0;

    // The first page of the preview reads one piece of the history, not all of it.
    counting_source first(*doctor, long_chart_id);
    // A target of one page: write returns false before the report ends, and the source must have
    // been asked once, for no more rows than piece_rows.
    single_page_target one_page(1, 96);
    chart_report_writer preview(long_chart, options, first);
    QVERIFY(!preview.write(one_page));
    QCOMPARE(one_page.page_number(), 1);
    QVERIFY(!one_page.report_ended());
    QCOMPARE(first.calls, 1);
    QVERIFY(first.rows_read <= preview.piece_rows);

    // A whole report: each page is finished before the next history piece is read, and a
    // piece is never more than its size.
    counting_source all(*doctor, long_chart_id);
    std::vector<std::pair<int, int>> page_and_rows;
    const QString file = folder.filePath(QStringLiteral("long.pdf"));
    QVERIFY(write_chart_report_pdf(file, long_chart, options, all,
                                   [&](int page) {
                                       // Records, for each finished page, how many rows had been
                                       // read by then.
                                       page_and_rows.emplace_back(page, all.rows_read);
                                       return true;
                                   },
                                   reason));
    // Every note is read, no piece exceeds 50 rows and more than 20 pages result; page numbers
    // rise by one and the rows read never fall.
    QCOMPARE(all.rows_read, 2000);
    QVERIFY(all.largest_piece <= 50);
    QVERIFY(page_and_rows.size() > 20);
    for (std::size_t i = 1; i < page_and_rows.size(); ++i) {
        QCOMPARE(page_and_rows[i].first, page_and_rows[i - 1].first + 1);
        QVERIFY(page_and_rows[i].second >= page_and_rows[i - 1].second);
    }
    QVERIFY(page_and_rows.front().second < 2000); // the first page was out before the end
    // Note 2000 is the oldest, so its presence shows the report ran to the end.
    QVERIFY(pdf_text(file).contains(QStringLiteral("Long chart note 2000")));

    // Cancel stops the writing.
    counting_source cancelled(*doctor, long_chart_id);
    // The callback returns false on page 3, so writing stops: the call fails with "Cancelled." and
    // not every note is read.
    QVERIFY(!write_chart_report_pdf(folder.filePath(QStringLiteral("cancelled.pdf")), long_chart,
                                    options, cancelled, [](int page) { return page < 3; },
                                    reason));
    QCOMPARE(reason, QStringLiteral("Cancelled."));
    QVERIFY(cancelled.rows_read < 2000);
}

void ChartReportTest::window_keeps_its_choices_and_saves_the_pdf() {
    TRecorded_messages recorded;
    TCFG cfg;
    // The window starts from the configuration: a limit of 4 shows as "Limited 1 month ago", and
    // the notes count starts at 3.
    cfg.print_limit_information_to = 4;
    cfg.print_progress_notes_items_number = 3;
    const QString file = folder.filePath(QStringLiteral("window.pdf"));
    {
        TForm_print_patient_info window(*doctor, patient, cfg);
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Print Patient Information for: ")));
        QCOMPARE(window.ComboBox_period->currentText(), QStringLiteral("Limited 1 month ago"));
        // The first section box is checked and the notes box is not; the test checks notes and
        // sets their count to 2.
        QVERIFY(window.CheckBoxes[0]->isChecked());
        QVERIFY(!window.CheckBoxes[std::size_t(chart_section::progress_notes)]->isChecked());
        window.CheckBoxes[std::size_t(chart_section::progress_notes)]->setChecked(true);
        window.SpinEdits_count[2]->setValue(2);
        QString proposed;
        // These hooks stand in for the file dialog and the page progress, so nothing waits on the
        // user; proposed records the suggested name, last name then first name.
        window.choose_pdf_file = [&](const QString& name) {
            proposed = name;
            return file;
        };
        window.page_written = [](int) { return true; };
        QTest::mouseClick(window.Button_save_pdf, Qt::LeftButton);
        QCOMPARE(proposed, patient.last_name + QLatin1Char(' ') + patient.first_name);

        bool previewed = false;
        // The preview hook gets the preview window; it checks that page 1 has an image and that
        // Next moves to page 2.
        window.run_preview = [&](TForm_chart_preview& preview) {
            previewed = true;
            QCOMPARE(preview.page(), 1);
            QVERIFY(!preview.page_image().isNull());
            QTest::mouseClick(preview.Button_next, Qt::LeftButton);
            QCOMPARE(preview.page(), 2);
        };
        QTest::mouseClick(window.Button_print, Qt::LeftButton);
        QVERIFY(previewed);
    }
    // The choices go back to the configuration.
    QCOMPARE(cfg.print_progress_notes_items_number, 2);
    QCOMPARE(cfg.print_limit_information_to, 4);
    const QString text = pdf_text(file);
    QVERIFY(text.contains(QStringLiteral("Recent note one")));
    // The last two: the handwritten note of 5 days ago and this one.
    QVERIFY(!text.contains(QStringLiteral("Recent note two")));
    // No message was shown during the whole run, so saving and previewing raised no error.
    QVERIFY(recorded.shown.empty());
}

QTEST_MAIN(ChartReportTest)
#include "chart_report_test.moc"
