/*
 * Reads a handwritten line of numbers by matching each character against stored samples. The line
 * is first unslanted with the estimated slant. Its strokes are then joined into characters by a
 * union of overlapping or touching strokes, small marks are merged into their nearest neighbour,
 * and lone low marks are set aside as decimal points. Each character becomes a normalised
 * histogram of stroke direction by position. learn stores such histograms under known characters,
 * and classify and read score new ones against them. hershey_stroke_reader trains one shared
 * reader from synthetic ink.
 */
#include "ink/stroke_reader.h"

#include "ink/recognition_pipeline.h"
#include "ink/synthetic_ink.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace quillchart::recognition {

namespace {

// An inverted box: left and top start at +1e300 and right and bottom at -1e300, so the first point
// added sets every edge, and a box with no points has negative width. y grows downward, so top is
// the smallest y.
struct Box {
    double left = 1e300;
    double right = -1e300;
    double top = 1e300;
    double bottom = -1e300;

    void add(double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    void add(const Box& other) {
        add(other.left, other.top);
        add(other.right, other.bottom);
    }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    double extent() const { return std::max(width(), height()); }
};

Box box_of(const ink::Stroke& stroke) {
    Box box;
    for (const auto& p : stroke.packets) {
        box.add(p.x, p.y);
    }
    return box;
}

// Summed segment lengths of the polyline; 0 for a stroke of fewer than two packets.
double length_of(const ink::Stroke& stroke) {
    double length = 0.0;
    for (std::size_t i = 1; i < stroke.packets.size(); ++i) {
        length += std::hypot(double(stroke.packets[i].x - stroke.packets[i - 1].x),
                             double(stroke.packets[i].y - stroke.packets[i - 1].y));
    }
    return length;
}

// The height of a character on the line: the height of the line's points, leaving out the
// highest and lowest few.
double character_size(const ink::Ink& upright) {
    std::vector<double> ys;
    for (const auto& stroke : upright.strokes) {
        for (const auto& p : stroke.packets) {
            ys.push_back(double(p.y));
        }
    }
    if (ys.empty()) {
        return 1.0;
    }
    std::sort(ys.begin(), ys.end());
    // Picks the sorted value at the floor of share × (count − 1); with 101 points, at(0.97) is
    // ys[97] and at(0.03) is ys[3].
    const auto at = [&](double share) { return ys[std::size_t(share * double(ys.size() - 1))]; };
    // Never below 1, so a single point or a flat line still gives a positive size to scale
    // thresholds by.
    return std::max(1.0, at(0.97) - at(0.03));
}

// Whether a point of one stroke comes within `reach` of the other's ends, as where a pen lifted
// to add a flag or a bar to the same character.
bool touching(const ink::Stroke& a, const ink::Stroke& b, double reach) {
    // Compares only the two ends of one stroke with every point of the other, so a bar touching
    // the middle of a stem is still found from the bar's ends. front() and back() need both
    // strokes to be non-empty, which group_upright ensures by passing only drawn strokes.
    auto near_end = [&](const ink::Stroke& ends, const ink::Stroke& other) {
        for (const auto* end : {&ends.packets.front(), &ends.packets.back()}) {
            for (const auto& p : other.packets) {
                if (std::hypot(double(p.x - end->x), double(p.y - end->y)) < reach) {
                    return true;
                }
            }
        }
        return false;
    };
    return near_end(a, b) || near_end(b, a);
}

// The groups, boxes and dots vectors run in parallel, one entry per character, sorted left to
// right by box centre. size is the line's character height from character_size.
struct Grouping {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<Box> boxes; // per group
    std::vector<bool> dots; // per group: a decimal point
    double size = 0.0;
};

Grouping group_upright(const ink::Ink& upright) {
    Grouping out;
    out.size = character_size(upright);
    const double size = out.size;
    std::vector<std::size_t> drawn;
    std::vector<Box> boxes(upright.strokes.size());
    double line_top = 1e300;
    for (std::size_t i = 0; i < upright.strokes.size(); ++i) {
        if (!upright.strokes[i].packets.empty()) {
            drawn.push_back(i);
            boxes[i] = box_of(upright.strokes[i]);
        }
    }
    {
        // Each stroke's bottom minus one character height is a guess at the top of the line, and
        // the median guess is kept. For example, bottoms 1190, 1200 and 1210 with size 200 give
        // tops 990, 1000 and 1010, so line_top is 1000.
        std::vector<double> tops;
        for (const std::size_t i : drawn) {
            tops.push_back(boxes[i].bottom - size);
        }
        if (!tops.empty()) {
            std::nth_element(tops.begin(), tops.begin() + std::ptrdiff_t(tops.size() / 2),
                             tops.end());
            line_top = tops[tops.size() / 2];
        }
    }
    // A narrow stroke (a 1) still counts as wide as this when overlaps are measured.
    const double least_width = 0.15 * size;
    auto related = [&](std::size_t i, std::size_t j) {
        const Box& a = boxes[i];
        const Box& b = boxes[j];
        // Centres a box on its own centre with at least least_width of span. With size 200, a
        // 4-wide stem centred at 100 becomes [85, 115].
        auto widened = [&](const Box& box) {
            const double half = std::max(box.width(), least_width) / 2.0;
            const double centre = (box.left + box.right) / 2.0;
            return std::pair{centre - half, centre + half};
        };
        const auto [a_left, a_right] = widened(a);
        const auto [b_left, b_right] = widened(b);
        const double overlap = std::min(a_right, b_right) - std::max(a_left, b_left);
        // Related when the widened spans overlap by more than 45% of the narrower one. The stem
        // [85, 115] and a flag [90, 130] overlap by 25, which exceeds 0.45 × 30 = 13.5.
        if (overlap > 0.45 * std::min(a_right - a_left, b_right - b_left)) {
            return true;
        }
        // A small mark partly over a larger one: the rings of a %.
        const Box& small = a.extent() < b.extent() ? a : b;
        const Box& large = a.extent() < b.extent() ? b : a;
        if (small.extent() < 0.5 * size &&
            std::min(small.right, large.right) - std::max(small.left, large.left) >
                0.2 * small.width()) {
            return true;
        }
        // The largest separation along either axis; it is negative when the boxes overlap. The
        // costly point-by-point touching test runs only when the boxes come within reach.
        const double gap =
            std::max({a.left - b.right, b.left - a.right, a.top - b.bottom, b.top - a.bottom});
        const double reach = 0.05 * size;
        return gap < reach && touching(upright.strokes[i], upright.strokes[j], reach);
    };
    // A mark much smaller than a digit low on the line, touching nothing: a decimal point.
    std::vector<bool> dot(upright.strokes.size(), false);
    for (const std::size_t i : drawn) {
        const Box& box = boxes[i];
        // All four tests must hold. With size 200, the mark must be under 50 across, hold under
        // 120 of ink, and have its centre more than 120 below line_top (larger y), and it must
        // touch no other stroke.
        if (box.extent() < 0.25 * size && length_of(upright.strokes[i]) < 0.6 * size &&
            (box.top + box.bottom) / 2.0 > line_top + 0.6 * size) {
            const double reach = 0.05 * size;
            dot[i] = std::none_of(drawn.begin(), drawn.end(), [&](std::size_t j) {
                return j != i && touching(upright.strokes[i], upright.strokes[j], reach);
            });
        }
    }
    // Strokes that belong together, by union.
    std::vector<std::size_t> parent(upright.strokes.size());
    for (std::size_t i = 0; i < parent.size(); ++i) {
        parent[i] = i;
    }
    auto root = [&](std::size_t i) {
        while (parent[i] != i) {
            // Path halving: each step points i at its grandparent, keeping later lookups short.
            i = parent[i] = parent[parent[i]];
        }
        return i;
    };
    for (std::size_t a = 0; a < drawn.size(); ++a) {
        for (std::size_t b = a + 1; b < drawn.size(); ++b) {
            const std::size_t i = drawn[a];
            const std::size_t j = drawn[b];
            // Dots are never joined, so each one stays a cluster of its own.
            if (!dot[i] && !dot[j] && root(i) != root(j) && related(i, j)) {
                parent[root(i)] = root(j);
            }
        }
    }
    // Clusters appear in the order their first stroke is met in drawn order; cluster_of is indexed
    // by root stroke.
    std::vector<std::pair<Box, std::vector<std::size_t>>> clusters;
    std::vector<std::ptrdiff_t> cluster_of(upright.strokes.size(), -1);
    for (const std::size_t i : drawn) {
        const std::size_t r = root(i);
        if (cluster_of[r] < 0) {
            cluster_of[r] = std::ptrdiff_t(clusters.size());
            clusters.push_back({boxes[i], {}});
        }
        auto& cluster = clusters[std::size_t(cluster_of[r])];
        cluster.first.add(boxes[i]);
        cluster.second.push_back(i);
    }
    // A mark too small for a digit and too big for a point is part of the character nearest
    // to it (the lower ring of a %).
    auto is_dot_cluster = [&](const auto& cluster) {
        return cluster.second.size() == 1 && dot[cluster.second.front()];
    };
    // Each pass merges at most one small non-dot cluster into its nearest non-dot neighbour and
    // then rescans, because erase shifts the indices. Passes stop when nothing merges or only one
    // cluster is left.
    for (bool merged = true; merged && clusters.size() > 1;) {
        merged = false;
        for (std::size_t c = 0; c < clusters.size(); ++c) {
            if (is_dot_cluster(clusters[c]) || clusters[c].first.extent() >= 0.5 * size) {
                continue;
            }
            const Box& small = clusters[c].first;
            std::size_t nearest = c;
            double nearest_gap = 1e300;
            for (std::size_t o = 0; o < clusters.size(); ++o) {
                if (o == c || is_dot_cluster(clusters[o])) {
                    continue;
                }
                const Box& other = clusters[o].first;
                // Box distance as the sum of the horizontal and vertical separations, each 0 where
                // the boxes overlap on that axis.
                const double gap =
                    std::max({small.left - other.right, other.left - small.right, 0.0}) +
                    std::max({small.top - other.bottom, other.top - small.bottom, 0.0});
                if (gap < nearest_gap) {
                    nearest_gap = gap;
                    nearest = o;
                }
            }
            // No other non-dot cluster exists, so the small one stays as it is.
            if (nearest == c) {
                continue;
            }
            clusters[nearest].first.add(small);
            clusters[nearest].second.insert(clusters[nearest].second.end(),
                                            clusters[c].second.begin(), clusters[c].second.end());
            clusters.erase(clusters.begin() + std::ptrdiff_t(c));
            merged = true;
            break;
        }
    }
    // Comparing left + right compares twice the centre, which orders clusters by horizontal
    // centre.
    std::sort(clusters.begin(), clusters.end(), [](const auto& a, const auto& b) {
        return a.first.left + a.first.right < b.first.left + b.first.right;
    });
    for (auto& cluster : clusters) {
        out.dots.push_back(is_dot_cluster(cluster));
        out.groups.push_back(std::move(cluster.second));
        out.boxes.push_back(cluster.first);
    }
    return out;
}

// Every entry point below groups and measures this transformed ink, so learned and queried
// features come from the same geometry.
ink::Ink upright_of(const ink::Ink& line) {
    return remove_slant(line, estimate_slant(line));
}

// Where the group's strokes run in which direction: for each cell of the character's box
// (kept square, so a 1 stays thin) the length of stroke in each of four directions, spread
// softly over neighbouring cells and directions; and the character's size on the line.
StrokeReader::Features features_of(const ink::Ink& upright, const std::vector<std::size_t>& group,
                                   const Box& box, double size) {
    // The histogram is laid out as f[(row × cells + column) × directions + direction], and the
    // final element holds the size entry set at the end.
    constexpr std::size_t n = StrokeReader::cells;
    constexpr std::size_t d = StrokeReader::directions;
    StrokeReader::Features f{};
    // Both axes are divided by the same side, the larger extent, so a thin 1 keeps its narrow
    // shape instead of being stretched to fill the square.
    const double side = std::max(box.extent(), 1.0);
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    auto add = [&](double u, double v, double angle, double weight) {
        // Cell centres at (i + 0.5) / n.
        const double gu = std::clamp(u * double(n) - 0.5, 0.0, double(n - 1));
        const double gv = std::clamp(v * double(n) - 0.5, 0.0, double(n - 1));
        // The angle is expressed in units of π / directions. a0 and ai wrap modulo directions, so
        // an angle just below π blends into direction 0.
        const double ga = angle / (std::numbers::pi / double(d));
        const auto u0 = std::size_t(gu);
        const auto v0 = std::size_t(gv);
        const auto a0 = std::size_t(ga) % d;
        const double fu = gu - double(u0);
        const double fv = gv - double(v0);
        const double fa = ga - std::floor(ga);
        for (int du = 0; du < 2; ++du) {
            // At the last cell fu is 0, so the clamped second neighbour receives zero weight.
            const std::size_t ui = std::min(u0 + std::size_t(du), n - 1);
            const double wu = du ? fu : 1.0 - fu;
            for (int dv = 0; dv < 2; ++dv) {
                const std::size_t vi = std::min(v0 + std::size_t(dv), n - 1);
                const double wv = dv ? fv : 1.0 - fv;
                for (int da = 0; da < 2; ++da) {
                    const std::size_t ai = (a0 + std::size_t(da)) % d;
                    const double wa = da ? fa : 1.0 - fa;
                    f[(vi * n + ui) * d + ai] += float(weight * wu * wv * wa);
                }
            }
        }
    };
    for (const std::size_t s : group) {
        const auto& p = upright.strokes[s].packets;
        for (std::size_t i = 1; i < p.size(); ++i) {
            const double dx = double(p[i].x - p[i - 1].x);
            const double dy = double(p[i].y - p[i - 1].y);
            const double length = std::hypot(dx, dy);
            if (length <= 0.0) {
                continue;
            }
            double angle = std::atan2(dy, dx);
            // Folds the angle into [0, π), so a segment and its reverse count as the same
            // direction.
            if (angle < 0.0) {
                angle += std::numbers::pi;
            }
            if (angle >= std::numbers::pi) {
                angle -= std::numbers::pi;
            }
            // The segment midpoint is mapped into the unit square with the box centre at 0.5.
            const double mx = (double(p[i].x + p[i - 1].x) / 2.0 - cx) / side + 0.5;
            const double my = (double(p[i].y + p[i - 1].y) / 2.0 - cy) / side + 0.5;
            // Weighting by length / side makes the histogram independent of how large the
            // character was written.
            add(mx, my, angle, length / side);
        }
    }
    double norm = 0.0;
    // Unit length over all entries except the last, so the size entry keeps its own scale in
    // distances.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        norm += double(f[i]) * f[i];
    }
    norm = std::sqrt(norm);
    if (norm > 0.0) {
        for (std::size_t i = 0; i + 1 < f.size(); ++i) {
            f[i] = float(f[i] / norm);
        }
    }
    // 0.6 × the character's extent relative to the line size, capped at 2, so it lies between 0
    // and 1.2. An extent of 100 on a line of size 200 gives 0.3.
    f.back() = float(0.6 * std::min(box.extent() / std::max(size, 1.0), 2.0));
    return f;
}

// How sharply the likelihoods fall with distance from the nearest samples.
constexpr double temperature = 0.06;
// The likelihood that a group is no character at all (a stray mark).
constexpr double stray = 0.02;

} // namespace

