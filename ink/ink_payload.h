#pragma once

// The handwriting payload in its ISF form, and the plain conversions around it: loading,
// saving, the validity check before a record is saved, sizes, moves and the hexadecimal text
// a payload travels in. No GUI here; the picture conversions live in ink_functions_unit.

#include "ink/isf_codec.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillchart::ink {

using Bytes = std::vector<std::uint8_t>;

// Raised by the payload conversions; the message is ready to be shown or wrapped in a reason.
class InkConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* unable_to_convert_stream = "Unable to convert Stream into Ink.\r\n";

// The old platform's codes for Save: format 0 is ISF; compression 1 maximum, 2 none.
enum class PersistenceFormat { ink_serialized_format = 0 };
enum class CompressionCode { maximum = 1, none = 2 };

Compression to_compression(CompressionCode code);

// Throws InkConversionError("Unable to convert Stream into Ink.\r\n" + reason).
Ink stream_to_ink(std::span<const std::uint8_t> stream);
Bytes ink_to_stream(const Ink& ink,
                    PersistenceFormat format = PersistenceFormat::ink_serialized_format,
                    CompressionCode compression = CompressionCode::maximum);
// Bytes of the ink saved without compression.
std::size_t ink_size(const Ink& ink);

// At least one stroke, and more than 50 bytes once saved with maximum compression.
bool check_ink_information(const Ink& ink, std::string& message);

// "0x" followed by two upper-case hexadecimal digits per byte.
std::string to_hex_literal(std::span<const std::uint8_t> bytes);

// Moves every stroke by an offset given in inches.
void move_ink(Ink& ink, double dx_inches, double dy_inches);

enum class ExtentMode { size, absolute };
struct Extent {
    std::int64_t x = 0; // width, or the right edge when absolute
    std::int64_t y = 0; // height, or the bottom edge when absolute
    bool operator==(const Extent&) const = default;
};
// An ink without strokes has the extent (0, 0).
Extent ink_extent(const Ink& ink, ExtentMode mode);
Extent ink_extent(std::span<const std::uint8_t> isf_stream, ExtentMode mode);

// Ink-space units to inches and back with the factor the stored layouts use.
double himetric_to_inches(double units);
std::int32_t inches_to_himetric(double inches);

} // namespace quillchart::ink
