#include "../../ink/tests/ink_widget_test_support.h"
#include "common/messages_unit.h"
#include "doctor/Form_doctor_configuration_unit.h"
#include "doctor/Form_doctor_environment_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor/document_preview_unit.h"
#include "doctor/doctor_info_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "doctor/unsigned_documents_calls_unit.h"
#include "doctor/unsigned_documents_unit.h"
#include "doctor_test_support.h"
#include "forms/form_calls_unit.h"
#include "ink/ink_jpeg.h"
#include "ink/ink_panel_unit.h"
#include "patients/short_formats_unit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

// The doctor's own windows against the test server: doctor information with a pen
// signature, the environment reaching the open main window and its inbox thread, and the
// Unsigned tab signing, flagging and deleting what the front desk scanned.
class DoctorWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void doctor_information_keeps_letterhead_and_signature();
    void environment_reaches_the_open_windows();
    void unsigned_documents_are_signed_flagged_and_deleted();
    void another_doctor_and_the_front_desk_cannot_sign();
    void unsigned_list_is_read_page_by_page();
    void pages_of_texts_and_pdfs();

private:
    // A doctor login of its own, so that its details and its documents are only this test's.
    static QString fresh_doctor();
    static std::unique_ptr<TDataModule_doctor_side> module_of(const QString& login);
    static QByteArray scanned_jpeg(const QString& text);

    std::unique_ptr<TRecorded_messages> recorded;
};

QString DoctorWindowsTest::fresh_doctor() {
    const QString login = QStringLiteral("dw") + unique_word(8);
    new_doctor(login);
    return login;
}

std::unique_ptr<TDataModule_doctor_side> DoctorWindowsTest::module_of(const QString& login) {
    auto module = std::make_unique<TDataModule_doctor_side>();
    QString reason;
    if (!module->connect_user(login, QStringLiteral("Doctor-pw-123"), reason))
        qFatal("cannot log in: %s", qPrintable(reason));
    return module;
}

