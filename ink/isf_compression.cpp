/*
 * Packs and unpacks the numeric arrays of ISF. Per-stroke packet values are stored either as
 * Huffman codes over delta-deltas or as fixed-width bit fields. Property blobs are stored as raw
 * bytes, as bytes, words or ints repacked into fewer bits, or, when decoding only, as LZ data. The
 * Huffman side rests on eight constant tables whose per-prefix minimum magnitudes are built at
 * compile time; the coder, the cost estimate and the reader all walk the same prefix ranges, so
 * they must stay in step. Each encoder costs its candidates and writes an algorithm byte that the
 * matching decoder switches on, and each array decoder reads bits through a BitReader over the
 * rest of its ByteReader, then advances the ByteReader by the bytes used, so the next field starts
 * on a byte boundary.
 */
#include "ink/isf_compression.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <string>

namespace quillchart::ink::isf_detail {

namespace {

// The eight default Huffman tables: the number of data bits after a prefix of k ones.
struct HuffmanTable {
    // Data bits after a prefix of k ones: the low bit is the sign, the other bits[k]-1 bits the
    // offset above minimum[k]. Entries at or past size are unused.
    std::array<unsigned, 10> bits;
    unsigned size; // prefixes 0..size-1 carry values; a prefix of `size` ones is the escape
    // Smallest magnitude each prefix carries; prefix k covers 2^(bits[k]-1) magnitudes starting at
    // minimum[k].
    std::array<std::uint64_t, 10> minimum{};
};

// Builds minimum by stacking each prefix's range on the one before. For table 0 this gives 0, 1,
// 2, 4, 12, 44: prefix 1 holds one magnitude, prefix 2 two, prefix 3 eight, prefix 4 thirty-two.
constexpr HuffmanTable make_table(std::array<unsigned, 10> bits, unsigned size) {
    HuffmanTable table{bits, size};
    table.minimum[0] = 0;
    // Prefix 0 stands for zero alone with no data bits, so prefix 1 starts at magnitude 1.
    if (size > 1) {
        table.minimum[1] = 1;
    }
    for (unsigned k = 2; k < size; ++k) {
        table.minimum[k] = table.minimum[k - 1] + (std::uint64_t{1} << (bits[k - 1] - 1));
    }
    return table;
}

// Indexed by the low five bits of a Huffman algorithm byte; an index of 8 or more is rejected when
// decoding.
constexpr std::array<HuffmanTable, 8> huffman_tables{
    make_table({0, 1, 2, 4, 6, 8, 12, 16, 24, 32}, 10),
    make_table({0, 1, 1, 2, 4, 8, 12, 16, 24, 32}, 10),
    make_table({0, 1, 1, 1, 2, 4, 8, 14, 22, 32}, 10),
    make_table({0, 2, 2, 3, 5, 8, 12, 16, 24, 32}, 10),
    make_table({0, 3, 4, 5, 8, 12, 16, 24, 32}, 9),
    make_table({0, 4, 6, 8, 12, 16, 24, 32}, 8),
    make_table({0, 6, 8, 12, 16, 24, 32}, 7),
    make_table({0, 7, 8, 12, 16, 24, 32}, 7),
};

constexpr std::uint64_t largest_plain_magnitude = std::numeric_limits<std::int32_t>::max();

// Whether an escape may start here; the two halves of an escape may not escape again.
enum class Escape { allowed, forbidden };

// Negates in unsigned arithmetic and converts back, which in C++20 wraps modulo 2^64 instead of
// overflowing.
std::int64_t signed_magnitude(std::uint64_t magnitude, bool negative) {
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

// Counts ones up to a zero to pick the prefix. Example with table 0: ones 1, 1, a zero, then two
// data bits forming 3 give prefix 2 and magnitude (3 >> 1) + minimum[2] = 3, with sign bit 1, so
// -3.
std::int64_t decode_huffman_value(BitReader& bits, const HuffmanTable& table, Escape escape) {
    unsigned prefix = 0;
    while (bits.bit()) {
        // More than size ones has no meaning; exactly size ones followed by a zero is the escape.
        if (++prefix > table.size) {
            throw IsfError("Invalid Huffman code in packet data.");
        }
    }
    if (prefix == 0) {
        return 0;
    }
    if (prefix < table.size) {
        const std::uint64_t d = bits.bits(table.bits[prefix]);
        return signed_magnitude((d >> 1) + table.minimum[prefix], d & 1);
    }
    if (escape == Escape::forbidden) {
        throw IsfError("Nested escape in Huffman packet data.");
    }
    // A value beyond 32 bits: the high part and sign, then the low 32 bits.
    const auto extra =
        static_cast<std::uint64_t>(decode_huffman_value(bits, table, Escape::forbidden));
    const auto data =
        static_cast<std::uint64_t>(decode_huffman_value(bits, table, Escape::forbidden));
    // Bit 0 of extra is the sign and its higher bits are the magnitude's high 32 bits; only the
    // low 32 bits of data are kept.
    return signed_magnitude((extra >> 1) << 32 | (data & 0xFFFFFFFFu), extra & 1);
}

// Works in unsigned arithmetic so the most negative int64 has a magnitude too.
std::uint64_t magnitude_of(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// For magnitude >= 1. Delta-deltas of handwriting are mostly small, so count up from 1.
constexpr unsigned plain_prefix(const HuffmanTable& table, std::uint64_t magnitude) {
    // Climbs while the next prefix's minimum is still within reach, stopping at size-1, the last
    // non-escape prefix. Table 0 with magnitude 3: minimum[2] = 2 is not above 3, so move to 2;
    // minimum[3] = 4 is, so stop.
    unsigned prefix = 1;
    while (prefix + 1 < table.size && magnitude >= table.minimum[prefix + 1]) {
        ++prefix;
    }
    return prefix;
}

// Whether a magnitude has a non-escape code, that is, lies below the end of the last prefix's
// range. Used only for the low 32 bits of an escape, which can exceed that end and then rule the
// table out.
bool plain_fits(const HuffmanTable& table, std::uint64_t magnitude) {
    const unsigned last = table.size - 1;
    return magnitude < table.minimum[last] ||
           magnitude - table.minimum[last] < (std::uint64_t{1} << (table.bits[last] - 1));
}

// Cost of one value: the prefix ones, the terminating zero and the data bits; zero costs one bit.
// -3 under table 0 costs 2 + 1 + 2 = 5.
constexpr std::uint64_t plain_bits(const HuffmanTable& table, std::uint64_t magnitude) {
    if (magnitude == 0) {
        return 1;
    }
    const unsigned prefix = plain_prefix(table, magnitude);
    return prefix + 1 + table.bits[prefix];
}

// Bits each table spends on the magnitudes below `small_limit`, worked out once.
constexpr std::uint64_t small_limit = 64;

// plain_bits for every table and each magnitude below small_limit, evaluated at compile time and
// looked up by encode_packet_array.
constexpr auto small_value_bits = [] {
    std::array<std::array<std::uint64_t, small_limit>, huffman_tables.size()> bits{};
    for (std::size_t t = 0; t < huffman_tables.size(); ++t) {
        for (std::uint64_t m = 0; m < small_limit; ++m) {
            bits[t][m] = plain_bits(huffman_tables[t], m);
        }
    }
    return bits;
}();

struct EscapeParts {
    std::uint64_t extra;
    std::uint64_t data;
};

// extra holds the magnitude's high 32 bits shifted left one with the sign in bit 0; data holds the
// low 32 bits. decode_huffman_value joins them back.
EscapeParts escape_parts(std::int64_t value) {
    const std::uint64_t magnitude = magnitude_of(value);
    return {(magnitude >> 32) << 1 | (value < 0 ? 1u : 0u), magnitude & 0xFFFFFFFFu};
}

// Bits the table needs for the values, or nothing when a value cannot be coded with it.
std::optional<std::uint64_t> huffman_bits(const HuffmanTable& table,
                                          std::span<const std::int64_t> values) {
    std::uint64_t total = 0;
    for (const std::int64_t v : values) {
        const std::uint64_t magnitude = magnitude_of(v);
        if (magnitude <= largest_plain_magnitude) {
            total += plain_bits(table, magnitude);
            continue;
        }
        // A value past 32 bits costs the escape prefix (size ones and a zero), then both parts as
        // plain codes; the table is unusable when the low part has no plain code.
        const auto parts = escape_parts(v);
        if (!plain_fits(table, parts.data)) {
            return std::nullopt;
        }
        total += table.size + 1 + plain_bits(table, parts.extra) + plain_bits(table, parts.data);
    }
    return total;
}

// Writes prefix ones, a zero, then the offset above minimum[prefix] shifted left with the sign in
// bit 0, in exactly bits[prefix] bits, mirroring decode_huffman_value.
void write_plain(BitWriter& out, const HuffmanTable& table, std::uint64_t magnitude,
                 bool negative) {
    if (magnitude == 0) {
        out.bit(false);
        return;
    }
    const unsigned prefix = plain_prefix(table, magnitude);
    out.bits((std::uint64_t{1} << prefix) - 1, prefix);
    out.bit(false);
    out.bits((magnitude - table.minimum[prefix]) << 1 | (negative ? 1u : 0u), table.bits[prefix]);
}

// Writes exactly what huffman_bits costed, since encode_packet_array picks the table on that
// count; it is reached only for a table that huffman_bits accepted.
void write_huffman(BitWriter& out, const HuffmanTable& table,
                   std::span<const std::int64_t> values) {
    for (const std::int64_t v : values) {
        const std::uint64_t magnitude = magnitude_of(v);
        if (magnitude <= largest_plain_magnitude) {
            write_plain(out, table, magnitude, v < 0);
            continue;
        }
        const auto parts = escape_parts(v);
        // Escape prefix of size ones; the parts after it are always written as non-negative.
        out.bits((std::uint64_t{1} << table.size) - 1, table.size);
        out.bit(false);
        write_plain(out, table, parts.extra, false);
        write_plain(out, table, parts.data, false);
    }
}

// Second differences with two leading zeros assumed: 5, 7, 10 becomes 5, -3, 1. Kept in 64 bits
// because combinations of 32-bit values can pass 32 bits.
std::vector<std::int64_t> delta_deltas(std::span<const std::int32_t> values) {
    std::vector<std::int64_t> result;
    result.reserve(values.size());
    std::int64_t previous = 0;
    std::int64_t before = 0;
    for (const std::int32_t v : values) {
        result.push_back(v - 2 * previous + before);
        before = previous;
        previous = v;
    }
    return result;
}

// Undoing delta-deltas modulo 2^32 gives the same 32-bit values as doing it exactly.
class DeltaDeltaUndo {
public:
    // Inverse of delta_deltas, value = dd + 2 * previous - before, so 5, -3, 1 gives back 5, 7,
    // 10.
    std::int32_t next(std::int64_t dd) {
        const std::uint32_t value = static_cast<std::uint32_t>(dd) + 2 * previous_ - before_;
        before_ = previous_;
        previous_ = value;
        return static_cast<std::int32_t>(value);
    }

private:
    std::uint32_t previous_ = 0;
    std::uint32_t before_ = 0;
};

// Treats bit bits-1 as the sign and fills every bit above it with ones when it is set.
std::int64_t sign_extend(std::uint64_t raw, unsigned bits) {
    if (bits < 64 && (raw >> (bits - 1)) & 1) {
        return static_cast<std::int64_t>(raw | ~((std::uint64_t{1} << bits) - 1));
    }
    return static_cast<std::int64_t>(raw);
}

// Example: 5 (0101) and -8 (1000) both need 4 bits; 0 and -1 need 1.
unsigned bits_for(std::int32_t value) {
    // Two's complement width, sign bit included.
    const std::uint32_t magnitude =
        value < 0 ? ~static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    unsigned bits = 1;
    while (bits < 32 && (magnitude >> (bits - 1)) != 0) {
        ++bits;
    }
    return bits;
}

// The algorithm byte is the width, with 0 meaning 32 and the delta-delta flag 0x20 clear, so
// values are stored as they are; masking keeps only the low bits of negative values.
void write_bit_packed(ByteWriter& out, std::span<const std::int32_t> values, unsigned bits) {
    out.byte(static_cast<std::uint8_t>(bits == 32 ? 0 : bits));
    BitWriter packed;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    for (const std::int32_t v : values) {
        packed.bits(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) & mask, bits);
    }
    out.append(packed.bytes());
}

// Values continue across bit boundaries; the reader is then advanced by the bytes the BitReader
// reports as used.
std::vector<std::int32_t> decode_huffman_array(ByteReader& reader, std::size_t count,
                                               const HuffmanTable& table) {
    std::vector<std::int32_t> values;
    values.reserve(count);
    BitReader bits(reader.rest());
    DeltaDeltaUndo undo;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(undo.next(decode_huffman_value(bits, table, Escape::allowed)));
    }
    reader.bytes(bits.bytes_used());
    return values;
}

std::vector<std::int32_t> decode_bit_packed_array(ByteReader& reader, std::size_t count,
                                                  std::uint8_t algorithm) {
    // The low five bits give the width, 0 standing for 32; bit 0x20 marks delta-deltas.
    const unsigned bits = (algorithm & 0x1F) == 0 ? 32 : algorithm & 0x1F;
    const bool with_delta_deltas = algorithm & 0x20;
    std::vector<std::int32_t> values;
    values.reserve(count);
    DeltaDeltaUndo undo;
    std::size_t i = 0;
    if (with_delta_deltas) {
        // The first two delta-deltas are written whole, the rest packed.
        for (; i < count && i < 2; ++i) {
            values.push_back(undo.next(reader.mbsint()));
        }
    }
    BitReader packed(reader.rest());
    for (; i < count; ++i) {
        // Fields are two's complement in the stated width, so each is sign extended before use.
        const std::int64_t v = sign_extend(packed.bits(bits), bits);
        values.push_back(with_delta_deltas ? undo.next(v) : static_cast<std::int32_t>(v));
    }
    reader.bytes(packed.bytes_used());
    return values;
}

// Property data: how many bits each unit takes and how many padding units end the data.
struct UnitPacking {
    unsigned bits;
    unsigned pads;
};

// Maps the index in a property algorithm byte to a unit width and padding count: 0 is whole bytes,
// 1 to 8 one bit with 0 to 7 pads, 9 to 12 two bits, 13 to 15 three bits, 16 to 23 four to seven
// bits with 0 or 1 pad alternating, and 24 up index-16 bits with none.
UnitPacking unit_packing(unsigned index) {
    if (index == 0) {
        return {8, 0};
    }
    if (index <= 8) {
        return {1, index - 1};
    }
    if (index <= 12) {
        return {2, index - 9};
    }
    if (index <= 15) {
        return {3, index - 13};
    }
    if (index < 24) {
        return {4 + (index - 16) / 2, (index - 16) % 2};
    }
    return {index - 16, 0};
}

// The algorithm byte for `count` units of `unit_bytes` packed in `bits` bits each, when one
// exists: the reader works out the count from the data length less the padding units.
std::optional<std::uint8_t> property_algorithm(unsigned unit_bytes, unsigned bits,
                                               std::size_t count) {
    // Pads are whole units that would fit in the last byte's spare bits. Example: 4 units of 3
    // bits fill 12 bits, rounded to 16; 16 / 3 = 5, so 1 pad and index 14, and the reader's 5
    // available units less 1 pad give back 4.
    const std::size_t payload_bits = (count * bits + 7) / 8 * 8;
    const auto pads = static_cast<unsigned>(payload_bits / bits - count);
    unsigned index = 0;
    if (bits == 1) {
        index = 1 + pads;
    } else if (bits == 2) {
        index = 9 + pads;
    } else if (bits == 3) {
        index = 13 + pads;
    } else if (bits < 8) {
        index = 16 + 2 * (bits - 4) + pads;
    } else if (unit_bytes > 1) {
        index = bits + 16; // from 8 bits up there is no padding to count
    } else {
        return std::nullopt; // whole bytes go as they are
    }
    // Ints carry a six-bit index, bytes and words five, so words wider than 15 bits and ints wider
    // than 47 get no algorithm.
    const unsigned largest = unit_bytes == 4 ? 0x3F : 0x1F;
    if (index > largest) {
        return std::nullopt;
    }
    // Bit 0x40 marks ints and 0x20 words, as decode_property_data reads them.
    const std::uint8_t kind = unit_bytes == 4 ? 0x40 : unit_bytes == 2 ? 0x20 : 0x00;
    return static_cast<std::uint8_t>(kind | index);
}

// A flags byte governs the next eight items: a set bit means one literal byte, a clear bit a
// two-byte reference into a 4096-byte ring that starts zeroed with writing at 4080.
std::vector<std::uint8_t> decode_lz(std::span<const std::uint8_t> input) {
    constexpr std::size_t ring_size = 4096;
    std::array<std::uint8_t, ring_size> ring{};
    std::size_t write = ring_size - 16;
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    const auto emit = [&](std::uint8_t c) {
        out.push_back(c);
        ring[write] = c;
        write = (write + 1) % ring_size;
    };
    while (i < input.size()) {
        const std::uint8_t flags = input[i++];
        for (int item = 0; item < 8 && i < input.size(); ++item) {
            if ((flags >> item) & 1) {
                emit(input[i++]);
                continue;
            }
            if (i + 1 >= input.size()) {
                throw IsfError("LZ data ends inside a match.");
            }
            // Twelve-bit offset from the first byte and the high nibble of the second; the low
            // nibble plus 3 is the length, 3 to 18. Example: 0x34, 0x52 gives offset 0x534 and
            // length 5.
            const std::size_t offset = input[i] | (input[i + 1] & 0xF0) << 4;
            const std::size_t length = (input[i + 1] & 0x0F) + 3;
            i += 2;
            // Copies one byte at a time through the ring, so a reference overlapping the write
            // position repeats bytes it has just emitted.
            for (std::size_t k = 0; k < length; ++k) {
                emit(ring[(offset + k) % ring_size]);
            }
        }
    }
    return out;
}

} // namespace

// Top bits 10 of the algorithm byte select Huffman with the table in the low five bits, 00 selects
// bit-packing; 01 and 11 are rejected.
std::vector<std::int32_t> decode_packet_array(ByteReader& reader, std::size_t count) {
    const std::uint8_t algorithm = reader.byte();
    // Every value takes at least one bit, so the count cannot outgrow the data.
    if (count > reader.remaining() * 8) {
        throw IsfError("A stroke claims " + std::to_string(count) +
                       " points, more than its data can hold.");
    }
    if ((algorithm & 0xC0) == 0x80) {
        const unsigned index = algorithm & 0x1F;
        if (index >= huffman_tables.size()) {
            throw IsfError("Unsupported Huffman table " + std::to_string(index) + ".");
        }
        return decode_huffman_array(reader, count, huffman_tables[index]);
    }
    if ((algorithm & 0xC0) == 0) {
        return decode_bit_packed_array(reader, count, algorithm);
    }
    throw IsfError("Unknown packet compression " + std::to_string(algorithm) + ".");
}

void encode_packet_array(std::span<const std::int32_t> values, Compression compression,
                         ByteWriter& out) {
    if (compression == Compression::none) {
        write_bit_packed(out, values, 32);
        return;
    }
    // Width that holds every value in two's complement, at least 1.
    unsigned pack_bits = 1;
    for (const std::int32_t v : values) {
        pack_bits = std::max(pack_bits, bits_for(v));
    }
    const std::uint64_t packed_bytes = (values.size() * std::uint64_t{pack_bits} + 7) / 8;

    const auto dd = delta_deltas(values);
    // Most delta-deltas are small: count those once instead of costing each under every table.
    std::array<std::uint64_t, small_limit> small_counts{};
    std::vector<std::int64_t> large;
    for (const std::int64_t v : dd) {
        const std::uint64_t magnitude = magnitude_of(v);
        if (magnitude < small_limit) {
            ++small_counts[magnitude];
        } else {
            large.push_back(v);
        }
    }
    std::optional<std::size_t> best_table;
    std::uint64_t best_bits = 0;
    // A table's cost is the precounted small magnitudes times their looked-up cost plus the large
    // values costed one by one; on a tie the lower table index is kept.
    for (std::size_t t = 0; t < huffman_tables.size(); ++t) {
        auto bits = huffman_bits(huffman_tables[t], large);
        for (std::uint64_t m = 0; bits && m < small_limit; ++m) {
            *bits += small_counts[m] * small_value_bits[t][m];
        }
        if (bits && (!best_table || *bits < best_bits)) {
            best_table = t;
            best_bits = *bits;
        }
    }
    // Bit-packing wins when no table can code every value or Huffman would take more bytes; on
    // equal bytes Huffman is kept, so an empty array gets table 0.
    if (!best_table || (best_bits + 7) / 8 > packed_bytes) {
        write_bit_packed(out, values, pack_bits);
        return;
    }
    out.byte(static_cast<std::uint8_t>(0x80 | *best_table));
    BitWriter bits;
    write_huffman(bits, huffman_tables[*best_table], dd);
    out.append(bits.bytes());
}

// size counts the payload after the algorithm byte. 0x80 means LZ; otherwise bits 0x40 and 0x20
// pick int, word or byte units and the rest is the unit_packing index.
std::vector<std::uint8_t> decode_property_data(ByteReader& reader, std::uint64_t size) {
    const std::uint8_t algorithm = reader.byte();
    const auto payload = reader.bytes(size);
    if (algorithm == 0x80) {
        return decode_lz(payload);
    }
    const unsigned unit_bytes = (algorithm & 0x40) ? 4 : (algorithm & 0x20) ? 2 : 1;
    const unsigned index = (algorithm & 0x40) ? algorithm & 0x3F : algorithm & 0x1F;
    const UnitPacking packing = unit_packing(index);
    if (unit_bytes == 1 && packing.bits == 8) {
        return {payload.begin(), payload.end()};
    }
    // The unit count is not stored: it is as many units as the payload bits hold, less the padding
    // units from the index.
    const std::size_t available = payload.size() * 8 / packing.bits;
    const std::size_t units = available > packing.pads ? available - packing.pads : 0;
    std::vector<std::uint8_t> out;
    out.reserve(units * unit_bytes);
    BitReader bits(payload);
    for (std::size_t u = 0; u < units; ++u) {
        std::uint64_t value = bits.bits(packing.bits);
        // Only ints are sign extended; bytes and words come back zero-filled.
        if (unit_bytes == 4 && packing.bits < 32) {
            value = static_cast<std::uint64_t>(sign_extend(value, packing.bits));
        }
        // Each unit goes out least significant byte first.
        for (unsigned b = 0; b < unit_bytes; ++b) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
        }
    }
    return out;
}

