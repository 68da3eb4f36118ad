// Administration: the cost of a permit check (a call allowed through permit-role membership
// against the same call allowed by a direct grant, and a raw round trip, in the same run);
// the audit-log list of one login and one day among 1,000,000 rows, through the gateway;
// the audit rows the hash chain lets the server write per second; and a backup with its
// verified restore of a database of patients and document payloads (the size is set by
// QC_BENCH_BACKUP_MB, 100 by default; the time per gigabyte is extrapolated).
//
// Run (the program starts a throwaway server of its own, fills it, and removes it at the end):
//   cmake --build build --target bench_admin && build/bench/admin/bench_admin
#include "admin/admin_records_unit.h"
#include "common/datamodule_unit.h"
#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "server/practice_server.h"
#include "testing/bench_gateway.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/bench_timing.h"
#include "testing/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillchart;
using quillchart::testing::connect_as;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;
using quillchart::testing::latencies;
using quillchart::testing::measure;

constexpr int log_rows = 1000000;

// 200 logins writing 1,000,000 audit rows over a year, 2,740 a day; the chain is filled in
// without the trigger (one statement would otherwise chain a million rows in one transaction).
const char* const fill_logs_sql = R"sql(
SET search_path = quillchart;
ALTER TABLE table_logs DISABLE TRIGGER table_logs_chain;
INSERT INTO table_logs (log_date_time, login_name, category, log_info, patient_file_id,
                        chain_seq, prev_hash, row_hash)
SELECT localtimestamp - (i % 365) * interval '1 day' - (i % 86400) * interval '1 second',
       'bench_login_' || (i % 200), 1 + i % 4, 'Opened the chart of patient ' || (i % 50000),
       'F' || lpad((i % 50000)::text, 6, '0'),
       (SELECT last_seq FROM table_logs_chain_head) + i, '\x00', '\x00'
FROM generate_series(1, %1) i;
UPDATE table_logs_chain_head SET last_seq = last_seq + %1;
ALTER TABLE table_logs ENABLE TRIGGER table_logs_chain;
ANALYZE table_logs;
)sql";

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(values.size() * share))];
}

// A database of patients and document payloads, backed up encrypted, then verified by a
// restore into a throwaway server.
void backup_figures() {
    const int megabytes = qEnvironmentVariableIntValue("QC_BENCH_BACKUP_MB") > 0
                              ? qEnvironmentVariableIntValue("QC_BENCH_BACKUP_MB")
                              : 100;
    const int patients = 100 * megabytes; // 100,000 patients with 1 GB
    auto database = superuser();
    QElapsedTimer timer;
    timer.start();
    database->execute(QStringLiteral(R"sql(
SET search_path = quillchart;
INSERT INTO table_patients (file_id, last_name, first_name, dob, sex, owner_user_id)
SELECT 'K' || lpad(i::text, 7, '0'), 'Backup' || (i % 997), 'First' || (i % 89),
       date '1940-01-01' + i % 25000, i % 2,
       (SELECT user_id FROM table_users WHERE login_name = '%1')
FROM generate_series(1, %2) i;
-- 64 kB documents of bytes that do not compress.
INSERT INTO table_scanned_doc (patient_id, _category, _format, _date_time, user_id, content)
SELECT p.patient_id, 1, 'JPG', localtimestamp, p.owner_user_id,
       (SELECT string_agg(decode(md5(p.patient_id::text || ':' || g), 'hex'), ''::bytea)
        FROM generate_series(1, 4096) g)
FROM table_patients p WHERE p.file_id LIKE 'K%' AND p.patient_id % %3 = 0;
)sql")
                          .arg(test_environment().medical.login)
                          .arg(patients)
                          .arg(std::max(1, patients / (megabytes * 16))));
    std::printf("filled %d patients and about %d MB of documents in %.1f s\n", patients, megabytes,
                double(timer.elapsed()) / 1000.0);
    const server::LocalCluster cluster(test_environment().data_dir);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("bench.qcb"));
    timer.restart();
    server::backup_database(cluster, file, QByteArray("bench passphrase"), [&](const QString& step) {
        std::printf("  %6.1f s  %s\n", double(timer.elapsed()) / 1000.0, qPrintable(step));
    });
    const double backup_seconds = double(timer.elapsed()) / 1000.0;
    timer.restart();
    const server::BackupCheck check = server::verify_backup(
        file, QByteArray("bench passphrase"), &cluster, [&](const QString& step) {
            std::printf("  %6.1f s  %s\n", double(timer.elapsed()) / 1000.0, qPrintable(step));
        });
    const double verify_seconds = double(timer.elapsed()) / 1000.0;
    const double file_mb = double(QFileInfo(file).size()) / 1e6;
    std::printf("backup: %.0f MB file in %.1f s; verified restore %.1f s (%s, %lld differences)\n",
                file_mb, backup_seconds, verify_seconds,
                check.audit_chain_whole ? "chain whole" : "chain broken",
                qlonglong(check.differences.size()));
    std::printf("extrapolated to 1 GB: backup %.1f min, verified restore %.1f min\n",
                backup_seconds * 1000.0 / file_mb / 60.0, verify_seconds * 1000.0 / file_mb / 60.0);
}

const char* const vitals_call = "SELECT * FROM quillchart.sp_vitals_get_last_vital($1::integer, $2::integer)";

