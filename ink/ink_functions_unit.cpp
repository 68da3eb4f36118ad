/*
 * Converts handwriting between ISF bytes, Ink, rendered bitmaps and JPEG, and sorts a stored
 * payload into ink or picture. Ink is rendered at a given dpi on white through InkRenderer, JPEG
 * work is passed to encode_jpeg and decode_jpeg, and ink_to_jpeg saves and reloads the ink first
 * so the picture shows what the chosen compression keeps. read_stored_handwriting chooses between
 * ink and picture from is_jpeg and application_ink_pure.
 */
#include "ink/ink_functions_unit.h"

#include "ink/ink_jpeg.h"

#include <QPainter>

namespace quillchart::ink {

QImage ink_to_bitmap(std::span<const std::uint8_t> isf_stream, double dpi) {
    return ink_to_bitmap(stream_to_ink(isf_stream), dpi);
}

QImage ink_to_bitmap(const Ink& ink, double dpi) {
    const InkRenderer renderer(dpi, dpi);
    // Empty ink falls back to a default Rect; the size grows from the pixel origin, so a right
    // edge at pixel 199 gives a width of 201.
    const QRect pixels = renderer.ink_space_to_pixel(ink.bounds().value_or(Rect{}));
    const int width = pixels.right() + 2;
    const int height = pixels.bottom() + 2;
    // The product is taken in 64 bits; the limit is 268,435,456 pixels.
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > 256LL * 1024 * 1024) {
        throw InkConversionError("The ink does not fit in a picture.");
    }
    QImage bitmap(width, height, QImage::Format_RGB32);
    if (bitmap.isNull()) {
        throw InkConversionError("Not enough memory for the picture of the ink.");
    }
    bitmap.fill(Qt::white);
    // 0.0254 metres per inch: 96 dpi gives 3779.5, rounded to 3780.
    const double dots_per_metre = dpi / 0.0254;
    bitmap.setDotsPerMeterX(qRound(dots_per_metre));
    bitmap.setDotsPerMeterY(qRound(dots_per_metre));
    QPainter painter(&bitmap);
    renderer.draw(painter, ink);
    return bitmap;
}

std::vector<std::uint8_t> bitmap_to_jpeg(const QImage& bitmap) {
    return encode_jpeg(bitmap);
}

QImage jpeg_to_bitmap(std::span<const std::uint8_t> jpeg_stream) {
    return decode_jpeg(jpeg_stream);
}

std::vector<std::uint8_t> ink_to_jpeg(const Ink& ink, CompressionCode compression) {
    const Bytes isf = ink_to_stream(ink, PersistenceFormat::ink_serialized_format, compression);
    // The reloaded stream is drawn at picture_dpi.
    return bitmap_to_jpeg(ink_to_bitmap(isf));
}

std::vector<std::uint8_t> isf_stream_to_jpeg(std::span<const std::uint8_t> isf_stream,
                                             CompressionCode compression) {
    return ink_to_jpeg(stream_to_ink(isf_stream), compression);
}

bool is_jpeg(std::span<const std::uint8_t> stream) noexcept {
    try {
        // Any failure in decoding counts as not JPEG, so the noexcept promise holds.
        return !decode_jpeg(stream).isNull();
    } catch (...) {
        return false;
    }
}

Ink ink_from_rectangle(const Ink& ink, const QRect& pixels, const InkRenderer& renderer) {
    return ink.copy_from_rectangle(renderer.pixel_to_ink_space(pixels));
}

StoredHandwriting read_stored_handwriting(std::span<const std::uint8_t> payload,
                                          bool application_ink_pure) {
    StoredHandwriting stored;
    if (payload.empty()) {
        return stored;
    }
    // A JPEG is decoded twice here: once to test it and once to keep it.
    if (application_ink_pure || !is_jpeg(payload)) {
        try {
            stored.kind = StoredHandwriting::Kind::ink;
            stored.ink = stream_to_ink(payload);
            return stored;
        } catch (const InkConversionError&) {
            // A workstation that saves only ink still shows the pictures others saved, rather
            // than an empty note; anything else keeps the reason why it cannot be read.
            if (!application_ink_pure || !is_jpeg(payload)) {
                throw;
            }
        }
        // The ink stays empty whenever a picture is kept.
        stored.ink = {};
        stored.kind = StoredHandwriting::Kind::picture;
        stored.picture = jpeg_to_bitmap(payload);
    } else {
        // A JPEG without application_ink_pure is never tried as ink.
        stored.kind = StoredHandwriting::Kind::picture;
        stored.picture = jpeg_to_bitmap(payload);
    }
    return stored;
}

} // namespace quillchart::ink
