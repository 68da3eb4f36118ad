/*
 * Reads RTF into a QTextDocument and writes a QTextDocument back as RTF. rtf_reader walks the
 * bytes once, keeping a stack of group states that each '{' copies and each '}' pops; text gathers
 * in pending_ and is inserted with the top group's format whenever a format change, a group edge
 * or a paragraph end calls flush. Font and color tables fill lookups that later text indexes, and
 * \intbl, \cell and \row steer the cursor through a QTextTable. rtf_writer collects the font
 * families, writes the body while numbering colors as it meets them, and puts the two tables in
 * front of that body.
 */
#include "text/rtf_unit.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace quillchart::text {

namespace {

// Layout lengths: RTF counts twips, QTextDocument pixels at 96 per inch.
constexpr double twips_per_pixel = 15.0;
constexpr int max_indent_twips = 31680; // 22 inches
constexpr int max_table_columns = 63;   // as Word allows
constexpr int default_half_points = 24;

// Windows-1252 bytes 0x80..0x9F; the rest of the upper half is Latin-1.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0xFFFD};

using code_page_table = std::array<char16_t, 256>;

// Bytes 0x00..0x7F and 0xA0..0xFF map to the code point of the same number; only 0x80..0x9F take
// their values from cp1252_high.
code_page_table cp1252_table() {
    code_page_table table{};
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = char16_t(i);
    for (int i = 0; i < 32; ++i)
        table[std::size_t(0x80 + i)] = cp1252_high[std::size_t(i)];
    return table;
}

// The single-byte table of a Windows code page, from the system's converters when they know
// it, Windows-1252 otherwise.
code_page_table table_for_code_page(int code_page) {
    // One table per code page asked for, kept for the whole process; a page the system cannot
    // decode is cached as the Windows-1252 table, and 1252 itself, 0, negatives and values of
    // 100000 or more never reach the decoder.
    static std::map<int, code_page_table> cache;
    if (const auto found = cache.find(code_page); found != cache.end())
        return found->second;
    code_page_table table = cp1252_table();
    if (code_page != 1252 && code_page > 0 && code_page < 100000) {
        // The decoder is looked up by the name "windows-N"; when the system has no such codec,
        // isValid fails and the table stays Windows-1252.
        QStringDecoder decoder(QStringLiteral("windows-%1").arg(code_page).toLatin1());
        if (decoder.isValid()) {
            for (int i = 0x80; i < 256; ++i) {
                const char byte = char(i);
                // Each upper byte is decoded alone and the decoder reset after it, so a byte that
                // decodes to anything but exactly one UTF-16 unit, such as a lead byte of a
                // multi-byte page, becomes U+FFFD.
                const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
                decoder.resetState();
                table[std::size_t(i)] = decoded.size() == 1 ? decoded.at(0).unicode() : 0xFFFD;
            }
        }
    }
    cache.emplace(code_page, table);
    return table;
}

// Maps an \fcharset number to the code page of the text in that font; every charset not listed
// returns 0, so update_code_page falls back to the document's \ansicpg.
int code_page_of_charset(int charset) {
    switch (charset) {
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0; // the document's code page
    }
}

enum class list_kind { none, bullet, decimal };

struct character_state {
    int font = -1;
    int half_points = default_half_points;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int color = 0;
    int unicode_skip = 1;
};

// Lengths stay in twips as the RTF gives them and become pixels only in block_format.
struct paragraph_state {
    Qt::Alignment alignment = Qt::AlignLeft;
    int left_twips = 0;
    int right_twips = 0;
    int first_twips = 0;
    int before_twips = 0;
    int after_twips = 0;
    bool in_table = false;
    list_kind list = list_kind::none;
};

enum class destination {
    text,       // document text
    skip,       // read past
    font_table,
    color_table,
    list_text,  // the number or bullet a list paragraph shows: tells its kind
    old_list,   // {\*\pn ...}: the kind of an older-style list
};

// '{' pushes a copy of the enclosing group's state, so a format or destination set inside a group
// ends at its '}'.
struct group_state {
    character_state character;
    paragraph_state paragraph;
    destination target = destination::text;
};

struct font_entry {
    QString name;
    int code_page = 0;
};

class rtf_reader {
public:
    // in_ only refers to the bytes, so they must outlive read.
    rtf_reader(const QByteArray& rtf, QTextDocument& document)
        : in_(rtf), document_(document), cursor_(&document) {}

