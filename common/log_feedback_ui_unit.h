#pragma once

#include "common/logs_class_unit.h"

namespace quillchart {

// The log's feedback in a windowed program: the system beep, the connecting notice while
// reconnecting, and messages through the message facade.
log_feedback widget_log_feedback();

} // namespace quillchart
