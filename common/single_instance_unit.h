#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quillchart {

// One running instance per workstation and user: the first instance listens on a
// local socket named after the application title; a second one finds it, asks it
// to come forward and ends.
class TSingle_instance : public QObject {
    Q_OBJECT
public:
    explicit TSingle_instance(const QString& application_title, QObject* parent = nullptr);
    ~TSingle_instance() override;

    // True when another instance answered; it has been asked to come forward.
    bool another_instance_running();
    // Starts listening so that later instances find this one. False when the name
    // cannot be taken.
    bool claim();

    QString socket_name() const { return socket_name_; }

signals:
    // A later instance asked this one to come forward.
    void raise_requested();

private:
    QString socket_name_;
    QLocalServer* server_ = nullptr;
};

} // namespace quillchart
