#pragma once

// The demo's forms: a consent form, a referral letter and a hand-out, their paper drawn here,
// and a filled consent form in the chart of each demo doctor's first patient.

#include <QStringList>

namespace quillchart::server {

class PgSession;

// Done once; later runs change nothing. Returns what it did. Throws AdminError.
QStringList add_demo_forms(PgSession& database);

} // namespace quillchart::server
