// admintool's windows against the test server, driven as the administrator drives them.
#include "../../patients/tests/patient_test_support.h"
#include "admin/admin_pages_unit.h"
#include "admin/main_form_admin_unit.h"
#include "letters/template_category_manager_unit.h"
#include "letters/template_manager_unit.h"
#include "common/logs_class_unit.h"
#include "common/messages_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// A distinctive password text; the end-to-end test searches the server log, admintool's log and
// pg_stat_statements for it to show that the clear password is never written.
const QString canary = QStringLiteral("Canary-7Qx-Pw");

// Answers the modal windows: each filler fills the open window and says whether to press
// its OK button, whose checks may keep the window open for the next filler, as a person
// corrects what the window refused. Without fillers left the window is cancelled.
struct scripted_dialogs {
    // Consumed front to back across every modal window opened while this object lives, so one
    // queue can serve several windows in turn.
    std::deque<std::function<bool(QDialog&)>> fillers;
    scripted_dialogs() {
        // Replaces the shared runner for this object's lifetime; the lambda captures this, so the
        // object must outlive every window run through it.
        run_dialog() = [this](QDialog& dialog) {
            // Starting from Rejected keeps a stale Accepted from an earlier run from ending the
            // loop after a refused click.
            dialog.setResult(QDialog::Rejected);
            while (!fillers.empty()) {
                auto filler = std::move(fillers.front());
                fillers.pop_front();
                if (!filler(dialog))
                    return int(QDialog::Rejected);
                // Only a button named Button_add is pressed; a window without one counts as
                // accepted once its filler returns true.
                auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("Button_add"));
                if (!ok)
                    return int(QDialog::Accepted);
                // The click runs the window's own checks; if they refuse, the result stays
                // Rejected and the next filler gets the same open window.
                ok->click();
                if (dialog.result() == QDialog::Accepted)
                    return int(QDialog::Accepted);
            }
            // The fillers ran out while the window was still refusing, so it counts as cancelled.
            return int(QDialog::Rejected);
        };
    }
    // Puts back the plain exec() runner, so windows opened after this object are modal again.
    ~scripted_dialogs() {
        run_dialog() = [](QDialog& dialog) { return dialog.exec(); };
    }
};

void fill_login(QDialog& dialog, const QString& login, const QString& password,
                const QString& confirm) {
    // A null login leaves the login field untouched, as the password-change window needs because
    // its login is locked.
    if (!login.isNull())
        dialog.findChild<QLineEdit*>(QStringLiteral("Edit_login_name"))->setText(login);
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit_password"))->setText(password);
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit_confirm_password"))->setText(confirm);
}

void fill_user(QDialog& dialog, const QString& login, int type_position) {
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit_login_name"))->setText(login);
    // The padded last name checks trimming: the server must end up holding Made, not " Made ".
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit_last_name"))->setText(QStringLiteral(" Made "));
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit_first_name"))->setText(QStringLiteral("Dana"));
    // type_position is the combo index, and -1 leaves no type chosen; in the end-to-end test
    // position 1 is stored as user_type 2.
    dialog.findChild<QComboBox*>(QStringLiteral("ComboBox_user_type"))->setCurrentIndex(type_position);
}

QString file_text(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Removes both the user row and the server role, so the test starts without the login; the role
// name is quoted as an identifier because DROP ROLE takes no parameter.
void drop_login(const QString& login) {
    auto database = superuser();
    database->query(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = $1"), {login});
    database->execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(database->quote_identifier(login)));
}

// Under QC_SCREENSHOT_DIR, a picture of a window for a person to look at.
void screenshot(QWidget& window, const char* name) {
    // Without the variable, no window is shown or saved.
    const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    window.show();
    // Processing events lets the shown window lay out and paint before grab().
    QCoreApplication::processEvents();
    window.grab().save(folder + QStringLiteral("/admin21-%1.png").arg(QLatin1String(name)));
}

} // namespace

class AdmintoolTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void doctor_login_user_and_permits_end_to_end();
    void refusals_keep_lists_as_they_were();
    void user_without_login_is_painted();
    void audit_log_lists_filter_and_colour();
    void code_list_editor();
    void template_categories_reach_the_template_manager();
    void transfer_of_patients();