QByteArray DoctorWindowsTest::scanned_jpeg(const QString& text) {
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawText(page.rect(), Qt::AlignCenter, text);
    painter.end();
    const auto bytes = ink::encode_jpeg(page);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void DoctorWindowsTest::init() {
    recorded = std::make_unique<TRecorded_messages>();
}

void DoctorWindowsTest::cleanup() {
    recorded.reset();
}

void DoctorWindowsTest::doctor_information_keeps_letterhead_and_signature() {
    const QString login = fresh_doctor();
    auto module = module_of(login);
    TForm_doctor_configuration window(module->Database1, module->user, module->cfg);
    window.resize(500, 600);
    window.show();
    QVERIFY(!window.changed());
    window.MaskEdit_phone->setCursorPosition(0);
    QTest::keyClicks(window.MaskEdit_phone, QStringLiteral("5551234567"));
    QTest::keyClicks(window.Edit_street, QStringLiteral("12 Main St"));
    QTest::keyClicks(window.Edit_dea, QStringLiteral("  AB1234563 "));
    QVERIFY(window.changed());

    // A signature is drawn with the pen after "X".
    QTest::mouseClick(window.Button_clear_signature, Qt::LeftButton);
    QCOMPARE(window.Ink_view_signature->state(), ink::ViewState::collecting);
    QWidget* surface = window.Ink_view_signature->childAt(60, 50);
    QVERIFY(surface);
    ink::testing::mouse_stroke(surface, {{30, 60}, {80, 30}, {130, 70}, {200, 40}});
    QVERIFY(window.Ink_view_signature->has_ink());
    QVERIFY(window.Button_saveClick());
    QVERIFY(recorded->contains(QStringLiteral("User information saved.")));
    QVERIFY(!window.changed());
    QCOMPARE(window.Ink_view_signature->state(), ink::ViewState::stored_ink);

    // What the server keeps, read as a fresh session would.
    auto other = connect_as({login, QStringLiteral("Doctor-pw-123")});
    TUser stored;
    QString reason;
    QVERIFY2(stored.load_self(*other, reason), qPrintable(reason));
    QCOMPARE(stored.phone, QStringLiteral("(555)123-4567 "));
    QCOMPARE(stored.addr_street_number, QStringLiteral("12 Main St"));
    QCOMPARE(stored.dea, QStringLiteral("AB1234563"));
    QVERIFY(!ink::is_jpeg(ink::bytes_of(stored.signature)));
    const doctor_letterhead head = current_doctor_letterhead(stored, true);
    QCOMPARE(head.name_line, QStringLiteral("Dr. ") + stored.first_name + QLatin1Char(' ') +
                                 stored.last_name);
    QCOMPARE(head.address_lines.value(0), QStringLiteral("12 Main St"));
    QCOMPARE(head.signature.kind, ink::StoredHandwriting::Kind::ink);
    QCOMPARE(head.signature.ink.strokes.size(), std::size_t(1));
    QVERIFY(!head.signature_picture().isNull());

    // Clicking a stored signature tells how to change it.
    emit window.Ink_view_signature->clicked();
    QVERIFY(recorded->texts().last().startsWith(QStringLiteral("To change the current signature")));

    // A save the server does not take leaves the earlier details in memory.
    module->Database1.close();
    QTest::keyClicks(window.Edit_street, QStringLiteral(" Rear"));
    QVERIFY(!window.Button_saveClick());
    QCOMPARE(module->user.addr_street_number, QStringLiteral("12 Main St"));
    QCOMPARE(module->user.signature, stored.signature);

    // Closing with unsaved edits asks; Cancel keeps the window.
    recorded->answers.push_back(Answer::cancel);
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    recorded->answers.push_back(Answer::no);
    QVERIFY(window.close());
}

void DoctorWindowsTest::environment_reaches_the_open_windows() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString ini = folder.filePath(QStringLiteral("Quillchart.ini"));
    auto module = module_of(fresh_doctor());
    module->cfg.file_name = ini;
    module->cfg.application_kind = application_kind_code::doctordesk;
    module->cfg.pen_size = 24;
    module->cfg.lines_top_margen = 1.25;
    module->cfg.ShortDateFormat = 0;
    Tmain_form_doctor main(*module);
    QVERIFY(main.Button_environment->isEnabled());
    QCOMPARE(module->Check_Inbox->period(), 5);

    bool ran = false;
    main.run_modal = [&](QDialog& dialog) {
        auto* window = qobject_cast<TForm_doctor_environment*>(&dialog);
        if (!window)
            return 0;
        ran = true;
        // Without "PILOTS" the storage format is seen, not changed.
        auto* storage = window->findChild<QGroupBox*>(QStringLiteral("GroupBox_ink_format"));
        [&] { QVERIFY(storage && !storage->isEnabled()); }();
        [&] { QCOMPARE(window->Edit_pen_size->text(), QStringLiteral("0.2")); }();
        window->ComboBox_date->setCurrentIndex(10); // yyyy-MM-dd
        window->SpinEdit_inbox_seconds->setValue(17);
        window->Edit_lines_top_margen->setText(QStringLiteral("one inch"));
        window->Edit_lines_space->setText(QStringLiteral(" 0.5 "));
        QTest::mouseClick(window->Button_save, Qt::LeftButton);
        return 1;
    };
    QTest::mouseClick(main.Button_environment, Qt::LeftButton);
    QVERIFY(ran);
    QVERIFY(recorded->contains(QStringLiteral("Environment settings saved.")));

    // At once: the inbox thread's period and the date format of the open window.
    QCOMPARE(module->Check_Inbox->period(), 17);
    QCOMPARE(short_date_format(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(main.Panel_day_sheets->findChild<QDateEdit*>()->displayFormat(),
             QStringLiteral("yyyy-MM-dd"));
    // And in the file: the pen size shown as 0.2 is stored as 20; a margin that is not a
    // number keeps the earlier one.
    TCFG file;
    file.file_name = ini;
    file.read(workstation_facts{});
    QCOMPARE(file.internal_msg_access_time, 17);
    QCOMPARE(file.ShortDateFormat, 10);
    QCOMPARE(file.pen_size, 20);
    QCOMPARE(file.lines_top_margen, 1.25);
    QCOMPARE(module->cfg.lines_top_margen, 1.25);
    QCOMPARE(module->cfg.lines_space_between, 0.5);
    set_short_date_format(date_format_pattern(1));
}

void DoctorWindowsTest::unsigned_documents_are_signed_flagged_and_deleted() {
    const QString login = fresh_doctor();
    auto module = module_of(login);
    const int patient_id = patient_of(module->Database1, login);
    const QDateTime filed = QDateTime::currentDateTime().addSecs(-60);
    const auto file = [&](int code, const QString& format, int minutes) {
        int doc_id = 0;
        QString reason;
        const bool ok = forms::import_document(
            module->Database1, patient_id, QString(), code, format, filed.addSecs(minutes * 60),
            QStringLiteral("scan.jpg"),
            format == QLatin1String("JPG") ? scanned_jpeg(QStringLiteral("Lab result"))
                                           : QByteArray("{\\rtf1 Filed text\\par}"),
            doc_id, reason);
        if (!ok)
            qFatal("cannot file: %s", qPrintable(reason));
        return doc_id;
    };
    const int flagged = file(140, QStringLiteral("JPG"), 0);
    const int alert = file(240, QStringLiteral("JPG"), -1);
    const int plain = file(40, QStringLiteral("JPG"), -2);
    file(5, QStringLiteral("RTF"), -3); // a report, not waiting for a signature

    Tmain_form_doctor main(*module);
    TUnsigned_documents_panel& tab = *main.Panel_unsigned;
    tab.CheckBox_open_refresh->setChecked(true);
    QVERIFY(tab.CheckBox_open_refreshClick());
    QCOMPARE(tab.last_statement(),
             QStringLiteral("exec sp_scanned_doc_select_unsigned_page 0, 1, 0, '', '', NULL, 201"));
    QCOMPARE(tab.row_count(), 3);
    QCOMPARE(tab.current_doc_id(), flagged); // newest first, and shown at once
    QCOMPARE(tab.Preview->page_count(), 1);
    QVERIFY(tab.Edit_patient_info->text().startsWith(QStringLiteral("Name: ")));

    // A chosen day that has none lists none; "Other patients" does not list own ones.
    tab.CheckBox_date->setChecked(true);
    tab.DateTimePicker_unsigned->setDate(filed.date().addDays(-3));
    QCOMPARE(tab.row_count(), 0);
    tab.DateTimePicker_unsigned->setDate(filed.date());
    QCOMPARE(tab.row_count(), 3);
    tab.CheckBox_date->setChecked(false);
    tab.ComboBox_own_other->setCurrentIndex(1);
    for (const int own : {flagged, alert, plain})
        QVERIFY(!tab.select_document(own));
    tab.ComboBox_own_other->setCurrentIndex(0);

    // Sign without a category: asked for one; as Labs: 102 with the doctor's initials and
    // login, and it leaves the list.
    QVERIFY(tab.select_document(flagged));
    tab.Button_signClick();
    QVERIFY(recorded->contains(QStringLiteral("Please select a category.")));
    tab.ComboBox_categorize->setCurrentIndex(2);
    tab.Button_signClick();
    QCOMPARE(tab.row_count(), 2);
    const auto signature = superuser()->query(
        QStringLiteral("SELECT _category, _file_sign, signed_by, signed_at IS NOT NULL "
                       "FROM quillchart.table_scanned_doc WHERE doc_id = $1::integer"),
        {QString::number(flagged)});
    QCOMPARE(signature[0][0].toInt(), 102);
    QCOMPARE(signature[0][1], module->user.initials());
    QCOMPARE(signature[0][2], login);
    QCOMPARE(signature[0][3], QStringLiteral("t"));

    // Flag/Alert/Clear three times comes back to the start, on the same document each time.
    QVERIFY(tab.select_document(plain));
    for (const int code : {140, 240, 40}) {
        tab.Button_flagClick();
        QCOMPARE(tab.current_doc_id(), plain);
        QCOMPARE(tab.current_code(), code);
    }

    // Delete asks first; No keeps it, Yes deletes it.
    QVERIFY(tab.select_document(alert));
    recorded->answers.push_back(Answer::no);
    tab.Button_deleteClick();
    QCOMPARE(tab.row_count(), 2);
    recorded->answers.push_back(Answer::yes);
    tab.Button_deleteClick();
    QCOMPARE(tab.row_count(), 1);
    QCOMPARE(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_scanned_doc WHERE "
                                     "doc_id = $1::integer"),
                      alert),
             QStringLiteral("0"));

    // "only this patient's doc." keeps to the row's patient; without rows it says so.
    tab.Button_only_this_patientClick();
    QCOMPARE(tab.patient_filter(), patient_id);
    QCOMPARE(tab.row_count(), 1);
    tab.Button_all_patientsClick();
    QCOMPARE(tab.patient_filter(), 0);
}

