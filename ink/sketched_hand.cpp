/*
 * Writes text as synthetic pen ink that looks handwritten and can be reproduced from a seed. A
 * glyph table gives each character one or more stroke shapes in units of the capital height. write
 * draws a writer's size, lean, spacing and habits, places each letter's traced strokes with
 * per-letter jitter, and may join lower-case letters or defer dots and bars to the end. It then
 * bends the whole word with an elastic warp, slant, baseline curve and tilt, and resamples each
 * stroke in time with varying speed, tremor and pressure into packets whose y grows downward from
 * the baseline. Every random value comes from one Random in a fixed call order, so the same text,
 * level and seed give the same ink.
 */
#include "ink/sketched_hand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <vector>

namespace quillchart::recognition {

namespace {

// Letter shapes in units of the capital height: baseline at y = 0, y upwards, lower-case
// letters 0.55 high, descenders down to -0.4.
struct Point {
    double x = 0;
    double y = 0;
    bool sharp = false; // a corner: the pen turns here instead of curving through
};

using Path = std::vector<Point>;

// width is the advance in capital-height units, and strokes are drawn in their listed order.
struct Glyph {
    double width = 0.5;
    std::vector<Path> strokes;
    // Strokes from this index on are marks (dots, bars) a writer may add after the word.
    std::size_t marks_from = 1000;
};

// L gives a corner point and C a smooth one; cat strings them into a path.
Path L(double x, double y) {
    return {{x, y, true}};
}
Path C(double x, double y) {
    return {{x, y, false}};
}

// Points along an ellipse from `from` to `to` degrees (counter-clockwise when to > from).
Path arc(double cx, double cy, double rx, double ry, double from, double to) {
    Path out;
    // Places a point every 30 degrees or closer, with at least three points. Example: 300 degrees
    // gives 10 steps and 11 points, and 20 degrees gives 2 steps and 3 points.
    const int steps = std::max(2, int(std::ceil(std::abs(to - from) / 30.0)));
    for (int i = 0; i <= steps; ++i) {
        // Steps are even in angle; a `to` below `from` walks clockwise, as in the second form of
        // 0.
        const double a = (from + (to - from) * i / steps) * std::numbers::pi / 180.0;
        out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), false});
    }
    return out;
}

