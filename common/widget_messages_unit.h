#pragma once

#include "common/messages_unit.h"

namespace quillchart {

// Message boxes for the programs' windows; installs itself for its lifetime.
class TWidget_messages : public TMessages {
public:
    TWidget_messages();
    ~TWidget_messages() override;
    void show(MessageKind kind, const QString& text) override;
    Answer ask(const QString& text, Question question) override;
};

} // namespace quillchart
