/*
 * Reads and writes ink in ISF, a stream of tags and multi-byte numbers that decode_isf_file first
 * unwraps from its container. The Decoder walks the top-level tags in order. It keeps the latest
 * tables of GUIDs, drawing attributes, stroke descriptors, metrics and transforms, together with a
 * current index into each, and decodes every stroke against the entries those indices select,
 * charging what it allocates to a budget tied to the input size. The Encoder works the other way:
 * it serialises each stroke's attributes, descriptor and metrics into deduplicated blocks and
 * picks the cheapest stored transform for its points. It then writes the tables before the
 * strokes, adding an index tag only where the selection changes.
 */
#include "ink/isf_codec.h"

#include "ink/isf_bits.h"
#include "ink/isf_compression.h"
#include "ink/isf_container.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <string>

namespace quillchart::ink {

using namespace isf_detail;

namespace {

namespace tag {
constexpr std::uint64_t ink_space_rect = 0;
constexpr std::uint64_t guid_table = 1;
constexpr std::uint64_t drawing_attributes_table = 2;
constexpr std::uint64_t drawing_attributes_block = 3;
constexpr std::uint64_t stroke_descriptor_table = 4;
constexpr std::uint64_t stroke_descriptor_block = 5;
constexpr std::uint64_t buttons = 6;
constexpr std::uint64_t no_x = 7;
constexpr std::uint64_t no_y = 8;
constexpr std::uint64_t drawing_attributes_index = 9;
constexpr std::uint64_t stroke = 10;
constexpr std::uint64_t stroke_property_list = 11;
constexpr std::uint64_t point_property = 12;
constexpr std::uint64_t stroke_descriptor_index = 13;
constexpr std::uint64_t compression_header = 14;
constexpr std::uint64_t transform_table = 15;
constexpr std::uint64_t transform = 16;
constexpr std::uint64_t transform_isotropic_scale = 17;
constexpr std::uint64_t transform_anisotropic_scale = 18;
constexpr std::uint64_t transform_rotate = 19;
constexpr std::uint64_t transform_translate = 20;
constexpr std::uint64_t transform_scale_and_translate = 21;
constexpr std::uint64_t transform_quad = 22;
constexpr std::uint64_t transform_index = 23;
constexpr std::uint64_t metric_table = 24;
constexpr std::uint64_t metric_block = 25;
constexpr std::uint64_t metric_index = 26;
constexpr std::uint64_t mantissa = 27;
constexpr std::uint64_t persistent_format = 28;
constexpr std::uint64_t himetric_size = 29;
constexpr std::uint64_t stroke_ids = 30;
constexpr std::uint64_t extended_transform_table = 31;
// Tags from first_known up to first_reserved name built-in properties by index, as first_known
// plus the index. Tags from first_custom name GUID-table entries in order.
constexpr std::uint64_t first_known = 50;
constexpr std::uint64_t first_reserved = 88;
constexpr std::uint64_t first_custom = 100;
} // namespace tag

// Built-in property indices the drawing attributes use.
namespace attribute {
// Indices into the built-in properties, turned into tags by known_tag. Inside drawing attributes
// these are read as multi-byte numbers rather than as bare fixed-size bytes.
constexpr int color = 18;
constexpr int width = 19;
constexpr int height = 20;
constexpr int tip = 21;
constexpr int flags = 22;
constexpr int transparency = 30;
constexpr int curve_fitting_error = 31;
} // namespace attribute

// For example, known_tag(attribute::color) is 50 + 18 = 68.
constexpr std::uint64_t known_tag(int index) {
    return tag::first_known + static_cast<std::uint64_t>(index);
}

// Bytes a built-in property takes when stored bare; 0 = stored with a size like custom ones.
constexpr std::array<std::uint8_t, known_property::count> fixed_sizes{
    4, 4, 4, 4, 8, 4, 2, 2,  2,  4,  4, 4, 4, 4, 2, 2, 2, 2, 4,
    4, 4, 1, 4, 4, 0, 0, 20, 12, 16, 2, 1, 4, 0, 4, 4, 4, 4, 4};

bool is_property_tag(std::uint64_t t) {
    // Tags 88 to 99 are neither built-in nor custom. At the top level they end up as unknown tags,
    // and inside drawing attributes they are skipped by their size.
    return (t >= tag::first_known && t < tag::first_reserved) || t >= tag::first_custom;
}

// Pen sizes are stored as a whole number plus thousandths.
struct SplitSize {
    std::uint64_t whole;
    std::int16_t thousandths;
};

// Rounds to the nearest whole number, so the thousandths can be negative: 12.7 splits into 13 and
// -300, and 12.345 into 12 and 345. A NaN becomes 0, and values are clamped to the int32 range.
SplitSize split_size(double size) {
    const double bounded = std::isnan(size) ? 0.0 : std::clamp(size, 0.0, 2147483647.0);
    const double whole = std::round(bounded);
    return {static_cast<std::uint64_t>(whole),
            static_cast<std::int16_t>(std::round((bounded - whole) * 1000.0))};
}

// 13 with -300 joins back to 12.7.
double join_size(std::uint64_t whole, std::int16_t thousandths) {
    return static_cast<double>(whole) + thousandths / 1000.0;
}

// Sizes read from a file are brought to the form the writer produces, so that what we
// write reads back as the same value.
double canonical_size(double size) {
    // Rounds to the thousandth a file can hold, so 12.3456 becomes 12.346.
    const SplitSize split = split_size(size);
    return join_size(split.whole, split.thousandths);
}

// What readers take for a pen size the drawing attributes leave out. A ball tip given only a
// width is round.
constexpr double missing_pen_size = 25.0;

// A ball tip with no height takes its width, so a 40-wide ball is 40 high. Any other tip falls
// back to 25.
double default_height(const DrawingAttributes& da) {
    return da.tip == PenTip::ball ? da.width : missing_pen_size;
}

// The defaults, with both axes and no other tags, are what a stroke uses when the stream has no
// descriptor at all.
struct Descriptor {
    bool has_x = true;
    bool has_y = true;
    std::vector<std::uint64_t> packet_tags;
    std::vector<std::uint64_t> button_tags;
    std::vector<std::uint64_t> property_tags;
};

using Transform = PointTransform;

// Exact comparisons: a transform that is only close to the identity still goes through floating
// point in apply.
bool is_identity(const Transform& m) {
    return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}

struct InkPoint {
    std::int32_t x;
    std::int32_t y;
    bool operator==(const InkPoint&) const = default;
};

// Where a stored (u, v) lands in ink space; the reader and the writer's checks share it.
InkPoint apply(const Transform& m, std::int64_t u, std::int64_t v) {
    // The identity skips floating point, so stored integers come back exactly. Otherwise x = m11·u
    // + m21·v + dx and y = m12·u + m22·v + dy, each passed through to_ink_units.
    if (is_identity(m)) {
        return {static_cast<std::int32_t>(u), static_cast<std::int32_t>(v)};
    }
    const auto du = static_cast<double>(u);
    const auto dv = static_cast<double>(v);
    return {to_ink_units(m.m11 * du + m.m21 * dv + m.dx),
            to_ink_units(m.m12 * du + m.m22 * dv + m.dy)};
}

// single reads and writes float32 fields. extended uses float64 and serves the extended transform
// table.
enum class Precision { single, extended };

struct MetricEntry {
    std::uint64_t tag;
    Metric metric;
};
using MetricBlock = std::vector<MetricEntry>;

// A table that was never given, with index 0, yields the fallback. So a stream with no descriptor
// table uses the default descriptor, while index 3 into a two-entry table throws.
template <typename T>
const T& table_entry(const std::vector<T>& table, std::uint64_t index, const T& fallback,
                     const char* what) {
    if (table.empty() && index == 0) {
        return fallback;
    }
    if (index >= table.size()) {
        throw IsfError(std::string("The ") + what + " index " + std::to_string(index) +
                       " is out of range.");
    }
    return table[index];
}

class Decoder {
public:
    // The budget is 64 bytes per input byte plus 16 MiB. A 1000-byte input may therefore allocate
    // 64,000 + 16,777,216 bytes in strokes and properties.
    explicit Decoder(std::size_t input_size)
        : budget_(64 * static_cast<std::uint64_t>(input_size) + (16u << 20)) {}

