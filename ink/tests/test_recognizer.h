#pragma once

// A recognition engine for tests only: answers from a script instead of reading the ink,
// and can be held back to play a slow engine.

#include "ink/ink_recognizers.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillchart::ink::testing {

class ScriptedRecognizer : public Recognizer {
public:
    std::string name() const override { return "scripted"; }
    std::vector<std::string> factoids() const override { return {"DEFAULT", "DIGIT"}; }

    RecognitionResult recognize(const Ink& ink, const RecognitionSettings& settings) override {
        std::unique_lock lock(mutex_);
        factoids_seen.push_back(settings.factoid);
        stroke_counts_seen.push_back(ink.strokes.size());
        released_.wait(lock, [this] { return !held_; });
        if (!error.empty()) {
            throw std::runtime_error(error);
        }
        RecognitionResult result;
        // One word per stroke, so a test can tell which ink was recognised.
        std::string text;
        for (std::size_t i = 0; i < ink.strokes.size(); ++i) {
            text += (i ? " " : "") + word;
        }
        result.alternatives = {{text, 0.9}, {text + "?", 0.4}, {"", 0.1}};
        return result;
    }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::size_t calls() {
        std::lock_guard lock(mutex_);
        return stroke_counts_seen.size();
    }

    std::string word = "word";
    std::string error;
    std::vector<std::string> factoids_seen;
    std::vector<std::size_t> stroke_counts_seen;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

} // namespace quillchart::ink::testing
