// Designs stored from the designer's window into the test server and opened again.
#include "../../patients/tests/patient_test_support.h"
#include "common/messages_unit.h"
#include "formstudio/Form_forms_unit.h"
#include "studio_test_support.h"

using namespace quillchart;
using namespace quillchart::formstudio;
using namespace quillchart::formstudio::test;
using quillchart::test::connect_as;
using quillchart::testing::test_environment;

class FormStudioDb : public QObject {
    Q_OBJECT

private slots:
    void a_design_stored_in_the_database_opens_identical() {
        // Saves the same design twice under a name carrying the current milliseconds, so each run
        // stores under a name of its own. It then opens the first stored id in a second window and
        // compares the definitions and the document type exactly, but the picture only by size and
        // by one pixel's grey level.
        auto admin = connect_as(test_environment().sysadmin);
        // The connection is declared before the window, so it is destroyed after it and outlives
        // every use the window makes of the raw pointer from get().
        TForm_studio window(admin.get());
        make_design(window);
        const QString name =
            QStringLiteral("Consent ") + QString::number(QDateTime::currentMSecsSinceEpoch());
        // Out-parameters that receive the id of the stored design from each save.
        int first = 0;
        int second = 0;
        QString reason;
        QVERIFY2(window.save_project_to_database(name, first, reason), qPrintable(reason));
        // Each save adds a new design.
        QVERIFY2(window.save_project_to_database(name, second, reason), qPrintable(reason));
        // Two saves of one name giving two ids means the name is not a key that a second save
        // overwrites.
        QVERIFY(second != first);

        TForm_studio reopened(admin.get());
        QVERIFY2(reopened.open_project_from_database(first, reason), qPrintable(reason));
        QVERIFY(reopened.design(QStringLiteral("c")) == window.design(QStringLiteral("c")));
        QCOMPARE(reopened.document_type(), forms::form_status::hand_out);
        // The picture travels as JPEG: same size, nearly the same pixels.
        QCOMPARE(reopened.picture().size(), window.picture().size());
        // A grey difference below 8 at one point allows for the loss from re-encoding the picture
        // as JPEG, while still catching a wrong or missing picture.
        QVERIFY(qAbs(qGray(reopened.picture().pixel(500, 40)) -
                     qGray(window.picture().pixel(500, 40))) < 8);
    }

    // Uses the medical login, whose save is refused. The test checks that neither a refused store
    // nor an open of an invalid id disturbs the design in the window.
    void a_failed_store_or_open_leaves_the_design_open() {
        auto doctor = connect_as(test_environment().medical);
        TForm_studio window(doctor.get());
        make_design(window);
        const forms::form_definition before = window.design(QStringLiteral("c"));
        int id = 0;
        QString reason;
        QVERIFY(!window.save_project_to_database(QStringLiteral("Not mine"), id, reason));
        // Only the start of the message is fixed; whatever follows the reason prefix comes from
        // the server and may vary.
        QVERIFY2(reason.startsWith(
                     QStringLiteral("Unable to insert the form in the database.\r\nReason: \r\n")),
                 qPrintable(reason));
        // The failed save leaves the window marked as changed, so the unsaved-changes question
        // still applies to this design.
        QVERIFY(window.changed());

        // Id -1 matches no stored design; the comparison with before shows that the failed open
        // left every box as it was.
        QVERIFY(!window.open_project_from_database(-1, reason));
        QVERIFY(window.design(QStringLiteral("c")) == before);
    }