// Concatenates the parts in order without merging points.
Path cat(std::initializer_list<Path> parts) {
    Path out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The default marks_from of 1000 is beyond every glyph's stroke count in this table, so only f, i,
// j and t, built with 1, have marks.
Glyph G(double width, std::vector<Path> strokes, std::size_t marks_from = 1000) {
    return {width, std::move(strokes), marks_from};
}

using GlyphTable = std::map<char, std::vector<Glyph>>;

// Several glyphs for one character are alternative forms, and write picks one per character for
// each writer. Arcs that run past a full turn, as in 0 and O, overlap where the pen closes the
// loop.
GlyphTable make_glyphs() {
    GlyphTable t;
    // Digits.
    t['0'] = {G(0.6, {arc(0.3, 0.5, 0.27, 0.5, 95, 460)}),
              G(0.55, {arc(0.28, 0.5, 0.24, 0.5, 80, -280)})};
    t['1'] = {
        G(0.35, {cat({L(0.05, 0.78), L(0.22, 1.0), L(0.22, 0)})}),
        G(0.25, {cat({L(0.12, 1.0), L(0.1, 0)})}),
        G(0.45, {cat({L(0.05, 0.78), L(0.22, 1.0), L(0.22, 0)}), cat({L(0.03, 0), L(0.42, 0)})})};
    t['2'] = {G(0.58, {cat({arc(0.27, 0.72, 0.23, 0.26, 160, -20), L(0.04, 0), L(0.56, 0.02)})}),
              G(0.58, {cat({C(0.06, 0.8), C(0.28, 1.0), C(0.5, 0.82), C(0.3, 0.4), L(0.04, 0),
                            C(0.3, 0.1), L(0.56, 0.05)})})};
    t['3'] = {G(0.55, {cat({arc(0.26, 0.76, 0.22, 0.24, 150, -90), L(0.24, 0.52),
                            arc(0.26, 0.27, 0.26, 0.26, 90, -150)})}),
              G(0.55, {cat({L(0.05, 1.0), L(0.48, 1.0), L(0.2, 0.58),
                            arc(0.26, 0.3, 0.26, 0.29, 80, -150)})})};
    t['4'] = {
        G(0.6,
          {cat({L(0.4, 1.0), L(0.03, 0.32), L(0.58, 0.32)}), cat({L(0.43, 0.68), L(0.43, 0)})}),
        G(0.6, {cat({L(0.1, 1.0), L(0.06, 0.4), L(0.58, 0.4)}), cat({L(0.45, 0.9), L(0.45, 0)})})};
    t['5'] = {G(0.55, {cat({L(0.5, 1.0), L(0.1, 1.0), L(0.07, 0.56),
                            arc(0.27, 0.3, 0.25, 0.3, 140, -150)})}),
              G(0.55, {cat({L(0.1, 1.0), L(0.07, 0.56), arc(0.27, 0.3, 0.25, 0.3, 140, -150)}),
                       cat({L(0.1, 1.0), L(0.5, 1.02)})})};
    t['6'] = {G(0.55, {cat({C(0.46, 0.96), C(0.25, 0.86), C(0.07, 0.45), C(0.12, 0.1), C(0.3, 0.0),
                            C(0.49, 0.14), C(0.48, 0.38), C(0.3, 0.5), C(0.1, 0.36)})})};
    t['7'] = {
        G(0.55, {cat({L(0.03, 1.0), L(0.53, 1.0), L(0.2, 0)})}),
        G(0.55, {cat({L(0.03, 1.0), L(0.53, 1.0), L(0.22, 0)}), cat({L(0.18, 0.5), L(0.48, 0.5)})}),
        G(0.55, {cat({L(0.03, 0.88), L(0.05, 1.0), L(0.53, 1.0), L(0.25, 0)})})};
    t['8'] = {G(0.55, {cat({C(0.48, 0.86), C(0.28, 1.0), C(0.09, 0.86), C(0.14, 0.65),
                            C(0.44, 0.42), C(0.51, 0.16), C(0.28, 0.0), C(0.06, 0.16),
                            C(0.14, 0.42), C(0.44, 0.66), C(0.48, 0.86), C(0.4, 0.96)})})};
    t['9'] = {G(0.55, {cat({arc(0.28, 0.73, 0.22, 0.26, 10, 370), L(0.5, 0.7), L(0.47, 0)})}),
              G(0.55, {cat({arc(0.28, 0.73, 0.22, 0.26, 10, 370), L(0.5, 0.7), C(0.45, 0.2),
                            C(0.3, 0.0), C(0.12, 0.05)})})};
    // Marks.
    t['/'] = {G(0.45, {cat({L(0.42, 1.05), L(0.03, -0.08)})})};
    t['.'] = {G(0.18, {cat({L(0.07, 0.0), L(0.1, 0.03)})})};
    t['-'] = {G(0.42, {cat({L(0.04, 0.42), L(0.38, 0.43)})})};
    t['\''] = {G(0.15, {cat({L(0.09, 1.0), L(0.06, 0.74)})})};
    t['%'] = {G(0.75, {arc(0.15, 0.82, 0.12, 0.17, 90, 450), cat({L(0.65, 1.0), L(0.1, 0.0)}),
                       arc(0.58, 0.18, 0.12, 0.17, 90, 450)})};
    // Capitals.
    t['A'] = {
        G(0.64, {cat({L(0.02, 0), L(0.32, 1.0), L(0.62, 0)}), cat({L(0.14, 0.4), L(0.5, 0.4)})})};
    t['B'] = {G(0.55, {cat({L(0.05, 1.0), L(0.05, 0)}),
                       cat({L(0.05, 1.0), C(0.35, 0.99), C(0.47, 0.8), C(0.34, 0.56), L(0.05, 0.53),
                            C(0.4, 0.51), C(0.54, 0.28), C(0.4, 0.03), L(0.05, 0)})})};
    t['C'] = {G(0.62, {arc(0.35, 0.5, 0.32, 0.5, 45, 318)})};
    t['D'] = {G(0.6, {cat({L(0.05, 1.0), L(0.05, 0)}),
                      cat({L(0.05, 1.0), C(0.4, 0.95), C(0.58, 0.5), C(0.4, 0.05), L(0.05, 0)})})};
    t['E'] = {G(0.52, {cat({L(0.5, 1.0), L(0.05, 1.0), L(0.05, 0), L(0.52, 0)}),
                       cat({L(0.05, 0.52), L(0.4, 0.52)})}),
              G(0.52, {cat({C(0.48, 0.9), C(0.3, 1.0), C(0.1, 0.85), C(0.22, 0.55), C(0.06, 0.3),
                            C(0.2, 0.0), C(0.5, 0.1)})})};
    t['F'] = {
        G(0.5, {cat({L(0.5, 1.0), L(0.05, 1.0), L(0.05, 0)}), cat({L(0.05, 0.52), L(0.4, 0.52)})})};
    t['G'] = {G(0.68, {cat({arc(0.35, 0.5, 0.32, 0.5, 45, 340), L(0.65, 0.45), L(0.42, 0.45)})})};
    t['H'] = {G(0.6, {cat({L(0.05, 1.0), L(0.05, 0)}), cat({L(0.55, 1.0), L(0.55, 0)}),
                      cat({L(0.05, 0.5), L(0.55, 0.5)})})};
    t['I'] = {G(0.25, {cat({L(0.12, 1.0), L(0.12, 0)})}),
              G(0.35, {cat({L(0.02, 1.0), L(0.32, 1.0)}), cat({L(0.17, 1.0), L(0.17, 0)}),
                       cat({L(0.02, 0), L(0.32, 0)})})};
    t['J'] = {
        G(0.5, {cat({L(0.45, 1.0), L(0.45, 0.2), C(0.3, 0.0), C(0.12, 0.04), C(0.05, 0.2)})})};
    t['K'] = {
        G(0.55, {cat({L(0.05, 1.0), L(0.05, 0)}), cat({L(0.5, 1.0), L(0.07, 0.45), L(0.53, 0)})})};
    t['L'] = {G(0.5, {cat({L(0.05, 1.0), L(0.05, 0), L(0.48, 0)})})};
    t['M'] = {G(0.72, {cat({L(0.03, 0), L(0.08, 1.0), L(0.36, 0.35), L(0.64, 1.0), L(0.69, 0)})})};
    t['N'] = {G(0.6, {cat({L(0.05, 0), L(0.05, 1.0), L(0.55, 0), L(0.55, 1.0)})})};
    t['O'] = {G(0.72, {arc(0.36, 0.5, 0.33, 0.5, 100, 465)})};
    t['P'] = {
        G(0.52, {cat({L(0.05, 1.0), L(0.05, 0)}),
                 cat({L(0.05, 1.0), C(0.38, 0.98), C(0.5, 0.75), C(0.38, 0.5), L(0.05, 0.48)})})};
    t['Q'] = {G(0.74, {arc(0.36, 0.5, 0.33, 0.5, 100, 465), cat({L(0.42, 0.25), L(0.72, -0.05)})})};
    t['R'] = {
        G(0.56, {cat({L(0.05, 1.0), L(0.05, 0)}), cat({L(0.05, 1.0), C(0.38, 0.98), C(0.5, 0.75),
                                                       C(0.38, 0.5), L(0.07, 0.48), L(0.55, 0)})})};
    t['S'] = {G(0.55, {cat({C(0.5, 0.88), C(0.3, 1.0), C(0.08, 0.88), C(0.1, 0.62), C(0.3, 0.5),
                            C(0.5, 0.38), C(0.52, 0.12), C(0.3, 0.0), C(0.05, 0.12)})})};
    // The two forms differ only in which stroke is written first.
    t['T'] = {G(0.6, {cat({L(0.0, 1.0), L(0.6, 1.0)}), cat({L(0.3, 1.0), L(0.3, 0)})}),
              G(0.6, {cat({L(0.3, 1.0), L(0.3, 0)}), cat({L(0.0, 1.0), L(0.6, 1.0)})})};
    t['U'] = {G(0.6, {cat({L(0.05, 1.0), L(0.05, 0.3), C(0.15, 0.03), C(0.3, 0.0), C(0.45, 0.03),
                           C(0.55, 0.3), L(0.55, 1.0)})})};
    t['V'] = {G(0.6, {cat({L(0.02, 1.0), L(0.3, 0), L(0.58, 1.0)})})};
    t['W'] = {G(0.8, {cat({L(0.02, 1.0), L(0.2, 0), L(0.4, 0.7), L(0.6, 0), L(0.78, 1.0)})})};
    t['X'] = {G(0.58, {cat({L(0.02, 1.0), L(0.55, 0)}), cat({L(0.55, 1.0), L(0.02, 0)})})};
    t['Y'] = {
        G(0.6, {cat({L(0.02, 1.0), L(0.3, 0.5), L(0.58, 1.0)}), cat({L(0.3, 0.5), L(0.3, 0)})})};
    t['Z'] = {G(0.6, {cat({L(0.03, 1.0), L(0.55, 1.0), L(0.03, 0), L(0.57, 0)})})};
    // Small letters.
    const Path bowl = arc(0.26, 0.275, 0.22, 0.275, 40, 340);
    t['a'] = {G(0.55, {cat({bowl, L(0.5, 0.55), L(0.5, 0)})}),
              G(0.55, {cat({bowl, L(0.5, 0.55), L(0.5, 0.08), C(0.56, 0.0)})})};
    t['b'] = {G(0.5, {cat({L(0.05, 1.0), L(0.05, 0.05), C(0.25, 0.0), C(0.45, 0.15), C(0.45, 0.4),
                           C(0.28, 0.55), C(0.06, 0.4)})})};
    t['c'] = {G(0.48, {arc(0.25, 0.275, 0.22, 0.275, 40, 320)})};
    t['d'] = {G(0.55, {cat({bowl, L(0.49, 1.0), L(0.49, 0)})})};
    t['e'] = {G(0.5, {cat({L(0.05, 0.28), L(0.45, 0.3), C(0.4, 0.5), C(0.25, 0.55), C(0.07, 0.42),
                           C(0.05, 0.2), C(0.2, 0.0), C(0.45, 0.08)})})};
    t['f'] = {G(0.42,
                {cat({C(0.42, 0.95), C(0.3, 1.0), C(0.18, 0.86), L(0.18, 0)}),
                 cat({L(0.02, 0.52), L(0.38, 0.53)})},
                1)};
    t['g'] = {G(0.55, {cat({bowl, L(0.48, 0.55), L(0.48, -0.25), C(0.35, -0.4), C(0.12, -0.33)})})};
    t['h'] = {G(0.5, {cat({L(0.05, 1.0), L(0.05, 0), C(0.07, 0.35), C(0.25, 0.53), C(0.42, 0.45),
                           L(0.45, 0)})})};
    // The dot is the second stroke and, with marks_from 1, counts as a mark.
    t['i'] = {G(0.22, {cat({L(0.1, 0.55), L(0.1, 0)}), cat({L(0.1, 0.78), L(0.12, 0.81)})}, 1)};
    t['j'] = {G(0.32,
                {cat({L(0.25, 0.55), L(0.25, -0.25), C(0.15, -0.4), C(0.0, -0.3)}),
                 cat({L(0.25, 0.78), L(0.27, 0.81)})},
                1)};
    t['k'] = {G(
        0.48, {cat({L(0.05, 1.0), L(0.05, 0)}), cat({L(0.42, 0.55), L(0.07, 0.22), L(0.45, 0)})})};
    t['l'] = {G(0.22, {cat({L(0.1, 1.0), L(0.1, 0)})}),
              G(0.3, {cat({L(0.1, 1.0), L(0.1, 0.08), C(0.16, 0.0), C(0.25, 0.02)})})};
    t['m'] = {G(0.68, {cat({L(0.05, 0.55), L(0.05, 0), C(0.08, 0.38), C(0.2, 0.55), C(0.3, 0.4),
                            L(0.33, 0), C(0.36, 0.38), C(0.48, 0.55), C(0.6, 0.42), L(0.63, 0)})})};
    t['n'] = {G(0.5, {cat({L(0.05, 0.55), L(0.05, 0), C(0.08, 0.38), C(0.25, 0.55), C(0.42, 0.42),
                           L(0.45, 0)})})};
    t['o'] = {G(0.5, {arc(0.25, 0.275, 0.22, 0.275, 100, 465)})};
    t['p'] = {G(0.5, {cat({L(0.05, 0.55), L(0.05, -0.4)}),
                      cat({C(0.06, 0.4), C(0.25, 0.55), C(0.45, 0.4), C(0.45, 0.15), C(0.25, 0.0),
                           C(0.06, 0.08)})})};
    t['q'] = {G(0.55, {cat({bowl, L(0.48, 0.55), L(0.48, -0.4), C(0.56, -0.3)})})};
    t['r'] = {
        G(0.4, {cat({L(0.05, 0.55), L(0.05, 0), C(0.08, 0.35), C(0.2, 0.52), C(0.38, 0.52)})})};
    t['s'] = {G(0.42, {cat({C(0.38, 0.48), C(0.22, 0.55), C(0.06, 0.45), C(0.1, 0.3), C(0.3, 0.22),
                            C(0.4, 0.1), C(0.25, 0.0), C(0.03, 0.05)})})};
    t['t'] = {G(0.4,
                {cat({L(0.18, 0.9), L(0.18, 0.05), C(0.25, 0.0), C(0.35, 0.03)}),
                 cat({L(0.02, 0.55), L(0.36, 0.56)})},
                1)};
    t['u'] = {G(0.5, {cat({L(0.05, 0.55), L(0.05, 0.15), C(0.15, 0.0), C(0.35, 0.05), C(0.43, 0.25),
                           L(0.44, 0.55), L(0.44, 0)})})};
    t['v'] = {G(0.45, {cat({L(0.02, 0.55), L(0.22, 0), L(0.42, 0.55)})})};
    t['w'] = {G(0.62, {cat({L(0.02, 0.55), L(0.15, 0), L(0.3, 0.4), L(0.45, 0), L(0.58, 0.55)})})};
    t['x'] = {G(0.45, {cat({L(0.03, 0.55), L(0.42, 0)}), cat({L(0.42, 0.55), L(0.03, 0)})})};
    // A two-stroke straight form and a one-stroke form with a looped tail.
    t['y'] = {G(0.48, {cat({L(0.03, 0.55), L(0.24, 0.05)}), cat({L(0.45, 0.55), L(0.15, -0.4)})}),
              G(0.5, {cat({L(0.05, 0.55), L(0.05, 0.15), C(0.15, 0.0), C(0.35, 0.05), L(0.44, 0.55),
                           L(0.44, -0.25), C(0.3, -0.4), C(0.08, -0.32)})})};
    t['z'] = {G(0.48, {cat({L(0.03, 0.55), L(0.42, 0.55), L(0.03, 0), L(0.44, 0)})})};
    return t;
}

// Built on first use; initialising a function-local static is thread-safe in C++11 and later.
const GlyphTable& glyphs() {
    static const GlyphTable table = make_glyphs();
    return table;
}

// Its own random source, so that the ink is the same on every standard library.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed ^ 0x5bd1e995u) {}
    // The engine's numbers run from 1 to 2^31 - 2.
    double uniform() {
        // Maps each draw to [0, 1): the smallest draw gives 0 and the largest gives just under 1.
        return double(engine_() - std::minstd_rand::min()) /
               double(std::minstd_rand::max() - std::minstd_rand::min() + 1);
    }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    double normal(double sd) {
        // Sum of uniforms: light tails, unlike the other hand's Box-Muller draws.
        double sum = 0;
        for (int i = 0; i < 6; ++i) {
            sum += uniform();
        }
        // Six uniforms sum to a mean of 3 and a variance of 6/12 = 0.5, so (sum - 3) * sqrt(2) has
        // variance 1. No result is larger in size than about 4.24 sd.
        return sd * (sum - 3.0) * std::sqrt(2.0);
    }
    // Takes the draw modulo n, so n must be at least 1. write passes the size of a form list, and
    // every list in the table has at least one glyph.
    std::uint32_t below(std::uint32_t n) { return std::uint32_t(engine_() % n); }

private:
    std::minstd_rand engine_;
};