private:
    // logins() returns the login grid's current result, so each call sees the list as it was last
    // fetched.
    Tadmin_pages& pages() { return *window->pages; }
    result_set logins() { return pages().login_model->result(); }
    bool has_login(const QString& login);

    std::unique_ptr<TRecorded_messages> recorded;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Tlogs> logs;
    std::unique_ptr<TDataModule_admin> module;
    std::unique_ptr<Tmain_form_admin> window;
};

// Each test gets a fresh log file in its own temporary folder, a module connected as the system
// administrator, and a new main window; a failed connection stops the test with the reason.
void AdmintoolTest::init() {
    recorded = std::make_unique<TRecorded_messages>();
    folder = std::make_unique<QTemporaryDir>();
    logs = std::make_unique<Tlogs>(folder->filePath(QStringLiteral("admintool.log")));
    module = std::make_unique<TDataModule_admin>(logs.get());
    module->cfg.database = testing::test_environment().dsn;
    QString reason;
    const auto& admin = testing::test_environment().sysadmin;
    QVERIFY2(module->connect_user(admin.login, admin.password, reason), qPrintable(reason));
    window = std::make_unique<Tmain_form_admin>(*module);
    window->resize(1280, 640);
}

// Teardown reverses the build: the window goes before the module it holds, and the module before
// the logs it was given.
void AdmintoolTest::cleanup() {
    window.reset();
    module.reset();
    logs.reset();
    recorded.reset();
}

// Searches the already fetched list without asking the server again.
bool AdmintoolTest::has_login(const QString& login) {
    for (int row = 0; row < logins().row_count(); ++row)
        if (logins().value(row, QStringLiteral("login_name")).toString() == login)
            return true;
    return false;
}

