/*
 * Widget-level runs of the doctor's main form against the test database, signed in as the medical
 * login. Helpers find the visible progress notes windows, find a patient's row in a day sheet
 * model and feed tablet events to an ink control. The first run follows one visit from the open
 * day sheet through pen, typed text, vitals, saving and billing, then reopens it from the closed
 * list. It checks that the note, strokes and blood pressure came back from the database. The
 * second run checks that at most two charts are open and how the question for a third one is
 * answered.
 */
#include "../../ink/tests/ink_widget_test_support.h"
#include "billing/Form_billing_unit.h"
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_payload.h"
#include "ink/ink_platform.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

// A doctor logs in, opens today's appointment from the day sheet, writes on the lined page
// with the pen, adds a typed line and a blood pressure, saves and exits. Reopened, the chart
// shows the note first in its history with the strokes read back from the database, the blood
// pressure in its panel, and the visit in the closed list.
class TypicalRoadTest : public QObject {
    Q_OBJECT

private slots:
    void doctor_writes_a_progress_note();
    void at_most_two_charts_are_open();
};

namespace {

// Only visible windows count, so a chart that was closed but not yet deleted is skipped. Returns
// nullptr when none is shown.
TForm_progress_notes* open_progress_notes() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* notes = qobject_cast<TForm_progress_notes*>(window); notes && notes->isVisible())
            return notes;
    return nullptr;
}

// Returns -1 when the patient has no row. The first run relies on this to show that a visit left
// the open list.
int row_of_patient(const day_sheet_model* model, int patient_id) {
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->appointment_at(row).patient_id == patient_id)
            return row;
    return -1;
}

// Three pen strokes across the page, as a tablet delivers them: press, moves, release.
void write_with_pen(QWidget* page) {
    // The strokes run at y 60, 100 and 140. Each one presses at x 40, then makes 39 moves of 6 px
    // with a sine wobble of up to 8 px and pressure rising by 0.01 per step. It releases at x 280
    // with zero pressure.
    for (int line = 0; line < 3; ++line) {
        const qreal baseline = 60 + line * 40;
        ink::testing::send_tablet(page, QEvent::TabletPress, {40, baseline}, 0.4);
        for (int step = 1; step < 40; ++step)
            ink::testing::send_tablet(page, QEvent::TabletMove,
                                      {40.0 + step * 6, baseline + 8 * std::sin(step * 0.5)},
                                      0.4 + step * 0.01);
        ink::testing::send_tablet(page, QEvent::TabletRelease, {40 + 40 * 6, baseline}, 0.0);
    }
}

} // namespace

