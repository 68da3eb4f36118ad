#pragma once

// Handwriting recognition behind one interface, with the notions the fields rely on: how many
// recognisers are installed (0 means fields fall back to the keyboard), a factoid saying what
// a field expects, and a status that is idle once recognition has ended. Engines register in
// Recognizers; a RecognizerContext recognises one field's ink on a worker thread.

#include "ink/ink_model.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillchart::ink {

enum class RecognitionStatus { idle = 0, busy = 1 };

namespace factoid {
inline constexpr const char* default_factoid = "DEFAULT";
inline constexpr const char* none = "NONE";
inline constexpr const char* digit = "DIGIT";
inline constexpr const char* number = "NUMBER";
inline constexpr const char* date = "DATE";
inline constexpr const char* time = "TIME";
inline constexpr const char* telephone = "TELEPHONE";
} // namespace factoid

// What a field knows about its value beyond the factoid. The recogniser prefers readings that
// fit (a pulse of 997 is not a pulse) and keeps what the ink reads as a choice when none does.
struct ValueRules {
    enum class Kind { any, number, blood_pressure, date, code };
    Kind kind = Kind::any;
    // number: the plausible range, at most `decimals` digits after the point, and whether the
    // value may end in '%'.
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 0;
    bool percent = false;
    // date: the order of the parts and the separator, as in "MM/dd/yyyy" or "dd.MM.yyyy", and
    // the years a date may fall in.
    std::string date_format = "MM/dd/yyyy";
    int first_year = 1900;
    int last_year = 2099;
    // code: how many digits.
    int digits = 5;
    bool operator==(const ValueRules&) const = default;

    static ValueRules number(double minimum, double maximum, int decimals = 0,
                             bool percent = false);
    static ValueRules blood_pressure();
    static ValueRules date(std::string format = "MM/dd/yyyy");
    static ValueRules code(int digits);
};

struct RecognitionSettings {
    std::string factoid = factoid::default_factoid;
    ValueRules rules;
    // The name of a word list given to the recogniser ("SURNAME"): the field's readings are
    // ranked against it. Empty: the list of the factoid's name, if there is one.
    std::string word_list;
    // How long the engine may take; it gives up with an error after that.
    std::chrono::milliseconds time_limit{5000};
    std::size_t max_alternatives = 5;
};

struct RecognitionAlternative {
    std::string text;
    double score = 0.0; // 0..1, higher is more likely
    bool operator==(const RecognitionAlternative&) const = default;
};

struct RecognitionResult {
    std::vector<RecognitionAlternative> alternatives; // best first
    std::string error;                                // empty when recognition ran

    // The best alternative's text, or empty.
    std::string text() const;
};

// An engine. recognize() runs on worker threads and may be called from several at once.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual std::string name() const = 0;
    // Factoids the engine treats specially; any other is recognised as "DEFAULT".
    virtual std::vector<std::string> factoids() const = 0;
    virtual RecognitionResult recognize(const Ink& ink, const RecognitionSettings& settings) = 0;
    // Words that fields naming the list `name` (RecognitionSettings::word_list) are read
    // against; an empty list removes it. An engine without word lists ignores them.
    virtual void set_word_list(const std::string& name, const std::vector<std::string>& words);
};

// The names of the word lists the practice's own data fills (see Recognizers::set_word_list).
namespace word_list {
// Surnames of the patients the signed-in user may see (patients/recognition_words_unit).
inline constexpr const char* surname = "SURNAME";
// Loaded drug names and billing codes, given by the units that load those tables.
inline constexpr const char* drug = "DRUG";
inline constexpr const char* billing_code = "BILLING_CODE";
} // namespace word_list

// The installed recognisers. system() is the one the fields ask; it is empty until an engine
// installs itself.
class Recognizers {
public:
    static Recognizers& system();

    void add(std::shared_ptr<Recognizer> engine);
    void remove(const Recognizer* engine);
    std::size_t count() const;
    // The first one installed; null when there is none.
    std::shared_ptr<Recognizer> default_recognizer() const;
    // Gives the word list to every installed engine.
    void set_word_list(const std::string& name, const std::vector<std::string>& words);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Recognizer>> engines_;
};

// Installs an engine into a registry for the life of this object.
class ScopedRecognizer {
public:
    ScopedRecognizer(Recognizers& registry, std::shared_ptr<Recognizer> engine);
    ~ScopedRecognizer();
    ScopedRecognizer(const ScopedRecognizer&) = delete;
    ScopedRecognizer& operator=(const ScopedRecognizer&) = delete;

private:
    Recognizers& registry_;
    std::shared_ptr<Recognizer> engine_;
};

// Recognises one field's ink in the background. A request made while another waits replaces
// it (the newer ink holds everything the older did). Results arrive on the worker thread.
class RecognizerContext {
public:
    using Callback = std::function<void(std::uint64_t request, const RecognitionResult& result)>;

    explicit RecognizerContext(std::shared_ptr<Recognizer> engine);
    ~RecognizerContext(); // waits for the request being recognised
    RecognizerContext(const RecognizerContext&) = delete;
    RecognizerContext& operator=(const RecognizerContext&) = delete;

    void set_settings(const RecognitionSettings& settings);
    RecognitionSettings settings() const;

    // Returns the request's number; `done` gets it back with the result.
    std::uint64_t recognize(Ink ink, Callback done);
    RecognitionStatus status() const;
    // True when the context became idle within the time.
    bool wait_idle(std::chrono::milliseconds limit) const;

private:
    struct Request {
        std::uint64_t number = 0;
        Ink ink;
        RecognitionSettings settings;
        Callback done;
    };
    void run();

    std::shared_ptr<Recognizer> engine_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    RecognitionSettings settings_;
    std::optional<Request> pending_;
    bool running_ = false;
    bool stopping_ = false;
    std::uint64_t last_number_ = 0;
    std::thread worker_;
};

} // namespace quillchart::ink