// The administrator makes a doctor's login and user, takes a permit away and gives it back,
// and the doctor's own connection is refused and then allowed; then changes the password and
// removes user and login. The clear password reaches neither the server's log nor ours.
void AdmintoolTest::doctor_login_user_and_permits_end_to_end() {
    const QString login = QStringLiteral("qc_adm_doctor");
    // A login left by an earlier run is removed first, so add_login can make it again.
    drop_login(login);
    auto database = superuser();
    // While the login and user are made, every statement goes to the server log, so the end of the
    // test can search that log for the clear password.
    database->execute(QStringLiteral("ALTER SYSTEM SET log_statement = 'all'"));
    database->execute(QStringLiteral("SELECT pg_reload_conf()"));
    // pg_stat_statements is searched at the end only when the extension is installed.
    const bool statements_kept = !database->query(QStringLiteral(
        "SELECT 1 FROM pg_extension WHERE extname = 'pg_stat_statements'")).isEmpty();
    {
        scripted_dialogs dialogs;
        // A mismatch first keeps the window open; then the login is made.
        dialogs.fillers.push_back([&](QDialog& d) { fill_login(d, login, canary, canary + "x"); return true; });
        dialogs.fillers.push_back([&](QDialog& d) { fill_login(d, login, canary, canary); screenshot(d, "login"); return true; });
        pages().add_login();
        // The mismatch message proves that the first filler's click was refused and the window
        // stayed open for the second.
        QVERIFY(recorded->contains(QStringLiteral("Password mis-match,\r\nPlease try again")));
        QVERIFY(has_login(login));
        QCOMPARE(pages().selected_login(), login);

        dialogs.fillers.push_back([&](QDialog& d) {
            // Spaces around the login check that the user window trims it.
            fill_user(d, QStringLiteral("  ") + login + QStringLiteral(" "), 1);
            screenshot(d, "user");
            return true;
        });
        pages().add_user();
        // Type position 1 is stored as user_type 2, and the last name arrives trimmed.
        QCOMPARE(server_value(QStringLiteral("SELECT last_name || '/' || user_type FROM "
                                             "quillchart.table_users WHERE login_name = $1"),
                              {login}),
                 QStringLiteral("Made/2"));
    }
    // Statement logging is turned off again once the texts holding the clear password have been
    // sent.
    database->execute(QStringLiteral("ALTER SYSTEM RESET log_statement"));
    database->execute(QStringLiteral("SELECT pg_reload_conf()"));

    // The doctor's own connection proves the new login works, and it then watches permit changes
    // take effect.
    auto doctor = connect_as({login, canary});
    const procedure_call notes = procedure_call(QStringLiteral("sp_progress_notes_get_number_of_pn")).integer(1);
    // Any row count passes; the call only has to be allowed.
    QVERIFY(doctor->execute(notes).row_count() >= 0);

    // Permits: "Read" of progress notes off, saved; the window shows the server's view.
    pages().select_login(login);
    // Each flag starts opposite to its expected value, so a filler that never runs fails both
    // checks.
    bool read_by_default = false, shown_after_save = true;
    {
        scripted_dialogs dialogs;
        dialogs.fillers.push_back([&](QDialog& d) {
            auto& permits = static_cast<TForm_permits&>(d);
            screenshot(permits, "permits");
            // Index 17 is the box switched off and back; the test needs it checked by default for
            // a doctor.
            read_by_default = permits.CheckBox[17]->isChecked();
            permits.CheckBox[17]->setChecked(false);
            permits.Button_save->click();
            // Read after Save, the box shows what the window displays once save() has reloaded
            // from the server.
            shown_after_save = permits.CheckBox[17]->isChecked();
            return true;
        });
        pages().edit_permits();
    }
    QVERIFY2(read_by_default, "a doctor reads notes by default");
    QVERIFY(!shown_after_save);
    // With the permit off, the same call on the doctor's open connection must fail with the
    // server's permission-denied error.
    try {
        doctor->execute(notes);
        QFAIL("the doctor still reads notes");
    } catch (const std::exception& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(QLatin1String("permission denied")), error.what());
    }
    {
        scripted_dialogs dialogs;
        dialogs.fillers.push_back([&](QDialog& d) {
            auto& permits = static_cast<TForm_permits&>(d);
            permits.CheckBox[17]->setChecked(true);
            permits.Button_save->click();
            return true;
        });
        pages().edit_permits();
    }
    QVERIFY(doctor->execute(notes).row_count() >= 0);

    // New password: the old one no longer connects.
    {
        scripted_dialogs dialogs;
        // A null login leaves the locked login field alone; only the new password and its
        // confirmation are filled.
        dialogs.fillers.push_back([&](QDialog& d) { fill_login(d, QString(), canary + "2", canary + "2"); return true; });
        pages().change_password();
        QVERIFY(recorded->contains(QStringLiteral("The password has been changed.")));
    }
    // The old password must now fail to connect and the new one must succeed.
    QVERIFY_EXCEPTION_THROWN(connect_as({login, canary}), std::exception);
    QVERIFY(connect_as({login, canary + "2"})->connected());
    // The doctor's connection is closed before the user and login are deleted.
    doctor.reset();

    // Delete the user, then the login.
    recorded->answers = {Answer::yes, Answer::yes};
    // The two queued yes answers are used in order: first for deleting the user, then for deleting
    // the login.
    pages().select_user(login);
    pages().delete_user();
    QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_users WHERE login_name = $1"), {login}),
             QStringLiteral("0"));
    pages().select_login(login);
    pages().delete_login();
    QVERIFY(!has_login(login));
    // The login must be gone both from the refreshed list and from the server's roles.
    QVERIFY(!server::login_exists(*database, login));

    // Neither the server log, written while log_statement was all, nor admintool's own log may
    // hold the canary.
    for (const QString& text : {file_text(server::LocalCluster(testing::test_environment().data_dir).log_file()),
                                file_text(folder->filePath(QStringLiteral("admintool.log")))})
        QVERIFY2(!text.contains(canary), "the clear password was written to a log");
    if (statements_kept)
        QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM pg_stat_statements WHERE query LIKE $1"),
                              {QLatin1Char('%') + canary + QLatin1Char('%')}),
                 QStringLiteral("0"));
    QVERIFY(server::audit(*database).isEmpty());
}

