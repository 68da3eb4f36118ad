// Writing inks and reading them back, facts read from real files, and hand-made streams for
// the parts of the format no real file here uses.
#include "ink/isf_codec.h"
#include "ink/isf_compression.h"
#include "isf_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace quillchart::ink {
namespace {

using testing::isf_data_dir;
using testing::read_file;
using Bytes = std::vector<std::uint8_t>;

const Guid some_guid{{0x31, 0xC7, 0x26, 0x35, 0x31, 0xEE, 0x88, 0x49, 0xB9, 0x3E, 0x70, 0xD9, 0x2F,
                      0x89, 0x07, 0xED}};
const Guid other_guid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

Stroke zigzag(int points, const DrawingAttributes& attributes = {}) {
    std::vector<Packet> packets;
    for (int i = 0; i < points; ++i) {
        packets.push_back({1000 + 37 * i, 2000 + (i % 7) * 55 - i, 0.2f + 0.01f * (i % 50), 0});
    }
    return make_stroke(packets, attributes);
}

void expect_round_trip(const Ink& ink) {
    for (const Compression compression : {Compression::maximum, Compression::none}) {
        SCOPED_TRACE(compression == Compression::maximum ? "maximum" : "none");
        EXPECT_EQ(decode_isf(encode_isf(ink, compression)), ink);
    }
}

// A default value changed by `fill`, for tables of cases.
template <typename T> T built(void (*fill)(T&)) {
    T value;
    fill(value);
    return value;
}

struct AttributeCase {
    const char* name;
    DrawingAttributes attributes;
};

const AttributeCase attribute_cases[] = {
    {"defaults", {}},
    {"marker", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.color = {255, 255, 0};
         da.raster_operation = RasterOperation::mask_pen;
         da.tip = PenTip::rectangle;
         da.width = 500;
         da.height = 150;
     })},
    {"see_through_blue", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.color = {0, 0, 255};
         da.transparency = 128;
     })},
    {"pressure_and_curve_flags", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.ignore_pressure = true;
         da.fit_to_curve = true;
         da.other_flags = 0;
         da.curve_fitting_error = 7;
     })},
    {"fractional_sizes", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.width = 105.833;
         da.height = 0.5;
     })},
    {"zero_width", built<DrawingAttributes>([](DrawingAttributes& da) { da.width = 0; })},
    {"rectangle_of_default_height", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.tip = PenTip::rectangle;
         da.width = 80;
         da.height = 25;
     })},
    {"flat_ball", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.width = 60;
         da.height = 30;
     })},
    {"sizes_readers_assume", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.width = 25;
         da.height = 25;
     })},
    {"unknown_attributes_kept", built<DrawingAttributes>([](DrawingAttributes& da) {
         da.unknown.push_back({PropertyId::custom(some_guid), {3, 0, 1, 0, 0, 0}});
         da.unknown.push_back(
             {PropertyId::known(known_property::pen_style), {2, 0, 0, 0, 0, 0, 0, 0}});
         da.unknown.push_back({PropertyId::known(known_property::x), {1, 2, 3, 4}});
     })},
};

class AttributeRoundTrip : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeRoundTrip, ReadsBackTheSameAttributes) {
    Ink ink;
    ink.strokes.push_back(zigzag(5, GetParam().attributes));
    expect_round_trip(ink);
}