    // Drives the forms window against a design just stored: status changes and their row colour,
    // renaming rules, opening through the designer, and deletion behind a yes/no question.
    void the_forms_window_renames_switches_deletes_and_opens_designs() {
        TRecorded_messages answers;
        auto admin = connect_as(test_environment().sysadmin);
        TForm_studio window(admin.get());
        make_design(window);
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        int id = 0;
        QString reason;
        QVERIFY2(
            window.save_project_to_database(QStringLiteral("Forms window ") + stamp, id, reason),
            qPrintable(reason));

        // The forms window takes the connection by reference, so admin must stay alive for as long
        // as forms does.
        TForm_forms forms(*admin);
        QVERIFY2(forms.refresh(reason), qPrintable(reason));
        QCOMPARE(forms.Grid_forms->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
        QVERIFY(forms.choose(id));
        // Per form_status_toggles_data, 101 is the active hand-out status, which is the status a
        // fresh save of this design gets.
        QCOMPARE(forms.chosen_form_status(), 101);

        // De-activated: status 102, painted; as a form: 2; active again: 1.
        forms.Button_activate->click();
        QCOMPARE(forms.chosen_form_id(), id);
        QCOMPARE(forms.chosen_form_status(), 102);
        const QTableWidgetItem* row = forms.Grid_forms->item(forms.Grid_forms->currentRow(), 0);
        QCOMPARE(row->background().color(), QColor(0xF2, 0xC9, 0x77));
        forms.Button_hand_out->click();
        QCOMPARE(forms.chosen_form_status(), 2);
        forms.Button_activate->click();
        QCOMPARE(forms.chosen_form_status(), 1);
        QCOMPARE(forms.Grid_forms->item(forms.Grid_forms->currentRow(), 0)->background().style(),
                 Qt::NoBrush);

        // Toggles the design from 1 to 2 for the screenshot, then chooses it again and toggles it
        // back to 1, so that Open below treats it as an active form.
        forms.Button_activate->click();
        forms.show();
        QVERIFY(QTest::qWaitForWindowExposed(&forms));
        forms.Grid_forms->clearSelection();
        screenshot(forms, QStringLiteral("studio13-forms-window"));
        forms.choose(id);
        forms.Button_activate->click();
        QCOMPARE(forms.chosen_form_status(), 1);
        // Leading and trailing spaces are trimmed: "  Renamed <stamp> " is stored as "Renamed
        // <stamp>".
        QVERIFY(forms.set_name(QStringLiteral("  Renamed ") + stamp + QStringLiteral(" ")));
        QCOMPARE(forms.chosen_form_name(), QStringLiteral("Renamed ") + stamp);
        // A 101-character name and a blank name are both refused; only the blank one is checked
        // for its message.
        QVERIFY(!forms.set_name(QString(101, QLatin1Char('n'))));
        QVERIFY(!forms.set_name(QStringLiteral("   ")));
        QCOMPARE(answers.texts().last(), QStringLiteral("Please enter a form name."));

        // "Open" hands the chosen design to the designer, which opens it as a form.
        window.database_form_chooser = [&] {
            forms.Button_open->click();
            return forms.form_to_open();
        };
        answers.answers = {Answer::yes};
        trigger(window, QStringLiteral("Open Project from Database"));
        // Status 1 opens the design as a form rather than a hand-out. The two boxes from
        // make_design come back, and a freshly opened design is not marked as changed.
        QCOMPARE(window.document_type(), forms::form_status::form);
        QCOMPARE(window.boxes().size(), std::size_t(2));
        QVERIFY(!window.changed());

        // Deleting asks; no keeps the design, yes removes it.
        answers.answers = {Answer::no};
        QVERIFY(!forms.delete_form());
        QCOMPARE(answers.asked.last(), QStringLiteral("Do you want to delete the form Renamed ") +
                                           stamp + QStringLiteral("."));
        answers.answers = {Answer::yes};
        QVERIFY(forms.delete_form());
        // Once deleted, the id is no longer in the list and can no longer be opened from the
        // database.
        QVERIFY(!forms.choose(id));
        TForm_studio reopened(admin.get());
        QVERIFY(!reopened.open_project_from_database(id, reason));
    }

    // Checks two refusals. A login without the right cannot list forms at all, and a toggle on a
    // row whose design is already gone shows the server's reason to the user.
    void the_forms_window_reports_refusals() {
        TRecorded_messages answers;
        auto admin = connect_as(test_environment().sysadmin);
        TForm_studio window(admin.get());
        make_design(window);
        int id = 0;
        QString reason;
        QVERIFY2(window.save_project_to_database(QStringLiteral("Refusals"), id, reason),
                 qPrintable(reason));

        auto doctor = connect_as(test_environment().medical);
        TForm_forms refused(*doctor);
        QVERIFY(!refused.refresh(reason));
        QVERIFY2(is_permission_refusal(reason), qPrintable(reason));

        // A design deleted behind the window's back: the server's reason is shown.
        TForm_forms forms(*admin);
        QVERIFY(forms.refresh(reason));
        QVERIFY(forms.choose(id));
        QString deleted;
        // Deletes the design directly through the connection, so the forms window still shows the
        // stale row.
        QVERIFY(admin->run_procedure(forms::sp_form_delete_form_call(id), QString(), deleted));
        // The status change fails on the missing design and reports through the message box, which
        // the recorded messages capture.
        QVERIFY(!forms.toggle_active());
        QVERIFY2(answers.texts().last().startsWith(
                     QStringLiteral("Unable to set the new status.\r\nReason: ")),
                 qPrintable(answers.texts().last()));
    }
};

// QTEST_MAIN supplies main for the test object. Including the .moc file is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FormStudioDb)
#include "form_studio_db_test.moc"
