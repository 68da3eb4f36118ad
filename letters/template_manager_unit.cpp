/*
 * The Template Manager window and its Add/Edit Template dialog, both working through stored
 * procedures on a gateway_connection. The manager loads the category list, then fills the template
 * list for the chosen category and the Own/System boxes, and loads the text of whichever row
 * becomes current. Adds, edits and deletes each go through run_write and end with refresh(), which
 * reselects the template that was current. Each list item carries the template id under
 * Qt::UserRole and an own flag under Qt::UserRole + 1. owner_ decides which rows count as own, and
 * detail_category_ and categories_ prefill the edit dialog.
 */
#include "letters/template_manager_unit.h"

#include "common/gateway_unit.h"
#include "common/messages_unit.h"
#include "common/user_unit.h"
#include "letters/contact_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillchart {

// is_permission_refusal decides which reasons get the fixed sentence; every other reason is shown
// word for word.
void show_template_reason(const QString& reason) {
    if (is_permission_refusal(reason))
        show_warning(QStringLiteral("You do not have permission for this option."));
    else
        show_warning(reason);
}

// The object name lets the button be found by name with findChild, apart from its caption.
QPushButton* make_template_button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Example: user_type 1 gives 0, the user_id of system rows; user_type 2 with user_id 17 gives 17.
int template_owner_of(const TUser& user) {
    return user.user_type == 1 ? 0 : user.user_id;
}

