/*
 * Runs the inktool commands. run_inktool checks the argument count, then info or convert loads the
 * input through load, which reads a file with a lower-cased ".txt" extension as a text point list
 * and anything else as ISF, noting the container it came in. convert picks a writer by the
 * output's extension, trying the built-in ISF and point-list formats before the program's extra
 * outputs, and encodes the whole ink in memory before it writes the file. Any exception from
 * loading or encoding becomes a message and exit code 1. ink_to_point_list and point_list_to_ink
 * are the two directions of the text format.
 */
#include "ink/inktool_unit.h"

#include "ink/isf_codec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace quillchart::ink {

namespace {

using Bytes = std::vector<std::uint8_t>;

// container holds the human-readable name that info prints, such as "raw ISF" or "text point
// list".
struct LoadedInk {
    Ink ink;
    std::string container;
};

// Lower-cases byte by byte, so "notes.ISF" gives ".isf" and the format lookups match any case.
std::string lower_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The error_code overload keeps a missing path from throwing filesystem_error, so the message
// stays uniform. A directory is refused as well.
Bytes read_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("not a readable file");
    }
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("read error");
    }
    return bytes;
}

// The extension alone picks the format; the content is not sniffed. Only IsfError is reworded
// here. Point-list errors already name their line and pass through unchanged.
LoadedInk load(const std::filesystem::path& path) {
    const Bytes bytes = read_file(path);
    if (lower_extension(path) == ".txt") {
        return {point_list_to_ink(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                "text point list"};
    }
    try {
        DecodedIsf decoded = decode_isf_file(bytes);
        return {std::move(decoded.ink), container_name(decoded.container)};
    } catch (const IsfError& e) {
        throw std::runtime_error(std::string("not valid ink: ") + e.what());
    }
}

Bytes write_isf(const Ink& ink) {
    return encode_isf(ink, Compression::maximum);
}

Bytes write_point_list(const Ink& ink) {
    const std::string text = ink_to_point_list(ink);
    return {text.begin(), text.end()};
}

// Output formats by extension; the program may add more (pictures).
struct OutputFormat {
    std::string_view extension;
    Bytes (*write)(const Ink&);
};

// These entries are searched before the program's extra outputs, so an extra output registered as
// ".isf" or ".txt" is never reached.
constexpr OutputFormat output_formats[] = {
    {".isf", write_isf},
    {".txt", write_point_list},
};

// Returns an empty std::function when nothing matches, and convert tests for that before it opens
// the input.
std::function<Bytes(const Ink&)> output_writer_for(const std::filesystem::path& path,
                                                   std::span<const InktoolOutput> more_outputs) {
    const std::string extension = lower_extension(path);
    for (const OutputFormat& format : output_formats) {
        if (format.extension == extension) {
            return format.write;
        }
    }
    for (const InktoolOutput& format : more_outputs) {
        if (format.extension == extension) {
            return format.write;
        }
    }
    return nullptr;
}

// With the picture outputs added, this gives ".isf, .txt, .png, .jpg, .jpeg".
std::string output_extensions(std::span<const InktoolOutput> more_outputs) {
    std::string text;
    for (const OutputFormat& format : output_formats) {
        text += (text.empty() ? "" : ", ") + std::string(format.extension);
    }
    for (const InktoolOutput& format : more_outputs) {
        text += ", " + format.extension;
    }
    return text;
}

void print_usage(std::ostream& err, std::span<const InktoolOutput> more_outputs) {
    err << "usage: inktool info FILE\n"
           "       inktool convert IN OUT   (OUT ending in "
        << output_extensions(more_outputs) << ")\n";
}

// Ink with no strokes has no bounds, so the report then says "none".
int info(const std::string& file, std::ostream& out) {
    const LoadedInk loaded = load(file);
    out << "container: " << loaded.container << '\n'
        << "strokes: " << loaded.ink.strokes.size() << '\n'
        << "points: " << loaded.ink.point_count() << '\n';
    if (const auto box = loaded.ink.bounds()) {
        out << "bounding box: " << box->left << ' ' << box->top << ' ' << box->right << ' '
            << box->bottom << " (left top right bottom, HIMETRIC)\n";
    } else {
        out << "bounding box: none\n";
    }
    return 0;
}

// The writer is chosen before the input is read, and the bytes are produced before the output is
// opened. An unsupported extension or a failed conversion therefore leaves an existing output file
// untouched.
int convert(const std::string& input, const std::string& output, std::ostream& out,
            std::ostream& err, std::span<const InktoolOutput> more_outputs) {
    const auto write = output_writer_for(output, more_outputs);
    if (!write) {
        err << "inktool: unsupported output: " << output << " (use "
            << output_extensions(more_outputs) << ")\n";
        return 1;
    }
    const LoadedInk loaded = load(input);
    const Bytes bytes = write(loaded.ink);
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so the stream state checked next covers both a failed open and a failed
    // write.
    file.close();
    if (!file) {
        err << "inktool: cannot write " << output << '\n';
        return 1;
    }
    out << "wrote " << loaded.ink.strokes.size() << " strokes, " << loaded.ink.point_count()
        << " points to " << output << " (" << bytes.size() << " bytes)\n";
    return 0;
}

} // namespace