struct fixture {
    fixture() {
        auto database = superuser();
        // A doctor whose vitals permit is withdrawn and replaced by a direct grant of the one
        // function (what the catalog audit forbids, made here only to compare).
        database->execute(QStringLiteral("DROP ROLE IF EXISTS bench_direct"));
        server::add_user(*database, {QStringLiteral("bench_direct"), server::UserKind::medical_staff,
                                     QStringLiteral("Direct"), QStringLiteral("Grant"), direct.password});
        database->execute(QStringLiteral(
            "REVOKE quillchart_permit_vitals_read FROM bench_direct;"
            "GRANT EXECUTE ON FUNCTION quillchart.sp_vitals_get_last_vital(integer, integer) TO bench_direct"));
        through_permit = std::make_unique<testing::libpq_connection>(
            test_environment().medical,
            std::vector<testing::prepared_statement>{{"round_trip", "SELECT 1", 0},
                                                     {"vitals", vitals_call, 2}});
        through_grant = std::make_unique<testing::libpq_connection>(
            direct, std::vector<testing::prepared_statement>{{"vitals", vitals_call, 2}});

        QElapsedTimer filling;
        filling.start();
        database->execute(QString::fromUtf8(fill_logs_sql).arg(log_rows));
        std::fprintf(stderr, "filled %d audit rows in %.1f s\n", log_rows,
                     double(filling.elapsed()) / 1000.0);
        admin = connect_as(test_environment().sysadmin);
    }
    // The figures, then the backup on the filled server, before the server goes.
    ~fixture() {
        std::printf("\n%-40s %10s %10s\n", "median / p95 (microseconds)", "median", "p95");
        for (const auto& [name, values] : latencies)
            std::printf("%-40s %10.0f %10.0f\n", name.c_str(), percentile(values, 0.5),
                        percentile(values, 0.95));
        try {
            superuser()->execute(QStringLiteral(
                "REVOKE EXECUTE ON FUNCTION quillchart.sp_vitals_get_last_vital(integer, integer) "
                "FROM bench_direct"));
            backup_figures();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    }

    testing::TestLogin direct{QStringLiteral("bench_direct"), QStringLiteral("Bench-direct-123")};
    std::unique_ptr<testing::libpq_connection> through_permit;
    std::unique_ptr<testing::libpq_connection> through_grant;
    std::unique_ptr<gateway_connection> admin;
};

fixture* bench_fixture = nullptr;

bool run_prepared(PGconn* connection, const char* name, int parameters) {
    const char* values[] = {"1", "1"};
    PGresult* result = PQexecPrepared(connection, name, parameters, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    return ok;
}

void raw_round_trip(benchmark::State& state) {
    measure(state, "raw round trip", [] { return bench_fixture->through_permit->round_trip(); });
}

void call_through_permit_role(benchmark::State& state) {
    measure(state, "call, permit through role membership", [] {
        return run_prepared(bench_fixture->through_permit->connection, "vitals", 2);
    });
}

void call_through_direct_grant(benchmark::State& state) {
    measure(state, "call, direct grant", [] {
        return run_prepared(bench_fixture->through_grant->connection, "vitals", 2);
    });
}

void log_list_by_login_and_day(benchmark::State& state) {
    int day = 0;
    measure(state, "audit log, one login and day", [&day] {
        result_set rows;
        QString reason;
        const QDate date = QDate::currentDate().addDays(-(day++ % 300));
        return bench_fixture->admin->open_query(
            sp_logs_select_by_login_name_call(QStringLiteral("bench_login_%1").arg(day % 200), date),
            rows, QString(), reason);
    });
}

void log_list_all_logins_one_day(benchmark::State& state) {
    int day = 0;
    measure(state, "audit log, every login, one day", [&day] {
        result_set rows;
        QString reason;
        return bench_fixture->admin->open_query(
            sp_logs_select_by_login_name_call(QString(), QDate::currentDate().addDays(-(day++ % 300))),
            rows, QString(), reason);
    });
}

void log_list_by_file_id(benchmark::State& state) {
    int file = 0;
    measure(state, "audit log, one file id", [&file] {
        result_set rows;
        QString reason;
        return bench_fixture->admin->open_query(
            sp_logs_select_by_patient_file_id_call(
                QStringLiteral("F%1").arg(++file % 50000, 6, 10, QLatin1Char('0'))),
            rows, QString(), reason);
    });
}

// Audit rows written one statement each (the chain's lock and hash included).
void audit_row_write(benchmark::State& state) {
    measure(state, "audit row written", [] {
        QString reason;
        return bench_fixture->admin->execute_query(
            sp_logs_save_call(QStringLiteral("F000001"), 3, QStringLiteral("bench row")), QString(),
            reason);
    });
}

BENCHMARK(raw_round_trip)->Iterations(3000)->UseRealTime();
BENCHMARK(call_through_permit_role)->Iterations(3000)->UseRealTime();
BENCHMARK(call_through_direct_grant)->Iterations(3000)->UseRealTime();
BENCHMARK(log_list_by_login_and_day)->Iterations(300)->UseRealTime();
BENCHMARK(log_list_all_logins_one_day)->Iterations(100)->UseRealTime();
BENCHMARK(log_list_by_file_id)->Iterations(300)->UseRealTime();
BENCHMARK(audit_row_write)->Iterations(2000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return testing::run_benchmarks_on_server(argc, argv, bench_fixture);
}
