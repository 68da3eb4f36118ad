#pragma once

// For benchmarks that need a database: the test run's server when QUILLCHART_TEST_ENV
// names one, else a throwaway one started here with scripts/test-db.sh and stopped at
// the end. The including target defines QC_SOURCE_DIR and QC_DB_TOOL.

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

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

} // namespace quillchart::testing
