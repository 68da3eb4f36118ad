/*
 * Converts between QImage and JPEG bytes through TurboJPEG, with a TurboJpegHandle made for each
 * call so the library handle is destroyed on every exit path, throws included. encode_jpeg
 * flattens the image onto white RGB888 and compresses it with 4:2:0 subsampling. decode_jpeg reads
 * the header first, checks the size, decompresses into RGB888 and returns RGB32. Every failure
 * surfaces as InkConversionError carrying the library's message.
 */
#include "ink/ink_jpeg.h"

#include "ink/ink_payload.h"

#include <QPainter>
#include <turbojpeg.h>
#include <utility>

namespace quillchart::ink {

TurboJpegHandle::TurboJpegHandle(Kind kind)
    : handle_(kind == Kind::compressor ? tjInitCompress() : tjInitDecompress()) {
    // No handle exists yet, so the message is asked for with a null handle, which gives the
    // library's global error text.
    if (!handle_) {
        throw InkConversionError(std::string("Unable to start the JPEG library: ") +
                                 tjGetErrorStr2(nullptr));
    }
}

TurboJpegHandle::~TurboJpegHandle() {
    if (handle_) {
        tjDestroy(handle_);
    }
}

TurboJpegHandle::TurboJpegHandle(TurboJpegHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

// The handle held now is destroyed before the other's is taken, so it does not leak; the
// self-check stops a self-move from destroying the only handle.
TurboJpegHandle& TurboJpegHandle::operator=(TurboJpegHandle&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            tjDestroy(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

std::string TurboJpegHandle::last_error() const {
    return tjGetErrorStr2(handle_);
}

namespace {

// Memory that tjCompress2 allocated.
struct TurboJpegBuffer {
    unsigned char* data = nullptr;
    ~TurboJpegBuffer() { tjFree(data); }
};

} // namespace

std::vector<std::uint8_t> encode_jpeg(const QImage& image, int quality) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        throw InkConversionError("The picture is empty.");
    }
    // JPEG has no transparency: see-through pixels are shown over white, as on paper.
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }
    TurboJpegHandle handle(TurboJpegHandle::Kind::compressor);
    TurboJpegBuffer buffer;
    unsigned long size = 0;
    // Rows are passed with bytesPerLine as the pitch because QImage pads each scanline to 4 bytes:
    // a 3-pixel RGB888 row is 9 bytes of data in 12. The output buffer starts null, so the library
    // allocates it and TurboJpegBuffer frees it.
    if (tjCompress2(handle.get(), rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()),
                    rgb.height(), TJPF_RGB, &buffer.data, &size, TJSAMP_420, quality,
                    TJFLAG_ACCURATEDCT) != 0) {
        throw InkConversionError(handle.last_error());
    }
    return std::vector<std::uint8_t>(buffer.data, buffer.data + size);
}

QImage decode_jpeg(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        throw InkConversionError("The JPEG stream is empty.");
    }
    TurboJpegHandle handle(TurboJpegHandle::Kind::decompressor);
    // The library takes a non-const pointer but does not write through it.
    auto* data = const_cast<unsigned char*>(bytes.data());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colour_space = 0;
    if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(bytes.size()), &width,
                            &height, &subsampling, &colour_space) != 0) {
        throw InkConversionError(handle.last_error());
    }
    // The product is taken in 64 bits so it cannot overflow int. The cap is 268,435,456 pixels:
    // 16384×16384 passes, 16385×16384 is refused.
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > 256LL * 1024 * 1024) {
        throw InkConversionError("The JPEG picture is too large.");
    }
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull()) {
        throw InkConversionError("Not enough memory for the JPEG picture.");
    }
    // A failure whose code is only a warning still produced pixels, so the picture is kept.
    if (tjDecompress2(handle.get(), data, static_cast<unsigned long>(bytes.size()), image.bits(),
                      width, int(image.bytesPerLine()), height, TJPF_RGB,
                      TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING) {
        throw InkConversionError(handle.last_error());
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace quillchart::ink
