/*
 * Shows the shared TMessages texts as modal Qt message boxes. The constructor makes this object
 * the one that messages() returns. The destructor clears that only while this object is still the
 * installed one, so a handler installed later is kept. Each box is parented to the active window,
 * titled with the application name, and has its CR LF breaks turned into LF.
 */
#include "common/widget_messages_unit.h"

#include <QApplication>
#include <QMessageBox>

namespace quillchart {

namespace {

QWidget* message_parent() { return QApplication::activeWindow(); }

// Message texts carry CR LF line breaks.
QString displayed(const QString& text) {
    QString result = text;
    return result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

TWidget_messages::TWidget_messages() { set_messages(this); }

TWidget_messages::~TWidget_messages() {
    if (&messages() == this)
        set_messages(nullptr);
}

void TWidget_messages::show(MessageKind kind, const QString& text) {
    const QString title = QApplication::applicationName();
    switch (kind) {
    case MessageKind::information:
        QMessageBox::information(message_parent(), title, displayed(text));
        break;
    case MessageKind::warning:
        QMessageBox::warning(message_parent(), title, displayed(text));
        break;
    case MessageKind::error:
        QMessageBox::critical(message_parent(), title, displayed(text));
        break;
    }
}

Answer TWidget_messages::ask(const QString& text, Question question) {
    QMessageBox::StandardButtons buttons;
    switch (question) {
    case Question::yes_no:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case Question::yes_no_cancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case Question::ok_cancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    }
    // Every result other than Yes, No or Ok maps to cancel, including Cancel itself and a box
    // closed without a button.
    switch (QMessageBox::question(message_parent(), QApplication::applicationName(),
                                  displayed(text), buttons)) {
    case QMessageBox::Yes:
        return Answer::yes;
    case QMessageBox::No:
        return Answer::no;
    case QMessageBox::Ok:
        return Answer::ok;
    default:
        return Answer::cancel;
    }
}

} // namespace quillchart