    // Each top-level value is consumed entirely by read_top_level, which either interprets it or
    // keeps it by its size. The next read therefore always starts at a tag.
    Ink decode(ByteReader reader) {
        while (!reader.at_end()) {
            read_top_level(reader.mbuint(), reader);
        }
        // The id list numbers the strokes in the order they come.
        for (std::size_t i = 0; i < stroke_ids_.size() && i < ink_.strokes.size(); ++i) {
            // Ids beyond the last stroke are ignored, and strokes beyond the last id keep whatever
            // id they had, which is none.
            ink_.strokes[i].id = stroke_ids_[i];
        }
        return std::move(ink_);
    }

private:
    // Every case only updates the decoder's state. Tables and indices stay in force for all the
    // strokes that follow until a later tag replaces them.
    void read_top_level(std::uint64_t t, ByteReader& r) {
        switch (t) {
        // Four signed numbers, each clamped to int32: left, top, right, bottom.
        case tag::ink_space_rect: {
            std::int32_t sides[4];
            for (std::int32_t& side : sides) {
                side = saturated(r.mbsint());
            }
            ink_.ink_space_rect = Rect{sides[0], sides[1], sides[2], sides[3]};
            return;
        }
        case tag::persistent_format:
        case tag::himetric_size:
        case tag::stroke_ids:
            // The value is read through a sub-reader of its declared size, so a malformed fact
            // cannot shift where the next tag is read.
            read_fact(t, r.sub(r.mbuint()));
            return;
        case tag::guid_table:
            read_guid_table(r.sub(r.mbuint()));
            return;
        case tag::drawing_attributes_table:
            // A table or a single block replaces the whole previous table. The current index is
            // not reset, so it must still fit the new table when the next stroke reads it.
            attributes_ = read_table<DrawingAttributes>(
                r.sub(r.mbuint()), [this](ByteReader b) { return read_attributes(b); });
            return;
        case tag::drawing_attributes_block:
            attributes_ = {read_attributes(r.sub(r.mbuint()))};
            return;
        case tag::stroke_descriptor_table:
            descriptors_ = read_table<Descriptor>(
                r.sub(r.mbuint()), [this](ByteReader b) { return read_descriptor(b); });
            return;
        case tag::stroke_descriptor_block:
            descriptors_ = {read_descriptor(r.sub(r.mbuint()))};
            return;
        case tag::metric_table:
            metrics_ = read_table<MetricBlock>(
                r.sub(r.mbuint()), [this](ByteReader b) { return read_metric_block(b); });
            return;
        case tag::metric_block:
            metrics_ = {read_metric_block(r.sub(r.mbuint()))};
            return;
        case tag::transform_table:
            transforms_ = read_transform_table(r.sub(r.mbuint()), Precision::single);
            return;
        case tag::transform:
        case tag::transform_isotropic_scale:
        case tag::transform_anisotropic_scale:
        case tag::transform_rotate:
        case tag::transform_translate:
        case tag::transform_scale_and_translate:
            // These tags carry no size, because their layout follows from the tag itself. The
            // single transform becomes the entire table.
            transforms_ = {read_transform(t, r, Precision::single)};
            return;
        case tag::extended_transform_table: {
            // Double-precision versions of the transforms read so far.
            auto precise = read_transform_table(r.sub(r.mbuint()), Precision::extended);
            // Entry i replaces transform i and extra entries are appended. This refines the
            // single-precision table only when it comes after that table, since a later table tag
            // would replace it again.
            for (std::size_t i = 0; i < precise.size(); ++i) {
                precise[i].double_precision = true;
                if (i < transforms_.size()) {
                    transforms_[i] = precise[i];
                } else {
                    transforms_.push_back(precise[i]);
                }
            }
            return;
        }
        case tag::drawing_attributes_index:
            // Index tags select an entry for every following stroke until another index tag of the
            // same kind arrives. The encoder relies on this and writes only the changes.
            attributes_index_ = r.mbuint();
            return;
        case tag::stroke_descriptor_index:
            descriptor_index_ = r.mbuint();
            return;
        case tag::transform_index:
            transform_index_ = r.mbuint();
            return;
        case tag::metric_index:
            metric_index_ = r.mbuint();
            return;
        case tag::stroke:
            read_stroke(r.sub(r.mbuint()));
            return;
        default:
            // Property tags become ink-wide properties. Any other tag is kept raw with its bytes
            // so that it can be written back. Both are charged to the budget.
            if (is_property_tag(t)) {
                ink_.properties.push_back(read_tagged_property(t, r));
                charge(ink_.properties.back().data.size());
            } else {
                ink_.unknown_tags.push_back(read_unknown_tag(t, r));
                charge(ink_.unknown_tags.back().data.size());
            }
        }
    }

    // The format code, the size and the stroke ids. One that does not parse is dropped, as
    // by readers that pass over these tags: the strokes are good without it.
    void read_fact(std::uint64_t t, ByteReader value) {
        try {
            if (t == tag::persistent_format) {
                ink_.persistent_format = value.mbuint();
            } else if (t == tag::himetric_size) {
                const std::int64_t width = value.mbsint();
                ink_.himetric_size = std::array<std::int64_t, 2>{width, value.mbsint()};
            } else {
                // Each id takes at least one bit, so 4 bytes left allow at most 32 ids. A larger
                // count is dropped before anything is allocated.
                const std::uint64_t count = value.mbuint();
                if (count > value.remaining() * 8) {
                    return; // more ids than the data can hold
                }
                // Charged before decoding, so the budget refuses an oversized list before the
                // vector is built.
                charge(count * sizeof(std::int32_t));
                stroke_ids_ = count == 0
                                  ? std::vector<std::int32_t>{}
                                  : decode_packet_array(value, static_cast<std::size_t>(count));
            }
        } catch (const IsfError&) {
        }
    }

    static UnknownTag read_unknown_tag(std::uint64_t t, ByteReader& r) {
        // An unknown tag is always followed by a multi-byte size and then that many bytes.
        const auto data = r.bytes(r.mbuint());
        return {t, {data.begin(), data.end()}};
    }

    static std::int32_t saturated(std::int64_t value) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    }

    // Each entry carries its own size, and read_block gets a reader bounded to it. Entries of 3
    // and 5 bytes are stored as 3, the 3 bytes, 5, the 5 bytes.
    template <typename T, typename ReadBlock>
    std::vector<T> read_table(ByteReader table, ReadBlock read_block) {
        std::vector<T> entries;
        while (!table.at_end()) {
            entries.push_back(read_block(table.sub(table.mbuint())));
        }
        return entries;
    }

    void read_guid_table(ByteReader r) {
        // A new table replaces the old one, so custom tags read afterwards refer to it. A trailing
        // piece shorter than 16 bytes is ignored.
        guids_.clear();
        while (r.remaining() >= 16) {
            Guid guid;
            const auto raw = r.bytes(16);
            std::copy(raw.begin(), raw.end(), guid.bytes.begin());
            guids_.push_back(guid);
        }
    }

    // Tag 68 gives built-in index 18. Tag 102 gives guids_[2] when the table has at least three
    // entries, and otherwise it throws.
    PropertyId property_id(std::uint64_t t) const {
        if (t >= tag::first_known && t < tag::first_reserved) {
            return PropertyId::known(static_cast<int>(t - tag::first_known));
        }
        if (t >= tag::first_custom && t - tag::first_custom < guids_.size()) {
            return PropertyId::custom(guids_[t - tag::first_custom]);
        }
        throw IsfError("The property tag " + std::to_string(t) + " has no GUID.");
    }

    Property read_tagged_property(std::uint64_t t, ByteReader& r) const {
        Property property{property_id(t), {}};
        const int index = property.id.known_index;
        // Built-ins with a fixed size are stored bare, with no length. Custom properties, which
        // have a negative known_index, and unsized built-ins carry a length and go through
        // decode_property_data.
        if (index >= 0 && fixed_sizes[index] > 0) {
            const auto raw = r.bytes(fixed_sizes[index]);
            property.data.assign(raw.begin(), raw.end());
        } else {
            property.data = decode_property_data(r, r.mbuint());
        }
        return property;
    }

