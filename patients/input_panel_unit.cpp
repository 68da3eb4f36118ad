/*
 * Finds the on-screen keyboard command in the workstation INI file, falling back to a default, and
 * launches it as a detached process. The program is given as one command line, which is split into
 * a program and its arguments. Failures come back as a reason text instead of being shown.
 */
#include "patients/input_panel_unit.h"

#include "common/ini_file_unit.h"

#include <QProcess>

namespace quillchart {

// Trimming makes a value of only spaces fall back to the default too.
QString input_panel_command(const QString& ini_file_name) {
    const QString command = ini_file(ini_file_name)
                                .read_string(QStringLiteral("general"),
                                             QStringLiteral("input_panel_command"), QString())
                                .trimmed();
    return command.isEmpty() ? default_input_panel_command : command;
}

bool start_input_panel(const QString& command, QString& reason) {
    reason.clear();
    const QString failure = QStringLiteral("Unable to start the input panel.\r\nReason: ");
    // Quoted parts stay single arguments; a blank command splits to an empty list.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty()) {
        reason = failure + QStringLiteral("No program is configured.");
        return false;
    }
    const QString program = arguments.takeFirst();
    // Detached, so the panel runs on its own and is not ended with the dialog.
    if (!QProcess::startDetached(program, arguments)) {
        reason = failure + QStringLiteral("\"%1\" could not be started.").arg(program);
        return false;
    }
    return true;
}

} // namespace quillchart
