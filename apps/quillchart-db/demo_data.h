#pragma once

// What the demo data needs beyond its SQL scripts: handwriting for the charts, and a day sheet
// that follows the calendar.

#include <QStringList>

namespace quillchart::server {

class PgSession;

// Some earlier notes get the ink a doctor would have written on the lined page, some keep it
// only as a picture, and a few carry real handwriting from the ink samples shipped with the
// tool. Done once; later runs change nothing.
// Returns what it did, for the tool's output. Throws AdminError.
QStringList add_demo_handwriting(PgSession& database);

// Moves the demo doctors' seeded appointments forward by the days passed since they were
// seeded, so that the demo opens on a day sheet of today. Returns what it did.
QStringList move_demo_day(PgSession& database);

// Open bills of today for claimbridge's demo, once. Returns what it did.
QStringList add_demo_ezclaim(PgSession& database);
// The demo's drug databases of both kinds, loaded by the importer from files written in the
// published layouts; a kind that already holds products is left alone. Returns what it did.
QStringList add_demo_drugs(PgSession& database);

} // namespace quillchart::server