    // Tags may come in any order. A mantissa counts only directly after a width or a height,
    // because every other tag clears last_size.
    DrawingAttributes read_attributes(ByteReader r) const {
        DrawingAttributes da;
        std::optional<double> width;
        std::optional<double> height;
        std::optional<double>* last_size = nullptr;
        while (!r.at_end()) {
            const std::uint64_t t = r.mbuint();
            if (t == tag::mantissa) {
                const auto data = decode_property_data(r, r.mbuint());
                // The first two bytes are signed thousandths added to the whole size, so a stored
                // 13 followed by -300 gives 12.7. A shorter mantissa is ignored.
                if (last_size && data.size() >= 2) {
                    const auto fraction = static_cast<std::int16_t>(data[0] | data[1] << 8);
                    **last_size += fraction / 1000.0;
                }
                last_size = nullptr;
                continue;
            }
            last_size = nullptr;
            if (t == known_tag(known_property::raster_operation)) {
                da.raster_operation = static_cast<RasterOperation>(r.le32());
                continue;
            }
            if (t == known_tag(attribute::width) || t == known_tag(attribute::height)) {
                auto& size = t == known_tag(attribute::width) ? width : height;
                // The whole part is capped at the int32 maximum, as split_size does when writing.
                size = static_cast<double>(std::min<std::uint64_t>(r.mbuint(), 2147483647));
                last_size = &size;
                continue;
            }
            if (read_numeric_attribute(t, r, da)) {
                continue;
            }
            // Other property tags are kept in unknown so they can be written back. Non-property
            // tags are skipped by their size.
            if (is_property_tag(t)) {
                da.unknown.push_back(read_tagged_property(t, r));
            } else {
                r.bytes(r.mbuint());
            }
        }
        // Defaults are applied after the loop, so a tip tag that comes after the sizes still
        // decides the default height. Both sizes are canonicalised so that a rewrite gives the
        // same values.
        da.width = canonical_size(width.value_or(missing_pen_size));
        da.height = canonical_size(height.value_or(default_height(da)));
        return da;
    }

    // Returns false for indices it does not read as numbers, and read_attributes then reads those
    // as tagged properties.
    static bool read_numeric_attribute(std::uint64_t t, ByteReader& r, DrawingAttributes& da) {
        if (t < tag::first_known || t >= tag::first_reserved) {
            return false;
        }
        const int index = static_cast<int>(t - tag::first_known);
        switch (index) {
        case attribute::flags: {
            const auto flags = static_cast<std::uint32_t>(r.mbuint());
            // The two named flags become booleans. All other bits are kept in other_flags so that
            // attribute_block can put them back.
            da.fit_to_curve = flags & DrawingAttributes::flag_fit_to_curve;
            da.ignore_pressure = flags & DrawingAttributes::flag_ignore_pressure;
            da.other_flags = flags & ~(DrawingAttributes::flag_fit_to_curve |
                                       DrawingAttributes::flag_ignore_pressure);
            return true;
        }
        case attribute::color: {
            const std::uint64_t bgr = r.mbuint();
            // The writer packs red in the low byte, green next and blue in the third, and the
            // bytes are unpacked in that order.
            da.color = {static_cast<std::uint8_t>(bgr), static_cast<std::uint8_t>(bgr >> 8),
                        static_cast<std::uint8_t>(bgr >> 16)};
            return true;
        }
        case attribute::transparency:
            // Clamped so that large values become 255 instead of wrapping.
            da.transparency = static_cast<std::uint8_t>(std::min<std::uint64_t>(r.mbuint(), 255));
            return true;
        case attribute::tip:
            da.tip = static_cast<PenTip>(static_cast<std::uint32_t>(r.mbuint()));
            return true;
        case attribute::curve_fitting_error:
            da.curve_fitting_error = static_cast<std::uint32_t>(r.mbuint());
            return true;
        case known_property::pen_style: {
            // Kept, but as a number: here it is not stored bare like elsewhere.
            const std::uint64_t value = r.mbuint();
            Property style{PropertyId::known(index), {}};
            // Stored as eight little-endian bytes. attribute_block folds them back into a single
            // number.
            for (int b = 0; b < 8; ++b) {
                style.data.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
            }
            da.unknown.push_back(std::move(style));
            return true;
        }
        default:
            return false;
        }
    }

    // The layout is: optional no_x and no_y first, then packet property tags, then at most one
    // buttons list, then after stroke_property_list the per-stroke property tags.
    Descriptor read_descriptor(ByteReader r) const {
        Descriptor d;
        enum class Section { packets, buttons, properties } section = Section::packets;
        bool at_start = true;
        while (!r.at_end()) {
            const std::uint64_t t = r.mbuint();
            // "No X" and "no Y" may only open the descriptor.
            if (at_start && t == tag::no_x && d.has_x && d.has_y) {
                d.has_x = false;
                continue;
            }
            if (at_start && t == tag::no_y && d.has_y) {
                d.has_y = false;
                continue;
            }
            at_start = false;
            if (t == tag::buttons && section == Section::packets) {
                const std::uint64_t count = r.mbuint();
                // Each button tag takes at least one byte, so a count above the bytes left is
                // refused before the loop.
                if (count > r.remaining()) {
                    throw IsfError("The stroke descriptor lists more buttons than it holds.");
                }
                for (std::uint64_t i = 0; i < count; ++i) {
                    d.button_tags.push_back(checked_property_tag(r.mbuint()));
                }
                // After the buttons only the property list may follow. A packet tag or a second
                // buttons tag there throws.
                section = Section::buttons;
            } else if (t == tag::stroke_property_list && section != Section::properties) {
                section = Section::properties;
            } else if (section == Section::properties) {
                d.property_tags.push_back(checked_property_tag(t));
            } else if (section == Section::packets) {
                d.packet_tags.push_back(checked_property_tag(t));
            } else {
                throw IsfError("Unexpected tag " + std::to_string(t) + " in a stroke descriptor.");
            }
        }
        return d;
    }

    // Tags are checked against the GUID table read so far, so a descriptor naming custom
    // properties must come after that table.
    std::uint64_t checked_property_tag(std::uint64_t t) const {
        property_id(t); // throws for tags that name no property
        return t;
    }

    // Entries have no size prefix: each one is a transform tag followed by its numbers.
    std::vector<Transform> read_transform_table(ByteReader r, Precision precision) const {
        std::vector<Transform> transforms;
        while (!r.at_end()) {
            transforms.push_back(read_transform(r.mbuint(), r, precision));
        }
        return transforms;
    }

    static Transform read_transform(std::uint64_t t, ByteReader& r, Precision precision) {
        const auto number = [&] {
            return precision == Precision::single ? double{r.float32()} : r.float64();
        };
        // Fields a tag leaves out keep Transform's defaults, the identity's values. A pure scale
        // therefore keeps m12, m21, dx and dy at zero.
        Transform m;
        switch (t) {
        case tag::transform:
            m.m11 = number();
            m.m12 = number();
            m.m21 = number();
            m.m22 = number();
            m.dx = number();
            m.dy = number();
            break;
        case tag::transform_isotropic_scale:
            m.m11 = m.m22 = number();
            break;
        case tag::transform_anisotropic_scale:
            m.m11 = number();
            m.m22 = number();
            break;
        case tag::transform_rotate: {
            // Hundredths of a degree, taken modulo 36000. 9000 gives 90°, where m12 is 1 and m21
            // is -1, so x = -v and y = u.
            const double radians =
                static_cast<double>(r.mbuint() % 36000) / 100.0 * std::numbers::pi / 180.0;
            m.m11 = m.m22 = std::cos(radians);
            m.m12 = std::sin(radians);
            m.m21 = -m.m12;
            break;
        }
        case tag::transform_translate:
            m.dx = number();
            m.dy = number();
            break;
        case tag::transform_scale_and_translate:
            m.m11 = number();
            m.m22 = number();
            m.dx = number();
            m.dy = number();
            break;
        default:
            throw IsfError("Unknown transform tag " + std::to_string(t) + ".");
        }
        return m;
    }