// Each case does something the tool must refuse and names the message it must show; after all
// cases the login list is the same size and the protected roles still exist.
void AdmintoolTest::refusals_keep_lists_as_they_were() {
    const auto& admin = testing::test_environment().sysadmin;
    const int logins_before = logins().row_count();
    struct Case {
        const char* what;
        std::function<void()> act;
        QString shown;
    };
    // One dialog script serves every case; a case that opens a window queues its own filler.
    scripted_dialogs dialogs;
    const std::vector<Case> cases = {
        {"own login", [&] { pages().select_login(admin.login); recorded->answers = {Answer::yes}; pages().delete_login(); },
         QStringLiteral("You can not delete yourself.")},
        {"SA", [&] {
             // "SA" is refused by the window whatever its case, before anything is sent.
             pages().login_model->set_result([] {
                 result_set rows({QStringLiteral("login_name")});
                 rows.append_row({QStringLiteral("sa")});
                 return rows;
             }());
             pages().DBGrid_logins->selectRow(0);
             pages().delete_login();
             // Fetches the real list again, replacing the planted single-row result.
             pages().reopen_login_list();
         },
         QStringLiteral("You can not delete this login name.")},
        {"bootstrap account", [&] {
             // Called directly on the record; its refusal reason is shown, so the loop finds it
             // like any window's message.
             TAdmin_user record;
             record.login_name = QStringLiteral("quillchart_dba");
             QString reason;
             QVERIFY(!record.delete_login(module->Database1, reason));
             show_information(reason);
         },
         QStringLiteral("You can not delete this login name.")},
        {"digits", [&] {
             // The spaces around the digits must not hide that the name is a number.
             dialogs.fillers.push_back([](QDialog& d) { fill_user(d, QStringLiteral(" 12345 "), 1); return true; });
             pages().add_user();
         },
         QStringLiteral("The Login name cannot be a number.")},
        {"blank inside", [&] {
             // The outer spaces could be trimmed, but the inner one makes the name refused.
             dialogs.fillers.push_back([](QDialog& d) { fill_user(d, QStringLiteral(" ann lee "), 1); return true; });
             pages().add_user();
         },
         QStringLiteral("The Login name cannot contain spaces.")},
        {"no kind", [&] {
             // Index -1 leaves no user type chosen.
             dialogs.fillers.push_back([](QDialog& d) { fill_user(d, QStringLiteral("qc_nokind"), -1); return true; });
             pages().add_user();
         },
         QStringLiteral("Please select a Type of User.")},
        {"own user", [&] { pages().select_user(admin.login); pages().delete_user(); },
         QStringLiteral("You can not delete yourself.")},
        {"escalating name", [&] {
             // A name of a PostgreSQL predefined role is refused as a login name.
             dialogs.fillers.push_back([](QDialog& d) { fill_login(d, QStringLiteral("pg_signal_backend"), canary, canary); return true; });
             pages().add_login();
         },
         QStringLiteral("The login name is not valid")},
        {"own permits", [&] {
             // All flags are off for the administrator's own login; save_permits must refuse, and
             // its reason is shown for the loop to find.
             TPermits permits;
             permits.login_name = admin.login;
             permits.flags.fill(false);
             QString reason;
             QVERIFY(!permits.save_permits(module->Database1, reason));
             show_information(reason);
         },
         QStringLiteral("You can not edit your own permits.")},
    };
    // recorded->shown is cleared for each case, so an earlier message cannot satisfy a later case;
    // a failure reports the case name and every recorded text.
    for (const Case& c : cases) {
        recorded->shown.clear();
        c.act();
        bool found = false;
        for (const QString& text : recorded->texts())
            found = found || text.contains(c.shown);
        QVERIFY2(found, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.what), recorded->texts().join(" / "))));
    }
    // Reopening drops any planted rows before the count is compared with the one taken before the
    // cases.
    pages().reopen_login_list();
    QCOMPARE(logins().row_count(), logins_before);
    QVERIFY(server::login_exists(*superuser(), admin.login));
    QVERIFY(server::login_exists(*superuser(), QStringLiteral("quillchart_dba")));
}

// A user row with no server login behind it must be painted without_permits_colour and shown bold
// as the current row, while a medical user with a login gets no background.
void AdmintoolTest::user_without_login_is_painted() {
    auto database = superuser();
    // The row goes straight into the table; no role is created for it.
    database->execute(QStringLiteral(
        "DELETE FROM quillchart.table_users WHERE login_name = 'qc_gone_login';"
        "INSERT INTO quillchart.table_users (login_name, user_type, last_name) "
        "VALUES ('qc_gone_login', 4, 'Gone')"));
    pages().reopen_user_list();
    pages().select_user(QStringLiteral("qc_gone_login"));
    // Column 1 of the selected row carries both the background and the bold font of the current
    // row.
    const int row = pages().selected_user_row();
    QVERIFY(row >= 0);
    const QModelIndex cell = pages().user_model->index(row, 1);
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), without_permits_colour);
    QVERIFY(cell.data(Qt::FontRole).value<QFont>().bold());
    pages().select_user(testing::test_environment().medical.login);
    QVERIFY(!pages().user_model->index(pages().selected_user_row(), 1).data(Qt::BackgroundRole).isValid());
    screenshot(*window, "main");
    // Index 3 is the configuration page, captured only for a person to look at.
    pages().setCurrentIndex(3);
    screenshot(*window, "configuration");
    pages().setCurrentIndex(0);
    database->execute(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = 'qc_gone_login'"));
}

