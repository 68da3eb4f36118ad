#pragma once

#include <QString>

namespace quillchart {

// The suite's version as shown in the programs' version labels.
QString version_label();

} // namespace quillchart