    MetricBlock read_metric_block(ByteReader r) const {
        MetricBlock block;
        while (!r.at_end()) {
            const std::uint64_t t = checked_property_tag(r.mbuint());
            ByteReader fields = r.sub(r.mbuint());
            // A pressure entry starts from default_pressure_metric and others from Metric{}, so
            // fields the entry leaves out keep those values.
            Metric m = t == known_tag(known_property::normal_pressure) ? default_pressure_metric
                                                                       : Metric{};
            // An entry may stop after any field; the rest keep their defaults.
            if (!fields.at_end()) {
                m.minimum = static_cast<std::int32_t>(fields.mbsint());
            }
            if (!fields.at_end()) {
                m.maximum = static_cast<std::int32_t>(fields.mbsint());
            }
            if (!fields.at_end()) {
                m.unit = static_cast<std::uint32_t>(fields.mbuint());
            }
            // The resolution is read only when a whole float32 remains.
            if (fields.remaining() >= 4) {
                m.resolution = fields.float32();
            }
            block.push_back({t, m});
        }
        return block;
    }

    // The body is read in a fixed order: point count, X and Y arrays, packet properties in
    // descriptor order, button bits, descriptor properties, then any tagged extras. Stroke_body
    // writes the same order.
    void read_stroke(ByteReader r) {
        // Fallbacks for a stroke whose stream gave no table of that kind.
        static const Descriptor no_descriptor;
        static const DrawingAttributes default_attributes;
        static const Transform identity;
        static const MetricBlock no_metrics;
        const Descriptor& d =
            table_entry(descriptors_, descriptor_index_, no_descriptor, "stroke descriptor");
        const MetricBlock& metrics = table_entry(metrics_, metric_index_, no_metrics, "metric");
        const Transform& transform =
            table_entry(transforms_, transform_index_, identity, "transform");

        const std::uint64_t count = r.mbuint();
        // Every packet value takes at least a bit, so the data bounds the count.
        if (count > r.remaining() * 8) {
            throw IsfError("A stroke claims " + std::to_string(count) +
                           " points, more than its data can hold.");
        }
        const auto n = static_cast<std::size_t>(count);
        Stroke stroke;
        stroke.attributes =
            table_entry(attributes_, attributes_index_, default_attributes, "drawing attributes");
        // Charged before the arrays are allocated, so the budget stops a huge count early.
        charge(n * sizeof(Packet) + attribute_bytes(stroke.attributes));

        // An axis the descriptor leaves out stays all zero.
        std::vector<std::int32_t> xs(n, 0);
        std::vector<std::int32_t> ys(n, 0);
        if (n > 0) {
            if (d.has_x) {
                xs = decode_packet_array(r, n);
            }
            if (d.has_y) {
                ys = decode_packet_array(r, n);
            }
        }
        stroke.packets.resize(n);
        bool have_pressure = false;
        for (const std::uint64_t t : d.packet_tags) {
            std::vector<std::int32_t> values(n, 0);
            if (n > 0) {
                values = decode_packet_array(r, n);
            }
            charge(n * sizeof(std::int32_t));
            const std::optional<Metric> metric = find_metric(metrics, t);
            // Only the first pressure tag fills the packets' raw and normalised pressure. Any
            // later pressure tag is kept as an ordinary channel.
            if (t == known_tag(known_property::normal_pressure) && !have_pressure) {
                have_pressure = true;
                stroke.pressure_metric = metric.value_or(default_pressure_metric);
                for (std::size_t i = 0; i < n; ++i) {
                    stroke.packets[i].raw_pressure = values[i];
                    stroke.packets[i].pressure =
                        normalised_pressure(values[i], *stroke.pressure_metric);
                }
            } else {
                stroke.channels.push_back(
                    {property_id(t), ChannelKind::packet_property, std::move(values), metric});
            }
        }
        if (!d.button_tags.empty()) {
            read_buttons(r, d, n, metrics, stroke);
        }
        // Descriptor properties carry no tag here, only a size, and they arrive in descriptor
        // order.
        for (const std::uint64_t t : d.property_tags) {
            stroke.properties.push_back({property_id(t), decode_property_data(r, r.mbuint())});
            charge(stroke.properties.back().data.size());
        }
        // Whatever remains must be tagged. Property tags become stroke properties, and everything
        // else is kept raw.
        while (!r.at_end()) {
            const std::uint64_t t = r.mbuint();
            if (is_property_tag(t)) {
                stroke.properties.push_back(read_tagged_property(t, r));
                charge(stroke.properties.back().data.size());
            } else {
                stroke.unknown_tags.push_back(read_unknown_tag(t, r)); // point properties, ...
                charge(stroke.unknown_tags.back().data.size());
            }
        }
        // The transform is applied last, after every array has been read.
        for (std::size_t i = 0; i < n; ++i) {
            const InkPoint p = apply(transform, xs[i], ys[i]);
            stroke.packets[i].x = p.x;
            stroke.packets[i].y = p.y;
        }
        stroke.x_metric = find_metric(metrics, known_tag(known_property::x));
        stroke.y_metric = find_metric(metrics, known_tag(known_property::y));
        // The stored transform is kept only when the stream had transforms. Strokes from a stream
        // without them have no transform of their own, and the encoder then starts from the
        // identity.
        if (!transforms_.empty()) {
            stroke.storage.transform = transform;
        }
        ink_.strokes.push_back(std::move(stroke));
    }

    void read_buttons(ByteReader& r, const Descriptor& d, std::size_t n, const MetricBlock& metrics,
                      Stroke& stroke) {
        const std::size_t buttons = d.button_tags.size();
        const std::uint64_t bit_count = static_cast<std::uint64_t>(n) * buttons;
        // The bits are packet-major: every button of packet 0, then of packet 1. Five packets with
        // three buttons take 15 bits, read from 2 bytes.
        BitReader bits(r.bytes((bit_count + 7) / 8));
        charge(bit_count * sizeof(std::int32_t));
        const std::size_t first = stroke.channels.size();
        for (const std::uint64_t t : d.button_tags) {
            PacketChannel channel{property_id(t), ChannelKind::button, {}, find_metric(metrics, t)};
            channel.values.reserve(n);
            stroke.channels.push_back(std::move(channel));
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t b = 0; b < buttons; ++b) {
                stroke.channels[first + b].values.push_back(bits.bit() ? 1 : 0);
            }
        }
    }

    // The first entry with the tag wins.
    static std::optional<Metric> find_metric(const MetricBlock& block, std::uint64_t t) {
        for (const MetricEntry& entry : block) {
            if (entry.tag == t) {
                return entry.metric;
            }
        }
        return std::nullopt;
    }

    // An estimate of the copy each stroke makes of its attributes, so that many strokes sharing
    // one large block still count against the budget.
    static std::uint64_t attribute_bytes(const DrawingAttributes& da) {
        std::uint64_t bytes = sizeof(DrawingAttributes);
        for (const Property& p : da.unknown) {
            bytes += sizeof(Property) + p.data.size();
        }
        return bytes;
    }

    // Strokes copy their drawing attributes, so a small stream could ask for far more memory
    // than its size suggests; a budget proportional to the input stops that.
    void charge(std::uint64_t bytes) {
        // Once spent, the budget stays spent for the whole decode, so many small allocations add
        // up to the same limit as one large one.
        if (bytes > budget_) {
            throw IsfError("The ink needs more memory than its size justifies.");
        }
        budget_ -= bytes;
    }

    std::uint64_t budget_;
    std::vector<Guid> guids_;
    std::vector<DrawingAttributes> attributes_;
    std::vector<Descriptor> descriptors_;
    std::vector<Transform> transforms_;
    std::vector<MetricBlock> metrics_;
    std::vector<std::int32_t> stroke_ids_;
    // All indices start at 0, as the encoder assumes when it leaves out index tags that would
    // select entry 0.
    std::uint64_t attributes_index_ = 0;
    std::uint64_t descriptor_index_ = 0;
    std::uint64_t transform_index_ = 0;
    std::uint64_t metric_index_ = 0;
    Ink ink_;
};

