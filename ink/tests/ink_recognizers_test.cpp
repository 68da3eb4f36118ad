/*
 * Tests the recognizer registry and RecognizerContext, which runs recognition on a worker thread
 * and hands each result, with its request number, to a callback. ScriptedRecognizer's hold() keeps
 * requests from finishing until release(), and it records its calls, the factoids it was given and
 * the stroke counts it saw, so tests can check what reached the engine. Results cross threads
 * through promises or an atomic counter. wait_idle bounds each wait, and one short poll makes sure
 * the worker has taken a request before more are queued.
 */
#include "ink/ink_recognizers.h"
#include "ink_test_support.h"
#include "test_recognizer.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace quillchart::ink {
namespace {

using namespace std::chrono_literals;
using testing::ink_of;
using testing::line_stroke;
using testing::ScriptedRecognizer;

TEST(Recognizers, CountsWhatIsInstalled) {
    Recognizers registry;
    EXPECT_EQ(registry.count(), 0u);
    EXPECT_EQ(registry.default_recognizer(), nullptr);
    auto first = std::make_shared<ScriptedRecognizer>();
    {
        // ScopedRecognizer adds `first` for this block only and removes it on exit. The one added
        // by add() stays, so the count falls to 1 and the default changes. The first one installed
        // is the default.
        ScopedRecognizer installed(registry, first);
        registry.add(std::make_shared<ScriptedRecognizer>());
        EXPECT_EQ(registry.count(), 2u);
        EXPECT_EQ(registry.default_recognizer(), first);
    }
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_NE(registry.default_recognizer(), first);
    // The process-wide registry is expected to start empty.
    EXPECT_EQ(Recognizers::system().count(), 0u) << "no engine is built into this library";
}

TEST(RecognizerContext, RecognisesInTheBackgroundWithTheFieldsFactoid) {
    auto engine = std::make_shared<ScriptedRecognizer>();
    engine->hold();
    RecognizerContext context(engine);
    RecognitionSettings settings;
    settings.factoid = factoid::digit;
    settings.max_alternatives = 2;
    context.set_settings(settings);
    EXPECT_EQ(context.status(), RecognitionStatus::idle);

    // The promise carries the callback's arguments from the worker thread, and get() blocks until
    // they arrive.
    std::promise<std::pair<std::uint64_t, RecognitionResult>> delivered;
    const auto request =
        context.recognize(ink_of({line_stroke(0, 0, 100, 100), line_stroke(200, 0, 300, 100)}),
                          [&](std::uint64_t number, const RecognitionResult& result) {
                              delivered.set_value({number, result});
                          });
    EXPECT_EQ(context.status(), RecognitionStatus::busy);
    // wait_idle returns false when its timeout passes while a request is still running.
    EXPECT_FALSE(context.wait_idle(30ms)) << "the engine is held";

    engine->release();
    auto [number, result] = delivered.get_future().get();
    EXPECT_TRUE(context.wait_idle(2s));
    EXPECT_EQ(context.status(), RecognitionStatus::idle);
    EXPECT_EQ(number, request);
    EXPECT_EQ(result.text(), "word word");
    // max_alternatives of 2 trims the list, and alternatives come best score first.
    EXPECT_EQ(result.alternatives.size(), 2u) << "cut to the settings' maximum";
    EXPECT_GT(result.alternatives[0].score, result.alternatives[1].score);
    // The digit factoid reaches the engine as the string "DIGIT".
    EXPECT_EQ(engine->factoids_seen, (std::vector<std::string>{"DIGIT"}));
}

TEST(RecognizerContext, ANewerRequestReplacesOneStillWaiting) {
    auto engine = std::make_shared<ScriptedRecognizer>();
    engine->hold();
    RecognizerContext context(engine);
    // The counter is atomic because the callbacks run on the worker thread.
    std::atomic<int> results{0};
    std::vector<std::uint64_t> numbers(3);
    const auto count = [&](std::uint64_t, const RecognitionResult&) { ++results; };
    numbers[0] = context.recognize(ink_of({line_stroke(0, 0, 1, 1)}), count);
    // Let the worker take the first request before the next two queue up behind it.
    while (engine->calls() == 0) {
        std::this_thread::sleep_for(1ms);
    }
    // Request 0 is held by the engine, request 1 waits, and request 2 replaces it. Only the
    // 1-stroke and 2-stroke inks reach the engine, and only two callbacks run.
    numbers[1] = context.recognize(ink_of({line_stroke(0, 0, 1, 1)}), count);
    numbers[2] =
        context.recognize(ink_of({line_stroke(0, 0, 1, 1), line_stroke(0, 0, 1, 1)}), count);
    engine->release();
    ASSERT_TRUE(context.wait_idle(2s));
    EXPECT_EQ(results.load(), 2);
    EXPECT_EQ(engine->stroke_counts_seen, (std::vector<std::size_t>{1, 2}));
    // Request numbers grow with each call, even for a request that was replaced.
    EXPECT_LT(numbers[0], numbers[2]);
}

TEST(RecognizerContext, ReportsAnEngineFailureAsAnError) {
    auto engine = std::make_shared<ScriptedRecognizer>();
    // With an error set, the engine fails. The failure comes back through the callback as a result
    // carrying the message and empty text, not as an exception.
    engine->error = "model missing";
    RecognizerContext context(engine);
    std::promise<RecognitionResult> delivered;
    context.recognize(ink_of({line_stroke(0, 0, 1, 1)}),
                      [&](std::uint64_t, const RecognitionResult& r) { delivered.set_value(r); });
    const RecognitionResult result = delivered.get_future().get();
    EXPECT_EQ(result.error, "model missing");
    EXPECT_EQ(result.text(), "");
}

} // namespace
} // namespace quillchart::ink
