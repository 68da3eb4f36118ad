// claimbridge's window on real widgets: a doctor's open bills beside the matching EZClaim
// patient, transferred as claims, marked waiting and then billed; the searches that find
// nobody; a patient brought over from EZClaim.
#include "claimbridge/Form_main_EZClaim_interface_unit.h"
#include "claimexport/Form_patient_exporter_unit.h"
#include "claimimport/Form_patient_importer_unit.h"
#include "common/messages_unit.h"
#include "ezclaim_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Drives the claimbridge window and the two patient-list tool windows through their own buttons,
// grids and check boxes. TRecorded_messages captures every message that would be shown and
// supplies any answers a test queues. Each claimbridge test saves bills on a doctor's session and
// builds an EZClaim file holding a patient of the same name. It then opens a bridge whose window
// gets a settings file written beside that EZClaim file. The window's run_dialog hook is replaced,
// so the compare and import dialogs are checked and answered in code, and bill days are drawn from
// 3000 days after the start of 2031 so repeated runs rarely share a day.
QDate unique_day() {
    return QDate(2031, 1, 1).addDays(int(QRandomGenerator::global()->bounded(3000)));
}

// The window over an office session, its settings and EZClaim file in a folder of its own.
struct bridge {
    // Connects the module as the office user before anything else and throws with the server's
    // reason if that fails, so a test never builds a window over an unconnected module. The
    // settings are written to quillez.ini in the EZClaim file's folder before the window exists,
    // because the window is handed that path at construction.
    explicit bridge(ezclaim_file& ezclaim) {
        QString reason;
        const auto& office = testing::test_environment().office;
        if (!module.connect_user(office.login, office.password, reason))
            throw std::runtime_error(reason.toStdString());
        claimbridge_settings settings;
        settings.datafile = ezclaim.path;
        // Set to 1 here; the import test sets 0 afterwards through settings() instead of rewriting
        // the file.
        settings.patient_type = 1;
        settings.write(ezclaim.folder.filePath(QStringLiteral("quillez.ini")), reason);
        window = std::make_unique<TForm_main_EZClaim_interface>(
            module, ezclaim.folder.filePath(QStringLiteral("quillez.ini")),
            ezclaim.folder.filePath(QStringLiteral("bridge-odbc.ini")));
        window->resize(1400, 760);
    }
    // Declared before window, so it is built first and destroyed after it; the window is given
    // this module in its constructor.
    TDataModule1 module;
    std::unique_ptr<TForm_main_EZClaim_interface> window;
};

