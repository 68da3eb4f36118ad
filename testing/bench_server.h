#pragma once

// For benchmarks that need a database: the test run's server when QUILLCHART_TEST_ENV
// names one, else a throwaway one started here with scripts/test-db.sh and stopped at
// the end. The including target defines QC_SOURCE_DIR and QC_DB_TOOL and links the
// server library.

#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/test_environment.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace quillchart::testing {

class bench_server {
public:
    bench_server() {
        if (qEnvironmentVariableIsSet("QUILLCHART_TEST_ENV"))
            return;
        folder_ = std::make_unique<QTemporaryDir>();
        const QString dir = folder_->path() + QStringLiteral("/db");
        run_script(QStringLiteral("start"), dir);
        started_in_ = dir;
        qputenv("QUILLCHART_TEST_ENV", (dir + QStringLiteral("/test-env.ini")).toUtf8());
        qputenv("ODBCINI", (dir + QStringLiteral("/odbc.ini")).toUtf8());
        qputenv("ODBCSYSINI", dir.toUtf8());
    }
    ~bench_server() {
        if (!started_in_.isEmpty())
            run_script(QStringLiteral("stop"), started_in_);
    }
    bench_server(const bench_server&) = delete;
    bench_server& operator=(const bench_server&) = delete;

private:
    static void run_script(const QString& action, const QString& dir) {
        const int status = QProcess::execute(QStringLiteral(QC_SOURCE_DIR "/scripts/test-db.sh"),
                                             {action, dir, QStringLiteral(QC_DB_TOOL)});
        if (status != 0) {
            std::fprintf(stderr, "test-db.sh %s failed\n", qPrintable(action));
            std::exit(1);
        }
    }

    std::unique_ptr<QTemporaryDir> folder_;
    QString started_in_;
};

// A superuser session on the server of the run, to fill it and to read its plans.
inline std::unique_ptr<server::PgSession> superuser() {
    return server::LocalCluster(test_environment().data_dir)
        .connect_superuser(QStringLiteral("quillchart"));
}

// Runs the benchmarks the command line selects, in random interleaved order so that
// a drifting machine speed spreads over every case, on a server with one Fixture
// built for them; `current` points at it while they run. Non-zero when the set-up failed.
template <typename Fixture>
int run_benchmarks_on_server(int argc, char** argv, Fixture*& current) {
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    bench_server server;
    try {
        Fixture setup;
        current = &setup;
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    } catch (const std::exception& error) {
        current = nullptr;
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace quillchart::testing
