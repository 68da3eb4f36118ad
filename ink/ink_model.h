#pragma once

// Stroke model shared by capture, rendering and the ISF codec.
//
// Units: ink space is HIMETRIC (0.01 mm, 2540 units per inch), x to the right and y down,
// held as 32-bit integers. Pen width and height are HIMETRIC too, as doubles with a
// resolution of 1/1000 unit (what the file format can hold). Pressure is kept twice: the
// raw integer the tablet reported together with its range, and that value normalised to
// 0..1 for rendering.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillchart::ink {

constexpr double himetric_per_inch = 2540.0;
// The factor the payload conversions use between inches and ink space.
constexpr double inches_per_himetric = 0.000393700787;

// A 16-byte GUID in the Windows memory layout (Data1 LE32, Data2 LE16, Data3 LE16, 8 bytes).
struct Guid {
    std::array<std::uint8_t, 16> bytes{};

    std::string to_string() const; // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    bool operator==(const Guid&) const = default;
};

// Names a packet, stroke or drawing-attribute property: either one of the format's built-in
// ids (0 X, 1 Y, 3 packet status, 6 normal pressure, ... 37 raster operation) or a GUID.
struct PropertyId {
    int known_index = -1; // 0..37, or -1 when `guid` names the property
    Guid guid;

    static PropertyId known(int index) { return PropertyId{index, {}}; }
    static PropertyId custom(const Guid& guid) { return PropertyId{-1, guid}; }
    bool is_known() const { return known_index >= 0; }
    bool operator==(const PropertyId&) const = default;
};

namespace known_property {
constexpr int x = 0;
constexpr int y = 1;
constexpr int packet_status = 3;
constexpr int normal_pressure = 6;
constexpr int pen_style = 17;
constexpr int cursor_down = 33;
constexpr int barrel_down = 35;
constexpr int raster_operation = 37;
constexpr int count = 38;
} // namespace known_property

// A property value kept as its uncompressed bytes. Custom (GUID) properties start with their
// two-byte variant type, as the file holds them; built-in ones are the raw value.
struct Property {
    PropertyId id;
    std::vector<std::uint8_t> data;
    bool operator==(const Property&) const = default;
};

// Range and resolution of a packet value as the tablet describes it.
struct Metric {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::uint32_t unit = 0; // 0 none, 1 inches, 2 centimetres, 3 degrees, 4 radians, ...
    float resolution = 1.0f;
    bool operator==(const Metric&) const = default;
};

// The range assumed for pressure when the file gives none.
constexpr Metric default_pressure_metric{0, 1023, 0, 1.0f};

// Rounds to the nearest ink-space unit, saturating at the int32 range; NaN gives 0.
std::int32_t to_ink_units(double value);

float normalised_pressure(std::int32_t raw, const Metric& range);
std::int32_t raw_pressure(float normalised, const Metric& range);

struct Packet {
    std::int32_t x = 0;            // HIMETRIC
    std::int32_t y = 0;            // HIMETRIC
    float pressure = 0.5f;         // 0..1; 0.5 when the pen reported none
    std::int32_t raw_pressure = 0; // as reported, within Stroke::pressure_metric
    bool operator==(const Packet&) const = default;
};

enum class ChannelKind { packet_property, button };

// A packet property other than X, Y and pressure, one value per packet (buttons: 0 or 1).
struct PacketChannel {
    PropertyId id;
    ChannelKind kind = ChannelKind::packet_property;
    std::vector<std::int32_t> values;
    std::optional<Metric> metric;
    bool operator==(const PacketChannel&) const = default;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Color&) const = default;
};

enum class PenTip : std::uint32_t { ball = 0, rectangle = 1 };

// Other values than these two are kept as they come.
enum class RasterOperation : std::uint32_t { mask_pen = 9, copy_pen = 13 };

struct DrawingAttributes {
    // Drawing flags besides fit-to-curve and ignore-pressure.
    static constexpr std::uint32_t flag_fit_to_curve = 0x1;
    static constexpr std::uint32_t flag_ignore_pressure = 0x4;
    static constexpr std::uint32_t flag_antialiased = 0x10;

