/*
 * Runs "inktool recognize": it parses the options and the one file name, loads the ink as a text
 * point list or as ISF, and hands it to a HandwritingRecognizer built over a TesseractEngine that
 * asks for up to ten alternatives. It then prints each alternative's score and text on one line. A
 * lexicon file, when one is given, is loaded as a word list and registered under the factoid the
 * recognition uses.
 */
#include "ink/inktool_recognize.h"

#include "ink/inktool_unit.h"
#include "ink/isf_codec.h"
#include "ink/recognition_engine_unit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>

namespace quillchart::recognition {

namespace {

// Only a lower-cased ".txt" extension selects the point list, and its errors pass through with
// their line numbers. Every other file goes to decode_isf, and any exception from that is wrapped
// as "not valid ink".
ink::Ink load_ink(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("not a readable file");
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".txt") {
        return ink::point_list_to_ink(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    try {
        return ink::decode_isf(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("not valid ink: ") + e.what());
    }
}

// Only '\n' is escaped, so each alternative stays on one output line: "a", newline, "b" is printed
// as the four characters a\nb.
std::string one_line(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

} // namespace

int run_inktool_recognize(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::string factoid = ink::factoid::default_factoid;
    std::string lexicon_file;
    std::string file;
    bool usage_ok = !args.empty() && args[0] == "recognize";
    for (std::size_t i = 1; usage_ok && i < args.size(); ++i) {
        // A flag that comes last has no value and falls through to the usage error. A repeated
        // flag keeps its last value, and a second file name is a usage error.
        if ((args[i] == "--factoid" || args[i] == "--lexicon") && i + 1 < args.size()) {
            (args[i] == "--factoid" ? factoid : lexicon_file) = args[i + 1];
            ++i;
        } else if (file.empty() && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            usage_ok = false;
        }
    }
    if (!usage_ok || file.empty()) {
        err << "usage: inktool recognize [--factoid NAME] [--lexicon FILE] FILE\n";
        return 2;
    }
    try {
        const ink::Ink ink = load_ink(file);
        auto recognizer =
            std::make_shared<HandwritingRecognizer>(std::make_shared<TesseractEngine>());
        ink::RecognitionSettings settings;
        settings.factoid = factoid;
        settings.max_alternatives = 10;
        // With a lexicon and no --factoid, the field is switched to WORDLIST. The list is
        // registered under whatever factoid the settings end up with, so an explicit --factoid
        // receives the list under that name.
        if (!lexicon_file.empty()) {
            if (factoid == ink::factoid::default_factoid) {
                settings.factoid = "WORDLIST";
            }
            recognizer->set_word_list(
                settings.factoid,
                std::make_shared<HandwritingLexicon>(HandwritingLexicon::from_file(lexicon_file)));
        }
        const ink::RecognitionResult result = recognizer->recognize(ink, settings);
        if (!result.error.empty()) {
            err << "inktool: " << file << ": " << result.error << '\n';
            return 1;
        }
        for (const auto& alternative : result.alternatives) {
            char score[16];
            // Three decimals, so a score of 0.91234 prints as 0.912.
            std::snprintf(score, sizeof score, "%.3f", alternative.score);
            out << score << '\t' << one_line(alternative.text) << '\n';
        }
    } catch (const std::exception& e) {
        err << "inktool: " << file << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace quillchart::recognition
