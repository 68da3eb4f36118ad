/*
 * Reads and writes the INI-style texts of form designs and filled forms, and packs a design
 * picture with its text into one byte array. ini_text parses the whole text once into sections and
 * raw entries, throwing form_format_error with the source line for any malformed line. The readers
 * then look up keys without regard to case, use defaults for missing keys and reject numbers out
 * of range. The writers emit CRLF lines with inches at two decimals and each value flattened to
 * one line, using the key names the readers look for. A design has a [general] section and one
 * [form_shape_N] section per box, while a filled form uses the [g] section.
 */
#include "forms/form_definition_unit.h"

#include <QDateTime>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace quillchart::forms {

namespace {

const QString crlf = QStringLiteral("\r\n");
const QString general = QStringLiteral("general");
const QString box_prefix = QStringLiteral("form_shape_");
const QString fill_section = QStringLiteral("g");

// Inches beyond this are no paper; a font beyond 10 inches is no text.
constexpr double max_inches = 1000.0;
// Font sizes may range from minus to plus this many inches, whereas widths and heights start at 0.
constexpr double max_font_inches = 10.0;

// At most 40 characters of a line for a message, control characters as blanks.
QString excerpt(const QString& text) {
    // A 50-character line shows its first 40 characters followed by "...". Only the shown part has
    // its control and format characters turned into blanks.
    QString shown = text.left(40);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    return text.size() > 40 ? shown + QStringLiteral("...") : shown;
}

struct ini_entry {
    QString key;
    QString value;
    // The 1-based line of the source text, quoted in error messages.
    int line = 0;
};

struct ini_section {
    QString name;
    int line = 0;
    std::vector<ini_entry> entries;
};

// Sections in the order they stand; keys and section names compare without case, the first
// of a repeated key counts.
class ini_text {
public:
    // Parses everything in the constructor. The size limit is checked against the QString size,
    // counted in UTF-16 units, before any line is read.
    explicit ini_text(const QString& text) {
        if (text.size() > max_text_bytes)
            throw form_format_error(
                0, QStringLiteral("The text is longer than %1 characters.").arg(max_text_bytes));
        // Splitting on LF and dropping one trailing CR per line reads both LF and CRLF texts. Line
        // numbers count from 1.
        const QStringList lines = text.split(u'\n');
        for (int index = 0; index < lines.size(); ++index) {
            const int number = index + 1;
            QString line = lines[index];
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.contains(QChar(0)))
                throw form_format_error(number, QStringLiteral("The line holds a zero character."));
            const QString trimmed = line.trimmed();
            // After trimming, blank lines and lines starting with ';' are comments and produce no
            // entries.
            if (trimmed.isEmpty() || trimmed.startsWith(u';'))
                continue;
            if (trimmed.startsWith(u'[')) {
                // The size check refuses "[]". The name is whatever stands between the brackets,
                // trimmed, and a repeated section name adds a new section rather than merging into
                // the first.
                if (!trimmed.endsWith(u']') || trimmed.size() < 3)
                    throw form_format_error(
                        number, QStringLiteral("The section line \"%1\" is not closed by \"]\" "
                                               "or has no name.")
                                    .arg(excerpt(trimmed)));
                sections_.push_back({trimmed.mid(1, trimmed.size() - 2).trimmed(), number, {}});
                continue;
            }
            // The first '=' splits the key from the value, so "a=b=c" gives key "a" and value
            // "b=c". The key is trimmed but the value keeps its spaces; number and integer trim it
            // themselves.
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0)
                throw form_format_error(
                    number,
                    QStringLiteral("\"%1\" is neither a section nor a key.").arg(excerpt(trimmed)));
            const QString key = line.left(equals).trimmed();
            if (key.isEmpty())
                throw form_format_error(number, QStringLiteral("The key has no name."));
            // A key must follow a section header, since otherwise no section could hold it.
            if (sections_.empty())
                throw form_format_error(number, QStringLiteral("The key \"%1\" stands before any "
                                                               "section.")
                                                    .arg(excerpt(key)));
            sections_.back().entries.push_back({key, line.mid(equals + 1), number});
        }
    }

    const std::vector<ini_section>& sections() const { return sections_; }

    bool has_section(const QString& name) const {
        for (const ini_section& section : sections_)
            if (section.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    const ini_entry* find(const QString& section_name, const QString& key) const {
        // Sections are scanned in source order. With two sections of the same name, the key in the
        // first wins, yet a key that only the second has is still found.
        for (const ini_section& section : sections_)
            if (section.name.compare(section_name, Qt::CaseInsensitive) == 0)
                for (const ini_entry& entry : section.entries)
                    if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
                        return &entry;
        return nullptr;
    }

    QString text(const QString& section, const QString& key, const QString& missing) const {
        const ini_entry* entry = find(section, key);
        // A key that is present but empty returns an empty string, not missing.
        return entry ? entry->value : missing;
    }

    double number(const QString& section, const QString& key, double missing, double low,
                  double high) const {
        const ini_entry* entry = find(section, key);
        if (!entry)
            return missing;
        QString value = entry->value.trimmed();
        // A decimal comma is accepted, so "2,5" reads as 2.5. Infinities and NaN are refused as
        // not numbers.
        value.replace(u',', u'.');
        bool ok = false;
        const double result = value.toDouble(&ok);
        if (!ok || !std::isfinite(result))
            throw form_format_error(entry->line, QStringLiteral("The value of \"%1\" is not a "
                                                                "number: \"%2\".")
                                                     .arg(entry->key, excerpt(entry->value)));
        // Both bounds are inclusive, and an out-of-range value throws rather than being clamped.
        if (result < low || result > high)
            throw form_format_error(
                entry->line, QStringLiteral("The value of \"%1\" is out of range (%2 to %3).")
                                 .arg(entry->key)
                                 .arg(low)
                                 .arg(high));
        return result;
    }

    int integer(const QString& section, const QString& key, int missing, int low, int high) const {
        const ini_entry* entry = find(section, key);
        if (!entry)
            return missing;
        bool ok = false;
        // There is no comma conversion here, so "2.5" and "2,5" both fail as whole numbers.
        const int result = entry->value.trimmed().toInt(&ok);
        if (!ok)
            throw form_format_error(entry->line, QStringLiteral("The value of \"%1\" is not a "
                                                                "whole number: \"%2\".")
                                                     .arg(entry->key, excerpt(entry->value)));
        if (result < low || result > high)
            throw form_format_error(
                entry->line, QStringLiteral("The value of \"%1\" is out of range (%2 to %3).")
                                 .arg(entry->key)
                                 .arg(low)
                                 .arg(high));
        return result;
    }

private:
    std::vector<ini_section> sections_;
};

// The box number of a section name "form_shape_N"; nothing for other sections.
std::optional<int> box_number(const ini_section& section) {
    // Matching ignores case, so "Form_Shape_3" gives 3. Other section names are skipped without
    // error.
    if (!section.name.startsWith(box_prefix, Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    const int number = section.name.mid(box_prefix.size()).toInt(&ok);
    // A section with the prefix but a bad number throws instead of being skipped, so
    // "form_shape_0" or "form_shape_x" stops the whole read.
    if (!ok || number < 1 || number > max_boxes)
        throw form_format_error(
            section.line, QStringLiteral("The box section \"%1\" is not numbered from 1 to %2.")
                              .arg(excerpt(section.name))
                              .arg(max_boxes));
    return number;
}

form_box read_box(const ini_text& ini, const QString& section, int number) {
    form_box box;
    box.number = number;
    // Missing position and size keys default to 2 inches. Width and height may not be negative.
    box.x = ini.number(section, QStringLiteral("x"), 2.0, -max_inches, max_inches);
    box.y = ini.number(section, QStringLiteral("y"), 2.0, -max_inches, max_inches);
    box.w = ini.number(section, QStringLiteral("w"), 2.0, 0.0, max_inches);
    box.h = ini.number(section, QStringLiteral("h"), 2.0, 0.0, max_inches);
    // A counter of 3 reads field_0, field_1 and field_2. A missing field key becomes -1, and any
    // int is accepted as a code.
    const int counter =
        ini.integer(section, QStringLiteral("field_name_counter"), 0, 0, max_field_codes_per_box);
    for (int k = 0; k < counter; ++k)
        box.field_codes.push_back(ini.integer(section, QStringLiteral("field_%1").arg(k), -1,
                                              std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
    box.font_name = ini.text(section, QStringLiteral("font_name"), QString());
    box.font_size =
        ini.number(section, QStringLiteral("font_size"), 0.3, -max_font_inches, max_font_inches);
    // Any nonzero whole number sets the style. A missing key clears it, and a non-number throws.
    auto flag = [&](const char* key) {
        return ini.integer(section, QLatin1String(key), 0, std::numeric_limits<int>::min(),
                           std::numeric_limits<int>::max()) != 0;
    };
    box.bold = flag("font_style_fsBold");
    box.italic = flag("font_style_fsItalic");
    box.underline = flag("font_style_fsUnderline");
    box.strike_out = flag("font_style_fsStrikeOut");
    box.caption = ini.text(section, QStringLiteral("caption"), QString());
    return box;
}

// A value on one line: line breaks become blanks.
QString one_line(QString value) {
    // CRLF is replaced first so that it becomes one blank rather than two.
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// Writes one line ending in CRLF, whose value can no longer split into extra lines when the parser
// reads it.
QString key_line(const QString& key, const QString& value) {
    return key + u'=' + one_line(value) + crlf;
}

} // namespace

form_format_error::form_format_error(int line, const QString& message)
    : std::runtime_error((line > 0 ? QStringLiteral("Line %1: %2").arg(line).arg(message) : message)
                             .toStdString()),
      line_(line) {}

// Walks box numbers from 1 upward and takes the first box of each number, stopping once
// shape_number boxes are found. With shape_number 2 and boxes 1, 3 and 4, the order is 1 then 3.
std::vector<const form_box*> form_definition::box_order() const {
    std::vector<const form_box*> order;
    for (int number = 1; number <= max_boxes && int(order.size()) < shape_number; ++number)
        for (const form_box& box : boxes)
            if (box.number == number) {
                order.push_back(&box);
                break;
            }
    return order;
}

// missing_size is used for an absent h or w. The first section of each box number wins and later
// ones are ignored. The boxes come out sorted by number.
form_definition read_form_definition(const QString& text, double missing_size) {
    const ini_text ini(text);
    form_definition definition;
    // An absent comments key keeps whatever comments a new form_definition starts with.
    definition.comments = ini.text(general, QStringLiteral("comments"), definition.comments);
    definition.version = ini.text(general, QStringLiteral("version"), QString());
    definition.h = ini.number(general, QStringLiteral("h"), missing_size, 0.0, max_inches);
    definition.w = ini.number(general, QStringLiteral("w"), missing_size, 0.0, max_inches);
    definition.shape_number = ini.integer(general, QStringLiteral("shape_number"), 0, 0, max_boxes);
    QList<int> seen;
    for (const ini_section& section : ini.sections()) {
        // May throw for a badly numbered box section, which ends the whole read.
        const std::optional<int> number = box_number(section);
        if (!number || seen.contains(*number))
            continue;
        seen.append(*number);
        definition.boxes.push_back(read_box(ini, section.name, *number));
    }
    std::sort(definition.boxes.begin(), definition.boxes.end(),
              [](const form_box& a, const form_box& b) { return a.number < b.number; });
    return definition;
}

// Rounding to hundredths first turns -0.004 into -0.0, which compares equal to 0.0 and is written
// "0.00". Likewise 2.346 becomes "2.35".
QString inches_text(double inches) {
    // Two decimals and never "-0.00".
    const double rounded = std::round(inches * 100.0) / 100.0;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

QString designer_comment(const QDateTime& moment) {
    // The C locale keeps English month abbreviations whatever the system locale is, and hh without
    // AM/PM gives a 24-hour clock.
    return QStringLiteral("Generated with Quillchart FormStudio on ") +
           QLocale::c().toString(moment, QStringLiteral("MMM d, yyyy 'at' hh:mm"));
}

QString write_form_definition(const form_definition& definition) {
    QString text = u'[' + general + u']' + crlf;
    text += key_line(QStringLiteral("comments"), definition.comments);
    text += key_line(QStringLiteral("version"), definition.version);
    text += key_line(QStringLiteral("h"), inches_text(definition.h));
    text += key_line(QStringLiteral("w"), inches_text(definition.w));
    // At most max_boxes boxes are written, and shape_number is that count, so the header agrees
    // with the sections that follow.
    const int count = int(std::min<std::size_t>(definition.boxes.size(), max_boxes));
    text += key_line(QStringLiteral("shape_number"), QString::number(count));
    text += crlf;
    auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    for (int index = 0; index < count; ++index) {
        const form_box& box = definition.boxes[std::size_t(index)];
        // Boxes are renumbered 1, 2, 3 by their place in the vector, not by box.number, so reading
        // the text back gives numbers without gaps.
        text += u'[' + box_prefix + QString::number(index + 1) + u']' + crlf;
        text += key_line(QStringLiteral("x"), inches_text(box.x));
        text += key_line(QStringLiteral("y"), inches_text(box.y));
        text += key_line(QStringLiteral("w"), inches_text(box.w));
        text += key_line(QStringLiteral("h"), inches_text(box.h));
        text +=
            key_line(QStringLiteral("field_name_counter"), QString::number(box.field_codes.size()));
        // The field_ keys count from 0, matching read_box.
        for (std::size_t k = 0; k < box.field_codes.size(); ++k)
            text +=
                key_line(QStringLiteral("field_%1").arg(k), QString::number(box.field_codes[k]));
        text += key_line(QStringLiteral("font_name"), box.font_name);
        text += key_line(QStringLiteral("font_size"), inches_text(box.font_size));
        text += key_line(QStringLiteral("font_style_fsBold"), flag(box.bold));
        text += key_line(QStringLiteral("font_style_fsItalic"), flag(box.italic));
        text += key_line(QStringLiteral("font_style_fsUnderline"), flag(box.underline));
        text += key_line(QStringLiteral("font_style_fsStrikeOut"), flag(box.strike_out));
        text += key_line(QStringLiteral("caption"), box.caption);
        text += crlf;
    }
    return text;
}

QString write_fill_lines(const form_fill& fill) {
    // The section header and the sn line come first. Boxes with empty text get no fs_ line, so
    // reading the text back yields no entry for them.
    QStringList lines{u'[' + fill_section + u']', QStringLiteral("sn=%1").arg(fill.shape_number)};
    for (auto it = fill.box_texts.cbegin(); it != fill.box_texts.cend(); ++it)
        if (!it.value().isEmpty())
            lines << QStringLiteral("fs_%1=").arg(it.key()) + one_line(it.value());
    return lines.join(crlf);
}

QString write_fill_text(const form_fill& fill) {
    // The four ir_ lines follow the fs_ lines. The joined text has CRLF between lines but none
    // after the last.
    return write_fill_lines(fill) + crlf + QStringLiteral("ir_x=") + inches_text(fill.ir_x) + crlf +
           QStringLiteral("ir_y=") + inches_text(fill.ir_y) + crlf + QStringLiteral("ir_w=") +
           inches_text(fill.ir_w) + crlf + QStringLiteral("ir_h=") + inches_text(fill.ir_h);
}

form_fill read_fill_text(const QString& text) {
    const ini_text ini(text);
    form_fill fill;
    fill.shape_number = ini.integer(fill_section, QStringLiteral("sn"), 0, 0, max_boxes);
    // Only fs_1 through fs_max_boxes are looked up, and any other key in [g] is ignored. The value
    // is kept untrimmed.
    for (int number = 1; number <= max_boxes; ++number)
        if (const ini_entry* entry = ini.find(fill_section, QStringLiteral("fs_%1").arg(number)))
            fill.box_texts.insert(number, entry->value);
    // Absent ir_ keys default to 0, and the width and height may not be negative.
    fill.ir_x = ini.number(fill_section, QStringLiteral("ir_x"), 0.0, -max_inches, max_inches);
    fill.ir_y = ini.number(fill_section, QStringLiteral("ir_y"), 0.0, -max_inches, max_inches);
    fill.ir_w = ini.number(fill_section, QStringLiteral("ir_w"), 0.0, 0.0, max_inches);
    fill.ir_h = ini.number(fill_section, QStringLiteral("ir_h"), 0.0, 0.0, max_inches);
    return fill;
}

QByteArray write_form_project(const form_project& project) {
    // The layout is the picture length in decimal digits, one NUL byte, the picture, then the
    // definition as UTF-8. A 3-byte picture "abc" with text "x" gives "3", NUL, "abcx".
    return QByteArray::number(project.picture.size()) + '\0' + project.picture +
           project.definition_text.toUtf8();
}

form_project read_form_project(const QByteArray& bytes) {
    // The digits and the NUL must lie within the first 20 bytes. A longer length number fails as
    // if no separator were there.
    const QByteArray head = bytes.left(20);
    const qsizetype separator = head.indexOf('\0');
    if (separator < 0)
        throw form_format_error(0, QStringLiteral("The file does not start with the length of "
                                                  "its picture."));
    const QByteArray digits = head.left(separator);
    // Only ASCII digits pass, so an empty length, a sign or a blank is refused. toLongLong then
    // reports overflow through ok.
    bool ok = !digits.isEmpty();
    for (const char c : digits)
        ok = ok && c >= '0' && c <= '9';
    const qint64 length = ok ? digits.toLongLong(&ok) : 0;
    if (!ok)
        throw form_format_error(0, QStringLiteral("The length of the picture is not a number."));
    const qint64 start = separator + 1;
    // The length is compared with the bytes left after the separator, rather than adding it to
    // start, so a huge length cannot overflow the sum. A length equal to the remainder leaves an
    // empty definition.
    if (length > bytes.size() - start)
        throw form_format_error(0, QStringLiteral("Unable to copy image."));
    form_project project;
    project.picture = bytes.mid(start, length);
    const QByteArray definition = bytes.mid(start + length);
    // The definition is limited in bytes here, before decoding, by the same constant that ini_text
    // later applies to characters.
    if (definition.size() > max_text_bytes)
        throw form_format_error(
            0, QStringLiteral("The text is longer than %1 characters.").arg(max_text_bytes));
    // Texts of older designs may be in Latin-1 rather than UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Any invalid UTF-8 sequence makes the whole definition decode as Latin-1 instead, which
    // accepts every byte.
    QString text = utf8.decode(definition);
    if (utf8.hasError())
        text = QString::fromLatin1(definition);
    project.definition_text = text;
    return project;
}

} // namespace quillchart::forms
