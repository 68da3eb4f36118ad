#pragma once

// Ink Serialized Format: reading and writing the handwriting payload.
//
// Reads raw ISF, the "base64:" text form and fortified GIF files (the ISF kept in a GIF
// comment), compressed or not. Writes raw ISF only. Point coordinates come out in HIMETRIC
// with any transform in the file applied.

#include "ink/ink_model.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace quillchart::ink {

// Thrown for bytes that are not valid ISF, and for inks that cannot be written. The message
// is a short reason meant to follow "Unable to convert Stream into Ink.\r\n".
class IsfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Compression {
    maximum, // per array, the smaller of Huffman over delta-deltas and bit-packing
    none,    // every packet value as a plain 32-bit field
};

enum class Container { isf, base64_isf, fortified_gif, base64_fortified_gif };

const char* container_name(Container container);

struct DecodedIsf {
    Ink ink;
    Container container = Container::isf;
    std::size_t isf_size = 0; // bytes of the ISF stream itself, header included
};

// Throws IsfError. Bytes after the stream's declared size are ignored.
DecodedIsf decode_isf_file(std::span<const std::uint8_t> bytes);
Ink decode_isf(std::span<const std::uint8_t> bytes);

// Throws IsfError when a property of the ink cannot be represented.
std::vector<std::uint8_t> encode_isf(const Ink& ink,
                                     Compression compression = Compression::maximum);

} // namespace quillchart::ink