void DoctorWindowsTest::another_doctor_and_the_front_desk_cannot_sign() {
    const QString login = fresh_doctor();
    auto owner = connect_as({login, QStringLiteral("Doctor-pw-123")});
    const int patient_id = patient_of(*owner, login);
    int doc_id = 0;
    QString reason;
    QVERIFY(forms::import_document(*owner, patient_id, QString(), 40, QStringLiteral("JPG"),
                                   QDateTime::currentDateTime(), QStringLiteral("a.jpg"),
                                   scanned_jpeg(QStringLiteral("x")), doc_id, reason));
    const auto& env = testing::test_environment();
    const auto sign_as = [&](gateway_connection& database) {
        QString refusal;
        database.run_procedure(forms::sp_scanned_doc_update_category_call(doc_id, QStringLiteral("XX"), 2),
                               QStringLiteral("Unable to update the category.\r\nReason: "),
                               refusal);
        return refusal;
    };
    // A doctor who may not see the patient finds no such document.
    auto other_doctor = connect_as(env.medical2);
    QCOMPARE(sign_as(*other_doctor), QStringLiteral("Document not found."));
    // The front desk sees every patient but does not sign.
    auto office = connect_as(env.office);
    QVERIFY(is_permission_refusal(sign_as(*office)));
    // Nor does the other doctor list it.
    result_set rows;
    QVERIFY(other_doctor->open_query(
        sp_scanned_doc_select_unsigned_page_call(patient_id, false, {}, {}, 100), rows, QString(),
        reason));
    QCOMPARE(rows.row_count(), 0);
    QCOMPARE(count_of(QStringLiteral("SELECT _category FROM quillchart.table_scanned_doc WHERE "
                                     "doc_id = $1::integer AND signed_by = ''"),
                      doc_id),
             QStringLiteral("40"));
}

