// The Template Category Manager against the test run's server: the administrator's list,
// additions, renames and deletions, the names the server refuses, and the logins it refuses.
#include "../../patients/tests/patient_test_support.h"
#include "common/messages_unit.h"
#include "common/user_unit.h"
#include "letters/template_category_manager_unit.h"
#include "letters/template_manager_unit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// QApplication keeps references to argc and argv, so they are static. The application is created
// at most once per process, only when none exists, and is never deleted.
void ensure_category_application() {
    static int argc = 1;
    static char name[] = "template_category_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application =
        QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)application;
}

// Returns the list rows' texts in their display order.
QStringList listed_names(const TForm_template_category_manager& manager) {
    QStringList names;
    for (int row = 0; row < manager.List_categories->count(); ++row)
        names << manager.List_categories->item(row)->text();
    return names;
}

// Reads the id straight from the table; when no row matches, the empty value becomes 0.
int category_named(const QString& name) {
    const QString id =
        server_value(QStringLiteral("SELECT category_id FROM quillchart.table_template_categories "
                                    "WHERE category_name = $1"),
                     {name});
    return id.isEmpty() ? 0 : id.toInt();
}

// Fills the name dialog that the next button click opens, then presses its OK button.
void answer_name_dialog(const QString& name) {
    // A zero-delay timer fires once the event loop runs, which happens inside the modal dialog
    // that the next click opens, so it must be queued before that click.
    QTimer::singleShot(0, [name] {
        auto* dialog =
            qobject_cast<TForm_template_category_edit*>(QApplication::activeModalWidget());
        // If the expected dialog is not there, the test records a failure and closes whatever
        // modal window is open, so the click's loop ends instead of hanging.
        if (!dialog) {
            ADD_FAILURE() << "no name dialog";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        dialog->Edit_name->setText(name);
        // Under QC_SCREENSHOT_DIR, a picture of the dialog for a person to look at.
        const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
        // The file name is the window title in lower case with spaces turned into dashes; for
        // example, "Add Category" gives tcat17-add-category.png.
        if (!folder.isEmpty())
            dialog->grab().save(folder + QStringLiteral("/tcat17-%1.png")
                                             .arg(dialog->windowTitle().toLower().replace(
                                                 QLatin1Char(' '), QLatin1Char('-'))));
        dialog->Button_ok->click();
    });
}

TEST(template_categories, administrator_adds_renames_and_deletes_through_the_window) {
    ensure_category_application();
    // recorded collects the texts the window shows and the questions it asks, and it answers those
    // questions from its answers list.
    TRecorded_messages recorded;
    auto admin = connect_as(testing::test_environment().sysadmin);
    TForm_template_category_manager manager(*admin);
    // "Letters" is expected to exist before the test adds anything.
    EXPECT_TRUE(listed_names(manager).contains(QStringLiteral("Letters")));
    // Nothing is selected yet, so editing is off.
    EXPECT_FALSE(manager.Button_edit->isEnabled());

    // "&Add" asks for the name; it is stored trimmed and comes back selected.
    const QString name = QStringLiteral("Referrals ") + unique_word(6);
    // The spaces around the name check that it is stored trimmed; the unique word keeps separate
    // runs apart on a shared server.
    answer_name_dialog(QStringLiteral("  ") + name + QStringLiteral(" "));
    manager.Button_add->click();
    // No message box at all means the add succeeded quietly.
    EXPECT_TRUE(recorded.texts().isEmpty()) << text_of(recorded.texts().join(QLatin1Char('|')));
    const int id = category_named(name);
    ASSERT_NE(id, 0);
    // The new row is expected to be selected, both by id and by name.
    EXPECT_EQ(manager.selected_category(), id);
    EXPECT_EQ(manager.selected_name(), name);
    EXPECT_TRUE(manager.Button_edit->isEnabled() && manager.Button_delete->isEnabled());

    // The Template Manager opened afterwards offers it.
    TUser administrator;
    administrator.user_type = 1;
    {
        TForm_template_manager templates(*admin, administrator);
        // findText gives -1 when the text is absent; this check also requires an index of at least
        // 1.
        EXPECT_GE(templates.ComboBox_category->findText(name), 1);
    }

    // "&Edit" renames in place; a change of case alone is a rename of the same name.
    const QString renamed = QStringLiteral("Letters out ") + unique_word(6);
    answer_name_dialog(renamed);
    manager.Button_edit->click();
    EXPECT_EQ(category_named(renamed), id);
    EXPECT_EQ(manager.selected_name(), renamed);
    // The duplicate check ignores case, yet renaming a category to its own name in a different
    // case must pass, because it is the same row.
    ASSERT_TRUE(manager.rename_category(renamed.toUpper()));
    EXPECT_EQ(category_named(renamed.toUpper()), id);

    // "&Delete" asks; "No" keeps the category.
    recorded.answers = {Answer::no};
    // With "No" queued, the delete returns false, and the question quotes the category's current
    // name.
    EXPECT_FALSE(manager.delete_category());
    EXPECT_EQ(recorded.asked.last(),
              QStringLiteral("Are you sure you want to delete the Category \"") +
                  renamed.toUpper() + QStringLiteral("\"?"));
    EXPECT_EQ(category_named(renamed.toUpper()), id);
    recorded.answers = {Answer::yes};
    // Clicking the button with "Yes" queued deletes the row and then clears the selection and the
    // buttons.
    manager.Button_delete->click();
    EXPECT_EQ(category_named(renamed.toUpper()), 0);
    EXPECT_FALSE(listed_names(manager).contains(renamed.toUpper()));
    EXPECT_EQ(manager.selected_category(), 0);
    EXPECT_FALSE(manager.Button_delete->isEnabled());
    EXPECT_TRUE(recorded.texts().isEmpty()) << text_of(recorded.texts().join(QLatin1Char('|')));

    // Each change is in the log under the administrator's login.
    EXPECT_EQ(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_logs WHERE "
                                          "login_name = $1 AND log_info LIKE $2"),
                           {testing::test_environment().sysadmin.login,
                            QStringLiteral("Template category %1 %").arg(id)}),
              QStringLiteral("4"));
}

