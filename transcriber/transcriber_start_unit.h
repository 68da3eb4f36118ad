#pragma once

#include "common/startup_unit.h"

namespace quillchart {

// transcriber's start-up: title, log, logon texts, the transcription user kind and its
// settings file "quillt.ini", whose data source and last user name the logon uses.
program_profile transcriber_profile();

} // namespace quillchart
