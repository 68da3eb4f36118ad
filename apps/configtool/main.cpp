// configtool: writes this workstation's ODBC data source, the system's when run as root and
// the user's own otherwise.
#include "common/program_paths_unit.h"
#include "common/widget_messages_unit.h"
#include "configtool/Form_config_wizard_unit.h"

#include <QApplication>
#include <unistd.h>

using namespace quillchart;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillchart Configuration"));
    TWidget_messages message_boxes;
    const QString program = QString::fromLocal8Bit(argv[0]);
    // A problem reading cfg.ini does not stop the tool: it is kept in settings.problem, reported
    // through show_error once the wizard exists, and the wizard is still shown.
    const configtool::config_settings settings =
        configtool::read_config_settings(local_file_path(program, QStringLiteral("cfg.ini")));
    configtool::TForm_config_wizard wizard(
        settings, local_file_path(program, QStringLiteral("connecting.log")));
    // An effective user id of 0 selects the system-wide data source, and any other user gets their
    // own.
    wizard.system_data_source = ::geteuid() == 0;
    if (!settings.problem.isEmpty())
        show_error(settings.problem);
    wizard.show();
    return QApplication::exec();
}
