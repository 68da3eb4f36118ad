#pragma once

// inktool: a command-line look into handwriting payloads for support staff.
//
//   inktool info FILE       container, strokes, points and bounding box
//   inktool convert IN OUT  between ISF and a text point list, by OUT's extension

#include "ink/ink_model.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillchart::ink {

// An output format a program adds to convert, such as pictures drawn by the renderer, which
// this library does not link.
struct InktoolOutput {
    std::string extension; // lower case with the dot, ".png"
    std::function<std::vector<std::uint8_t>(const Ink&)> write;
};

// Returns the process exit code: 0 done, 1 failed, 2 wrong usage.
int run_inktool(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                std::span<const InktoolOutput> more_outputs = {});

// The text point list: one block of "x y pressure" lines per stroke (x, y HIMETRIC
// integers, pressure 0..1) and a blank line between strokes. A stroke the pen gave no
// pressure for has "x y" lines.
std::string ink_to_point_list(const Ink& ink);
// Throws std::runtime_error naming the offending line.
Ink point_list_to_ink(std::string_view text);

} // namespace quillchart::ink