// Adding and renaming refuse the same names, and nothing is stored or changed.
TEST(template_categories, names_are_checked_by_the_server) {
    ensure_category_application();
    TRecorded_messages recorded;
    auto admin = connect_as(testing::test_environment().sysadmin);
    TForm_template_category_manager manager(*admin);
    const QString kept = QStringLiteral("Kept ") + unique_word(6);
    const QString other = QStringLiteral("Other ") + unique_word(6);
    // other exists to be the duplicate in the cases below; kept is the category that the renames
    // are tried on.
    ASSERT_TRUE(manager.add_category(other));
    ASSERT_TRUE(manager.add_category(kept));
    // add_category selects the new row, so the selection gives kept's id.
    const int kept_id = manager.selected_category();
    // 54 x's plus unique_word(6) is meant to reach exactly 60 characters, the limit; the case
    // below adds one more character.
    const QString longest = QString(54, QLatin1Char('x')) + unique_word(6);

    struct Case {
        QString name;
        QString reason;
    };
    // Each case must be refused both by add and by rename, with the same reason.
    const Case cases[] = {
        {QStringLiteral(" \t "), QStringLiteral("Please enter a category name.")},
        {other.toLower(),
         QStringLiteral("A category named \"%1\" exists already.").arg(other.left(40))},
        {QStringLiteral("  ") + other.toUpper() + QStringLiteral(" "),
         QStringLiteral("A category named \"%1\" exists already.").arg(other.left(40))},
        {longest + QLatin1Char('y'),
         QStringLiteral("The category name may have at most 60 characters.")},
        {QStringLiteral("Line\nbreak"),
         QStringLiteral("The category name may not hold control characters.")},
    };
    // Counted before the loop, so the check after it proves that no refused name was stored.
    const int count_before =
        server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_template_categories"))
            .toInt();
    for (const Case& refused : cases) {
        // Cleared before each call so that texts() holds only that call's message.
        recorded.shown.clear();
        EXPECT_FALSE(manager.add_category(refused.name)) << text_of(refused.name);
        EXPECT_EQ(recorded.texts(),
                  QStringList{QStringLiteral("Unable to add the Category.\r\nReason: ") +
                              refused.reason});
        // rename_category acts on the selected category, so kept is selected again before each
        // attempt.
        manager.select_category(kept_id);
        recorded.shown.clear();
        EXPECT_FALSE(manager.rename_category(refused.name)) << text_of(refused.name);
        EXPECT_EQ(recorded.texts(),
                  QStringList{QStringLiteral("Unable to update the Category.\r\nReason: ") +
                              refused.reason});
    }
    EXPECT_EQ(
        server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_template_categories"))
            .toInt(),
        count_before);
    EXPECT_EQ(category_named(kept), kept_id);

    // Sixty characters fit; the dialog does not let a longer name be typed, nor an empty one pass.
    ASSERT_TRUE(manager.rename_category(longest));
    EXPECT_EQ(category_named(longest), kept_id);
    TForm_template_category_edit dialog(true);
    // The dialog's own field stops typing past 60 characters.
    EXPECT_EQ(dialog.Edit_name->maxLength(), 60);
    dialog.Edit_name->setText(QStringLiteral("   "));
    // check() returns the same reason text for a blank name as the server gives.
    EXPECT_EQ(dialog.check(), QStringLiteral("Please enter a category name."));

    // A category gone meanwhile is reported, not recreated.
    superuser()->query(
        QStringLiteral("DELETE FROM quillchart.table_template_categories WHERE category_id = $1"),
        {QString::number(kept_id)});
    // kept was deleted directly, outside the window. The rename still targets that stale selection
    // and must report the category missing rather than create it again.
    recorded.shown.clear();
    EXPECT_FALSE(manager.rename_category(QStringLiteral("Anything ") + unique_word(4)));
    EXPECT_EQ(recorded.texts(),
              QStringList{QStringLiteral("Unable to update the Category.\r\nReason: "
                                         "The category was not found.")});
    // other is deleted here so it does not linger; kept is already gone.
    manager.select_category(category_named(other));
    recorded.answers = {Answer::yes};
    EXPECT_TRUE(manager.delete_category());
}

