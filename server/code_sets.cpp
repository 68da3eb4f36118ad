/*
 * Reads code set files of four layouts into CodeRecord lists and loads them into the database.
 * parse_code_file decodes the bytes and hands the lines to the parser of the set: fixed columns
 * for ICD-10-CM, ICD-9-CM and HCPCS, a tab for CPT. It then rejects a repeated code or an empty
 * result, and every layout error is thrown as AdminError with its 1-based line number.
 * load_code_set replaces the set's rows inside one transaction, sending the records in batches,
 * and runs ANALYZE once they are committed. Callers parse first and load the returned records.
 */
#include "server/code_sets.h"

#include "server/local_cluster.h"
#include "server/pg_session.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace quillchart::server {

namespace {

[[noreturn]] void malformed(int line_number, const QString& what) {
    throw AdminError(QStringLiteral("line %1: %2").arg(line_number).arg(what));
}

// The file's lines without their line ends. UTF-8 when the whole file is valid UTF-8,
// else ISO-8859-1, the encoding the published ICD-9-CM long descriptions use.
QStringList lines_of(const QByteArray& contents) {
    // The whole file is decoded at once, so a bad UTF-8 sequence anywhere switches the entire file
    // to Latin-1. Latin-1 maps every byte, so this step never fails.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(contents);
    if (utf8.hasError())
        text = QString::fromLatin1(contents);
    // Splitting on LF and dropping one trailing CR reads both LF and CRLF files. A final line end
    // leaves an empty last line, which every parser skips as blank.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// Columns first..last, 1-based and inclusive, as the published layouts count them.
QString columns(const QString& line, int first, int last = -1) {
    // For example, columns(line, 7, 13) is mid(6, 7), the seven characters in columns 7 to 13;
    // without last it runs to the end of the line.
    return last < 0 ? line.mid(first - 1) : line.mid(first - 1, last - first + 1);
}

bool blank_at(const QString& line, int column) {
    // A column past the end of the line counts as blank.
    return line.size() < column || line.at(column - 1) == QLatin1Char(' ');
}

// A description as the tables keep it: one line, blanks around it removed.
QString clean(const QString& text) {
    QString cleaned = text;
    // Only tabs become spaces; runs of spaces inside the text stay as they are.
    cleaned.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return cleaned.trimmed();
}

QDate date_field(const QString& text, int line_number, const char* what) {
    const QString digits = text.trimmed();
    // An empty field is a null date, which is later loaded as NULL. Anything else must be eight
    // digits forming a real date, so a month of 13 is rejected.
    if (digits.isEmpty())
        return {};
    const QDate date = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        malformed(line_number, QStringLiteral("the %1 \"%2\" is not a date written YYYYMMDD.")
                                   .arg(QLatin1String(what), digits));
    return date;
}

void check_code(const QString& code, const QRegularExpression& pattern, int line_number,
                const QString& kind) {
    if (!pattern.match(code).hasMatch())
        malformed(line_number,
                  QStringLiteral("\"%1\" is not a valid %2 code.").arg(code.left(20), kind));
}

QVector<CodeRecord> parse_icd10cm(const QStringList& lines) {
    // A letter, a digit, then one to five letters or digits: three to seven characters written
    // without a dot, as in I10.
    static const QRegularExpression code_pattern(QStringLiteral("^[A-Z][0-9][0-9A-Z]{1,5}$"));
    QVector<CodeRecord> records;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int number = i + 1;
        if (line.trimmed().isEmpty())
            continue;
        // Column 78, where the long description starts, must exist.
        if (line.size() < 78)
            malformed(number, QStringLiteral("an ICD-10-CM order record has at least 78 "
                                             "characters; this one has %1.")
                                  .arg(line.size()));
        static const QRegularExpression order(QStringLiteral("^[0-9]{5}$"));
        if (!order.match(columns(line, 1, 5)).hasMatch())
            malformed(number, QStringLiteral("columns 1-5 do not hold an order number."));
        // Columns 6, 14, 16 and 77 separate the order number, code, flag, short description and
        // long description.
        for (const int column : {6, 14, 16, 77})
            if (!blank_at(line, column))
                malformed(number, QStringLiteral("column %1 is not blank.").arg(column));
        // Column 15 is the billable flag, 1 meaning billable.
        const QString flag = columns(line, 15, 15);
        if (flag != QLatin1String("0") && flag != QLatin1String("1"))
            malformed(number, QStringLiteral("column 15 is neither 0 nor 1."));
        CodeRecord record;
        record.code = columns(line, 7, 13).trimmed();
        check_code(record.code, code_pattern, number, QStringLiteral("ICD-10-CM"));
        record.billable = flag == QLatin1String("1");
        record.short_description = clean(columns(line, 17, 76));
        record.description = clean(columns(line, 78));
        if (record.description.isEmpty())
            malformed(number, QStringLiteral("the description is empty."));
        records.push_back(record);
    }
    return records;
}

QVector<CodeRecord> parse_icd9cm(const QStringList& lines) {
    // Three to five digits, or V with two to four digits, or E with three or four.
    static const QRegularExpression code_pattern(
        QStringLiteral("^([0-9]{3,5}|V[0-9]{2,4}|E[0-9]{3,4})$"));
    QVector<CodeRecord> records;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int number = i + 1;
        if (line.trimmed().isEmpty())
            continue;
        // Column 6 must be the blank after the code, and column 7 must exist for the description.
        if (line.size() < 7 || !blank_at(line, 6))
            malformed(number, QStringLiteral("an ICD-9-CM record is a code in columns 1-5, a "
                                             "blank and the description."));
        CodeRecord record;
        record.code = columns(line, 1, 5).trimmed();
        check_code(record.code, code_pattern, number, QStringLiteral("ICD-9-CM"));
        record.description = clean(columns(line, 7));
        if (record.description.isEmpty())
            malformed(number, QStringLiteral("the description is empty."));
        records.push_back(record);
    }
    return records;
}

