/*
 * Qt checks of the vitals history window. They start with the pure placement rule
 * vitals_history_position. The rest load rows inserted with superuser rights into the test
 * database: five rows then all of them, newest first, with sizes and colours. Other runs cover
 * values shrunk to fit their column, ink, picture, text and unreadable payloads, and a patient
 * hidden from another doctor. TRecorded_messages captures any message the window would show, so
 * each run can check what was reported.
 */
#include "common/logs_class_unit.h"
#include "common/messages_unit.h"
#include "doctor/vitals_history_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_payload.h"
#include "patients/short_formats_unit.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// Turns the bytes into hex text for the insert's $5 parameter, which decode() turns back into
// bytes on the server.
QString hex_of(const ink::Bytes& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

// Stores one value of the kind for the patient, dated the given number of days into 2031.
void insert_vital(const QString& kind, int patient_id, int day, const QString& text,
                  const QString& payload_hex = {}) {
    // An empty payload_hex becomes NULL through nullif, so text-only rows have no image. Each row
    // is stamped 08:00 on 2031-01-01 plus day days, matching day_of(day).
    superuser()->query(
        QStringLiteral("INSERT INTO quillchart.%1 (patient_id, a_date_time, user_id, str_value, "
                       "image_value) VALUES ($1::integer, timestamp '2031-01-01 08:00' + "
                       "$2::integer * interval '1 day', $3::integer, $4, "
                       "decode(nullif($5, ''), 'hex'))")
            .arg(kind),
        {QString::number(patient_id), QString::number(day),
         QString::number(user_id_of(testing::test_environment().medical.login)), text,
         payload_hex});
}

QDate day_of(int day) {
    return QDate(2031, 1, 1).addDays(day);
}

} // namespace

class VitalsHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void five_rows_then_all_newest_first();
    void text_shrinks_to_fit_the_column();
    void handwriting_pictures_and_broken_rows();
    void other_doctors_patient_is_refused();
};

// Worked cases: 640 is the centre of a 1280-wide desktop, so it still opens at the pointer, while
// 641 opens at 641-315=326. On a 500-wide desktop, 240+315 passes 480, so x=500-20-315=165. A tall
// window at 600 is lifted to 800-335=465. On the second screen the centre is 2240, so
// x=3100-315=2785.
void VitalsHistoryTest::placement_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QPoint>("expected");
    const QRect desktop(0, 0, 1280, 800);
    const QSize small(315, 100);
    QTest::newRow("left half opens at the pointer")
        << QPoint(100, 100) << small << desktop << QPoint(100, 100);
    QTest::newRow("the middle still counts as left")
        << QPoint(640, 100) << small << desktop << QPoint(640, 100);
    QTest::newRow("right half opens left of the pointer")
        << QPoint(641, 100) << small << desktop << QPoint(326, 100);
    QTest::newRow("5 from the left edge") << QPoint(2, 100) << small << desktop << QPoint(5, 100);
    QTest::newRow("20 from the right edge")
        << QPoint(240, 50) << small << QRect(0, 0, 500, 400) << QPoint(165, 50);
    QTest::newRow("near the bottom opens 140 higher")
        << QPoint(100, 760) << small << desktop << QPoint(100, 620);
    QTest::newRow("60 from the bottom is not near")
        << QPoint(100, 740) << QSize(315, 60) << desktop << QPoint(100, 740);
    QTest::newRow("a tall window is lifted onto the desktop")
        << QPoint(100, 600) << QSize(315, 335) << desktop << QPoint(100, 465);
    QTest::newRow("second screen")
        << QPoint(3100, 10) << small << QRect(1280, 0, 1920, 1080) << QPoint(2785, 10);
}

void VitalsHistoryTest::placement() {
    QFETCH(QPoint, pointer);
    QFETCH(QSize, size);
    QFETCH(QRect, desktop);
    QFETCH(QPoint, expected);
    QCOMPARE(vitals_history_position(pointer, size, desktop), expected);
}