// A doctor's own template, which the administrator cannot even see, keeps its category.
TEST(template_categories, a_category_in_use_is_not_deleted_and_keeps_its_templates) {
    ensure_category_application();
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    auto admin = connect_as(env.sysadmin);
    auto doctor = connect_as(env.medical);
    TForm_template_category_manager manager(*admin);
    const QString name = QStringLiteral("Busy ") + unique_word(6);
    ASSERT_TRUE(manager.add_category(name));
    // The new category is selected after the add, which gives its id.
    const int id = manager.selected_category();
    // The template is added under the doctor's login through the stored procedure; an empty
    // str_result is taken as success below.
    const result_set added =
        doctor->execute(std::move(procedure_call(QStringLiteral("sp_template_add_template"))
                                      .integer(id)
                                      .integer(0)
                                      .text(QStringLiteral("Own words ") + unique_word(4))
                                      .text(QStringLiteral("Follow up in two weeks."))
                                      .output(QStringLiteral("@str_result"), sql_type::text)));
    ASSERT_EQ(added.value(0, QStringLiteral("str_result")).toString(), QString());
    const QString used =
        QStringLiteral("SELECT count(*) FROM quillchart.table_templates WHERE category_id = $1");

    recorded.answers = {Answer::yes};
    // Even with "Yes" answered, the server refuses the delete, and the reason gives the number of
    // templates that use the category.
    EXPECT_FALSE(manager.delete_category());
    EXPECT_EQ(
        recorded.texts(),
        QStringList{QStringLiteral("Unable to delete the Category.\r\nReason: The category \"%1\" "
                                   "cannot be deleted: 1 template(s) use it.")
                        .arg(name)});
    EXPECT_EQ(category_named(name), id);
    // The template count shows that the refused delete removed nothing.
    EXPECT_EQ(server_value(used, {QString::number(id)}), QStringLiteral("1"));
    // The refused delete keeps the selection.
    EXPECT_EQ(manager.selected_category(), id);

    // Once the template is gone, the category goes.
    superuser()->query(
        QStringLiteral("DELETE FROM quillchart.table_templates WHERE category_id = $1"),
        {QString::number(id)});
    // With no template left, the same call now succeeds.
    recorded.answers = {Answer::yes};
    EXPECT_TRUE(manager.delete_category());
    EXPECT_EQ(category_named(name), 0);
}

// Only administrators may change categories: the server refuses every other login, and the
// window says so plainly.
TEST(template_categories, other_logins_are_refused_by_the_server) {
    ensure_category_application();
    TRecorded_messages recorded;
    const auto& env = testing::test_environment();
    const QString name = QStringLiteral("Refused ") + unique_word(6);
    // Both non-administrator logins call each procedure directly.
    for (const testing::TestLogin* login : {&env.medical, &env.office}) {
        auto connection = connect_as(*login);
        // Category id 1 in the update and delete calls is only a target; every call must throw a
        // permission refusal.
        const procedure_call calls[] = {
            std::move(procedure_call(QStringLiteral("sp_template_add_category"))
                          .text(name)
                          .output(QStringLiteral("@category_id"), sql_type::integer)
                          .output(QStringLiteral("@str_result"), sql_type::text)),
            std::move(procedure_call(QStringLiteral("sp_template_update_category"))
                          .integer(1)
                          .text(name)
                          .output(QStringLiteral("@str_result"), sql_type::text)),
            std::move(procedure_call(QStringLiteral("sp_template_delete_category"))
                          .integer(1)
                          .output(QStringLiteral("@str_result"), sql_type::text)),
        };
        for (const procedure_call& call : calls) {
            try {
                // If execute returns normally, the procedure ran for this login, and that counts
                // as a failure.
                connection->execute(call);
                ADD_FAILURE() << text_of(call.procedure_name()) << " ran as "
                              << text_of(login->login);
            } catch (const std::exception& error) {
                // Any other exception, such as one for a missing procedure, fails this check.
                EXPECT_TRUE(is_permission_refusal(exception_text(error))) << error.what();
            }
        }
    }
    auto doctor = connect_as(env.medical);
    TForm_template_category_manager manager(*doctor);
    // A doctor is still allowed to read the list.
    EXPECT_FALSE(manager.List_categories->count() == 0);
    // In the window, the refusal appears as one plain message, and nothing is stored.
    EXPECT_FALSE(manager.add_category(name));
    EXPECT_EQ(recorded.texts(),
              QStringList{QStringLiteral("You do not have permission for this option.")});
    EXPECT_EQ(category_named(name), 0);
    // The existing "Letters" category is left untouched.
    EXPECT_NE(category_named(QStringLiteral("Letters")), 0);
}

} // namespace
} // namespace quillchart::test
