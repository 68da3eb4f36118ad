#pragma once

#include "common/gateway_unit.h"

#include <QString>
#include <QStringList>

// The practice's own words for the handwriting fields: what a name field's ink is ranked
// against comes from the server, limited to the patients the signed-in user may see.

namespace quillchart {

procedure_call sp_recognition_select_surnames_call();

// The surnames of the patients the user may see, each once; false with the server's reason.
bool read_patient_surnames(gateway_connection& database, QStringList& surnames, QString& reason);

// Gives those surnames to the installed handwriting recognisers as the word list that name
// fields read against (ink::word_list::surname). With no recogniser installed nothing is read.
bool load_surname_word_list(gateway_connection& database, QString& reason);

} // namespace quillchart
