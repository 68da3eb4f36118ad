#pragma once

// The handwriting payload's conversions: ISF to a picture, pictures to and from JPEG, and how
// a payload read back from the database is told apart. Together with ink_payload.h (the
// conversions that need no GUI) this is the whole set the records and windows use.

#include "ink/ink_payload.h"
#include "ink/ink_renderer.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <span>

namespace quillchart::ink {

// The resolution ink is turned into pictures at unless a caller gives another.
inline constexpr double picture_dpi = 96.0;

// White bitmap of (right + 2) x (bottom + 2) pixels with the strokes at their own place, the
// space above and left of them kept. Throws InkConversionError.
QImage ink_to_bitmap(std::span<const std::uint8_t> isf_stream, double dpi = picture_dpi);
QImage ink_to_bitmap(const Ink& ink, double dpi = picture_dpi);

std::vector<std::uint8_t> bitmap_to_jpeg(const QImage& bitmap);
QImage jpeg_to_bitmap(std::span<const std::uint8_t> jpeg_stream);
// Saves with the given compression, renders what was saved and encodes it.
std::vector<std::uint8_t> ink_to_jpeg(const Ink& ink, CompressionCode compression);
std::vector<std::uint8_t> isf_stream_to_jpeg(std::span<const std::uint8_t> isf_stream,
                                             CompressionCode compression);

// A payload as the database gave it, seen as the bytes the conversions take.
inline std::span<const std::uint8_t> bytes_of(const QByteArray& payload) {
    return {reinterpret_cast<const std::uint8_t*>(payload.constData()),
            std::size_t(payload.size())};
}

// A payload made here, as the database takes it.
inline QByteArray byte_array_of(const Bytes& payload) {
    return QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size()));
}

// True when the JPEG decoder accepts the bytes. Never throws.
bool is_jpeg(std::span<const std::uint8_t> stream) noexcept;

// Copies of the strokes inside a pixel rectangle (left, top, right, bottom) of a window whose
// renderer is given; strokes crossing its edge are cut there. The source keeps its strokes.
Ink ink_from_rectangle(const Ink& ink, const QRect& pixels, const InkRenderer& renderer);

// A payload read back from a record.
struct StoredHandwriting {
    enum class Kind { nothing, ink, picture };
    Kind kind = Kind::nothing;
    Ink ink;
    QImage picture;
};

// Empty bytes are no handwriting; with application_ink_pure, or when the bytes are not a JPEG,
// they are loaded as ink; otherwise decoded as a picture. A JPEG read with application_ink_pure
// that does not load as ink is decoded as a picture too. Throws InkConversionError.
StoredHandwriting read_stored_handwriting(std::span<const std::uint8_t> payload,
                                          bool application_ink_pure);

} // namespace quillchart::ink
