/*
 * Holds the one process-wide facade pointer and the two facades defined here. messages() returns
 * the installed facade, or a stderr writer when none is set. TRecorded_messages installs itself
 * when built and, when destroyed, uninstalls only if it is still the facade in force, so a later
 * installation is not undone.
 */
#include "common/messages_unit.h"

#include <cstdio>

namespace quillchart {

namespace {

class TStderr_messages : public TMessages {
public:
    void show(MessageKind, const QString& text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    Answer ask(const QString& text, Question question) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // With no user to answer, the declining choice is taken: cancel for ok_cancel, no for the
        // others.
        return question == Question::ok_cancel ? Answer::cancel : Answer::no;
    }
};

TStderr_messages default_messages;
TMessages* installed = nullptr;

} // namespace

TMessages& messages() { return installed ? *installed : default_messages; }

void set_messages(TMessages* facade) { installed = facade; }

TRecorded_messages::TRecorded_messages() { set_messages(this); }

TRecorded_messages::~TRecorded_messages() {
    if (&messages() == this)
        set_messages(nullptr);
}

void TRecorded_messages::show(MessageKind kind, const QString& text) { shown.push_back({kind, text}); }

Answer TRecorded_messages::ask(const QString& text, Question question) {
    asked << text;
    if (!answers.empty()) {
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // An empty queue answers ok to ok_cancel and yes to the other two kinds.
    return question == Question::ok_cancel ? Answer::ok : Answer::yes;
}

QStringList TRecorded_messages::texts() const {
    QStringList result;
    for (const Entry& entry : shown)
        result << entry.text;
    return result;
}

} // namespace quillchart
