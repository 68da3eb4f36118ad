#include "common/logon_form_unit.h"

#include "common/messages_unit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

constexpr int max_login_length = 20;

} // namespace

QString without_blanks(const QString& text) {
    QString result;
    for (const QChar c : text)
        if (!c.isSpace())
            result += c;
    return result;
}

Tlogon_form_keyboard::Tlogon_form_keyboard(QWidget* parent) : Tlogon_dialog(parent) {
    setObjectName(QStringLiteral("logon_form"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Quillchart"), this);
    QFont title_font = title->font();
    title_font.setPointSize(18);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* fields = new QFormLayout;
    Edit_user_name = new QLineEdit(this);
    Edit_user_name->setObjectName(QStringLiteral("Edit_user_name"));
    Edit_user_name->setMaxLength(max_login_length);
    Edit_password = new QLineEdit(this);
    Edit_password->setObjectName(QStringLiteral("Edit_password"));
    Edit_password->setMaxLength(max_login_length);
    Edit_password->setEchoMode(QLineEdit::Password);
    fields->addRow(tr("Username"), Edit_user_name);
    fields->addRow(tr("Password"), Edit_password);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    Button_login = new QPushButton(tr("&Login"), this);
    Button_login->setObjectName(QStringLiteral("Button_login"));
    Button_login->setDefault(true);
    Button_cancel = new QPushButton(tr("&Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    buttons->addStretch();
    buttons->addWidget(Button_login);
    buttons->addWidget(Button_cancel);
    layout->addLayout(buttons);

    connect(Button_login, &QPushButton::clicked, this, &Tlogon_form_keyboard::Button_loginClick);
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedWidth(312);
}

QString Tlogon_form_keyboard::user_name() const { return Edit_user_name->text(); }

void Tlogon_form_keyboard::set_user_name(const QString& name) { Edit_user_name->setText(name); }

QString Tlogon_form_keyboard::password() const { return Edit_password->text(); }

void Tlogon_form_keyboard::clear_password() { Edit_password->clear(); }

void Tlogon_form_keyboard::focus_first(bool password_field) { focus_password_ = password_field; }

void Tlogon_form_keyboard::showEvent(QShowEvent* event) {
    Tlogon_dialog::showEvent(event);
    (focus_password_ ? Edit_password : Edit_user_name)->setFocus();
}

void Tlogon_form_keyboard::Button_loginClick() {
    Edit_user_name->setText(without_blanks(Edit_user_name->text()));
    if (Edit_user_name->text().isEmpty()) {
        show_information(enter_user_name_message);
        Edit_user_name->setFocus();
        return;
    }
    if (Edit_password->text().isEmpty()) {
        show_information(enter_password_message);
        Edit_password->setFocus();
        return;
    }
    accept();
}

} // namespace quillchart