// Pages of three rows over ten listed documents, five of them filed at the same moment so
// that a page ends inside the group: each document once, in the list's order, whether the
// grid reads the pages as it is scrolled or a document further down is looked for.
void DoctorWindowsTest::unsigned_list_is_read_page_by_page() {
    const QString login = fresh_doctor();
    auto module = module_of(login);
    const int first = patient_of(module->Database1, login);
    const int second = patient_of(module->Database1, login);
    const QString stranger_login = fresh_doctor();
    auto stranger = connect_as({stranger_login, QStringLiteral("Doctor-pw-123")});
    const int hidden = patient_of(*stranger, stranger_login); // neither open nor shared

    struct filed_doc {
        QDateTime when;
        int doc_id;
        int patient_id;
    };
    std::vector<filed_doc> listed;
    const QDateTime moment(QDate::currentDate(), QTime(10, 0, 0, 250));
    const auto file = [&](int patient_id, const QDateTime& when, int code, int owner_of) {
        const int doc_id =
            superuser()
                ->query(QStringLiteral("INSERT INTO quillchart.table_scanned_doc (patient_id, "
                                       "_category, _format, _date_time, user_id, content) VALUES "
                                       "($1::integer, $2::integer, 'JPG', $3::timestamp, "
                                       "$4::integer, '\\xffd8'::bytea) RETURNING doc_id"),
                        {QString::number(patient_id), QString::number(code),
                         when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                         QString::number(owner_of)})[0][0]
                .toInt();
        if (code % 100 == 40 && patient_id != hidden)
            listed.push_back({when, doc_id, patient_id});
        return doc_id;
    };
    const int doctor_id = user_id_of(login);
    for (int i = 0; i < 5; ++i)
        file(i % 2 ? second : first, moment, 40 + 100 * (i % 3), doctor_id);
    for (int i = 0; i < 3; ++i)
        file(first, moment.addSecs(-60), 40, doctor_id);
    file(second, moment.addDays(-1), 140, doctor_id);
    file(first, moment.addDays(-1), 40, doctor_id);
    file(first, moment, 2, doctor_id); // signed already
    const int stranger_id = user_id_of(stranger_login);
    const int hidden_doc = file(hidden, moment, 40, stranger_id);
    file(hidden, moment.addSecs(-60), 40, stranger_id);
    std::sort(listed.begin(), listed.end(), [](const filed_doc& a, const filed_doc& b) {
        return a.when != b.when ? a.when > b.when : a.doc_id > b.doc_id;
    });
    const auto expected = [&](const std::function<bool(const filed_doc&)>& kept) {
        QList<int> ids;
        for (const filed_doc& doc : listed)
            if (kept(doc))
                ids << doc.doc_id;
        return ids;
    };
    const QList<int> all = expected([](const filed_doc&) { return true; });
    QCOMPARE(all.size(), 10);

    Tmain_form_doctor main(*module);
    TUnsigned_documents_panel& tab = *main.Panel_unsigned;
    tab.list_model().set_page_size(3);
    const auto shown_ids = [&] {
        QList<int> ids;
        for (int row = 0; row < tab.row_count(); ++row)
            ids << tab.list_model().result().value(row, QStringLiteral("doc_id")).toInt();
        return ids;
    };
    const auto read_to_end = [&] {
        QString reason;
        while (tab.has_more_rows())
            if (!tab.list_model().fetch_next_page(reason))
                qFatal("a page failed: %s", qPrintable(reason));
        return shown_ids();
    };

    // The first page only, then the rest as the grid is scrolled down; the current row
    // stays on its document while pages are appended below it.
    tab.CheckBox_open_refresh->setChecked(true);
    QVERIFY(tab.CheckBox_open_refreshClick());
    QCOMPARE(shown_ids(), all.mid(0, 3));
    QVERIFY(tab.has_more_rows());
    tab.DBGrid_unsigned->setCurrentIndex(tab.list_model().index(1, 0));
    main.resize(1000, 700);
    main.show();
    main.PageControl1->setCurrentWidget(main.TabSheet_unsigned);
    tab.DBGrid_unsigned->setFixedHeight(90);
    for (int step = 0; step < 20 && tab.has_more_rows(); ++step) {
        tab.DBGrid_unsigned->scrollToBottom();
        QTest::qWait(5);
    }
    QVERIFY(!tab.has_more_rows());
    QCOMPARE(shown_ids(), all);
    QCOMPARE(tab.current_doc_id(), all[1]);

    // Filters hold on every page: one patient, one day.
    tab.DBGrid_unsigned->setCurrentIndex(tab.list_model().index(all.indexOf(
        expected([&](const filed_doc& doc) { return doc.patient_id == first; })[0]), 0));
    tab.Button_only_this_patientClick();
    QCOMPARE(read_to_end(), expected([&](const filed_doc& doc) { return doc.patient_id == first; }));
    tab.Button_all_patientsClick();
    tab.CheckBox_date->setChecked(true);
    tab.DateTimePicker_unsigned->setDate(moment.date());
    QCOMPARE(read_to_end(),
             expected([&](const filed_doc& doc) { return doc.when.date() == moment.date(); }));
    tab.CheckBox_date->setChecked(false);

    // A document on the last page is found from a fresh list; one not listed is not, after
    // the whole list was read.
    tab.reopen();
    QVERIFY(tab.select_document(all.last()));
    QCOMPARE(tab.current_row(), 9);
    tab.reopen();
    QVERIFY(!tab.select_document(hidden_doc));
    QVERIFY(!tab.has_more_rows());

    // Signing the first document of the second page, one of those filed at the same
    // moment, goes on to the document after it, which the fresh list holds on its second
    // page.
    tab.reopen();
    QVERIFY(tab.select_document(all[3]));
    tab.ComboBox_categorize->setCurrentIndex(2);
    tab.Button_signClick();
    QCOMPARE(tab.current_doc_id(), all[4]);
    QCOMPARE(read_to_end(), all.mid(0, 3) + all.mid(4));

    // Another doctor's patients that are not shared stay out of "Other patients".
    tab.ComboBox_own_other->setCurrentIndex(1);
    const QList<int> others = read_to_end();
    QVERIFY(!others.contains(hidden_doc));
    for (const int own : all)
        QVERIFY(!others.contains(own));

    // The server keeps a page between 1 and 1000 rows whatever is asked.
    superuser()->query(
        QStringLiteral("INSERT INTO quillchart.table_scanned_doc (patient_id, _category, _format, "
                       "_date_time, user_id, content) SELECT $1::integer, 40, 'JPG', "
                       "localtimestamp - i * interval '1 second', $2::integer, '\\xffd8'::bytea "
                       "FROM generate_series(1, 1000) i"),
        {QString::number(hidden), QString::number(stranger_id)});
    for (const auto& [asked, rows] : {std::pair{0, 1}, {-5, 1}, {2, 2}, {5000, 1000}}) {
        result_set page;
        QString reason;
        QVERIFY2(stranger->open_query(sp_scanned_doc_select_unsigned_page_call(
                                          hidden, true, {}, std::nullopt, asked),
                                      page, QString(), reason),
                 qPrintable(reason));
        QCOMPARE(page.row_count(), rows);
    }
}

