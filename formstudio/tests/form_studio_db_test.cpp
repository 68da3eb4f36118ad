// Designs stored from the designer's window into the test server and opened again.
#include "../../patients/tests/patient_test_support.h"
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
        auto admin = connect_as(test_environment().sysadmin);
        TForm_studio window(admin.get());
        make_design(window);
        const QString name =
            QStringLiteral("Consent ") + QString::number(QDateTime::currentMSecsSinceEpoch());
        int first = 0;
        int second = 0;
        QString reason;
        QVERIFY2(window.save_project_to_database(name, first, reason), qPrintable(reason));
        // Each save adds a new design.
        QVERIFY2(window.save_project_to_database(name, second, reason), qPrintable(reason));
        QVERIFY(second != first);

        TForm_studio reopened(admin.get());
        QVERIFY2(reopened.open_project_from_database(first, reason), qPrintable(reason));
        QVERIFY(reopened.design(QStringLiteral("c")) == window.design(QStringLiteral("c")));
        QCOMPARE(reopened.document_type(), forms::form_status::hand_out);
        // The picture travels as JPEG: same size, nearly the same pixels.
        QCOMPARE(reopened.picture().size(), window.picture().size());
        QVERIFY(qAbs(qGray(reopened.picture().pixel(500, 40)) -
                     qGray(window.picture().pixel(500, 40))) < 8);
    }

    void a_failed_store_or_open_leaves_the_design_open() {
        auto doctor = connect_as(test_environment().medical);
        TForm_studio window(doctor.get());
        make_design(window);
        const forms::form_definition before = window.design(QStringLiteral("c"));
        int id = 0;
        QString reason;
        QVERIFY(!window.save_project_to_database(QStringLiteral("Not mine"), id, reason));
        QVERIFY2(reason.startsWith(
                     QStringLiteral("Unable to insert the form in the database.\r\nReason: \r\n")),
                 qPrintable(reason));
        QVERIFY(window.changed());

        QVERIFY(!window.open_project_from_database(-1, reason));
        QVERIFY(window.design(QStringLiteral("c")) == before);
    }
};

QTEST_MAIN(FormStudioDb)
#include "form_studio_db_test.moc"
