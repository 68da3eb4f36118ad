/*
 * Drives TDay_sheets_panel with Qt Test against the test server, with messages caught by
 * TRecorded_messages. The first test seeds four appointments as superuser and attaches the panel
 * to a doctor's connection. It then checks that the "Open" checkbox fills and empties both models,
 * the row colours, the least column widths, "all permissible", and the appointment_chosen signal
 * on a double click. The second test connects as the office login: a refused list unchecks "Open",
 * sends one statement and shows the permission message.
 */
#include "common/messages_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor_test_support.h"

#include <QCheckBox>
#include <QColor>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

// This declaration, together with qRegisterMetaType below, lets QSignalSpy store the
// TDoctor_appointment argument and lets value<>() read it back.
Q_DECLARE_METATYPE(quillchart::TDoctor_appointment)

class DaySheetsPanelTest : public QObject {
    Q_OBJECT

private slots:
    void lists_paints_and_opens_rows();
    void refused_list_unchecks_open();

private:
    // This range starts at 2300 and spans at most 29999 days, so it never meets the 2100 range of
    // the database test, which ends around 2182. It is set once per test object, so both slots
    // share the day.
    QDate day = QDate(2300, 1, 1).addDays(QRandomGenerator::global()->bounded(30000));
};

void DaySheetsPanelTest::lists_paints_and_opens_rows() {
    qRegisterMetaType<TDoctor_appointment>();
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int doctor_id = user_id_of(env.medical.login);
    const int patient_id = patient_of(*doctor, env.medical.login);
    const int other_doctor_id = user_id_of(env.medical2.login);
    // Two bookings are the doctor's own: 09:00 with status 2 and 10:00 with status 1. Two are the
    // other doctor's: 11:00 with status 1 and 08:00 with status 5. The own sheet lists 2 open and
    // none closed. With "all" ticked it lists 3 open and 1 closed.
    for (auto [with, time, status] :
         {std::tuple{doctor_id, "09:00", 2}, std::tuple{doctor_id, "10:00", 1},
          std::tuple{other_doctor_id, "11:00", 1}, std::tuple{other_doctor_id, "08:00", 5}})
        superuser()->query(
            QStringLiteral("INSERT INTO quillchart.table_appointments (patient_id, doctor_id, "
                           "a_date, a_time, status) VALUES ($1::integer, $2::integer, $3::date, "
                           "$4::time, $5::integer)"),
            {QString::number(patient_id), QString::number(with), day.toString(Qt::ISODate),
             QLatin1String(time), QString::number(status)});

    TDay_sheets_panel panel;
    panel.set_database(*doctor, doctor_id);
    panel.set_day(day);
    QCOMPARE(panel.open_model()->rowCount(), 0); // "Open" unchecked: nothing listed
    panel.set_open(true);
    QCOMPARE(panel.open_model()->rowCount(), 2);
    QCOMPARE(panel.closed_model()->rowCount(), 0);
    // Row 0 is the 09:00 visit with status 2. Only its foreground colour is checked.
    QCOMPARE(panel.open_model()
                 ->data(panel.open_model()->index(0, 0), Qt::ForegroundRole)
                 .value<QColor>(),
             QColor(0x0D, 0x92, 0x12));

    // The given widths are the least; a name longer than its column widens it.
    auto* open_grid = panel.findChild<QTableView*>(QStringLiteral("DBGrid_open"));
    QFont bold = open_grid->font();
    bold.setBold(true);
    const QString last_name =
        panel.open_model()->data(panel.open_model()->index(0, 1), Qt::DisplayRole).toString();
    // Column 1 holds the last name. Its width must exceed both the bold text width and the least
    // width of 87.
    QVERIFY(open_grid->columnWidth(1) > QFontMetrics(bold).horizontalAdvance(last_name));
    QVERIFY(open_grid->columnWidth(1) > 87);
    for (auto [column, least] : {std::pair{0, 70}, std::pair{3, 94}, std::pair{4, 320}})
        QVERIFY(open_grid->columnWidth(column) >= least);

    // Ticking the box reloads both models at once, with no other call.
    panel.findChild<QCheckBox*>(QStringLiteral("CheckBox_all_permisible"))->setChecked(true);
    QCOMPARE(panel.open_model()->rowCount(), 3);
    QCOMPARE(panel.closed_model()->rowCount(), 1);
    // Rows are sorted by time, so row 2 is the other doctor's 11:00 visit, which gets a background
    // of its own.
    QCOMPARE(panel.open_model()
                 ->data(panel.open_model()->index(2, 0), Qt::BackgroundRole)
                 .value<QColor>(),
             QColor(0xBA, 0xC7, 0xC9));

    // The closed grid's double click takes the doctor of its own row.
    QSignalSpy chosen(&panel, &TDay_sheets_panel::appointment_chosen);
    auto* closed = panel.findChild<QTableView*>(QStringLiteral("DBGrid_closed"));
    // The signal is emitted directly instead of clicking. The closed list's only row is the other
    // doctor's 08:00 visit.
    emit closed->doubleClicked(panel.closed_model()->index(0, 1));
    QCOMPARE(chosen.count(), 1);
    const auto appointment = chosen.at(0).at(0).value<TDoctor_appointment>();
    QCOMPARE(appointment.doctor_id, other_doctor_id);
    QCOMPARE(appointment.patient_id, patient_id);
    QCOMPARE(appointment.a_time, QTime(8, 0));

    panel.set_open(false);
    QCOMPARE(panel.open_model()->rowCount(), 0);
    QCOMPARE(panel.closed_model()->rowCount(), 0);
    // No message is shown anywhere in the test.
    QVERIFY(recorded.shown.empty());
}

void DaySheetsPanelTest::refused_list_unchecks_open() {
    TRecorded_messages recorded;
    auto office = connect_as(testing::test_environment().office);
    int calls = 0;
    // The counter rises once for each statement the connection sends, which is how the check below
    // sees that only one list was tried.
    office->statement_trace = [&calls](const QString&) { ++calls; };
    TDay_sheets_panel panel;
    panel.set_database(*office, 1);
    panel.set_day(day);
    panel.set_open(true);
    QVERIFY(!panel.findChild<QCheckBox*>(QStringLiteral("CheckBox_open"))->isChecked());
    QCOMPARE(panel.open_model()->rowCount(), 0);
    QCOMPARE(panel.closed_model()->rowCount(), 0);
    QCOMPARE(calls, 1); // the closed list is not tried after a refusal
    QVERIFY(recorded.contains(QStringLiteral("You do not have permission for this option.")));
}

QTEST_MAIN(DaySheetsPanelTest)
#include "day_sheets_panel_test.moc"
