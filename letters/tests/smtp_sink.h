/*
 * Runs a Python SMTP server as a child process and reads back the messages it saved as JSON files
 * in a temporary folder.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

namespace quillchart {

// A real SMTP server on 127.0.0.1 (aiosmtpd) that keeps what it receives in a folder.
class smtp_sink {
public:
    // The script path comes from QC_SMTP_SINK. The first line the child prints is taken as its
    // port, and if there is no output within 20 seconds the constructor throws.
    explicit smtp_sink(const QStringList& credentials = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own interpreter, which has python3-aiosmtpd.
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(QC_SMTP_SINK), folder_.path()} + credentials);
        if (!process_.waitForReadyRead(20000))
            throw std::runtime_error("the SMTP test server did not start");
        port_ = process_.readLine().trimmed().toInt();
    }
    // Closing stdin asks the child to stop; if it has not exited after 5 seconds it is killed.
    ~smtp_sink() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    int port() const { return port_; }

    std::vector<QJsonObject> received() const {
        std::vector<QJsonObject> messages;
        const QDir dir(folder_.path());
        // Files are read in name order, and any file that cannot be opened is skipped.
        for (const QString& name : dir.entryList({QStringLiteral("message-*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                messages.push_back(QJsonDocument::fromJson(file.readAll()).object());
        }
        return messages;
    }

private:
    QTemporaryDir folder_;
    QProcess process_;
    int port_ = 0;
};

} // namespace quillchart
