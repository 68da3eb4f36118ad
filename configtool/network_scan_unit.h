#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QTcpSocket;
class QTimer;

// Finding the database server on the local network: a TCP connection is tried to the
// configured port of each address prefix + 1 .. prefix + 254, a few at a time, each with its
// time-out, without blocking the window; Stop ends the search at once.

namespace quillchart::configtool {

// The network prefix of an IPv4 address: its first three numbers with their dots
// ("192.168.1.37" gives "192.168.1."); empty for anything else.
QString network_prefix(const QString& address);

// This computer's IPv4 address on the local network: the first running, non-loopback
// interface's; "127.0.0.1" when there is none.
QString this_computer_address();

// Whether a search of the prefix may run here. With QUILLCHART_LOOPBACK_ONLY set (every test
// run sets it) only the loopback prefix "127.0.0." may be searched, so no test can reach a
// real network; reason says why not.
bool search_allowed(const QString& prefix, QString& reason);

class TNetwork_scan : public QObject {
    Q_OBJECT
public:
    explicit TNetwork_scan(QObject* parent = nullptr);
    ~TNetwork_scan() override;

    static constexpr int first_host = 1;
    static constexpr int last_host = 254;
    static constexpr int host_count = last_host - first_host + 1;

    // Starts a search of prefix + 1 .. 254 (prefix as network_prefix gives it); false with a
    // reason when the prefix is not one, or a search is running.
    bool start(const QString& prefix, int port, int timeout_ms, QString& reason);
    // Ends the search after what is under way is abandoned.
    void stop();
    bool running() const { return running_; }

    // How many addresses are tried at the same time.
    int concurrency = 16;

signals:
    void probing(const QString& address);
    void progress(int done, int total);
    // host_name is empty when the address has no name.
    void server_found(const QString& address, const QString& host_name);
    void log_line(const QString& line);
    void finished(bool stopped);

private:
    struct probe {
        QString address;
        QTcpSocket* socket = nullptr;
        QTimer* timer = nullptr;
    };
    void launch_more();
    void probe_ended(QTcpSocket* socket, bool connected, const QString& message);
    void maybe_finish();
    void finish(bool stopped);

    bool running_ = false;
    bool stopping_ = false;
    int port_ = 0;
    int timeout_ms_ = 0;
    int done_ = 0;
    int pending_lookups_ = 0;
    std::deque<QString> waiting_;
    std::vector<probe> active_;
    std::vector<int> lookup_ids_;
};

} // namespace quillchart::configtool