    // Size and signature are checked before the document is cleared; the depth limit in open_group
    // and the checks in control bound the rest of the work.
    void read() {
        if (in_.size() > rtf_max_size)
            throw rtf_error(QStringLiteral("The RTF text is too large to open."));
        if (!looks_like_rtf(in_))
            throw rtf_error(QStringLiteral("This is not an RTF text."));
        document_.clear();
        cursor_ = QTextCursor(&document_);
        cursor_.beginEditBlock();
        code_page_table_ = cp1252_table();
        while (position_ < in_.size()) {
            const char c = in_.at(position_);
            if (c == '{') {
                ++position_;
                open_group();
            } else if (c == '}') {
                ++position_;
                close_group();
                // The '}' that closes the outer group ends the read; any bytes after it are
                // ignored.
                if (stack_.empty())
                    break;
            } else if (c == '\\') {
                ++position_;
                control();
            } else if (c == '\r' || c == '\n') {
                ++position_;
            } else {
                ++position_;
                if (skip_pending_ > 0) {
                    --skip_pending_;
                    continue;
                }
                // Bytes below 0x80 are ASCII; upper bytes go through the table of the current
                // font's code page.
                character(QChar(uchar(c)).unicode() < 0x80 ? QChar(uchar(c))
                                                           : QChar(code_page_table_[uchar(c)]));
            }
        }
        if (!stack_.empty())
            throw rtf_error(QStringLiteral("The RTF text ends before its last group is closed."));
        // Settles the trailing empty paragraph before the edit block closes, so the whole read
        // stays one edit.
        finish();
        cursor_.endEditBlock();
    }

private:
    group_state& state() { return stack_.back(); }

    void open_group() {
        if (int(stack_.size()) >= rtf_max_depth)
            throw rtf_error(QStringLiteral("The RTF text is nested too deeply."));
        flush();
        skip_pending_ = 0;
        if (stack_.empty()) {
            stack_.push_back(group_state{});
            return;
        }
        group_state inner = stack_.back();
        stack_.push_back(inner);
    }

    void close_group() {
        if (stack_.empty())
            throw rtf_error(QStringLiteral("The RTF text closes a group it never opened."));
        flush();
        skip_pending_ = 0;
        const destination leaving = state().target;
        // A font entry whose ';' never came is stored when its font table group closes.
        if (leaving == destination::font_table && font_pending_)
            store_font();
        // The popped paragraph state is kept so a list kind found inside a marker group passes to
        // the enclosing paragraph.
        const paragraph_state paragraph = state().paragraph;
        stack_.pop_back();
        if (stack_.empty())
            return;
        // List markers belong to their paragraph even though they sit in their own group.
        if (leaving == destination::list_text || leaving == destination::old_list)
            state().paragraph.list = paragraph.list;
        // The enclosing group may use another font, so its code page table is restored.
        update_code_page();
    }

    void control() {
        if (position_ >= in_.size())
            throw rtf_error(QStringLiteral("The RTF text ends inside a control word."));
        const char c = in_.at(position_);
        // A backslash followed by a non-letter is a control symbol of exactly one character.
        if (!std::isalpha(uchar(c))) {
            ++position_;
            control_symbol(c);
            return;
        }
        const qsizetype start = position_;
        while (position_ < in_.size() && std::isalpha(uchar(in_.at(position_))))
            ++position_;
        // Words longer than 32 letters are refused rather than read as one control word.
        if (position_ - start > 32)
            throw rtf_error(QStringLiteral("The RTF text has a control word that is too long."));
        const QByteArray word = in_.mid(start, position_ - start);
        bool has_parameter = false;
        long long parameter = 0;
        bool negative = false;
        if (position_ < in_.size() && in_.at(position_) == '-') {
            negative = true;
            ++position_;
        }
        // Only the first ten digits count; the rest are read past. With the clamp to int below,
        // \li99999999999 reads as 2147483647 before \li clamps it to 31680.
        int digits = 0;
        while (position_ < in_.size() && std::isdigit(uchar(in_.at(position_)))) {
            if (++digits <= 10)
                parameter = parameter * 10 + (in_.at(position_) - '0');
            ++position_;
            has_parameter = true;
        }
        if (negative)
            parameter = -parameter;
        parameter = std::clamp<long long>(parameter, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max());
        // One space after a control word delimits it and is not text.
        if (position_ < in_.size() && in_.at(position_) == ' ')
            ++position_;
        if (skip_pending_ > 0 && word != "bin") {
            --skip_pending_;
            return;
        }
        control_word(word, has_parameter, int(parameter));
    }

