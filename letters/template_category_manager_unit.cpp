/*
 * Two dialogs for template categories. The manager loads the category list through a stored
 * procedure and keeps each category_id in its item's Qt::UserRole data, with 0 meaning no
 * selection. Add, Edit and a double-click open the small edit dialog modally, and that dialog
 * refuses a blank name before it closes. Its text then goes to add_category or rename_category.
 * Every successful write, and a failed delete, reloads the list through refresh, which keeps or
 * moves the selection and enables Edit and Delete only while a row is current.
 */
#include "letters/template_category_manager_unit.h"

#include "common/gateway_unit.h"
#include "common/messages_unit.h"
#include "letters/contact_unit.h"
#include "letters/template_manager_unit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// The longest name the server keeps.
constexpr int category_name_limit = 60;

} // namespace

TForm_template_category_edit::TForm_template_category_edit(bool adding, const QString& name,
                                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Form_template_category_edit"));
    // One dialog serves both uses; adding changes only the title and the OK caption, and for
    // editing the caller passes in the current name.
    setWindowTitle(adding ? QStringLiteral("Add Category") : QStringLiteral("Edit Category"));
    auto* form = new QFormLayout(this);
    Edit_name = new QLineEdit(name, this);
    Edit_name->setObjectName(QStringLiteral("Edit_name"));
    // Typing stops at category_name_limit characters, and a longer preset name is cut to that
    // length.
    Edit_name->setMaxLength(category_name_limit);
    form->addRow(QStringLiteral("Name"), Edit_name);
    auto* buttons = new QDialogButtonBox(this);
    Button_ok = buttons->addButton(adding ? QStringLiteral("&Add") : QStringLiteral("&Save"),
                                   QDialogButtonBox::AcceptRole);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Button_cancel"));
    form->addRow(buttons);
    // OK goes to the overridden accept so the name is checked; Cancel and Esc reach reject
    // directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm_template_category_edit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(380, sizeHint().height());
}

// An empty result means the input may be accepted; a name made only of spaces counts as empty.
QString TForm_template_category_edit::check() const {
    if (Edit_name->text().trimmed().isEmpty())
        return QStringLiteral("Please enter a category name.");
    return {};
}

void TForm_template_category_edit::accept() {
    const QString problem = check();
    // When there is a problem, the message is shown and the dialog stays open with the user's
    // text.
    if (!problem.isEmpty()) {
        show_information(problem);
        return;
    }
    QDialog::accept();
}

