// ISF decode and encode throughput in points per second, on the test files and on a
// synthetic page of 10,000 points; then a report of bytes per point of maximum compression
// against gzip -9 of the raw packet arrays and against the files as they were written.
#include "ink/isf_codec.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillchart::ink;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file in binary mode, so no newline translation touches the bytes. If the file
// cannot be opened, the stream yields nothing and the result is an empty vector.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists the directory named by QC_ISF_DATA and keeps only files ending in .isf or .dat. Both the
// report and the benchmark registration walk this list.
std::vector<fs::path> isf_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(QC_ISF_DATA)) {
        const auto ext = entry.path().extension();
        if (ext == ".isf" || ext == ".dat") {
            files.push_back(entry.path());
        }
    }
    // The order of directory_iterator is unspecified, so sorting keeps report rows and benchmark
    // names in the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Ten lines of cursive-like loops, 100 strokes of 100 points, with a digitiser's jitter of a
// few HIMETRIC and pressure rising and falling along each stroke.
Ink synthetic_page() {
    Ink ink;
    // The fixed seed makes the linear congruential generator repeat, so the synthetic page is
    // identical on every run and its figures stay comparable.
    std::uint32_t seed = 12345;
    const auto jitter = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 29) - 4; // -4..3
    };
    for (int line = 0; line < 10; ++line) {
        for (int word = 0; word < 10; ++word) {
            std::vector<Packet> points;
            const double x0 = 1000 + word * 1800;
            const double y0 = 2000 + line * 1200;
            for (int i = 0; i < 100; ++i) {
                const double t = i / 99.0;
                // Six full turns over t from 0 to 1 give six loops in each stroke.
                const double angle = t * 6 * 2 * std::numbers::pi;
                // At i = 0 (t = 0) the point is x0 + 150 and y0 with pressure 0.3. At t = 0.5 the
                // pressure peaks at 0.8, and it returns to 0.3 at the last point.
                points.push_back(
                    {static_cast<std::int32_t>(x0 + t * 1500 + 150 * std::cos(angle)) + jitter(),
                     static_cast<std::int32_t>(y0 + 250 * std::sin(angle)) + jitter(),
                     static_cast<float>(0.3 + 0.5 * std::sin(t * std::numbers::pi)), 0});
            }
            ink.strokes.push_back(make_stroke(points));
        }
    }
    return ink;
}

void set_points_per_second(benchmark::State& state, std::size_t points) {
    // An iteration-invariant rate multiplies the value by the iteration count and divides by
    // elapsed time, so the counter reads as points decoded or encoded per second.
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void decode_benchmark(benchmark::State& state, const Bytes& bytes, std::size_t points) {
    for (auto _ : state) {
        // DoNotOptimize keeps the decoded ink from being discarded, so the decode cannot be
        // optimised away.
        benchmark::DoNotOptimize(decode_isf(bytes));
    }
    set_points_per_second(state, points);
}

void encode_benchmark(benchmark::State& state, const Ink& ink, Compression compression) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_isf(ink, compression));
    }
    set_points_per_second(state, ink.point_count());
}

// Bytes of gzip -9 over the packet arrays as plain int32 columns (x, y, pressure per stroke).
std::size_t gzip_size(const Ink& ink) {
    // Lays out each stroke as all its x values, then all its y values, then all its raw pressures.
    // Similar values therefore sit next to each other for gzip.
    Bytes raw;
    const auto put = [&](std::int32_t v) {
        for (int b = 0; b < 4; ++b) {
            // Writes each value as 4 little-endian bytes whatever the host order. The cast to
            // unsigned makes the shift of negative coordinates well defined.
            raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
        }
    };
    for (const Stroke& s : ink.strokes) {
        for (const Packet& p : s.packets) {
            put(p.x);
        }
        for (const Packet& p : s.packets) {
            put(p.y);
        }
        for (const Packet& p : s.packets) {
            put(p.raw_pressure);
        }
    }
    const fs::path temp = fs::temp_directory_path() / "bench_isf_packets.bin";
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    // -n leaves the name and timestamp out of the gzip header, so the size depends only on the
    // data. -c sends the output to the pipe, where wc -c counts the bytes.
    const std::string command = "gzip -9 -n -c '" + temp.string() + "' | wc -c";
    std::size_t size = 0;
    // If popen fails or the output cannot be parsed as a number, the size stays 0.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%zu", &size) != 1) {
            size = 0;
        }
        pclose(pipe);
    }
    fs::remove(temp);
    return size;
}