// Stroke indices per character, left to right, from the same grouping that learn and read use.
std::vector<std::vector<std::size_t>> group_characters(const ink::Ink& line) {
    return group_upright(upright_of(line)).groups;
}

// The characters classify_features can report; only those with stored samples appear in its
// results.
const std::string& StrokeReader::alphabet() {
    static const std::string characters = "0123456789/.%";
    return characters;
}

// Adds nothing and returns false if the group count differs from the text length, or if any
// group's dot flag disagrees with a '.' at that position. "7/49.2%" needs seven groups with a dot
// only at index 4. Dots are not stored, because read answers them without samples.
bool StrokeReader::learn(const ink::Ink& line, const std::string& text) {
    const ink::Ink upright = upright_of(line);
    const Grouping grouping = group_upright(upright);
    if (grouping.groups.size() != text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (grouping.dots[i] != (text[i] == '.')) {
            return false;
        }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (grouping.dots[i]) {
            continue;
        }
        samples_.push_back(
            {text[i], features_of(upright, grouping.groups[i], grouping.boxes[i], grouping.size)});
    }
    return true;
}

std::vector<std::pair<char, double>>
StrokeReader::classify_features(const Features& features) const {
    // Per character code, the two smallest squared distances to its samples. The arrays are
    // indexed directly by character code, which assumes codes below 128.
    std::array<double, 128> best{};
    std::array<double, 128> second{};
    best.fill(1e300);
    second.fill(1e300);
    for (const auto& sample : samples_) {
        double distance = 0.0;
        for (std::size_t i = 0; i < features.size(); ++i) {
            const double diff = double(features[i]) - sample.features[i];
            distance += diff * diff;
        }
        auto& b = best[std::size_t(sample.character)];
        auto& s = second[std::size_t(sample.character)];
        if (distance < b) {
            s = b;
            b = distance;
        } else if (distance < s) {
            s = distance;
        }
    }
    std::vector<std::pair<char, double>> out;
    double nearest = 1e300;
    for (const char c : alphabet()) {
        const auto i = std::size_t(c);
        if (best[i] < 1e299) {
            // Scores a character by the mean of its two nearest samples, or by the nearest alone
            // when it has only one, so a single outlying sample counts for less.
            const double d = second[i] < 1e299 ? (best[i] + second[i]) / 2.0 : best[i];
            out.emplace_back(c, d);
            nearest = std::min(nearest, d);
        }
    }
    double total = 0.0;
    for (auto& [c, d] : out) {
        // A softmax taken relative to the nearest score. Scores 0.10 and 0.16 give weights 1 and
        // e^−1 ≈ 0.368, which normalise to about 0.731 and 0.269.
        d = std::exp(-(d - nearest) / temperature);
        total += d;
    }
    for (auto& [c, d] : out) {
        d /= total;
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::vector<std::pair<char, double>>
StrokeReader::classify(const ink::Ink& line, const std::vector<std::size_t>& group) const {
    // The whole line is grouped again to get the line size and to check whether this exact index
    // list, in the same order, is a dot group.
    const ink::Ink upright = upright_of(line);
    const Grouping grouping = group_upright(upright);
    for (std::size_t g = 0; g < grouping.groups.size(); ++g) {
        if (grouping.groups[g] == group && grouping.dots[g]) {
            return {{'.', 1.0}};
        }
    }
    Box box;
    for (const std::size_t s : group) {
        // at() throws std::out_of_range for an index outside the line's strokes.
        box.add(box_of(upright.strokes.at(s)));
    }
    return classify_features(features_of(upright, group, box, grouping.size));
}

// Returns no steps when nothing has been learned, when no groups are found, or when any group is
// wider than 1.3 character heights (260 for size 200).
CharacterSteps StrokeReader::read(const ink::Ink& line) const {
    CharacterSteps steps;
    if (samples_.empty()) {
        return steps;
    }
    const ink::Ink upright = upright_of(line);
    const Grouping grouping = group_upright(upright);
    if (grouping.groups.empty()) {
        return steps;
    }
    for (const auto& box : grouping.boxes) {
        // Characters joined by the pen: no way to place them.
        if (box.width() > 1.3 * grouping.size) {
            return steps;
        }
    }
    // The steps alternate: an empty-only step before the first group and after each group's choice
    // step.
    steps.add_step({{"", 1.0f}});
    for (std::size_t g = 0; g < grouping.groups.size(); ++g) {
        // Every group may be read as nothing, with likelihood 0.02, and the character choices
        // share the remaining 0.98.
        std::vector<std::pair<std::string, float>> choices{{"", float(stray)}};
        if (grouping.dots[g]) {
            choices.emplace_back(".", float(1.0 - stray));
        } else {
            for (const auto& [c, likelihood] : classify_features(
                     features_of(upright, grouping.groups[g], grouping.boxes[g], grouping.size))) {
                choices.emplace_back(std::string(1, c), float((1.0 - stray) * likelihood));
            }
        }
        steps.add_step(choices);
        steps.add_step({{"", 1.0f}});
    }
    return steps;
}

// The reader is built once, on first call, in a function-local static. It trains on 6 fonts × 3
// levels × 4 rounds × 4 texts, that is 288 lines with consecutive seeds from 11. Lines whose
// grouping does not match their text are skipped by learn.
std::shared_ptr<const StrokeReader> hershey_stroke_reader() {
    static const std::shared_ptr<const StrokeReader> reader =
        []() -> std::shared_ptr<const StrokeReader> {
        auto made = std::make_shared<StrokeReader>();
        try {
            const SyntheticHand hand;
            const std::vector<std::string> texts = {"0123456789", "5063/1.8%", "7/49.2%",
                                                    "38/10.46%"};
            const std::vector<std::pair<std::string, bool>> fonts = {
                {"futural", false}, {"rowmans", false}, {"futuram", false},
                {"cursive", true},  {"scripts", true},  {"scriptc", true}};
            std::uint32_t seed = 11;
            for (const auto& [font, joined] : fonts) {
                for (const Neatness level : {Neatness::neat, Neatness::typical, Neatness::sloppy}) {
                    WritingStyle style;
                    style.font = font;
                    style.joined = joined;
                    style.neatness = level;
                    for (int round = 0; round < 4; ++round) {
                        for (const auto& text : texts) {
                            made->learn(hand.write(text, style, seed++), text);
                        }
                    }
                }
            }
        } catch (const std::runtime_error&) {
            return nullptr;
        }
        if (made->samples() == 0) {
            return nullptr;
        }
        return made;
    }();
    return reader;
}

} // namespace quillchart::recognition
