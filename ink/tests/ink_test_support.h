#pragma once

// Small inks for the tests of conversions, rendering and fields.

#include "ink/ink_model.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillchart::ink::testing {

// A straight stroke from (x0, y0) to (x1, y1) in `points` packets, in HIMETRIC.
inline Stroke line_stroke(int x0, int y0, int x1, int y1, int points = 20,
                          DrawingAttributes attributes = {}, float pressure = 0.5f) {
    std::vector<Packet> packets;
    for (int i = 0; i < points; ++i) {
        const double t = points > 1 ? double(i) / (points - 1) : 0.0;
        packets.push_back(Packet{int(x0 + (x1 - x0) * t), int(y0 + (y1 - y0) * t), pressure, 0});
    }
    return make_stroke(packets, attributes);
}

inline Ink ink_of(std::vector<Stroke> strokes) {
    Ink ink;
    ink.strokes = std::move(strokes);
    return ink;
}

inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quillchart::ink::testing
