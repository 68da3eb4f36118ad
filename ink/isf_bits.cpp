/*
 * Implements the byte and bit readers and writers the ISF codec shares. ByteReader keeps a
 * position into a borrowed span and moves it only after a bounds check, while ByteWriter appends
 * to a vector of its own. Multi-byte numbers carry seven bits per byte, low group first, with the
 * high bit set on every byte but the last. Signed numbers keep their sign in the lowest bit.
 * BitReader and BitWriter pack bits most significant first within each byte.
 */
#include "ink/isf_bits.h"

#include <bit>
#include <cstring>
#include <string>

namespace quillchart::ink::isf_detail {

namespace {

[[noreturn]] void out_of_data() {
    throw IsfError("The data ends in the middle of a value.");
}

// The magnitude sits above the sign bit, so 3 becomes 6 and -3 becomes 7, and mbsint turns these
// back.
std::uint64_t encode_zigzag(std::int64_t value) {
    const auto magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return magnitude << 1 | (value < 0 ? 1u : 0u);
}

} // namespace

std::uint8_t ByteReader::byte() {
    if (at_end()) {
        out_of_data();
    }
    return data_[position_++];
}

// For example, the bytes 0xAC 0x02 give 0x2C | 0x02 << 7 = 300. A tenth byte that still has its
// high bit set makes the loop end and throw.
std::uint64_t ByteReader::mbuint() {
    std::uint64_t value = 0;
    // A 64-bit value takes at most ten groups of seven bits.
    for (unsigned shift = 0; shift < 70; shift += 7) {
        const std::uint8_t b = byte();
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return value;
        }
    }
    throw IsfError("A multi-byte number is longer than 64 bits.");
}

// Undoes encode_zigzag: 7 gives magnitude 3 with the sign bit set, so the result is -3.
std::int64_t ByteReader::mbsint() {
    const std::uint64_t u = mbuint();
    const std::uint64_t magnitude = u >> 1;
    return (u & 1) ? static_cast<std::int64_t>(0 - magnitude)
                   : static_cast<std::int64_t>(magnitude);
}

// Little-endian, so the bytes 0x34 0x12 give 0x1234.
std::uint16_t ByteReader::le16() {
    const auto b = bytes(2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t ByteReader::le32() {
    const auto b = bytes(4);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

float ByteReader::float32() {
    return std::bit_cast<float>(le32());
}

double ByteReader::float64() {
    const std::uint64_t low = le32();
    const std::uint64_t high = le32();
    // The low word comes first, as ByteWriter::float64 writes it.
    return std::bit_cast<double>(high << 32 | low);
}

// The returned span points into the reader's data, so it stays valid only as long as that data
// does.
std::span<const std::uint8_t> ByteReader::bytes(std::uint64_t count) {
    if (count > remaining()) {
        throw IsfError("A size of " + std::to_string(count) + " bytes exceeds the " +
                       std::to_string(remaining()) + " bytes left.");
    }
    const auto result = data_.subspan(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return result;
}

// For example, 300 is written as 0xAC, which is the low seven bits 0x2C with the continuation bit
// set, followed by 0x02.
void ByteWriter::mbuint(std::uint64_t value) {
    while (value >= 0x80) {
        bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(value));
}

void ByteWriter::mbsint(std::int64_t value) {
    mbuint(encode_zigzag(value));
}

void ByteWriter::le32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void ByteWriter::float32(float value) {
    le32(std::bit_cast<std::uint32_t>(value));
}

void ByteWriter::float64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    le32(static_cast<std::uint32_t>(bits));
    le32(static_cast<std::uint32_t>(bits >> 32));
}

bool BitReader::bit() {
    if (position_ >= data_.size() * 8) {
        out_of_data();
    }
    // Bit 0 of the stream is the top bit of the first byte.
    const bool value = (data_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return value;
}

std::uint64_t BitReader::bits(unsigned count) {
    if (count > data_.size() * 8 - position_) {
        out_of_data();
    }
    std::uint64_t value = 0;
    while (count > 0) {
        const unsigned offset = position_ % 8;
        const unsigned take = std::min(count, 8 - offset);
        // Each pass takes only what is left of the current byte, so a read that starts mid-byte
        // and crosses into the next is stitched together from two or more chunks.
        const unsigned chunk = (data_[position_ / 8] >> (8 - offset - take)) & ((1u << take) - 1);
        value = (value << take) | chunk;
        position_ += take;
        count -= take;
    }
    return value;
}

void BitWriter::bits(std::uint64_t value, unsigned count) {
    while (count > 0) {
        // used_in_last_ starts at 8, so the first call opens a byte. bits(0b101, 3) followed by
        // bits(0b11, 2) fills that byte as 0b10111000, with the unused low bits left zero.
        if (used_in_last_ == 8) {
            bytes_.push_back(0);
            used_in_last_ = 0;
        }
        const unsigned take = std::min(count, 8 - used_in_last_);
        const unsigned chunk = static_cast<unsigned>(value >> (count - take)) & ((1u << take) - 1);
        bytes_.back() |= static_cast<std::uint8_t>(chunk << (8 - used_in_last_ - take));
        used_in_last_ += take;
        count -= take;
    }
}

// Counts bytes exactly as ByteWriter::mbuint writes them: 127 takes one byte, and 128 and 300 take
// two.
std::size_t mbuint_size(std::uint64_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

} // namespace quillchart::ink::isf_detail
