#pragma once

// The two compressions inside an ISF stream: packet arrays (Huffman over delta-deltas, or
// bit-packing) and property data (bit-packed bytes, words or ints, or LZ).

#include "ink/isf_bits.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillchart::ink::isf_detail {

// Reads the algorithm byte and `count` values; leaves the reader after the last byte used.
std::vector<std::int32_t> decode_packet_array(ByteReader& reader, std::size_t count);
// Writes the algorithm byte and the values.
void encode_packet_array(std::span<const std::int32_t> values, Compression compression,
                         ByteWriter& out);

// `size` counts the data after the algorithm byte, as the format's size fields do.
std::vector<std::uint8_t> decode_property_data(ByteReader& reader, std::uint64_t size);
// Writes size, algorithm byte and data.
void encode_property_data(std::span<const std::uint8_t> data, ByteWriter& out);

} // namespace quillchart::ink::isf_detail