// Thirty weight rows, days 1 to 30, valued 61 to 90 kg. Newest first, row i is day 30-i with value
// 90-i.
void VitalsHistoryTest::five_rows_then_all_newest_first() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    for (int day = 1; day <= 30; ++day)
        insert_vital(vital_table_weight, patient_id, day, QStringLiteral("%1 kg").arg(60 + day));

    TForm_vitals_history form(*doctor, vital_table_weight, patient_id, true);
    QCOMPARE(form.windowTitle(), QStringLiteral("Weight History"));
    QCOMPARE(form.width(), 315);
    QCOMPARE(form.value_column_width(), 150);
    QVERIFY(form.load(vital_history::last_five));
    form.show();
    QCoreApplication::processEvents();
    QCOMPARE(form.row_count(), 5);
    // A maximum of 0 means the five rows fit without scrolling.
    QCOMPARE(form.ScrollBox_history->verticalScrollBar()->maximum(), 0);

    // "Show more" reloads all rows and hides itself.
    QTest::mouseClick(form.Button_show_more_info, Qt::LeftButton);
    QVERIFY(form.Button_show_more_info->isHidden());
    QCOMPARE(form.row_count(), 30);
    QCoreApplication::processEvents();
    for (int i = 0; i < 30; ++i) {
        QCOMPARE(form.row_panel(i)->height(), TForm_vitals_history::row_height);
        QCOMPARE(form.row_panel(i)->y(), i * TForm_vitals_history::row_height);
        QCOMPARE(form.row_value(i)->caption(), QStringLiteral("%1 kg").arg(90 - i));
        QVERIFY(form.row_label(i)->text().startsWith(short_date_text(day_of(30 - i)) + u' '));
        QCOMPARE(form.row_panel(i)->palette().color(QPalette::Window),
                 i % 2 == 0 ? QColor(0xEB, 0xEB, 0xEE) : QColor(0xD2, 0xEC, 0xFF));
    }
    // 1,800 pixels of rows do not fit the screen: the window stops at its height and scrolls.
    QVERIFY(form.height() < 30 * TForm_vitals_history::row_height);
    QVERIFY(form.ScrollBox_history->verticalScrollBar()->maximum() > 0);
    // A clean load reports no message.
    QVERIFY(recorded.shown.empty());
}

void VitalsHistoryTest::text_shrinks_to_fit_the_column() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);

    // A value too wide for the column at 12 point bold that fits at 10 point regular.
    QFont base;
    QFont bold_12 = base;
    bold_12.setPointSize(12);
    bold_12.setBold(true);
    QFont regular_10 = base;
    regular_10.setPointSize(10);
    QString middle = QStringLiteral("120/80");
    // " 9" is added until the text is wider than 150 px at 12 point bold. It must then fit at 10
    // point regular, so the middle row lands on the middle size whatever the platform font is.
    while (QFontMetrics(bold_12).horizontalAdvance(middle) <= 150)
        middle += QStringLiteral(" 9");
    QVERIFY(QFontMetrics(regular_10).horizontalAdvance(middle) <= 150);
    const QString wide = QStringLiteral("sitting 120/80, standing 135/85, after walk 150/90");
    // Rows are dated days 3, 2 and 1, so newest first they show 120/80, then middle, then wide.
    insert_vital(vital_table_bp, patient_id, 3, QStringLiteral("120/80"));
    insert_vital(vital_table_bp, patient_id, 2, middle);
    insert_vital(vital_table_bp, patient_id, 1, wide);

    TForm_vitals_history form(*doctor, vital_table_bp, patient_id, true);
    QCOMPARE(form.windowTitle(), QStringLiteral("Blood Pressure History"));
    QVERIFY(form.load(vital_history::last_five));
    QCOMPARE(form.row_count(), 3);
    const struct {
        int point_size;
        bool bold;
    } expected[] = {{12, true}, {10, false}, {8, false}};
    for (int i = 0; i < 3; ++i) {
        const QFont font = form.row_value(i)->font();
        QCOMPARE(font.pointSize(), expected[i].point_size);
        QCOMPARE(font.bold(), expected[i].bold);
        QCOMPARE(form.row_label(i)->font().pointSize(), 10);
        QVERIFY(form.row_label(i)->font().bold());
    }
    QCOMPARE(form.row_value(2)->toolTip(), wide); // cut at 8 point: shown whole on hover
    QVERIFY(form.row_value(0)->toolTip().isEmpty());
    QVERIFY(recorded.shown.empty());
}