void TypicalRoadTest::doctor_writes_a_progress_note() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const int patient_id = patient_of(*setup, env.medical.login);
    const int doctor_id = user_id_of(env.medical.login);
    // The appointment goes in with superuser rights, dated today at 00:01, so the doctor's open
    // day sheet lists it.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_appointments (patient_id, "
                                      "doctor_id, a_date, a_time, comments) VALUES ($1::integer, "
                                      "$2::integer, current_date, '00:01', 'typical road')"),
                       {QString::number(patient_id), QString::number(doctor_id)});

    TDataModule_doctor_side module;
    QString reason;
    // On a failed connect, reason holds the text that QVERIFY2 prints.
    QVERIFY2(module.connect_user(env.medical.login, env.medical.password, reason),
             qPrintable(reason));
    Tmain_form_doctor main_form(module);
    main_form.show();
    // Opening the panel loads the open model. The patient's row is looked up only after that.
    main_form.Panel_day_sheets->set_open(true);
    day_sheet_model* open = main_form.Panel_day_sheets->open_model();
    const int row = row_of_patient(open, patient_id);
    QVERIFY(row >= 0);

    auto* grid = main_form.Panel_day_sheets->findChild<QTableView*>(QStringLiteral("DBGrid_open"));
    // The chart is searched for right after the signal with no event loop in between, so opening
    // it must happen within the double-click handler.
    emit grid->doubleClicked(open->index(row, 1));
    TForm_progress_notes* form = open_progress_notes();
    QVERIFY(form);
    QCOMPARE(form->patient_id(), patient_id);
    QVERIFY(QTest::qWaitForWindowExposed(form));

    // The pen events go to the ink control inside the page. get_ink must then hold exactly the
    // three strokes.
    write_with_pen(form->ink_page()->ink_control());
    const ink::Ink written = form->ink_page()->get_ink();
    QCOMPARE(written.strokes.size(), std::size_t(3));
    form->text_field()->set_text(QStringLiteral("Typical road"));
    // Field 1 is read back below through last_vital_panel(1), the blood pressure panel.
    form->vital_field(1)->set_text(QStringLiteral("118/76"));
    auto* save_exit = form->findChild<QPushButton*>(QStringLiteral("Button_save_exit"));
    QVERIFY(save_exit);
    // Closing after the save asks for the visit's bill; Yes opens the billing form.
    int billed_patient = 0;
    // The replaced launcher records which patient the bill was requested for and returns false, so
    // no real billing form runs.
    main_form.run_billing_form = [&billed_patient](QWidget*, billing_form_request& request) {
        billed_patient = request.patient_id;
        return false;
    };
    QTest::mouseClick(save_exit, Qt::LeftButton);
    // If the form stays open, the failure shows every recorded message joined by '|'.
    QVERIFY2(!form->isVisible(), qPrintable(recorded.texts().join(QLatin1Char('|'))));
    QCOMPARE(billed_patient, patient_id);
    // Pending deferred deletions run here, before the closed list is used to reopen the chart.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The day sheet shows the visit closed without a refresh; reopen it from there.
    const day_sheet_model* closed = main_form.Panel_day_sheets->closed_model();
    const int closed_row = row_of_patient(closed, patient_id);
    QVERIFY(closed_row >= 0);
    // The open model passed no refresh, yet the patient is gone from it: the visit moved lists
    // during the save.
    QCOMPARE(row_of_patient(open, patient_id), -1);
    auto* closed_grid =
        main_form.Panel_day_sheets->findChild<QTableView*>(QStringLiteral("DBGrid_closed"));
    emit closed_grid->doubleClicked(closed->index(closed_row, 1));
    TForm_progress_notes* reopened = open_progress_notes();
    QVERIFY(reopened);
    QCOMPARE(reopened->patient_id(), patient_id);

    // First in the history, with the strokes as the database holds them.
    const std::vector<TProgressNotes>& history = reopened->history_page();
    QVERIFY(!history.empty());
    QCOMPARE(history.front().text_note, QStringList{QStringLiteral("Typical road")});
    const QByteArray& payload = history.front().image_note;
    // The stored payload is decoded from the ink stream and compared point by point with the
    // strokes taken before the save. Every point must survive the round trip through the database.
    QVERIFY(points_of(ink::stream_to_ink(
                std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                          std::size_t(payload.size())))) == points_of(written));
    QPlainTextEdit* bp = reopened->last_vital_panel(1)->text_child();
    QVERIFY(bp);
    QCOMPARE(bp->toPlainText(), QStringLiteral("118/76"));
    // A stored value also fills the date label beside the panel.
    QVERIFY(!reopened->last_vital_date(1)->text().isEmpty());
    reopened->close();
}

// Three charts are opened in turn. Only the third asks a question, and the answer No leaves the
// first two open. Opening the third again with the answer Yes replaces the oldest chart,
// patients[0], so the count stays at two.
void TypicalRoadTest::at_most_two_charts_are_open() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const int doctor_id = user_id_of(env.medical.login);
    TDataModule_doctor_side module;
    QString reason;
    QVERIFY2(module.connect_user(env.medical.login, env.medical.password, reason),
             qPrintable(reason));
    Tmain_form_doctor main_form(module);
    auto open_windows = [] {
        std::vector<TForm_progress_notes*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* notes = qobject_cast<TForm_progress_notes*>(window);
                notes && notes->isVisible())
                found.push_back(notes);
        return found;
    };
    std::vector<int> patients;
    for (int i = 0; i < 3; ++i) {
        TDoctor_appointment visit;
        visit.patient_id = patient_of(*setup, env.medical.login);
        visit.doctor_id = doctor_id;
        patients.push_back(visit.patient_id);
        // The scripted No applies only to the third open, the one expected to ask.
        if (i == 2)
            recorded.answers = {Answer::no};
        main_form.open_chart(visit, {});
    }
    QCOMPARE(open_windows().size(), std::size_t(2));
    // One question over three opens: the first two open without asking.
    QCOMPARE(recorded.asked.size(), 1);
    for (TForm_progress_notes* window : open_windows())
        QVERIFY(window->patient_id() != patients[2]);

    TDoctor_appointment third;
    third.patient_id = patients[2];
    third.doctor_id = doctor_id;
    recorded.answers = {Answer::yes};
    main_form.open_chart(third, {});
    // Deferred deletions run before the windows are counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto now_open = open_windows();
    QCOMPARE(now_open.size(), std::size_t(2));
    QVERIFY(std::any_of(now_open.begin(), now_open.end(),
                        [&](TForm_progress_notes* w) { return w->patient_id() == patients[2]; }));
    QVERIFY(std::none_of(now_open.begin(), now_open.end(),
                         [&](TForm_progress_notes* w) { return w->patient_id() == patients[0]; }));
    for (TForm_progress_notes* window : now_open)
        window->close();
}

// QTEST_MAIN creates the QApplication the widgets need and runs both slots.
QTEST_MAIN(TypicalRoadTest)
#include "typical_road_test.moc"