    void control_symbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (skip_pending_ > 0) {
                --skip_pending_;
                return;
            }
            character(QLatin1Char(c));
            return;
        case '\'': {
            if (position_ + 2 > in_.size())
                throw rtf_error(QStringLiteral("The RTF text ends inside a character code."));
            bool ok = false;
            // toInt fails on non-hex pairs, such as "g1", which makes the read fail; \'e9 gives
            // byte 0xE9, which goes through the current code page table.
            const int byte = in_.mid(position_, 2).toInt(&ok, 16);
            position_ += 2;
            if (!ok)
                throw rtf_error(QStringLiteral("The RTF text has a broken character code."));
            if (skip_pending_ > 0) {
                --skip_pending_;
                return;
            }
            character(QChar(code_page_table_[std::size_t(byte & 0xFF)]));
            return;
        }
        // \* marks the next control word as optional; control_word skips its whole group, and any
        // character in between clears the mark.
        case '*':
            star_pending_ = true;
            return;
        case '~':
            character(QChar(QChar::Nbsp));
            return;
        case '_':
            character(QChar(0x2011));
            return;
        // A backslash before a raw line end is the same as \par.
        case '\r':
        case '\n':
            end_paragraph();
            return;
        case '\t':
            character(QLatin1Char('\t'));
            return;
        default: // \- optional hyphen, \: index entries, unknown symbols
            return;
        }
    }

    void control_word(const QByteArray& word, bool has_parameter, int value) {
        const bool starred = star_pending_;
        star_pending_ = false;
        if (stack_.empty())
            throw rtf_error(QStringLiteral("The RTF text has text outside its outer group."));
        group_state& s = state();
        // Toggle words with no parameter or a non-zero one turn on: \b turns bold on, \b0 turns it
        // off.
        const bool on = !has_parameter || value != 0;

        // Destinations
        if (word == "bin") {
            // \bin N steps over N bytes of data in any destination; a negative or missing N steps
            // over nothing.
            const qsizetype length = has_parameter ? std::max(0, value) : 0;
            if (length > in_.size() - position_)
                throw rtf_error(QStringLiteral("The RTF text ends inside binary data."));
            position_ += length;
            skip_pending_ = 0;
            return;
        }
        // In a skipped destination every other control word is ignored until its group closes.
        if (s.target == destination::skip)
            return;
        if (word == "fonttbl") {
            flush();
            s.target = destination::font_table;
            return;
        }
        if (word == "colortbl") {
            flush();
            s.target = destination::color_table;
            // A new color table starts from scratch; its first ';' becomes entry 0.
            colors_.clear();
            color_ = {0, 0, 0};
            color_given_ = false;
            return;
        }
        if (word == "listtext" || word == "pntext") {
            flush();
            s.target = destination::list_text;
            return;
        }
        if (word == "pn") {
            flush();
            s.target = destination::old_list;
            return;
        }
        // Starred words, which are optional destinations this reader does not know, and these
        // listed destinations are skipped to the end of their group; text of a field's \fldrslt is
        // not listed and is read as ordinary text.
        if (starred || word == "stylesheet" || word == "info" || word == "pict" ||
            word == "object" || word == "header" || word == "footer" || word == "headerl" ||
            word == "headerr" || word == "headerf" || word == "footerl" || word == "footerr" ||
            word == "footerf" || word == "footnote" || word == "listtable" ||
            word == "listoverridetable" || word == "revtbl" || word == "rsidtbl" ||
            word == "xmlnstbl" || word == "themedata" || word == "colorschememapping" ||
            word == "latentstyles" || word == "datastore" || word == "generator" ||
            word == "fldinst" || word == "nonshppict" || word == "shp") {
            flush();
            s.target = destination::skip;
            return;
        }

        // In the font table \f opens a new entry, storing any unfinished one, and \fcharset or
        // \cpg sets its code page; whichever of those comes last wins. The name arrives as text
        // through character.
        if (s.target == destination::font_table) {
            if (word == "f") {
                if (font_pending_)
                    store_font();
                font_pending_ = true;
                font_number_ = value;
                font_ = font_entry{};
            } else if (word == "fcharset") {
                font_.code_page = code_page_of_charset(value);
            } else if (word == "cpg") {
                font_.code_page = value;
            }
            return;
        }
        if (s.target == destination::color_table) {
            // Each channel is clamped to 0..255 and marks the color as given; ';' in character
            // then stores it.
            if (word == "red")
                color_.setRed(std::clamp(value, 0, 255)), color_given_ = true;
            else if (word == "green")
                color_.setGreen(std::clamp(value, 0, 255)), color_given_ = true;
            else if (word == "blue")
                color_.setBlue(std::clamp(value, 0, 255)), color_given_ = true;
            return;
        }
        if (s.target == destination::old_list) {
            // Inside an old-style \pn group: \pnlvlblt means a bullet list, \pnlvlbody or \pndec a
            // numbered one.
            if (word == "pnlvlblt")
                s.paragraph.list = list_kind::bullet;
            else if (word == "pnlvlbody" || word == "pndec")
                s.paragraph.list = list_kind::decimal;
            return;
        }

        // Document settings
        if (word == "ansicpg") {
            // Applies at once to text in groups without a font-specific code page.
            document_code_page_ = value;
            update_code_page();
            return;
        }
        if (word == "deff") {
            default_font_ = value;
            return;
        }
        if (word == "uc") {
            s.character.unicode_skip = std::clamp(value, 0, 10);
            return;
        }
        if (word == "u") {
            int code = value;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF)
                character(QChar(char16_t(code)));
            skip_pending_ = s.character.unicode_skip;
            return;
        }

        // Characters
        if (word == "par") {
            end_paragraph();
        } else if (word == "line") {
            character(QChar(QChar::LineSeparator));
        } else if (word == "tab") {
            character(QLatin1Char('\t'));
        } else if (word == "page" || word == "sect") {
            // \page and \sect only end the paragraph; no page or section break is kept.
            end_paragraph();
        } else if (word == "emdash") {
            character(QChar(0x2014));
        } else if (word == "endash") {
            character(QChar(0x2013));
        } else if (word == "bullet") {
            character(QChar(0x2022));
        } else if (word == "lquote") {
            character(QChar(0x2018));
        } else if (word == "rquote") {
            character(QChar(0x2019));
        } else if (word == "ldblquote") {
            character(QChar(0x201C));
        } else if (word == "rdblquote") {
            character(QChar(0x201D));
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            character(QLatin1Char(' '));
        }
        // Character formatting
        else if (word == "plain") {
            flush();
            const int skip = s.character.unicode_skip;
            s.character = character_state{};
            s.character.unicode_skip = skip;
            update_code_page();
        } else if (word == "f") {
            flush();
            s.character.font = value;
            update_code_page();
        } else if (word == "fs") {
            flush();
            // A bare \fs returns to 12 points; otherwise half-points are clamped to 2..3276, that
            // is 1 to 1638 points.
            s.character.half_points = has_parameter ? std::clamp(value, 2, 3276) : default_half_points;
        } else if (word == "b") {
            flush();
            s.character.bold = on;
        } else if (word == "i") {
            flush();
            s.character.italic = on;
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
                   word == "uldash" || word == "ulth" || word == "ulwave") {
            flush();
            s.character.underline = on;
        } else if (word == "ulnone") {
            flush();
            s.character.underline = false;
        } else if (word == "strike") {
            flush();
            s.character.strike = on;
        } else if (word == "cf") {
            flush();
            s.character.color = std::max(0, value);
        }
        // Paragraph formatting
        else if (word == "pard") {
            // \pard also clears in_table, so each table paragraph must restate \intbl to stay in
            // its cell.
            s.paragraph = paragraph_state{};
        } else if (word == "ql") {
            s.paragraph.alignment = Qt::AlignLeft;
        } else if (word == "qc") {
            s.paragraph.alignment = Qt::AlignHCenter;
        } else if (word == "qr") {
            s.paragraph.alignment = Qt::AlignRight;
        } else if (word == "qj") {
            s.paragraph.alignment = Qt::AlignJustify;
        } else if (word == "li") {
            s.paragraph.left_twips = std::clamp(value, -max_indent_twips, max_indent_twips);
        } else if (word == "ri") {
            s.paragraph.right_twips = std::clamp(value, -max_indent_twips, max_indent_twips);
        } else if (word == "fi") {
            s.paragraph.first_twips = std::clamp(value, -max_indent_twips, max_indent_twips);
        } else if (word == "sb") {
            s.paragraph.before_twips = std::clamp(value, 0, max_indent_twips);
        } else if (word == "sa") {
            s.paragraph.after_twips = std::clamp(value, 0, max_indent_twips);
        } else if (word == "intbl") {
            s.paragraph.in_table = true;
        } else if (word == "ls") {
            // \ls refers to the skipped list table; unless a marker group already said numbered,
            // such a paragraph becomes a bullet item.
            if (s.paragraph.list == list_kind::none)
                s.paragraph.list = list_kind::bullet;
        }
        // Tables
        else if (word == "trowd") {
            // \trowd starts a new row definition; only the number of \cellx edges is used, to size
            // the table's columns.
            row_cell_edges_.clear();
        } else if (word == "cellx") {
            // At most 63 edges are kept, so a row never asks for more columns than the table may
            // grow to.
            if (int(row_cell_edges_.size()) < max_table_columns)
                row_cell_edges_.push_back(std::clamp(value, 0, max_indent_twips * 10));
        } else if (word == "cell") {
            end_cell();
        } else if (word == "row") {
            end_row();
        }
    }

    // Stores the entry under its \f number; a later entry with the same number replaces the
    // earlier one.
    void store_font() {
        font_pending_ = false;
        QString name = font_.name.trimmed();
        if (name.endsWith(QLatin1Char(';')))
            name.chop(1);
        font_.name = name.trimmed();
        fonts_[font_number_] = font_;
    }

    // The current font's own code page, when it has one, wins over \ansicpg; the table is looked
    // up again only when the page changes.
    void update_code_page() {
        int code_page = document_code_page_;
        if (!stack_.empty()) {
            if (const auto found = fonts_.find(state().character.font);
                found != fonts_.end() && found->code_page != 0)
                code_page = found->code_page;
        }
        if (code_page != current_code_page_) {
            current_code_page_ = code_page;
            code_page_table_ = table_for_code_page(code_page);
        }
    }

    // Routes each character by destination: only text destinations reach the document, the others
    // feed the tables or the list kind.
    void character(QChar c) {
        if (stack_.empty())
            throw rtf_error(QStringLiteral("The RTF text has text outside its outer group."));
        star_pending_ = false;
        group_state& s = state();
        switch (s.target) {
        case destination::skip:
        case destination::old_list:
            return;
        case destination::font_table:
            // ';' ends a font entry; name characters beyond 200 are dropped.
            if (c == QLatin1Char(';')) {
                if (font_pending_)
                    store_font();
            } else if (font_pending_ && font_.name.size() < 200) {
                font_.name.append(c);
            }
            return;
        case destination::color_table:
            if (c == QLatin1Char(';')) {
                // An entry with no color words, such as the usual leading ';', is stored as an
                // invalid QColor, which character_format treats as no color.
                colors_.push_back(color_given_ ? color_ : QColor());
                color_ = {0, 0, 0};
                color_given_ = false;
            }
            return;
        case destination::list_text:
            // A digit or letter in the marker means a numbered list; any other visible mark means
            // a bullet, unless the kind is already set.
            if (c.isDigit() || c.isLetter())
                s.paragraph.list = list_kind::decimal;
            else if (!c.isSpace() && s.paragraph.list == list_kind::none)
                s.paragraph.list = list_kind::bullet;
            return;
        case destination::text:
            break;
        }
        // Control characters are not text in RTF: line ends and tabs come as control words.
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return;
        // Called before the character is kept, so the text lands in a table cell, or after the
        // table, as the paragraph's \intbl says.
        enter_container();
        pending_.append(c);
        last_was_paragraph_end_ = false;
    }

    // Reads the top group: font -1 takes \deff, \fs24 gives 12 points, and color 0 or an index
    // past the table leaves the foreground unset.
    QTextCharFormat character_format() const {
        const character_state& c = stack_.back().character;
        QTextCharFormat format;
        const int font = c.font >= 0 ? c.font : default_font_;
        if (const auto found = fonts_.find(font); found != fonts_.end() && !found->name.isEmpty())
            format.setFontFamilies({found->name});
        format.setFontPointSize(c.half_points / 2.0);
        format.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(c.italic);
        format.setFontUnderline(c.underline);
        format.setFontStrikeOut(c.strike);
        if (c.color > 0 && c.color < int(colors_.size()) && colors_[std::size_t(c.color)].isValid())
            format.setForeground(colors_[std::size_t(c.color)]);
        return format;
    }

    // All pending text goes in with the format of the moment, so every format change and group
    // edge must flush first or the earlier text would take the new format.
    void flush() {
        if (pending_.isEmpty() || stack_.empty())
            return;
        cursor_.insertText(pending_, character_format());
        pending_.clear();
    }

    // Divides twips by 15 for pixels, so \li720 gives 48 pixels; list paragraphs leave the left
    // margin and first-line indent to the list's own indent.
    QTextBlockFormat block_format(const paragraph_state& p) const {
        QTextBlockFormat format;
        format.setAlignment(p.alignment);
        if (p.list == list_kind::none) {
            format.setLeftMargin(p.left_twips / twips_per_pixel);
            format.setTextIndent(p.first_twips / twips_per_pixel);
        }
        format.setRightMargin(p.right_twips / twips_per_pixel);
        format.setTopMargin(p.before_twips / twips_per_pixel);
        format.setBottomMargin(p.after_twips / twips_per_pixel);
        return format;
    }

    // Moves into or out of a table as the paragraph being read asks.
    void enter_container() {
        const paragraph_state& p = state().paragraph;
        if (p.in_table) {
            if (!table_) {
                // The first \intbl text makes a one-row table with as many columns as the last
                // \trowd gave \cellx edges, and at least one.
                const int columns = std::max<int>(1, int(row_cell_edges_.size()));
                flush();
                // A table follows the paragraph before it: the empty paragraph that the
                // last \par opened would otherwise stay between them.
                const QTextBlock previous = cursor_.block().previous();
                // The empty block is removed only when it shares a frame with the one before, so a
                // table never pulls content out of a cell of another table.
                if (cursor_.block().text().isEmpty() && previous.isValid() &&
                    QTextCursor(previous).currentFrame() == cursor_.currentFrame())
                    cursor_.deletePreviousChar();
                QTextTableFormat format;
                format.setCellPadding(2);
                format.setCellSpacing(0);
                format.setBorder(1);
                table_ = cursor_.insertTable(1, columns, format);
                table_row_ = 0;
                table_column_ = 0;
                row_open_ = true;
                // cursor_ is replaced by a cursor inside the table, so later text goes into cell
                // (0, 0).
                cursor_ = table_->cellAt(0, 0).firstCursorPosition();
            } else if (!row_open_) {
                flush();
                table_->appendRows(1);
                const int wanted = std::max<int>(1, int(row_cell_edges_.size()));
                if (wanted > table_->columns())
                    table_->appendColumns(wanted - table_->columns());
                ++table_row_;
                table_column_ = 0;
                row_open_ = true;
                cursor_ = table_->cellAt(table_row_, 0).firstCursorPosition();
            }
            // Past the last column a column is added, up to 63; at that limit the extra text goes
            // into a new paragraph of the last cell.
            if (table_column_ >= table_->columns()) {
                // More cells than the row announced.
                flush();
                if (table_->columns() < max_table_columns) {
                    table_->appendColumns(1);
                    cursor_ = table_->cellAt(table_row_, table_column_).firstCursorPosition();
                } else {
                    table_column_ = table_->columns() - 1;
                    cursor_ = table_->cellAt(table_row_, table_column_).lastCursorPosition();
                    cursor_.insertBlock();
                }
            }
        } else if (table_) {
            // A paragraph without \intbl leaves an open table: the cursor moves to the block after
            // it.
            flush();
            cursor_ = table_->lastCursorPosition();
            cursor_.movePosition(QTextCursor::NextBlock);
            table_ = nullptr;
            row_open_ = false;
        }
    }

    void finish_paragraph_format() {
        const paragraph_state& p = state().paragraph;
        cursor_.setBlockFormat(block_format(p));
        if (p.list == list_kind::none) {
            list_ = nullptr;
            return;
        }
        // Consecutive paragraphs of the same kind in the same container join one QTextList; a
        // different kind, a plain paragraph or another container starts a new list.
        if (list_ && list_kind_ == p.list && list_parent_ == current_frame_key()) {
            list_->add(cursor_.block());
            return;
        }
        QTextListFormat format;
        format.setStyle(p.list == list_kind::bullet ? QTextListFormat::ListDisc
                                                    : QTextListFormat::ListDecimal);
        list_ = cursor_.createList(format);
        list_kind_ = p.list;
        list_parent_ = current_frame_key();
    }

    // The open table, or null outside any, is what tells containers apart for lists.
    const void* current_frame_key() const { return table_; }

    void end_paragraph() {
        if (stack_.empty() || state().target != destination::text)
            return;
        enter_container();
        flush();
        // The format goes on the block that holds the text, before insertBlock opens the next one.
        finish_paragraph_format();
        cursor_.insertBlock();
        last_was_paragraph_end_ = true;
    }

    void end_cell() {
        if (stack_.empty() || state().target != destination::text)
            return;
        // \cell puts its paragraph in the table even without \intbl.
        state().paragraph.in_table = true;
        enter_container();
        flush();
        finish_paragraph_format();
        // A list never continues into the next cell.
        list_ = nullptr;
        ++table_column_;
        if (table_column_ < table_->columns())
            cursor_ = table_->cellAt(table_row_, table_column_).firstCursorPosition();
        last_was_paragraph_end_ = false;
    }

    // Only closes the row; the next table text opens a new one in enter_container.
    void end_row() {
        if (stack_.empty() || state().target != destination::text || !table_)
            return;
        flush();
        row_open_ = false;
        last_was_paragraph_end_ = false;
    }

    void finish() {
        // The text is complete: settle the last paragraph. A final \par ends the last
        // paragraph rather than opening an empty one.
        QTextCursor end(&document_);
        end.movePosition(QTextCursor::End);
        // Keeps a single empty block, and an empty block inside a table cell, where deleting would
        // merge it with what comes before.
        if (last_was_paragraph_end_ && end.block().text().isEmpty() &&
            document_.blockCount() > 1 && !end.currentTable()) {
            end.deletePreviousChar();
        }
    }

    const QByteArray& in_;
    QTextDocument& document_;
    QTextCursor cursor_;
    qsizetype position_ = 0;
    std::vector<group_state> stack_;
    QString pending_;
    int skip_pending_ = 0;
    bool star_pending_ = false;
    bool last_was_paragraph_end_ = false;

    QHash<int, font_entry> fonts_;
    bool font_pending_ = false;
    int font_number_ = 0;
    font_entry font_;
    int default_font_ = 0;
    int document_code_page_ = 1252;
    int current_code_page_ = 1252;
    // Translates upper bytes of the current code page; set for 1252 at the start of read.
    code_page_table code_page_table_{};

    std::vector<QColor> colors_;
    QColor color_{0, 0, 0};
    bool color_given_ = false;

    std::vector<int> row_cell_edges_;
    // The table being filled, or null; table_row_ and table_column_ are the cell the cursor is in.
    QTextTable* table_ = nullptr;
    int table_row_ = 0;
    int table_column_ = 0;
    bool row_open_ = false;

    // The list the last paragraph joined, with its kind and container, so finish_paragraph_format
    // can extend it.
    QTextList* list_ = nullptr;
    list_kind list_kind_ = list_kind::none;
    const void* list_parent_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Writing

