#include "ink/recognition_engine_unit.h"

#include "ink/stroke_reader.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <omp.h>
#include <span>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace quillchart::recognition {

namespace fs = std::filesystem;

namespace {

bool holds_language(const fs::path& folder, const std::string& language) {
    std::error_code error;
    return !folder.empty() && fs::is_regular_file(folder / (language + ".traineddata"), error);
}

std::string timeout_message(std::chrono::milliseconds limit) {
    return "Recognition did not finish within " + std::to_string(limit.count()) + " ms.";
}

bool past(Deadline deadline) {
    return std::chrono::steady_clock::now() >= deadline;
}

} // namespace

fs::path find_tessdata(const EngineOptions& options) {
    std::vector<fs::path> candidates;
    if (!options.tessdata.empty()) {
        candidates = {options.tessdata};
    } else {
        if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
            candidates = {fs::path(prefix), fs::path(prefix) / "tessdata"};
        } else {
            candidates = {"/usr/share/tesseract-ocr/5/tessdata",
                          "/usr/share/tesseract-ocr/4.00/tessdata"};
        }
    }
    for (const auto& folder : candidates) {
        if (holds_language(folder, options.language)) {
            return folder;
        }
    }
    return {};
}

class TesseractEngine::Instance {
public:
    Instance(const fs::path& tessdata, const std::string& language, bool dictionary)
        : dictionary_(dictionary) {
        std::vector<std::string> names{"debug_file"};
        std::vector<std::string> values{"/dev/null"};
        if (!dictionary) {
            for (const char* name : {"load_system_dawg", "load_freq_dawg", "load_punc_dawg",
                                     "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg"}) {
                names.emplace_back(name);
                values.emplace_back("0");
            }
        }
        // Init also writes Tesseract's process-wide parameters (debug_file among them), so
        // two threads starting instances at once would write the same strings together.
        static std::mutex starting;
        std::lock_guard lock(starting);
        if (api_.Init(tessdata.string().c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY,
                      nullptr, 0, &names, &values, false) != 0) {
            throw EngineError("The handwriting engine could not load its language data from " +
                              tessdata.string() + ".");
        }
        // Per-character alternatives from the LSTM decoder.
        api_.SetVariable("lstm_choice_mode", "2");
        // Ink is always dark on light; reading the line again inverted only costs time.
        api_.SetVariable("tessedit_do_invert", "0");
    }

    bool dictionary() const { return dictionary_; }
    tesseract::TessBaseAPI& api() { return api_; }

private:
    tesseract::TessBaseAPI api_;
    bool dictionary_;
};

TesseractEngine::TesseractEngine(EngineOptions options)
    : options_(std::move(options)), tessdata_(find_tessdata(options_)) {
    // Tesseract spreads a line over OpenMP threads; for one short line on a busy two-core
    // machine the hand-over costs more than it gains, so its loops run on the calling thread.
    omp_set_max_active_levels(0);
    if (tessdata_.empty()) {
        throw EngineError("The handwriting engine's language data (" + options_.language +
                          ".traineddata) is not installed.");
    }
    idle_[0].push_back(std::make_unique<Instance>(tessdata_, options_.language, false));
    idle_[1].push_back(std::make_unique<Instance>(tessdata_, options_.language, true));
    // The stroke reader learns its characters now rather than in the first field.
    if (options_.strokes) {
        hershey_stroke_reader();
    }
}

TesseractEngine::~TesseractEngine() = default;

std::unique_ptr<TesseractEngine::Instance> TesseractEngine::acquire(bool dictionary) {
    {
        std::lock_guard lock(mutex_);
        auto& idle = idle_[dictionary ? 1 : 0];
        if (!idle.empty()) {
            auto instance = std::move(idle.back());
            idle.pop_back();
            return instance;
        }
    }
    // Another thread holds the kept one: this thread gets its own, kept for later as well.
    return std::make_unique<Instance>(tessdata_, options_.language, dictionary);
}

void TesseractEngine::release(std::unique_ptr<Instance> instance) {
    std::lock_guard lock(mutex_);
    const bool dictionary = instance->dictionary();
    idle_[dictionary ? 1 : 0].push_back(std::move(instance));
}