void encode_property_data(std::span<const std::uint8_t> data, ByteWriter& out) {
    // Bytes as they are, unless packing them as bytes, words or ints in fewer bits is smaller.
    std::uint8_t best_algorithm = 0;
    // Raw bytes under algorithm 0 are the fallback, replaced only by a strictly smaller packing.
    std::vector<std::uint8_t> best(data.begin(), data.end());
    for (const unsigned unit_bytes : {1u, 2u, 4u}) {
        // A unit size is tried only when it divides the data; empty data stays raw, giving size 0
        // and algorithm 0.
        if (data.empty() || data.size() % unit_bytes != 0) {
            continue;
        }
        std::vector<std::uint64_t> units;
        unsigned bits = 1;
        for (std::size_t i = 0; i < data.size(); i += unit_bytes) {
            // Units are read least significant byte first, the order decode_property_data writes
            // them back in.
            std::uint32_t value = 0;
            for (unsigned b = 0; b < unit_bytes; ++b) {
                value |= std::uint32_t{data[i + b]} << (8 * b);
            }
            // Ints are read back sign-extended; bytes and words are not.
            bits = std::max(bits, unit_bytes == 4 ? bits_for(static_cast<std::int32_t>(value))
                                                  : std::bit_width(value));
            units.push_back(value);
        }
        // Skips a unit size with no algorithm byte, such as bytes that need all eight bits.
        const auto algorithm = property_algorithm(unit_bytes, bits, units.size());
        if (!algorithm) {
            continue;
        }
        BitWriter packed;
        for (const std::uint64_t unit : units) {
            packed.bits(unit & ((std::uint64_t{1} << bits) - 1), bits);
        }
        if (packed.bytes().size() < best.size()) {
            best_algorithm = *algorithm;
            best = std::move(packed.bytes());
        }
    }
    // The size counts only the packed bytes, not the algorithm byte written after it.
    out.mbuint(best.size());
    out.byte(best_algorithm);
    out.append(best);
}

} // namespace quillchart::ink::isf_detail
