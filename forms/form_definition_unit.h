#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// The texts that carry a form: the definition (an INI-style text of inches, boxes and field
// codes), the fill text of a filed form, and the ".fsp" project file of the designer. Lengths
// are inches, written with two decimals and "." as the decimal separator; "," is read too.

namespace quillchart::forms {

// A definition, fill text or project file that cannot be read. line() is the 1-based line
// of the text at fault, 0 when the fault is not on one line; what() starts "Line N: ".
class form_format_error : public std::runtime_error {
public:
    form_format_error(int line, const QString& message);
    int line() const { return line_; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    int line_;
};

// Boxes are numbered 1 to max_boxes; a text longer than max_text_bytes is refused.
inline constexpr int max_boxes = 100;
inline constexpr int max_field_codes_per_box = 100;
inline constexpr qsizetype max_text_bytes = 1024 * 1024;

// One box of a form, in inches from the top-left corner of the form picture.
struct form_box {
    int number = 0; // N of its section "form_shape_N"
    double x = 2.0;
    double y = 2.0;
    double w = 2.0;
    double h = 2.0;
    std::vector<int> field_codes; // -1 marks a missing entry; unknown codes are kept
    QString font_name;            // empty: the default font
    double font_size = 0.3;       // inches; negative for a size in points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    QString caption;

    bool operator==(const form_box&) const = default;
};

struct form_definition {
    QString comments = QStringLiteral("no comments");
    QString version;
    double w = 0.0;
    double h = 0.0;
    int shape_number = 0;
    // The box sections present, by number. The boxes used are those of box_order().
    std::vector<form_box> boxes;

    bool operator==(const form_definition&) const = default;

    // The boxes that are filled and printed: present numbers from 1 to 100 in order, at most
    // shape_number of them.
    std::vector<const form_box*> box_order() const;
};

// Reads a definition; a missing key takes its default and a missing "w" or "h" takes
// missing_size (5.0 for filling, 0 in the designer). Throws form_format_error.
form_definition read_form_definition(const QString& text, double missing_size = 5.0);

// The definition in the designer's order, boxes renumbered densely from 1 and
// "shape_number" set to their count; CR LF line ends. Line breaks in texts become blanks.
QString write_form_definition(const form_definition& definition);

// "Generated with Quillchart FormStudio on Mar 2, 2007 at 13:05".
QString designer_comment(const QDateTime& moment);

// Two decimals, "." separator: 8.5 gives "8.50".
QString inches_text(double inches);

// The fill text of a filed form.
struct form_fill {
    int shape_number = 0;
    QMap<int, QString> box_texts; // "fs_" + N, only boxes that got a text
    double ir_x = 0.0, ir_y = 0.0, ir_w = 0.0, ir_h = 0.0;

    bool operator==(const form_fill&) const = default;
};

// Section "g" with "sn" and the "fs_" keys, as the filler writes it (no ink area).
QString write_fill_lines(const form_fill& fill);
// What is filed: the fill lines, "\r\n", then the four "ir_" lines.
QString write_fill_text(const form_fill& fill);
// Throws form_format_error.
form_fill read_fill_text(const QString& text);

// The designer's project file: the picture's length in decimal digits, one 0x00 byte, the
// picture (a BMP file, or nothing), then the definition text.
struct form_project {
    QByteArray picture;
    QString definition_text;

    bool operator==(const form_project&) const = default;
};

QByteArray write_form_project(const form_project& project);
// Throws form_format_error: "Unable to copy image." when the picture is shorter than its
// length says. The definition text is not read here.
form_project read_form_project(const QByteArray& bytes);

} // namespace quillchart::forms
