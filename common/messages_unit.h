#pragma once

#include <QString>
#include <QStringList>

#include <deque>

namespace quillchart {

enum class MessageKind { information, warning, error };
enum class Answer { yes, no, ok, cancel };
enum class Question { yes_no, yes_no_cancel, ok_cancel };

// Every message box and question of the programs goes through here, so that
// tests can read what was shown and answer without a modal loop.
class TMessages {
public:
    virtual ~TMessages() = default;
    virtual void show(MessageKind kind, const QString& text) = 0;
    virtual Answer ask(const QString& text, Question question) = 0;
};

// The facade in force: the widgets' one in the programs (set at start-up), a
// recording one in tests; by default one that only writes to standard error.
TMessages& messages();
// Installs a facade; null restores the default. The caller keeps ownership.
void set_messages(TMessages* facade);

inline void show_information(const QString& text) { messages().show(MessageKind::information, text); }
inline void show_warning(const QString& text) { messages().show(MessageKind::warning, text); }
inline void show_error(const QString& text) { messages().show(MessageKind::error, text); }

// Records what is shown and answers questions from a queue (default: the
// question's first answer). Installs itself for its lifetime.
class TRecorded_messages : public TMessages {
public:
    TRecorded_messages();
    ~TRecorded_messages() override;
    void show(MessageKind kind, const QString& text) override;
    Answer ask(const QString& text, Question question) override;

    struct Entry {
        MessageKind kind;
        QString text;
    };
    std::deque<Entry> shown;
    QStringList asked;
    std::deque<Answer> answers;

    QStringList texts() const;
    bool contains(const QString& text) const { return texts().contains(text); }
};

} // namespace quillchart
