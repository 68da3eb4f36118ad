// inktool: looks into and converts handwriting payloads; the work is in ink/inktool_unit.
#include "ink/inktool_pictures.h"
#include "ink/inktool_recognize.h"
#include "ink/inktool_unit.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "recognize") {
        return quillchart::recognition::run_inktool_recognize(args, std::cout, std::cerr);
    }
    const auto pictures = quillchart::ink::inktool_picture_outputs();
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        // The library prints its usage for a call it does not know; asked for, it is no error.
        std::ostringstream usage;
        quillchart::ink::run_inktool({}, usage, usage, pictures);
        std::cout << usage.str() << quillchart::recognition::recognize_usage;
        return 0;
    }
    const int code = quillchart::ink::run_inktool(args, std::cout, std::cerr, pictures);
    if (code == 2)
        std::cerr << quillchart::recognition::recognize_usage;
    return code;
}