// Requires exact argument counts: info takes one file and convert takes two.
int run_inktool(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                std::span<const InktoolOutput> more_outputs) {
    const bool is_info = args.size() == 2 && args[0] == "info";
    const bool is_convert = args.size() == 3 && args[0] == "convert";
    if (!is_info && !is_convert) {
        print_usage(err, more_outputs);
        return 2;
    }
    try {
        return is_info ? info(args[1], out) : convert(args[1], args[2], out, err, more_outputs);
    } catch (const std::exception& e) {
        // Errors are labelled with args[1], the input file, including errors raised while encoding
        // for convert.
        err << "inktool: " << args[1] << ": " << e.what() << '\n';
        return 1;
    }
}

// A stroke of two pressured points gives "10 20 0.5\n30 40 0.75\n", and the next stroke follows
// after one extra '\n', which is the blank separator line.
std::string ink_to_point_list(const Ink& ink) {
    std::string text;
    char line[64];
    for (std::size_t s = 0; s < ink.strokes.size(); ++s) {
        if (s > 0) {
            text += '\n';
        }
        const bool with_pressure = ink.strokes[s].has_pressure();
        for (const Packet& p : ink.strokes[s].packets) {
            if (with_pressure) {
                // Six significant digits keep the tablet's raw pressure step (1/1023) exact.
                std::snprintf(line, sizeof line, "%d %d %.6g\n", p.x, p.y, double{p.pressure});
            } else {
                std::snprintf(line, sizeof line, "%d %d\n", p.x, p.y);
            }
            text += line;
        }
    }
    return text;
}

// Each line must hold exactly "x y" or "x y pressure". The first line of a stroke decides which
// form the rest of that stroke must use. Blank or whitespace-only lines end a stroke, so several
// in a row add no empty strokes.
Ink point_list_to_ink(std::string_view text) {
    Ink ink;
    std::vector<Packet> packets;
    std::optional<bool> with_pressure; // as the stroke's first line says
    const auto finish_stroke = [&] {
        if (!packets.empty()) {
            Stroke stroke; // without pressure each packet keeps the default 0.5
            stroke.packets = std::move(packets);
            ink.strokes.push_back(*with_pressure ? make_stroke(stroke.packets) : std::move(stroke));
            packets.clear();
        }
        with_pressure.reset();
    };
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Drops the '\r' of CRLF line ends, so text saved on Windows parses too.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            finish_stroke();
            continue;
        }
        std::istringstream fields(line);
        long long x = 0;
        long long y = 0;
        double pressure = Packet{}.pressure;
        std::string extra;
        const bool position = static_cast<bool>(fields >> x >> y);
        // Pressure is taken to be present when anything other than whitespace follows x and y. "10
        // 20 0.5" has pressure and "10 20" does not.
        const bool has_pressure = position && !(fields >> std::ws).eof();
        if (!with_pressure) {
            with_pressure = has_pressure;
        }
        // Reading into long long lets values outside int32 fail the range test instead of
        // wrapping. A successful read into extra means a fourth field. The negated range test also
        // rejects a NaN pressure.
        if (!position || (has_pressure && !(fields >> pressure)) || (fields >> extra) ||
            has_pressure != *with_pressure || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN ||
            y > INT32_MAX || !(pressure >= 0.0 && pressure <= 1.0)) {
            // number counts every line from 1, blank ones included, so the message points at the
            // line as an editor shows it.
            throw std::runtime_error("line " + std::to_string(number) +
                                     ": expected \"x y pressure\" (or \"x y\" on every line of "
                                     "a stroke without pressure) with integer x and y and "
                                     "pressure from 0 to 1");
        }
        packets.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                           static_cast<float>(pressure), 0});
    }
    finish_stroke();
    return ink;
}

} // namespace quillchart::ink