void DoctorWindowsTest::pages_of_texts_and_pdfs() {
    TDocument_preview preview;
    preview.resize(600, 800);
    QString text;
    for (int line = 1; line <= 150; ++line)
        text += QStringLiteral("Line %1 of a long typed letter.\n").arg(line);
    preview.show_document(text_document(text, QStringLiteral("Quillchart unsigned Doc.")));
    QCOMPARE(preview.page_count(), 3);
    QCOMPARE(preview.TabControl_pages->count(), 3);
    QCOMPARE(preview.TabControl_pages->tabText(2), QStringLiteral("page 3"));
    preview.TabControl_pages->setCurrentIndex(1);
    QCOMPARE(preview.current_page(), 1);

    QTemporaryDir folder;
    const QString pdf_file = folder.filePath(QStringLiteral("two.pdf"));
    {
        QPdfWriter writer(pdf_file);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("first"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("second"));
    }
    QFile pdf(pdf_file);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    preview.show_document(pdf_document(pdf.readAll(), QStringLiteral("Quillchart Scanned Doc.")));
    QCOMPARE(preview.page_count(), 2);
    QVERIFY(!preview.page_image().isNull());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             pdf_document(QByteArray("not a pdf"), QString()));
}

QTEST_MAIN(DoctorWindowsTest)
#include "doctor_windows_test.moc"