// Assigns tags to properties; custom ones get GUID-table entries in order of first use.
class TagTable {
public:
    // The first new GUID gets tag 100 and the next gets 101. A GUID seen again reuses its tag.
    std::uint64_t tag_for(const PropertyId& id) {
        if (id.is_known()) {
            if (id.known_index >= known_property::count) {
                throw IsfError("Unknown built-in property " + std::to_string(id.known_index) + ".");
            }
            return known_tag(id.known_index);
        }
        const auto found = std::find(guids_.begin(), guids_.end(), id.guid);
        const auto index = static_cast<std::uint64_t>(found - guids_.begin());
        if (found == guids_.end()) {
            guids_.push_back(id.guid);
        }
        return tag::first_custom + index;
    }
    const std::vector<Guid>& guids() const { return guids_; }

private:
    std::vector<Guid> guids_;
};

// Numbers each distinct block (serialised bytes) in order of first use.
class BlockTable {
public:
    std::uint64_t index_of(const std::vector<std::uint8_t>& block) {
        // Blocks are compared by their bytes, so strokes with identical attributes share one
        // index.
        const auto [it, inserted] = index_.try_emplace(block, blocks_.size());
        if (inserted) {
            blocks_.push_back(block);
        }
        return it->second;
    }
    const std::vector<std::vector<std::uint8_t>>& blocks() const { return blocks_; }

    // One block is written under its block tag, several as a table.
    void write(ByteWriter& out, std::uint64_t table_tag, std::uint64_t block_tag) const {
        // A single block goes out under block_tag with its bytes as they are. Blocks of 3 and 5
        // bytes go out under table_tag as 3, the block, 5, the block, with 10 as the body size.
        ByteWriter body;
        if (blocks_.size() == 1) {
            body.append(blocks_[0]);
        } else {
            for (const auto& block : blocks_) {
                body.mbuint(block.size());
                body.append(block);
            }
        }
        out.mbuint(blocks_.size() == 1 ? block_tag : table_tag);
        out.mbuint(body.bytes().size());
        out.append(body.bytes());
    }

private:
    std::map<std::vector<std::uint8_t>, std::uint64_t> index_;
    std::vector<std::vector<std::uint8_t>> blocks_;
};

// Ink that was captured on a coarser grid than HIMETRIC (1/96-inch pixels, or a file saved
// with a scale transform) keeps every coordinate at round(u * step) for whole u. Writing u
// with the step as a scale transform then saves several bits per value. The step is found
// from the data and only used when every value comes back exactly as the reader computes it.
std::int32_t scaled(float step, std::int64_t u) {
    return to_ink_units(static_cast<double>(step) * static_cast<double>(u));
}

std::int64_t grid_index(float step, std::int32_t value) {
    // llround rounds halves away from zero, so 25 with a step of 10 gives 3.
    return std::llround(value / static_cast<double>(step));
}

bool reproduces(float step, std::span<const std::int32_t> values) {
    // With step 10, the value 25 maps to index 3 and back to 30, so the step is refused.
    return std::all_of(values.begin(), values.end(),
                       [step](std::int32_t v) { return scaled(step, grid_index(step, v)) == v; });
}