namespace {

using SymbolChoices = std::vector<std::pair<std::string, double>>;

// The most likely texts the per-symbol choices spell, by a small beam over the symbols.
std::vector<std::pair<std::string, double>>
spell_alternatives(const std::vector<SymbolChoices>& symbols, const std::vector<bool>& spaced,
                   std::size_t wanted) {
    struct Beam {
        std::string text;
        double log_probability = 0.0;
    };
    std::vector<Beam> beams{{}};
    constexpr std::size_t width = 12;
    for (std::size_t s = 0; s < symbols.size(); ++s) {
        std::vector<Beam> next;
        for (const auto& beam : beams) {
            for (const auto& [text, probability] : symbols[s]) {
                std::string grown = beam.text;
                if (spaced[s] && !grown.empty()) {
                    grown += ' ';
                }
                grown += text;
                next.push_back({std::move(grown),
                                beam.log_probability + std::log(std::max(probability, 1e-6))});
            }
        }
        std::sort(next.begin(), next.end(), [](const Beam& a, const Beam& b) {
            return a.log_probability > b.log_probability;
        });
        if (next.size() > width) {
            next.resize(width);
        }
        beams = std::move(next);
    }
    std::vector<std::pair<std::string, double>> out;
    if (beams.empty()) {
        return out;
    }
    for (const auto& beam : beams) {
        if (out.size() == wanted) {
            break;
        }
        out.emplace_back(beam.text, std::exp(beam.log_probability - beams.front().log_probability));
    }
    return out;
}

bool nothing_read(tesseract::TessBaseAPI& api) {
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    return !it || it->Empty(tesseract::RIL_SYMBOL);
}

} // namespace

LineReading TesseractEngine::read(const QImage& image, const FactoidProfile& profile, double dpi,
                                  Deadline deadline, Layout layout) {
    LineReading reading;
    if (image.isNull()) {
        return reading;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        throw DeadlineExceeded();
    }
    const QImage grey = image.format() == QImage::Format_Grayscale8
                            ? image
                            : image.convertToFormat(QImage::Format_Grayscale8);

    std::unique_ptr<Instance> instance = acquire(profile.dictionary);
    struct Return {
        TesseractEngine* engine;
        std::unique_ptr<Instance>& instance;
        ~Return() { engine->release(std::move(instance)); }
    } give_back{this, instance};

    tesseract::TessBaseAPI& api = instance->api();
    if (profile.single_character) {
        api.SetPageSegMode(tesseract::PSM_SINGLE_CHAR);
    } else {
        api.SetPageSegMode(layout == Layout::raw_line ? tesseract::PSM_RAW_LINE
                                                      : tesseract::PSM_SINGLE_LINE);
    }
    api.SetVariable("tessedit_char_whitelist", profile.whitelist.c_str());
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api.SetSourceResolution(int(std::lround(dpi)));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(std::int32_t(std::max<long long>(1, left.count())));
    int failed = api.Recognize(&monitor);
    if (failed == 0 && !profile.single_character && !past(deadline) && nothing_read(api)) {
        // The line finder drops long joined words as if they were not text; read the drawing
        // as one raw line instead.
        api.SetPageSegMode(tesseract::PSM_RAW_LINE);
        failed = api.Recognize(&monitor);
    }
    // The engine keeps its own clock: a failure at its deadline is the time limit too.
    if (past(deadline) || (failed != 0 && monitor.deadline_exceeded())) {
        api.Clear();
        throw DeadlineExceeded();
    }
    if (failed != 0) {
        api.Clear();
        throw EngineError("The handwriting engine could not read the ink.");
    }

    // The engine's likelihoods at each step, word after word with a gap between.
    if (std::unique_ptr<tesseract::ResultIterator> words(api.GetIterator()); words) {
        do {
            if (words->Empty(tesseract::RIL_WORD)) {
                continue;
            }
            const auto* raw = words->GetRawLSTMTimesteps();
            if (!raw) {
                continue;
            }
            if (!reading.steps.empty()) {
                reading.steps.add_step({{"", 1.0f}});
            }
            for (const auto& symbol : *raw) {
                for (const auto& step : symbol) {
                    std::vector<std::pair<std::string, float>> choices;
                    choices.reserve(step.size());
                    for (const auto& [text, likelihood] : step) {
                        choices.emplace_back(text ? text : "", likelihood);
                    }
                    reading.steps.add_step(choices);
                }
            }
        } while (words->Next(tesseract::RIL_WORD));
    }
    std::vector<SymbolChoices> symbols;
    std::vector<bool> spaced;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_SYMBOL)) {
                continue;
            }
            const std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            if (!symbol) {
                continue;
            }
            SymbolChoices choices;
            const std::string chosen = symbol.get();
            double chosen_probability =
                std::clamp(it->Confidence(tesseract::RIL_SYMBOL) / 100.0, 0.01, 1.0);
            tesseract::ChoiceIterator choice(*it);
            do {
                const char* text = choice.GetUTF8Text();
                if (!text || !*text) {
                    continue;
                }
                if (chosen == text) {
                    chosen_probability = std::max<double>(chosen_probability, choice.Confidence());
                    continue;
                }
                // The engine lists characters the whitelist forbids too; skip them.
                if (!profile.whitelist.empty() &&
                    profile.whitelist.find(text) == std::string::npos) {
                    continue;
                }
                if (choice.Confidence() > 0.02) {
                    choices.emplace_back(text, choice.Confidence());
                }
            } while (choice.Next());
            choices.insert(choices.begin(), {chosen, chosen_probability});
            if (choices.size() > 3) {
                choices.resize(3);
            }
            spaced.push_back(it->IsAtBeginningOf(tesseract::RIL_WORD));
            symbols.push_back(std::move(choices));
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    const std::unique_ptr<char[]> text(api.GetUTF8Text());
    reading.text = text ? tidy_spaces(text.get()) : std::string();
    reading.confidence = std::clamp(api.MeanTextConf() / 100.0, 0.0, 1.0);
    for (auto& [alternative, likelihood] : spell_alternatives(symbols, spaced, 6)) {
        if (tidy_spaces(alternative) != reading.text) {
            reading.alternatives.emplace_back(tidy_spaces(alternative), likelihood);
        }
    }
    api.Clear();
    return reading;
}

