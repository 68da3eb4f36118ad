// The recogniser with the real Tesseract engine, on synthetic ink written neatly.
#include "ink/recognition_engine_unit.h"
#include "ink/synthetic_ink.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace quillchart;
using namespace quillchart::recognition;
using namespace std::chrono_literals;

namespace {

// One TesseractEngine serves the whole suite: it is made before the first test, deleted after the
// last, and each test passes it by reference to the recognise calls.
class RecognitionEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = new TesseractEngine(); }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }
    // Uninstalling after every test leaves the system recognizer list empty for the next one,
    // which the installation test asserts first.
    void TearDown() override { uninstall_handwriting_recognizer(); }

    // Uses the first neat style; with the default seed the same text always gives the same ink, as
    // the synthetic ink tests check.
    static ink::Ink neat(const std::string& text, std::uint32_t seed = 1) {
        return hand_.write(text, standard_styles(Neatness::neat).front(), seed);
    }

    // Static members shared by all tests, defined below outside the class.
    static TesseractEngine* engine_;
    static const SyntheticHand hand_;
};

TesseractEngine* RecognitionEngine::engine_ = nullptr;
const SyntheticHand RecognitionEngine::hand_;

class EmptyFolder {
public:
    // The process id in the name keeps test runs in different processes from sharing one folder;
    // the destructor removes it with anything inside.
    EmptyFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("qc_no_tessdata_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~EmptyFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

TEST_F(RecognitionEngine, NeatFieldsOfEveryFactoidAreReadRight) {
    struct Case {
        const char* factoid;
        const char* text;
    };
    // One case per factoid plus a second free-text phrase; each must come back exactly as written.
    const Case cases[] = {
        {"DIGIT", "99213"},         {"NUMBER", "120/80"},      {"NUMBER", "98.6"},
        {"PERCENT", "45%"},         {"DATE", "12/03/2024"},    {"TIME", "10:30"},
        {"TELEPHONE", "555-0134"},  {"POSTALCODE", "90210"},   {"UPPERCHAR", "K"},
        {"ONECHAR", "B"},           {"DEFAULT", "chest pain"}, {"NONE", "Smith"},
        {"DEFAULT", "lungs clear"},
    };
    for (const Case& c : cases) {
        FieldRequest request;
        request.factoid = c.factoid;
        const FieldReading reading = recognize_field(*engine_, neat(c.text), request);
        ASSERT_TRUE(reading.error.empty()) << reading.error;
        ASSERT_FALSE(reading.alternatives.empty()) << c.factoid << ' ' << c.text;
        EXPECT_EQ(reading.alternatives.front().text, c.text) << c.factoid;
        // Alternatives must come sorted by score, highest first, with equal scores allowed.
        for (std::size_t i = 1; i < reading.alternatives.size(); ++i) {
            EXPECT_GE(reading.alternatives[i - 1].score, reading.alternatives[i].score);
        }
    }
}

TEST_F(RecognitionEngine, NumericFieldsPutWellFormedValuesFirst) {
    // Whatever else the engine reads, a date field's first answer is a date.
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        FieldRequest request;
        request.factoid = "DATE";
        const auto ink = hand_.write("03/11/1987", standard_styles(Neatness::typical)[1], seed);
        const FieldReading reading = recognize_field(*engine_, ink, request);
        ASSERT_FALSE(reading.alternatives.empty());
        EXPECT_TRUE(is_well_formed(TextFormat::date, reading.alternatives.front().text))
            << reading.alternatives.front().text;
    }
}

TEST_F(RecognitionEngine, AFieldsRulesPutAPlausibleValueFirstInTheFieldsFormat) {
    FieldRequest request;
    request.factoid = "DATE";
    request.rules = ink::ValueRules::date("MM/dd/yyyy");
    // The ink reads 3/7/1965 without leading zeros; the rules must make the first answer the
    // padded 03/07/1965.
    const FieldReading reading = recognize_field(*engine_, neat("3/7/1965"), request);
    ASSERT_FALSE(reading.alternatives.empty());
    EXPECT_EQ(reading.alternatives.front().text, "03/07/1965");
    // What the first drawing read as, here no date, stays a choice after the dates.
    ASSERT_FALSE(reading.readings.empty());
    // readings holds what each drawing was read as; only when the first one is not a plausible
    // value must it also appear among the alternatives.
    const std::string& as_read = reading.readings.front();
    if (!value_shapes(request.rules).plausible(as_read)) {
        EXPECT_TRUE(std::any_of(reading.alternatives.begin(), reading.alternatives.end(),
                                [&](const auto& a) { return a.text == as_read; }))
            << as_read;
    }

    // A pulse field offers only pulses before what the ink reads as.
    request.factoid = "NUMBER";
    request.rules = ink::ValueRules::number(20, 250);
    const FieldReading pulse = recognize_field(*engine_, neat("72"), request);
    ASSERT_FALSE(pulse.alternatives.empty());
    EXPECT_EQ(pulse.alternatives.front().text, "72");
    const auto shapes = value_shapes(request.rules);
    for (const auto& alternative : pulse.alternatives) {
        // Only alternatives scored above zero are checked, so entries scored zero or less, such as
        // the reading as drawn, may be implausible.
        if (alternative.score > 0.0) {
            EXPECT_TRUE(shapes.plausible(alternative.text)) << alternative.text;
        }
    }
}

TEST_F(RecognitionEngine, WordListFieldsPickAClearWinnerAndOtherwiseOfferTheEntries) {
    auto drugs = std::make_shared<HandwritingLexicon>(std::vector<std::string>{
        "Metformin", "Metoprolol", "Lisinopril", "Warfarin", "Atorvastatin", "Amlodipine"});
    FieldRequest request;
    request.factoid = "WORDLIST";
    request.lexicon = drugs;
    // Metformin stands apart from the other entries, so it must be both picked and offered first.
    const FieldReading clear = recognize_field(*engine_, neat("Metformin"), request);
    EXPECT_EQ(clear.picked, "Metformin");
    ASSERT_FALSE(clear.alternatives.empty());
    EXPECT_EQ(clear.alternatives.front().text, "Metformin");

    // Two entries one letter apart: both offered, neither taken.
    request.lexicon = std::make_shared<HandwritingLexicon>(
        std::vector<std::string>{"Doyle", "Boyle", "Hoyle", "Smith"});
    // picked stays empty when no entry wins clearly, yet both nearest entries must still be among
    // the alternatives, in any order.
    const FieldReading close = recognize_field(*engine_, neat("Doyle"), request);
    EXPECT_FALSE(close.picked.has_value());
    std::vector<std::string> offered;
    for (const auto& a : close.alternatives) {
        offered.push_back(a.text);
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Doyle"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Boyle"), offered.end());
}

