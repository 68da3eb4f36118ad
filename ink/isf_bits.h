#pragma once

// Bounds-checked readers and writers for the ISF codec. Every read past the end throws
// IsfError, so the decoder never touches memory outside its input.

#include "ink/isf_codec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillchart::ink::isf_detail {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t remaining() const { return data_.size() - position_; }
    bool at_end() const { return position_ >= data_.size(); }
    std::size_t position() const { return position_; }

    std::uint8_t byte();
    std::uint64_t mbuint();
    std::int64_t mbsint();
    std::uint16_t le16();
    std::uint32_t le32();
    float float32();
    double float64();
    std::span<const std::uint8_t> bytes(std::uint64_t count);
    // The next `count` bytes as a reader of their own; this reader moves past them.
    ByteReader sub(std::uint64_t count) { return ByteReader(bytes(count)); }
    std::span<const std::uint8_t> rest() const { return data_.subspan(position_); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

class ByteWriter {
public:
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void mbuint(std::uint64_t value);
    void mbsint(std::int64_t value);
    void le32(std::uint32_t value);
    void float32(float value);
    void float64(double value);
    void append(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Bits are read and written most significant first.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}
    bool bit();
    std::uint64_t bits(unsigned count); // count <= 64
    std::size_t bytes_used() const { return (position_ + 7) / 8; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

class BitWriter {
public:
    void bits(std::uint64_t value, unsigned count); // count <= 64
    void bit(bool value) { bits(value ? 1 : 0, 1); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    unsigned used_in_last_ = 8;
};

std::size_t mbuint_size(std::uint64_t value);

} // namespace quillchart::ink::isf_detail
