// The inbox check on 1,000,000 messages of 200 users: one check through the gateway (its
// round trips and median latency against one raw libpq round trip measured in the same run),
// the server's CPU while 200 simulated workstations check every 3 seconds, the plans of the
// check's statements, and how long a sent message takes to turn the indicator on (the
// inbox-check thread polling every second).
//
// Run (the program starts a throwaway server of its own, fills it, and removes it at the end):
//   cmake --build build --target bench_messaging && build/bench/messaging/bench_messaging
#include "messaging/check_inbox_unit.h"
#include "messaging/internal_msg_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_gateway.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/bench_timing.h"
#include "testing/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillchart;
using quillchart::testing::connect_as;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;
using quillchart::testing::latencies;
using quillchart::testing::measure;
using quillchart::testing::median;

// A million messages, 200 workstations, one check each every 3 seconds.
constexpr int message_count = 1000000;
constexpr int workstation_count = 200;
constexpr double check_period_seconds = 3.0;

// 200 users besides the test logins; a million messages spread over all of them, nearly all
// read long ago, a few unread and a few high-priority ones already alerted.
const char* const fill_sql = R"sql(
SET search_path = quillchart;
INSERT INTO table_users (login_name, user_type, first_name, last_name)
    SELECT 'bench_user_' || i, CASE WHEN i % 3 = 0 THEN 4 ELSE 2 END, 'Bench', 'User ' || i
    FROM generate_series(1, 200) i ON CONFLICT DO NOTHING;
WITH users AS (SELECT array_agg(user_id ORDER BY user_id) AS ids FROM table_users
               WHERE user_type IN (2, 4))
INSERT INTO table_internal_msg (user_id, user_id_sender, name_sender, msg_subject, msg_text,
                                ink, msg_date_time, msg_priority, msg_status)
SELECT u.ids[1 + (i::bigint * 7919) % array_length(u.ids, 1)],
       u.ids[1 + (i::bigint * 104729) % array_length(u.ids, 1)], 'Bench Sender',
       'Subject ' || i, 'Body of message ' || i, 1,
       localtimestamp - (i % 400000) * interval '1 minute',
       CASE WHEN i % 20 = 0 THEN 1 ELSE 0 END,
       CASE WHEN i % 500 = 0 THEN 1 WHEN i % 20 = 0 THEN 10 ELSE 2 END
FROM users u, generate_series(1, %1) i;
ANALYZE;
)sql";

struct fixture {
    // The filling runs once, in the constructor, before the gateway connection opens. Its time
    // goes to stderr so it stays out of the benchmark table.
    fixture() {
        QElapsedTimer filling;
        filling.start();
        // arg replaces only %1, the row count for generate_series. The modulo operators in the SQL
        // have a space after %, so arg leaves them alone.
        superuser()->execute(QString::fromUtf8(fill_sql).arg(message_count));
        std::fprintf(stderr, "filled %d messages in %.1f s\n", message_count,
                     double(filling.elapsed()) / 1000.0);
        gateway = connect_as(test_environment().office);
        // Every statement the gateway sends increments statements. server_figures resets the count
        // to measure one inbox check.
        gateway->statement_trace = [this](const QString&) { ++statements; };
    }

    std::unique_ptr<gateway_connection> gateway;
    // A direct libpq connection under the same office login gives the raw round trip that gateway
    // figures are set beside.
    testing::libpq_connection raw{test_environment().office};
    int statements = 0;
};

// The benchmarks dereference this pointer, so it must point to a fixture before any of them runs.
fixture* bench_fixture = nullptr;

void raw_round_trip(benchmark::State& state) {
    // The name given to measure is the key main reads from latencies, so the two must match.
    measure(state, "raw round trip", [] { return bench_fixture->raw.round_trip(); });
}

// The cheapest call through the gateway ("select getdate()"): what the gateway adds to any call.
void gateway_round_trip(benchmark::State& state) {
    measure(state, "gateway round trip", [] {
        QDateTime now;
        QString reason;
        return bench_fixture->gateway->server_time(now, reason);
    });
}

// What the inbox-check thread sends each period.
void inbox_check(benchmark::State& state) {
    measure(state, "inbox check", [] {
        const result_set row = bench_fixture->gateway->execute(sp_msg_check_inbox_call({}));
        // The call counts as successful when the check returns at least one row.
        return !row.empty();
    });
}