namespace {

struct Drawing {
    bool straighten;
    RenderOptions render;
    TesseractEngine::Layout layout = TesseractEngine::Layout::find_line;
};

// Three drawings of the same ink: straightened, as written, and straightened with a wider pen
// read as a raw line. The engine errs differently on each, and what they agree on is more
// likely right. A fourth, as written with the wider pen read as a raw line, is for values of
// a known shape that the three leave in doubt.
const std::vector<Drawing>& drawings() {
    static const std::vector<Drawing> all = [] {
        RenderOptions plain;
        RenderOptions bold;
        bold.pen_scale = 1.4;
        return std::vector<Drawing>{{true, plain},
                                    {false, plain},
                                    {true, bold, TesseractEngine::Layout::raw_line},
                                    {false, bold, TesseractEngine::Layout::raw_line}};
    }();
    return all;
}
constexpr std::size_t usual_drawings = 3;

void add_score(std::vector<ink::RecognitionAlternative>& list, const std::string& text,
               double score) {
    if (text.empty()) {
        return;
    }
    for (auto& item : list) {
        if (item.text == text) {
            item.score += score;
            return;
        }
    }
    list.push_back({text, score});
}

bool settled(const FactoidProfile& profile, const HandwritingLexicon* lexicon,
             const ValueShapes& shapes, const std::string& reading) {
    if (reading.empty()) {
        return false;
    }
    if (lexicon) {
        return lexicon->contains(reading);
    }
    if (!shapes.patterns.empty()) {
        return std::any_of(shapes.patterns.begin(), shapes.patterns.end(),
                           [&](const TextPattern& p) { return p.matches(reading); }) &&
               shapes.plausible(reading);
    }
    return is_well_formed(profile.format, reading);
}

// How likely the drawings spell `text`, as a mixture: one drawing the engine misreads badly
// does not sink a text the others read well.
double drawings_log_likelihood(std::span<const CharacterSteps> drawings, const std::string& text) {
    std::vector<double> each;
    for (const auto& steps : drawings) {
        each.push_back(text_log_likelihood(steps, text));
    }
    if (each.empty()) {
        return 0.0;
    }
    const double best = *std::max_element(each.begin(), each.end());
    double sum = 0.0;
    for (const double e : each) {
        sum += std::exp(e - best);
    }
    return best + std::log(sum / double(each.size()));
}

// How much the strokes count against the drawings: the drawings are read as a mixture of
// several, the strokes once, and a character the engine dropped costs the drawings far more
// than a character misjudged costs the strokes.
constexpr double stroke_weight = 3.0;

// How likely a value is by the drawings and by the strokes together: values both read well
// come first.
double value_log_likelihood(std::span<const CharacterSteps> drawings, const CharacterSteps& strokes,
                            const std::string& text) {
    const double drawn = drawings_log_likelihood(drawings, text);
    return strokes.empty() ? drawn : drawn + stroke_weight * text_log_likelihood(strokes, text);
}

// Scores in 0..1 from log-likelihoods: each candidate's share of their total likelihood.
void share_scores(std::vector<ScoredText>& texts, std::vector<ink::RecognitionAlternative>& out) {
    if (texts.empty()) {
        return;
    }
    const double best = texts.front().log_likelihood;
    double total = 0.0;
    for (const auto& t : texts) {
        total += std::exp(t.log_likelihood - best);
    }
    for (const auto& t : texts) {
        out.push_back({t.text, std::exp(t.log_likelihood - best) / total});
    }
}

// The readings of a field whose value has a known shape: the most likely texts of that shape
// over all drawings read, then what the drawings read as, so that a value written another way
// stays a choice.
std::vector<ink::RecognitionAlternative>
shaped_alternatives(const ink::ValueRules& rules, const ValueShapes& shapes,
                    std::span<const CharacterSteps> drawings, const CharacterSteps& strokes,
                    const std::vector<std::string>& readings, std::size_t wanted) {
    std::vector<std::string> texts;
    auto add = [&](const std::string& text) {
        if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(text);
        }
    };
    for (const auto& steps : drawings) {
        for (const auto& pattern : shapes.patterns) {
            for (const auto& found : decode_pattern(steps, pattern, shapes.plausible, 6)) {
                add(found.text);
            }
        }
    }
    if (!strokes.empty()) {
        for (const auto& pattern : shapes.patterns) {
            for (const auto& found : decode_pattern(strokes, pattern, shapes.plausible, 6)) {
                add(found.text);
            }
        }
    }
    for (const auto& reading : readings) {
        if (settled({}, nullptr, shapes, reading)) {
            add(reading);
        }
    }
    std::vector<ScoredText> shaped;
    for (const auto& text : texts) {
        shaped.push_back({text, value_log_likelihood(drawings, strokes, text)});
    }
    std::stable_sort(shaped.begin(), shaped.end(), [](const auto& a, const auto& b) {
        return a.log_likelihood > b.log_likelihood;
    });
    std::vector<ink::RecognitionAlternative> out;
    share_scores(shaped, out);
    for (auto& alternative : out) {
        alternative.text = normalized_value(rules, alternative.text);
    }
    std::vector<std::string> as_read;
    for (const auto& reading : readings) {
        if (!reading.empty() &&
            std::none_of(out.begin(), out.end(),
                         [&](const auto& a) { return a.text == reading; }) &&
            std::find(as_read.begin(), as_read.end(), reading) == as_read.end()) {
            as_read.push_back(reading);
        }
    }
    // What the ink reads as keeps a place however many values of the shape there are.
    const std::size_t room = as_read.empty() || wanted < 2 ? wanted : wanted - 1;
    if (out.size() > room) {
        out.resize(room);
    }
    for (const auto& reading : as_read) {
        if (out.size() < wanted) {
            out.push_back({reading, 0.0});
        }
    }
    return out;
}

