#pragma once

#include <QString>
#include <vector>

namespace quillchart {

// A workstation INI file: "[section]" headers and "key=value" lines, read and written the
// way the old Windows programs did, so that files they left behind keep working.
//
// - Section and key names match case-insensitively; the first occurrence wins.
// - Values are kept as written, only trimmed of surrounding blanks (QSettings would escape
//   or split them, which breaks files shared with other programs).
// - Integers and booleans (1/0) are decimal text; anything that is not a number reads as
//   the default. Floating-point numbers always use '.' as decimal separator, whatever the
//   user's locale, so a file reads the same on every workstation.
// - CR LF and LF line ends are both read; the file's own style is kept when saving.
// - Saving rewrites the whole file atomically and keeps every section, key, comment and
//   blank line that was not written, so each program can own just its part of the file.
//
// Construct, read or write, then save(): the file is read once, in the constructor.
class ini_file {
public:
    explicit ini_file(QString file_name);

    const QString& file_name() const { return file_name_; }

    // Empty unless the file exists but could not be read; saving is then refused, so that
    // an unreadable file is not replaced by one holding only the values just written.
    const QString& load_error() const { return load_error_; }

    bool section_exists(const QString& section) const;
    bool value_exists(const QString& section, const QString& key) const;

    QString read_string(const QString& section, const QString& key,
                        const QString& default_value) const;
    int read_integer(const QString& section, const QString& key, int default_value) const;
    bool read_bool(const QString& section, const QString& key, bool default_value) const;
    double read_float(const QString& section, const QString& key, double default_value) const;

    void write_string(const QString& section, const QString& key, const QString& value);
    void write_integer(const QString& section, const QString& key, int value);
    void write_bool(const QString& section, const QString& key, bool value);
    void write_float(const QString& section, const QString& key, double value);

    bool save(QString& error) const;

private:
    struct line {
        enum class kind { other, section, pair };
        kind type = kind::other;
        QString text; // as read, or as rebuilt after a write
        QString name; // section or key name
        QString value;
    };

    using line_index = std::vector<line>::size_type;

    void parse(const QString& content);
    // Index of the section's header, or lines_.size() when absent.
    line_index find_section(const QString& section) const;
    // End of the section starting at header: the next header or lines_.size().
    line_index section_end(line_index header) const;
    const line* find_pair(const QString& section, const QString& key) const;

    QString file_name_;
    QString load_error_;
    QString line_end_ = QStringLiteral("\n");
    std::vector<line> lines_;
};

// Parses decimal text (optionally signed, or hexadecimal after "0x" or "$") as an int;
// false for empty text, other characters or overflow.
bool parse_ini_integer(const QString& text, int& value);

} // namespace quillchart
