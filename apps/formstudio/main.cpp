// formstudio: connects with the data source and login of its command line and the password
// read from standard input, then opens the designer.
#include "common/datamodule_unit.h"
#include "common/logs_class_unit.h"
#include "common/program_paths_unit.h"
#include "common/widget_messages_unit.h"
#include "formstudio/form_studio_unit.h"
#include "formstudio/studio_start_unit.h"

#include <QApplication>
#include <QScreen>
#include <iostream>
#include <termios.h>
#include <unistd.h>

using namespace quillchart;

namespace {

// From a terminal the password is typed without echo.
QString password_from_standard_input() {
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "Password: " << std::flush;
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const QString password = formstudio::read_password(std::cin);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << std::endl;
    }
    return password;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillchart FormStudio"));
    formstudio::studio_start start;
    QString reason;
    if (!formstudio::parse_studio_arguments(QApplication::arguments().mid(1), start, reason)) {
        std::cerr << reason.toStdString() << std::endl;
        return 2;
    }
    Tlogs logs(local_file_path(QString::fromLocal8Bit(argv[0]), QStringLiteral("formstudio.log")));
    logs.write_log(QStringLiteral("Quillchart FormStudio"), log_type::note);

    TDataModule1 module(&logs);
    module.Database1.alias = start.data_source;
    if (!module.connect_user(start.login, password_from_standard_input(), reason)) {
        logs.write_log(reason, log_type::error);
        std::cerr << reason.toStdString() << std::endl;
        return 1;
    }
    TWidget_messages message_boxes;
    formstudio::TForm_studio window(&module.Database1);
    window.Label_status->setText(QStringLiteral("User: ") + (module.user.login_name.isEmpty()
                                                                 ? QStringLiteral("Unknown")
                                                                 : module.user.login_name));
    // The page wants all the room there is: maximised, and nearly the whole screen where
    // nothing maximises windows.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.resize(screen->availableGeometry().size() * 0.9);
    window.showMaximized();
    return QApplication::exec();
}
