/*
 * Implements the two logon windows behind Tlogon_dialog: Tlogon_form_keyboard with plain line
 * edits, and Tlogon_form with ink input panels that take handwriting when the system has a
 * recogniser and typed text otherwise. Each builds its widgets in the constructor, stores the
 * focus choice in focus_first() and applies it in showEvent(). On Login, each validates in
 * Button_loginClick() before accept(): every blank is removed from the user name, then an empty
 * field shows a message and takes focus back. Cancel rejects without any check, and both windows
 * cap fields at max_login_length characters.
 */
#include "common/logon_form_unit.h"

#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "ink/ink_recognizers.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Shared by the fields of both windows, so the limit is the same whichever logon window a program
// uses.
constexpr int max_login_length = 20;

} // namespace

// isSpace also matches tabs and line breaks, so " j doe\t" becomes "jdoe".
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
    // As the dialog's default button, Login is pressed by Enter in either line edit.
    Button_login->setDefault(true);
    Button_cancel = new QPushButton(tr("&Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    buttons->addStretch();
    buttons->addWidget(Button_login);
    buttons->addWidget(Button_cancel);
    layout->addLayout(buttons);

    connect(Button_login, &QPushButton::clicked, this, &Tlogon_form_keyboard::Button_loginClick);
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the width is fixed; the height follows the layout.
    setFixedWidth(312);
}

QString Tlogon_form_keyboard::user_name() const {
    return Edit_user_name->text();
}

void Tlogon_form_keyboard::set_user_name(const QString& name) {
    Edit_user_name->setText(name);
}

QString Tlogon_form_keyboard::password() const {
    return Edit_password->text();
}

void Tlogon_form_keyboard::clear_password() {
    Edit_password->clear();
}

void Tlogon_form_keyboard::focus_first(bool password_field) {
    // Only stored here; showEvent() applies it, so it may be called before the dialog is shown.
    focus_password_ = password_field;
}

// Unlike Tlogon_form, this window sets focus on every show, not only the first.
void Tlogon_form_keyboard::showEvent(QShowEvent* event) {
    Tlogon_dialog::showEvent(event);
    (focus_password_ ? Edit_password : Edit_user_name)->setFocus();
}

void Tlogon_form_keyboard::Button_loginClick() {
    // The cleaned name is written back into the field, so user_name() returns it without blanks
    // after accept(); the password is left as typed.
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

namespace {

// The banner of the logon window: the suite's name on a quill-blue band.
QLabel* logon_picture(QWidget* parent) {
    // The banner is the window's fixed width of 312 pixels, so the band spans the whole frameless
    // window.
    QPixmap banner(312, 64);
    banner.fill(QColor(38, 84, 124));
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(banner.rect(), Qt::AlignCenter, QStringLiteral("Quillchart"));
    // The painter is ended before the pixmap is handed to the label.
    painter.end();
    auto* picture = new QLabel(parent);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(banner);
    return picture;
}

} // namespace

Tlogon_form::Tlogon_form(QWidget* parent)
    : Tlogon_dialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("logon_form"));
    setFixedSize(312, 229);
    // Handwriting mode is chosen once, when at least one recogniser is reported. It decides the
    // field height, the field mode, whether the clear buttons show and whether blanks are removed
    // from the password.
    handwriting_ = ink::Recognizers::system().count() > 0;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    layout->addWidget(logon_picture(this));

    auto* fields = new QGridLayout;
    fields->setContentsMargins(10, 0, 10, 0);
    Ink_Input_Panel_user = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_user->setObjectName(QStringLiteral("Ink_Input_Panel_user"));
    Ink_Input_Panel_pass = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_pass->setObjectName(QStringLiteral("Ink_Input_Panel_pass"));
    Button_clear_user =
        ink::make_clear_button(Ink_Input_Panel_user, QStringLiteral("Button_clear_user"), this, 24);
    Button_clear_pass =
        ink::make_clear_button(Ink_Input_Panel_pass, QStringLiteral("Button_clear_pass"), this, 24);
    // Handwriting fields are 44 pixels tall, against 26 for typed fields.
    const int field_height = handwriting_ ? 44 : 26;
    for (ink::TInk_Input_Panel* field : {Ink_Input_Panel_user, Ink_Input_Panel_pass})
        field->setFixedHeight(field_height);
    fields->addWidget(new QLabel(tr("Username"), this), 0, 0);
    fields->addWidget(Ink_Input_Panel_user, 0, 1);
    fields->addWidget(Button_clear_user, 0, 2);
    fields->addWidget(new QLabel(tr("Password"), this), 1, 0);
    fields->addWidget(Ink_Input_Panel_pass, 1, 1);
    fields->addWidget(Button_clear_pass, 1, 2);
    layout->addLayout(fields);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    Button_login = new QPushButton(tr("&Login"), this);
    Button_login->setObjectName(QStringLiteral("Button_login"));
    Button_login->setDefault(true);
    Button_cancel = new QPushButton(tr("&Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    buttons->addStretch();
    buttons->addWidget(Button_login);
    buttons->addWidget(Button_cancel);
    layout->addLayout(buttons);

    if (handwriting_) {
        Ink_Input_Panel_user->make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false,
                                                     max_login_length);
        Ink_Input_Panel_pass->make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false,
                                                     max_login_length);
        // A handwritten password is recognised like any text, and never shown.
        Ink_Input_Panel_pass->recognition_control()->set_password_char(QLatin1Char('*'));
        Ink_Input_Panel_user->set_next_control(Ink_Input_Panel_pass);
        Ink_Input_Panel_pass->set_next_control(Button_login);
    } else {
        Ink_Input_Panel_user->make_keyboard_field(false, max_login_length);
        Ink_Input_Panel_pass->make_keyboard_field(false, max_login_length, QLatin1Char('*'));
    }
    // The clear buttons are shown only in handwriting mode.
    Button_clear_user->setVisible(handwriting_);
    Button_clear_pass->setVisible(handwriting_);

    connect(Button_login, &QPushButton::clicked, this, &Tlogon_form::Button_loginClick);
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Without a primary screen, the window stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tlogon_form::~Tlogon_form() = default;

// Both panels get the same pen width and pressure setting; the keyboard window keeps the base
// class's empty set_pen.
void Tlogon_form::set_pen(int pen_size, bool ignore_pressure) {
    for (ink::TInk_Input_Panel* field : {Ink_Input_Panel_user, Ink_Input_Panel_pass}) {
        field->set_pen_width(pen_size);
        field->set_ignore_pressure(ignore_pressure);
    }
}

QString Tlogon_form::user_name() const {
    return Ink_Input_Panel_user->get_text();
}

void Tlogon_form::set_user_name(const QString& name) {
    Ink_Input_Panel_user->set_text(name);
}

QString Tlogon_form::password() const {
    return Ink_Input_Panel_pass->get_text();
}

void Tlogon_form::clear_password() {
    Ink_Input_Panel_pass->clear_content(false);
}

void Tlogon_form::focus_first(bool password_field) {
    focus_password_ = password_field;
    // Resetting focused_once_ lets the next show apply the new choice even if the window has been
    // shown before.
    focused_once_ = false;
}

void Tlogon_form::showEvent(QShowEvent* event) {
    Tlogon_dialog::showEvent(event);
    // Focus is set only on the first show after construction or focus_first(), so later shows
    // leave focus where it is.
    if (!focused_once_) {
        focused_once_ = true;
        (focus_password_ ? Ink_Input_Panel_pass : Ink_Input_Panel_user)->focus_field();
    }
}

void Tlogon_form::Button_loginClick() {
    // Both panels are asked to recognise before either is waited on, and the texts are read only
    // after both waits, so ink not yet recognised still counts toward the fields.
    Ink_Input_Panel_user->recognise_now();
    Ink_Input_Panel_pass->recognise_now();
    Ink_Input_Panel_user->wait_for_recognition();
    Ink_Input_Panel_pass->wait_for_recognition();

    // As in the keyboard window, the cleaned name is written back to the panel before the empty
    // check.
    Ink_Input_Panel_user->set_text(without_blanks(Ink_Input_Panel_user->get_text()));
    if (Ink_Input_Panel_user->get_text().isEmpty()) {
        show_information(enter_user_name_message);
        Ink_Input_Panel_user->focus_field();
        return;
    }
    // Handwriting may be recognised with blanks between letters; a typed password is
    // taken as typed.
    if (handwriting_)
        Ink_Input_Panel_pass->set_text(without_blanks(Ink_Input_Panel_pass->get_text()));
    if (Ink_Input_Panel_pass->get_text().isEmpty()) {
        show_information(enter_password_message);
        Ink_Input_Panel_pass->focus_field();
        return;
    }
    accept();
}

} // namespace quillchart
