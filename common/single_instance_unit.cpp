/*
 * Keeps one instance per user and title through a local socket. The constructor derives the socket
 * name. another_instance_running tries to connect and send a raise request. claim listens on the
 * name and emits raise_requested when a peer sends that request. A caller checks first and claims
 * only when nobody answered.
 */
#include "common/single_instance_unit.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace quillchart {

namespace {

constexpr int answer_wait_ms = 1000;
const QByteArray raise_request = QByteArrayLiteral("raise\n");

} // namespace

TSingle_instance::TSingle_instance(const QString& application_title, QObject* parent)
    : QObject(parent) {
    // The title has blanks and punctuation; the socket name is kept short and
    // private to the user.
    const QByteArray digest =
        QCryptographicHash::hash(application_title.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // The name is "quillchart-", the user id and the first 16 hex digits of the title's SHA-1.
    // Each user's instances of one title therefore share a name, and other users get their own.
    socket_name_ = QStringLiteral("quillchart-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

TSingle_instance::~TSingle_instance() = default;

bool TSingle_instance::another_instance_running() {
    QLocalSocket socket;
    socket.connectToServer(socket_name_);
    // No server answered within one second, so the caller may claim the name.
    if (!socket.waitForConnected(answer_wait_ms))
        return false;
    socket.write(raise_request);
    socket.waitForBytesWritten(answer_wait_ms);
    socket.disconnectFromServer();
    return true;
}

bool TSingle_instance::claim() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket_name_)) {
        // A socket file left by an instance that crashed; nobody answered on it.
        QLocalServer::removeServer(socket_name_);
        if (!server_->listen(socket_name_))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A request is recognised by its text without the newline, at the start of
                // whatever has arrived.
                if (socket->readAll().startsWith(raise_request.trimmed()))
                    emit raise_requested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

} // namespace quillchart