class rtf_writer {
public:
    explicit rtf_writer(const QTextDocument& document) : document_(document) {}

    // Collecting first makes the document's default family font 0, matching \deff0; the body comes
    // next because writing it numbers the colors, and only then can both tables go in front.
    QByteArray write() {
        collect(document_.rootFrame());
        QByteArray body;
        write_frame(document_.rootFrame(), body, false);

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < int(fonts_.size()); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
            append_text(out, fonts_[std::size_t(i)], false);
            out += ";}";
        }
        // The color table opens with ';', so entry 0 is the automatic color and colors_[i] is
        // written as \cf(i+1).
        out += "}\n{\\colortbl;";
        for (const QColor& color : colors_) {
            out += "\\red" + QByteArray::number(color.red()) + "\\green" +
                   QByteArray::number(color.green()) + "\\blue" +
                   QByteArray::number(color.blue()) + ";";
        }
        out += "}\n\\viewkind4\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    // A family's position in fonts_ is its \f number; new families are appended, so numbers never
    // change during a write.
    int font_index(const QString& family) {
        const auto found = std::find(fonts_.begin(), fonts_.end(), family);
        if (found != fonts_.end())
            return int(found - fonts_.begin());
        fonts_.push_back(family);
        return int(fonts_.size()) - 1;
    }