TEST_F(RecognitionEngine, ThePageIsReadLineByLine) {
    const std::vector<std::string> lines = {"no known allergies", "follow up in two weeks",
                                            "chest pain at rest"};
    const ink::Ink page = hand_.write_page(lines, standard_styles(Neatness::neat).front(), 11);
    // The page comes back as a single alternative, its lines joined by newlines in the order they
    // were written.
    const FieldReading reading = recognize_page(*engine_, page);
    ASSERT_TRUE(reading.error.empty()) << reading.error;
    ASSERT_EQ(reading.alternatives.size(), 1u);
    EXPECT_EQ(reading.alternatives.front().text,
              "no known allergies\nfollow up in two weeks\nchest pain at rest");
}

TEST_F(RecognitionEngine, ALongJobStopsAtTheTimeLimitWithAnError) {
    std::vector<std::string> lines(8, "refill for three months");
    const ink::Ink page = hand_.write_page(lines, standard_styles(Neatness::neat).front(), 2);
    // Eight long lines cannot be read in 5 ms; the error text names the limit and no partial
    // reading is returned.
    const FieldReading reading = recognize_page(*engine_, page, 5ms);
    EXPECT_EQ(reading.error, "Recognition did not finish within 5 ms.");
    EXPECT_TRUE(reading.alternatives.empty());
}

TEST_F(RecognitionEngine, ThreadsReadAtOnceEachWithItsOwnInstance) {
    // Both threads call recognize_field on the same engine_ three times each; every read must
    // return its own code, so work in one thread must not show in the other's result.
    auto read = [&](const std::string& text) {
        FieldRequest request;
        request.factoid = "DIGIT";
        std::string last;
        for (int i = 0; i < 3; ++i) {
            const auto reading = recognize_field(*engine_, neat(text), request);
            last = reading.alternatives.empty() ? "" : reading.alternatives.front().text;
        }
        return last;
    };
    auto first = std::async(std::launch::async, read, "99213");
    auto second = std::async(std::launch::async, read, "36415");
    // get waits for each thread and hands back its last reading.
    EXPECT_EQ(first.get(), "99213");
    EXPECT_EQ(second.get(), "36415");
}