FieldReading read_one_line(TesseractEngine& engine, const ink::Ink& line,
                           const FactoidProfile& profile, const HandwritingLexicon* lexicon,
                           const ink::ValueRules& rules, std::size_t wanted, Deadline deadline) {
    FieldReading result;
    const ValueShapes shapes = value_shapes(rules);
    CharacterSteps strokes;
    if (!shapes.patterns.empty() && engine.strokes()) {
        if (const auto reader = hershey_stroke_reader()) {
            strokes = reader->read(line);
        }
    }
    // The likeliest plausible value by the strokes alone: a drawing that reads the same needs
    // no second opinion.
    std::string stroke_value;
    if (!strokes.empty()) {
        double best = -1e300;
        for (const auto& pattern : shapes.patterns) {
            for (const auto& found : decode_pattern(strokes, pattern, shapes.plausible, 1)) {
                if (found.log_likelihood > best) {
                    best = found.log_likelihood;
                    stroke_value = found.text;
                }
            }
        }
    }
    auto strokes_agree = [&] {
        return !stroke_value.empty() && std::find(result.readings.begin(), result.readings.end(),
                                                  stroke_value) != result.readings.end();
    };
    const double slant = estimate_slant(line);
    const ink::Ink upright = remove_slant(line, slant);
    const std::vector<Drawing>& drawn = drawings();
    std::vector<ink::RecognitionAlternative> candidates;
    std::vector<CharacterSteps> steps;
    const double share = 1.0 / double(usual_drawings);
    auto read = [&](std::size_t index) {
        const Drawing& drawing = drawn[index];
        const QImage image =
            render_for_recognition(drawing.straighten ? upright : line, drawing.render);
        return engine.read(image, profile, drawing.render.dpi, deadline, drawing.layout);
    };
    std::vector<HandwritingLexicon::Reading> spellings;
    auto take = [&](const LineReading& reading) {
        const std::string text = clean_reading(profile, reading.text);
        result.readings.push_back(text);
        steps.push_back(lexicon ? reading.steps.without_case() : reading.steps);
        spellings.push_back({text, {}});
        for (std::size_t i = 0; i < reading.alternatives.size() && i < 3; ++i) {
            spellings.back().others.push_back(reading.alternatives[i].first);
        }
        add_score(candidates, text, share * std::max(reading.confidence, 0.05));
        for (const auto& [alternative, likelihood] : reading.alternatives) {
            add_score(candidates, clean_reading(profile, alternative),
                      share * 0.5 * likelihood * std::max(reading.confidence, 0.05));
        }
    };
    // A word-list entry read first with no other entry near it needs no second opinion.
    auto clear_entry = [&] {
        if (!lexicon || !lexicon->contains(result.readings[0])) {
            return false;
        }
        const auto ranked = lexicon->rank(std::span(result.readings).first(1), 2);
        return ranked.size() < 2 || ranked[1].distance >= 3.0;
    };
    bool done = false;
    if (engine.parallel()) {
        // The first two drawings are read at once on two threads, each with an engine
        // instance of its own; the future waits in its destructor if the first read throws.
        auto second = std::async(std::launch::async, read, std::size_t{1});
        take(read(0));
        take(second.get());
    } else {
        take(read(0));
        done = clear_entry() || strokes_agree();
        if (!done) {
            take(read(1));
        }
    }
    // Two drawings that read the same well-formed value (or word-list entry) settle it;
    // otherwise the third is worth its time.
    done = done || clear_entry() || strokes_agree() ||
           (result.readings[0] == result.readings[1] &&
            settled(profile, lexicon, shapes, result.readings[0]));
    for (std::size_t index = 2; !done && index < usual_drawings; ++index) {
        take(read(index));
    }
    // A value of known shape that no two readings agree on (and the strokes give no value for)
    // gets the fourth drawing.
    auto two_agree = [&] {
        for (std::size_t a = 0; a < result.readings.size(); ++a) {
            for (std::size_t b = a + 1; b < result.readings.size(); ++b) {
                if (result.readings[a] == result.readings[b] &&
                    settled(profile, lexicon, shapes, result.readings[a])) {
                    return true;
                }
            }
        }
        return false;
    };
    if (!shapes.patterns.empty() && !done && !two_agree() && stroke_value.empty()) {
        take(read(usual_drawings));
    }
    if (result.readings.size() < usual_drawings) {
        // Settled early: the readings made stand for the drawings left out.
        for (auto& candidate : candidates) {
            candidate.score *= double(usual_drawings) / double(result.readings.size());
        }
    }

    if (lexicon && !lexicon->empty()) {
        // Ordered by how likely the engine's steps spell each entry; the pick looks further
        // down than the field shows, for a runner-up close in edits.
        const auto ranked = lexicon->rank(std::span<const HandwritingLexicon::Reading>(spellings),
                                          std::max<std::size_t>(wanted, 20));
        const auto likely = lexicon->rank_by_likelihood(steps, std::max<std::size_t>(wanted, 2));
        result.picked = HandwritingLexicon::automatic_pick(ranked);
        if (result.picked && !likely.empty() && likely.front().entry != *result.picked) {
            // The two ways of ranking disagree: the user chooses.
            result.picked.reset();
        }
        std::vector<ScoredText> texts;
        for (const auto& match : likely) {
            texts.push_back({match.entry, match.log_likelihood});
        }
        share_scores(texts, result.alternatives);
        if (result.alternatives.size() > wanted) {
            result.alternatives.resize(wanted);
        }
        return result;
    }

    if (!shapes.patterns.empty()) {
        result.alternatives =
            shaped_alternatives(rules, shapes, steps, strokes, result.readings, wanted);
        return result;
    }

    // A value of the wrong shape is kept, but after every one of the right shape.
    const bool any_well_formed = std::any_of(candidates.begin(), candidates.end(), [&](auto& c) {
        return is_well_formed(profile.format, c.text);
    });
    for (auto& candidate : candidates) {
        if (any_well_formed && !is_well_formed(profile.format, candidate.text)) {
            candidate.score *= 0.2;
        }
        candidate.score = std::min(candidate.score, 1.0);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
    if (candidates.size() > wanted) {
        candidates.resize(wanted);
    }
    result.alternatives = std::move(candidates);
    return result;
}

} // namespace