// For example, the distinct values 0, 10, 20 … 70 have a smallest gap of 10, which puts the step
// between 9 and 11. The distance 20 must be two steps, which narrows the range to 9.5–10.5, and 30
// narrows it to about 9.67–10.33. Further distances and the magnitudes tighten it until a float
// near 10 reproduces every value.
std::optional<float> find_grid(std::vector<std::int32_t> values) {
    constexpr std::size_t enough_values = 8;
    // Distinct values on a grid of three or more differ by at least two; most ink written in
    // HIMETRIC shows that it is not on one within a few points, before any sorting.
    for (std::size_t i = 1; i < values.size(); ++i) {
        const std::int64_t step = std::int64_t{values[i]} - values[i - 1];
        if (step == 1 || step == -1 || step == 2 || step == -2) {
            return std::nullopt;
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    // Fewer than eight distinct values give too little to pin the step down.
    if (values.size() < enough_values) {
        return std::nullopt;
    }
    std::int64_t smallest_gap = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 1; i < values.size(); ++i) {
        smallest_gap =
            std::min<std::int64_t>(smallest_gap, std::int64_t{values[i]} - values[i - 1]);
    }
    // A smallest gap below 3 leaves no room for a grid coarser than HIMETRIC.
    if (smallest_gap < 3) {
        return std::nullopt;
    }
    // Neighbouring grid lines are one step apart, give or take the rounding of each.
    double low = static_cast<double>(smallest_gap) - 1.0;
    double high = static_cast<double>(smallest_gap) + 1.0;
    // The step count k for a distance is accepted only when the current range allows exactly one
    // count. The range is then intersected with (distance ± slack) / k. A false return with low <=
    // high just stops the narrowing; with low > high it rejects the grid below.
    const auto narrow = [&](double distance, double slack) {
        const double fewest = std::ceil((distance - slack) / high);
        const double most = std::floor((distance + slack) / low);
        if (fewest != most || fewest < 1) {
            return false; // the step count is not yet pinned down
        }
        low = std::max(low, (distance - slack) / fewest);
        high = std::min(high, (distance + slack) / fewest);
        return low <= high;
    };
    // Distances from the smallest value, shortest first, pin the step down ever closer;
    // each is a whole number of steps, off by at most one from the two roundings.
    for (std::size_t i = 1; i < values.size(); ++i) {
        // A slack of 1 allows for the rounding at both ends of a distance.
        if (!narrow(static_cast<double>(std::int64_t{values[i]} - values[0]), 1.0)) {
            break;
        }
    }
    // Then the values themselves, each a rounded whole number of steps from zero.
    std::vector<double> magnitudes;
    for (const std::int32_t v : values) {
        if (v != 0) {
            magnitudes.push_back(std::abs(static_cast<double>(v)));
        }
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    for (const double m : magnitudes) {
        // A value measured from zero has only one rounding, hence a slack of 0.5.
        if (!narrow(m, 0.5)) {
            break;
        }
    }
    if (low > high) {
        return std::nullopt;
    }
    // The float nearest the middle may miss by an ulp or so; try its neighbours too.
    const float middle = static_cast<float>((low + high) / 2);
    float up = middle;
    float down = middle;
    for (int i = 0; i < 8; ++i) {
        if (reproduces(up, values)) {
            return up;
        }
        if (reproduces(down, values)) {
            return down;
        }
        up = std::nextafter(up, std::numeric_limits<float>::max());
        // down moves toward zero, and up moves away from it.
        down = std::nextafter(down, 0.0f);
    }
    return std::nullopt;
}

struct StoredValues {
    std::vector<std::int32_t> u;
    std::vector<std::int32_t> v;
};

// The stored (u, v) that the transform takes to each point, or nothing when some point has
// none. A transform that shrinks may take several (u, v) to one point; any of them will do.
std::optional<StoredValues> stored_values(const Transform& m, const std::vector<Packet>& packets) {
    StoredValues stored;
    stored.u.reserve(packets.size());
    stored.v.reserve(packets.size());
    if (is_identity(m)) {
        for (const Packet& p : packets) {
            stored.u.push_back(p.x);
            stored.v.push_back(p.y);
        }
        return stored;
    }
    // The 2×2 inverse. A zero or non-finite determinant has no inverse, so this candidate is
    // dropped.
    const double determinant = m.m11 * m.m22 - m.m21 * m.m12;
    if (!std::isfinite(determinant) || determinant == 0) {
        return std::nullopt;
    }
    constexpr double limit = std::numeric_limits<std::int32_t>::max();
    for (const Packet& p : packets) {
        const double x = p.x - m.dx;
        const double y = p.y - m.dy;
        const double u = (m.m22 * x - m.m21 * y) / determinant;
        const double v = (m.m11 * y - m.m12 * x) / determinant;
        // Written with negation so that NaN and infinities also fail the test.
        if (!(std::abs(u) < limit) || !(std::abs(v) < limit)) {
            return std::nullopt;
        }
        // The nearest whole numbers, or a neighbour when rounding went the other way.
        const auto land = [&] {
            // Tries the rounded (u, v) first and then its eight neighbours. The first one that
            // apply maps exactly back to the point is kept.
            for (const std::int64_t du : {0, -1, 1}) {
                for (const std::int64_t dv : {0, -1, 1}) {
                    const std::int64_t su = std::llround(u) + du;
                    const std::int64_t sv = std::llround(v) + dv;
                    if (apply(m, su, sv) == InkPoint{p.x, p.y}) {
                        stored.u.push_back(static_cast<std::int32_t>(su));
                        stored.v.push_back(static_cast<std::int32_t>(sv));
                        return true;
                    }
                }
            }
            return false;
        };
        if (!land()) {
            return std::nullopt;
        }
    }
    return stored;
}

// 0.5 survives the round trip through float and is exact. 0.1 does not, so that transform needs
// the double table.
bool single_precision_holds(const Transform& m) {
    const auto exact = [](double value) {
        return static_cast<double>(static_cast<float>(value)) == value;
    };
    return exact(m.m11) && exact(m.m12) && exact(m.m21) && exact(m.m22) && exact(m.dx) &&
           exact(m.dy);
}

bool needs_double_precision(const Transform& m) {
    return m.double_precision || !single_precision_holds(m);
}

// The shortest tag that holds the transform. A pure translation is written with its scale,
// because readers disagree on what the translation tag leaves on the diagonal.
void write_transform(ByteWriter& w, const Transform& m, Precision precision) {
    const auto number = [&](double value) {
        if (precision == Precision::single) {
            w.float32(static_cast<float>(value));
        } else {
            w.float64(value);
        }
    };
    // Any rotation or shear needs the full six numbers. A translation is written with its scales.
    // Equal scales need one number and unequal ones two, so a scale of 2 on both axes is one
    // float.
    if (m.m12 != 0 || m.m21 != 0) {
        w.mbuint(tag::transform);
        for (const double value : {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy}) {
            number(value);
        }
    } else if (m.dx != 0 || m.dy != 0) {
        w.mbuint(tag::transform_scale_and_translate);
        for (const double value : {m.m11, m.m22, m.dx, m.dy}) {
            number(value);
        }
    } else if (m.m11 == m.m22) {
        w.mbuint(tag::transform_isotropic_scale);
        number(m.m11);
    } else {
        w.mbuint(tag::transform_anisotropic_scale);
        number(m.m11);
        number(m.m22);
    }
}

// A tag with its size in bytes, then the bytes.
void write_sized(ByteWriter& out, std::uint64_t t, std::span<const std::uint8_t> data) {
    out.mbuint(t);
    out.mbuint(data.size());
    out.append(data);
}

// Tags kept as unknown go back as they came; one the reader would take for something else
// there is refused.
void write_unknown_tags(ByteWriter& out, std::span<const UnknownTag> tags,
                        bool (*interpreted)(std::uint64_t)) {
    for (const UnknownTag& unknown : tags) {
        // The predicate decides which tags the reader would interpret at this position. Such a tag
        // cannot be written back as raw data.
        if (interpreted(unknown.tag)) {
            throw IsfError("The tag " + std::to_string(unknown.tag) +
                           " cannot be kept as an unknown tag.");
        }
        write_sized(out, unknown.tag, unknown.data);
    }
}

// Top-level tags the reader interprets itself; an unknown tag kept in an ink may not be one.
// Below 32 the format defines them all; these few mean something only inside a descriptor,
// a stroke or drawing attributes, or are passed over.
bool is_interpreted_top_level(std::uint64_t t) {
    constexpr std::uint64_t passed_over[] = {tag::buttons,        tag::no_x,
                                             tag::no_y,           tag::stroke_property_list,
                                             tag::point_property, tag::compression_header,
                                             tag::transform_quad, tag::mantissa};
    if (is_property_tag(t)) {
        return true;
    }
    // For example, no_x (7) may be kept as unknown. stroke (10) may not, nor may property tags.
    // Tags 32 to 49 and 88 to 99 may be kept.
    return t <= tag::extended_transform_table &&
           std::find(std::begin(passed_over), std::end(passed_over), t) == std::end(passed_over);
}

class Encoder {
public:
    explicit Encoder(Compression compression) : compression_(compression) {}

    // Everything that registers custom GUIDs with tags_, which means the blocks and the global
    // properties, is serialised before any output. The GUID table comes first in the stream and
    // must already be complete. The rest then follows the order the reader needs: facts, GUIDs,
    // the shared tables, transforms, global properties, unknown tags, stroke ids, and finally the
    // strokes with their index tags.
    std::vector<std::uint8_t> encode(const Ink& ink) {
        // A stroke without points is left out: readers refuse a whole file for one.
        std::vector<const Stroke*> strokes;
        for (const Stroke& stroke : ink.strokes) {
            // Channel lengths are checked on every stroke, including empty ones that are not
            // written.
            check_channels(stroke);
            if (!stroke.packets.empty()) {
                strokes.push_back(&stroke);
            }
        }
        // Must run before store_points, which offers grid_ as a candidate.
        find_grid_of(strokes);

        struct WrittenStroke {
            std::uint64_t attributes, descriptor, metrics, transform;
            std::vector<std::uint8_t> body;
        };
        std::vector<WrittenStroke> written;
        written.reserve(strokes.size());
        for (const Stroke* stroke : strokes) {
            StoredPoints points = store_points(*stroke);
            written.push_back({attributes_.index_of(attribute_block(stroke->attributes)),
                               descriptors_.index_of(descriptor_block(*stroke)),
                               metrics_.index_of(metric_block(*stroke)),
                               transform_index(points.transform),
                               stroke_body(*stroke, points.arrays)});
        }
        ByteWriter globals;
        for (const Property& p : ink.properties) {
            write_tagged_property(globals, p);
        }

        ByteWriter out;
        write_ink_facts(out, ink);
        if (!tags_.guids().empty()) {
            out.mbuint(tag::guid_table);
            // GUIDs go out back to back with no per-entry size, 16 bytes each.
            out.mbuint(tags_.guids().size() * 16);
            for (const Guid& g : tags_.guids()) {
                out.append(g.bytes);
            }
        }
        if (!strokes.empty()) {
            // Always written when there are strokes, even if the only block is empty.
            attributes_.write(out, tag::drawing_attributes_table, tag::drawing_attributes_block);
        }
        // A single empty descriptor or metric block is left out. The reader then falls back at
        // index 0 to the same empty entry.
        if (!only_empty(descriptors_)) {
            descriptors_.write(out, tag::stroke_descriptor_table, tag::stroke_descriptor_block);
        }
        if (!only_empty(metrics_)) {
            metrics_.write(out, tag::metric_table, tag::metric_block);
        }
        write_transforms(out);
        out.append(globals.bytes());
        write_unknown_tags(out, ink.unknown_tags, is_interpreted_top_level);
        write_stroke_ids(out, strokes);

        // These track the reader's current indices, which start at 0.
        std::uint64_t attributes = 0, descriptor = 0, metrics = 0, transform = 0;
        for (const WrittenStroke& stroke : written) {
            write_index(out, tag::drawing_attributes_index, attributes, stroke.attributes);
            write_index(out, tag::stroke_descriptor_index, descriptor, stroke.descriptor);
            write_index(out, tag::metric_index, metrics, stroke.metrics);
            write_index(out, tag::transform_index, transform, stroke.transform);
            out.mbuint(tag::stroke);
            out.mbuint(stroke.body.size());
            out.append(stroke.body);
        }
        return std::move(out.bytes());
    }

private:
    static void write_ink_facts(ByteWriter& out, const Ink& ink) {
        if (ink.persistent_format) {
            ByteWriter value;
            value.mbuint(*ink.persistent_format);
            write_sized(out, tag::persistent_format, value.bytes());
        }
        if (ink.himetric_size) {
            ByteWriter value;
            value.mbsint((*ink.himetric_size)[0]);
            value.mbsint((*ink.himetric_size)[1]);
            write_sized(out, tag::himetric_size, value.bytes());
        }
        // The optional's value is tested and dereferenced through the reference, so no copy is
        // made.
        if (const auto& rect = ink.ink_space_rect) {
            out.mbuint(tag::ink_space_rect);
            for (const std::int32_t side : {rect->left, rect->top, rect->right, rect->bottom}) {
                out.mbsint(side);
            }
        }
    }

    // Ids go out when the ink came with them; a stroke added since gets the next free one.
    void write_stroke_ids(ByteWriter& out, const std::vector<const Stroke*>& strokes) const {
        // Ids are counted over the written strokes only, matching the reader, which numbers
        // strokes in stream order.
        const bool numbered = std::any_of(strokes.begin(), strokes.end(),
                                          [](const Stroke* s) { return s->id.has_value(); });
        if (!numbered) {
            return;
        }
        // With ids 5, none, 3, none, next starts at 5. The first stroke without an id gets 6 and
        // the second gets 7. If every id is negative, counting starts from 1.
        std::int64_t next = 0;
        for (const Stroke* s : strokes) {
            next = std::max<std::int64_t>(next, s->id.value_or(0));
        }
        std::vector<std::int32_t> ids;
        for (const Stroke* s : strokes) {
            ids.push_back(s->id ? *s->id : static_cast<std::int32_t>(++next));
        }
        ByteWriter value;
        value.mbuint(ids.size());
        encode_packet_array(ids, compression_, value);
        write_sized(out, tag::stroke_ids, value.bytes());
    }

    // Ink that was captured on a coarser grid than HIMETRIC (1/96-inch pixels, or a file saved
    // with a scale transform) keeps every coordinate at round(u * step) for whole u. Writing u
    // with the step as a scale transform then saves several bits per value.
    void find_grid_of(const std::vector<const Stroke*>& strokes) {
        // Only maximum compression spends time searching. Each axis is searched over all points of
        // the ink at once.
        if (compression_ != Compression::maximum) {
            return;
        }
        std::vector<std::int32_t> xs;
        std::vector<std::int32_t> ys;
        for (const Stroke* stroke : strokes) {
            for (const Packet& p : stroke->packets) {
                xs.push_back(p.x);
                ys.push_back(p.y);
            }
        }
        const auto step_x = find_grid(std::move(xs));
        const auto step_y = find_grid(std::move(ys));
        // An axis without a grid keeps a scale of 1 in the shared transform.
        if (step_x || step_y) {
            grid_ = Transform{};
            grid_->m11 = step_x.value_or(1.0f);
            grid_->m22 = step_y.value_or(1.0f);
        }
    }

    struct StoredPoints {
        Transform transform;
        std::vector<std::uint8_t> arrays; // X and Y, compressed
    };

    // The stroke's own stored form when it still gives its points, else the identity or the
    // grid; with maximum compression the smallest of them, the stroke's own on a tie.
    StoredPoints store_points(const Stroke& stroke) const {
        // The candidates are the stroke's own transform, the identity unless that is the stroke's
        // own, and the grid unless it is the stroke's own. Each is tried only if it reproduces the
        // points exactly.
        std::vector<Transform> candidates;
        const auto& own = stroke.storage.transform;
        if (own) {
            candidates.push_back(*own);
        }
        if (!own || !is_identity(*own)) {
            candidates.push_back(Transform{});
        }
        if (grid_ && grid_ != own) {
            candidates.push_back(*grid_);
        }
        std::optional<StoredPoints> best;
        for (const Transform& candidate : candidates) {
            const auto values = stored_values(candidate, stroke.packets);
            if (!values) {
                continue;
            }
            ByteWriter arrays;
            encode_packet_array(values->u, compression_, arrays);
            encode_packet_array(values->v, compression_, arrays);
            // A strictly smaller size is required to replace the current best, so the earlier
            // candidate wins a tie, with the stroke's own first.
            if (!best || arrays.bytes().size() < best->arrays.size()) {
                best = StoredPoints{candidate, std::move(arrays.bytes())};
            }
            if (compression_ == Compression::none) {
                break; // every form costs the same
            }
        }
        return std::move(*best); // the identity always gives the points
    }

    std::uint64_t transform_index(const Transform& transform) {
        // Exact equality, so transforms are numbered in order of first use, and a transform
        // differing in one bit gets a new entry.
        const auto found = std::find(transforms_.begin(), transforms_.end(), transform);
        if (found != transforms_.end()) {
            return static_cast<std::uint64_t>(found - transforms_.begin());
        }
        transforms_.push_back(transform);
        return transforms_.size() - 1;
    }

    // One transform goes under its own tag, several as a table; values single precision
    // cannot hold follow in the 64-bit table, which readers prefer when they know it.
    void write_transforms(ByteWriter& out) const {
        // Identity-only transforms are left out entirely, and the reader falls back to the
        // identity at index 0.
        const bool all_identity = std::all_of(transforms_.begin(), transforms_.end(),
                                              [](const Transform& m) { return m == Transform{}; });
        if (all_identity) {
            return;
        }
        if (transforms_.size() == 1) {
            write_transform(out, transforms_[0], Precision::single);
        } else {
            ByteWriter table;
            for (const Transform& m : transforms_) {
                write_transform(table, m, Precision::single);
            }
            write_sized(out, tag::transform_table, table.bytes());
        }
        // The extended table runs from the first transform up to the last one that needs double
        // precision. The reader matches entries by position, so earlier ones are repeated too.
        const auto last_precise =
            std::find_if(transforms_.rbegin(), transforms_.rend(), needs_double_precision);
        if (last_precise == transforms_.rend()) {
            return;
        }
        ByteWriter precise;
        for (auto m = transforms_.begin(); m != last_precise.base(); ++m) {
            write_transform(precise, *m, Precision::extended);
        }
        write_sized(out, tag::extended_transform_table, precise.bytes());
    }

    static bool only_empty(const BlockTable& table) {
        // True for no blocks, or for one block with no bytes.
        return table.blocks().empty() || (table.blocks().size() == 1 && table.blocks()[0].empty());
    }

    static void write_index(ByteWriter& out, std::uint64_t t, std::uint64_t& current,
                            std::uint64_t wanted) {
        // The tag goes out only when the selection changes, so a run of strokes sharing everything
        // pays for no index tags.
        if (current != wanted) {
            out.mbuint(t);
            out.mbuint(wanted);
            current = wanted;
        }
    }

    static void check_channels(const Stroke& stroke) {
        for (const PacketChannel& c : stroke.channels) {
            // Every packet-property or button channel must hold one value per packet.
            if (c.values.size() != stroke.packets.size()) {
                throw IsfError("A packet property has " + std::to_string(c.values.size()) +
                               " values for " + std::to_string(stroke.packets.size()) +
                               " packets.");
            }
        }
    }

    std::vector<std::uint8_t> attribute_block(const DrawingAttributes& da) {
        ByteWriter w;
        std::uint32_t flags = da.other_flags;
        if (da.fit_to_curve) {
            flags |= DrawingAttributes::flag_fit_to_curve;
        }
        if (da.ignore_pressure) {
            flags |= DrawingAttributes::flag_ignore_pressure;
        }
        // Sizes and flags are left out where readers take the same value without them.
        if (flags != DrawingAttributes{}.other_flags) {
            w.mbuint(known_tag(attribute::flags));
            w.mbuint(flags);
        }
        if (da.curve_fitting_error != 0) {
            w.mbuint(known_tag(attribute::curve_fitting_error));
            w.mbuint(da.curve_fitting_error);
        }
        const Color c = da.color;
        if (c != Color{}) {
            w.mbuint(known_tag(attribute::color));
            w.mbuint(std::uint32_t{c.blue} << 16 | std::uint32_t{c.green} << 8 | c.red);
        }
        if (da.transparency != 0) {
            w.mbuint(known_tag(attribute::transparency));
            w.mbuint(da.transparency);
        }
        if (da.raster_operation != RasterOperation::copy_pen) {
            w.mbuint(known_tag(known_property::raster_operation));
            w.le32(static_cast<std::uint32_t>(da.raster_operation));
        }
        // as_read holds the width the reader will see, so the default height is judged against it.
        DrawingAttributes as_read = da;
        as_read.width = canonical_size(da.width);
        if (as_read.width != missing_pen_size) {
            write_size(w, attribute::width, da.width);
        }
        // A ball tip whose height equals its width, or another tip with a height of 25, is left
        // out, because the reader derives the same value.
        if (canonical_size(da.height) != canonical_size(default_height(as_read))) {
            write_size(w, attribute::height, da.height);
        }
        if (da.tip != PenTip::ball) {
            w.mbuint(known_tag(attribute::tip));
            w.mbuint(static_cast<std::uint32_t>(da.tip));
        }
        for (const Property& p : da.unknown) {
            // The pen style was kept as eight bytes, and it goes back out as the number
            // read_numeric_attribute expects.
            if (p.id.known_index == known_property::pen_style) {
                std::uint64_t value = 0;
                for (std::size_t b = 0; b < p.data.size() && b < 8; ++b) {
                    value |= std::uint64_t{p.data[b]} << (8 * b);
                }
                w.mbuint(known_tag(known_property::pen_style));
                w.mbuint(value);
            } else {
                write_tagged_property(w, p);
            }
        }
        return std::move(w.bytes());
    }

    static void write_size(ByteWriter& w, int index, double size) {
        const SplitSize split = split_size(size);
        w.mbuint(known_tag(index));
        w.mbuint(split.whole);
        // The mantissa is written only when the thousandths are nonzero, so 40.0 costs one tag and
        // one number.
        if (split.thousandths != 0) {
            const auto bits = static_cast<std::uint16_t>(split.thousandths);
            const std::uint8_t fraction[2] = {static_cast<std::uint8_t>(bits),
                                              static_cast<std::uint8_t>(bits >> 8)};
            w.mbuint(tag::mantissa);
            w.mbuint(sizeof fraction);
            w.byte(0); // as it is, the one form every reader takes here
            w.append(fraction);
        }
    }

    void write_tagged_property(ByteWriter& w, const Property& p) {
        w.mbuint(tags_.tag_for(p.id));
        const int index = p.id.known_index;
        if (index >= 0 && fixed_sizes[index] > 0) {
            // A bare built-in has no length, so any other size would make the reader read the
            // wrong bytes.
            if (p.data.size() != fixed_sizes[index]) {
                throw IsfError("The built-in property " + std::to_string(index) + " must be " +
                               std::to_string(fixed_sizes[index]) + " bytes.");
            }
            w.append(p.data);
        } else {
            encode_property_data(p.data, w);
        }
    }

    // The order here must match stroke_body: pressure first, which also makes it the first
    // pressure tag the reader sees, then packet channels, the buttons list, and the property list.
    std::vector<std::uint8_t> descriptor_block(const Stroke& stroke) {
        ByteWriter w;
        if (stroke.has_pressure()) {
            w.mbuint(known_tag(known_property::normal_pressure));
        }
        std::vector<std::uint64_t> buttons;
        for (const PacketChannel& c : stroke.channels) {
            if (c.kind == ChannelKind::button) {
                buttons.push_back(tags_.tag_for(c.id));
            } else {
                w.mbuint(tags_.tag_for(c.id));
            }
        }
        if (!buttons.empty()) {
            w.mbuint(tag::buttons);
            w.mbuint(buttons.size());
            for (const std::uint64_t t : buttons) {
                w.mbuint(t);
            }
        }
        if (!stroke.properties.empty()) {
            w.mbuint(tag::stroke_property_list);
            for (const Property& p : stroke.properties) {
                w.mbuint(tags_.tag_for(p.id));
            }
        }
        return std::move(w.bytes());
    }

    std::vector<std::uint8_t> metric_block(const Stroke& stroke) {
        ByteWriter w;
        const auto entry = [&](std::uint64_t t, const Metric& m) {
            ByteWriter fields;
            // All four fields are always written, although the reader accepts fewer.
            fields.mbsint(m.minimum);
            fields.mbsint(m.maximum);
            fields.mbuint(m.unit);
            fields.float32(m.resolution);
            w.mbuint(t);
            w.mbuint(fields.bytes().size());
            w.append(fields.bytes());
        };
        if (stroke.x_metric) {
            entry(known_tag(known_property::x), *stroke.x_metric);
        }
        if (stroke.y_metric) {
            entry(known_tag(known_property::y), *stroke.y_metric);
        }
        // The default pressure metric is left out, because the reader falls back to it.
        if (stroke.pressure_metric && *stroke.pressure_metric != default_pressure_metric) {
            entry(known_tag(known_property::normal_pressure), *stroke.pressure_metric);
        }
        for (const PacketChannel& c : stroke.channels) {
            if (c.metric) {
                entry(tags_.tag_for(c.id), *c.metric);
            }
        }
        return std::move(w.bytes());
    }

    // `positions` holds the X and Y arrays, already compressed.
    std::vector<std::uint8_t> stroke_body(const Stroke& stroke,
                                          std::span<const std::uint8_t> positions) {
        // positions already holds X and Y compressed, in the form store_points chose.
        ByteWriter w;
        const std::size_t n = stroke.packets.size();
        w.mbuint(n);
        w.append(positions);
        if (stroke.has_pressure()) {
            std::vector<std::int32_t> pressures(n);
            std::transform(stroke.packets.begin(), stroke.packets.end(), pressures.begin(),
                           [](const Packet& p) { return p.raw_pressure; });
            encode_packet_array(pressures, compression_, w);
        }
        for (const PacketChannel& c : stroke.channels) {
            if (c.kind == ChannelKind::packet_property) {
                encode_packet_array(c.values, compression_, w);
            }
        }
        BitWriter buttons;
        bool any_buttons = false;
        // Button bits are written packet-major, in the same order read_buttons reads them.
        for (std::size_t i = 0; i < n; ++i) {
            for (const PacketChannel& c : stroke.channels) {
                if (c.kind == ChannelKind::button) {
                    buttons.bit(c.values[i] != 0);
                    any_buttons = true;
                }
            }
        }
        if (any_buttons) {
            w.append(buttons.bytes());
        }
        for (const Property& p : stroke.properties) {
            encode_property_data(p.data, w);
        }
        // Property tags are refused here, because the reader reads them in a stroke's tail as
        // properties.
        write_unknown_tags(w, stroke.unknown_tags, is_property_tag);
        return std::move(w.bytes());
    }

    Compression compression_;
    std::optional<Transform> grid_;
    std::vector<Transform> transforms_;
    TagTable tags_;
    BlockTable attributes_;
    BlockTable descriptors_;
    BlockTable metrics_;
};

} // namespace

const char* container_name(Container container) {
    switch (container) {
    case Container::isf:
        return "raw ISF";
    case Container::base64_isf:
        return "base64 ISF";
    case Container::fortified_gif:
        return "fortified GIF";
    case Container::base64_fortified_gif:
        return "base64 fortified GIF";
    }
    // Reached only for a value outside the four enumerators.
    return "unknown";
}

DecodedIsf decode_isf_file(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        throw IsfError("The stream is empty.");
    }
    // The header is read from the unwrapped bytes. For example, 0x00 0x85 0x02 means version 0 and
    // a size of 5 + 2·128 = 261, so isf_size is 3 + 261 = 264, and any bytes after that are
    // ignored.
    const UnwrappedIsf unwrapped = unwrap_container(bytes);
    ByteReader reader(unwrapped.isf);
    const std::uint64_t version = reader.mbuint();
    if (version != 0) {
        throw IsfError("Not ISF data (version " + std::to_string(version) + ").");
    }
    const std::uint64_t size = reader.mbuint();
    if (size > reader.remaining()) {
        throw IsfError("The declared size of " + std::to_string(size) + " bytes exceeds the " +
                       std::to_string(reader.remaining()) + " bytes present.");
    }
    DecodedIsf result;
    result.container = unwrapped.container;
    result.isf_size = reader.position() + static_cast<std::size_t>(size);
    // The budget is based on the unwrapped ISF size, not on the container size.
    result.ink = Decoder(unwrapped.isf.size()).decode(reader.sub(size));
    return result;
}

Ink decode_isf(std::span<const std::uint8_t> bytes) {
    return decode_isf_file(bytes).ink;
}

std::vector<std::uint8_t> encode_isf(const Ink& ink, Compression compression) {
    // The body is encoded first so that its length can go in the header.
    const auto body = Encoder(compression).encode(ink);
    ByteWriter out;
    out.byte(0); // version
    out.mbuint(body.size());
    out.append(body);
    return std::move(out.bytes());
}

} // namespace quillchart::ink
