// The forms windows on the offscreen platform, against the test server.
#include "../../patients/tests/patient_test_support.h"
#include "common/messages_unit.h"
#include "forms/Form_form_list_unit.h"
#include "forms/form_calls_unit.h"
#include "ink/ink_jpeg.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;
using quillchart::testing::TestLogin;

namespace {

struct session {
    explicit session(const TestLogin& login) {
        QString reason;
        if (!module.connect_user(login.login, login.password, reason))
            throw std::runtime_error(reason.toStdString());
    }
    TDataModule1 module;
    patient_workspace workspace{module};
};

QByteArray paper_jpeg() {
    QImage paper(170, 220, QImage::Format_RGB32);
    paper.fill(Qt::white);
    const auto bytes = ink::encode_jpeg(paper);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

int add_design(const QString& name, forms::form_status status, const QByteArray& jpeg) {
    auto admin = connect_as(test_environment().sysadmin);
    int id = 0;
    QString reason;
    if (!forms::add_form_design(*admin, name, QStringLiteral("[general]\r\nw=8.50\r\n"), status,
                                jpeg, id, reason))
        throw std::runtime_error(reason.toStdString());
    return id;
}

int row_named(const forms::TForm_form_list& list, const QString& name) {
    const QAbstractItemModel* model = list.DBGrid_forms->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return row;
    return -1;
}

} // namespace

class FormWindows : public QObject {
    Q_OBJECT

private slots:
    // The list shows forms or hand-outs; moving to a row loads its design for the preview;
    // Print closes the list as a print-only choice.
    void form_list_offers_the_chosen_kind_and_loads_the_design() {
        const QString form_name = QStringLiteral("List form ") + unique_word();
        const QString hand_out_name = QStringLiteral("List hand-out ") + unique_word();
        const QByteArray jpeg = paper_jpeg();
        const int form_id = add_design(form_name, forms::form_status::form, jpeg);
        add_design(hand_out_name, forms::form_status::hand_out, {});

        session doctor(test_environment().medical);
        TRecorded_messages shown;
        forms::TForm_form_list list(doctor.workspace);
        list.open_list();
        QVERIFY(list.RadioButton_forms->isChecked());
        QCOMPARE(list.DBGrid_forms->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Form Name"));
        const int row = row_named(list, form_name);
        QVERIFY(row >= 0);
        QCOMPARE(row_named(list, hand_out_name), -1);
        list.DBGrid_forms->selectRow(row);
        QCOMPARE(list.form_id, form_id);
        QCOMPARE(list.form_text, QStringLiteral("[general]\r\nw=8.50\r\n"));
        QCOMPARE(list.form_picture, jpeg);
        QVERIFY(!list.Image_preview->pixmap().isNull());

        list.RadioButton_hand_outs->setChecked(true);
        QVERIFY(row_named(list, hand_out_name) >= 0);
        QCOMPARE(row_named(list, form_name), -1);
        list.DBGrid_forms->selectRow(row_named(list, hand_out_name));
        QVERIFY(list.form_picture.isEmpty());
        QVERIFY(list.Image_preview->pixmap().isNull());

        list.Button_print->click();
        QCOMPARE(list.result(), int(QDialog::Accepted));
        QVERIFY(list.print_only);
        QVERIFY(shown.texts().isEmpty());
    }

    // Office staff do not fill forms: the list fails with the permission text, stays empty
    // and Open does not close it.
    void form_list_refused_shows_the_permission_text() {
        session office(test_environment().office);
        TRecorded_messages shown;
        forms::TForm_form_list list(office.workspace);
        list.show();
        list.open_list();
        QCOMPARE(shown.texts(),
                 QStringList{QStringLiteral("You do not have permission for this option.")});
        QCOMPARE(list.row_count(), 0);
        list.Button_open->click();
        QVERIFY(list.isVisible());
        list.Button_cancel->click();
        QCOMPARE(list.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(FormWindows)
#include "form_windows_db_test.moc"
