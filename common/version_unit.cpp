#include "common/version_unit.h"

#include "build_version.h"

namespace quillchart {

QString version_label() {
    // The programs were built for one database server; the label says which.
    return QStringLiteral("Version %1.%2.%3.%4 (for PostgreSQL)")
        .arg(version_parts[0])
        .arg(version_parts[1])
        .arg(version_parts[2])
        .arg(version_parts[3]);
}

} // namespace quillchart
