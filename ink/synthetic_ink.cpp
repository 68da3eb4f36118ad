/*
 * Turns text into synthetic pen ink: glyph polylines from Hershey .jhf files are placed letter by
 * letter, each letter given its own size, slant, rotation, offset and warp from one seeded
 * generator, optionally joined into the previous letter's stroke, then resampled into packets with
 * smooth tremor and a pressure ramp. SyntheticHand loads each font once under a mutex and keeps it
 * in a map, so write can run from several threads. All randomness comes from one generator per
 * call, drawn in a fixed order, so the same text, style and seed give the same ink.
 */
#include "ink/synthetic_ink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace quillchart::recognition {

namespace {

// Font y of the baseline; place subtracts it so the baseline lands on y = 0 in ink space.
constexpr int font_baseline = 9;
// For example, a capital's top at -12 maps to (-12 - 9) * scale = -21 * scale, which is exactly
// minus the drawn size.
constexpr double font_cap_height = 21.0; // from the top of a capital (-12) to the baseline

// The engine's output is fixed by the standard; the distributions are not, so the few we need
// are written here to keep the ink identical on every standard library.
class Random {
public:
    // std::mt19937's sequence is fixed by the standard for a given seed, so only the distributions
    // below have to be written by hand.
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    // Adding 0.5 before dividing by 2^32 keeps the result strictly between 0 and 1, so the log in
    // normal never sees zero.
    double uniform() { return (double(engine_()) + 0.5) / 4294967296.0; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // Box–Muller transform using the cosine half only; each call uses two uniforms, which matters
    // for the fixed order of draws.
    double normal(double sd) {
        const double u1 = uniform();
        const double u2 = uniform();
        return sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    std::mt19937 engine_;
};

struct Variation {
    double slant_mean_degrees;
    double slant_sd_degrees;    // per word
    double letter_slant_sd;     // per letter, degrees
    double size_sd;             // per word, fraction
    double letter_size_sd;      // per letter, fraction
    double wobble;              // baseline wave amplitude, fraction of the cap height
    double letter_offset_sd;    // per letter, fraction of the cap height
    double rotation_sd_degrees; // per letter
    double spacing_sd;          // per letter, fraction of the cap height
    double distortion;          // smooth warp of each letter, fraction of the cap height
    double jitter;              // per packet, fraction of the cap height
    double pressure_sd;
};

// The three tables fill the Variation fields in their declared order; sloppy is also returned for
// any value outside the enumerators.
Variation variation_of(Neatness level) {
    switch (level) {
    case Neatness::neat:
        return {4.0, 3.0, 1.5, 0.04, 0.03, 0.02, 0.015, 1.0, 0.03, 0.010, 0.004, 0.04};
    case Neatness::typical:
        return {8.0, 6.0, 3.0, 0.08, 0.06, 0.05, 0.035, 2.5, 0.07, 0.030, 0.009, 0.08};
    case Neatness::sloppy:
        break;
    }
    return {12.0, 9.0, 6.0, 0.14, 0.11, 0.09, 0.07, 5.0, 0.12, 0.060, 0.018, 0.12};
}

struct Point {
    double x = 0;
    double y = 0;
};

// Packets every `step` along the polyline, as a digitiser samples a moving pen.
std::vector<Point> resample(const std::vector<Point>& line, double step) {
    std::vector<Point> out;
    if (line.empty()) {
        return out;
    }
    out.push_back(line.front());
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Point a = line[i - 1];
        const Point b = line[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const int pieces = std::max(1, int(std::ceil(length / step)));
        for (int k = 1; k <= pieces; ++k) {
            const double t = double(k) / pieces;
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

// Strips only CR and LF, so files with Windows line ends parse the same; other trailing spaces are
// kept because a space can be a coordinate letter.
std::string trim_right(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

} // namespace

std::filesystem::path hershey_font_directory() {
    // The variable is used only when it is set and not empty.
    if (const char* custom = std::getenv("QC_HERSHEY_FONTS"); custom && *custom) {
        return custom;
    }
    return "/usr/share/hershey-fonts";
}

HersheyFont HersheyFont::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read the Hershey font " + file.string());
    }
    // A glyph is "nnnnnCCC" (number, vertex count) and CCC pairs of coordinate letters
    // counted from 'R'; long glyphs may wrap onto further lines. " R" lifts the pen.
    std::vector<std::string> records;
    std::string line;
    while (std::getline(in, line)) {
        line = trim_right(line);
        if (line.empty()) {
            continue;
        }
        // A record is full once it holds 8 header characters plus two per vertex, so a count of 3
        // needs 14 characters; a shorter record takes the next line as its continuation.
        if (!records.empty()) {
            const std::string& last = records.back();
            const std::size_t expected = 8 + 2 * std::size_t(std::atoi(last.substr(5, 3).c_str()));
            if (last.size() < expected) {
                records.back() += line;
                continue;
            }
        }
        // Checked only for lines that start a record, so at least the header and the margin pair
        // must be present.
        if (line.size() < 10) {
            throw std::runtime_error("not a Hershey font: " + file.string());
        }
        records.push_back(line);
    }
    HersheyFont font;
    // Records map to characters by position, the first to ASCII 32 (space), and anything past '~'
    // is ignored; fewer than 95 glyphs is treated as a bad file below.
    for (std::size_t i = 0; i < records.size() && 32 + i < 127; ++i) {
        const std::string& record = records[i];
        const std::size_t count = std::size_t(std::atoi(record.substr(5, 3).c_str()));
        if (count == 0 || record.size() < 8 + 2 * count) {
            throw std::runtime_error("not a Hershey font: " + file.string());
        }
        Glyph glyph;
        // The first coordinate pair holds the left and right margins, which is why the vertex loop
        // starts at 1.
        glyph.left = record[8] - 'R';
        glyph.right = record[9] - 'R';
        std::vector<std::pair<int, int>> stroke;
        for (std::size_t v = 1; v < count; ++v) {
            const char cx = record[8 + 2 * v];
            const char cy = record[9 + 2 * v];
            // A pen-up pair ends the current stroke; repeated pen-ups create no empty strokes.
            if (cx == ' ' && cy == 'R') {
                if (!stroke.empty()) {
                    glyph.strokes.push_back(std::move(stroke));
                }
                stroke.clear();
                continue;
            }
            stroke.emplace_back(cx - 'R', cy - 'R');
        }
        if (!stroke.empty()) {
            glyph.strokes.push_back(std::move(stroke));
        }
        font.glyphs_.emplace(char(32 + i), std::move(glyph));
    }
    if (font.glyphs_.size() < 95) {
        throw std::runtime_error("not a Hershey font: " + file.string());
    }
    return font;
}

const HersheyFont::Glyph* HersheyFont::glyph(char c) const {
    const auto found = glyphs_.find(c);
    return found == glyphs_.end() ? nullptr : &found->second;
}

const char* neatness_name(Neatness level) {
    switch (level) {
    case Neatness::neat:
        return "neat";
    case Neatness::typical:
        return "typical";
    case Neatness::sloppy:
        break;
    }
    return "sloppy";
}

std::vector<WritingStyle> standard_styles(Neatness level) {
    WritingStyle print;
    print.font = "futural";
    print.neatness = level;
    WritingStyle cursive = print;
    cursive.font = "cursive";
    cursive.joined = true;
    WritingStyle script = print;
    script.font = "scripts";
    script.joined = true;
    return {print, cursive, script};
}

SyntheticHand::SyntheticHand(std::filesystem::path font_directory)
    : directory_(std::move(font_directory)) {}

const HersheyFont& SyntheticHand::font(const std::string& name) const {
    // The lock covers both lookup and load, so two threads never load the same font twice; the
    // returned reference stays valid after unlocking because std::map never moves its elements on
    // insert. If load throws, nothing is inserted and a later call retries.
    std::lock_guard lock(mutex_);
    auto found = fonts_.find(name);
    if (found == fonts_.end()) {
        found = fonts_.emplace(name, HersheyFont::load(directory_ / (name + ".jhf"))).first;
    }
    return found->second;
}

ink::Ink SyntheticHand::write(std::string_view text, const WritingStyle& style, std::uint32_t seed,
                              std::int32_t left, std::int32_t baseline) const {
    const HersheyFont& hershey = font(style.font);
    const Variation v = variation_of(style.neatness);
    Random random(seed);
    const double degrees = std::numbers::pi / 180.0;

    // With cap_height 600 and no size change, size is 600 and scale is 600 / 21 ≈ 28.6 ink units
    // per font unit.
    const double size = style.cap_height * (1.0 + random.normal(v.size_sd));
    const double scale = size / font_cap_height;
    const double drawn_slant = v.slant_mean_degrees + random.normal(v.slant_sd_degrees);
    // The random slant is drawn even when a fixed slant is given, so later draws, and thus the
    // letters, stay the same whether or not slant_degrees is set.
    const double word_slant = style.slant_degrees.value_or(drawn_slant) * degrees;
    const double wave_length = size * random.uniform(4.0, 9.0);
    const double wave_phase = random.uniform(0.0, 2.0 * std::numbers::pi);
    const double wobble = size * v.wobble;

    std::vector<std::vector<Point>> lines; // strokes before sampling, in ink space
    bool join_next = false;
    // Index into lines of the stroke the next joined letter continues from.
    std::size_t exit_line = 0; // the stroke the next letter joins
    double pen_x = 0.0;
    for (const char c : text) {
        // Characters the font lacks are written as its question mark.
        const HersheyFont::Glyph* glyph = hershey.glyph(c);
        if (!glyph) {
            glyph = hershey.glyph('?');
        }
        // Every letter makes the same sequence of draws regardless of its glyph, keeping later
        // letters' variation independent of earlier letters' shapes.
        const double letter_scale = scale * (1.0 + random.normal(v.letter_size_sd));
        const double slant = word_slant + random.normal(v.letter_slant_sd) * degrees;
        const double rotation = random.normal(v.rotation_sd_degrees) * degrees;
        const double offset = random.normal(v.letter_offset_sd) * size;
        // A smooth warp: each letter bends a little differently.
        const double warp = v.distortion * size;
        const double ax = random.normal(warp);
        const double ay = random.normal(warp);
        const double fx = random.uniform(0.5, 1.5) * 2.0 * std::numbers::pi / font_cap_height;
        const double fy = random.uniform(0.5, 1.5) * 2.0 * std::numbers::pi / font_cap_height;
        const double px = random.uniform(0.0, 2.0 * std::numbers::pi);
        const double py = random.uniform(0.0, 2.0 * std::numbers::pi);
        const double width = (glyph->right - glyph->left) * letter_scale;
        const double centre_x = pen_x + width / 2.0;

        auto place = [&](int gx, int gy) {
            // The warp bends x by a sine of y and y by a sine of x, with about one to three cycles
            // over a cap height.
            double x = (gx - glyph->left) * letter_scale + ax * std::sin(fy * gy + px);
            double y = (gy - font_baseline) * letter_scale + ay * std::sin(fx * gx + py) + offset;
            // Turn the letter about its centre, then lean it.
            const double rx = x - width / 2.0;
            // The centre of rotation is the middle of the letter box, half the size above the
            // baseline.
            const double ry = y + size / 2.0;
            x = width / 2.0 + rx * std::cos(rotation) - ry * std::sin(rotation);
            y = -size / 2.0 + rx * std::sin(rotation) + ry * std::cos(rotation);
            // Points above the baseline have negative y, so a positive slant moves them right,
            // leaning the letter forwards.
            x = pen_x + x - y * std::tan(slant);
            // The wave follows position along the line, so neighbouring letters sit on a
            // continuous baseline curve.
            y += wobble * std::sin(2.0 * std::numbers::pi * (centre_x + x - pen_x) / wave_length +
                                   wave_phase);
            return Point{x, y};
        };

        std::vector<std::vector<Point>> placed_strokes;
        for (const auto& font_stroke : glyph->strokes) {
            std::vector<Point> placed;
            for (const auto& [gx, gy] : font_stroke) {
                placed.push_back(place(gx, gy));
            }
            placed_strokes.push_back(std::move(placed));
        }
        const double reach = 0.25 * size;
        auto gap_to = [&](const std::vector<Point>& stroke) {
            // Distance from the end of the stroke the next letter joins to the start of the given
            // stroke.
            const Point end = lines[exit_line].back();
            return std::hypot(end.x - stroke.front().x, end.y - stroke.front().y);
        };
        if (join_next && !placed_strokes.empty()) {
            // The connector is written first; marks such as an i's dot come after it.
            const auto nearest = std::min_element(
                placed_strokes.begin(), placed_strokes.end(),
                [&](const auto& a, const auto& b) { return gap_to(a) < gap_to(b); });
            // Moves only the nearest stroke to the front; the others keep their font order after
            // it.
            std::rotate(placed_strokes.begin(), nearest, nearest + 1);
        }
        // Only the first stroke tried may join the previous letter; after it, later strokes of the
        // same letter may join the exit stroke whenever the style is joined.
        bool may_join = join_next;
        double exit_x = -1e300;
        for (auto& placed : placed_strokes) {
            const double end_x = placed.back().x;
            // A pen kept down where the script's strokes meet makes one stroke of them.
            if (may_join && gap_to(placed) < reach) {
                lines[exit_line].insert(lines[exit_line].end(), placed.begin(), placed.end());
            } else {
                lines.push_back(std::move(placed));
                // The exit stroke changes only when a new stroke ends further right than all
                // strokes so far in this letter; a joined stroke extends the current exit stroke
                // instead.
                if (end_x > exit_x) {
                    exit_line = lines.size() - 1;
                }
            }
            // The next letter goes on from the stroke that ends furthest right.
            exit_x = std::max(exit_x, end_x);
            may_join = style.joined;
        }
        // A space, or a glyph with no strokes, breaks the chain so the following letter starts a
        // new stroke.
        join_next = style.joined && c != ' ' && !glyph->strokes.empty();
        pen_x += width + random.normal(v.spacing_sd) * size;
    }

    ink::Ink ink;
    // Sample spacing grows with the size but not below 4 units: size 600 gives 15, size 100 gives
    // 4.
    const double step = std::max(4.0, size / 40.0);
    const double jitter = v.jitter * size;
    for (const auto& line : lines) {
        const std::vector<Point> samples = resample(line, step);
        std::vector<ink::Packet> packets;
        packets.reserve(samples.size());
        double drift_x = 0.0;
        double drift_y = 0.0;
        const double base_pressure = std::clamp(0.55 + random.normal(v.pressure_sd), 0.2, 0.95);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The hand's tremor is smooth, not white noise.
            drift_x = 0.7 * drift_x + random.normal(jitter);
            drift_y = 0.7 * drift_y + random.normal(jitter);
            // Ramp is a quarter at the first and last packet and 1 from the fourth packet in, so
            // pressure starts and ends at 62.5% of its base; a one-packet stroke gets the quarter
            // value.
            const double ramp =
                std::min({1.0, (double(i) + 1.0) / 4.0, (double(samples.size() - i)) / 4.0});
            const double pressure =
                std::clamp(base_pressure * (0.5 + 0.5 * ramp) + random.normal(0.02), 0.05, 1.0);
            // The stroke's shape is in ink units relative to the start of the line and is shifted
            // to left and baseline only here, then rounded to integers.
            packets.push_back({std::int32_t(std::lround(left + samples[i].x + drift_x)),
                               std::int32_t(std::lround(baseline + samples[i].y + drift_y)),
                               float(pressure),
                               ink::raw_pressure(float(pressure), ink::default_pressure_metric)});
        }
        ink::DrawingAttributes attributes;
        attributes.width = style.pen_width;
        attributes.height = style.pen_width;
        ink.strokes.push_back(ink::make_stroke(packets, attributes));
    }
    return ink;
}

ink::Ink SyntheticHand::write_page(std::span<const std::string> lines, const WritingStyle& style,
                                   std::uint32_t seed, double line_spacing) const {
    ink::Ink page;
    // With cap height 600 and spacing 2.2, baselines are 1320 units apart: 1200, 2520, 3840 and so
    // on.
    const double pitch = style.cap_height * line_spacing;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ink::Ink line = write(lines[i], style, seed + std::uint32_t(i) * 7919u, 500,
                              std::int32_t(std::lround(1200 + pitch * double(i))));
        for (auto& stroke : line.strokes) {
            page.strokes.push_back(std::move(stroke));
        }
    }
    return page;
}

} // namespace quillchart::recognition
