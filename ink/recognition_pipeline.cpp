/*
 * Prepares handwritten ink for a recognition engine and tidies what the engine reads back. Slant
 * is measured from near-vertical stroke pieces and sheared away, and a page is grouped into lines
 * by the vertical extent of its strokes. Each line can then be drawn as a grey image, scaled from
 * ink units to pixels. Factoid names map to profiles that set the engine's character set and
 * dictionary use. After reading, clean_reading applies the profile's space removal and digit
 * repair, and is_well_formed checks the result against the profile's format. The functions are
 * free and keep no state between calls, apart from regexes compiled once.
 */
#include "ink/recognition_pipeline.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <regex>

namespace quillchart::recognition {

namespace {

// One measured piece of a stroke: its lean in radians, and the vertical distance it covers, which
// serves as its vote.
struct WeightedAngle {
    double angle;
    double weight;
};

// Sorts by angle and returns the first angle at which the running weight reaches half the total.
// Example: angles 0.1, 0.2 and 0.3 with weights 1, 1 and 4 give a total of 6; the running sum
// first reaches 3 at 0.3, so 0.3 is returned.
double weighted_median(std::vector<WeightedAngle> values) {
    std::sort(values.begin(), values.end(),
              [](const WeightedAngle& a, const WeightedAngle& b) { return a.angle < b.angle; });
    double total = 0.0;
    for (const auto& v : values) {
        total += v.weight;
    }
    double running = 0.0;
    for (const auto& v : values) {
        running += v.weight;
        if (running >= total / 2.0) {
            return v.angle;
        }
    }
    return 0.0;
}

// Walks each stroke from an anchor packet until the chord to the current packet is long enough,
// then makes the current packet the new anchor. Chords with no vertical travel, or leaning past 50
// degrees, still move the anchor on but are not recorded.
double measure_slant(const ink::Ink& ink) {
    const auto box = ink.bounds(ink::BoundsMode::points_only);
    if (!box) {
        return 0.0;
    }
    // Pieces shorter than this are mostly the pen's tremor.
    const double min_length = std::max<double>(20.0, double(box->height()) / 12.0);
    const double limit = 50.0 * 3.14159265358979 / 180.0;
    std::vector<WeightedAngle> angles;
    for (const auto& stroke : ink.strokes) {
        const auto& p = stroke.packets;
        std::size_t from = 0;
        for (std::size_t i = 1; i < p.size(); ++i) {
            const double dx = p[i].x - p[from].x;
            const double dy = p[i].y - p[from].y;
            const double length = std::hypot(dx, dy);
            if (length < min_length) {
                continue;
            }
            if (std::abs(dy) > 0.0) {
                // The result is 0 for a vertical chord. With y growing downward, as in the
                // rendered image, a chord whose upper end lies to the right is positive whichever
                // way it was drawn, because dx and dy flip sign together.
                const double angle = std::atan(dx / -dy);
                if (std::abs(angle) < limit) {
                    // Weighting by vertical travel lets long upright pieces count more than short
                    // or flat ones.
                    angles.push_back({angle, std::abs(dy)});
                }
            }
            from = i;
        }
    }
    return angles.empty() ? 0.0 : weighted_median(std::move(angles));
}

} // namespace

double estimate_slant(const ink::Ink& ink) {
    // Pieces leaning further than the cut-off are left out, which under-reads a strong lean;
    // a second look at the straightened ink finds the rest. Shears add up in their tangents.
    const double first = measure_slant(ink);
    // The second measurement runs on ink already sheared by the first, so it sees only what the
    // first pass left. Example: 0.3 rad then 0.1 rad give atan(0.309 + 0.100), about 0.389 rad.
    const double rest = measure_slant(remove_slant(ink, first));
    return std::atan(std::tan(first) + std::tan(rest));
}

// Returns a copy; ink without points, or a zero slant, comes back unchanged. Each x moves by its
// distance from the vertical centre times tan(slant), so points on the centre stay put. Example:
// at 0.1 rad, a point 500 units below the centre moves about 50 units right, and one 500 above
// moves about 50 left.
ink::Ink remove_slant(const ink::Ink& ink, double slant) {
    ink::Ink out = ink;
    const auto box = ink.bounds(ink::BoundsMode::points_only);
    if (!box || slant == 0.0) {
        return out;
    }
    const double centre = (double(box->top) + double(box->bottom)) / 2.0;
    const double shear = std::tan(slant);
    for (auto& stroke : out.strokes) {
        for (auto& packet : stroke.packets) {
            packet.x = std::int32_t(std::lround(packet.x + (packet.y - centre) * shear));
        }
    }
    return out;
}

// Works in four passes. Strokes sorted by vertical middle are chained into groups, and overlapping
// groups are merged until no pair qualifies. Groups much shorter than the tallest are folded into
// a neighbour, and finally groups are ordered by top and their strokes by left edge. Strokes
// without points are dropped, and each returned Ink holds copies of the strokes.
std::vector<ink::Ink> split_lines(const ink::Ink& ink) {
    // A stroke's index in the input and its box, kept as doubles for the overlap arithmetic.
    struct Item {
        std::size_t index;
        double top;
        double bottom;
        std::int32_t left;
        double middle() const { return (top + bottom) / 2.0; }
    };
    std::vector<Item> items;
    for (std::size_t i = 0; i < ink.strokes.size(); ++i) {
        if (const auto box = ink.strokes[i].bounds(ink::BoundsMode::points_only)) {
            items.push_back({i, double(box->top), double(box->bottom), box->left});
        }
    }
    std::vector<ink::Ink> lines;
    if (items.empty()) {
        return lines;
    }
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.middle() < b.middle(); });
    // A stroke belongs to the line above when at least half of it lies within that line's
    // height; a line below only reaches up into the one above with its ascenders.
    struct Group {
        std::vector<Item> items;
        double top;
        double bottom;
    };
    std::vector<Group> groups;
    for (const Item& item : items) {
        if (!groups.empty()) {
            Group& line = groups.back();
            const double overlap =
                std::min(line.bottom, item.bottom) - std::max(line.top, item.top);
            const double height = std::max(1.0, item.bottom - item.top);
            // Example: a line spanning 100 to 200 takes a stroke spanning 150 to 230, because the
            // overlap of 50 is at least half of 80. A stroke spanning 180 to 260 overlaps by only
            // 20 and its middle, 220, lies below 200, so it starts a new group.
            if (overlap >= 0.5 * height || (item.middle() <= line.bottom)) {
                line.items.push_back(item);
                line.top = std::min(line.top, item.top);
                line.bottom = std::max(line.bottom, item.bottom);
                continue;
            }
        }
        // Only the last group is compared, so a stroke either joins the line being built or starts
        // the next one.
        groups.push_back({{item}, item.top, item.bottom});
    }
    // Groups that share a good part of their height are one line: a descender or a tall
    // joined stroke can start a group of its own above.
    auto merge = [&](std::size_t into, std::size_t from) {
        Group& target = groups[into];
        target.items.insert(target.items.end(), groups[from].items.begin(),
                            groups[from].items.end());
        target.top = std::min(target.top, groups[from].top);
        target.bottom = std::max(target.bottom, groups[from].bottom);
        groups.erase(groups.begin() + std::ptrdiff_t(from));
    };
    // The scan restarts after every merge, because a merge grows one group and erases another's
    // index; it ends when a full pass finds no pair. Example: groups 100 to 200 and 190 to 300
    // overlap by 10, which is under a quarter of the smaller height of 100, so both stay.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < groups.size() && !merged; ++a) {
            for (std::size_t b = a + 1; b < groups.size() && !merged; ++b) {
                const double overlap = std::min(groups[a].bottom, groups[b].bottom) -
                                       std::max(groups[a].top, groups[b].top);
                const double smaller =
                    std::min(groups[a].bottom - groups[a].top, groups[b].bottom - groups[b].top);
                if (overlap > 0.0 && overlap >= 0.25 * smaller) {
                    merge(a, b);
                    merged = true;
                }
            }
        }
    }
    // Marks too short to be a line of their own (a dot, a dash, the bar of a T written apart)
    // join the nearest line.
    double tallest = 0.0;
    for (const auto& group : groups) {
        tallest = std::max(tallest, group.bottom - group.top);
    }
    // tallest is measured once, before this pass. A group under 40 percent of it merges into the
    // group before it by index, or into the next one when that is closer vertically; index 0
    // always goes to index 1. The scan restarts after each merge and stops at one group. Example:
    // with tallest 300, a group 100 high is under 120 and is folded in.
    for (std::size_t g = 0; g < groups.size() && groups.size() > 1;) {
        if (groups[g].bottom - groups[g].top >= 0.4 * tallest) {
            ++g;
            continue;
        }
        auto distance = [&](std::size_t other) {
            // Vertical gap between the two groups, or 0 when they overlap.
            return std::max(
                {0.0, groups[other].top - groups[g].bottom, groups[g].top - groups[other].bottom});
        };
        std::size_t target = g == 0 ? 1 : g - 1;
        if (g > 0 && g + 1 < groups.size() && distance(g + 1) < distance(g - 1)) {
            target = g + 1;
        }
        merge(target, g);
        g = 0;
    }
    // After the merges, index order need not follow height, so groups are sorted by top before
    // output.
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.top < b.top; });
    for (auto& group : groups) {
        std::sort(group.items.begin(), group.items.end(),
                  [](const Item& a, const Item& b) { return a.left < b.left; });
        ink::Ink line;
        for (const Item& item : group.items) {
            line.strokes.push_back(ink.strokes[item.index]);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Maps ink units to pixels at options.dpi, shifting the box's top-left corner to the margin.
QImage render_for_recognition(const ink::Ink& ink, const RenderOptions& options) {
    const auto box = ink.bounds(ink::BoundsMode::points_only);
    if (!box) {
        return {};
    }
    // Very large ink (a whole page written big) is drawn smaller rather than as a huge image.
    constexpr double max_side = 6000.0;
    double scale = options.dpi / ink::himetric_per_inch;
    const double longest = double(std::max(box->width(), box->height())) + 1.0;
    // Example: if the longest side at the dpi scale would come to 9000 pixels, the scale is cut by
    // a third so that this side draws at 6000.
    if (longest * scale > max_side) {
        scale = max_side / longest;
    }
    // The extra pixel keeps a point on the box's right or bottom edge inside the image after ceil.
    const int width = int(std::ceil(double(box->width()) * scale)) + 2 * options.margin + 1;
    const int height = int(std::ceil(double(box->height()) * scale)) + 2 * options.margin + 1;
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& stroke : ink.strokes) {
        if (stroke.packets.empty()) {
            continue;
        }
        // The pen never drops below min_pen_pixels, so fine pens and strong down-scaling still
        // give a readable line.
        const double pen =
            std::max(options.min_pen_pixels, stroke.attributes.width * scale * options.pen_scale);
        painter.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        auto point = [&](const ink::Packet& p) {
            return QPointF((p.x - box->left) * scale + options.margin,
                           (p.y - box->top) * scale + options.margin);
        };
        // A one-packet stroke draws as a dot, which the round cap widens to the pen's width.
        if (stroke.packets.size() == 1) {
            painter.drawPoint(point(stroke.packets.front()));
            continue;
        }
        QPainterPath path(point(stroke.packets.front()));
        for (std::size_t i = 1; i < stroke.packets.size(); ++i) {
            path.lineTo(point(stroke.packets[i]));
        }
        painter.drawPath(path);
    }
    // Painting is finished before the image is handed back.
    painter.end();
    return image;
}

namespace {

const std::string digits = "0123456789";
const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

// Matches the name without regard to case. Fields follow FactoidProfile's order: name, dictionary,
// whitelist, single character, remove spaces, repair digits, format. Example: "digit" gives no
// dictionary, digits only, spaces removed and letters repaired to digits. Names without a branch,
// "DEFAULT" among them, keep the struct's defaults under the name "DEFAULT".
FactoidProfile profile_for_factoid(std::string_view factoid) {
    std::string name(factoid);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    FactoidProfile p;
    p.factoid = name;
    // NONE differs from the defaults only in switching the dictionary off.
    if (name == "NONE") {
        p.dictionary = false;
    } else if (name == "DIGIT") {
        p = {name, false, digits, false, true, true, TextFormat::digits};
    } else if (name == "NUMBER") {
        p = {name, false, digits + ".,-+/", false, true, true, TextFormat::number};
    } else if (name == "PERCENT") {
        p = {name, false, digits + ".%", false, true, true, TextFormat::percent};
    } else if (name == "DATE") {
        p = {name, false, digits + "/-.", false, true, true, TextFormat::date};
    } else if (name == "TIME") {
        // TIME keeps spaces, so "10:30 pm" can still match the clock format.
        p = {name, false, digits + ":.APMapm ", false, false, true, TextFormat::time};
    } else if (name == "TELEPHONE") {
        p = {name, false, digits + "()-+. ", false, false, true, TextFormat::telephone};
    } else if (name == "POSTALCODE") {
        // Only capitals are allowed and digits are not repaired, so letters read as letters stay
        // letters.
        p = {name,
             false,
             digits + letters.substr(0, 26) + "- ",
             false,
             false,
             false,
             TextFormat::postal_code};
    } else if (name == "ONECHAR") {
        // An empty whitelist lets the engine read any character.
        p = {name, false, "", true, true, false, TextFormat::single_character};
    } else if (name == "UPPERCHAR") {
        p = {name, false, letters.substr(0, 26), true, true, false, TextFormat::single_character};
    } else if (name == "WORDLIST") {
        p = {name, false, letters + "-' ", false, false, false, TextFormat::word_list};
    } else {
        p.factoid = "DEFAULT";
    }
    return p;
}

// Each name here has a branch in profile_for_factoid, apart from the fallback DEFAULT.
std::vector<std::string> known_factoids() {
    return {"DEFAULT", "NONE",      "DIGIT",      "NUMBER",  "PERCENT",   "DATE",
            "TIME",    "TELEPHONE", "POSTALCODE", "ONECHAR", "UPPERCHAR", "WORDLIST"};
}

// Maps one character at a time, so the length never changes, and digits pass through. Example:
// "lO5" becomes "105", and "B.Z" becomes "8.2".
std::string repair_digits(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        switch (c) {
        case 'O':
        case 'o':
        case 'D':
        case 'Q':
            c = '0';
            break;
        case 'l':
        case 'I':
        case 'i':
        case '|':
        case '!':
            c = '1';
            break;
        case 'Z':
        case 'z':
            c = '2';
            break;
        case 'S':
        case 's':
            c = '5';
            break;
        case 'G':
        case 'b':
            c = '6';
            break;
        case 'T':
            c = '7';
            break;
        case 'B':
            c = '8';
            break;
        case 'g':
        case 'q':
            c = '9';
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {

// std::smatch needs a std::string to point into, so the text is copied into holder. parts stays
// valid only until the next call reassigns holder.
bool matches(std::string_view text, const std::regex& pattern, std::smatch& parts,
             std::string& holder) {
    holder.assign(text);
    return std::regex_match(holder, parts, pattern);
}

// Each order is checked against fixed ranges only. Example: 13 and 05 pass as day 13 and month 5,
// while 13 and 13 fail both ways.
bool valid_date(int first, int second, int year) {
    // Day and month may come either way round; the year has 2 or 4 digits.
    auto day_month = [](int day, int month) {
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    };
    return (day_month(first, second) || day_month(second, first)) && year >= 0;
}

} // namespace

bool is_well_formed(TextFormat format, std::string_view text) {
    // Each pattern is compiled once, on the first call.
    static const std::regex digits_only(R"(\d+)");
    // Accepts an optional sign, a decimal part with a point or a comma, and an optional fraction:
    // "-3,5" and "1/2" match, "1." does not.
    static const std::regex number(R"([+-]?\d+([.,]\d+)?(/\d+([.,]\d+)?)?)");
    static const std::regex percent(R"(\d+(\.\d+)?%?)");
    static const std::regex day_month_year(R"((\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4}))");
    static const std::regex year_month_day(R"((\d{4})[/.-](\d{1,2})[/.-](\d{1,2}))");
    static const std::regex clock(R"((\d{1,2})[:.](\d{2})( ?[AaPp][Mm])?)");
    static const std::regex zip(R"(\d{5}(-\d{4})?)");
    static const std::regex canadian(R"([A-Z]\d[A-Z] ?\d[A-Z]\d)");
    std::smatch parts;
    std::string holder;
    switch (format) {
    case TextFormat::free_text:
    case TextFormat::word_list:
        return !text.empty();
    case TextFormat::digits:
        return matches(text, digits_only, parts, holder);
    case TextFormat::number:
        return matches(text, number, parts, holder);
    case TextFormat::percent:
        return matches(text, percent, parts, holder);
    case TextFormat::date:
        if (matches(text, day_month_year, parts, holder)) {
            // Example: "05/13/24" matches this pattern and passes as month 5, day 13.
            return valid_date(std::stoi(parts[1]), std::stoi(parts[2]), std::stoi(parts[3]));
        }
        if (matches(text, year_month_day, parts, holder)) {
            const int month = std::stoi(parts[2]);
            const int day = std::stoi(parts[3]);
            return month >= 1 && month <= 12 && day >= 1 && day <= 31;
        }
        return false;
    case TextFormat::time:
        if (matches(text, clock, parts, holder)) {
            const int hour = std::stoi(parts[1]);
            const int minute = std::stoi(parts[2]);
            // With AM or PM the hour may run to 12, otherwise to 23, and 0 is allowed either way.
            // Example: "12:30 pm" and "23:59" pass, "13:00 pm" fails.
            const int last_hour = parts[3].matched ? 12 : 23;
            return hour <= last_hour && minute <= 59;
        }
        return false;
    case TextFormat::telephone: {
        // Only the number of digits matters, and other characters are ignored. Example: "(555)
        // 123-4567" has 10 digits and passes.
        const auto count = std::count_if(text.begin(), text.end(),
                                         [](unsigned char c) { return std::isdigit(c); });
        return count >= 7 && count <= 15;
    }
    case TextFormat::postal_code:
        // Either five digits with an optional four-digit extension, or capitals and digits
        // alternating as A1A 1A1, with an optional space.
        return matches(text, zip, parts, holder) || matches(text, canadian, parts, holder);
    case TextFormat::single_character:
        // Compares the char count of the view with one.
        return text.size() == 1;
    }
    // Reached only for values outside the enum's cases.
    return false;
}

// Whitespace other than a newline only sets a pending space. That space is written before the next
// visible character, unless the output is empty or ends in a newline. A newline first drops
// trailing spaces. Example: "  a \t b \n  c \n\n" becomes "a b\nc"; empty lines between text are
// kept.
std::string tidy_spaces(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (char c : text) {
        if (c == '\n') {
            while (!out.empty() && out.back() == ' ') {
                out.pop_back();
            }
            out += '\n';
            pending_space = false;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            pending_space = !out.empty() && out.back() != '\n';
        } else {
            if (pending_space) {
                out += ' ';
            }
            pending_space = false;
            out += c;
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// Order matters: spaces are tidied before any are removed, and removal comes before digit repair.
// For TIME, only the part before the first A or P letter is repaired. Example: "l2:3O pm" repairs
// "l2:3O " to "12:30 " and gives "12:30 pm".
std::string clean_reading(const FactoidProfile& profile, std::string_view text) {
    std::string out = tidy_spaces(text);
    if (profile.remove_spaces) {
        std::erase_if(out, [](char c) { return c == ' '; });
    }
    if (profile.repair_digits) {
        if (profile.format == TextFormat::time) {
            // The AM/PM letters stay letters.
            const auto marker = out.find_first_of("AaPp", 0);
            const std::string head = repair_digits(out.substr(0, marker));
            // Without a marker, the whole string has already been repaired.
            out = marker == std::string::npos ? head : head + out.substr(marker);
        } else {
            out = repair_digits(out);
        }
    }
    return out;
}

} // namespace quillchart::recognition