// CPU seconds used so far by the server: the postmaster and every process it started.
double server_cpu_seconds() {
    // The first line of postmaster.pid holds the postmaster's process id. If the file cannot be
    // opened, the function returns -1.
    QFile pid_file(test_environment().data_dir + QStringLiteral("/cluster/postmaster.pid"));
    if (!pid_file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray postmaster = pid_file.readLine().trimmed();
    // utime and stime in /proc are in clock ticks, so dividing by ticks per second gives seconds.
    const double ticks = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The process name in parentheses may contain spaces, so fields are split after the last
        // ')' and the space that follows. For "1234 (postgres) S 1000 ...", fields[0] is S and
        // fields[1] is the parent id 1000.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the name: state(0) ppid(1) ... utime(11) stime(12).
        if (fields.size() < 13 || (entry.toUtf8() != postmaster && fields[1] != postmaster))
            continue;
        total += (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
    return total;
}

// 200 workstations checking every 3 s: 8 connections share the 66.7 checks a second, each
// check as the thread sends it.
void two_hundred_workstations(double seconds, double& cpu_share, double& check_median_ms) {
    const auto& environment = test_environment();
    const testing::TestLogin logins[] = {environment.medical, environment.medical2,
                                         environment.office};
    constexpr int connections = 8;
    // 3 × 8 / 200 gives 0.12 s. Each of the 8 connections checks every 0.12 s, for 66.7 checks a
    // second in all, the rate of 200 workstations every 3 s.
    const double per_connection_interval = check_period_seconds * connections / workstation_count;
    std::vector<std::unique_ptr<gateway_connection>> links;
    for (int i = 0; i < connections; ++i)
        links.push_back(connect_as(logins[i % 3]));
    // Each worker writes only its own vector of times, so they need no lock. Only the failure
    // count is shared, and it is atomic.
    std::vector<std::vector<double>> times(connections);
    std::atomic<int> failures{0};
    const double cpu_before = server_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int i = 0; i < connections; ++i)
        workers.emplace_back([&, i] {
            // Connection i starts 0.015 × i s late, so the 8 connections' checks spread evenly
            // across each 0.12 s interval.
            auto next =
                start + std::chrono::duration<double>(per_connection_interval * i / connections);
            const auto end = start + std::chrono::duration<double>(seconds);
            // next advances from its own previous value, not from when a check finished, so a slow
            // check causes no drift. If a check overruns, sleep_until returns at once and the
            // schedule catches up.
            while (next < end) {
                std::this_thread::sleep_until(next);
                const auto began = std::chrono::steady_clock::now();
                try {
                    links[i]->execute(sp_msg_check_inbox_call({}));
                } catch (...) {
                    // A failed check is still timed and counted among the checks.
                    ++failures;
                }
                times[i].push_back(std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - began)
                                       .count());
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(per_connection_interval));
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // CPU seconds per wall-clock second give a fraction of one core; for example, 0.3 s over 30 s
    // is 0.01, printed later as 1 %.
    cpu_share = (server_cpu_seconds() - cpu_before) / elapsed;
    std::vector<double> all;
    for (const auto& list : times)
        all.insert(all.end(), list.begin(), list.end());
    check_median_ms = median(all);
    std::printf("%zu checks in %.1f s, %d failed\n", all.size(), elapsed, failures.load());
}

// From the send to the indicator's outcome on the window thread, polling every second.
std::vector<double> send_to_indicator(int samples) {
    const auto& environment = test_environment();
    auto sender = connect_as(environment.medical);
    // The recipient is the office login, the same login the inbox-check thread connects as.
    const int recipient = superuser()
                              ->query(QStringLiteral("SELECT user_id FROM quillchart.table_users "
                                                     "WHERE login_name = $1"),
                                      {environment.office.login})[0][0]
                              .toInt();
    std::vector<double> result;
    for (int sample = 0; sample < samples; ++sample) {
        // Before each sample, every message of the recipient is set to status 2, the status most
        // filled messages have, so each sample starts from the same inbox.
        superuser()->query(QStringLiteral("UPDATE quillchart.table_internal_msg SET msg_status = 2 "
                                          "WHERE user_id = $1::integer AND msg_status <> 2"),
                           {QString::number(recipient)});
        // Each sample uses a new thread, so the send lands at a fresh offset into its period.
        auto thread = std::make_unique<TCheck_Inbox>();
        QString reason;
        if (!thread->connect_thread(environment.dsn, environment.office.login,
                                    environment.office.password, reason))
            throw std::runtime_error(reason.toStdString());
        thread->set_period(1);
        bool full = false;
        QObject receiver;
        // The outcome reaches full only while this thread processes events, which both waiting
        // loops do.
        QObject::connect(thread.get(), &TCheck_Inbox::check_done, &receiver,
                         [&](const inbox_check_outcome& outcome) { full = outcome.new_messages; });
        thread->start();
        QElapsedTimer settle;
        settle.start();
        // Sends at a different point of the thread's period each time.
        while (settle.elapsed() < 1000 + sample * 1000 / samples)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        TInternal_Msg message;
        message.user_id = recipient;
        message.msg_subject = QStringLiteral("latency");
        message.ink = msg_body::text;
        QElapsedTimer sent;
        sent.start();
        if (!message.send_message(*sender, reason))
            throw std::runtime_error(reason.toStdString());
        // Waits at most 5 seconds, so an indicator that never turns on records about 5000 ms.
        while (!full && sent.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // nsecsElapsed divided by 1e6 gives milliseconds with a fractional part.
        result.push_back(double(sent.nsecsElapsed()) / 1e6);
        // The thread is stopped before the next sample starts another one.
        stop_inbox_thread(thread);
    }
    return result;
}

// What the figures below found, printed after the benchmarks' table.
QString report;

void print_plan(const QString& title, const QString& statement) {
    report += QStringLiteral("\nplan of %1:\n").arg(title);
    // Each EXPLAIN row holds one line of the plan in its only column.
    for (const QStringList& row : superuser()->query(statement))
        report += QStringLiteral("  ") + row.value(0) + QLatin1Char('\n');
}

// The figures that need the filled server but are not latencies of one call.
void server_figures(benchmark::State& state) {
    for (auto _ : state) {
        // Resetting the counter makes it count the statements of this one check only.
        bench_fixture->statements = 0;
        bench_fixture->gateway->execute(sp_msg_check_inbox_call({}));
        report += QStringLiteral("statements per inbox check: %1 (goal: 1 round trip)\n")
                      .arg(bench_fixture->statements);

        const QString user = QString::number(
            superuser()
                ->query(QStringLiteral(
                            "SELECT user_id FROM quillchart.table_users WHERE login_name = $1"),
                        {test_environment().office.login})[0][0]
                .toInt());
        // The user id goes into the text as a literal because these queries are sent without
        // parameters.
        print_plan(QStringLiteral("the unread count"),
                   QStringLiteral("EXPLAIN SELECT count(*) FROM quillchart.table_internal_msg m "
                                  "WHERE m.user_id = %1 AND m.msg_status IN (1, 10)")
                       .arg(user));
        print_plan(
            QStringLiteral("the high-priority message to alert"),
            QStringLiteral("EXPLAIN SELECT a.msg_id FROM quillchart.table_internal_msg a "
                           "WHERE a.user_id = %1 AND a.msg_priority = 1 AND a.msg_status = 1 "
                           "AND a.msg_date_time >= '-infinity'::timestamp "
                           "ORDER BY a.msg_date_time, a.msg_id LIMIT 1")
                .arg(user));
        print_plan(QStringLiteral("the inbox list"),
                   QStringLiteral("EXPLAIN SELECT * FROM quillchart.table_internal_msg m WHERE "
                                  "m.user_id = %1 ORDER BY m.msg_date_time DESC, m.msg_id DESC")
                       .arg(user));

        double cpu_share = 0, load_median = 0;
        // Runs the simulated workstations for 30 seconds.
        two_hundred_workstations(30.0, cpu_share, load_median);
        report += QStringLiteral("\n200 workstations every 3 s: server CPU %1 % of one core "
                                 "(goal < 5 %), check median %2 ms\n")
                      .arg(cpu_share * 100.0, 0, 'f', 2)
                      .arg(load_median, 0, 'f', 3);

        // Seven send-to-indicator samples; their delays and median go into the report.
        std::vector<double> delays = send_to_indicator(7);
        report += QStringLiteral("send to indicator, polling every 1 s:");
        for (double delay : delays)
            report += QStringLiteral(" %1").arg(delay, 0, 'f', 0);
        report += QStringLiteral(" ms; median %1 ms\n").arg(median(delays), 0, 'f', 0);
    }
}

} // namespace

BENCHMARK(raw_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(gateway_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(inbox_check)->Apply(quillchart::testing::three_repetitions);
// Iterations(1) runs the server figures once, since each pass fills the report and runs 30 seconds
// of load. Real time is used because most of the work happens on other threads and in the server.
BENCHMARK(server_figures)->Iterations(1)->Repetitions(1)->UseRealTime();

int main(int argc, char** argv) {
    // The application object is needed for the event processing and the signal delivery in
    // send_to_indicator.
    QCoreApplication app(argc, argv);
    // A nonzero status ends the program before the table is printed.
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;

    // Latencies are in microseconds, so dividing by 1000 prints milliseconds; for example, a
    // median of 250 prints 0.250.
    const double round_trip = median(latencies["raw round trip"]);
    const double check = median(latencies["inbox check"]);
    std::printf("\n%-34s %11s %9s %24s\n", "operation", "median ms", "ratio", "goal");
    std::printf("%-34s %11.3f %8.1fx %24s\n", "raw round trip", round_trip / 1000.0, 1.0, "-");
    const double gateway = median(latencies["gateway round trip"]);
    // When there are no raw samples, the ratio prints as 0 instead of dividing by zero.
    std::printf("%-34s %11.3f %8.1fx %24s\n", "gateway round trip (getdate)", gateway / 1000.0,
                round_trip > 0 ? gateway / round_trip : 0.0, "-");
    std::printf("%-34s %11.3f %8.1fx %24s\n", "inbox check (one call)", check / 1000.0,
                round_trip > 0 ? check / round_trip : 0.0, "< 2x raw");

    // The report appears after the table, once every benchmark has run.
    std::printf("%s", qPrintable(report));
    return 0;
}
