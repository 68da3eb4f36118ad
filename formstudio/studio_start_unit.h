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

} // namespace quillchart::formstudio
