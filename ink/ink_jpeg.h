#pragma once

// JPEG through libjpeg-turbo's TurboJPEG API, with its handle owned in one place.

#include <QImage>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillchart::ink {

// Owns one tjhandle. Throws InkConversionError when the library cannot make one.
class TurboJpegHandle {
public:
    enum class Kind { compressor, decompressor };

    explicit TurboJpegHandle(Kind kind);
    ~TurboJpegHandle();
    TurboJpegHandle(const TurboJpegHandle&) = delete;
    TurboJpegHandle& operator=(const TurboJpegHandle&) = delete;
    TurboJpegHandle(TurboJpegHandle&& other) noexcept;
    TurboJpegHandle& operator=(TurboJpegHandle&& other) noexcept;

    void* get() const { return handle_; }
    // The library's message for the last failure on this handle.
    std::string last_error() const;

private:
    void* handle_ = nullptr;
};

// The quality the old platform's encoder used when none was set.
inline constexpr int default_jpeg_quality = 90;

// Throws InkConversionError with the library's message.
std::vector<std::uint8_t> encode_jpeg(const QImage& image, int quality = default_jpeg_quality);
QImage decode_jpeg(std::span<const std::uint8_t> bytes);

} // namespace quillchart::ink
