/*
 * Keeps the registry of installed recognition engines, a guard that installs one for a scope, a
 * per-field context that recognises ink on its own worker thread, and the ValueRules factories.
 * Recognizers guards its engine list with a mutex and hands out shared_ptr copies, so an engine
 * stays usable after the lock is released. RecognizerContext holds at most one waiting request:
 * recognize() replaces it and wakes the worker, which takes it, runs the engine outside the lock,
 * trims the alternatives, calls the callback, then clears running_ and notifies waiters.
 */
#include "ink/ink_recognizers.h"

#include <algorithm>

namespace quillchart::ink {

std::string RecognitionResult::text() const {
    return alternatives.empty() ? std::string() : alternatives.front().text;
}

// A function-local static, so it is built once, on the first call, and lives until program exit.
Recognizers& Recognizers::system() {
    static Recognizers registry;
    return registry;
}

// The base does nothing, so engines without word lists need not override it.
void Recognizer::set_word_list(const std::string&, const std::vector<std::string>&) {}

void Recognizers::set_word_list(const std::string& name, const std::vector<std::string>& words) {
    // The list is copied under the lock and the engines are called after it is released, so an
    // engine may touch the registry without deadlocking, and the copies keep removed engines alive
    // until the loop ends.
    std::vector<std::shared_ptr<Recognizer>> engines;
    {
        std::lock_guard lock(mutex_);
        engines = engines_;
    }
    for (const auto& engine : engines) {
        engine->set_word_list(name, words);
    }
}

void Recognizers::add(std::shared_ptr<Recognizer> engine) {
    // Null engines are dropped, so a non-empty list never yields a null default.
    if (!engine) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Appended at the end, so the first engine installed stays the default; the same engine added
    // twice is listed twice.
    engines_.push_back(std::move(engine));
}

void Recognizers::remove(const Recognizer* engine) {
    std::lock_guard lock(mutex_);
    // Removes every entry holding that pointer; an unknown pointer changes nothing. Removing the
    // first entry makes the next one the default.
    std::erase_if(engines_, [engine](const auto& e) { return e.get() == engine; });
}

std::size_t Recognizers::count() const {
    std::lock_guard lock(mutex_);
    return engines_.size();
}

std::shared_ptr<Recognizer> Recognizers::default_recognizer() const {
    std::lock_guard lock(mutex_);
    return engines_.empty() ? nullptr : engines_.front();
}

ScopedRecognizer::ScopedRecognizer(Recognizers& registry, std::shared_ptr<Recognizer> engine)
    : registry_(registry), engine_(std::move(engine)) {
    // The destructor removes by raw pointer, so it also drops entries of this engine that others
    // added.
    registry_.add(engine_);
}

ScopedRecognizer::~ScopedRecognizer() {
    registry_.remove(engine_.get());
}

// worker_ is the last member declared, so every other member is initialised before run() starts on
// the new thread.
RecognizerContext::RecognizerContext(std::shared_ptr<Recognizer> engine)
    : engine_(std::move(engine)), worker_([this] { run(); }) {}

RecognizerContext::~RecognizerContext() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A waiting request is dropped without its callback; a request already running finishes
        // and calls back, then the worker sees stopping_ and returns.
        pending_.reset();
    }
    changed_.notify_all();
    worker_.join();
}

void RecognizerContext::set_settings(const RecognitionSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

RecognitionSettings RecognizerContext::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::uint64_t RecognizerContext::recognize(Ink ink, Callback done) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        // Numbers start at 1 and only increase.
        number = ++last_number_;
        // The settings are copied now, so a later set_settings() does not change this request; any
        // request still waiting is replaced and never called back.
        pending_ = Request{number, std::move(ink), settings_, std::move(done)};
    }
    changed_.notify_all();
    return number;
}

RecognitionStatus RecognizerContext::status() const {
    std::lock_guard lock(mutex_);
    return running_ || pending_ ? RecognitionStatus::busy : RecognitionStatus::idle;
}

bool RecognizerContext::wait_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !running_ && !pending_; });
}

void RecognizerContext::run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            // stopping_ is checked first, so a stop wins over a waiting request.
            changed_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) {
                return;
            }
            request = std::move(*pending_);
            pending_.reset();
            // Set in the same locked step that takes the request, so status() never reads idle in
            // between.
            running_ = true;
        }
        RecognitionResult result;
        if (!engine_) {
            result.error = "No recogniser is installed.";
        } else {
            try {
                result = engine_->recognize(request.ink, request.settings);
            } catch (const std::exception& e) {
                result.error = e.what();
            }
        }
        // With max_alternatives 5 and 8 readings, the first 5 are kept; 0 keeps none.
        if (result.alternatives.size() > request.settings.max_alternatives) {
            result.alternatives.resize(request.settings.max_alternatives);
        }
        if (request.done) {
            // Called on the worker thread without the lock held.
            request.done(request.number, result);
        }
        {
            std::lock_guard lock(mutex_);
            // running_ is cleared only after the callback returns, so wait_idle() returning true
            // means the callback has finished.
            running_ = false;
        }
        changed_.notify_all();
    }
}

// Each factory starts from the defaults and sets its kind and that kind's fields only; all other
// fields keep their defaults.
ValueRules ValueRules::number(double minimum, double maximum, int decimals, bool percent) {
    ValueRules rules;
    rules.kind = Kind::number;
    rules.minimum = minimum;
    rules.maximum = maximum;
    rules.decimals = decimals;
    rules.percent = percent;
    return rules;
}

ValueRules ValueRules::blood_pressure() {
    ValueRules rules;
    rules.kind = Kind::blood_pressure;
    return rules;
}

ValueRules ValueRules::date(std::string format) {
    ValueRules rules;
    rules.kind = Kind::date;
    rules.date_format = std::move(format);
    return rules;
}

ValueRules ValueRules::code(int digits) {
    ValueRules rules;
    rules.kind = Kind::code;
    rules.digits = digits;
    return rules;
}

} // namespace quillchart::ink
