/*
 * Shows one frameless, always-on-top notice while a connection is being made, and tracks it
 * through a file-scope QPointer. show_connecting removes any earlier notice first, so at most one
 * exists. It then centres, shows and paints the new notice before storing it. hide_connecting
 * deletes the stored notice. Because the QPointer turns null when the widget is destroyed,
 * including when it is closed with WA_DeleteOnClose, connecting_notice never returns a dangling
 * pointer.
 */
#include "common/Form_connecting_unit.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace quillchart {

namespace {

QPointer<TForm_connecting>& current_notice() {
    static QPointer<TForm_connecting> notice;
    return notice;
}

} // namespace

TForm_connecting::TForm_connecting(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setObjectName(QStringLiteral("Form_connecting"));
    setFixedSize(303, 53);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QLabel(tr("Connecting to the Data Base..."), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(3);
    Panel1->setAutoFillBackground(true);
    QFont font = Panel1->font();
    font.setPointSize(16);
    Panel1->setFont(font);
    layout->addWidget(Panel1);
}

void TForm_connecting::set_text(const QString& text) { Panel1->setText(text); }

QString TForm_connecting::text() const { return Panel1->text(); }

void show_connecting(const QString& text) {
    hide_connecting();
    auto* notice = new TForm_connecting;
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->set_text(text);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        notice->move(screen->availableGeometry().center() - notice->rect().center());
    notice->show();
    notice->repaint();
    // The synchronous repaint and the event pass let the text appear before the caller blocks on
    // the connection, while clicks and keys are held back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    current_notice() = notice;
}

void hide_connecting() {
    if (TForm_connecting* notice = current_notice()) {
        notice->hide();
        delete notice;
    }
    current_notice() = nullptr;
}

TForm_connecting* connecting_notice() { return current_notice(); }

} // namespace quillchart
