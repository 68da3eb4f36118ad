// The prescription windows on real widgets against the test server: a handwritten drug name
// found in the database, the preview exported as a PDF, the Rx history and a refill, and the
// allergy warning.
#include "../../doctor/tests/doctor_test_support.h"
#include "../../doctor/tests/pen_writing_test_support.h"
#include "billing/billing_unit.h"
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "ink/recognition_engine_unit.h"
#include "ink/synthetic_ink.h"
#include "rx/Form_rx_settings_unit.h"
#include "rx/chart_windows_unit.h"
#include "rx/drug_database_panel_unit.h"
#include "rx/rx_page_unit.h"
#include "rx_test_support.h"
#include "server/drug_databases.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Screenshots for a person to look at, when QC_RX_SCREENSHOTS names a folder.
void keep_screenshot(QWidget& widget, const char* name) {
    // Nothing is shown or saved unless the variable is set, so ordinary runs never display these
    // widgets.
    const QString folder = qEnvironmentVariable("QC_RX_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // The widget is shown and given 50 ms of events so it is laid out and painted before grab.
    widget.show();
    QTest::qWait(50);
    widget.grab().save(folder + QStringLiteral("/rx15-") + QLatin1String(name) +
                       QStringLiteral(".png"));
}

// Holds a medical user's connection, configuration, user and patient, which the windows read
// through rx_window_context. database is declared first, so it is connected before the constructor
// body uses it.
struct doctor_session {
    std::unique_ptr<gateway_connection> database = connect_as(testing::test_environment().medical);
    TCFG cfg;
    TUser user;
    Tpatient patient;

    explicit doctor_session(const QString& allergies) {
        // With the drug number switch on, the drug memo carries the DIN line after the product
        // line, as the first road test expects.
        cfg.rx_include_drug_number = true;
        cfg.save_ink_as = 1;
        QString reason;
        // The user is loaded from the database, then the printed fields are overwritten with fixed
        // values so the page header is known.
        user.load_self(*database, reason);
        user.first_name = QStringLiteral("Ann");
        user.last_name = QStringLiteral("Smith");
        user.addr_street_number = QStringLiteral("12 Harbour Street");
        user.addr_city = QStringLiteral("Halifax");
        user.addr_state = QStringLiteral("NS");
        user.addr_postal_code = QStringLiteral("B3H 1A1");
        user.phone = QStringLiteral("(902) 555-0142 ext");
        user.fax = QStringLiteral("(902) 555-0143");
        // The patient is the one tied to the medical test login. Allergies arrive one per line and
        // are written to that patient as a list.
        const int id = patient_of(*database, testing::test_environment().medical.login);
        patient.load_detail(*database, id, reason);
        database->run_procedure(
            sp_patient_update_info_from_pn_call(id, allergies.split(QLatin1Char('\n')), {}, {}),
            QString(), reason);
    }
    // database, cfg and user are stored as pointers into this session, so the session must live as
    // long as any window built from the context.
    rx_window_context context() {
        rx_window_context context;
        context.database = database.get();
        context.cfg = &cfg;
        context.user = &user;
        context.patient = patient;
        return context;
    }
};

// pdftotext writes the page text to standard output, named by -, and the wait is bounded at 30
// seconds. NFKC normalization folds compatibility characters such as ligatures, so contains checks
// see plain letters.
QString pdf_text(const QString& file) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC);
}

} // namespace

class RxWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The drug extract is loaded as superuser from the test data, so the name and ingredient
        // searches below find their products.
        auto database = superuser();
        using namespace quillchart::server;
        load_drug_extract(*database, read_drug_extract(DrugKind::canada,
                                                       QStringLiteral(QC_DRUG_TEST_DATA "/dpd")));
        std::string why;
        // Without a handwriting recognizer the written drug name cannot be read, so the whole run
        // fails here with the reason given.
        QVERIFY2(recognition::install_handwriting_recognizer(why), why.c_str());
    }
    void cleanupTestCase() { recognition::uninstall_handwriting_recognizer(); }

    // The road a doctor takes: a handwritten name found in the database, the preview exported
    // as a PDF and filed, found again in the Rx history and refilled.
    void handwritten_drug_to_pdf_history_and_refill() {
        TRecorded_messages recorded;
        // The patient's only allergy is latex, so amoxicillin raises no warning on this road.
        doctor_session session(QStringLiteral("latex"));
        QTemporaryDir folder;
        // The exported PDF lands in a temporary folder that is removed with it.
        session.cfg.rx_save_as_pdf_folder = folder.path();
        TForm_rx form(session.context());
        int previews = 0;
        // Replaces opening the drug database window. The name is written as ink, the name search
        // must find exactly one product whose first ingredient is AMOXICILLIN, and that product's
        // text and key go into the form.
        form.run_drug_database = [&](TDrug_database_panel& panel) {
            write_on(panel.Ink_Input_Panel_drug, "TESTAMOX");
            panel.Button_search_by_name->click();
            QCOMPARE(panel.Grid_products->rowCount(), 1);
            QCOMPARE(panel.Grid_ingredients->item(0, 0)->text(), QStringLiteral("AMOXICILLIN"));
            keep_screenshot(panel, "drug-database");
            form.insert_drug(panel.current_drug_text(), panel.current_key());
        };
        QString pdf_file;
        // Accepts the proposed file name unchanged and keeps it, so the PDF can be found
        // afterwards.
        form.choose_pdf_file = [&](const QString& proposed) {
            pdf_file = proposed;
            return proposed;
        };
        // Stands in for the preview window: a preview is built for screenshots, then the PDF
        // export is run on the form. The counter shows the preview opened once.
        form.run_preview = [&](TForm_rx& rx) {
            ++previews;
            TForm_rx_preview preview(rx.prescription(), false,
                                     [](rx_preview_action) { return true; });
            keep_screenshot(preview, "preview");
            QVERIFY(rx.preview_action(rx_preview_action::export_pdf));
        };
        form.Button_drug_database->click();
        // Pressing the button runs the hook above before click returns, so the memo already shows
        // the product and its DIN line.
        QCOMPARE(form.Memo_drug_information->toPlainText(),
                 QStringLiteral("TESTAMOX 500 CAPSULE\nDIN: 02230001"));
        form.ComboBox_refills->setCurrentText(QStringLiteral("2"));
        form.CheckBox_add_to_meds->setChecked(true);
        keep_screenshot(form, "rx-window");
        // Print and save runs the preview hook, which exports and files the Rx. With add to meds
        // checked, the medicine also goes into the medicines list.
        form.Button_print_save->click();
        QCOMPARE(previews, 1);
        QVERIFY2(recorded.contains(QStringLiteral("Rx saved as file and into the patient chart.")),
                 qPrintable(recorded.texts().join(QLatin1Char('|'))));
        // No question containing Allergy was asked, since latex matches no ingredient.
        QVERIFY(recorded.asked.filter(QStringLiteral("Allergy")).isEmpty());
        QVERIFY(pdf_file.startsWith(folder.path() + QStringLiteral("/Prescription_")));
        // The proposed name starts with Prescription_ in the configured folder and ends with the
        // current date and an upper case .PDF.
        QVERIFY(pdf_file.endsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                  QStringLiteral(".PDF")));
        // With a screenshots folder set, pdftoppm renders the PDF at 150 dpi into a single PNG
        // next to the widget screenshots.
        if (const QString folder = qEnvironmentVariable("QC_RX_SCREENSHOTS"); !folder.isEmpty())
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                               QStringLiteral("-singlefile"), pdf_file,
                               folder + QStringLiteral("/rx15-pdf")});
        const QString text = pdf_text(pdf_file);
        QVERIFY2(text.contains(QStringLiteral("TESTAMOX 500 CAPSULE")), qPrintable(text));
        // The refills chosen in the combo box print as direction_lines words them.
        QVERIFY(text.contains(QStringLiteral("[2 refills]")));
        QCOMPARE(form.ListBox_medicines->count(), 1);
        QCOMPARE(form.ListBox_medicines->item(0)->text(), QStringLiteral("TESTAMOX 500 CAPSULE"));

        // The history finds the one saved prescription, and shown() returns the one displayed.
        TForm_rx_history history(session.context(), rx_patient_name(session.patient));
        QVERIFY(history.load_list());
        QCOMPARE(history.ListBox_dates->count(), 1);
        QCOMPARE(history.shown().drug_information.value(0), QStringLiteral("TESTAMOX 500 CAPSULE"));
        keep_screenshot(history, "rx-history");
        // Flag marks the selected date red, and a second press clears it.
        history.Button_flag->click();
        QCOMPARE(history.ListBox_dates->item(0)->foreground().color(), QColor(Qt::red));
        history.Button_flag->click();
        QVERIFY(history.ListBox_dates->item(0)->foreground().color() != QColor(Qt::red));
        // Refill yields the shown prescription. A new form takes it through prefill, keeping the
        // drug text, refills and duration unit.
        history.Button_refill->click();
        QVERIFY(history.refill().has_value());

        TForm_rx refill(session.context());
        refill.prefill(*history.refill());
        QCOMPARE(refill.Memo_drug_information->toPlainText(),
                 QStringLiteral("TESTAMOX 500 CAPSULE\nDIN: 02230001"));
        QCOMPARE(refill.ComboBox_refills->currentText(), QStringLiteral("2"));
        QCOMPARE(refill.ComboBox_duration_unit->currentText(), QStringLiteral("days"));
    }

    // Rows give the allergy text, whether a warning is expected and the answer to it; the first
    // row's text holds two entries, one per line.
    void allergy_warning_shown_and_not_shown_data() {
        QTest::addColumn<QString>("allergies");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("go_on");
        QTest::newRow("allergic, stops")
            << QStringLiteral("Amoxicillin - rash\nlatex") << true << false;
        QTest::newRow("allergic, goes on") << QStringLiteral("AMOXICILLIN") << true << true;
        QTest::newRow("other allergy") << QStringLiteral("sulfa drugs") << false << true;
    }
    void allergy_warning_shown_and_not_shown() {
        QFETCH(QString, allergies);
        QFETCH(bool, warned);
        QFETCH(bool, go_on);
        TRecorded_messages recorded;
        // The answer is queued before the click, so the allergy question, if asked, gets a yes or
        // a no.
        recorded.answers.push_back(go_on ? Answer::yes : Answer::no);
        doctor_session session(allergies);
        TForm_rx form(session.context());
        // The drug goes in directly, skipping the database panel, with its key passed as text.
        form.insert_drug(QStringLiteral("TESTAMOX 500 CAPSULE"), QStringLiteral("1001"));
        int previews = 0;
        // Only counts previews: a No must stop before the preview, while a Yes or no warning at
        // all reaches it.
        form.run_preview = [&](TForm_rx&) { ++previews; };
        form.Button_print_save->click();
        const QStringList asked = recorded.asked.filter(QStringLiteral("Allergy warning"));
        QCOMPARE(asked.size(), warned ? 1 : 0);
        if (warned) {
            // The warning names the matching ingredient in quotes in upper case and says the check
            // compares names only.
            QVERIFY2(asked.first().contains(QStringLiteral("\"AMOXICILLIN\"")),
                     qPrintable(asked.first()));
            QVERIFY(asked.first().contains(QStringLiteral("compares names only")));
        }
        QCOMPARE(previews, go_on ? 1 : 0);
        // The form's label says the check is by names only, whether or not a warning came.
        QVERIFY(form.Label_allergy_check->text().contains(QStringLiteral("names only")));
    }

    void directions_checks() {
        TRecorded_messages recorded;
        doctor_session session{QString()};
        TForm_rx form(session.context());
        // The preview does nothing, so make_prescription results can be checked without exporting.
        form.run_preview = [](TForm_rx&) {};
        // prn enables quantity, fill and interval; back to sufficient quantity greys them.
        QVERIFY(!form.Ink_Input_Panel_total_qty->isEnabled());
        // Choosing prn enables the quantity, fill and interval panels, and Sufficient quantity
        // disables them again.
        form.ComboBox_total->setCurrentText(QStringLiteral("prn"));
        QVERIFY(form.Ink_Input_Panel_fill->isEnabled());
        form.ComboBox_total->setCurrentText(QStringLiteral("Sufficient quantity"));
        QVERIFY(!form.Ink_Input_Panel_interval->isEnabled());
        // ac, pc and ut.dir exclude each other.
        form.CheckBox_ac->setChecked(true);
        form.CheckBox_pc->setChecked(true);
        QVERIFY(!form.CheckBox_ac->isChecked());
        // A duration unit without a count is refused.
        form.ComboBox_duration->setCurrentText(QString());
        QVERIFY(!form.make_prescription());
        QVERIFY(recorded.contains(QStringLiteral("Please complete the Duration.\r\n")));
        form.ComboBox_duration->setCurrentText(QStringLiteral("1"));
        // A count of 1 with weeks is stored as week, as in check_duration.
        form.ComboBox_duration_unit->setCurrentText(QStringLiteral("weeks"));
        QVERIFY(form.make_prescription());
        QCOMPARE(form.prescription().duration_unit, QStringLiteral("week"));
    }

    // Refilling a prescription whose note is a picture: the ink switch is on, the note empty
    // and the doctor told why.
    void refill_of_a_picture_note() {
        TRecorded_messages recorded;
        doctor_session session{QString()};
        TPrescription old = sample_prescription();
        // The note is flagged as ink but holds a JPEG of the rendered strokes rather than the ink,
        // so the form cannot load it back as ink.
        old.notes_ink = true;
        // The chain turns the serialized ink into a bitmap, the bitmap into JPEG bytes, and those
        // bytes into the stored note image.
        old.notes_image = ink::byte_array_of(
            ink::bitmap_to_jpeg(ink::ink_to_bitmap(ink::bytes_of(ink_payload(2, 0.5)))));
        old.render_pictures(false);
        TForm_rx form(session.context());
        // prefill turns the ink switch on, leaves the note panel empty and tells the doctor why.
        form.prefill(old);
        QVERIFY(form.CheckBox_ink->isChecked());
        QVERIFY(!form.Ink_Input_Panel_note->has_content());
        QVERIFY(recorded.contains(
            QStringLiteral("The Note can not be shown because it was not saved as Ink")));
    }

    // A refilled note stays until the doctor first presses the note area; the question comes
    // once, Yes gives an empty note of the kind the Ink switch asks for, No keeps the note.
    void refilled_note_is_rewritten_only_when_the_doctor_says_so_data() {
        // Rows cross an ink or a text note with the doctor's answer to the rewrite question.
        QTest::addColumn<bool>("as_ink");
        QTest::addColumn<int>("answer");
        QTest::newRow("ink note, yes") << true << int(Answer::yes);
        QTest::newRow("ink note, no") << true << int(Answer::no);
        QTest::newRow("text note, yes") << false << int(Answer::yes);
        QTest::newRow("text note, no") << false << int(Answer::no);
    }
    void refilled_note_is_rewritten_only_when_the_doctor_says_so() {
        QFETCH(bool, as_ink);
        QFETCH(int, answer);
        TRecorded_messages recorded;
        doctor_session session{QString()};
        TPrescription old = sample_prescription();
        old.notes_ink = as_ink;
        if (as_ink) {
            // An ink note keeps the serialized strokes; a text note has two lines, and the second
            // is checked after a No.
            old.notes_image = ink_payload(2, 0.5);
            old.render_pictures(true);
        } else {
            old.notes_text = {QStringLiteral("Take with food"), QStringLiteral("Review in May")};
        }
        TForm_rx form(session.context());
        // The form is shown and exposed first, so childAt and the mouse events below use real
        // geometry.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.prefill(old);
        QVERIFY(form.Ink_Input_Panel_note->has_content());
        const QString question = QStringLiteral("Do you want to rewrite a new note?");
        // What a press in the middle of the note area reaches.
        const auto press_note = [&form]() {
            const QPoint middle =
                form.Ink_Input_Panel_note->mapTo(&form, form.Ink_Input_Panel_note->rect().center());
            QWidget* hit = form.childAt(middle);
            // On failure, QVERIFY returns only from this lambda; the failure is still recorded for
            // the test.
            QVERIFY(hit);
            QTest::mousePress(hit, Qt::LeftButton, {}, hit->mapFrom(&form, middle));
            QTest::mouseRelease(hit, Qt::LeftButton, {}, hit->mapFrom(&form, middle));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // One answer is queued, enough for exactly one question.
        recorded.answers = {Answer(answer)};
        press_note();
        QCOMPARE(recorded.asked, QStringList{question});
        // The answer changes neither the ink switch nor the panel's kind; Yes only empties the
        // note.
        QCOMPARE(form.CheckBox_ink->isChecked(), as_ink);
        QCOMPARE(form.Ink_Input_Panel_note->kind() == ink::InputKind::ink, as_ink);
        if (Answer(answer) == Answer::yes) {
            QVERIFY(!form.Ink_Input_Panel_note->has_content());
        } else {
            QVERIFY(form.Ink_Input_Panel_note->has_content());
            if (!as_ink)
                QVERIFY(form.Ink_Input_Panel_note->get_text().contains(
                    QStringLiteral("Review in May")));
        }
        // The note is the doctor's now: pressing it again asks nothing.
        press_note();
        // The second press asks nothing, so the asked list still holds the single question.
        QCOMPARE(recorded.asked, QStringList{question});
        form.close();
    }

    void drug_database_search_lengths() {
        TRecorded_messages recorded;
        doctor_session session{QString()};
        TDrug_database_panel panel;
        // The panel searches the Canadian drug data loaded in initTestCase.
        panel.set_database(*session.database, drug_kind::canada, false);
        // A two-letter name and a five-letter ingredient are both refused before any search, each
        // with its own message and in this order.
        panel.Ink_Input_Panel_drug->set_text(QStringLiteral("te"));
        panel.Button_search_by_name->click();
        panel.Ink_Input_Panel_drug->set_text(QStringLiteral("amoxi"));
        panel.Button_search_by_ingredient->click();
        QCOMPARE(recorded.texts(),
                 (QStringList{
                     QStringLiteral("Please enter a Drug Name bigger than 2 charanters."),
                     QStringLiteral("Please enter a Drug Ingredient bigger than 5 charanters.")}));
        // Six letters are enough for an ingredient search. diphen finds one product, and its
        // package grid has four columns.
        panel.Ink_Input_Panel_drug->set_text(QStringLiteral("diphen"));
        panel.Button_search_by_ingredient->click();
        QCOMPARE(panel.Grid_products->rowCount(), 1);
        QCOMPARE(panel.Grid_packages->columnCount(), 4);
        // Delete with no common drug selected only shows a message.
        panel.Button_delete_common->click();
        QVERIFY(recorded.contains(QStringLiteral("Please select a Drug to delete.")));
    }

    void allergies_window_and_to_do() {
        TRecorded_messages recorded;
        doctor_session session(QStringLiteral("latex"));
        const int patient_id = session.patient.patient_id;
        TForm_allergies allergies(*session.database, patient_id, rx_patient_name(session.patient));
        // The first list holds the allergies written by the session: latex alone.
        QVERIFY(allergies.load());
        QCOMPARE(allergies.lists[0]->count(), 1);
        // An entry of blanks is refused, a padded one is added, and the third list takes the
        // diagnosis.
        allergies.fields[0]->set_text(QStringLiteral("   "));
        allergies.add_entry(0);
        QCOMPARE(allergies.lists[0]->count(), 1); // blanks add nothing
        allergies.fields[0]->set_text(QStringLiteral(" Penicillin "));
        allergies.add_entry(0);
        allergies.fields[2]->set_text(QStringLiteral("Hypertension"));
        allergies.add_entry(2);
        keep_screenshot(allergies, "allergies");
        QVERIFY(allergies.save());
        // Reading again after save shows both allergies, with latex second, and the diagnosis, so
        // save wrote every changed list.
        TForm_allergies again(*session.database, patient_id, QString());
        QVERIFY(again.load());
        QCOMPARE(again.lists[0]->count(), 2);
        QCOMPARE(again.lists[0]->item(1)->text(), QStringLiteral("latex"));
        QCOMPARE(again.lists[2]->item(0)->text(), QStringLiteral("Hypertension"));

        // A to-do with a null date; saving before any note is written only shows a message.
        TForm_to_do to_do(*session.database, &session.cfg, patient_id,
                          rx_patient_name(session.patient), QDate());
        to_do.Button_save->click();
        QVERIFY(recorded.contains(QStringLiteral("Please write the note.")));
        QString message;
        // Ink of 3 by 1 inches loaded into the note lets the save succeed.
        QVERIFY(to_do.Ink_Input_Panel_note->load_ink(ink::bytes_of(ink_payload(3, 1)), message));
        keep_screenshot(to_do, "to-do");
        QVERIFY(to_do.save());
        QVERIFY(recorded.contains(QStringLiteral("\"To Do\" saved.")));
        TTo_do_panel list;
        list.set_database(*session.database, true);
        // At least the to-do just saved must appear in the list panel.
        QVERIFY(list.Grid_to_do->rowCount() >= 1);
        keep_screenshot(list, "to-do-list");

        // The Dx history shows each bill; an open one says so first.
        superuser()->query(
            QStringLiteral(
                "INSERT INTO quillchart.table_bills (patient_id, start_time, cpt_code, cpt_info, "
                "icd_code, icd_info, user_id, doctor_in) VALUES ($1, '2026-02-03 09:00', '99213', "
                "'Office visit, established patient', 'I10', 'I10 Essential hypertension', "
                "(SELECT user_id FROM quillchart.table_users WHERE login_name = $2), 'Ann Smith')"),
            {QString::number(patient_id), testing::test_environment().medical.login});
        // The Dx history lists the one bill date and shows the bill's ICD text in its label.
        TForm_dx_history dx(*session.database, session.patient);
        QVERIFY(dx.load());
        QCOMPARE(dx.ListBox_dates->count(), 1);
        QVERIFY2(dx.Memo_bill->toPlainText().startsWith(still_open_line),
                 qPrintable(dx.Memo_bill->toPlainText()));
        QCOMPARE(dx.Label_icd->text(), QStringLiteral("ICD Info: I10 Essential hypertension"));
        keep_screenshot(dx, "dx-history");
    }

    // The six numbers are checked in order; saving writes the configuration file.
    void prescription_settings_check_and_save() {
        TRecorded_messages recorded;
        QTemporaryDir folder;
        TCFG cfg;
        cfg.file_name = folder.filePath(QStringLiteral("quillchart.ini"));
        cfg.application_kind = application_kind_code::doctordesk;
        TForm_rx_settings settings(cfg, {QStringLiteral("Office printer")});
        // Left is valid but top and height are not. Only the top message is shown, so checking
        // stops at the first bad number.
        settings.Edit_left->setText(QStringLiteral("0.5"));
        settings.Edit_top->setText(QStringLiteral("x"));
        settings.Edit_height->setText(QStringLiteral("y"));
        QVERIFY(!settings.save());
        QCOMPARE(recorded.texts(), QStringList{QStringLiteral("Invalid Top Margen.")});
        // Left keeps its earlier value: nothing reaches cfg while any number is invalid.
        QCOMPARE(cfg.rx_page_margen_left, 0.25);
        settings.Edit_top->setText(QStringLiteral("0.3"));
        settings.Edit_height->setText(QStringLiteral("8.5"));
        settings.ComboBox_printer->setCurrentText(QStringLiteral("Office printer"));
        // With every number valid and the printer chosen from the given list, save updates cfg.
        QVERIFY(settings.save());
        QVERIFY(recorded.contains(QStringLiteral("Prescription Settings saved.")));
        QCOMPARE(cfg.rx_page_margen_left, 0.5);
        QCOMPARE(cfg.rx_page_height, 8.5);
        QCOMPARE(cfg.rx_printer_name, QStringLiteral("Office printer"));
        // A fresh TCFG read from the same file shows the top margin was written to disk, not only
        // to cfg.
        TCFG read_back;
        read_back.file_name = cfg.file_name;
        read_back.application_kind = application_kind_code::doctordesk;
        read_back.read({});
        QCOMPARE(read_back.rx_page_margen_top, 0.3);
        keep_screenshot(settings, "settings");
    }

    // doctordesk: the Drug Database and To Do tabs, "Write Rx", and the chart's strip with the
    // last Rx and the chart's own "New Rx".
    void doctordesk_shows_the_prescription_parts() {
        TRecorded_messages recorded;
        const auto& env = testing::test_environment();
        // The data module logs in as the medical test user, and the main form is built on it.
        TDataModule_doctor_side module;
        QString reason;
        QVERIFY2(module.connect_user(env.medical.login, env.medical.password, reason),
                 qPrintable(reason));
        Tmain_form_doctor main_form(module);
        QVERIFY(main_form.TabSheet_drug_database->findChild<TDrug_database_panel*>());
        QVERIFY(main_form.TabSheet_to_do->findChild<TTo_do_panel*>());
        QVERIFY(main_form.Panel_day_sheets->Button_write_rx->isEnabled());
        auto* drugs = main_form.TabSheet_drug_database->findChild<TDrug_database_panel*>();
        // Searching by ingredient from the tab works on the drug data loaded in initTestCase.
        drugs->Ink_Input_Panel_drug->set_text(QStringLiteral("acetaminophen"));
        drugs->Button_search_by_ingredient->click();
        QCOMPARE(drugs->Grid_products->rowCount(), 1);
        main_form.PageControl1->setCurrentWidget(main_form.TabSheet_drug_database);
        main_form.resize(1100, 700);
        keep_screenshot(main_form, "drug-database-tab");

        // A second connection only looks up the patient tied to the login for the visit.
        auto setup = connect_as(env.medical);
        TDoctor_appointment visit;
        visit.patient_id = patient_of(*setup, env.medical.login);
        visit.doctor_id = user_id_of(env.medical.login);
        // open_chart opens the chart as its own top-level window, which is then found among the
        // visible ones.
        main_form.open_chart(visit, {});
        TForm_progress_notes* chart = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* notes = qobject_cast<TForm_progress_notes*>(window);
                notes && notes->isVisible())
                chart = notes;
        QVERIFY(chart);
        auto* strip = chart->findChild<TRx_chart_strip*>();
        QVERIFY(strip);
        // The strip's labels report no Rx and no Dx history for this visit's chart.
        QCOMPARE(strip->Label_last_rx->text(), QStringLiteral("Has no Rx History"));
        QCOMPARE(strip->Label_last_dx->text(), QStringLiteral("Has no Dx History"));
        // The chart carries exactly one New Rx button, found by object name, and it is enabled.
        const auto new_rx = chart->findChildren<QPushButton*>(QStringLiteral("Button_new_rx"));
        QCOMPARE(new_rx.size(), 1);
        QVERIFY(new_rx.front()->isEnabled());
        // Closing and then running deferred deletes removes the chart before the next test.
        chart->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(RxWindowTest)
#include "rx_window_test.moc"
