// libFuzzer target: any bytes either decode or raise IsfError, and whatever decodes writes
// back to a stream that reads as the same ink.
#include "ink/isf_codec.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace quillchart::ink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Ink ink;
    try {
        ink = decode_isf(std::span(data, size));
    } catch (const IsfError&) {
        return 0;
    }
    (void)ink.bounds();
    if (const auto box = ink.bounds(BoundsMode::points_only)) {
        const Rect half{box->left, box->top,
                        static_cast<std::int32_t>(box->left + box->width() / 2), box->bottom};
        (void)ink.copy_from_rectangle(half);
    }
    for (const Compression compression : {Compression::maximum, Compression::none}) {
        try {
            const auto written = encode_isf(ink, compression);
            const Ink again = decode_isf(written);
            // Byte comparison rather than ==: a NaN read from a file never equals itself.
            if (encode_isf(again, compression) != written ||
                again.point_count() != ink.point_count()) {
                std::abort();
            }
        } catch (const IsfError&) {
            std::abort(); // what we decoded we must be able to write and read back
        }
    }
    return 0;
}
