#pragma once

// How claimbridge starts: its title, log, logon texts, and the files it keeps.

#include "common/startup_unit.h"

namespace quillchart {

program_profile claimbridge_profile();

} // namespace quillchart
