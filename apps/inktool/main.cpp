// inktool: looks into and converts handwriting payloads; the work is in ink/inktool_unit.
#include "ink/inktool_pictures.h"
#include "ink/inktool_recognize.h"
#include "ink/inktool_unit.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "recognize") {
        return quillchart::recognition::run_inktool_recognize(args, std::cout, std::cerr);
    }
    const auto pictures = quillchart::ink::inktool_picture_outputs();
    return quillchart::ink::run_inktool(args, std::cout, std::cerr, pictures);
}