// Writes four audit rows under one unique file id as the office user. It then checks three things:
// the by-user list's filter and colours, the date filter, and the file-id list's minimum length.
void AdmintoolTest::audit_log_lists_filter_and_colour() {
    const auto& office = testing::test_environment().office;
    auto writer = connect_as(office);
    const QString file_id = QStringLiteral("F") + unique_word(6);
    // Categories 1, 2 and 3 have their own colours; 7 has none.
    for (int category : {1, 2, 3, 7}) {
        QString reason;
        QVERIFY(writer->execute_query(sp_logs_save_call(file_id, category, QStringLiteral("row %1").arg(category)),
                                      QString(), reason));
    }
    pages().setCurrentIndex(1);
    // Each item of the user combo starts with the login followed by " |".
    pages().ComboBox_log_user->setCurrentIndex(pages().ComboBox_log_user->findText(office.login + " |", Qt::MatchStartsWith));
    pages().CheckBox_open_by_user->setChecked(true);
    const admin_grid_model& by_user = *pages().log_user_model;
    QVector<int> ours;
    // Every row of the by-user list must belong to the chosen user; the test's rows are collected
    // in list order.
    for (int row = 0; row < by_user.rowCount(); ++row) {
        QCOMPARE(by_user.value(row, QStringLiteral("login_name")).toString(), office.login);
        if (by_user.value(row, QStringLiteral("patient_file_id")).toString() == file_id)
            ours << row;
    }
    QCOMPARE(ours.size(), 4);
    // Column 3 holds the category colour; these checks expect the four rows in the order they were
    // written, 1, 2, 3 and then 7.
    QCOMPARE(by_user.index(ours[0], 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0x9B, 0xEA, 0x9C));
    QCOMPARE(by_user.index(ours[1], 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF2, 0xC9, 0x77));
    QCOMPARE(by_user.index(ours[2], 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xD2, 0xEC, 0xFF));
    QVERIFY(!by_user.index(ours[3], 3).data(Qt::BackgroundRole).isValid());
    screenshot(*window, "logs-by-user");

    // Yesterday holds none of them.
    pages().DateTimePicker_log->setDate(QDate::currentDate().addDays(-1));
    // The by_user reference sees the refilled model, so this loop checks the rows of yesterday.
    for (int row = 0; row < by_user.rowCount(); ++row)
        QVERIFY(by_user.value(row, QStringLiteral("patient_file_id")).toString() != file_id);

    // The file-id list stays closed below three characters.
    pages().setCurrentIndex(2);
    pages().CheckBox_open_by_file->setChecked(true);
    pages().Edit_file_id->setText(file_id.left(2));
    QCOMPARE(pages().log_file_model->rowCount(), 0);
    // With a leading space, the full id still lists all four rows.
    pages().Edit_file_id->setText(QStringLiteral(" ") + file_id);
    QCOMPARE(pages().log_file_model->rowCount(), 4);
    screenshot(*window, "logs-by-file");
}

