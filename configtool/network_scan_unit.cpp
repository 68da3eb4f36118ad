// The search for the database server on the local network.
#include "configtool/network_scan_unit.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTime>
#include <QTimer>
#include <algorithm>

namespace quillchart::configtool {

namespace {

// Milliseconds are included so the log shows how long each probe took.
QString now_text() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss:zzz"));
}

} // namespace

QString network_prefix(const QString& address) {
    QHostAddress parsed;
    if (!parsed.setAddress(address.trimmed()) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    const QString text = parsed.toString();
    return text.left(text.lastIndexOf(QLatin1Char('.')) + 1);
}

// Interfaces are taken in Qt's order, and the first IPv4 entry of the first up, running,
// non-loopback one wins.
QString this_computer_address() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

// With the variable unset or empty, any prefix may be searched.
bool search_allowed(const QString& prefix, QString& reason) {
    if (qEnvironmentVariableIsEmpty("QUILLCHART_LOOPBACK_ONLY") || prefix == QLatin1String("127.0.0."))
        return true;
    reason = QStringLiteral("Only the loopback network may be searched here: ") + prefix;
    return false;
}

TNetwork_scan::TNetwork_scan(QObject* parent) : QObject(parent) {}

// Pending lookups are aborted so their callbacks cannot run on a destroyed scan.
TNetwork_scan::~TNetwork_scan() {
    for (int id : lookup_ids_)
        QHostInfo::abortHostLookup(id);
    for (probe& each : active_) {
        each.socket->abort();
        delete each.socket;
        delete each.timer;
    }
}

bool TNetwork_scan::start(const QString& prefix, int port, int timeout_ms, QString& reason) {
    if (running_) {
        reason = QStringLiteral("A search is already running.");
        return false;
    }
    // The round trip always returns a string ending in '.', or an empty one, so any prefix without
    // its trailing dot, or with extra text, is rejected.
    if (prefix.isEmpty() || network_prefix(prefix + QStringLiteral("1")) != prefix) {
        reason = QStringLiteral("Invalid network prefix: ") + prefix;
        return false;
    }
    if (!search_allowed(prefix, reason))
        return false;
    if (port < 1 || port > 65535) {
        reason = QStringLiteral("Invalid port: ") + QString::number(port);
        return false;
    }
    // Every field is reset before the 254 addresses .1 .. .254 are queued, so a second search
    // starts from zero.
    running_ = true;
    stopping_ = false;
    port_ = port;
    timeout_ms_ = timeout_ms;
    done_ = 0;
    waiting_.clear();
    for (int host = first_host; host <= last_host; ++host)
        waiting_.push_back(prefix + QString::number(host));
    emit log_line(QStringLiteral("Searching for database server..."));
    emit progress(0, host_count);
    // Only the first batch starts here. Each ended probe then starts the next from probe_ended.
    launch_more();
    return true;
}

void TNetwork_scan::launch_more() {
    // With concurrency 16, hosts .1 to .16 start at once, and each probe that ends lets one more
    // begin.
    while (running_ && !stopping_ && !waiting_.empty() && int(active_.size()) < concurrency) {
        const QString address = waiting_.front();
        waiting_.pop_front();
        emit probing(address);
        emit log_line(now_text() + QStringLiteral(" connecting to ") + address +
                      QStringLiteral("... timeout: ") + QString::number(timeout_ms_));
        // The socket and timer are children of the scan. Connect, error and time-out all call
        // probe_ended, which acts on the first of them only.
        auto* socket = new QTcpSocket(this);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        active_.push_back({address, socket, timer});
        connect(socket, &QTcpSocket::connected, this,
                [this, socket] { probe_ended(socket, true, QString()); });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, socket] { probe_ended(socket, false, socket->errorString()); });
        connect(timer, &QTimer::timeout, this, [this, socket] {
            probe_ended(socket, false, QStringLiteral("Connection timed out."));
        });
        timer->start(timeout_ms_);
        socket->connectToHost(QHostAddress(address), quint16(port_));
    }
}

void TNetwork_scan::probe_ended(QTcpSocket* socket, bool connected, const QString& message) {
    const auto found = std::find_if(active_.begin(), active_.end(),
                                    [socket](const probe& each) { return each.socket == socket; });
    if (found == active_.end())
        return; // already ended (a time-out and an error can both come)
    const probe ended = *found;
    active_.erase(found);
    ended.timer->stop();
    // Signals are disconnected before abort() so the abort cannot call probe_ended again.
    // deleteLater is used because this runs inside the socket's own signal.
    ended.socket->disconnect(this);
    ended.socket->abort();
    ended.socket->deleteLater();
    ended.timer->deleteLater();
    ++done_;
    if (connected) {
        emit log_line(QStringLiteral("Server found at ") + ended.address);
        // The count keeps maybe_finish from ending the search while a name lookup is still out.
        // The name is left empty when the lookup fails or only returns the address.
        ++pending_lookups_;
        const QString address = ended.address;
        const int id = QHostInfo::lookupHost(address, this, [this, address](const QHostInfo& info) {
            pending_lookups_ = std::max(0, pending_lookups_ - 1);
            const QString name = info.error() == QHostInfo::NoError && info.hostName() != address
                                     ? info.hostName()
                                     : QString();
            // After stop() running_ is false, so a late answer is dropped.
            if (running_)
                emit server_found(address, name);
            maybe_finish();
        });
        lookup_ids_.push_back(id);
    } else {
        emit log_line(now_text() + QStringLiteral(" Searching Log IP(") + ended.address +
                      QStringLiteral("):\n") + message);
    }
    // For example, after 16 probes have ended this reports 16 of 254.
    emit progress(done_, host_count);
    launch_more();
    maybe_finish();
}

// The search finishes from whichever event comes last: the final probe_ended or the final lookup
// callback.
void TNetwork_scan::maybe_finish() {
    if (running_ && active_.empty() && waiting_.empty() && pending_lookups_ == 0)
        finish(false);
}

void TNetwork_scan::stop() {
    if (!running_ || stopping_)
        return;
    stopping_ = true;
    emit log_line(QStringLiteral("Search stopped."));
    waiting_.clear();
    for (probe& each : active_) {
        each.timer->stop();
        each.socket->disconnect(this);
        each.socket->abort();
        each.socket->deleteLater();
        each.timer->deleteLater();
    }
    active_.clear();
    // Aborted lookups never call back, so their count is zeroed here by hand.
    for (int id : lookup_ids_)
        QHostInfo::abortHostLookup(id);
    pending_lookups_ = 0;
    finish(true);
}

// Ids are cleared so they do not pile up across searches. running_ is false before finished is
// emitted, so a handler may call start() again.
void TNetwork_scan::finish(bool stopped) {
    running_ = false;
    lookup_ids_.clear();
    emit log_line(QStringLiteral("Search finished."));
    emit finished(stopped);
}

} // namespace quillchart::configtool