// Every field but tremor is a standard deviation for random.normal in write; tremor is used
// directly as an amplitude.
struct Amounts {
    double size_sd;      // the word's size
    double letter_scale; // each letter's width and height apart
    double letter_shear; // degrees
    double letter_turn;  // degrees
    double letter_rise;  // fraction of the capital height
    double slant_sd;     // degrees, around a lean of 6
    double tilt;         // degrees, the whole baseline
    double bend;         // baseline curve, fraction of the capital height
    double elastic;      // warp amplitude, fraction of the capital height
    double tremor;       // fraction of the capital height
    double spacing;      // fraction of the capital height
};

// Values grow from neat to sloppy. Sloppy, and any level without its own case, gets the set after
// the switch.
Amounts amounts_of(Neatness level) {
    switch (level) {
    case Neatness::neat:
        return {0.05, 0.04, 3.0, 1.5, 0.02, 4.0, 1.0, 0.04, 0.025, 0.004, 0.04};
    case Neatness::typical:
        return {0.09, 0.08, 6.0, 3.0, 0.04, 7.0, 2.5, 0.1, 0.05, 0.008, 0.08};
    case Neatness::sloppy:
        break;
    }
    return {0.14, 0.13, 10.0, 5.0, 0.07, 10.0, 4.0, 0.18, 0.085, 0.014, 0.12};
}