// Saves a picture of the widget only when QC_SCREENSHOT_DIR is set, so ordinary runs write no
// files.
void screenshot(QWidget& widget, const char* name) {
    const QByteArray folder = qgetenv("QC_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

// Each slot makes its own sessions, EZClaim file and window, so the slots share nothing but the
// server's data.
class ClaimbridgeWindow : public QObject {
    Q_OBJECT

private slots:
    void open_bills_go_to_ezclaim_as_claims_and_are_then_billed() {
        TRecorded_messages messages;
        const auto& environment = testing::test_environment();
        auto doctor = connect_as(environment.medical);
        const int patient_id = patient_of(*doctor, environment.medical.login);
        Tpatient patient;
        QString reason;
        QVERIFY(patient.load_detail(*doctor, patient_id, reason));
        // Both bills start at 10:00 of one day, so the same-time mode below puts them in a single
        // claim, and the second bill's R05 becomes that claim's Diagnosis2.
        const QDate day = unique_day();
        TBill first = new_bill(patient_id, QDateTime(day, QTime(10, 0)));
        first.icd_code = QStringLiteral("J06.9");
        TBill second = new_bill(patient_id, QDateTime(day, QTime(10, 0)));
        second.icd_code = QStringLiteral("R05");
        second.cpt_code = QStringLiteral("36415");
        const int first_id = saved_bill(*doctor, first);
        const int second_id = saved_bill(*doctor, second);

        // The EZClaim file has other patients besides the target, so the automatic search has to
        // pick the right row and not just the only one.
        ezclaim_file ezclaim(40);
        const int target = ezclaim.add_patient(patient.last_name, patient.first_name,
                                               patient.middle_name, patient.dob);
        bridge b(ezclaim);
        TForm_main_EZClaim_interface& w = *b.window;
        w.show();
        QCOMPARE(w.windowTitle(), claimbridge_title);

        // Filtering by a day no other run is likely to use leaves this patient alone on the list,
        // with its two bills.
        w.DateTimePicker_bill_date->setDate(day);
        w.CheckBox_by_date->setChecked(true);
        QVERIFY(w.open_patient_list());
        QCOMPARE(w.patients().row_count(), 1);
        QCOMPARE(w.bills().row_count(), 2);
        QVERIFY(w.Label_billing_caption->text().endsWith(patient.last_name));
        QVERIFY(w.open_ezclaim_list());
        // The count includes the target added above, so the check below proves the search moved to
        // it rather than staying on the first row.
        QCOMPARE(w.ezclaim_patients().row_count(), 41);
        // The automatic search went to the same patient on the EZClaim side.
        QCOMPARE(w.ezclaim_patients()
                     .value(w.current_row(w.Grid_ezclaim_patients), QStringLiteral("patientid"))
                     .toInt(),
                 target);
        QCOMPARE(w.ComboBox_physician->count(), 4);

        // Same-time mode with a named physician should give one claim that carries both diagnoses
        // and that physician's name.
        w.RadioButton_same_time->setChecked(true);
        w.ComboBox_physician->setCurrentText(QStringLiteral("Dr. Jones"));
        w.Button_transferClick();
        // An empty record means neither the patient check nor the transfer showed anything; if it
        // fails, the recorded texts are joined with '|' into the failure output.
        QVERIFY2(messages.shown.empty(), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(w.claims().row_count(), 1);
        QCOMPARE(w.claims().value(0, QStringLiteral("Diagnosis2")).toString(),
                 QStringLiteral("R05"));
        QCOMPARE(w.claims().value(0, QStringLiteral("PhyName")).toString(),
                 QStringLiteral("Dr. Jones"));
        QCOMPARE(w.items().row_count(), 2);
        // Both bills carry the status the transfer's marking step sets; the bill list is not
        // emptied by it.
        QCOMPARE(status_of_bill(first_id), 10);
        QCOMPARE(status_of_bill(second_id), 10);
        // Waiting bills stay on the list, drawn blue.
        QCOMPARE(w.bills().row_count(), 2);
        // The current row is drawn bold and black; the other one shows the colour.
        QCOMPARE(w.current_row(w.Grid_bills), 1);
        const QModelIndex waiting = w.Grid_bills->model()->index(0, 1);
        QCOMPARE(w.Grid_bills->model()->data(waiting, Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::blue));
        QVERIFY(w.Grid_bills->model()->data(waiting, Qt::FontRole).value<QFont>().underline());
        screenshot(w, "ez22-claimbridge.png");

        // Compare shows both records.
        bool compared = false;
        // Stands in for running the compare dialog modally. It records whether both memos name the
        // patient and shows the dialog only for the screenshot. Returning Accepted acts as if the
        // user closed it.
        w.run_dialog = [&](QDialog& dialog) {
            auto* comparison = qobject_cast<TForm_patient_comparison*>(&dialog);
            compared = comparison &&
                       comparison->Memo_quillchart->toPlainText().contains(patient.last_name) &&
                       comparison->Memo_ezclaim->toPlainText().contains(patient.last_name);
            dialog.show();
            screenshot(dialog, "ez22-claimbridge-compare.png");
            return int(QDialog::Accepted);
        };
        w.Button_compareClick();
        QVERIFY(compared);

        // The first bill finished: it leaves the list.
        messages.answers = {Answer::yes};
        w.select_row(w.Grid_bills, 0);
        w.Button_set_as_billedClick();
        // The first bill's status changes to 1 and its row leaves the list, so the count drops
        // from 2 to 1.
        QCOMPARE(status_of_bill(first_id), 1);
        QCOMPARE(w.bills().row_count(), 1);
    }

    void searches_that_find_nobody_say_so() {
        TRecorded_messages messages;
        const auto& environment = testing::test_environment();
        auto doctor = connect_as(environment.medical);
        const int patient_id = patient_of(*doctor, environment.medical.login);
        Tpatient patient;
        QString reason;
        QVERIFY(patient.load_detail(*doctor, patient_id, reason));
        const QDate day = unique_day();
        saved_bill(*doctor, new_bill(patient_id, QDateTime(day, QTime(9, 0))));
        ezclaim_file ezclaim(5);
        // The EZClaim copy has an upper-cased last name and no middle name, so the automatic
        // search is expected to miss it.
        ezclaim.add_patient(patient.last_name.toUpper(), patient.first_name, QString(),
                            patient.dob);
        bridge b(ezclaim);
        TForm_main_EZClaim_interface& w = *b.window;
        w.DateTimePicker_bill_date->setDate(day);
        w.CheckBox_by_date->setChecked(true);
        QVERIFY(w.open_patient_list());
        // Before the EZClaim list is opened, a search is refused with the must-be-open message
        // rather than returning an empty result.
        QVERIFY(!w.find_ezclaim_patient());
        QCOMPARE(messages.texts().last(), QStringLiteral("The EZClaim database must be open."));
        QVERIFY(w.open_ezclaim_list()); // the automatic search finds nobody: case differs
        QCOMPARE(messages.texts().last(), QStringLiteral("Patient not found in EZClaim Database."));

        // The transfer refuses an EZClaim patient who is not the same.
        w.select_row(w.Grid_ezclaim_patients, 0);
        w.CheckBox_use_defaults->setChecked(false);
        w.Button_transferClick();
        QCOMPARE(messages.texts().last(),
                 QStringLiteral("The patient information is not the same in both side"));

        // EZClaim's own entry for the local database is missing: nothing opens.
        w.close_ezclaim_list();
        // Switching to the local EZClaim database needs an entry the test environment lacks.
        // Opening fails, the window clears its open check box and leaves the connection closed.
        w.settings().use_local_ezclaim_database = true;
        QVERIFY(!w.open_ezclaim_list());
        QCOMPARE(messages.texts().last(),
                 QStringLiteral("Information of EZClaim Database not found."));
        QVERIFY(!w.CheckBox_open_ezclaim->isChecked());
        QVERIFY(!w.ezclaim().is_open());
    }

    void an_ezclaim_patient_is_imported_with_its_doctor() {
        TRecorded_messages messages;
        ezclaim_file ezclaim(3);
        // A unique last name lets the server queries below match this imported patient alone.
        const QString last = QStringLiteral("Imp") + unique_word();
        const int id =
            ezclaim.add_patient(last, QStringLiteral("Ida"), QString(), QDate(1961, 4, 2));
        // Phone, sex, plan and insurance number are set directly in the EZClaim table so the
        // import's conversion of each can be checked. The phone should come back as (503)555-0123,
        // sex 2 as 1, and M-1 as the insurance number.
        ezclaim.database.execute(
            QStringLiteral("update \"Patient Table\" set PatientPhoneNo='5035550123', "
                           "PatientSex=2, InsuredPlanName='Medicare', "
                           "InsuredIDNo='M-1' where PatientID=?"),
            {sql_value::integer(id)});
        bridge b(ezclaim);
        TForm_main_EZClaim_interface& w = *b.window;
        w.settings().patient_type = 0;
        QVERIFY(w.open_ezclaim_list());
        // Stays -1 if the patient is not on the list; the loop keeps the last matching row.
        int row = -1;
        for (int n = 0; n < w.ezclaim_patients().row_count(); ++n)
            if (w.ezclaim_patients().value(n, QStringLiteral("patientid")).toInt() == id)
                row = n;
        w.select_row(w.Grid_ezclaim_patients, row);
        const QString doctor = testing::test_environment().medical.login;
        // Answers only the doctor-information dialog and rejects any other. Pressing OK with no
        // primary doctor must produce the message checked after the import. The grid row whose
        // user_id is the doctor's is then chosen and Accepted returned.
        w.run_dialog = [&](QDialog& dialog) {
            auto* window = qobject_cast<TForm_doctor_information*>(&dialog);
            if (!window)
                return int(QDialog::Rejected);
            window->Button_okClick(); // refused while no primary doctor is chosen
            const int doctor_id = user_id_of(doctor);
            const result_set& rows =
                static_cast<ezclaim_grid_model*>(window->picker->Grid_doctors->model())->result();
            for (int n = 0; n < rows.row_count(); ++n)
                if (rows.value(n, QStringLiteral("user_id")).toInt() == doctor_id)
                    window->picker->choose_primary(n);
            return int(QDialog::Accepted);
        };
        w.Button_importClick();
        QVERIFY(messages.contains(QStringLiteral("Please select the primary doctor.")));
        // Phone, sex and owner are joined into one string so a single query checks all three
        // conversions at once.
        QCOMPARE(
            server_value(QStringLiteral("SELECT home_phone || '/' || sex || '/' || owner_user_id "
                                        "FROM quillchart.table_patients WHERE last_name = $1"),
                         {last}),
            QStringLiteral("(503)555-0123/1/") + QString::number(user_id_of(doctor)));
        QCOMPARE(
            server_value(QStringLiteral(
                             "SELECT i.insurance_number FROM quillchart.table_patient_insurance i "
                             "JOIN quillchart.table_patients p USING (patient_id) "
                             "WHERE p.last_name = $1"),
                         {last}),
            QStringLiteral("M-1"));
        // After the import the window's patient list is expected to sit on the new patient.
        QCOMPARE(w.patients()
                     .value(w.current_row(w.Grid_patients), QStringLiteral("last_name"))
                     .toString(),
                 last);
    }

    // The two patient-list tools on their windows: a test import that reports the line it
    // rejects and writes nothing, and a tab-separated export.
    void patient_list_tools_show_their_reports() {
        TRecorded_messages messages;
        const auto& environment = testing::test_environment();
        QTemporaryDir folder;
        {
            TForm_patient_importer importer(QStringLiteral("text"), folder.path(),
                                            folder.filePath(QStringLiteral("odbc.ini")));
            // The "text" importer shows tab 1 and hides tab 2.
            QVERIFY(importer.PageControl->isTabVisible(1));
            QVERIFY(!importer.PageControl->isTabVisible(2));
            importer.database.alias = environment.dsn;
            importer.Edit_user->setText(environment.office.login);
            importer.Edit_password->setText(environment.office.password);
            QVERIFY(importer.Button_connectClick());
            const QString tag = QStringLiteral("Tool") + unique_word();
            importer.load_source_text(QStringLiteral("\"%1\";\"Ann\";\"\";\"12/31/1970\";\"M\"\n"
                                                     "\"%1b\";\"Day\";\"\";\"31/12/1970\";\"M\"\n")
                                          .arg(tag),
                                      QStringLiteral("patients.txt"));
            // Fields are added in the column order of the source lines.
            for (const char* field : {"Last Name", "First Name", "Middle Name", "DOB", "Sex"})
                importer.add_field(QLatin1String(field));
            importer.Button_checkClick();
            QCOMPARE(importer.Grid_result->rowCount(), 2);
            // Run with true, the import reports lines but writes nothing; the zero count below
            // covers even the valid first line.
            importer.import_text(true);
            const QString report = importer.Memo_text_result->toPlainText();
            QVERIFY2(report.contains(QStringLiteral("Invalid DOB 31/12/1970")), qPrintable(report));
            QVERIFY(report.contains(QStringLiteral("Can not import line 2")));
            QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_patients "
                                                 "WHERE last_name LIKE $1"),
                                  {tag + QStringLiteral("%")}),
                     QStringLiteral("0"));
            importer.PageControl->setCurrentIndex(1);
            importer.resize(1200, 720);
            importer.show();
            screenshot(importer, "ez22-claimimport.png");
        } // the importer keeps the chosen fields for the exporter when it closes

        TForm_patient_exporter exporter(QStringLiteral("TEXT"), folder.path(),
                                        folder.filePath(QStringLiteral("odbc.ini")));
        exporter.database.alias = environment.dsn;
        exporter.Edit_user->setText(environment.office.login);
        exporter.Edit_password->setText(environment.office.password);
        QVERIFY(exporter.Button_connectClick());
        QCOMPARE(exporter.chosen_fields(),
                 (QStringList{QStringLiteral("Last Name"), QStringLiteral("First Name"),
                              QStringLiteral("Middle Name"), QStringLiteral("DOB"),
                              QStringLiteral("Sex")}));
        // A destination inside a folder that does not exist is refused with a message and no file.
        exporter.Edit_destination->setText(folder.filePath(QStringLiteral("missing/out.txt")));
        exporter.export_text();
        QCOMPARE(exporter.Memo_text_result->toPlainText(),
                 QStringLiteral("Please check the destination folder."));
        // Index 2 is expected to give tab delimiters: five fields on a line means four tabs,
        // checked on the first line of the file.
        exporter.ComboBox_delimiter->setCurrentIndex(2);
        exporter.Edit_destination->setText(folder.filePath(QStringLiteral("out.txt")));
        exporter.export_text();
        QVERIFY2(
            exporter.Memo_text_result->toPlainText().endsWith(QStringLiteral("Process Finished.")),
            qPrintable(exporter.Memo_text_result->toPlainText()));
        QFile out(folder.filePath(QStringLiteral("out.txt")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QVERIFY(out.readLine().count('\t') == 4);
        exporter.PageControl->setCurrentIndex(1);
        exporter.resize(1200, 720);
        exporter.show();
        screenshot(exporter, "ez22-claimexport.png");
    }
};

// QTEST_MAIN creates the application object that real widgets need before the slots run.
QTEST_MAIN(ClaimbridgeWindow)
#include "claimbridge_window_test.moc"