void AdmintoolTest::code_list_editor() {
    // Removes the code left by an earlier run, so the first add succeeds.
    superuser()->execute(QStringLiteral("DELETE FROM quillchart.hcpcs WHERE code = 'Z9Q01'"));
    // Kind 2 opens the HCPCS list, as the title check confirms.
    TForm_static_data_editor editor(module->Database1, 2, window.get());
    QCOMPARE(editor.windowTitle(), QStringLiteral("HCPCS Code"));
    editor.Edit_code->setText(QStringLiteral("  Z9Q01 "));
    // The padded code and description must reach the server trimmed.
    editor.Edit_description->setText(QStringLiteral(" A code of the test "));
    editor.Button_add->click();
    QCOMPARE(server_value(QStringLiteral("SELECT description FROM quillchart.hcpcs WHERE code = 'Z9Q01'")),
             QStringLiteral("A code of the test"));
    // After a successful add the code field is emptied and the grid's current row is the new code.
    QVERIFY(editor.Edit_code->text().isEmpty());
    QCOMPARE(editor.model->value(editor.DBGrid_codes->currentIndex().row(), QStringLiteral("code")).toString(),
             QStringLiteral("Z9Q01"));
    screenshot(editor, "codes");

    // The same code again: the server's reason, nothing changed.
    editor.Edit_code->setText(QStringLiteral("Z9Q01"));
    editor.Edit_description->setText(QStringLiteral("other"));
    editor.Button_add->click();
    QVERIFY(recorded->contains(QStringLiteral("The code Z9Q01 exists already.")));
    QCOMPARE(server_value(QStringLiteral("SELECT description FROM quillchart.hcpcs WHERE code = 'Z9Q01'")),
             QStringLiteral("A code of the test"));
    editor.Edit_code->setText(QStringLiteral("   "));
    editor.Button_add->click();
    QVERIFY(recorded->contains(QStringLiteral("Invalid code.")));

    // One yes answer confirms deleting the grid's current row, which is still the added code.
    recorded->answers = {Answer::yes};
    editor.Button_delete->click();
    QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM quillchart.hcpcs WHERE code = 'Z9Q01'")),
             QStringLiteral("0"));
}

// The Configuration tab's "Template Category Manager" changes the list that the "Template
// Manager" opened next offers.
void AdmintoolTest::template_categories_reach_the_template_manager() {
    // A unique name keeps separate runs from colliding over a category.
    const QString name = QStringLiteral("Admin ") + unique_word(6);
    scripted_dialogs dialogs;
    // The filler adds the category through the manager's own method and returns false, so the
    // window is cancelled rather than confirmed.
    dialogs.fillers.push_back([&](QDialog& dialog) {
        auto* manager = qobject_cast<TForm_template_category_manager*>(&dialog);
        if (manager && manager->add_category(name))
            screenshot(*manager, "template-categories");
        return false;
    });
    window->findChild<QPushButton*>(QStringLiteral("Button_template_category_manager"))->click();
    // An empty queue shows that the category manager was opened and its filler ran.
    QVERIFY(dialogs.fillers.empty());
    QVERIFY2(recorded->texts().isEmpty(), qPrintable(recorded->texts().join(QLatin1Char('|'))));
    QString offered;
    dialogs.fillers.push_back([&](QDialog& dialog) {
        // If the name is missing, findText gives -1, itemText gives empty text, and the comparison
        // below fails.
        if (auto* manager = qobject_cast<TForm_template_manager*>(&dialog))
            offered = manager->ComboBox_category->itemText(manager->ComboBox_category->findText(name));
        return false;
    });
    window->findChild<QPushButton*>(QStringLiteral("Button_template_manager"))->click();
    QCOMPARE(offered, name);
    // The test's category is removed on the server afterwards.
    superuser()->query(QStringLiteral("DELETE FROM quillchart.table_template_categories WHERE category_name = $1"),
                       {name});
}