FieldReading recognize_field(TesseractEngine& engine, const ink::Ink& ink,
                             const FieldRequest& request) {
    const Deadline deadline = std::chrono::steady_clock::now() + request.time_limit;
    FactoidProfile profile = profile_for_factoid(request.factoid);
    const HandwritingLexicon* lexicon = request.lexicon.get();
    if (lexicon && (profile.factoid == ink::factoid::default_factoid ||
                    profile.factoid == ink::factoid::none)) {
        profile = profile_for_factoid("WORDLIST");
    }
    if (lexicon && profile.format == TextFormat::word_list) {
        profile.whitelist = lexicon->characters();
    }
    if (request.rules.kind != ink::ValueRules::Kind::any && profile.whitelist.empty()) {
        // A field of a known shape reads only the characters that shape uses.
        std::string characters;
        for (const auto& pattern : value_shapes(request.rules).patterns) {
            for (const auto& part : pattern.parts) {
                for (const char c : part.characters) {
                    if (characters.find(c) == std::string::npos) {
                        characters += c;
                    }
                }
            }
        }
        profile.dictionary = false;
        profile.whitelist = characters;
        profile.remove_spaces = true;
        profile.repair_digits = true;
    }
    FieldReading result;
    try {
        const std::vector<ink::Ink> lines = split_lines(ink);
        if (lines.size() == 1) {
            return read_one_line(engine, lines.front(), profile, lexicon, request.rules,
                                 std::max<std::size_t>(request.max_alternatives, 1), deadline);
        }
        // Several lines: each is read on its own and the best readings are joined.
        std::string text;
        double score = 0.0;
        for (const auto& line : lines) {
            const FieldReading part =
                read_one_line(engine, line, profile, nullptr, {}, 1, deadline);
            if (part.alternatives.empty()) {
                continue;
            }
            if (!text.empty()) {
                text += '\n';
            }
            text += part.alternatives.front().text;
            score += part.alternatives.front().score / double(lines.size());
            result.readings.push_back(part.alternatives.front().text);
        }
        if (!text.empty()) {
            result.alternatives.push_back({text, score});
        }
    } catch (const DeadlineExceeded&) {
        result = {};
        result.error = timeout_message(request.time_limit);
    } catch (const EngineError& e) {
        result = {};
        result.error = e.what();
    }
    return result;
}

