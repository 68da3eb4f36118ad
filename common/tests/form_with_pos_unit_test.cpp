/*
 * Qt Test cases for TForm_with_pos, which saves a window's bounds under a section named after its
 * form name in an ini file and restores them when a window of that name opens. A window with
 * nothing usable stored opens maximised. Closing it writes its left, top, width and height, even
 * when it is maximised. A later window of the same name reopens unmaximised at those bounds. The
 * data-driven cases cover stored, partial, invalid and foreign sections. cleanup deletes the file
 * after each slot, so every slot starts without stored bounds.
 */
#include "common/form_with_pos_unit.h"
#include "common/ini_file_unit.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using quillchart::ini_file;
using quillchart::TForm_with_pos;

class FormWithPosTest : public QObject {
    Q_OBJECT

private:
    QString ini_path() const { return dir_.filePath("doctordesk.ini"); }

    // Waits until the window is exposed before returning, so its geometry is settled when
    // compared. A failure only warns, and the comparisons then report the difference.
    std::unique_ptr<TForm_with_pos> open_window(const QString& form_name) {
        auto window = std::make_unique<TForm_with_pos>(form_name, nullptr, ini_path());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return window;
    }

    QTemporaryDir dir_;

private slots:
    void cleanup() { QFile::remove(ini_path()); }

    void first_run_opens_maximised_then_reopens_where_closed() {
        auto first = open_window("main_form_doctor");
        QVERIFY(first->isMaximized());
        // The place is the frame's, the size the window's own, as move() and resize() take them.
        const QPoint maximised_place = first->pos();
        const QSize maximised_size = first->size();
        // Destroying the window is what stores its bounds; the file is read only after this.
        first.reset();

        // A maximised window leaves its maximised bounds behind.
        const ini_file saved(ini_path());
        QCOMPARE(saved.read_integer("main_form_doctor", "width", -1), maximised_size.width());
        QCOMPARE(saved.read_integer("main_form_doctor", "height", -1), maximised_size.height());
        QCOMPARE(saved.read_integer("main_form_doctor", "left", -1), maximised_place.x());
        QCOMPARE(saved.read_integer("main_form_doctor", "top", -1), maximised_place.y());

        auto second = open_window("main_form_doctor");
        // The stored maximised bounds come back as a normal window of the same size and place.
        QVERIFY(!second->isMaximized());
        QCOMPARE(second->size(), maximised_size);
        QCOMPARE(second->pos(), maximised_place);
        second->move(40, 50);
        second->resize(500, 300);
        second.reset();

        // Another window of the same form name shares the section.
        auto third = open_window("main_form_doctor");
        QCOMPARE(third->size(), QSize(500, 300));
        QCOMPARE(third->pos(), QPoint(40, 50));
    }

    void restore_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QRect>("frame"); // left, top, width, height when not maximised

        QTest::newRow("stored bounds") << QByteArray("[main_form_admin]\nheight=350\nwidth=520\n"
                                                     "left=12\ntop=34\n")
                                       << false << QRect(12, 34, 520, 350);
        // Section and key names are matched without regard to case.
        QTest::newRow("section name in other case")
            << QByteArray("[MAIN_FORM_ADMIN]\nWidth=520\nHeight=350\nLeft=12\nTop=34\n") << false
            << QRect(12, 34, 520, 350);
        // With only a width stored, the height falls back to 300 and the place to 30, 30.
        QTest::newRow("only a width")
            << QByteArray("[main_form_admin]\nwidth=520\n") << false << QRect(30, 30, 520, 300);
        // A width of 0 or a non-number counts as nothing stored, so the window opens maximised.
        QTest::newRow("width 0") << QByteArray("[main_form_admin]\nheight=350\nwidth=0\n"
                                               "left=12\ntop=34\n")
                                 << true << QRect();
        QTest::newRow("width not a number")
            << QByteArray("[main_form_admin]\nwidth=wide\n") << true << QRect();
        // Bounds are looked up only in the section of the window's own form name.
        QTest::newRow("another window's section")
            << QByteArray("[main_form_doctor]\nheight=350\nwidth=520\n") << true << QRect();
    }

    void restore() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, maximised);
        QFETCH(QRect, frame);
        quillchart::test::write_file(ini_path(), ini);

        auto window = open_window("main_form_admin");
        QCOMPARE(window->isMaximized(), maximised);
        if (!maximised) {
            QCOMPARE(window->pos(), frame.topLeft());
            QCOMPARE(window->size(), frame.size());
        }
    }

    void storing_keeps_the_rest_of_the_file() {
        quillchart::test::write_file(ini_path(), "[user_data]\nuser_name=dr.who\n");
        // Opening and closing at once is enough to write the section; the user_data key must still
        // be there afterwards.
        open_window("main_form_doctor").reset();
        const ini_file saved(ini_path());
        QCOMPARE(saved.read_string("user_data", "user_name", ""), QString("dr.who"));
        QVERIFY(saved.value_exists("main_form_doctor", "top"));
    }
};

QTEST_MAIN(FormWithPosTest)
#include "form_with_pos_unit_test.moc"