// One stroke after letter placement; mark lets dots and bars be set aside for the end.
struct Placed {
    std::vector<Point> line; // dense, ink units, y upwards
    bool mark = false;
};

// A dense polyline through the path: Catmull-Rom curves between the points, which a sharp
// point ends and starts again.
std::vector<Point> trace(const Path& path) {
    // Each pair of neighbouring points adds 8 points, so n points trace to 1 + 8(n - 1); a 3-point
    // path gives 17.
    std::vector<Point> out;
    if (path.empty()) {
        return out;
    }
    out.push_back(path.front());
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Point& p1 = path[i];
        const Point& p2 = path[i + 1];
        // A sharp p1 or p2 stands in for its own outer neighbour, so the curve does not bend
        // through the corner. Between two sharp points, the blend moves along the straight
        // segment, eased at both ends.
        const Point& p0 = (i == 0 || p1.sharp) ? p1 : path[i - 1];
        const Point& p3 = (i + 2 >= path.size() || p2.sharp) ? p2 : path[i + 2];
        constexpr int pieces = 8;
        for (int k = 1; k <= pieces; ++k) {
            const double t = double(k) / pieces;
            const double t2 = t * t;
            const double t3 = t2 * t;
            auto blend = [&](double a, double b, double c, double d) {
                // Uniform Catmull-Rom gives b at t = 0 and c at t = 1, so the curve passes through
                // every path point.
                return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                              (-a + 3 * b - 3 * c + d) * t3);
            };
            out.push_back({blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y), false});
        }
    }
    return out;
}