TEST_F(RecognitionEngine, InstalledItServesTheFieldsThroughTheRecognizerInterface) {
    ASSERT_EQ(ink::Recognizers::system().count(), 0u);
    std::string reason;
    ASSERT_TRUE(install_handwriting_recognizer(reason)) << reason;
    // A second install also returns true, and the count below stays at 1.
    ASSERT_TRUE(install_handwriting_recognizer(reason));
    EXPECT_EQ(ink::Recognizers::system().count(), 1u);
    const auto engine = ink::Recognizers::system().default_recognizer();
    ASSERT_TRUE(engine);
    const auto factoids = engine->factoids();
    EXPECT_NE(std::find(factoids.begin(), factoids.end(), "DATE"), factoids.end());

    // The context wraps the default recognizer; the callback fills the promise with the result,
    // and the test collects it only after wait_idle reports the job done within 5 seconds.
    ink::RecognizerContext context(engine);
    ink::RecognitionSettings settings;
    settings.factoid = "NUMBER";
    context.set_settings(settings);
    std::promise<ink::RecognitionResult> delivered;
    context.recognize(neat("120/80"), [&](std::uint64_t, const ink::RecognitionResult& result) {
        delivered.set_value(result);
    });
    ASSERT_TRUE(context.wait_idle(5s));
    EXPECT_EQ(context.status(), ink::RecognitionStatus::idle);
    const ink::RecognitionResult result = delivered.get_future().get();
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.text(), "120/80");

    // A word-list field with no clear winner shows what was written and offers the entries.
    handwriting_recognizer()->set_word_list(
        "SURNAME", std::make_shared<HandwritingLexicon>(
                       std::vector<std::string>{"Doyle", "Boyle", "Hoyle", "Smith"}));
    ink::RecognitionSettings surname;
    surname.factoid = "SURNAME";
    // The recognizer is called directly here, without a context; with no clear winner, text() is
    // what was written and the close entry Boyle follows second.
    const ink::RecognitionResult ambiguous = engine->recognize(neat("Doyle"), surname);
    ASSERT_GE(ambiguous.alternatives.size(), 3u);
    EXPECT_EQ(ambiguous.text(), "Doyle");
    EXPECT_EQ(ambiguous.alternatives[1].text, "Boyle");

    ink::RecognitionSettings hurried;
    // A zero limit must end in an error rather than a reading.
    hurried.time_limit = 0ms;
    EXPECT_FALSE(engine->recognize(neat("120/80"), hurried).error.empty());

    uninstall_handwriting_recognizer();
    // Uninstalling empties the list, and handwriting_recognizer() then returns nothing that tests
    // true.
    EXPECT_EQ(ink::Recognizers::system().count(), 0u);
    EXPECT_FALSE(handwriting_recognizer());
}

TEST_F(RecognitionEngine, WithoutLanguageDataNothingIsInstalled) {
    const EmptyFolder empty;
    EngineOptions options;
    // options.tessdata points the engine at a folder with no language data, so install fails and
    // the reason names the missing eng.traineddata file.
    options.tessdata = empty.path();
    std::string reason;
    EXPECT_FALSE(install_handwriting_recognizer(reason, options));
    EXPECT_NE(reason.find("eng.traineddata"), std::string::npos) << reason;
    EXPECT_EQ(ink::Recognizers::system().count(), 0u);
    EXPECT_FALSE(handwriting_recognizer());

    // The engine's own variable pointing at an empty folder fails the same way.
    const char* before = std::getenv("TESSDATA_PREFIX");
    // The old value is copied out because the pointer from getenv may not stay valid once setenv
    // changes the variable.
    const std::string saved = before ? before : "";
    ::setenv("TESSDATA_PREFIX", empty.path().c_str(), 1);
    // find_tessdata yields an empty path here, and building an engine with no options throws
    // EngineError.
    EXPECT_TRUE(find_tessdata().empty());
    EXPECT_THROW(TesseractEngine(), EngineError);
    // The variable is put back as it was, or removed if it was unset, so later tests find the real
    // data again.
    if (before) {
        ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
}