void VitalsHistoryTest::handwriting_pictures_and_broken_rows() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    const ink::Ink ink = written_ink(4);
    // Day 1 holds serialized ink, day 2 a JPEG of the same ink, day 3 text only, and day 4 four
    // bytes that are neither. Newest first, row 0 is the unreadable one.
    insert_vital(vital_table_other_1, patient_id, 1, {}, hex_of(ink::ink_to_stream(ink)));
    insert_vital(vital_table_other_1, patient_id, 2, {},
                 hex_of(ink::ink_to_jpeg(ink, ink::CompressionCode::maximum)));
    insert_vital(vital_table_other_1, patient_id, 3, QStringLiteral("Temp 37.2 C"));
    insert_vital(vital_table_other_1, patient_id, 4, {}, QStringLiteral("00112233"));

    QTemporaryDir folder;
    // The log goes to a temporary folder so its text can be read afterwards. It is attached before
    // load.
    Tlogs logs(folder.filePath(QStringLiteral("doctor.log")), log_feedback{});
    TForm_vitals_history form(*doctor, vital_table_other_1, patient_id, true);
    form.set_logs(&logs);
    QCOMPARE(form.windowTitle(), QStringLiteral("Other History"));
    // The other kind gets a wider window and value column than weight's 315 and 150.
    QCOMPARE(form.width(), 365);
    QCOMPARE(form.value_column_width(), 200);
    QVERIFY(form.load(vital_history::last_five));
    QCOMPARE(form.row_count(), 4);
    QCOMPARE(form.row_value(1)->caption(), QStringLiteral("Temp 37.2 C"));
    QCOMPARE(form.row_value(2)->state(), ink::ViewState::picture);
    QVERIFY(!form.row_value(2)->picture_child()->pixmap().isNull());
    QCOMPARE(form.row_value(3)->state(), ink::ViewState::stored_ink);
    // The stream row is decoded back to the same points that were written.
    QCOMPARE(points_of(form.row_value(3)->view_ink()), points_of(ink));

    // The unreadable payload leaves its row empty, is logged and reported once.
    QCOMPARE(form.row_value(0)->state(), ink::ViewState::empty_or_text);
    QCOMPARE(recorded.texts(),
             QStringList{QStringLiteral(
                 "Unable to show all information. Contact your technical support.")});
    QFile log(logs.log_file_name);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Only the start of the entry up to "Reason: " is checked; the decoder's text follows it.
    QVERIFY(QString::fromUtf8(log.readAll())
                .contains(QStringLiteral("item 1:Unable to show vital information. Item: 1.\r\n"
                                         "Reason: ")));
}

void VitalsHistoryTest::other_doctors_patient_is_refused() {
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    const int patient_id = patient_of(*doctor, env.medical.login);
    insert_vital(vital_table_bp, patient_id, 1, QStringLiteral("120/80"));
    auto other_doctor = connect_as(env.medical2);

    // Hidden from this doctor, the patient has no vitals to show, as a missing one has none.
    TForm_vitals_history form(*other_doctor, vital_table_bp, patient_id, true);
    QVERIFY(form.load(vital_history::last_five));
    QCOMPARE(form.row_count(), 0);
    QVERIFY(recorded.texts().isEmpty());
}

// QTEST_MAIN runs the slots in order. placement runs once for each row of placement_data.
QTEST_MAIN(VitalsHistoryTest)
#include "vitals_history_test.moc"
