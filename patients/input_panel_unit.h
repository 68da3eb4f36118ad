#pragma once

#include <QString>

// The on-screen keyboard behind the "Input Panel" buttons: a program the workstation's
// configuration names, started on its own.

namespace quillchart {

inline const QString default_input_panel_command = QStringLiteral("onboard");

// The command in key "input_panel_command" of section "general" of the INI file, or the
// default when the key is missing or empty.
QString input_panel_command(const QString& ini_file_name);

// Starts the command (a program and its arguments, split as a shell would, without a
// shell). False with "Unable to start the input panel.\r\nReason: " + why.
bool start_input_panel(const QString& command, QString& reason);

} // namespace quillchart
