#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillchart {

namespace ink {
class TInk_Input_Panel;
}

// What the start-up asks of a logon window, whichever kind of fields it has.
class Tlogon_dialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    virtual QString user_name() const = 0;
    virtual void set_user_name(const QString& name) = 0;
    virtual QString password() const = 0;
    virtual void clear_password() = 0;
    // Where focus goes when the window first shows: the password field when a user
    // name is there already, else the user field.
    virtual void focus_first(bool password_field) = 0;
    // The configured pen, for windows with handwriting fields.
    virtual void set_pen(int /*pen_size*/, bool /*ignore_pressure*/) {}
};

// The logon rules shared by every logon window: every blank removed from the user
// name (inner ones too), and neither field empty.
QString without_blanks(const QString& text);
inline const QString enter_user_name_message = QStringLiteral("Please enter the username.");
inline const QString enter_password_message = QStringLiteral("Please enter the password.");

// frontdesk's and admintool's logon window: two text boxes of at most 20 characters,
// the password shown as "*".
class Tlogon_form_keyboard : public Tlogon_dialog {
    Q_OBJECT
public:
    explicit Tlogon_form_keyboard(QWidget* parent = nullptr);

    QString user_name() const override;
    void set_user_name(const QString& name) override;
    QString password() const override;
    void clear_password() override;
    void focus_first(bool password_field) override;

    QLineEdit* Edit_user_name = nullptr;
    QLineEdit* Edit_password = nullptr;
    QPushButton* Button_login = nullptr;
    QPushButton* Button_cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Button_loginClick();

    bool focus_password_ = false;
};

// doctordesk's logon window: handwriting fields when a recogniser is installed,
// keyboard fields otherwise.
class Tlogon_form : public Tlogon_dialog {
    Q_OBJECT
public:
    explicit Tlogon_form(QWidget* parent = nullptr);
    ~Tlogon_form() override;

    void set_pen(int pen_size, bool ignore_pressure) override;

    QString user_name() const override;
    void set_user_name(const QString& name) override;
    QString password() const override;
    void clear_password() override;
    void focus_first(bool password_field) override;

    ink::TInk_Input_Panel* Ink_Input_Panel_user = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_pass = nullptr;
    QToolButton* Button_clear_user = nullptr;
    QToolButton* Button_clear_pass = nullptr;
    QPushButton* Button_login = nullptr;
    QPushButton* Button_cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Button_loginClick();

    bool handwriting_ = false;
    bool focus_password_ = false;
    bool focused_once_ = false;
};

} // namespace quillchart
