/*
 * Plain conversions of the ISF handwriting payload: decoding and encoding through the ISF codec
 * with their errors wrapped as InkConversionError, the size and validity checks built on an
 * encoding, hexadecimal text, and offsets and extents converted between inches and ink-space
 * units.
 */
#include "ink/ink_payload.h"

#include <cmath>
#include <limits>

namespace quillchart::ink {

Compression to_compression(CompressionCode code) {
    // Every code other than none maps to maximum compression.
    return code == CompressionCode::none ? Compression::none : Compression::maximum;
}

Ink stream_to_ink(std::span<const std::uint8_t> stream) {
    try {
        return decode_isf(stream);
    } catch (const std::exception& e) {
        // Only std::exception is caught; its reason follows the fixed first line, so the message
        // reads that line and then the codec's reason.
        throw InkConversionError(std::string(unable_to_convert_stream) + e.what());
    }
}

Bytes ink_to_stream(const Ink& ink, PersistenceFormat, CompressionCode compression) {
    try {
        return encode_isf(ink, to_compression(compression));
    } catch (const std::exception& e) {
        // Encoding errors keep the codec's reason without the prefix that decoding adds.
        throw InkConversionError(e.what());
    }
}

std::size_t ink_size(const Ink& ink) {
    // Encodes the whole ink without compression on each call just to count the bytes.
    return ink_to_stream(ink, PersistenceFormat::ink_serialized_format, CompressionCode::none)
        .size();
}

bool check_ink_information(const Ink& ink, std::string& message) {
    if (ink.strokes.empty()) {
        message = "Not ink information.";
        return false;
    }
    // The empty check comes first; the size is that of the maximum-compression encoding, and
    // exactly 50 bytes still fails.
    if (ink_to_stream(ink).size() <= 50) {
        message = "Ink information too small.";
        return false;
    }
    message.clear();
    return true;
}

std::string to_hex_literal(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Exact length: two prefix characters and two digits per byte, e.g. {0x0A, 0xFF} gives
    // "0x0AFF"; an empty span gives just "0x".
    text.reserve(2 + 2 * bytes.size());
    text += "0x";
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

double himetric_to_inches(double units) {
    return units * inches_per_himetric;
}

std::int32_t inches_to_himetric(double inches) {
    const double units = std::round(inches / inches_per_himetric);
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // throws, as do infinities.
    if (!(units >= std::numeric_limits<std::int32_t>::min() &&
          units <= std::numeric_limits<std::int32_t>::max())) {
        throw InkConversionError("The offset is out of the ink space.");
    }
    return static_cast<std::int32_t>(units);
}

void move_ink(Ink& ink, double dx_inches, double dy_inches) {
    // Both offsets are converted before the move, so an out-of-range offset throws with the ink
    // untouched.
    ink.move(inches_to_himetric(dx_inches), inches_to_himetric(dy_inches));
}

Extent ink_extent(const Ink& ink, ExtentMode mode) {
    const auto box = ink.bounds();
    // An ink without bounds gives (0, 0) in either mode.
    if (!box) {
        return {};
    }
    if (mode == ExtentMode::absolute) {
        return {box->right, box->bottom};
    }
    return {box->width(), box->height()};
}

Extent ink_extent(std::span<const std::uint8_t> isf_stream, ExtentMode mode) {
    return ink_extent(stream_to_ink(isf_stream), mode);
}

} // namespace quillchart::ink