FieldReading recognize_page(TesseractEngine& engine, const ink::Ink& ink,
                            std::chrono::milliseconds time_limit) {
    FieldRequest request;
    request.time_limit = time_limit;
    request.max_alternatives = 1;
    return recognize_field(engine, ink, request);
}

HandwritingRecognizer::HandwritingRecognizer(std::shared_ptr<TesseractEngine> engine)
    : engine_(std::move(engine)) {}

std::string HandwritingRecognizer::name() const {
    return "Quillchart handwriting (Tesseract LSTM)";
}

std::vector<std::string> HandwritingRecognizer::factoids() const {
    std::vector<std::string> names = known_factoids();
    std::lock_guard lock(mutex_);
    for (const auto& [factoid, words] : word_lists_) {
        if (std::find(names.begin(), names.end(), factoid) == names.end()) {
            names.push_back(factoid);
        }
    }
    return names;
}

void HandwritingRecognizer::set_word_list(const std::string& name,
                                          std::shared_ptr<const HandwritingLexicon> words) {
    std::lock_guard lock(mutex_);
    if (words) {
        word_lists_[name] = std::move(words);
    } else {
        word_lists_.erase(name);
    }
}

void HandwritingRecognizer::set_word_list(const std::string& name,
                                          const std::vector<std::string>& words) {
    auto lexicon = std::make_shared<const HandwritingLexicon>(words);
    set_word_list(name, lexicon->empty() ? nullptr : std::move(lexicon));
}