TForm_template_category_manager::TForm_template_category_manager(gateway_connection& database,
                                                                 QWidget* parent)
    : QDialog(parent), database_(database) {
    setObjectName(QStringLiteral("Form_template_category_manager"));
    setWindowTitle(QStringLiteral("Template Category Manager"));
    auto* layout = new QHBoxLayout(this);

    auto* list_box = new QGroupBox(QStringLiteral("Category List"), this);
    auto* list_layout = new QVBoxLayout(list_box);
    List_categories = new QListWidget(list_box);
    List_categories->setObjectName(QStringLiteral("List_categories"));
    list_layout->addWidget(List_categories);
    layout->addWidget(list_box, 1);

    auto* commands = new QVBoxLayout;
    Button_add = make_template_button(this, "Button_add", QStringLiteral("&Add"));
    Button_edit = make_template_button(this, "Button_edit", QStringLiteral("&Edit"));
    Button_delete = make_template_button(this, "Button_delete", QStringLiteral("&Delete"));
    Button_refresh = make_template_button(this, "Button_refresh", QStringLiteral("&Refresh"));
    Button_close = make_template_button(this, "Button_close", QStringLiteral("&Close"));
    for (QPushButton* button :
         {Button_add, Button_edit, Button_delete, Button_refresh, Button_close})
        commands->addWidget(button);
    commands->addStretch();
    layout->addLayout(commands);

    // Close rejects, so the manager never ends with an accepted result.
    connect(Button_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(Button_add, &QPushButton::clicked, this, [this] { edit_dialog(true); });
    connect(Button_edit, &QPushButton::clicked, this, [this] { edit_dialog(false); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { delete_category(); });
    // Keeps Edit and Delete in step with the current row, including when clear or a reload changes
    // it.
    connect(List_categories, &QListWidget::currentRowChanged, this, [this] { update_buttons(); });
    connect(List_categories, &QListWidget::itemDoubleClicked, this, [this] { edit_dialog(false); });

    // Loads after the signals are connected, so the first fill also sets the buttons.
    refresh();
    resize(460, 380);
}

bool TForm_template_category_manager::refresh() {
    // Read before clear, which drops the current item; after the reload the same category is made
    // current again if it still exists, e.g. after a rename.
    const int keep = selected_category();
    List_categories->clear();
    result_set rows;
    QString reason;
    const bool loaded = database_.open_query(
        procedure_call(QStringLiteral("sp_template_select_category_list_2")), rows,
        QStringLiteral("Unable to load category list.\r\nReason: "), reason);
    if (loaded) {
        for (int row = 0; row < rows.row_count(); ++row) {
            auto* item =
                new QListWidgetItem(rows.value(row, QStringLiteral("category_name")).toString());
            // The id under Qt::UserRole is what selected_category reads and select_category
            // matches.
            item->setData(Qt::UserRole, rows.value(row, QStringLiteral("category_id")).toInt());
            List_categories->addItem(item);
        }
        select_category(keep);
    } else {
        // On failure the list stays empty and the reason is shown.
        show_template_reason(reason);
    }
    // Runs on both paths because clear may leave no current row.
    update_buttons();
    return loaded;
}

int TForm_template_category_manager::selected_category() const {
    const QListWidgetItem* item = List_categories->currentItem();
    // 0 when no row is current; every caller here takes 0 as no selection.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

QString TForm_template_category_manager::selected_name() const {
    const QListWidgetItem* item = List_categories->currentItem();
    return item ? item->text() : QString();
}

bool TForm_template_category_manager::select_category(int category_id) {
    // Linear search by id; when nothing matches, the current row is left as it is and false is
    // returned.
    for (int row = 0; row < List_categories->count(); ++row)
        if (List_categories->item(row)->data(Qt::UserRole).toInt() == category_id) {
            List_categories->setCurrentRow(row);
            return true;
        }
    return false;
}

void TForm_template_category_manager::update_buttons() {
    const bool chosen = List_categories->currentItem() != nullptr;
    Button_edit->setEnabled(chosen);
    Button_delete->setEnabled(chosen);
}

bool TForm_template_category_manager::add_category(const QString& name) {
    QString reason;
    result_set outputs;
    // The new id comes back as the @category_id output, read from row 0 of outputs, and is
    // selected after the reload; the return value reports the reload, not the insert.
    if (!run_write(database_,
                   std::move(procedure_call(QStringLiteral("sp_template_add_category"))
                                 .in_group_one()
                                 .text(name.trimmed(), QStringLiteral("@category_name"))
                                 .output(QStringLiteral("@category_id"), sql_type::integer)
                                 .output(QStringLiteral("@str_result"), sql_type::text)),
                   QStringLiteral("Unable to add the Category.\r\nReason: "), reason, &outputs)) {
        show_template_reason(reason);
        return false;
    }
    const bool listed = refresh();
    select_category(outputs.value(0, QStringLiteral("category_id")).toInt());
    return listed;
}

bool TForm_template_category_manager::rename_category(const QString& name) {
    const int category = selected_category();
    // With nothing selected, no call is made.
    if (category == 0)
        return false;
    QString reason;
    if (!run_write(database_,
                   std::move(procedure_call(QStringLiteral("sp_template_update_category"))
                                 .in_group_one()
                                 .integer(category, QStringLiteral("@category_id"))
                                 .text(name.trimmed(), QStringLiteral("@category_name"))
                                 .output(QStringLiteral("@str_result"), sql_type::text)),
                   QStringLiteral("Unable to update the Category.\r\nReason: "), reason)) {
        show_template_reason(reason);
        return false;
    }
    return refresh();
}

bool TForm_template_category_manager::delete_category() {
    const int category = selected_category();
    if (category == 0)
        return false;
    // Asks first; any answer but yes leaves the category in place.
    if (messages().ask(QStringLiteral("Are you sure you want to delete the Category \"") +
                           selected_name() + QStringLiteral("\"?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!run_write(database_,
                   std::move(procedure_call(QStringLiteral("sp_template_delete_category"))
                                 .in_group_one()
                                 .integer(category, QStringLiteral("@category_id"))
                                 .output(QStringLiteral("@str_result"), sql_type::text)),
                   QStringLiteral("Unable to delete the Category.\r\nReason: "), reason)) {
        show_template_reason(reason);
        // Reloaded even on failure, so the list shows what the server now holds.
        refresh();
        return false;
    }
    return refresh();
}

void TForm_template_category_manager::edit_dialog(bool adding) {
    // Editing needs a current row; the button is disabled without one, and this also guards direct
    // calls.
    if (!adding && selected_category() == 0)
        return;
    // Modal and on the stack; Edit_name is read after exec returns and before the dialog is
    // destroyed, and trimming happens in add_category and rename_category.
    TForm_template_category_edit dialog(adding, adding ? QString() : selected_name(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (adding)
        add_category(dialog.Edit_name->text());
    else
        rename_category(dialog.Edit_name->text());
}

} // namespace quillchart
