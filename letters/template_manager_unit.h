#pragma once

// Text templates: named blocks of text in categories that a doctor inserts instead of writing
// them out. Each user keeps own templates; the administrator's are the system's, shared and
// read-only for everyone else.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace quillchart {

class gateway_connection;
class TUser;

// A refused read or write: one plain sentence for a lack of rights, the reason otherwise.
void show_template_reason(const QString& reason);
QPushButton* make_template_button(QWidget* parent, const char* name, const QString& caption);

// The owner id the server gives the user's templates: 0 for the administrator (system
// templates), the user's own id otherwise.
int template_owner_of(const TUser& user);

// "Add Template" / "Edit Template": category, name and text, checked in that order.
class TForm_template_edit : public QDialog {
    Q_OBJECT
public:
    TForm_template_edit(const QString& title, const QList<QPair<int, QString>>& categories,
                        QWidget* parent = nullptr);
    // The message for the first missing entry, empty when all is there.
    QString check() const;
    int category_id() const;
    void accept() override;

    QComboBox* ComboBox_category = nullptr;
    QLineEdit* Edit_name = nullptr;
    QPlainTextEdit* Memo_text = nullptr;
};

class TForm_template_manager : public QDialog {
    Q_OBJECT
public:
    // add_to_note, when given, shows "Add to Note" and receives the chosen template's text.
    TForm_template_manager(gateway_connection& database, const TUser& user, int category_id = 0,
                           std::function<void(const QString&)> add_to_note = {},
                           QWidget* parent = nullptr);

    bool refresh();
    bool show_detail();
    bool add_template(int category_id, const QString& name, const QString& text);
    bool edit_template(int category_id, const QString& name, const QString& text);
    bool delete_template();
    int selected_template() const;

    QComboBox* ComboBox_category = nullptr;
    QCheckBox* CheckBox_own = nullptr;
    QCheckBox* CheckBox_system = nullptr;
    QLineEdit* Edit_search = nullptr;
    QListWidget* List_templates = nullptr;
    QLabel* Label_category = nullptr;
    QPlainTextEdit* Memo_text = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_edit = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_add_to_note = nullptr;

private:
    bool load_categories();
    void edit_dialog(bool adding);
    gateway_connection& database_;
    int owner_ = 0;
    QList<QPair<int, QString>> categories_;
    std::function<void(const QString&)> add_to_note_;
    int detail_category_ = 0;
};

} // namespace quillchart