// Several lines per code: record 3 starts a code, 4 continues its long description; 7 and 8
// are modifiers, which are not codes of a bill's supply field.
QVector<CodeRecord> parse_hcpcs(const QStringList& lines) {
    static const QRegularExpression code_pattern(QStringLiteral("^[A-Z][0-9]{4}$"));
    static const QRegularExpression sequence_pattern(QStringLiteral("^[0-9]{5}$"));
    QVector<CodeRecord> records;
    QStringList parts;
    // Moves the pieces gathered so far into the last record's description, joined by spaces; with
    // no record yet they are dropped. It always empties parts, so each code starts its own
    // description.
    auto finish = [&]() {
        if (!records.isEmpty() && !parts.isEmpty())
            records.back().description = parts.join(QLatin1Char(' '));
        parts.clear();
    };
    // Set by a modifier record, so the continuation lines after it are skipped until the next
    // code.
    bool in_modifier = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int number = i + 1;
        if (line.trimmed().isEmpty())
            continue;
        if (line.size() < 11)
            malformed(number, QStringLiteral("an HCPCS record has at least 11 characters."));
        if (!sequence_pattern.match(columns(line, 6, 10)).hasMatch())
            malformed(number, QStringLiteral("columns 6-10 do not hold a sequence number."));
        // Index 10 is column 11, the record type.
        const QChar record_id = line.at(10);
        const QString code = columns(line, 1, 5).trimmed();
        // Columns 12 to 91 hold a piece of the long description on both first and continuation
        // lines.
        const QString part = clean(columns(line, 12, 91));
        if (record_id == QLatin1Char('7') || record_id == QLatin1Char('8')) {
            finish();
            in_modifier = true;
            continue;
        }
        if (record_id == QLatin1Char('4')) {
            if (in_modifier)
                continue;
            // A continuation must carry the code of the record added last.
            if (records.isEmpty() || records.back().code != code)
                malformed(number, QStringLiteral("a continuation line of \"%1\" follows no "
                                                 "first line of that code.")
                                      .arg(code.left(10)));
            if (!part.isEmpty())
                parts << part;
            continue;
        }
        if (record_id != QLatin1Char('3'))
            malformed(number, QStringLiteral("column 11 holds the record type 3, 4, 7 or 8."));
        finish();
        in_modifier = false;
        check_code(code, code_pattern, number, QStringLiteral("HCPCS"));
        CodeRecord record;
        record.code = code;
        record.short_description = clean(columns(line, 92, 119));
        // On a line too short to reach these columns the field is empty, so the date stays null.
        record.added = date_field(columns(line, 269, 276), number, "date added");
        record.terminated = date_field(columns(line, 285, 292), number, "termination date");
        records.push_back(record);
        if (!part.isEmpty())
            parts << part;
    }
    // The last code's pieces are moved after the loop, since no further first line triggers
    // finish.
    finish();
    // A code without long description pieces takes its short description.
    for (CodeRecord& record : records)
        if (record.description.isEmpty())
            record.description = record.short_description;
    return records;
}

