// Reads synthetic handwriting field by field and prints, per hand, field type and neatness
// level, the character error rate, the share of fields read exactly, the right entry among the
// first three for word-list fields, the automatic picks and the wrong ones, and the latency.
//
// Two hands write the same values: "own" (SyntheticHand, Hershey fonts), the one the engine's
// settings were chosen on, and "sketched" (SketchedHand, its own letter shapes and a different
// model of variation), kept apart for an honest figure: never tune on it.
//
//   recognition_bench [--fields N] [--levels neat,typical,sloppy] [--types names,dates,...]
//                     [--hands own,sketched]
//
// QC_BENCH_PARALLEL=1 reads two drawings of a field at once; QC_BENCH_VERBOSE=1 lists every
// field on standard error; QC_BENCH_PICTURES=folder saves each field as the engine sees it;
// QC_BENCH_NO_RULES=1 leaves out what the fields know of their values (range, date format).
// QC_BENCH_NO_STROKES=1 reads values of a known shape from the drawings alone.

#include "ink/handwriting_lexicon.h"
#include "ink/recognition_engine_unit.h"
#include "ink/sketched_hand.h"
#include "ink/synthetic_ink.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <time.h>
#include <tuple>
#include <vector>

using namespace quillchart::recognition;

namespace {

// Processor time of all threads: the work a field costs, whatever else the machine runs.
double processor_milliseconds() {
    // CLOCK_PROCESS_CPUTIME_ID counts every thread of the process. With QC_BENCH_PARALLEL the
    // processor time of a field can therefore exceed its wall time. Example: 2 s and 500,000,000
    // ns gives 2000 + 500 = 2500 ms.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// name selects how make_value invents a value and which rules apply. factoid is what the request
// declares. lexicon marks fields scored on the word-list pick instead of the first alternative.
struct FieldType {
    std::string name;
    std::string factoid;
    bool lexicon = false;
};

// Numbers are the vitals a chart takes: pulse, temperature, weight (NUMBER) and SpO2
// (PERCENT); the value chosen says which.
const std::vector<FieldType> field_types = {
    {"names", "WORDLIST", true},  {"drugs", "WORDLIST", true}, {"numbers", "NUMBER"},
    {"blood pressure", "NUMBER"}, {"dates", "DATE"},           {"codes", "DIGIT"},
    {"phrases", "DEFAULT"},
};

// Set only for "numbers" values. It decides the rules and turns the factoid into PERCENT for
// oxygen.
enum class Vital { none, pulse, temperature, weight, oxygen };

// Empty parts are dropped, so "neat,,sloppy," yields two names and an empty argument yields none.
// An empty list of levels or hands then produces no rows.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// Values as a clinic writes them. The generator is seeded, so every run writes the same.
std::string make_value(const std::string& type, std::mt19937& random,
                       const HandwritingLexicon& names, const HandwritingLexicon& drugs,
                       const std::vector<std::string>& phrases, Vital& vital) {
    // Reset first so that every type other than "numbers" reports none.
    vital = Vital::none;
    // Inclusive on both ends: pick(35, 40) is 35 + r % 6, one of 35 to 40.
    auto pick = [&](int low, int high) {
        return low + int(random() % std::uint32_t(high - low + 1));
    };
    // Large enough for the longest text written here, such as "12/28/2026" or "130.9".
    char buffer[32];
    if (type == "names") {
        return names.entries()[random() % names.size()];
    }
    if (type == "drugs") {
        return drugs.entries()[random() % drugs.size()];
    }
    if (type == "numbers") {
        // The four vitals are equally likely, giving values like "72", "37.4", "82.0" or "97%".
        switch (pick(0, 3)) {
        case 0:
            vital = Vital::pulse;
            return std::to_string(pick(40, 140));
        case 1:
            vital = Vital::temperature;
            std::snprintf(buffer, sizeof buffer, "%d.%d", pick(35, 40), pick(0, 9));
            return buffer;
        case 2:
            vital = Vital::weight;
            std::snprintf(buffer, sizeof buffer, "%d.%d", pick(40, 130), pick(0, 9));
            return buffer;
        default:
            vital = Vital::oxygen;
            return std::to_string(pick(85, 100)) + "%";
        }
    }
    if (type == "blood pressure") {
        // A diastolic pressure stays well below the systolic.
        const int systolic = pick(90, 185);
        // The upper bound min(110, systolic - 20) keeps the range non-empty. Systolic 90 allows 50
        // to 70, and systolic 185 allows 50 to 110.
        return std::to_string(systolic) + "/" +
               std::to_string(pick(50, std::min(110, systolic - 20)));
    }
    if (type == "dates") {
        // Days stop at 28 so every month is valid. %02d gives "03/07/1984", the same shape
        // rules_for declares as MM/dd/yyyy.
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%d", pick(1, 12), pick(1, 28),
                      pick(1930, 2026));
        return buffer;
    }
    if (type == "codes") {
        static const std::vector<std::string> common = {
            "99213", "99214", "99203", "99204", "99215", "93000", "36415", "85025", "80053",
            "81002", "90471", "90686", "71046", "87880", "96372", "99395", "11102", "20610"};
        // Half the codes come from the common list and half are random. Both are five digits,
        // matching code(5).
        return pick(0, 1) == 0 ? common[random() % common.size()]
                               : std::to_string(pick(10000, 99999));
    }
    // Serves "phrases" and any other type name.
    return phrases[random() % phrases.size()];
}

// What each field knows about its value.
quillchart::ink::ValueRules rules_for(const std::string& type, Vital vital) {
    using quillchart::ink::ValueRules;
    // Fixed-shape types are settled by name first. Only "numbers" falls through to the vital.
    // Names, drugs and phrases get default rules.
    if (type == "blood pressure") {
        return ValueRules::blood_pressure();
    }
    if (type == "dates") {
        return ValueRules::date("MM/dd/yyyy");
    }
    if (type == "codes") {
        return ValueRules::code(5);
    }
    switch (vital) {
    case Vital::pulse:
        // Each range contains every value make_value writes for its vital: pulse 40 to 140,
        // temperature 35.0 to 40.9, weight 40.0 to 130.9 and oxygen 85 to 100.
        return ValueRules::number(20, 250);
    case Vital::temperature:
        return ValueRules::number(30, 45, 1);
    case Vital::weight:
        return ValueRules::number(0.5, 350, 1);
    case Vital::oxygen:
        return ValueRules::number(50, 100, 0, true);
    case Vital::none:
        break;
    }
    return {};
}

// top3 looks at the first three alternatives whatever is shown. picked and wrong_pick are set only
// for word-list fields.
struct Sample {
    double errors = 0;     // edit distance of what the field shows
    double characters = 0; // length of the truth
    bool exact = false;
    bool top3 = false;
    bool picked = false;
    bool wrong_pick = false;
    double milliseconds = 0;
    double cpu_milliseconds = 0;
};

struct Tally {
    std::vector<Sample> samples;

