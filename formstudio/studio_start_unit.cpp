// The command line and the password of formstudio.
#include "formstudio/studio_start_unit.h"

#include <string>

namespace quillchart::formstudio {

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

QString read_password(std::istream& input) {
    std::string line;
    std::getline(input, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace quillchart::formstudio