QVector<CodeRecord> parse_cpt(const QStringList& lines) {
    static const QRegularExpression code_pattern(QStringLiteral("^[0-9A-Z]{5}$"));
    QVector<CodeRecord> records;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int number = i + 1;
        if (line.trimmed().isEmpty())
            continue;
        // The first tab ends the code; later tabs belong to the description and become spaces in
        // clean.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            malformed(number, QStringLiteral("a CPT record is a code, a tab and the description."));
        CodeRecord record;
        record.code = line.left(tab).trimmed();
        check_code(record.code, code_pattern, number, QStringLiteral("CPT"));
        record.description = clean(line.mid(tab + 1));
        if (record.description.isEmpty())
            malformed(number, QStringLiteral("the description is empty."));
        records.push_back(record);
    }
    return records;
}

QString date_text(const QDate& date) {
    // A null date becomes empty text, which the HCPCS insert turns into NULL through nullif.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

} // namespace

std::optional<CodeSet> code_set_named(const QString& name) {
    static const QHash<QString, CodeSet> names = {{QStringLiteral("icd10cm"), CodeSet::icd10cm},
                                                  {QStringLiteral("icd9cm"), CodeSet::icd9cm},
                                                  {QStringLiteral("hcpcs"), CodeSet::hcpcs},
                                                  {QStringLiteral("cpt"), CodeSet::cpt}};
    // Names match in any case, so ICD10CM finds icd10cm; an unknown name gives nullopt.
    const auto found = names.constFind(name.toLower());
    if (found == names.constEnd())
        return std::nullopt;
    return *found;
}

QString code_set_title(CodeSet set) {
    switch (set) {
    case CodeSet::icd10cm:
        return QStringLiteral("ICD-10-CM");
    case CodeSet::icd9cm:
        return QStringLiteral("ICD-9-CM");
    case CodeSet::hcpcs:
        return QStringLiteral("HCPCS");
    case CodeSet::cpt:
        return QStringLiteral("CPT");
    }
    return {};
}

QVector<CodeRecord> parse_code_file(CodeSet set, const QByteArray& contents) {
    const QStringList lines = lines_of(contents);
    QVector<CodeRecord> records;
    switch (set) {
    case CodeSet::icd10cm:
        records = parse_icd10cm(lines);
        break;
    case CodeSet::icd9cm:
        records = parse_icd9cm(lines);
        break;
    case CodeSet::hcpcs:
        records = parse_hcpcs(lines);
        break;
    case CodeSet::cpt:
        records = parse_cpt(lines);
        break;
    }
    QHash<QString, int> seen;
    // The first repeated code stops the whole file, whichever layout it came from.
    for (int i = 0; i < records.size(); ++i)
        if (seen.contains(records[i].code))
            throw AdminError(
                QStringLiteral("the code \"%1\" is in the file twice.").arg(records[i].code));
        else
            seen.insert(records[i].code, i);
    // A file of only blank lines parses to nothing and is refused here.
    if (records.isEmpty())
        throw AdminError(QStringLiteral("the file holds no %1 codes.").arg(code_set_title(set)));
    return records;
}