INSTANTIATE_TEST_SUITE_P(Attributes, AttributeRoundTrip, ::testing::ValuesIn(attribute_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InkCase {
    const char* name;
    Ink ink;
};

const InkCase ink_cases[] = {
    {"empty", {}},
    {"no_pressure", built<Ink>([](Ink& ink) {
         Stroke s = zigzag(20);
         s.pressure_metric.reset();
         for (Packet& p : s.packets) {
             p.pressure = 0.5f;
             p.raw_pressure = 0;
         }
         ink.strokes.push_back(s);
     })},
    {"own_pressure_range", built<Ink>([](Ink& ink) {
         Stroke s = zigzag(20);
         s.pressure_metric = Metric{0, 255, 0, 1.0f};
         for (Packet& p : s.packets) {
             p.raw_pressure = 200;
             p.pressure = normalised_pressure(200, *s.pressure_metric);
         }
         ink.strokes.push_back(s);
     })},
    {"extra_channels_and_buttons", built<Ink>([](Ink& ink) {
         Stroke s = zigzag(9);
         s.channels.push_back({PropertyId::known(known_property::packet_status),
                               ChannelKind::packet_property,
                               {0, 1, 0, 1, 0, 1, 0, 1, 0},
                               std::nullopt});
         s.channels.push_back({PropertyId::custom(other_guid),
                               ChannelKind::packet_property,
                               {-5, 100000, 3, 3, 3, 3, 3, 3, -70000},
                               Metric{-10, 10, 3, 10.0f}});
         s.channels.push_back({PropertyId::known(known_property::barrel_down),
                               ChannelKind::button,
                               {0, 0, 1, 1, 0, 0, 1, 1, 0},
                               std::nullopt});
         s.channels.push_back({PropertyId::known(known_property::cursor_down),
                               ChannelKind::button,
                               {1, 1, 1, 1, 1, 1, 1, 1, 1},
                               std::nullopt});
         ink.strokes.push_back(s);
     })},
    {"stroke_and_ink_properties", built<Ink>([](Ink& ink) {
         Stroke s = zigzag(4);
         s.properties.push_back({PropertyId::custom(some_guid), {8, 0, 'h', 0, 'i', 0}});
         s.properties.push_back({PropertyId::known(28), Bytes(16, 7)}); // time stamp
         ink.strokes.push_back(s);
         ink.properties.push_back({PropertyId::custom(other_guid), {3, 0, 42, 0, 0, 0}});
         ink.properties.push_back({PropertyId::known(29), {9, 4}});    // language
         ink.properties.push_back({PropertyId::known(24), {1, 2, 3}}); // variable size
     })},
    {"point_counts_one_and_two", built<Ink>([](Ink& ink) {
         ink.strokes.push_back(zigzag(1));
         ink.strokes.push_back(zigzag(2));
     })},
    {"extreme_coordinates", built<Ink>([](Ink& ink) {
         constexpr auto low = std::numeric_limits<std::int32_t>::min();
         constexpr auto high = std::numeric_limits<std::int32_t>::max();
         std::vector<Packet> packets;
         for (int i = 0; i < 12; ++i) {
             packets.push_back({i % 2 ? low : high, i % 3 ? high : low, 1.0f, 0});
         }
         ink.strokes.push_back(make_stroke(packets));
     })},
    {"several_attributes_and_descriptors", built<Ink>([](Ink& ink) {
         DrawingAttributes red;
         red.color = {255, 0, 0};
         for (int i = 0; i < 6; ++i) {
             Stroke s = zigzag(3 + i, i % 2 ? red : DrawingAttributes{});
             if (i % 3 == 0) {
                 s.pressure_metric.reset();
                 for (Packet& p : s.packets) {
                     p.pressure = 0.5f;
                     p.raw_pressure = 0;
                 }
             }
             ink.strokes.push_back(s);
         }
     })},
};

class InkRoundTrip : public ::testing::TestWithParam<InkCase> {};

TEST_P(InkRoundTrip, ReadsBackTheSameInk) {
    expect_round_trip(GetParam().ink);
}

INSTANTIATE_TEST_SUITE_P(Inks, InkRoundTrip, ::testing::ValuesIn(ink_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsfEncode, MaximumCompressionIsSmallerThanNone) {
    Ink ink;
    ink.strokes.push_back(zigzag(300));
    const auto compressed = encode_isf(ink, Compression::maximum);
    const auto plain = encode_isf(ink, Compression::none);
    EXPECT_LT(compressed.size() * 3, plain.size());
}

// Mouse input lands on whole pixels: at 96 per inch each coordinate is round(px * 2540 / 96).
Ink on_pixel_grid(int nudge_every) {
    std::vector<Packet> packets;
    for (int i = 0; i < 200; ++i) {
        const int px = 300 + i * 3 + (i % 5);
        const int py = 200 + static_cast<int>(40 * std::sin(i / 9.0));
        auto x = static_cast<std::int32_t>(std::lround(px * 2540.0 / 96.0));
        if (nudge_every > 0 && i % nudge_every == 0) {
            ++x;
        }
        packets.push_back({x, static_cast<std::int32_t>(std::lround(py * 2540.0 / 96.0)), 0.5f, 0});
    }
    Ink ink;
    ink.strokes.push_back(make_stroke(packets));
    return ink;
}

TEST(IsfEncode, PointsOnACoarserGridAreWrittenInGridUnits) {
    const Ink grid = on_pixel_grid(0);
    const Ink off_grid = on_pixel_grid(7);
    expect_round_trip(grid);
    expect_round_trip(off_grid);
    EXPECT_LT(encode_isf(grid).size() * 10, encode_isf(off_grid).size() * 7);
}

TEST(IsfEncode, EmptyInkIsTheBareHeader) {
    EXPECT_EQ(encode_isf(Ink{}), (Bytes{0, 0}));
}

// Readers refuse a whole file for one stroke without points, so none is written.
TEST(IsfEncode, LeavesOutStrokesWithoutPoints) {
    Ink ink;
    for (const int points : {0, 4, 0, 6}) {
        ink.strokes.push_back(zigzag(points));
        ink.strokes.back().id = static_cast<std::int32_t>(10 + ink.strokes.size());
    }
    const Ink read = decode_isf(encode_isf(ink));
    ASSERT_EQ(read.strokes.size(), 2u);
    EXPECT_EQ(read.strokes[0], ink.strokes[1]); // ids included
    EXPECT_EQ(read.strokes[1], ink.strokes[3]);

    // A file may hold one (tag 10, size 1, no points); it reads, and goes back without it.
    const Bytes stream{0x00, 0x03, 0x0A, 0x01, 0x00};
    const Ink held = decode_isf(stream);
    EXPECT_EQ(held.strokes.size(), 1u);
    EXPECT_EQ(encode_isf(held), (Bytes{0, 0}));
}

// Points a file stored with a transform that single precision cannot hold (here a rotation)
// go back with it, its values in the 64-bit table; a stroke moved since is stored anew.
TEST(IsfEncode, KeepsAStoredTransformThatNeedsDoublePrecision) {
    PointTransform rotation;
    rotation.m11 = rotation.m22 = std::cos(0.5);
    rotation.m12 = std::sin(0.5);
    rotation.m21 = -rotation.m12;
    rotation.dx = 5000;
    Stroke stroke;
    for (int u = 0; u < 40; ++u) {
        const double v = 300.0;
        stroke.packets.push_back({static_cast<std::int32_t>(std::lround(
                                      rotation.m11 * 100 * u + rotation.m21 * v + rotation.dx)),
                                  static_cast<std::int32_t>(std::lround(
                                      rotation.m12 * 100 * u + rotation.m22 * v + rotation.dy)),
                                  0.5f, 0});
    }
    stroke.storage.transform = rotation;
    Ink ink;
    ink.strokes = {stroke, stroke};
    ink.strokes[1].move(0, 1);

    const Ink read = decode_isf(encode_isf(ink));
    EXPECT_EQ(read, ink);
    PointTransform written = rotation;
    written.double_precision = true;
    EXPECT_EQ(read.strokes[0].storage.transform, written);
    EXPECT_NE(read.strokes[1].storage.transform, written);
}

TEST(IsfEncode, RejectsAChannelOfTheWrongLength) {
    Ink ink;
    ink.strokes.push_back(zigzag(3));
    ink.strokes[0].channels.push_back(
        {PropertyId::known(known_property::packet_status), ChannelKind::packet_property, {1}, {}});
    EXPECT_THROW(encode_isf(ink), IsfError);
}

// Packet arrays: the encoder picks Huffman or bit-packing; both must read back, including
// delta-deltas beyond 32 bits, which need the Huffman escape.
TEST(IsfPacketArrays, EachChoiceReadsBack) {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::vector<std::int32_t> values;
        std::uint8_t algorithm_mask;
        std::uint8_t algorithm;
    };
    const Case cases[] = {
        {{5, 6, 7, 8, 9, 10, 11, 12}, 0xC0, 0x80},           // smooth: Huffman
        {{high, -high, 0, 0, 0, 0, 0, 0, 0, 0}, 0xC0, 0x80}, // escape inside Huffman
        {{low, high, low, high}, 0xFF, 0x00},                // 32-bit packing
        {{0, -1, 1, 0}, 0xFF, 0x02},                         // tiny noise: 2-bit packing
    };
    for (const Case& c : cases) {
        isf_detail::ByteWriter out;
        isf_detail::encode_packet_array(c.values, Compression::maximum, out);
        ASSERT_FALSE(out.bytes().empty());
        EXPECT_EQ(out.bytes()[0] & c.algorithm_mask, c.algorithm);
        isf_detail::ByteReader in(out.bytes());
        EXPECT_EQ(isf_detail::decode_packet_array(in, c.values.size()), c.values);
        EXPECT_TRUE(in.at_end());
    }
}

TEST(IsfDecode, BitPackingWithLeadingDeltaDeltas) {
    // One stroke of 3 points. X: 0x24 = delta-delta form, 4 bits; 10 and -8 whole, then 1.
    // Y: 0x04 = plain 4-bit packing of three zeros.
    const Bytes stream{0x00, 0x0A, 0x0A, 0x08, 0x03, 0x24, 0x14, 0x11, 0x10, 0x04, 0x00, 0x00};
    const Ink ink = decode_isf(stream);
    ASSERT_EQ(ink.strokes.size(), 1u);
    const auto& p = ink.strokes[0].packets;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ((std::vector{p[0].x, p[1].x, p[2].x}), (std::vector{10, 12, 15}));
    EXPECT_EQ(p[2].y, 0);
}

TEST(IsfDecode, KeepsPointPropertiesInsideAStroke) {
    // Three points packed in 4 bits each (all zero), then a point-property block (tag 12).
    const Bytes stream{0x00, 0x0E, 0x0A, 0x0C, 0x03, 0x04, 0x00, 0x00,
                       0x04, 0x00, 0x00, 0x0C, 0x03, 0xAA, 0xBB, 0xCC};
    const Ink ink = decode_isf(stream);
    ASSERT_EQ(ink.strokes.size(), 1u);
    EXPECT_EQ(ink.strokes[0].packets.size(), 3u);
    EXPECT_TRUE(ink.strokes[0].properties.empty());
    EXPECT_EQ(ink.strokes[0].unknown_tags, (std::vector<UnknownTag>{{12, {0xAA, 0xBB, 0xCC}}}));
    expect_round_trip(ink);
}

// Pen sizes a drawing-attributes block leaves out take what readers assume: a ball tip given
// only a width is round, anything else missing is 25 HIMETRIC. Writing leaves them out again.
TEST(IsfDecode, PenSizesLeftOut) {
    const struct {
        const char* name;
        Bytes attributes;
        double width;
        double height;
    } cases[] = {
        {"ball_width_only", {0x45, 0x35}, 53, 53},
        {"rectangle_width_only", {0x47, 0x01, 0x45, 0x35}, 53, 25},
        {"rectangle_both", {0x47, 0x01, 0x45, 0x35, 0x46, 0x10}, 53, 16},
        {"height_only", {0x46, 0x10}, 25, 16},
        {"nothing", {}, 25, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The block (tag 3), then a stroke of one point: X and Y each 0 in 4-bit packing.
        Bytes body{0x03, static_cast<std::uint8_t>(c.attributes.size())};
        body.insert(body.end(), c.attributes.begin(), c.attributes.end());
        body.insert(body.end(), {0x0A, 0x05, 0x01, 0x04, 0x00, 0x04, 0x00});
        Bytes stream{0x00, static_cast<std::uint8_t>(body.size())};
        stream.insert(stream.end(), body.begin(), body.end());

        const Ink ink = decode_isf(stream);
        const DrawingAttributes& da = ink.strokes.at(0).attributes;
        EXPECT_EQ(da.width, c.width);
        EXPECT_EQ(da.height, c.height);
        expect_round_trip(ink);
        EXPECT_LE(encode_isf(ink).size(), stream.size());
    }
}

TEST(IsfDecode, PropertyDataPackings) {
    struct Case {
        const char* name;
        Bytes payload; // algorithm byte, then data
        Bytes expected;
    };
    const Case cases[] = {
        {"bytes", {0x00, 'a', 'b'}, {'a', 'b'}},
        {"words_in_4_bits", {0x30, 0x12, 0x34}, {1, 0, 2, 0, 3, 0, 4, 0}},
        {"ints_in_4_bits_sign_extended", {0x50, 0xF1}, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
        {"lz_literals_then_match",
         {0x80, 0x07, 'a', 'b', 'c', 0xF0, 0xF3},
         {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GUID table with one entry, then an ink-wide property under tag 100.
        Bytes body{0x01, 0x10};
        body.insert(body.end(), other_guid.bytes.begin(), other_guid.bytes.end());
        body.push_back(0x64);
        body.push_back(static_cast<std::uint8_t>(c.payload.size() - 1));
        body.insert(body.end(), c.payload.begin(), c.payload.end());
        Bytes stream{0x00, static_cast<std::uint8_t>(body.size())};
        stream.insert(stream.end(), body.begin(), body.end());
        const Ink ink = decode_isf(stream);
        ASSERT_EQ(ink.properties.size(), 1u);
        EXPECT_EQ(ink.properties[0].id, PropertyId::custom(other_guid));
        EXPECT_EQ(ink.properties[0].data, c.expected);
    }
}

// Property data goes as bytes, words or ints in as few bits as hold them, and reads back.
TEST(IsfPropertyData, PacksIntoFewerBitsAndReadsBack) {
    const struct {
        const char* name;
        Bytes data;
        std::size_t largest; // bytes after the algorithm byte
    } cases[] = {
        {"text_in_words", {'V', 0, 'a', 0, 'l', 0, 'e', 0, 'r', 0, 'i', 0, 'o', 0}, 7},
        {"small_ints", {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, 2},
        {"negative_ints", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, 1},
        {"one_bit_bytes", {1, 0, 1, 1, 0, 1, 1, 1, 0}, 2},
        {"full_bytes", {0xFF, 0x80, 0x7F}, 3},
        {"full_words", {0xFF, 0xFF, 0, 0x80}, 4},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        isf_detail::ByteWriter out;
        isf_detail::encode_property_data(c.data, out);
        isf_detail::ByteReader in(out.bytes());
        const std::uint64_t size = in.mbuint();
        EXPECT_LE(size, c.largest);
        EXPECT_EQ(isf_detail::decode_property_data(in, size), c.data);
        EXPECT_TRUE(in.at_end());
    }
}

TEST(IsfDecode, KeepsTagsItDoesNotKnow) {
    Ink ink;
    ink.strokes.push_back(zigzag(10));
    const Bytes written = encode_isf(ink);
    ASSERT_LT(written[1], 0x80); // one-byte size, so the header is two bytes
    // A structural tag we do not know (45) and a reserved one (90), each with a size.
    Bytes body{45, 3, 1, 2, 3, 90, 1, 0xEE};
    body.insert(body.end(), written.begin() + 2, written.end());
    Bytes stream{0x00};
    isf_detail::ByteWriter size;
    size.mbuint(body.size());
    stream.insert(stream.end(), size.bytes().begin(), size.bytes().end());
    stream.insert(stream.end(), body.begin(), body.end());
    const Ink read = decode_isf(stream);
    EXPECT_EQ(read.strokes, ink.strokes);
    EXPECT_EQ(read.unknown_tags, (std::vector<UnknownTag>{{45, {1, 2, 3}}, {90, {0xEE}}}));
    expect_round_trip(read);

    // A tag the format gives a meaning cannot pass for an unknown one.
    Ink forged = ink;
    forged.unknown_tags.push_back({10, {0}});
    EXPECT_THROW(encode_isf(forged), IsfError);
}

// The format code, the size and the stroke ids are facts a reader can pass over: when one
// does not parse, the ink still loads without it.
TEST(IsfDecode, DropsAFactThatDoesNotParse) {
    const Bytes stream{0x00, 0x10,             // version 0, 16 bytes
                       0x1C, 0x00,             // format code of no bytes
                       0x1D, 0x01, 0x02,       // a size with one number of two
                       0x1E, 0x02, 0x05, 0x82, // five stroke ids, their data cut
                       0x0A, 0x05, 0x01, 0x04, 0x00, 0x04, 0x00};
    const Ink ink = decode_isf(stream);
    ASSERT_EQ(ink.strokes.size(), 1u);
    EXPECT_EQ(ink.persistent_format, std::nullopt);
    EXPECT_EQ(ink.himetric_size, std::nullopt);
    EXPECT_EQ(ink.strokes[0].id, std::nullopt);
}

TEST(IsfDecode, StopsAtTheDeclaredSize) {
    const struct {
        const char* name;
        std::size_t declared;
    } cases[] = {{"wpftest_multiStrokeGesture.isf", 1057}, {"wpftest_inkcanvas_lasso.isf", 442}};
    for (const auto& c : cases) {
        auto bytes = read_file(isf_data_dir() / c.name);
        const DecodedIsf decoded = decode_isf_file(bytes);
        EXPECT_EQ(decoded.isf_size, c.declared) << c.name;
        // Whatever follows is not looked at.
        bytes.resize(c.declared);
        EXPECT_EQ(decode_isf(bytes), decoded.ink) << c.name;
    }
}

TEST(IsfDecode, AttributesOfRealFiles) {
    const Ink initial = decode_isf(read_file(isf_data_dir() / "wpftest_inkcanvas_initialink.isf"));
    const DrawingAttributes& da = initial.strokes.at(0).attributes;
    EXPECT_NEAR(da.width, 105.833, 1e-9); // 106 and a mantissa of -167 thousandths
    EXPECT_NEAR(da.height, 105.833, 1e-9);
    EXPECT_TRUE(da.fit_to_curve); // flags 0x11
    EXPECT_EQ(da.other_flags, DrawingAttributes::flag_antialiased);
    ASSERT_EQ(initial.strokes[0].channels.size(), 1u);
    EXPECT_EQ(initial.strokes[0].channels[0].id, PropertyId::known(known_property::packet_status));

    const Ink gesture = decode_isf(read_file(isf_data_dir() / "wpftest_multiStrokeGesture.isf"));
    EXPECT_EQ(gesture.strokes.at(0).attributes.color, (Color{255, 0, 0}));
    EXPECT_EQ(gesture.strokes.at(0).attributes.tip, PenTip::rectangle);

    const Ink mess = decode_isf(read_file(isf_data_dir() / "libisfqt_mess.isf"));
    EXPECT_EQ(mess.strokes.at(0).attributes.color, (Color{0x80, 0, 0x80})); // COLORREF 0x800080

    const Ink buttons = decode_isf(read_file(isf_data_dir() / "wpftest_wispExtProp.isf"));
    const auto& channels = buttons.strokes.at(0).channels;
    ASSERT_EQ(channels.size(), 3u); // packet status, then the two buttons
    EXPECT_EQ(channels[1].kind, ChannelKind::button);
    EXPECT_EQ(channels[1].id, PropertyId::known(known_property::barrel_down));
    EXPECT_EQ(channels[2].id, PropertyId::known(known_property::cursor_down));
}

TEST(IsfDecode, AppliesTheStoredTransform) {
    // Bezier.isf keeps whole 1/96-inch units with a scale of 26.4583 to HIMETRIC, so every
    // coordinate read must be a whole number of those steps, rounded.
    const Ink ink = decode_isf(read_file(isf_data_dir() / "wpftest_Bezier.isf"));
    constexpr double step = 26.4583;
    std::size_t checked = 0;
    for (const Stroke& s : ink.strokes) {
        for (const Packet& p : s.packets) {
            EXPECT_NEAR(p.x / step, std::round(p.x / step), 0.05);
            EXPECT_NEAR(p.y / step, std::round(p.y / step), 0.05);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 1401u);
    EXPECT_EQ(decode_isf(encode_isf(ink)), ink);
}

} // namespace
} // namespace quillchart::ink
