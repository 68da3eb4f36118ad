/*
 * Keeps an INI file as a vector of lines, each tagged as a section header, a key=value pair or
 * other text, so that saving writes every untouched line back unchanged. The constructor reads the
 * file once and parse() splits it. find_section, section_end and find_pair locate entries by
 * case-insensitive name, and both reads and writes go through them. Writes edit the line vector in
 * place and rebuild only the touched line's text. save() joins the texts with the line end
 * detected at load and hands the result to write_file_atomically; numbers are read and written
 * through the C locale.
 */
#include "common/ini_file_unit.h"

#include "common/atomic_file_unit.h"

#include <QFile>
#include <QLocale>
#include <cmath>
#include <limits>

namespace quillchart {

namespace {

// Names compare without regard to case, so [Display] and [display], or Width and WIDTH, find the
// same entry.
bool same_name(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break inside a value would start a new line, that is a new key or section.
QString single_line(QString value) {
    // CR LF is replaced first so that the pair becomes one blank rather than two; for example
    // "a\r\nb" gives "a b".
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

// The C locale, so that '.' is the decimal separator everywhere; no thousands separators.
QLocale number_locale() {
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

// The sign is stripped before the hex prefix, so "-0x1F" gives -31, while "0x-1F" fails the digit
// check because '-' is left among the digits.
bool parse_ini_integer(const QString& text, int& value) {
    QString digits = text;
    int base = 10;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    } else if (digits.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits.remove(0, 1);
    }
    // toLongLong would accept blanks and a second sign; only digits may remain.
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits) {
        // The check c.unicode() < 128 keeps out non-ASCII digits that QChar::isDigit accepts.
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128
                                   : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return false;
    }
    bool ok = false;
    // After the digit check, this fails only on a magnitude too large for qlonglong; smaller
    // overflows are caught by the int range check below.
    const qlonglong magnitude = digits.toLongLong(&ok, base);
    if (!ok)
        return false;
    // The range is checked on the signed value, so "-2147483648" is accepted as INT_MIN even
    // though its magnitude exceeds INT_MAX, while "2147483648" is rejected.
    const qlonglong signed_value = negative ? -magnitude : magnitude;
    if (signed_value < std::numeric_limits<int>::min() ||
        signed_value > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signed_value);
    return true;
}

// A missing file is not an error: lines_ and load_error_ both stay empty, so reads return defaults
// and a later save() is not refused.
ini_file::ini_file(QString file_name) : file_name_(std::move(file_name)) {
    QFile file(file_name_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Recording the error makes save() refuse to write, and lines_ stays empty, so every read
        // returns its default.
        load_error_ = file.errorString();
        return;
    }
    QByteArray content = file.readAll();
    // A UTF-8 byte-order mark is dropped so that it does not become part of the first line's name;
    // save() writes plain UTF-8 without one.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    parse(QString::fromUtf8(content));
}

void ini_file::parse(const QString& content) {
    // The line-end style is taken from the first line only: if it ends in CR LF, every line is
    // saved with CR LF. A file with no break, or an empty first line, keeps LF.
    const qsizetype first_break = content.indexOf(QLatin1Char('\n'));
    if (first_break > 0 && content.at(first_break - 1) == QLatin1Char('\r'))
        line_end_ = QStringLiteral("\r\n");

    QStringList texts = content.split(QLatin1Char('\n'));
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast(); // the break that ends the last line
    for (QString& text : texts) {
        // The CR is chopped per line, so a file that mixes line ends still parses, although saving
        // then uses the single style chosen above.
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        line entry;
        entry.text = text;
        const QString trimmed = text.trimmed();
        // A header without ']' takes the rest of the line as its name, so "[Main" gives "Main";
        // any text after ']' is ignored.
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            entry.type = line::kind::section;
            entry.name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
        } else if (!trimmed.startsWith(QLatin1Char(';')) && trimmed.contains(QLatin1Char('='))) {
            // Lines starting with ';' are comments even if they contain '='. The key is split at
            // the first '=', so "path=a=b" has key "path" and value "a=b". Lines that are neither
            // stay kind::other and are kept only as text.
            const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
            entry.type = line::kind::pair;
            entry.name = trimmed.left(equals).trimmed();
            entry.value = trimmed.mid(equals + 1).trimmed();
        }
        // Every input line, blank or not, is kept so that save() can reproduce it.
        lines_.push_back(std::move(entry));
    }
}

ini_file::line_index ini_file::find_section(const QString& section) const {
    // The first matching header wins, so the pairs under a later duplicate header of the same name
    // are never reached by reads or writes.
    for (line_index i = 0; i < lines_.size(); ++i) {
        if (lines_[i].type == line::kind::section && same_name(lines_[i].name, section))
            return i;
    }
    return lines_.size();
}

ini_file::line_index ini_file::section_end(line_index header) const {
    line_index i = header + 1;
    while (i < lines_.size() && lines_[i].type != line::kind::section)
        ++i;
    return i;
}

// Searches only between the first matching header and the next header. A key of the same name in
// another section, or before any header, is not found, and null means absent.
const ini_file::line* ini_file::find_pair(const QString& section, const QString& key) const {
    const line_index header = find_section(section);
    if (header == lines_.size())
        return nullptr;
    const line_index end = section_end(header);
    for (line_index i = header + 1; i < end; ++i) {
        if (lines_[i].type == line::kind::pair && same_name(lines_[i].name, key))
            return &lines_[i];
    }
    return nullptr;
}

bool ini_file::section_exists(const QString& section) const {
    return find_section(section) != lines_.size();
}

bool ini_file::value_exists(const QString& section, const QString& key) const {
    return find_pair(section, key) != nullptr;
}

QString ini_file::read_string(const QString& section, const QString& key,
                              const QString& default_value) const {
    const line* pair = find_pair(section, key);
    // A key present with an empty value returns the empty string, not the default.
    return pair ? pair->value : default_value;
}

int ini_file::read_integer(const QString& section, const QString& key, int default_value) const {
    int value = 0;
    // A missing key yields an empty string, which parse_ini_integer rejects, so a missing key and
    // unparsable text both fall back to default_value.
    return parse_ini_integer(read_string(section, key, QString()), value) ? value : default_value;
}

bool ini_file::read_bool(const QString& section, const QString& key, bool default_value) const {
    // Any nonzero integer reads as true, for example "2" or "-1"; text such as "yes" does not
    // parse and gives the default.
    return read_integer(section, key, default_value ? 1 : 0) != 0;
}

double ini_file::read_float(const QString& section, const QString& key,
                            double default_value) const {
    bool ok = false;
    const double value = number_locale().toDouble(read_string(section, key, QString()), &ok);
    return ok && std::isfinite(value) ? value : default_value;
}

void ini_file::write_string(const QString& section, const QString& key, const QString& value) {
    // The value is flattened and trimmed exactly as parse() would trim it, so a read after a write
    // returns the same text as a read after saving and reloading.
    const QString clean_value = single_line(value).trimmed();
    line_index header = find_section(section);
    if (header == lines_.size()) {
        // A new section goes at the end of the file, after one blank separator line unless the
        // file is empty or already ends in a blank line.
        if (!lines_.empty() && !lines_.back().text.trimmed().isEmpty())
            lines_.push_back(line{});
        lines_.push_back(line{line::kind::section, QLatin1Char('[') + section + QLatin1Char(']'),
                              section, QString()});
        header = lines_.size() - 1;
    }
    const line_index end = section_end(header);
    line_index insert_at = header + 1;
    // The loop both finds an existing key and remembers the line after the section's last pair. A
    // new key therefore goes after the last existing pair and before any trailing comments or
    // blanks; in a section with no pairs it goes straight after the header.
    for (line_index i = header + 1; i < end; ++i) {
        line& entry = lines_[i];
        if (entry.type != line::kind::pair)
            continue;
        if (same_name(entry.name, key)) {
            entry.value = clean_value;
            // The line is rebuilt as name=value using the key's spelling from the file, so its
            // case is kept but any spacing or other text on the original line is dropped.
            entry.text = entry.name + QLatin1Char('=') + clean_value;
            return;
        }
        insert_at = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                  line{line::kind::pair, key + QLatin1Char('=') + clean_value, key, clean_value});
}

void ini_file::write_integer(const QString& section, const QString& key, int value) {
    // QString::number writes plain decimal in every locale, which parse_ini_integer reads back.
    write_string(section, key, QString::number(value));
}

void ini_file::write_bool(const QString& section, const QString& key, bool value) {
    write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ini_file::write_float(const QString& section, const QString& key, double value) {
    // Up to 15 significant digits and no trailing zeros: 0.4 stays "0.4", 1.0 is "1".
    write_string(section, key, number_locale().toString(value, 'g', 15));
}

bool ini_file::save(QString& error) const {
    if (!load_error_.isEmpty()) {
        error =
            QStringLiteral("The file could not be read, so it is not overwritten: ") + load_error_;
        return false;
    }
    QString content;
    // Every line, including the last, is followed by line_end_, so the saved file always ends in a
    // line break even if the file that was read did not.
    for (const line& entry : lines_)
        content += entry.text + line_end_;
    return write_file_atomically(file_name_, content.toUtf8(), error);
}

} // namespace quillchart
