// fileimportsvc: the file import service. Run by the service manager (see
// quillchart-fileimport.service) it logs to "impo_file.log" and standard error; with "DEBUG"
// (any case) as first argument it runs in the foreground with its log form.
// "--encrypt-password" turns a password read from standard input into the text that
// impo_file.ini keeps, so that an installer never handles the cipher itself.

#include "common/encryption_unit.h"
#include "common/ini_file_unit.h"
#include "common/program_paths_unit.h"
#include "fileimportsvc/Form_main_service_debug_unit.h"
#include "fileimportsvc/impo_files_thread_unit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <QDir>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace quillchart;

namespace {

// These are the two ends of a self-pipe. The signal handler writes to end 0 and the Qt notifier
// watches end 1, so the quit runs in the event loop and not inside the handler. Both ends stay -1
// if socketpair fails.
int signal_pipe[2] = {-1, -1};

// The handler only does a one-byte write(), which is async-signal-safe. Its result is discarded
// because nothing useful can be done about a failure inside a handler.
void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

// SIGTERM (the service manager's stop) and SIGINT end the event loop, so the thread is
// stopped in order.
void quit_on_signals() {
    // If socketpair fails, no handlers are installed, so SIGTERM and SIGINT keep their default
    // action of ending the process without stopping the thread.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0)
        return;
    // qApp must already exist when this runs. The notifier is parented to it and lives as long as
    // the application.
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut short by one of these signals resume, so they do not fail
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// This is printed for -h and --help, and after the error message for an unknown option.
const char* const usage_text = R"(Usage: fileimportsvc [DEBUG]
       fileimportsvc --encrypt-password [INI]

Watches the folder named by impo_file.ini and stores its new PDF, JPEG and RTF files in
the database's table of imported files. Run by the service manager it logs to
impo_file.log and standard error; with DEBUG it runs in the foreground and shows its
log in a window (Ctrl+P pauses, Ctrl+S resumes).

  --encrypt-password [INI]  Read a password from standard input (one line; typed
                            without echo at a terminal) and print it encrypted the
                            way impo_file.ini keeps it in [cfg] password=, under the
                            INI's encryption_key or the service's default key.
                            INI defaults to the service's own impo_file.ini.
  -h, --help                Show this text.

Files (the folder is QUILLCHART_CONFIG_DIR when set, else the program's folder):
  impo_file.ini   the settings, section [cfg]
  impo_file.log   the log; in QUILLCHART_LOG_DIR when that is set
)";

// A password from standard input: one line, without its line end. At a terminal the
// typing is not echoed. Nothing of it is ever written anywhere but into the result.
QByteArray read_password_line() {
    termios saved{};
    // Echo is turned off only when stdin is a terminal whose attributes could be read. Piped input
    // is read as it comes, without a prompt.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        termios quiet = saved;
        // Only ECHO is cleared. Canonical mode stays on, so the typing still arrives as a whole
        // line.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QByteArray line;
    // Bytes are read up to a newline or EOF, and the newline is not kept. Immediate EOF gives an
    // empty line.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.append(char(c));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // A trailing CR is dropped, so input with CRLF line ends yields the same password.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The result is the process exit code: 1 for an ini, key or output failure, and 2 for bad input.
int encrypt_password(const QString& ini_path) {
    const ini_file ini(ini_path);
    // A load error stops before any password is read.
    if (!ini.load_error().isEmpty()) {
        std::fprintf(stderr, "fileimportsvc: %s\n", qPrintable(ini.load_error()));
        return 1;
    }
    // The same reading of the key as the service's own start.
    const QString key = ini.read_string(Timpo_files_CFG::section, QStringLiteral("encryption_key"),
                                        Timpo_files_CFG::default_encryption_key);
    const QByteArray line = read_password_line();
    const QString password = QString::fromUtf8(line);
    // An empty line or immediate EOF counts as no password.
    if (password.isEmpty()) {
        std::fputs("fileimportsvc: no password was given on standard input.\n", stderr);
        return 2;
    }
    // fromUtf8 replaces invalid sequences, so if re-encoding does not give back the raw bytes, the
    // input was not valid UTF-8. Embedded NUL bytes are refused as well.
    if (password.toUtf8() != line || line.contains('\0')) {
        std::fputs("fileimportsvc: the password is not valid UTF-8 text.\n", stderr);
        return 2;
    }
    try {
        // Building the cipher from the key, or encrypting, may throw encryption_error, which the
        // catch below turns into exit code 1.
        const TWrenEncryption cipher(key);
        const QString encrypted = cipher.encrypt(password);
        // The password is encrypted and then decrypted again. Only a password that comes back
        // unchanged is printed, so the service can read back what impo_file.ini keeps.
        if (cipher.decrypt(encrypted) != password) {
            std::fputs("fileimportsvc: this password cannot be kept encrypted; choose another.\n", stderr);
            return 1;
        }
        // Only the encrypted line goes to stdout, and every message goes to stderr, so the output
        // can be redirected straight into a file.
        std::printf("%s\n", encrypted.toLatin1().constData());
    } catch (const encryption_error& error) {
        std::fprintf(stderr, "fileimportsvc: cannot encrypt under the key of %s: %s\n",
                     qPrintable(ini_path), error.what());
        return 1;
    }
    // A failed flush, for example on a closed pipe, still gives exit code 1, even though printf
    // already ran.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// impo_file.log: in QUILLCHART_LOG_DIR when set (the service unit points it at the
// service's own log directory, the configuration being read-only to the service), else
// beside impo_file.ini.
QString log_file_path(const QString& program) {
    // An empty QUILLCHART_LOG_DIR counts as unset.
    const QString folder = qEnvironmentVariable("QUILLCHART_LOG_DIR");
    if (!folder.isEmpty())
        return QDir(folder).filePath(QStringLiteral("impo_file.log"));
    return local_file_path(program, QStringLiteral("impo_file.log"));
}

} // namespace

int main(int argc, char* argv[]) {
    // Help and --encrypt-password are handled before any service application object is built.
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (first == QLatin1String("--encrypt-password")) {
        // argc above 3 means there is something besides the option and one INI path.
        if (argc > 3) {
            std::fputs("fileimportsvc: --encrypt-password takes at most one INI file; the password "
                       "is read from standard input.\n", stderr);
            return 2;
        }
        // The application object exists so that applicationFilePath() can give the default INI
        // path.
        QCoreApplication app(argc, argv);
        return encrypt_password(argc > 2 ? QString::fromLocal8Bit(argv[2])
                                         : local_file_path(QCoreApplication::applicationFilePath(),
                                                           QStringLiteral("impo_file.ini")));
    }
    // Any other argument starting with a dash is refused with exit code 2. Non-dash arguments
    // other than DEBUG fall through to the normal service run.
    if (first.startsWith(u'-')) {
        std::fprintf(stderr, "fileimportsvc: unknown option %s\n\n%s", argv[1], usage_text);
        return 2;
    }
    const bool debug = argc > 1 && QString::fromLocal8Bit(argv[1]).compare(
                                       QStringLiteral("DEBUG"), Qt::CaseInsensitive) == 0;
    // Only DEBUG creates a QApplication, which the log form's widgets need. The service itself
    // runs with a QCoreApplication. Holding it through the base pointer lets app->exec() below
    // serve both modes.
    std::unique_ptr<QCoreApplication> app;
    if (debug)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(
        debug ? QStringLiteral("Quillchart 2.0 Lite - File Importer Service. DEBUG")
              : QStringLiteral("fileimportsvc"));

    const QString program = QCoreApplication::applicationFilePath();
    const impo_files_log log(log_file_path(program));
    Timpo_files_CFG cfg;
    QString error;
    // Because of short-circuit evaluation, the folder is checked only after the INI loads. Either
    // failure fills error, is logged, and exits with 1 before any thread exists.
    if (!cfg.load(local_file_path(program, QStringLiteral("impo_file.ini")), error)
        || !folder_scan::check_folder(cfg.source_folder, error)) {
        log.write(QStringLiteral("Unable to initialize Impo_files_thread ") + error);
        return 1;
    }
    // An empty list of file types is only logged. The service still runs.
    if (cfg.extensions().isEmpty())
        log.write(QStringLiteral("No file type is enabled (file_PDF, file_JPG, file_RTF): "
                                 "nothing will be imported."));

    // This must come after the application object exists and before the thread starts, so that a
    // stop signal always ends the event loop.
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
    // exec returns once the event loop quits, for example after SIGTERM or SIGINT through
    // quit_on_signals.
    const int result = app->exec();
    if (form)
        return result; // the form stopped the thread when it closed
    // In service mode the thread is stopped only here, after the loop has ended. When stop()
    // returns false, a forced stop is logged, but the exit code is still the one exec returned.
    log.write(QStringLiteral("Quillchart 2.0 Lite - File Importer Service. Stopping Thread ..."));
    log.write(thread.stop() ? QStringLiteral("Quillchart 2.0 Lite - File Importer Service. Stopped Thread.")
                            : QStringLiteral("Quillchart 2.0 Lite - File Importer Service. Thread forced to stop."));
    return result;
}
