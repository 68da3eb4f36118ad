#pragma once

// The categories that group text templates, kept by the administrator: list, add, rename and
// delete. The server checks every name (trimmed, 1 to 60 characters, unique without regard to
// case) and refuses to delete a category while templates use it.

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillchart {

class gateway_connection;

// "Add Category" / "Edit Category": the name, which may not be empty.
class TForm_template_category_edit : public QDialog {
    Q_OBJECT
public:
    TForm_template_category_edit(bool adding, const QString& name = {}, QWidget* parent = nullptr);
    // The message for a missing name, empty when there is one.
    QString check() const;
    void accept() override;

    QLineEdit* Edit_name = nullptr;
    QPushButton* Button_ok = nullptr;
};

class TForm_template_category_manager : public QDialog {
    Q_OBJECT
public:
    explicit TForm_template_category_manager(gateway_connection& database,
                                             QWidget* parent = nullptr);

    // Reloads the list, keeping the selected category when it is still there.
    bool refresh();
    // Each runs in a transaction, then reloads the list with the changed category selected.
    bool add_category(const QString& name);
    bool rename_category(const QString& name);
    // Asks first; the category must have no templates.
    bool delete_category();
    int selected_category() const;
    QString selected_name() const;
    bool select_category(int category_id);

    QListWidget* List_categories = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_edit = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_close = nullptr;

private:
    void edit_dialog(bool adding);
    void update_buttons();
    gateway_connection& database_;
};

} // namespace quillchart