// The same ink with only X, Y and pressure, to set beside gzip of those arrays.
Ink packets_only(const Ink& ink) {
    // Only packets and pressure_metric are copied; every other stroke field keeps its default.
    Ink bare;
    for (const Stroke& s : ink.strokes) {
        Stroke copy;
        copy.packets = s.packets;
        copy.pressure_metric = s.pressure_metric;
        bare.strokes.push_back(std::move(copy));
    }
    return bare;
}

// Sums bytes and points rather than per-row ratios, so each file weighs in by its point count.
struct Totals {
    double ours = 0, bare = 0, gzip = 0, file = 0, points = 0;
};

void print_row(const std::string& name, const Ink& ink, std::size_t original, Totals& totals) {
    const double points = static_cast<double>(ink.point_count());
    // An ink without points prints nothing and adds nothing to the totals, which avoids dividing
    // by zero.
    if (points == 0) {
        return;
    }
    const double ours = static_cast<double>(encode_isf(ink).size());
    const Ink bare_ink = packets_only(ink);
    const double bare = static_cast<double>(encode_isf(bare_ink).size());
    const double gzip = static_cast<double>(gzip_size(bare_ink));
    std::printf("%-38s %7.0f %7.2f %7.2f %7.2f", name.c_str(), points, ours / points, bare / points,
                gzip / points);
    // An original size of 0 means there is no raw stream to compare against, so dashes are printed
    // and the file total is left unchanged.
    if (original) {
        std::printf(" %7.2f %7.2f\n", static_cast<double>(original) / points,
                    ours / static_cast<double>(original));
        totals.file += static_cast<double>(original);
    } else {
        std::printf(" %7s %7s\n", "-", "-");
    }
    totals.ours += ours;
    totals.bare += bare;
    totals.gzip += gzip;
    totals.points += points;
}

void print_report() {
    std::printf("Bytes per point. ours: maximum compression, everything the ink holds; "
                "x,y,p: ours with X, Y and\npressure only; gzip: gzip -9 of those as int32 "
                "arrays; file: the raw ISF stream as found.\n");
    std::printf("%-38s %7s %7s %7s %7s %7s %7s\n", "ink", "points", "ours", "x,y,p", "gzip", "file",
                "ours/file");
    Totals files;
    Totals raw_files;
    for (const fs::path& file : isf_files()) {
        const DecodedIsf decoded = decode_isf_file(read_file(file));
        // Only raw streams compare with the file: GIF and base64 files carry a picture or text.
        const bool raw = decoded.container == Container::isf;
        // Raw and non-raw rows feed separate totals, so the closing line covers only files whose
        // stream size is known.
        print_row(file.filename().string(), decoded.ink, raw ? decoded.isf_size : 0,
                  raw ? raw_files : files);
    }
    Totals page;
    print_row("synthetic page", synthetic_page(), 0, page);
    const Totals& t = raw_files;
    std::printf("%-38s %7.0f %7.2f %7.2f %7.2f %7.2f %7.2f\n\n", "all raw ISF files", t.points,
                t.ours / t.points, t.bare / t.points, t.gzip / t.points, t.file / t.points,
                t.ours / t.file);
}

void register_benchmarks() {
    static std::vector<std::pair<Bytes, Ink>> files;
    for (const fs::path& file : isf_files()) {
        Bytes bytes = read_file(file);
        // Each file is read and decoded once, outside any timing, so the encode benchmark times
        // encoding alone and the decode benchmark knows its point count in advance.
        Ink ink = decode_isf(bytes);
        files.emplace_back(std::move(bytes), std::move(ink));
        const auto& [stored, decoded] = files.back();
        const std::string name = file.filename().string();
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), decode_benchmark, stored,
                                     decoded.point_count());
        benchmark::RegisterBenchmark(("encode/" + name).c_str(), encode_benchmark, decoded,
                                     Compression::maximum);
    }
    static const Ink page = synthetic_page();
    // The decode benchmark for the page times decoding of the codec's own output, made with
    // encode_isf's default compression.
    static const Bytes page_bytes = encode_isf(page);
    benchmark::RegisterBenchmark("decode/synthetic_page", decode_benchmark, page_bytes,
                                 page.point_count());
    benchmark::RegisterBenchmark("encode/synthetic_page", encode_benchmark, page,
                                 Compression::maximum);
    // Encoding without compression gives a baseline for what maximum compression costs in time.
    benchmark::RegisterBenchmark("encode_uncompressed/synthetic_page", encode_benchmark, page,
                                 Compression::none);
}

} // namespace

int main(int argc, char** argv) {
    // The report runs before the benchmark flags are parsed, so it prints whatever filter is
    // given.
    print_report();
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
