#pragma once

// The handwriting recogniser: Tesseract's LSTM engine, in-process, reading a drawing of the
// ink. Each thread that recognises gets an engine instance of its own (an instance is not
// safe to share); instances are started once and kept. Installing the recogniser makes the
// fields recognition fields; without the engine's language data installation fails and the
// fields stay keyboard fields. Values of a known shape in digits are also read from the strokes
// themselves (stroke_reader.h), and ranked by both.

#include "ink/handwriting_lexicon.h"
#include "ink/ink_recognizers.h"
#include "ink/recognition_decoding.h"
#include "ink/recognition_pipeline.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QImage;

namespace quillchart::recognition {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The time a field was given ran out before the engine had read it.
class DeadlineExceeded : public EngineError {
public:
    DeadlineExceeded() : EngineError("The time for recognition ran out.") {}
};

struct EngineOptions {
    // The folder holding "<language>.traineddata". Empty: TESSDATA_PREFIX, else Debian's.
    std::filesystem::path tessdata;
    std::string language = "eng";
    // Reads the first two drawings of a field at once on two threads. Less waiting when a
    // second core is idle, but more work in all (no early stop after one drawing), and on a
    // busy machine no gain: off unless asked for.
    bool parallel = false;
    // Values of a known shape (digits and "/ . %") are read from the strokes as well, where
    // the Hershey fonts are installed to learn the characters from.
    bool strokes = true;
};

// What the engine read in one drawing of one line.
struct LineReading {
    std::string text;
    double confidence = 0.0; // 0..1
    // Other texts the engine's per-character choices allow, with their likelihood relative
    // to `text` (0..1), most likely first; `text` itself is not among them.
    std::vector<std::pair<std::string, double>> alternatives;
    // How likely each character is at each step of the drawing.
    CharacterSteps steps;
};

using Deadline = std::chrono::steady_clock::time_point;

class TesseractEngine {
public:
    // Starts and keeps one instance of each kind (with and without the English word lists).
    // Throws EngineError when the language data is missing or does not load.
    explicit TesseractEngine(EngineOptions options = {});
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    const std::filesystem::path& tessdata() const { return tessdata_; }
    bool parallel() const { return options_.parallel; }
    bool strokes() const { return options_.strokes; }

    // How the engine finds the line in a drawing: with its own line finder, or taking the whole
    // drawing as one line as it is. The two err differently on handwriting.
    enum class Layout { find_line, raw_line };

    // Reads one line (or one character) of a drawing made by render_for_recognition. Throws
    // DeadlineExceeded when the deadline passes first, EngineError when the engine fails.
    LineReading read(const QImage& image, const FactoidProfile& profile, double dpi,
                     Deadline deadline, Layout layout = Layout::find_line);

private:
    class Instance;
    std::unique_ptr<Instance> acquire(bool dictionary);
    void release(std::unique_ptr<Instance> instance);

    EngineOptions options_;
    std::filesystem::path tessdata_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Instance>> idle_[2]; // [0] without, [1] with word lists
};

// The data folder the engine would use for `options`, or empty when none holds the language.
std::filesystem::path find_tessdata(const EngineOptions& options = {});

struct FieldRequest {
    std::string factoid = ink::factoid::default_factoid;
    // Ranks the readings against these words; the factoid then only chooses engine settings
    // when it has a profile of its own, else the field is read as a word-list field.
    std::shared_ptr<const HandwritingLexicon> lexicon;
    // The shape and range of the value, when the field knows them: readings of that shape
    // come first.
    ink::ValueRules rules;
    std::chrono::milliseconds time_limit{5000};
    std::size_t max_alternatives = 5;
};

struct FieldReading {
    // Best first. For a word-list field: the closest entries of the lexicon.
    std::vector<ink::RecognitionAlternative> alternatives;
    // Word-list fields: the entry the field may take without asking, when one stands out.
    std::optional<std::string> picked;
    // What each drawing of the ink was read as, after the factoid's clean-up.
    std::vector<std::string> readings;
    std::string error; // empty when recognition ran
};

// Recognises a field's ink: one line, or each line of several written one under another.
FieldReading recognize_field(TesseractEngine& engine, const ink::Ink& ink,
                             const FieldRequest& request);
// A page for transcription: line by line, lines joined with "\n".
FieldReading recognize_page(TesseractEngine& engine, const ink::Ink& ink,
                            std::chrono::milliseconds time_limit = std::chrono::seconds(30));

// The engine behind the fields' recogniser interface.
class HandwritingRecognizer : public ink::Recognizer {
public:
    explicit HandwritingRecognizer(std::shared_ptr<TesseractEngine> engine);

    std::string name() const override;
    std::vector<std::string> factoids() const override;
    // A word-list field without an automatic pick gets what the ink reads as first and the
    // closest entries after it, so that nothing is chosen for the user.
    ink::RecognitionResult recognize(const ink::Ink& ink,
                                     const ink::RecognitionSettings& settings) override;

    // Fields whose word list or factoid is `name` rank their readings against `words`
    // ("WORDLIST" is the usual factoid; null removes the list).
    void set_word_list(const std::string& name, std::shared_ptr<const HandwritingLexicon> words);
    void set_word_list(const std::string& name, const std::vector<std::string>& words) override;

    TesseractEngine& engine() { return *engine_; }

private:
    std::shared_ptr<TesseractEngine> engine_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const HandwritingLexicon>> word_lists_;
};

// Starts the engine and adds it to Recognizers::system(). On failure (no language data) the
// reason is given, nothing is installed, and the fields fall back to the keyboard. Installing
// again while installed does nothing.
bool install_handwriting_recognizer(std::string& reason, const EngineOptions& options = {});
// The installed recogniser, or null.
std::shared_ptr<HandwritingRecognizer> handwriting_recognizer();
void uninstall_handwriting_recognizer();

} // namespace quillchart::recognition