    // The pointer to member picks which flag is counted; 9 of 36 samples gives 25. An empty tally
    // gives 0 rather than dividing by zero.
    double share(bool Sample::*flag) const {
        if (samples.empty()) {
            return 0;
        }
        return 100.0 *
               double(std::count_if(samples.begin(), samples.end(),
                                    [&](const Sample& s) { return s.*flag; })) /
               double(samples.size());
    }
    int count(bool Sample::*flag) const {
        return int(std::count_if(samples.begin(), samples.end(),
                                 [&](const Sample& s) { return s.*flag; }));
    }
    // Errors and lengths are pooled before dividing, so long values weigh more than short ones.
    // One error in 10 characters plus one in 2 gives 2 / 12 = 16.7 %, not the 30 % mean of the two
    // ratios.
    double cer() const {
        double errors = 0;
        double characters = 0;
        for (const auto& s : samples) {
            errors += s.errors;
            characters += s.characters;
        }
        return characters > 0 ? 100.0 * errors / characters : 0;
    }
    // Nearest rank: index ceil(p·n) − 1, capped at n − 1. For n = 36, p = 0.95 gives ceil(34.2) −
    // 1 = 34 and p = 0.5 gives 17. The second argument switches between wall time and processor
    // time.
    double percentile(double p, double Sample::*time = &Sample::milliseconds) const {
        std::vector<double> times;
        for (const auto& s : samples) {
            times.push_back(s.*time);
        }
        if (times.empty()) {
            return 0;
        }
        std::sort(times.begin(), times.end());
        const auto at = std::size_t(
            std::min<double>(double(times.size() - 1), std::ceil(p * double(times.size())) - 1));
        return times[at];
    }
};

} // namespace

