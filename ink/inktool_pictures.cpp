/*
 * Supplies the picture outputs for inktool convert: each one draws the ink with ink_to_bitmap,
 * then encodes it as PNG through Qt's QImageWriter into memory or as JPEG through bitmap_to_jpeg,
 * with both ".jpg" and ".jpeg" using the JPEG writer.
 */
#include "ink/inktool_pictures.h"

#include "ink/ink_functions_unit.h"

#include <QBuffer>
#include <QImageWriter>

namespace quillchart::ink {

namespace {

std::vector<std::uint8_t> write_png(const Ink& ink) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed encode throws instead of returning empty bytes, so convert reports it as a failure.
    if (!writer.write(ink_to_bitmap(ink))) {
        throw InkConversionError("PNG: " + writer.errorString().toStdString());
    }
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> write_jpeg(const Ink& ink) {
    return bitmap_to_jpeg(ink_to_bitmap(ink));
}

} // namespace

std::vector<InktoolOutput> inktool_picture_outputs() {
    return {{".png", write_png}, {".jpg", write_jpeg}, {".jpeg", write_jpeg}};
}

} // namespace quillchart::ink
