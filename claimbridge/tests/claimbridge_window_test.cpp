// claimbridge's window on real widgets: a doctor's open bills beside the matching EZClaim
// patient, transferred as claims, marked waiting and then billed; the searches that find
// nobody; a patient brought over from EZClaim.
#include "claimbridge/Form_main_EZClaim_interface_unit.h"
#include "common/messages_unit.h"
#include "ezclaim_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

QDate unique_day() {
    return QDate(2031, 1, 1).addDays(int(QRandomGenerator::global()->bounded(3000)));
}

// The window over an office session, its settings and EZClaim file in a folder of its own.
struct bridge {
    explicit bridge(ezclaim_file& ezclaim) {
        QString reason;
        const auto& office = testing::test_environment().office;
        if (!module.connect_user(office.login, office.password, reason))
            throw std::runtime_error(reason.toStdString());
        claimbridge_settings settings;
        settings.datafile = ezclaim.path;
        settings.patient_type = 1;
        settings.write(ezclaim.folder.filePath(QStringLiteral("quillez.ini")), reason);
        window = std::make_unique<TForm_main_EZClaim_interface>(
            module, ezclaim.folder.filePath(QStringLiteral("quillez.ini")),
            ezclaim.folder.filePath(QStringLiteral("bridge-odbc.ini")));
        window->resize(1400, 760);
    }
    TDataModule1 module;
    std::unique_ptr<TForm_main_EZClaim_interface> window;
};

void screenshot(QWidget& widget, const char* name) {
    const QByteArray folder = qgetenv("QC_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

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
        const QDate day = unique_day();
        TBill first = new_bill(patient_id, QDateTime(day, QTime(10, 0)));
        first.icd_code = QStringLiteral("J06.9");
        TBill second = new_bill(patient_id, QDateTime(day, QTime(10, 0)));
        second.icd_code = QStringLiteral("R05");
        second.cpt_code = QStringLiteral("36415");
        const int first_id = saved_bill(*doctor, first);
        const int second_id = saved_bill(*doctor, second);

        ezclaim_file ezclaim(40);
        const int target = ezclaim.add_patient(patient.last_name, patient.first_name,
                                               patient.middle_name, patient.dob);
        bridge b(ezclaim);
        TForm_main_EZClaim_interface& w = *b.window;
        w.show();
        QCOMPARE(w.windowTitle(), claimbridge_title);

        w.DateTimePicker_bill_date->setDate(day);
        w.CheckBox_by_date->setChecked(true);
        QVERIFY(w.open_patient_list());
        QCOMPARE(w.patients().row_count(), 1);
        QCOMPARE(w.bills().row_count(), 2);
        QVERIFY(w.Label_billing_caption->text().endsWith(patient.last_name));
        QVERIFY(w.open_ezclaim_list());
        QCOMPARE(w.ezclaim_patients().row_count(), 41);
        // The automatic search went to the same patient on the EZClaim side.
        QCOMPARE(w.ezclaim_patients().value(w.current_row(w.Grid_ezclaim_patients),
                                            QStringLiteral("patientid")).toInt(),
                 target);
        QCOMPARE(w.ComboBox_physician->count(), 4);

        w.RadioButton_same_time->setChecked(true);
        w.ComboBox_physician->setCurrentText(QStringLiteral("Dr. Jones"));
        w.Button_transferClick();
        QVERIFY2(messages.shown.empty(), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(w.claims().row_count(), 1);
        QCOMPARE(w.claims().value(0, QStringLiteral("Diagnosis2")).toString(), QStringLiteral("R05"));
        QCOMPARE(w.claims().value(0, QStringLiteral("PhyName")).toString(), QStringLiteral("Dr. Jones"));
        QCOMPARE(w.items().row_count(), 2);
        QCOMPARE(status_of_bill(first_id), 10);
        QCOMPARE(status_of_bill(second_id), 10);
        // Waiting bills stay on the list, drawn blue.
        QCOMPARE(w.bills().row_count(), 2);
        const QModelIndex waiting = w.Grid_bills->model()->index(1, 1);
        QCOMPARE(w.Grid_bills->model()->data(waiting, Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::blue));
        QVERIFY(w.Grid_bills->model()->data(waiting, Qt::FontRole).value<QFont>().underline());
        screenshot(w, "ez22-claimbridge.png");

        // Compare shows both records.
        bool compared = false;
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
        ezclaim.add_patient(patient.last_name.toUpper(), patient.first_name, QString(), patient.dob);
        bridge b(ezclaim);
        TForm_main_EZClaim_interface& w = *b.window;
        w.DateTimePicker_bill_date->setDate(day);
        w.CheckBox_by_date->setChecked(true);
        QVERIFY(w.open_patient_list());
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
        w.settings().use_local_ezclaim_database = true;
        QVERIFY(!w.open_ezclaim_list());
        QCOMPARE(messages.texts().last(), QStringLiteral("Information of EZClaim Database not found."));
        QVERIFY(!w.CheckBox_open_ezclaim->isChecked());
        QVERIFY(!w.ezclaim().is_open());
    }

    void an_ezclaim_patient_is_imported_with_its_doctor() {
        TRecorded_messages messages;
        ezclaim_file ezclaim(3);
        const QString last = QStringLiteral("Imp") + unique_word();
        const int id = ezclaim.add_patient(last, QStringLiteral("Ida"), QString(), QDate(1961, 4, 2));
        ezclaim.database.execute(QStringLiteral("update \"Patient Table\" set PatientPhoneNo='5035550123', "
                                                "PatientSex=2, InsuredPlanName='Medicare', "
                                                "InsuredIDNo='M-1' where PatientID=?"),
                                 {sql_value::integer(id)});
        bridge b(ezclaim);
        TForm_main_EZClaim_interface& w = *b.window;
        w.settings().patient_type = 0;
        QVERIFY(w.open_ezclaim_list());
        int row = -1;
        for (int n = 0; n < w.ezclaim_patients().row_count(); ++n)
            if (w.ezclaim_patients().value(n, QStringLiteral("patientid")).toInt() == id)
                row = n;
        w.select_row(w.Grid_ezclaim_patients, row);
        const QString doctor = testing::test_environment().medical.login;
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
        QCOMPARE(server_value(QStringLiteral("SELECT home_phone || '/' || sex || '/' || owner_user_id "
                                             "FROM quillchart.table_patients WHERE last_name = $1"),
                              {last}),
                 QStringLiteral("(503)555-0123/1/") + QString::number(user_id_of(doctor)));
        QCOMPARE(server_value(QStringLiteral("SELECT i.insurance_number FROM quillchart.table_patient_insurance i "
                                             "JOIN quillchart.table_patients p USING (patient_id) "
                                             "WHERE p.last_name = $1"),
                              {last}),
                 QStringLiteral("M-1"));
        QCOMPARE(w.patients().value(w.current_row(w.Grid_patients), QStringLiteral("last_name")).toString(),
                 last);
    }
};

QTEST_MAIN(ClaimbridgeWindow)
#include "claimbridge_window_test.moc"
