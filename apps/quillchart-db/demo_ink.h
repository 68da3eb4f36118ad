#pragma once

// Handwriting for the demo charts: some earlier notes get the ink a doctor would have written
// on the lined page, some keep it only as a picture, and a few carry real handwriting from the
// ink samples shipped with the tool.

#include <QStringList>

namespace quillchart::server {

class PgSession;

// Gives the demo doctors' earlier notes their handwriting, once; later runs change nothing.
// Returns what it did, for the tool's output. Throws AdminError.
QStringList add_demo_handwriting(PgSession& database);

} // namespace quillchart::server