int main(int argc, char** argv) {
    int per_style = 12;
    std::vector<std::string> level_names = {"neat", "typical", "sloppy"};
    std::vector<std::string> type_names;
    std::vector<std::string> hand_names = {"own", "sketched"};
    // Without them the fields tell the engine only their factoid.
    const bool with_rules = std::getenv("QC_BENCH_NO_RULES") == nullptr;
    // Options are read in pairs. The loop stops when an option has no value after it, so a
    // trailing lone option is ignored. An unknown option prints usage and exits with 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--fields") {
            // A count of zero, a negative count or text that is not a number (atoi gives 0)
            // becomes 1.
            per_style = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--levels") {
            level_names = split(argv[i + 1], ',');
        } else if (option == "--types") {
            type_names = split(argv[i + 1], ',');
        } else if (option == "--hands") {
            hand_names = split(argv[i + 1], ',');
        } else {
            std::cerr << "usage: recognition_bench [--fields N per style] [--levels a,b] "
                         "[--types a,b] [--hands own,sketched]\n";
            return 2;
        }
    }
    // The data folder is fixed at build time through this macro.
    const std::string data = QC_RECOGNITION_BENCH_DATA;
    // The two lexicons are shared pointers because requests hold them. Phrases only supply values,
    // so a plain copy of the entries is enough.
    auto names =
        std::make_shared<HandwritingLexicon>(HandwritingLexicon::from_file(data + "/surnames.txt"));
    auto drugs =
        std::make_shared<HandwritingLexicon>(HandwritingLexicon::from_file(data + "/drugs.txt"));
    const std::vector<std::string> phrases =
        HandwritingLexicon::from_file(data + "/phrases.txt").entries();

    // Engine start-up is timed once, apart from the per-field latencies.
    const auto start = std::chrono::steady_clock::now();
    EngineOptions options;
    // Only the presence of a variable counts, so QC_BENCH_PARALLEL=0 also turns reading two at
    // once on.
    options.parallel = std::getenv("QC_BENCH_PARALLEL") != nullptr;
    options.strokes = std::getenv("QC_BENCH_NO_STROKES") == nullptr;
    TesseractEngine engine(options);
    const double start_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    SyntheticHand own_hand;
    SketchedHand sketched_hand;

    // (hand, type, level)
    std::map<std::tuple<std::string, std::string, std::string>, Tally> tallies;
    // (hand, style, level): fields without a word list
    std::map<std::tuple<std::string, std::string, std::string>, Tally> by_style;
    for (const auto& hand_name : hand_names) {
        const bool sketched = hand_name == "sketched";
        for (const auto& level_name : level_names) {
            // A level name other than neat or sloppy is drawn as typical, but its rows keep the
            // name as typed.
            Neatness level = Neatness::typical;
            if (level_name == "neat") {
                level = Neatness::neat;
            } else if (level_name == "sloppy") {
                level = Neatness::sloppy;
            }
            for (std::size_t t = 0; t < field_types.size(); ++t) {
                const FieldType& type = field_types[t];
                // An empty --types list means all types. Otherwise only types named there run.
                if (!type_names.empty() && std::find(type_names.begin(), type_names.end(),
                                                     type.name) == type_names.end()) {
                    continue;
                }
                // Both hands write the same values.
                std::mt19937 values(std::uint32_t(1000 + 17 * t));
                const auto styles = standard_styles(level);
                for (int i = 0; i < per_style; ++i) {
                    for (std::size_t s = 0; s < styles.size(); ++s) {
                        Vital vital = Vital::none;
                        const std::string truth =
                            make_value(type.name, values, *names, *drugs, phrases, vital);
                        // Distinct for each level, type, repetition and style. For t = 2, i = 3, s
                        // = 1 it is 2119 + 100003 × int(level). The sketched hand gets it
                        // multiplied by 2654435761, wrapping in 32 bits.
                        const std::uint32_t seed = std::uint32_t(7 + 100003 * int(level) +
                                                                 1009 * int(t) + 31 * i + int(s));
                        const quillchart::ink::Ink ink =
                            sketched ? sketched_hand.write(truth, level, seed * 2654435761u)
                                     : own_hand.write(truth, styles[s], seed);
                        // The sketched hand ignores the style but still runs once per style, so
                        // both hands read the same number of fields.
                        const std::string style_name =
                            sketched ? std::string("sketched") : styles[s].font;
                        // Files are named hand-level-type-repetition-style.png and drawn three
                        // times larger. Rendering happens before the timer starts, so it adds no
                        // latency.
                        if (const char* folder = std::getenv("QC_BENCH_PICTURES")) {
                            // The ink as the engine is shown it, to look at a hand.
                            const QImage drawing = render_for_recognition(ink);
                            drawing.scaled(drawing.size() * 3)
                                .save(QString::fromStdString(
                                    std::string(folder) + "/" + hand_name + "-" + level_name + "-" +
                                    std::to_string(t) + "-" + std::to_string(i) + "-" +
                                    std::to_string(s) + ".png"));
                        }
                        FieldRequest request;
                        // Oxygen is the one vital that declares PERCENT, matching its trailing
                        // "%".
                        request.factoid = vital == Vital::oxygen ? "PERCENT" : type.factoid;
                        if (with_rules) {
                            request.rules = rules_for(type.name, vital);
                        }
                        if (type.lexicon) {
                            request.lexicon = type.name == "names" ? names : drugs;
                        }
                        // Wall and processor time both surround recognize_field alone.
                        const auto begin = std::chrono::steady_clock::now();
                        const double cpu_begin = processor_milliseconds();
                        const FieldReading reading = recognize_field(engine, ink, request);
                        Sample sample;
                        sample.cpu_milliseconds = processor_milliseconds() - cpu_begin;
                        sample.milliseconds = std::chrono::duration<double, std::milli>(
                                                  std::chrono::steady_clock::now() - begin)
                                                  .count();
                        std::string shown;
                        if (type.lexicon) {
                            // Word-list fields show the pick, else the first reading, else
                            // nothing. Other fields show their first alternative. A field with no
                            // reading counts as blank against the whole truth.
                            shown = reading.picked
                                        ? *reading.picked
                                        : (reading.readings.empty() ? std::string()
                                                                    : reading.readings.front());
                            sample.picked = reading.picked.has_value();
                            sample.wrong_pick = reading.picked && *reading.picked != truth;
                        } else if (!reading.alternatives.empty()) {
                            shown = reading.alternatives.front().text;
                        }
                        for (std::size_t a = 0; a < reading.alternatives.size() && a < 3; ++a) {
                            sample.top3 = sample.top3 || reading.alternatives[a].text == truth;
                        }
                        sample.errors = double(edit_distance(shown, truth));
                        sample.characters = double(truth.size());
                        sample.exact = shown == truth;
                        if (std::getenv("QC_BENCH_VERBOSE")) {
                            std::cerr << hand_name << ' ' << level_name << ' ' << style_name << " '"
                                      << truth << "' -> '" << shown << "'"
                                      << (sample.picked ? " (picked)" : "") << " [";
                            for (const auto& r : reading.readings) {
                                std::cerr << r << '|';
                            }
                            std::cerr << "] " << sample.milliseconds << " ms\n";
                        }
                        // Every sample goes to its type's tally. Only fields without a word list
                        // also go to the per-style table, keyed by font name or "sketched".
                        tallies[{hand_name, type.name, level_name}].samples.push_back(sample);
                        if (!type.lexicon) {
                            by_style[{hand_name, style_name, level_name}].samples.push_back(sample);
                        }
                    }
                }
            }
        }
    }

    // The one-minute load average at the end gives context for the latency figures.
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("engine start: %.0f ms; fields per hand, type and level: %d; drawings read %s; "
                "load average at the end %.1f\n\n",
                start_ms, 3 * per_style, options.parallel ? "two at once" : "in turn", load[0]);
    std::printf(
        "| hand | field type | level | fields | CER %% | exact %% | top-3 %% | auto picks | "
        "wrong picks | p50 ms | p95 ms | p95 processor ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    // Rows follow the hand, field_types and level order given, not map order. Combinations never
    // run are skipped.
    for (const auto& hand_name : hand_names) {
        for (const auto& type : field_types) {
            for (const auto& level_name : level_names) {
                const auto found = tallies.find({hand_name, type.name, level_name});
                if (found == tallies.end()) {
                    continue;
                }
                const Tally& tally = found->second;
                std::printf(
                    "| %s | %s | %s | %zu | %.1f | %.0f | %.0f | %d | %d | %.1f | %.1f | %.1f |\n",
                    hand_name.c_str(), type.name.c_str(), level_name.c_str(), tally.samples.size(),
                    tally.cer(), tally.share(&Sample::exact), tally.share(&Sample::top3),
                    tally.count(&Sample::picked), tally.count(&Sample::wrong_pick),
                    tally.percentile(0.5), tally.percentile(0.95),
                    tally.percentile(0.95, &Sample::cpu_milliseconds));
            }
        }
    }
    std::printf("\nFields without a word list, by style:\n\n| hand | style | level | fields | "
                "CER %% | exact %% |\n|---|---|---|---|---|---|\n");
    // This table comes out in map order, sorted by hand, then style, then level.
    for (const auto& [key, tally] : by_style) {
        std::printf("| %s | %s | %s | %zu | %.1f | %.0f |\n", std::get<0>(key).c_str(),
                    std::get<1>(key).c_str(), std::get<2>(key).c_str(), tally.samples.size(),
                    tally.cer(), tally.share(&Sample::exact));
    }
    // Pools every field of every hand, type and level for overall percentiles.
    Tally all;
    for (const auto& [key, tally] : tallies) {
        all.samples.insert(all.samples.end(), tally.samples.begin(), tally.samples.end());
    }
    std::printf("\nall fields: %zu, latency p50 %.1f ms, p95 %.1f ms; processor time p50 %.1f ms, "
                "p95 %.1f ms\n",
                all.samples.size(), all.percentile(0.5), all.percentile(0.95),
                all.percentile(0.5, &Sample::cpu_milliseconds),
                all.percentile(0.95, &Sample::cpu_milliseconds));
    return 0;
}