    // Colors compare by rgb, which ignores alpha; the index returned is one-based for \cf.
    int color_index(const QColor& color) {
        const QColor opaque = color.toRgb();
        for (std::size_t i = 0; i < colors_.size(); ++i)
            if (colors_[i].rgb() == opaque.rgb())
                return int(i) + 1;
        colors_.push_back(opaque);
        return int(colors_.size());
    }

    QString family_of(const QTextCharFormat& format) const {
        const QStringList families = format.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            return families.first();
        return document_.defaultFont().family();
    }

    // Walks every frame, tables included, and records the family of each fragment and of each
    // block's own format.
    void collect(QTextFrame* frame) {
        font_index(document_.defaultFont().family());
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                collect(child);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                font_index(family_of(fragment.fragment().charFormat()));
            font_index(family_of(block.charFormat()));
        }
    }

    void write_frame(QTextFrame* frame, QByteArray& out, bool in_cell) {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child))
                    write_table(table, out);
                else
                    write_frame(child, out, in_cell);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            write_paragraph(block, out, in_cell);
            // Every block, the last included, is ended with \par; the reader drops the empty
            // paragraph this leaves at the end.
            out += "\\par\n";
        }
    }

    void write_paragraph(const QTextBlock& block, QByteArray& out, bool in_cell) {
        const QTextBlockFormat format = block.blockFormat();
        // \pard\plain first, so no paragraph or character format carries over from the previous
        // paragraph.
        out += "\\pard\\plain";
        QTextList* list = block.textList();
        if (list) {
            // The list marker groups come first: a space after a group is text.
            const QTextListFormat::Style style = list->format().style();
            const bool numbered = style == QTextListFormat::ListDecimal ||
                                  style == QTextListFormat::ListLowerAlpha ||
                                  style == QTextListFormat::ListUpperAlpha ||
                                  style == QTextListFormat::ListLowerRoman ||
                                  style == QTextListFormat::ListUpperRoman;
            if (numbered) {
                out += "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360{\\pntxta.}}";
                // itemNumber counts from zero, so the first item shows "1."; letter and roman
                // styles are written as decimal numbers.
                out += "{\\pntext " + QByteArray::number(list->itemNumber(block) + 1) + ".\\tab}";
            } else {
                out += "{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\u8226\\'95}}";
                out += "{\\pntext \\u8226\\'95\\tab}";
            }
        }
        if (in_cell)
            out += "\\intbl";
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            out += "\\qc";
        else if (alignment & Qt::AlignRight)
            out += "\\qr";
        else if (alignment & Qt::AlignJustify)
            out += "\\qj";
        else
            out += "\\ql";
        if (list) {
            // A hanging indent of 360 twips per level: level 2 gives \li720\fi-360, and a level
            // below 1 counts as 1.
            const int level = std::max(1, list->format().indent());
            out += "\\li" + QByteArray::number(360 * level) + "\\fi-360";
        } else {
            // Zero lengths are left out, since \pard has already reset them.
            if (const int left = twips(format.leftMargin()))
                out += "\\li" + QByteArray::number(left);
            if (const int first = twips(format.textIndent()))
                out += "\\fi" + QByteArray::number(first);
        }
        if (const int right = twips(format.rightMargin()))
            out += "\\ri" + QByteArray::number(right);
        if (const int before = twips(format.topMargin()))
            out += "\\sb" + QByteArray::number(before);
        if (const int after = twips(format.bottomMargin()))
            out += "\\sa" + QByteArray::number(after);
        // The space ends the last control word, so the first text character is not read into it.
        out += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // Each fragment sits in a group of its own, so its format ends at its '}' and the next
            // fragment starts from the paragraph's \plain.
            out += "{";
            out += character_controls(format);
            out += ' ';
            append_text(out, fragment.text(), true);
            out += "}";
        }
    }

    QByteArray character_controls(const QTextCharFormat& format) {
        QByteArray out = "\\f" + QByteArray::number(font_index(family_of(format)));
        double points = format.fontPointSize();
        // A fragment without its own size takes the document default font's, or 12 points; 10.5
        // points is written as \fs21.
        if (points <= 0)
            points = document_.defaultFont().pointSizeF() > 0 ? document_.defaultFont().pointSizeF()
                                                              : 12.0;
        out += "\\fs" + QByteArray::number(qRound(points * 2));
        // DemiBold and heavier are written as \b, and the reader gives back QFont::Bold.
        if (format.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.fontUnderline())
            out += "\\ul";
        if (format.fontStrikeOut())
            out += "\\strike";
        if (format.hasProperty(QTextFormat::ForegroundBrush) &&
            format.foreground().style() != Qt::NoBrush) {
            const QColor color = format.foreground().color();
            // Black is not written: without \cf the reader leaves the foreground unset.
            if (color.rgb() != QColor(Qt::black).rgb())
                out += "\\cf" + QByteArray::number(color_index(color));
        }
        return out;
    }

    void write_table(QTextTable* table, QByteArray& out) {
        const int columns = table->columns();
        const QList<QTextLength> widths = table->format().columnWidthConstraints();
        constexpr int usable_twips = 9360; // 6.5 inches
        std::vector<int> edges;
        int edge = 0;
        for (int column = 0; column < columns; ++column) {
            // Columns without a width constraint share 9360 twips equally: three such columns end
            // at 3120, 6240 and 9360; fixed widths convert from pixels, percentages are taken of
            // 9360.
            int width = usable_twips / std::max(1, columns);
            if (column < widths.size()) {
                const QTextLength length = widths.at(column);
                if (length.type() == QTextLength::FixedLength)
                    width = std::max(1, twips(length.rawValue()));
                else if (length.type() == QTextLength::PercentageLength)
                    width = std::max(1, int(usable_twips * length.rawValue() / 100.0));
            }
            edge += width;
            edges.push_back(edge);
        }
        for (int row = 0; row < table->rows(); ++row) {
            out += "\\trowd\\trgaph108";
            for (int column = 0; column < columns; ++column) {
                out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                       "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
                out += "\\cellx" + QByteArray::number(edges[std::size_t(column)]);
            }
            out += '\n';
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // A merged cell is written once, at its first row and column; the others
                // stay empty.
                const bool origin = cell.row() == row && cell.column() == column;
                // cellAt returns the spanning cell for every position it covers; only its own row
                // and column write its text, and the rest write an empty cell.
                if (origin) {
                    bool first = true;
                    // The cell's blocks are found by position; paragraphs inside it are separated
                    // by \par, and \cell ends the last.
                    for (QTextBlock block = cell.firstCursorPosition().block();
                         block.isValid() && block.position() <= cell.lastCursorPosition().position();
                         block = block.next()) {
                        if (!first)
                            out += "\\par\n";
                        first = false;
                        write_paragraph(block, out, true);
                    }
                } else {
                    out += "\\pard\\plain\\intbl ";
                }
                out += "\\cell\n";
            }
            out += "\\row\n";
        }
        out += "\\pard\n";
    }

    // 1 pixel is 15 twips, rounded to the nearest twip.
    static int twips(double pixels) { return qRound(pixels * twips_per_pixel); }

    static void append_text(QByteArray& out, const QString& text, bool in_body) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const char16_t u = c.unicode();
            // In body text tabs and line breaks become controls; in font names they fall to the
            // control-character case below and are dropped.
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (in_body && u == '\t') {
                out += "\\tab ";
            } else if (in_body && (u == QChar::LineSeparator || u == '\n' || u == '\r')) {
                out += "\\line ";
            } else if (u == QChar::Nbsp) {
                out += "\\~";
            } else if (u == QChar::ObjectReplacementCharacter) {
                continue;
            } else if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u < 0x20) {
                continue;
            } else {
                out += "\\u" + QByteArray::number(int(qint16(u)));
                out += fallback(u);
            }
        }
    }

    // The Windows-1252 form of a character for readers that skip \u, or "?".
    static QByteArray fallback(char16_t u) {
        // Characters from 0xA0 to 0xFF are their own Windows-1252 byte, so U+00E9 becomes \'e9;
        // anything not found in either range becomes "?".
        int byte = -1;
        if (u >= 0xA0 && u <= 0xFF)
            byte = u;
        for (int i = 0; i < 32 && byte < 0; ++i)
            if (cp1252_high[std::size_t(i)] == u && u != 0xFFFD)
                byte = 0x80 + i;
        if (byte < 0)
            return "?";
        static const char digits[] = "0123456789abcdef";
        QByteArray out = "\\'";
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
        return out;
    }

    const QTextDocument& document_;
    std::vector<QString> fonts_;
    std::vector<QColor> colors_;
};

} // namespace

