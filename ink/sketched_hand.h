#pragma once

// A second hand for test ink, made apart from SyntheticHand so that a recogniser tuned on one
// can be measured on the other: its own letter shapes drawn here as pen paths (with the
// variant forms people write: a flagged or plain 1, an open or closed 4, a crossed 7), and its
// own model of variation: an elastic warp of the whole word, per-letter scale and shear,
// a tilted baseline, tremor in time, a speed profile that samples corners densely, and the
// habits of lifting the pen (i-dots and t-bars added after the word, letters joined or not).
// The same text, level and seed always give the same strokes.

#include "ink/ink_model.h"
#include "ink/synthetic_ink.h"

#include <cstdint>
#include <string_view>

namespace quillchart::recognition {

class SketchedHand {
public:
    // One line of text with its baseline at y = `baseline`, starting at x = `left`.
    ink::Ink write(std::string_view text, Neatness level, std::uint32_t seed,
                   std::int32_t left = 500, std::int32_t baseline = 1200) const;

    // Whether the hand has a drawn form for `c`; others are written as a short dash.
    static bool can_write(char c);
};

} // namespace quillchart::recognition
