// The command line and the password of formstudio, and starting it with the password on a
// pipe.
#include "formstudio/studio_start_unit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace quillchart::formstudio {

// Exactly two arguments are taken, the data source and then the login. Any more are refused
// outright, since a third is taken to be a password, so no extra argument is ever read. For
// example, ["db", "user", "pw"] fails with the standard-input message, and ["db", ""] fails with
// the usage line.
bool parse_studio_arguments(const QStringList& arguments, studio_start& start, QString& reason) {
    if (arguments.size() > 2) {
        reason = QStringLiteral("The password is not taken on the command line, where other "
                                "users could read it: give it on standard input.");
        return false;
    }
    if (arguments.size() < 2 || arguments[0].isEmpty() || arguments[1].isEmpty()) {
        reason = QStringLiteral("Usage: formstudio DATA-SOURCE LOGIN  (the password on standard "
                                "input)");
        return false;
    }
    start.data_source = arguments[0];
    start.login = arguments[1];
    return true;
}

// Only the first line is read, and a trailing carriage return is dropped, so "pw\r\n" gives "pw".
// At end of input the line stays empty and the password is empty.
QString read_password(std::istream& input) {
    std::string line;
    std::getline(input, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The first regular, executable file is taken: first the one beside the running program, then the
// one in a sibling formstudio directory. Only after both does it search the PATH. It returns empty
// when nothing is found, which the starter reports as not found.
QString formstudio_program_path() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {here + QStringLiteral("/formstudio"),
                                     here + QStringLiteral("/../formstudio/formstudio")}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("formstudio"));
}

namespace {

// The loop is needed because write may take fewer bytes than asked. EINTR repeats the call; any
// other error gives false.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// A read of 0 bytes before size bytes arrive also gives false. The starter relies on this to tell
// a successful exec, which closes the pipe, from a failed one.
bool read_all(int fd, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= std::size_t(got);
    }
    return true;
}

} // namespace

bool start_formstudio(const QString& data_source, const QString& login, const QString& password,
                      QString& reason, qint64* pid, const QString& program) {
    // An empty program means the usual search.
    const QString path = program.isEmpty() ? formstudio_program_path() : program;
    const QString prefix = QStringLiteral("Unable to start formstudio.\r\nReason: ");
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        reason = prefix + QStringLiteral("The program formstudio was not found.");
        return false;
    }
    // The password goes over as one line, and read_password stops at the first line end, so a line
    // end inside it would cut it short.
    if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) {
        reason = prefix + QStringLiteral("The password holds a line end.");
        return false;
    }
    // Everything the child needs is prepared before forking: between fork and exec only
    // async-signal-safe calls are made.
    const QByteArray file = QFile::encodeName(path);
    const QByteArray source = data_source.toLocal8Bit();
    const QByteArray user = login.toLocal8Bit();
    // The trailing newline ends the single line that read_password reads.
    const QByteArray secret = password.toUtf8() + '\n';
    std::vector<char*> argv = {const_cast<char*>(file.constData()),
                               const_cast<char*>(source.constData()),
                               const_cast<char*>(user.constData()), nullptr};

    // Both pipes close on exec. The program keeps the input pipe only as its standard input,
    // through dup2, and a successful exec closes its copy of the status pipe's write end.
    int input[2];
    int status[2]; // the started program's id, or the errno of a failed exec
    if (::pipe2(input, O_CLOEXEC) != 0) {
        reason = prefix + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::pipe2(status, O_CLOEXEC) != 0) {
        reason = prefix + QString::fromLocal8Bit(std::strerror(errno));
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    // Forked twice, so the program outlives its starter without being left a zombie.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGPIPE, SIG_DFL);
            if (::dup2(input[0], STDIN_FILENO) < 0)
                ::_exit(127);
            ::execv(argv[0], argv.data());
            const int error = errno;
            // The errno is sent negated, so it cannot be taken for a positive process id.
            const qint64 failed = -qint64(error);
            write_all(status[1], reinterpret_cast<const char*>(&failed), sizeof failed);
            ::_exit(127);
        }
        // A failed second fork sends -1 here, which the parent rejects through started <= 0.
        const qint64 started = child;
        write_all(status[1], reinterpret_cast<const char*>(&started), sizeof started);
        ::_exit(child > 0 ? 0 : 1);
    }
    ::close(input[0]);
    ::close(status[1]);
    if (middle < 0) {
        reason = prefix + QString::fromLocal8Bit(std::strerror(errno));
        ::close(input[1]);
        ::close(status[0]);
        return false;
    }
    int middle_status = 0;
    // The middle process is reaped at once, retrying on EINTR. The program itself is reparented,
    // so no zombie is left.
    while (::waitpid(middle, &middle_status, 0) < 0 && errno == EINTR) {
    }
    qint64 started = 0;
    qint64 exec_error = 0;
    // These reads block until every write end is closed, which happens once the middle process has
    // exited and the program has either exec'd or exited.
    const bool got_pid = read_all(status[0], &started, sizeof started);
    // A second value comes only when exec failed; a successful exec closes the pipe.
    const bool failed = got_pid && read_all(status[0], &exec_error, sizeof exec_error);
    ::close(status[0]);
    if (!got_pid || started <= 0 || failed) {
        ::close(input[1]);
        reason = prefix + (failed ? QString::fromLocal8Bit(std::strerror(int(-exec_error)))
                                  : QStringLiteral("The program could not be started."));
        return false;
    }
    // The password fits in the pipe's buffer: the write does not wait for the reader. A
    // program that already ended must not end its starter with SIGPIPE.
    sigset_t pipe_signal;
    sigset_t saved;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // With SIGPIPE blocked in this thread, a write to a reader that has gone fails with EPIPE
    // instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
    const bool sent = write_all(input[1], secret.constData(), std::size_t(secret.size()));
    if (!sent) {
        const timespec no_wait{};
        // A SIGPIPE left pending is taken here with a zero timeout, so it is not delivered when
        // the old mask comes back.
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::close(input[1]);
    if (!sent) {
        reason = prefix + QStringLiteral("The password could not be handed over.");
        return false;
    }
    // pid may be null when the caller does not want the id.
    if (pid)
        *pid = started;
    return true;
}

} // namespace quillchart::formstudio
