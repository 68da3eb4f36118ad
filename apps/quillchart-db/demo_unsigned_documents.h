#pragma once

#include <QStringList>

namespace quillchart::server {

class PgSession;

// Scanned pages waiting in the demo doctors' Unsigned tab: a plain one, a flagged one and an
// alert. Done once; later runs change nothing. Returns what it did. Throws on failure.
QStringList add_demo_unsigned_documents(PgSession& database);

} // namespace quillchart::server