int load_code_set(PgSession& database, CodeSet set, const QVector<CodeRecord>& records,
                  const CodeProgress& progress) {
    // Each batch travels as one text parameter of tab-separated lines, which the server
    // splits: values are never part of the statement.
    QString insert;
    // The two ICD sets share icd9diag, and each removes only its own rows, keyed by code_system
    // set to the title. Loading ICD-10-CM therefore keeps the ICD-9-CM codes, while HCPCS and CPT
    // empty their whole table.
    QString remove;
    QString table = QStringLiteral("icd9diag");
    switch (set) {
    case CodeSet::icd10cm:
    case CodeSet::icd9cm:
        remove = QStringLiteral("DELETE FROM quillchart.icd9diag WHERE code_system = $1");
        // The server splits $2 at line feeds into lines, and each line at tabs into the array f.
        // The fields follow the order the batch joins below: code, description, billable flag,
        // short description, date added, termination date.
        insert = QStringLiteral(
            "INSERT INTO quillchart.icd9diag (code_system, code, description, billable) "
            "SELECT $1, f[1], f[2], f[3] = '1' "
            "FROM unnest(string_to_array($2, chr(10))) AS l, string_to_array(l, chr(9)) AS f");
        break;
    case CodeSet::hcpcs:
        table = QStringLiteral("hcpcs");
        remove = QStringLiteral("DELETE FROM quillchart.hcpcs WHERE $1 <> ''");
        insert = QStringLiteral(
            "INSERT INTO quillchart.hcpcs (code, description, short_description, added_date, "
            "termination_date) "
            "SELECT f[1], f[2], f[4], nullif(f[5], '')::date, nullif(f[6], '')::date "
            "FROM unnest(string_to_array($2, chr(10))) AS l, string_to_array(l, chr(9)) AS f "
            "WHERE $1 <> ''");
        break;
    case CodeSet::cpt:
        table = QStringLiteral("cpt_code");
        remove = QStringLiteral("DELETE FROM quillchart.cpt_code WHERE $1 <> ''");
        insert = QStringLiteral(
            "INSERT INTO quillchart.cpt_code (code, description) SELECT f[1], f[2] "
            "FROM unnest(string_to_array($2, chr(10))) AS l, string_to_array(l, chr(9)) AS f "
            "WHERE $1 <> ''");
        break;
    }
    const QString title = code_set_title(set);
    // For 12,000 records the batches cover 0-4999, 5000-9999 and 10000-11999, and progress gets
    // 5000, 10000 and 12000 of 12000.
    constexpr int batch_size = 5000;
    // SET LOCAL lasts only until COMMIT or ROLLBACK, so the owner role ends with the transaction.
    database.execute(QStringLiteral("BEGIN; SET LOCAL ROLE quillchart_owner"));
    try {
        // One load of a table at a time; lookups read on meanwhile.
        database.execute(
            QStringLiteral("LOCK TABLE quillchart.%1 IN SHARE ROW EXCLUSIVE MODE").arg(table));
        // The old rows are deleted in the same transaction, so readers see them until the commit,
        // and a failed load keeps them.
        database.query(remove, {title});
        for (int first = 0; first < records.size(); first += batch_size) {
            QStringList batch;
            const int end = std::min(int(records.size()), first + batch_size);
            for (int i = first; i < end; ++i) {
                const CodeRecord& record = records[i];
                // Line breaks are gone from every field after the line split, and clean turns tabs
                // into spaces, so no field can break the tab and line framing. billable is sent as
                // 1 or 0, as the ICD insert compares.
                batch << QStringList{record.code,
                                     record.description,
                                     record.billable ? QStringLiteral("1") : QStringLiteral("0"),
                                     record.short_description,
                                     date_text(record.added),
                                     date_text(record.terminated)}
                             .join(QLatin1Char('\t'));
            }
            database.query(insert, {title, batch.join(QLatin1Char('\n'))});
            if (progress)
                progress(end, int(records.size()));
        }
        database.execute(QStringLiteral("COMMIT"));
    } catch (const PgError&) {
        // A failing ROLLBACK is ignored, so the error from the load itself is the one rethrown.
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw;
    }
    // The searches' plans follow the new contents at once.
    database.execute(QStringLiteral("ANALYZE quillchart.%1").arg(table));
    return int(records.size());
}

} // namespace quillchart::server
