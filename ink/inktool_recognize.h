#pragma once

// inktool recognize [--factoid NAME] [--lexicon FILE] FILE
//
// Prints what the handwriting recogniser reads in an ISF file or a text point list (".txt"):
// the alternatives with their scores, best first, one per line ("0.912<TAB>text"; a line
// break inside a text is shown as "\n"). With a lexicon the field is read as a word-list
// field, as the recognition fields read it.

#include <iosfwd>
#include <span>
#include <string>

namespace quillchart::recognition {

// The usage line of the command, as the tool's help lists it.
inline constexpr const char* recognize_usage =
    "       inktool recognize [--factoid NAME] [--lexicon FILE] FILE\n";

// `args` starts with "recognize". Returns 0 done, 1 failed, 2 wrong usage.
int run_inktool_recognize(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace quillchart::recognition