ink::RecognitionResult HandwritingRecognizer::recognize(const ink::Ink& ink,
                                                        const ink::RecognitionSettings& settings) {
    FieldRequest request;
    request.factoid = settings.factoid;
    request.rules = settings.rules;
    request.time_limit = settings.time_limit;
    request.max_alternatives = settings.max_alternatives;
    {
        std::lock_guard lock(mutex_);
        const std::string& list =
            settings.word_list.empty() ? settings.factoid : settings.word_list;
        if (const auto found = word_lists_.find(list); found != word_lists_.end()) {
            request.lexicon = found->second;
        }
    }
    const FieldReading reading = recognize_field(*engine_, ink, request);
    ink::RecognitionResult result;
    result.error = reading.error;
    result.alternatives = reading.alternatives;
    if (request.lexicon && !reading.picked && !reading.readings.empty() &&
        !reading.readings.front().empty()) {
        // Nothing stood out: the field shows what was written, the entries follow it.
        const std::string& written = reading.readings.front();
        std::erase_if(result.alternatives, [&](const auto& a) { return a.text == written; });
        const double score = result.alternatives.empty() ? 0.0 : result.alternatives[0].score;
        result.alternatives.insert(result.alternatives.begin(), {written, score});
    }
    if (result.alternatives.size() > settings.max_alternatives) {
        result.alternatives.resize(settings.max_alternatives);
    }
    return result;
}

namespace {

std::mutex installed_mutex;
std::shared_ptr<HandwritingRecognizer> installed;

} // namespace

bool install_handwriting_recognizer(std::string& reason, const EngineOptions& options) {
    std::lock_guard lock(installed_mutex);
    if (installed) {
        return true;
    }
    try {
        installed =
            std::make_shared<HandwritingRecognizer>(std::make_shared<TesseractEngine>(options));
    } catch (const EngineError& e) {
        reason = e.what();
        return false;
    }
    ink::Recognizers::system().add(installed);
    return true;
}

std::shared_ptr<HandwritingRecognizer> handwriting_recognizer() {
    std::lock_guard lock(installed_mutex);
    return installed;
}

void uninstall_handwriting_recognizer() {
    std::lock_guard lock(installed_mutex);
    if (installed) {
        ink::Recognizers::system().remove(installed.get());
        installed.reset();
    }
}

} // namespace quillchart::recognition