    Color color;
    std::uint8_t transparency = 0; // 0 opaque .. 255 invisible
    double width = 53.0;           // HIMETRIC
    double height = 53.0;          // HIMETRIC
    PenTip tip = PenTip::ball;
    RasterOperation raster_operation = RasterOperation::copy_pen; // mask_pen = marker
    bool ignore_pressure = false;
    bool fit_to_curve = false;
    std::uint32_t other_flags = flag_antialiased;
    std::uint32_t curve_fitting_error = 0;
    std::vector<Property> unknown; // attributes we do not interpret, written back as read

    bool operator==(const DrawingAttributes&) const = default;
};

// A rectangle in ink space; right and bottom are inclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int64_t width() const { return std::int64_t{right} - left; }
    std::int64_t height() const { return std::int64_t{bottom} - top; }
    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    bool contains(const Rect& other) const {
        return other.left >= left && other.right <= right && other.top >= top &&
               other.bottom <= bottom;
    }
    bool intersects(const Rect& other) const {
        return other.left <= right && other.right >= left && other.top <= bottom &&
               other.bottom >= top;
    }
    Rect united(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

// A tag of the stored format that this system does not interpret, kept with its data so
// that the ink is written back with it.
struct UnknownTag {
    std::uint64_t tag = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const UnknownTag&) const = default;
};

// How a file mapped the integers it stored (u, v) to ink space:
// x = m11·u + m21·v + dx, y = m12·u + m22·v + dy, each rounded to a whole unit.
struct PointTransform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    bool double_precision = false; // the file held the values in 64 bits besides 32

    bool operator==(const PointTransform&) const = default;
};

// How a stroke's points were stored, which is not part of what the stroke is: two strokes
// with the same points are equal however each was stored. The writer stores the points this
// way again when that reproduces them exactly and is no larger than its own choice.
struct StorageHint {
    std::optional<PointTransform> transform;

    bool operator==(const StorageHint&) const { return true; }
};

enum class BoundsMode {
    with_pen,    // the points grown by half the pen width and height (the platform's default)
    points_only, // the points alone
};

struct Stroke {
    std::vector<Packet> packets;
    DrawingAttributes attributes;
    std::optional<Metric> pressure_metric; // set when the stroke carries pressure
    std::vector<PacketChannel> channels;   // each has one value per packet
    std::vector<Property> properties;      // per-stroke properties kept for writing back
    // Facts of a stroke read from a file, written back as they came.
    std::optional<std::int32_t> id;       // the file's stroke id, when it numbered its strokes
    std::optional<Metric> x_metric;       // the tablet's range and resolution for X
    std::optional<Metric> y_metric;       // ... and for Y
    std::vector<UnknownTag> unknown_tags; // point properties and other tags inside the stroke
    StorageHint storage;

    bool has_pressure() const { return pressure_metric.has_value(); }
    std::optional<Rect> bounds(BoundsMode mode = BoundsMode::with_pen) const;
    void move(std::int32_t dx, std::int32_t dy);
    bool operator==(const Stroke&) const = default;
};

// Builds a stroke from points with pressure 0..1, in the default pressure range.
Stroke make_stroke(std::span<const Packet> points, const DrawingAttributes& attributes = {});

enum class RectangleSelection {
    clipped,      // the parts of strokes inside the rectangle, cut at its edges
    intersecting, // whole strokes whose bounds touch the rectangle
    inside,       // whole strokes whose bounds lie within the rectangle
};

struct Ink {
    std::vector<Stroke> strokes;
    std::vector<Property> properties; // ink-wide custom properties kept for writing back
    // Facts of an ink read from a file, written back as they came.
    std::optional<Rect> ink_space_rect;
    // Two numbers a file may record as its size; in inks kept inside a GIF picture they are
    // the picture's width and height in pixels.
    std::optional<std::array<std::int64_t, 2>> himetric_size;
    std::optional<std::uint64_t> persistent_format; // the format code the file recorded
    std::vector<UnknownTag> unknown_tags;

    std::size_t point_count() const;
    std::optional<Rect> bounds(BoundsMode mode = BoundsMode::with_pen) const;
    void move(std::int32_t dx, std::int32_t dy);
    // Copies of the selected strokes; this ink keeps its own.
    Ink copy_from_rectangle(const Rect& area,
                            RectangleSelection selection = RectangleSelection::clipped) const;
    // Removes the strokes at the given positions; out-of-range positions are ignored.
    void delete_strokes(std::span<const std::size_t> positions);
    bool operator==(const Ink&) const = default;
};

} // namespace quillchart::ink
