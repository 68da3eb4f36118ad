#pragma once

#include <QString>
#include <QStringList>
#include <istream>

// How formstudio is started: the data source and the login on the command line, the
// password on standard input (an inherited pipe or the terminal), never as an argument,
// where every local user could read it.

namespace quillchart::formstudio {

struct studio_start {
    QString data_source;
    QString login;
};

// The arguments after the program name: exactly the data source and the login. A third
// argument is refused, as it would be a password.
bool parse_studio_arguments(const QStringList& arguments, studio_start& start, QString& reason);

// The password: the first line of the input without its line end; empty at end of input.
QString read_password(std::istream& input);

// The formstudio program beside the calling program (or in the build tree's apps folder, or
// on the PATH); empty when there is none.
QString formstudio_program_path();

// Starts formstudio on the data source as the login, detached from the caller, and writes
// the password and a line end into its standard input through a pipe: the password never
// appears among the program's arguments. program empty means formstudio_program_path().
// pid, when given, receives the started program's process id. False with a reason when the
// program cannot be started.
bool start_formstudio(const QString& data_source, const QString& login, const QString& password,
                      QString& reason, qint64* pid = nullptr, const QString& program = {});

} // namespace quillchart::formstudio
