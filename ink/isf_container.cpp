/*
 * Finds the ISF bytes inside the wrappers a caller may pass. unwrap_container first strips a
 * "base64:" prefix and decodes the rest into the result's own storage. It then checks the bytes,
 * decoded or not, for a GIF signature, and if one is found it walks the GIF blocks and takes the
 * first comment extension whose joined sub-blocks begin with a zero byte. Bytes that are neither
 * base64 nor GIF come back as a span into the caller's buffer, so that span lives only as long as
 * the caller's bytes.
 */
#include "ink/isf_container.h"

#include "ink/isf_bits.h"

#include <algorithm>
#include <string_view>

namespace quillchart::ink::isf_detail {

namespace {

constexpr std::string_view base64_prefix = "base64:";

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

bool is_gif(std::span<const std::uint8_t> bytes) {
    return starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a");
}

int base64_value(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

std::vector<std::uint8_t> decode_base64(std::span<const std::uint8_t> text) {
    std::vector<std::uint8_t> out;
    // Every four base64 characters give at most three bytes; the extra three cover a trailing
    // partial group, so eight characters reserve nine bytes.
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const std::uint8_t c : text) {
        if (c == 0 || c == '=') {
            break; // padding or the terminating NUL ends the text
        }
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
            continue;
        }
        const int value = base64_value(c);
        if (value < 0) {
            throw IsfError("Invalid character in base64 ink text.");
        }
        // At most 13 bits are pending at once (fewer than 8 left over plus 6 new), so masking to
        // 24 bits never drops a bit still to be written.
        accumulator = (accumulator << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Shifting by the bits still pending takes the oldest eight; the cast drops older ones
            // above them. For "TQ==", T (19) and Q (16) give twelve bits, so bits becomes 4 and
            // the byte is 0x4D, and then '=' ends the loop.
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
        }
    }
    return out;
}

void skip_sub_blocks(ByteReader& reader, std::vector<std::uint8_t>* collect) {
    for (;;) {
        // Each sub-block is a length byte followed by that many bytes; a zero length ends the
        // chain.
        const std::uint8_t length = reader.byte();
        if (length == 0) {
            return;
        }
        const auto block = reader.bytes(length);
        if (collect) {
            collect->insert(collect->end(), block.begin(), block.end());
        }
    }
}

void skip_color_table(ByteReader& reader, std::uint8_t packed) {
    if (packed & 0x80) {
        // The low three bits N give a table of 2^(N+1) three-byte entries: packed 0x87 skips 3 <<
        // 8 = 768 bytes.
        reader.bytes(3u << ((packed & 0x07) + 1));
    }
}

// The first GIF comment that holds an ISF stream (one that starts with version 0).
std::vector<std::uint8_t> isf_from_gif(std::span<const std::uint8_t> gif) {
    ByteReader reader(gif);
    // Skips the six-byte signature and the screen width and height, reads the packed flags, then
    // skips the background index and aspect byte.
    reader.bytes(6 + 4);
    const std::uint8_t packed = reader.byte();
    reader.bytes(2);
    skip_color_table(reader, packed);
    while (!reader.at_end()) {
        const std::uint8_t block = reader.byte();
        if (block == 0x3B) {
            break; // trailer
        }
        if (block == 0x21) {
            const std::uint8_t label = reader.byte();
            std::vector<std::uint8_t> comment;
            skip_sub_blocks(reader, label == 0xFE ? &comment : nullptr);
            // A comment is taken only if its first byte is zero, the stream's version; other
            // comments and extensions are passed over.
            if (!comment.empty() && comment[0] == 0) {
                return comment;
            }
        } else if (block == 0x2C) {
            // Image left, top, width and height, before the image's own packed flags.
            reader.bytes(8);
            skip_color_table(reader, reader.byte());
            reader.byte(); // LZW minimum code size
            skip_sub_blocks(reader, nullptr);
        } else {
            throw IsfError("Unknown block in GIF data.");
        }
    }
    throw IsfError("The GIF picture holds no ink.");
}

} // namespace

UnwrappedIsf unwrap_container(std::span<const std::uint8_t> bytes) {
    UnwrappedIsf result;
    bool base64 = false;
    if (starts_with(bytes, base64_prefix)) {
        base64 = true;
        result.storage = decode_base64(bytes.subspan(base64_prefix.size()));
        // From here on, the GIF check and the fallback both look at the decoded bytes.
        bytes = result.storage;
    }
    if (is_gif(bytes)) {
        // isf_from_gif finishes reading the decoded bytes before storage is replaced, so the span
        // it reads from stays valid during the call.
        result.storage = isf_from_gif(bytes);
        result.isf = result.storage;
        result.container = base64 ? Container::base64_fortified_gif : Container::fortified_gif;
        return result;
    }
    result.isf = bytes;
    result.container = base64 ? Container::base64_isf : Container::isf;
    return result;
}

} // namespace quillchart::ink::isf_detail