bool looks_like_rtf(const QByteArray& bytes) {
    qsizetype start = 0;
    while (start < bytes.size() && std::isspace(uchar(bytes.at(start))))
        ++start;
    // Only leading whitespace is skipped and the match is case-sensitive; the version after {\rtf
    // is not checked.
    return bytes.mid(start, 5) == "{\\rtf";
}

void read_rtf(const QByteArray& rtf, QTextDocument& document) {
    qsizetype start = 0;
    while (start < rtf.size() && std::isspace(uchar(rtf.at(start))))
        ++start;
    // The reader's own check also trims, but the reader needs the trimmed bytes for its size check
    // and walk.
    const QByteArray trimmed = start == 0 ? rtf : rtf.mid(start);
    // One edit without undo steps: far fewer change notifications while the text grows.
    const bool undo = document.isUndoRedoEnabled();
    // The whole read is one edit with undo turned off; the caller's setting is restored on both
    // paths.
    document.setUndoRedoEnabled(false);
    try {
        rtf_reader reader(trimmed, document);
        reader.read();
    } catch (const rtf_error&) {
        // A failed read leaves the document empty rather than partly filled.
        document.clear();
        document.setUndoRedoEnabled(undo);
        throw;
    }
    document.setUndoRedoEnabled(undo);
}

QByteArray write_rtf(const QTextDocument& document) {
    rtf_writer writer(document);
    return writer.write();
}

// Throws rtf_error like read_rtf when the bytes cannot be read.
QString rtf_to_plain_text(const QByteArray& rtf) {
    QTextDocument document;
    read_rtf(rtf, document);
    return document.toPlainText();
}

// Goes through a document, so braces and backslashes are escaped and line breaks become paragraphs
// in the RTF.
QByteArray plain_text_to_rtf(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    return write_rtf(document);
}

} // namespace quillchart::text