// Two fresh doctors; the source gets three patients, one whose last name starts with MovedX, so a
// trigger can fail on that patient alone.
void AdmintoolTest::transfer_of_patients() {
    const QString from = QStringLiteral("qc_adm_from"), to = QStringLiteral("qc_adm_to");
    auto database = superuser();
    for (const QString& login : {from, to}) {
        // Patients left from earlier runs by either doctor are removed before the doctors are made
        // again.
        database->query(QStringLiteral("DELETE FROM quillchart.table_patients WHERE owner_user_id IN "
                                       "(SELECT user_id FROM quillchart.table_users WHERE login_name = $1)"),
                        {login});
        // Each test doctor is made afresh by the shared helper.
        new_doctor(login);
    }
    auto source = connect_as({from, QStringLiteral("Doctor-pw-123")});
    // Two Moved names and one MovedX; unique_word keeps each name distinct.
    for (const char* name : {"Moved", "MovedX", "Moved"})
        add_patient(*source, new_patient(QLatin1String(name) + unique_word(), QStringLiteral("Pat"), user_id_of(from)));
    const QString owned_by = QStringLiteral(
        "SELECT count(*) FROM quillchart.table_patients p JOIN quillchart.table_users u "
        "ON u.user_id = p.owner_user_id WHERE u.login_name = $1");
    // Reloaded so the two new doctors appear in the user list.
    pages().reopen_user_list();

    // An office user or the same doctor is refused before anything is sent.
    pages().select_user(testing::test_environment().office.login);
    // Refused by the pages before any transfer window opens.
    pages().transfer_patients();
    QVERIFY(recorded->contains(QStringLiteral("The user must belong to the Medical Staff group.")));
    pages().select_user(from);
    // The source doctor's row in the user list, passed to each transfer window.
    const int source_row = pages().selected_user_row();
    // Each call builds a new transfer window over the main user model, selects the target's row,
    // queues the confirmation answers and presses Transfer Now.
    auto transfer_to = [&](const QString& login, std::vector<Answer> answers) {
        TForm_tranfer_patients window(module->Database1, pages().user_model, source_row);
        for (int row = 0; row < pages().user_model->rowCount(); ++row)
            if (pages().user_model->value(row, QStringLiteral("login_name")).toString() == login)
                window.DBGrid_users->selectRow(row);
        recorded->answers = {answers.begin(), answers.end()};
        screenshot(window, "transfer");
        return window.transfer_now();
    };
    // Choosing the source doctor itself, or a user outside the medical staff, is refused without
    // any question being asked.
    QVERIFY(!transfer_to(from, {}));
    QVERIFY(recorded->contains(QStringLiteral("Please select a diferent user.")));
    QVERIFY(!transfer_to(testing::test_environment().office.login, {}));
    QVERIFY(recorded->contains(QStringLiteral("User must be part of the Medical Staff.")));

    // A failure on one patient leaves every patient where it was, and writes no audit row.
    database->execute(QStringLiteral(
        "CREATE FUNCTION quillchart.refuse_one() RETURNS trigger LANGUAGE plpgsql "
        "SET search_path = quillchart, pg_temp AS $$ BEGIN "
        "IF NEW.last_name LIKE 'MovedX%' AND OLD.owner_user_id <> NEW.owner_user_id "
        "THEN RAISE EXCEPTION 'planted failure'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER refuse_one BEFORE UPDATE ON quillchart.table_patients "
        "FOR EACH ROW EXECUTE FUNCTION quillchart.refuse_one()"));
    // The trigger above fails only for the MovedX patient whose owner changes; transfer_rows
    // counts audit rows that name the source doctor.
    const QString transfer_rows = QStringLiteral(
        "SELECT count(*) FROM quillchart.table_logs WHERE log_info LIKE '%transferred from qc_adm_from%'");
    const QString rows_before = server_value(transfer_rows);
    const bool moved = transfer_to(to, {Answer::yes});
    // The trigger is dropped before the checks, so a failing check cannot leave it behind.
    database->execute(QStringLiteral("DROP TRIGGER refuse_one ON quillchart.table_patients; "
                                     "DROP FUNCTION quillchart.refuse_one()"));
    QVERIFY(!moved);
    // All three patients stay with the source, none reach the target, and the audit count is
    // unchanged, so the moves and the audit row are undone together.
    QVERIFY(recorded->texts().last().contains(QLatin1String("planted failure")));
    QCOMPARE(server_value(owned_by, {from}), QStringLiteral("3"));
    QCOMPARE(server_value(owned_by, {to}), QStringLiteral("0"));
    QCOMPARE(server_value(transfer_rows), rows_before);

    // Without the trigger the same transfer succeeds, moves all three patients and adds exactly
    // one audit row.
    QVERIFY(transfer_to(to, {Answer::yes}));
    QVERIFY(recorded->contains(QStringLiteral("Transfered patients successfully")));
    QCOMPARE(server_value(owned_by, {from}), QStringLiteral("0"));
    QCOMPARE(server_value(owned_by, {to}), QStringLiteral("3"));
    QCOMPARE(server_value(transfer_rows).toInt(), rows_before.toInt() + 1);
    QVERIFY(server::audit(*database).isEmpty());
}

QTEST_MAIN(AdmintoolTest)
#include "admintool_test.moc"
