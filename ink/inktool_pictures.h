#pragma once

// The picture outputs of "inktool convert": the ink drawn on white as ink_to_bitmap draws it,
// saved as PNG or as the JPEG the payloads use.

#include "ink/inktool_unit.h"

#include <vector>

namespace quillchart::ink {

// ".png", ".jpg" and ".jpeg".
std::vector<InktoolOutput> inktool_picture_outputs();

} // namespace quillchart::ink
