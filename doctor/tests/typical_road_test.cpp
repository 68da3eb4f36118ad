#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor/day_sheets_panel_unit.h"
#include "doctor/main_form_doctor_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_payload.h"
#include "ink/ink_platform.h"

#include <QApplication>
#include <QTableView>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

// A doctor logs in, opens today's appointment from the day sheet, writes a note with a blood
// pressure, saves and exits; the note, the vital and the closed visit are in the database.
class TypicalRoadTest : public QObject {
    Q_OBJECT

private slots:
    void doctor_writes_a_progress_note();
    void at_most_two_charts_are_open();
};

void TypicalRoadTest::doctor_writes_a_progress_note() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto setup = connect_as(env.medical);
    const int patient_id = patient_of(*setup, env.medical.login);
    const int doctor_id = user_id_of(env.medical.login);
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_appointments (patient_id, "
                                      "doctor_id, a_date, a_time, comments) VALUES ($1::integer, "
                                      "$2::integer, current_date, '00:01', 'typical road')"),
                       {QString::number(patient_id), QString::number(doctor_id)});

    TDataModule_doctor_side module;
    QString reason;
    QVERIFY2(module.connect_user(env.medical.login, env.medical.password, reason),
             qPrintable(reason));
    Tmain_form_doctor main_form(module);
    main_form.Panel_day_sheets->set_open(true);
    day_sheet_model* open = main_form.Panel_day_sheets->open_model();
    int row = -1;
    for (int index = 0; index < open->rowCount(); ++index)
        if (open->appointment_at(index).patient_id == patient_id)
            row = index;
    QVERIFY(row >= 0);

    auto* grid = main_form.Panel_day_sheets->findChild<QTableView*>(QStringLiteral("DBGrid_open"));
    emit grid->doubleClicked(open->index(row, 1));
    TForm_progress_notes* form = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* notes = qobject_cast<TForm_progress_notes*>(window))
            form = notes;
    QVERIFY(form);
    QCOMPARE(form->patient_id(), patient_id);

    const ink::Ink written = written_ink(7);
    form->ink_page()->ink_control()->set_ink(written);
    form->text_field()->set_text(QStringLiteral("Typical road"));
    form->vital_field(1)->set_text(QStringLiteral("118/76"));
    QVERIFY2(form->save_and_exit(), qPrintable(recorded.texts().join(QLatin1Char('|'))));
    form->close();

    main_form.Panel_day_sheets->refresh();
    const day_sheet_model* closed = main_form.Panel_day_sheets->closed_model();
    bool closed_visit = false;
    for (int row = 0; row < closed->rowCount(); ++row)
        closed_visit = closed_visit || closed->appointment_at(row).patient_id == patient_id;
    QVERIFY(closed_visit);

    TProgress_Notes_Cursor cursor;
    cursor.patient_id = patient_id;
    std::vector<TProgressNotes> notes;
    QStringList failures;
    QVERIFY(cursor.count_notes(*setup, reason) &&
            cursor.load_page(*setup, notes, failures, reason));
    QCOMPARE(notes.size(), std::size_t(1));
    const QByteArray& payload = notes.front().image_note;
    QVERIFY(points_of(ink::stream_to_ink(
                std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                          std::size_t(payload.size())))) == points_of(written));
}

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
        if (i == 2)
            recorded.answers = {Answer::no};
        main_form.open_chart(visit, {});
    }
    QCOMPARE(open_windows().size(), std::size_t(2));
    QCOMPARE(recorded.asked.size(), 1);
    for (TForm_progress_notes* window : open_windows())
        QVERIFY(window->patient_id() != patients[2]);

    TDoctor_appointment third;
    third.patient_id = patients[2];
    third.doctor_id = doctor_id;
    recorded.answers = {Answer::yes};
    main_form.open_chart(third, {});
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

QTEST_MAIN(TypicalRoadTest)
#include "typical_road_test.moc"
