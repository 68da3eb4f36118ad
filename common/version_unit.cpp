#include "common/version_unit.h"

#include "build_version.h"

namespace quillchart {

QString version_label() {
    return QStringLiteral("Version %1").arg(QString::fromLatin1(version_text));
}

} // namespace quillchart
