#pragma once

#include "common/messages_unit.h"

namespace quillchart {

// A settings window with changes asks "Do you want save the new information before close."
// with Yes, No and Cancel. True when the window may close: nothing changed, No, or Yes and
// the save went through; false on Cancel or a save that failed.
template <typename Save>
bool may_close_unsaved(bool changed, Save&& save) {
    if (!changed)
        return true;
    switch (messages().ask(QStringLiteral("Do you want save the new information before close."),
                           Question::yes_no_cancel)) {
    case Answer::yes:
        return save();
    case Answer::no:
        return true;
    default:
        return false;
    }
}

} // namespace quillchart
