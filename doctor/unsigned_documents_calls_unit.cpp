#include "doctor/unsigned_documents_calls_unit.h"

#include <QStringDecoder>

namespace quillchart {

procedure_call sp_scanned_doc_select_unsigned_page_call(
    int patient_filter, bool own_patients, const std::optional<QDate>& day,
    const std::optional<unsigned_page_start>& after, int page_size) {
    procedure_call call(QStringLiteral("sp_scanned_doc_select_unsigned_page"));
    call.integer(patient_filter, QStringLiteral("@patient_filter"))
        .integer(own_patients ? 1 : 0, QStringLiteral("@own_patients"))
        .optional_date(day, QStringLiteral("@use_date"), QStringLiteral("@the_date"));
    if (after)
        call.date_time(after->date_time, QStringLiteral("@after_date_time"))
            .integer(after->doc_id, QStringLiteral("@after_doc_id"));
    else
        call.null_value(sql_type::date_time, QStringLiteral("@after_date_time"))
            .null_value(sql_type::integer, QStringLiteral("@after_doc_id"));
    call.integer(page_size, QStringLiteral("@page_size"));
    return call;
}

const QStringList& unsigned_category_names() {
    static const QStringList names = {
        QStringLiteral("Referrals"), QStringLiteral("Insurance"), QStringLiteral("Labs"),
        QStringLiteral("Tests"),     QStringLiteral("Notes"),     QStringLiteral("Reports"),
        QStringLiteral("Photos"),    QStringLiteral("Forms"),     QStringLiteral("Former"),
        QStringLiteral("Other")};
    return names;
}

std::optional<int> signed_category(int current_code, int position) {
    if (position < 0 || position > 9)
        return std::nullopt;
    const int base = position == 9 ? 20 : position;
    int importance = 0;
    if (current_code >= 100 && current_code <= 199)
        importance = 100;
    else if (current_code >= 200 && current_code <= 299)
        importance = 200;
    return base + importance;
}

std::optional<int> next_unsigned_flag(int code) {
    switch (code) {
    case 40:
        return 140;
    case 140:
        return 240;
    case 240:
        return 40;
    default:
        return std::nullopt;
    }
}

unsigned row_colour(int code) {
    if (code >= 200 && code <= 299)
        return 0xFF0000; // red
    if (code >= 100 && code <= 199)
        return 0x008080; // 0x808000 with blue in the high byte: teal
    return 0x000000;
}

QString rtf_plain_text(const QByteArray& rtf) {
    // Destinations whose text is not part of the document.
    static const QStringList skipped = {
        QStringLiteral("fonttbl"),  QStringLiteral("colortbl"), QStringLiteral("stylesheet"),
        QStringLiteral("info"),     QStringLiteral("pict"),     QStringLiteral("header"),
        QStringLiteral("footer"),   QStringLiteral("object"),   QStringLiteral("themedata"),
        QStringLiteral("listtable"), QStringLiteral("listoverridetable"),
        QStringLiteral("generator"), QStringLiteral("xmlnstbl"), QStringLiteral("rsidtbl")};
    QString text;
    QByteArray pending; // \'hh bytes, decoded together (code page 1252)
    auto flush = [&] {
        if (!pending.isEmpty()) {
            QStringDecoder decoder(QStringDecoder::Latin1);
            text += decoder.decode(pending);
            pending.clear();
        }
    };
    struct group {
        bool skip = false;
        int unicode_skip = 1;
    };
    std::vector<group> groups{group{}};
    int to_skip = 0; // characters after \uN that stand in for it
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            groups.push_back(groups.back());
            continue;
        }
        if (c == '}') {
            if (groups.size() > 1)
                groups.pop_back();
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c == '\\' && i + 1 < n) {
            const char next = rtf[i + 1];
            if (next == '\\' || next == '{' || next == '}') {
                ++i;
                if (!groups.back().skip && to_skip-- <= 0) {
                    flush();
                    text += QLatin1Char(next);
                }
                to_skip = std::max(to_skip, 0);
                continue;
            }
            if (next == '\'' && i + 3 < n) {
                const int value = rtf.mid(i + 2, 2).toInt(nullptr, 16);
                i += 3;
                if (to_skip > 0) {
                    --to_skip;
                    continue;
                }
                if (!groups.back().skip)
                    pending += char(value);
                continue;
            }
            if (next == '*') {
                groups.back().skip = true;
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
                ++k;
                while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k])))
                    ++k;
            }
            const QByteArray number = rtf.mid(j, k - j);
            if (k < n && rtf[k] == ' ')
                ++k;
            i = k - 1;
            if (word.isEmpty()) { // a control symbol such as \~ or \-
                if (next == '~' && !groups.back().skip) {
                    flush();
                    text += QChar(0xA0);
                }
                i = std::max(i, j);
                continue;
            }
            if (skipped.contains(QString::fromLatin1(word))) {
                groups.back().skip = true;
                continue;
            }
            if (groups.back().skip)
                continue;
            flush();
            if (word == "par" || word == "line" || word == "row")
                text += QLatin1Char('\n');
            else if (word == "tab" || word == "cell")
                text += QLatin1Char('\t');
            else if (word == "uc")
                groups.back().unicode_skip = number.toInt();
            else if (word == "u") {
                int code = number.toInt();
                if (code < 0)
                    code += 65536;
                text += QChar(code);
                to_skip = groups.back().unicode_skip;
            }
            continue;
        }
        if (groups.back().skip)
            continue;
        if (to_skip > 0) {
            --to_skip;
            continue;
        }
        flush();
        text += QLatin1Char(c);
    }
    flush();
    return text;
}

} // namespace quillchart
