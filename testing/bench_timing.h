#pragma once

// Timing named operations in a benchmark: each iteration's latency in microseconds, and the
// rows the operation gave, kept by name for the table of medians printed after the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillchart::testing {

inline std::map<std::string, std::vector<double>> latencies;
inline std::map<std::string, int> rows_seen;

// Times one run per iteration under `name`. The run answers either whether it worked (bool)
// or the rows it gave, negative when it failed; a failure ends the benchmark with an error.
template <typename Run>
void measure(benchmark::State& state, const std::string& name, const Run& run) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = run();
        latencies[name].push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if constexpr (std::is_same_v<std::decay_t<decltype(outcome)>, bool>) {
            if (!outcome) {
                state.SkipWithError("the operation failed");
                break;
            }
        } else {
            if (outcome < 0) {
                state.SkipWithError("the operation failed");
                break;
            }
            rows_seen[name] = int(outcome);
        }
    }
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Three repetitions of each benchmark on the wall clock, reported as their aggregates.
inline void three_repetitions(benchmark::internal::Benchmark* benchmark) {
    benchmark->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();
}

// Each operation's median in milliseconds, its ratio to the median of "raw round trip" and
// its goal; with_rows adds the rows its last run gave.
inline void print_medians(std::initializer_list<std::pair<const char*, const char*>> goals,
                          int name_width, int goal_width, bool with_rows) {
    const double round_trip = median(latencies["raw round trip"]);
    if (with_rows)
        std::printf("\n%-*s %8s %11s %9s %*s\n", name_width, "operation", "rows", "median ms",
                    "ratio", goal_width, "goal");
    else
        std::printf("\n%-*s %11s %9s %*s\n", name_width, "operation", "median ms", "ratio",
                    goal_width, "goal");
    for (const auto& [name, goal] : goals) {
        const double value = median(latencies[name]);
        const double ratio = round_trip > 0 ? value / round_trip : 0.0;
        if (with_rows)
            std::printf("%-*s %8d %11.3f %8.1fx %*s\n", name_width, name, rows_seen[name],
                        value / 1000.0, ratio, goal_width, goal);
        else
            std::printf("%-*s %11.3f %8.1fx %*s\n", name_width, name, value / 1000.0, ratio,
                        goal_width, goal);
    }
}

} // namespace quillchart::testing
