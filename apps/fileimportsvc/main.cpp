// fileimportsvc: the file import service. Run by the service manager (see
// quillchart-fileimport.service) it logs to "impo_file.log" and standard error; with "DEBUG"
// (any case) as first argument it runs in the foreground with its log form.

#include "common/program_paths_unit.h"
#include "fileimportsvc/Form_main_service_debug_unit.h"
#include "fileimportsvc/impo_files_thread_unit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillchart;

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

// SIGTERM (the service manager's stop) and SIGINT end the event loop, so the thread is
// stopped in order.
void quit_on_signals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[]) {
    const bool debug = argc > 1 && QString::fromLocal8Bit(argv[1]).compare(
                                       QStringLiteral("DEBUG"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<QCoreApplication> app;
    if (debug)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(
        debug ? QStringLiteral("Quillchart 2.0 Lite - File Importer Service. DEBUG")
              : QStringLiteral("fileimportsvc"));

    const QString program = QCoreApplication::applicationFilePath();
    const impo_files_log log(local_file_path(program, QStringLiteral("impo_file.log")));
    Timpo_files_CFG cfg;
    QString error;
    if (!cfg.load(local_file_path(program, QStringLiteral("impo_file.ini")), error)
        || !folder_scan::check_folder(cfg.source_folder, error)) {
        log.write(QStringLiteral("Unable to initialize Impo_files_thread ") + error);
        return 1;
    }
    if (cfg.extensions().isEmpty())
        log.write(QStringLiteral("No file type is enabled (file_PDF, file_JPG, file_RTF): "
                                 "nothing will be imported."));

    quit_on_signals();
    Timpo_files_thread thread(cfg, log);
    log.write(QStringLiteral("Quillchart 2.0 Lite - File Importer Service started."));
    log.write(cfg.dump());

    std::unique_ptr<TForm_main_service_debug> form;
    if (debug) {
        form = std::make_unique<TForm_main_service_debug>(thread, log);
        form->add_lines(QStringList{QStringLiteral(
                            "Quillchart 2. File Importer Service started in DEBUG mode.")}
                        + cfg.dump());
        form->show();
    }
    thread.start();
    const int result = app->exec();
    if (form)
        return result; // the form stopped the thread when it closed
    log.write(QStringLiteral("Quillchart 2.0 Lite - File Importer Service. Stopping Thread ..."));
    log.write(thread.stop() ? QStringLiteral("Quillchart 2.0 Lite - File Importer Service. Stopped Thread.")
                            : QStringLiteral("Quillchart 2.0 Lite - File Importer Service. Thread forced to stop."));
    return result;
}