TForm_template_edit::TForm_template_edit(const QString& title,
                                         const QList<QPair<int, QString>>& categories,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Form_template_edit"));
    setWindowTitle(title);
    auto* form = new QFormLayout(this);
    ComboBox_category = new QComboBox(this);
    ComboBox_category->setObjectName(QStringLiteral("ComboBox_category"));
    for (const auto& [id, name] : categories)
        ComboBox_category->addItem(name, id);
    // Nothing is chosen at first, so the user must pick a category; check() reports index -1 as
    // "Invalid category."
    ComboBox_category->setCurrentIndex(-1);
    Edit_name = new QLineEdit(this);
    Edit_name->setObjectName(QStringLiteral("Edit_name"));
    Edit_name->setMaxLength(100);
    Memo_text = new QPlainTextEdit(this);
    Memo_text->setObjectName(QStringLiteral("Memo_text"));
    form->addRow(QStringLiteral("Category"), ComboBox_category);
    form->addRow(QStringLiteral("Name"), Edit_name);
    form->addRow(QStringLiteral("Text"), Memo_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    // The accepted signal goes to the overridden accept(), so an incomplete entry never closes the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm_template_edit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(520, 420);
}

// Only the first failure is reported, in the order category, text, name. Text and name count as
// missing when they are blank after trimming.
QString TForm_template_edit::check() const {
    if (ComboBox_category->currentIndex() < 0)
        return QStringLiteral("Invalid category.");
    if (Memo_text->toPlainText().trimmed().isEmpty())
        return QStringLiteral("Invalid Text.");
    if (Edit_name->text().trimmed().isEmpty())
        return QStringLiteral("Invalid Name.");
    return {};
}

int TForm_template_edit::category_id() const {
    // With index -1, currentData() is an invalid QVariant and this yields 0. After a successful
    // accept() the index is always at least 0.
    return ComboBox_category->currentData().toInt();
}

void TForm_template_edit::accept() {
    const QString problem = check();
    if (!problem.isEmpty()) {
        // The dialog stays open with its entries, so the user can correct them.
        show_information(problem);
        return;
    }
    QDialog::accept();
}

TForm_template_manager::TForm_template_manager(gateway_connection& database, const TUser& user,
                                               int category_id,
                                               std::function<void(const QString&)> add_to_note,
                                               QWidget* parent)
    : QDialog(parent), database_(database), owner_(template_owner_of(user)),
      add_to_note_(std::move(add_to_note)) {
    setObjectName(QStringLiteral("Form_template_manager"));
    setWindowTitle(QStringLiteral("Template Manager"));
    auto* layout = new QHBoxLayout(this);

    auto* list_box = new QGroupBox(QStringLiteral("Template List"), this);
    auto* list_layout = new QVBoxLayout(list_box);
    auto* filter = new QFormLayout;
    ComboBox_category = new QComboBox(list_box);
    ComboBox_category->setObjectName(QStringLiteral("ComboBox_category"));
    filter->addRow(QStringLiteral("Category"), ComboBox_category);
    list_layout->addLayout(filter);
    auto* flags = new QHBoxLayout;
    CheckBox_own = new QCheckBox(QStringLiteral("Own Templates"), list_box);
    CheckBox_own->setObjectName(QStringLiteral("CheckBox_own"));
    // Both boxes start checked, so the first list holds own and system templates together.
    CheckBox_own->setChecked(true);
    CheckBox_system = new QCheckBox(QStringLiteral("System Templates"), list_box);
    CheckBox_system->setObjectName(QStringLiteral("CheckBox_system"));
    CheckBox_system->setChecked(true);
    flags->addWidget(CheckBox_own);
    flags->addWidget(CheckBox_system);
    list_layout->addLayout(flags);
    List_templates = new QListWidget(list_box);
    List_templates->setObjectName(QStringLiteral("List_templates"));
    list_layout->addWidget(List_templates, 1);
    Edit_search = new QLineEdit(list_box);
    Edit_search->setObjectName(QStringLiteral("Edit_search"));
    Edit_search->setPlaceholderText(QStringLiteral("Search by name"));
    list_layout->addWidget(Edit_search);
    layout->addWidget(list_box, 1);

    auto* detail_box = new QGroupBox(QStringLiteral("Detail"), this);
    auto* detail_layout = new QVBoxLayout(detail_box);
    Label_category = new QLabel(detail_box);
    Label_category->setObjectName(QStringLiteral("Label_category"));
    detail_layout->addWidget(new QLabel(QStringLiteral("Category"), detail_box));
    detail_layout->addWidget(Label_category);
    detail_layout->addWidget(new QLabel(QStringLiteral("Text"), detail_box));
    Memo_text = new QPlainTextEdit(detail_box);
    Memo_text->setObjectName(QStringLiteral("Memo_text"));
    Memo_text->setReadOnly(true);
    detail_layout->addWidget(Memo_text, 1);
    layout->addWidget(detail_box, 1);

    auto* commands = new QVBoxLayout;
    Button_add = make_template_button(this, "Button_add", QStringLiteral("&Add"));
    Button_edit = make_template_button(this, "Button_edit", QStringLiteral("&Edit"));
    Button_delete = make_template_button(this, "Button_delete", QStringLiteral("&Delete"));
    Button_refresh = make_template_button(this, "Button_refresh", QStringLiteral("&Refresh"));
    Button_add_to_note =
        make_template_button(this, "Button_add_to_note", QStringLiteral("Add to Note"));
    auto* close = make_template_button(this, "Button_close", QStringLiteral("&Close"));
    for (QPushButton* button :
         {Button_add_to_note, Button_add, Button_edit, Button_delete, Button_refresh, close})
        commands->addWidget(button);
    commands->addStretch();
    layout->addLayout(commands);
    // Without a callback the button is hidden. Its handler also checks add_to_note_, so a call is
    // never made on an empty function.
    Button_add_to_note->setVisible(bool(add_to_note_));
    // show_detail() enables these buttons once a row is current. Edit and Delete are enabled only
    // for own templates.
    Button_edit->setEnabled(false);
    Button_delete->setEnabled(false);
    Button_add_to_note->setEnabled(false);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(CheckBox_own, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(CheckBox_system, &QCheckBox::toggled, this, [this] { refresh(); });
    // Filters locally, without a query: rows whose name lacks the trimmed text,
    // case-insensitively, are hidden. An empty search matches every row, so clearing the box shows
    // all rows again.
    connect(Edit_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (int row = 0; row < List_templates->count(); ++row)
            List_templates->item(row)->setHidden(
                !List_templates->item(row)->text().contains(text.trimmed(), Qt::CaseInsensitive));
    });
    // Each change of the current row runs a detail query, and also runs when the row goes to -1.
    connect(List_templates, &QListWidget::currentRowChanged, this, [this] { show_detail(); });
    connect(Button_add, &QPushButton::clicked, this, [this] { edit_dialog(true); });
    connect(Button_edit, &QPushButton::clicked, this, [this] { edit_dialog(false); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { delete_template(); });
    connect(Button_add_to_note, &QPushButton::clicked, this, [this] {
        // selected_template() is 0 with no current row. The text passed on is the detail text
        // loaded by show_detail(), then the dialog closes as accepted.
        if (add_to_note_ && selected_template() > 0) {
            add_to_note_(Memo_text->toPlainText());
            accept();
        }
    });

    // The category is chosen before the combo's signal is connected, so filling it and setting its
    // index trigger no refresh; one explicit refresh follows. An id that is not listed falls back
    // to index 0, "All".
    if (load_categories()) {
        const int at = ComboBox_category->findData(category_id);
        ComboBox_category->setCurrentIndex(at < 0 ? 0 : at);
    }
    connect(ComboBox_category, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    refresh();
    resize(820, 520);
}

// "All" with id 0 goes only into the combo, not into categories_, so the edit dialog never offers
// it as a category. On a failed query both lists keep their old contents.
bool TForm_template_manager::load_categories() {
    result_set rows;
    QString reason;
    if (!database_.open_query(
            procedure_call(QStringLiteral("sp_template_select_category_list_2")), rows,
            QStringLiteral("Unable to load category list.\r\nReason: "), reason)) {
        show_template_reason(reason);
        return false;
    }
    categories_.clear();
    ComboBox_category->clear();
    ComboBox_category->addItem(QStringLiteral("All"), 0);
    for (int row = 0; row < rows.row_count(); ++row) {
        const int id = rows.value(row, QStringLiteral("category_id")).toInt();
        const QString name = rows.value(row, QStringLiteral("category_name")).toString();
        categories_.append({id, name});
        ComboBox_category->addItem(name, id);
    }
    return true;
}

bool TForm_template_manager::refresh() {
    // The current id is read before clear() so the same template can be made current again in the
    // new list.
    const int keep = selected_template();
    List_templates->clear();
    Label_category->clear();
    Memo_text->clear();
    // With both boxes off, the list stays empty and no query is sent; this still counts as
    // success.
    if (!CheckBox_own->isChecked() && !CheckBox_system->isChecked())
        return true;
    result_set rows;
    QString reason;
    // Index 0 ("All") and -1 (an empty combo after a failed category load) both send 0.
    const int category = ComboBox_category->currentIndex() <= 0
                             ? 0
                             : ComboBox_category->currentData().toInt();
    // Arguments, in order: category id, system flag, own flag, each flag as 1 or 0.
    if (!database_.open_query(
            std::move(procedure_call(QStringLiteral("sp_template_select_by_category"))
                          .integer(category)
                          .integer(CheckBox_system->isChecked() ? 1 : 0)
                          .integer(CheckBox_own->isChecked() ? 1 : 0)),
            rows, QStringLiteral("Unable to refresh the template list.\r\nReason: "), reason)) {
        show_template_reason(reason);
        return false;
    }
    for (int row = 0; row < rows.row_count(); ++row) {
        auto* item =
            new QListWidgetItem(rows.value(row, QStringLiteral("template_name")).toString());
        item->setData(Qt::UserRole, rows.value(row, QStringLiteral("template_id")).toInt());
        // Example: for the administrator owner_ is 0, so system rows with user_id 0 count as own
        // and are shown bold and editable.
        const bool own = rows.value(row, QStringLiteral("user_id")).toInt() == owner_;
        item->setData(Qt::UserRole + 1, own);
        QFont font = item->font();
        font.setBold(own);
        item->setFont(font);
        List_templates->addItem(item);
        if (item->data(Qt::UserRole).toInt() == keep)
            List_templates->setCurrentItem(item);
    }
    // New items start visible, so the current search text is applied again by emitting textChanged
    // by hand.
    if (!Edit_search->text().isEmpty())
        emit Edit_search->textChanged(Edit_search->text());
    return true;
}

int TForm_template_manager::selected_template() const {
    const QListWidgetItem* item = List_templates->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

bool TForm_template_manager::show_detail() {
    const QListWidgetItem* item = List_templates->currentItem();
    // A missing item and a row of another owner both leave Edit and Delete disabled. Add to Note
    // needs only a current row.
    const bool own = item && item->data(Qt::UserRole + 1).toBool();
    Button_edit->setEnabled(own);
    Button_delete->setEnabled(own);
    Button_add_to_note->setEnabled(item != nullptr);
    Label_category->clear();
    Memo_text->clear();
    if (!item)
        return false;
    result_set rows;
    QString reason;
    if (!database_.open_query(
            std::move(procedure_call(QStringLiteral("sp_template_select_detail"))
                          .integer(item->data(Qt::UserRole).toInt())),
            rows, QStringLiteral("Unable to load detail information.\r\nReason: "), reason)) {
        show_template_reason(reason);
        return false;
    }
    // An empty result gives a message and false, but the buttons keep the state set above.
    if (rows.row_count() == 0) {
        show_information(QStringLiteral("Detail information not found."));
        return false;
    }
    Label_category->setText(rows.value(0, QStringLiteral("category_name")).toString());
    Memo_text->setPlainText(rows.value(0, QStringLiteral("template_text")).toString());
    // Kept so that the edit dialog can preselect this template's category.
    detail_category_ = rows.value(0, QStringLiteral("category_id")).toInt();
    return true;
}

bool TForm_template_manager::add_template(int category_id, const QString& name,
                                          const QString& text) {
    QString reason;
    // The name is trimmed but the text is sent as typed. owner_ makes an administrator's new
    // template a system template.
    if (!run_write(database_,
                   std::move(procedure_call(QStringLiteral("sp_template_add_template"))
                                 .in_group_one()
                                 .integer(category_id, QStringLiteral("@category_id"))
                                 .integer(owner_, QStringLiteral("@user_id"))
                                 .text(name.trimmed(), QStringLiteral("@template_id"))
                                 .text(text, QStringLiteral("@template_text"))
                                 .output(QStringLiteral("@str_result"), sql_type::text)),
                   QStringLiteral("Unable to add new category.\r\nReason: "), reason)) {
        show_template_reason(reason);
        return false;
    }
    return refresh();
}

bool TForm_template_manager::edit_template(int category_id, const QString& name,
                                           const QString& text) {
    QString reason;
    // The id comes from the current row at call time, so a template must be current. refresh()
    // then keeps that row selected.
    if (!run_write(database_,
                   std::move(procedure_call(QStringLiteral("sp_template_update_template"))
                                 .in_group_one()
                                 .integer(selected_template(), QStringLiteral("@template_id"))
                                 .integer(category_id, QStringLiteral("@category_id"))
                                 .integer(owner_, QStringLiteral("@user_id"))
                                 .text(name.trimmed(), QStringLiteral("@template_name"))
                                 .text(text, QStringLiteral("@template_text"))
                                 .output(QStringLiteral("@str_result"), sql_type::text)),
                   QStringLiteral("Unable to update the Template.\r\nReason: "), reason)) {
        show_template_reason(reason);
        return false;
    }
    return refresh();
}

bool TForm_template_manager::delete_template() {
    const QListWidgetItem* item = List_templates->currentItem();
    if (!item)
        return false;
    // Any answer other than yes cancels without a query.
    if (messages().ask(QStringLiteral("Are you sure you want to delete the Template \"") +
                           item->text() + QStringLiteral("?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!run_write(database_,
                   std::move(procedure_call(QStringLiteral("sp_template_delete_template"))
                                 .in_group_one()
                                 .integer(owner_, QStringLiteral("@user_id"))
                                 .integer(item->data(Qt::UserRole).toInt(),
                                          QStringLiteral("@template_id"))
                                 .output(QStringLiteral("@str_result"), sql_type::text)),
                   QStringLiteral("Unable to delete the Template.\r\nReason: "), reason)) {
        show_template_reason(reason);
        return false;
    }
    // The deleted id is no longer in the list, so no row becomes current after the refresh.
    return refresh();
}

// The dialog works on a local copy of categories_, which is the list from the last successful
// load_categories().
void TForm_template_manager::edit_dialog(bool adding) {
    TForm_template_edit dialog(adding ? QStringLiteral("Add Template")
                                      : QStringLiteral("Edit Template"),
                               categories_, this);
    if (!adding) {
        const QListWidgetItem* item = List_templates->currentItem();
        if (!item)
            return;
        // findData gives -1 if the category is no longer listed, which leaves the dialog without a
        // category until the user picks one.
        dialog.ComboBox_category->setCurrentIndex(
            dialog.ComboBox_category->findData(detail_category_));
        dialog.Edit_name->setText(item->text());
        dialog.Memo_text->setPlainText(Memo_text->toPlainText());
    } else if (ComboBox_category->currentIndex() > 0) {
        dialog.ComboBox_category->setCurrentIndex(
            dialog.ComboBox_category->findData(ComboBox_category->currentData()));
    }
    // Cancel changes nothing. On Ok, failures of the write are reported by add_template or
    // edit_template.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (adding)
        add_template(dialog.category_id(), dialog.Edit_name->text(),
                     dialog.Memo_text->toPlainText());
    else
        edit_template(dialog.category_id(), dialog.Edit_name->text(),
                      dialog.Memo_text->toPlainText());
}

} // namespace quillchart