// A centre (x, y) in word coordinates, and the displacement it adds to points near that centre.
struct Bump {
    double x, y, dx, dy;
};

} // namespace

// True for a space or any character in the glyph table; write draws other characters with the
// hyphen's glyph.
bool SketchedHand::can_write(char c) {
    return c == ' ' || glyphs().count(c) > 0;
}

ink::Ink SketchedHand::write(std::string_view text, Neatness level, std::uint32_t seed,
                             std::int32_t left, std::int32_t baseline) const {
    const Amounts a = amounts_of(level);
    Random random(seed);
    const double degrees = std::numbers::pi / 180.0;

    // The writer: size, lean, forms, habits.
    const double size = random.uniform(480.0, 760.0) * (1.0 + random.normal(a.size_sd));
    // The lean centres on 6 degrees and is spread by the level's slant_sd.
    const double slant = (6.0 + random.normal(a.slant_sd)) * degrees;
    const double tilt = random.normal(a.tilt) * degrees;
    const double bend = random.normal(a.bend) * size;
    const double gap = random.uniform(0.08, 0.2) * size;
    // About half the writers join lower-case letters, and about 60 percent write dots and bars
    // after the word.
    const bool joins = random.uniform() < 0.5;
    const bool marks_last = random.uniform() < 0.6;
    const double pen_width = random.uniform(35.0, 75.0);
    // The form index chosen for each character on its first use.
    std::map<char, std::size_t> forms;

    std::vector<Placed> strokes;
    std::vector<Placed> marks;
    double pen_x = 0.0;
    bool joinable = false; // the last stroke ends a small letter the next one may join
    for (const char c : text) {
        if (c == ' ') {
            // A space advances 0.45 of the capital height plus the writer's usual gap.
            pen_x += 0.45 * size + gap;
            joinable = false;
            continue;
        }
        const auto found = glyphs().find(c);
        // Characters without a glyph use the hyphen's glyph, but their form is stored under their
        // own character.
        const std::vector<Glyph>& choices =
            found != glyphs().end() ? found->second : glyphs().at('-');
        // A writer keeps to one form of each character.
        auto form = forms.find(c);
        if (form == forms.end()) {
            // random.below runs only on a character's first use, so later repeats take no draw
            // from the stream.
            form = forms.emplace(c, random.below(std::uint32_t(choices.size()))).first;
        }
        const Glyph& glyph = choices[form->second];
        const double sx = size * (1.0 + random.normal(a.letter_scale));
        const double sy = size * (1.0 + random.normal(a.letter_scale));
        const double shear = std::tan(random.normal(a.letter_shear) * degrees);
        const double turn = random.normal(a.letter_turn) * degrees;
        const double rise = random.normal(a.letter_rise) * size;
        const double width = glyph.width * sx;
        // Scales the glyph point and shears it by its height. It then shifts the point so the
        // letter's horizontal centre sits at x 0 and 0.4 capital heights at y 0, and rotates it by
        // turn about that origin. Finally it moves the point back, over to pen_x and up by rise; y
        // still grows upward here.
        auto place = [&](const Point& p) {
            double x = p.x * sx + p.y * sy * shear - width / 2.0;
            double y = p.y * sy - 0.4 * size;
            const double tx = x * std::cos(turn) - y * std::sin(turn);
            const double ty = x * std::sin(turn) + y * std::cos(turn);
            return Point{pen_x + width / 2.0 + tx, ty + 0.4 * size + rise, false};
        };
        // Only lower-case letters join, or may be joined into.
        const bool small = std::islower(static_cast<unsigned char>(c)) != 0;
        for (std::size_t s = 0; s < glyph.strokes.size(); ++s) {
            Placed placed;
            for (const Point& p : trace(glyph.strokes[s])) {
                placed.line.push_back(place(p));
            }
            // Marks are set aside for the end only when this writer defers them; otherwise they go
            // in with the letter's other strokes.
            placed.mark = s >= glyph.marks_from;
            if (placed.mark && marks_last) {
                marks.push_back(std::move(placed));
                continue;
            }
            // Only a letter's first stroke joins, and only after a lower-case letter with strokes,
            // for a joining writer. A space or any other character resets joinable.
            if (s == 0 && joins && joinable && small && !strokes.empty()) {
                // The pen stays down from the last letter into this one.
                auto& previous = strokes.back().line;
                previous.insert(previous.end(), placed.line.begin(), placed.line.end());
                continue;
            }
            strokes.push_back(std::move(placed));
        }
        joinable = small && !glyph.strokes.empty();
        // After the loop, pen_x is the word's length plus one trailing gap and its jitter.
        pen_x += width + gap + random.normal(a.spacing) * size;
    }
    // Deferred marks follow all other strokes, in the order their letters were written.
    for (auto& mark : marks) {
        strokes.push_back(std::move(mark));
    }

    // An elastic warp over the whole word: smooth bumps of displacement, about half a capital
    // apart.
    const double reach = 0.5 * size;
    std::vector<Bump> bumps;
    // About two bumps per reach across the word, plus two. Example: pen_x 3000 and size 600 give a
    // reach of 300 and 2 + 10 * 2 = 22 bumps.
    const int count = 2 + int(std::ceil(std::max(pen_x, size) / reach)) * 2;
    for (int i = 0; i < count; ++i) {
        // Centres spread from a little before the word to a little after it, and from descender
        // depth to capital height.
        bumps.push_back({random.uniform(-0.2 * size, pen_x + 0.2 * size),
                         random.uniform(-0.4 * size, 1.0 * size), random.normal(a.elastic * size),
                         random.normal(a.elastic * size)});
    }
    auto warp = [&](Point p) {
        double dx = 0;
        double dy = 0;
        for (const Bump& b : bumps) {
            // Gaussian falloff: a point one reach from a centre gets exp(-0.5), about 0.61, of
            // that bump's displacement.
            const double d2 =
                ((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y)) / (2.0 * reach * reach);
            const double w = std::exp(-d2);
            dx += b.dx * w;
            dy += b.dy * w;
        }
        p.x += dx;
        p.y += dy;
        // The shear follows the warp; with y upward, higher points move right by y * tan(slant).
        p.x += p.y * std::tan(slant);
        // along runs from -0.5 at the word's start to 0.5 at pen_x, so the baseline curve adds
        // bend/4 at both ends and nothing in the middle.
        const double along = pen_x > 0 ? p.x / pen_x - 0.5 : 0.0;
        p.y += bend * along * along;
        // Rotates by tilt about the word's origin at its left end on the baseline.
        return Point{p.x * std::cos(tilt) - p.y * std::sin(tilt),
                     p.x * std::sin(tilt) + p.y * std::cos(tilt), false};
    };

    // The pen in time: 133 samples a second, slowing down at corners and the stroke's ends,
    // with a tremor of about 9 Hz.
    constexpr double sample_seconds = 1.0 / 133.0;
    // Example: typical neatness and a size of 600 give a tremor of 4.8 units.
    const double tremor = a.tremor * size;
    const double tremor_hz = random.uniform(7.5, 11.0);
    const double tremor_phase = random.uniform(0.0, 2.0 * std::numbers::pi);
    // fast is the longest step between samples, 5 to 9 percent of the capital height.
    const double fast = size * random.uniform(0.05, 0.09);
    // clock runs on across strokes, so the tremor phase stays continuous through pen lifts.
    double clock = 0.0;
    ink::Ink ink;
    for (const auto& stroke : strokes) {
        std::vector<Point> line;
        for (const Point& p : stroke.line) {
            line.push_back(warp(p));
        }
        if (line.empty()) {
            continue;
        }
        // How sharply the path turns at each point: 0 straight, 1 reversing.
        std::vector<double> turn(line.size(), 0.0);
        // turn is (1 - cos) / 2 of the angle between the incoming and outgoing pieces: 0 straight
        // on, 0.5 at a right angle, 1 for a reversal. End points and zero-length pieces stay at 0.
        for (std::size_t i = 1; i + 1 < line.size(); ++i) {
            const double ax = line[i].x - line[i - 1].x;
            const double ay = line[i].y - line[i - 1].y;
            const double bx = line[i + 1].x - line[i].x;
            const double by = line[i + 1].y - line[i].y;
            const double la = std::hypot(ax, ay);
            const double lb = std::hypot(bx, by);
            if (la > 0 && lb > 0) {
                turn[i] = std::clamp((1.0 - (ax * bx + ay * by) / (la * lb)) / 2.0, 0.0, 1.0);
            }
        }
        std::vector<ink::Packet> packets;
        // Drawn once per stroke and kept within 0.25 to 0.95.
        const double base_pressure = std::clamp(0.6 + random.normal(0.08), 0.25, 0.95);
        std::size_t segment = 0;
        double into = 0.0; // distance into the current segment
        std::size_t sample = 0;
        // Each pass emits the point `into` along the current segment, then advances. Once the last
        // point is reached it is emitted and the loop ends, so each stroke ends at its final
        // warped point.
        while (true) {
            const Point& p = line[segment];
            const Point& q = line[std::min(segment + 1, line.size() - 1)];
            // On the last point, t is 0 and q equals p, so the point itself is emitted.
            const double t = segment + 1 < line.size()
                                 ? into / std::max(1e-9, std::hypot(q.x - p.x, q.y - p.y))
                                 : 0.0;
            const double x = p.x + (q.x - p.x) * t;
            const double y = p.y + (q.y - p.y) * t;
            const double phase = 2.0 * std::numbers::pi * tremor_hz * clock + tremor_phase;
            // Pressure builds over the first three samples, at 0.6, 0.8 and then 1.0 of the base
            // pressure.
            const double ramp = std::min(1.0, (double(sample) + 1.0) / 3.0);
            const auto pressure = float(std::clamp(base_pressure * (0.4 + 0.6 * ramp), 0.05, 1.0));
            // Subtracting from baseline turns the upward y into ink coordinates that grow
            // downward.
            packets.push_back(
                {std::int32_t(std::lround(left + x + tremor * std::sin(phase) +
                                          random.normal(0.3 * tremor))),
                 std::int32_t(std::lround(baseline - (y + tremor * std::cos(1.3 * phase) +
                                                      random.normal(0.3 * tremor)))),
                 pressure, ink::raw_pressure(pressure, ink::default_pressure_metric)});
            if (segment + 1 >= line.size()) {
                break;
            }
            // Speed drops where the path turns and near both ends.
            const double ends = std::min(
                {1.0, 0.3 + double(segment) / 6.0, 0.3 + double(line.size() - 1 - segment) / 6.0});
            // ends is 0.3 at the first segment and climbs by 1/6 per segment from either end, up
            // to 1. A turn of 0.5 cuts the step to 0.625 of that. Example: a fast of 42 at segment
            // 0 on a right angle gives 42 * 0.3 * 0.625, about 7.9.
            double step = fast * ends * (1.0 - 0.75 * std::max(turn[segment], turn[segment + 1]));
            // The floor keeps the pen moving: a size of 600 gives at least 7.2 units per sample.
            step = std::max(step, 0.012 * size);
            into += step;
            // Carries leftover distance across segment ends, skipping zero-length segments.
            while (segment + 1 < line.size()) {
                const double length = std::hypot(line[segment + 1].x - line[segment].x,
                                                 line[segment + 1].y - line[segment].y);
                if (into <= length) {
                    break;
                }
                into -= length;
                ++segment;
            }
            // At the last point, into is reset so the next pass emits that point exactly.
            if (segment + 1 >= line.size()) {
                into = 0.0;
            }
            clock += sample_seconds;
            ++sample;
        }
        clock += random.uniform(0.08, 0.25); // the pen in the air
        ink::DrawingAttributes attributes;
        attributes.width = pen_width;
        attributes.height = pen_width;
        // Each stroke gets the writer's pen width in both directions.
        ink.strokes.push_back(ink::make_stroke(packets, attributes));
    }
    return ink;
}

} // namespace quillchart::recognition
