/*
 * Reads a drug reference extract from a folder into a DrugExtract of products with their
 * ingredients and packages, then replaces the matching tables with it. The extract is either the
 * Canadian Drug Product Database's comma-separated file sets, or the US NDC directory in its
 * current tab-separated or legacy fixed-width form. read_drug_extract picks the reader by kind and
 * by which file exists, and any record off the known layout is refused with its file and line.
 * Rows whose key matches no product are counted as orphans rather than refused. load_drug_extract
 * then deletes and refills the tables of that kind in one transaction as quillchart_owner, sending
 * rows as batched text parameters, and analyzes the tables after the commit.
 */
#include "server/drug_databases.h"

#include "server/local_cluster.h"
#include "server/pg_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace quillchart::server {

namespace {

// A whole extract file of the largest kind is about 100 MB.
constexpr qint64 largest_file = 1024LL * 1024 * 1024;

// Every refusal of the readers goes through here. A line number above 0 gives "file line N: what",
// and 0 gives "file: what" for a fault of the whole file or folder. It throws AdminError, so a
// reader returns no partial extract.
[[noreturn]] void refuse(const QString& file, int line_number, const QString& what) {
    throw AdminError(line_number > 0
                         ? QStringLiteral("%1 line %2: %3").arg(file).arg(line_number).arg(what)
                         : QStringLiteral("%1: %2").arg(file, what));
}

// UTF-8 when the whole file is valid UTF-8 (a byte order mark dropped), else Latin-1, the
// nearest of the single-byte encodings older extracts were written in.
QString decoded(const QByteArray& contents) {
    // The stateless decoder takes the whole buffer in one call, and hasError is checked once
    // afterwards. A single bad byte anywhere therefore sends the entire file to Latin-1; encodings
    // are never mixed line by line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(contents);
    if (utf8.hasError())
        text = QString::fromLatin1(contents);
    // The mark is looked for as the decoded character U+FEFF, which only the UTF-8 branch can
    // produce, since Latin-1 decoding yields characters below U+0100.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Splits on line feeds and drops one trailing carriage return per piece, so "a\r\nb\r\n" and
// "a\nb\n" both give {"a", "b"}. An empty text gives {""}, whose empty last line is removed,
// leaving an empty list that read_tab_file reports as a missing header.
QStringList lines_of(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// One line as the tables keep text: no tabs or line breaks, no blanks around it.
QString clean(const QString& text) {
    // Each tab or line break becomes a blank instead of being dropped, so "a\tb" gives "a b".
    // Keeping these characters out of a value matters because insert_in_batches uses tab and line
    // feed as its separators.
    QString cleaned = text;
    for (QChar& c : cleaned)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return cleaned.trimmed();
}

// isFile follows links, so isSymLink is tested too, and a link to a regular file is still refused.
// The size cap bounds memory, because the whole file is read into one buffer and then decoded into
// a second copy.
QByteArray read_file(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        refuse(info.fileName(), 0, QStringLiteral("not a regular file."));
    if (info.size() > largest_file)
        refuse(info.fileName(), 0, QStringLiteral("larger than 1 GB."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(info.fileName(), 0, file.errorString());
    return file.readAll();
}

// One to nine digits only, so blanks, signs and empty text fail. The largest accepted value,
// 999999999, stays below the 32-bit limit of 2147483647, so the later toInt and the server's
// ::integer casts cannot overflow.
bool is_number(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return digits.match(text).hasMatch();
}

// Health Canada DPD ------------------------------------------------------------------------

constexpr int dpd_drug_columns = 14;
constexpr int dpd_ingredient_columns = 15;
constexpr int dpd_package_columns = 8;

// rows and line_numbers are parallel: line_numbers[i] is the line on which rows[i] began. Errors
// found after parsing use it to point at a record that may span several lines.
struct dpd_rows {
    QString file;
    QVector<QStringList> rows;
    QVector<int> line_numbers;
};

// The records of a file with their first line numbers, each checked for the column count.
dpd_rows read_dpd_file(const QString& path, int columns) {
    dpd_rows result;
    result.file = QFileInfo(path).fileName();
    const QString text = decoded(read_file(path));
    QStringList fields;
    QString field;
    bool quoted = false;
    bool was_quoted = false;
    // line counts every line feed, including those inside quoted values, while record_line stays
    // at the line where the current record started.
    int line = 1;
    int record_line = 1;
    // A record of one blank, unquoted field is an empty line and is skipped. A line holding just
    // "" sets was_quoted, so it is a one-field record and goes to the column check. was_quoted is
    // reset here because it describes only the record just ended.
    auto end_record = [&]() {
        fields << field;
        field.clear();
        const bool blank = fields.size() == 1 && fields.first().trimmed().isEmpty() && !was_quoted;
        if (!blank) {
            if (fields.size() != columns)
                refuse(result.file, record_line,
                       QStringLiteral("%1 columns; the known layout of this file has %2.")
                           .arg(fields.size())
                           .arg(columns));
            result.rows << fields;
            result.line_numbers << record_line;
        }
        fields.clear();
        was_quoted = false;
    };
    // A character-by-character state machine: inside quotes, separators and line feeds are data;
    // outside, a comma ends a field and a line feed ends a record.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote is one literal quote, so "a""b" gives a"b. A lone
                // quote only leaves quoted mode, and any unquoted characters after it are still
                // added to the same field until the next comma.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line feeds and carriage returns inside a quoted value are kept in the field, and
                // clean later turns them into blanks. The line count still advances so later
                // errors point at the right line.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // An opening quote is taken only when the field so far is blank. Those leading blanks are
        // discarded by the clear, and any other text before the quote is refused.
        if (c == QLatin1Char('"')) {
            if (!field.trimmed().isEmpty())
                refuse(result.file, line, QStringLiteral("a quote inside an unquoted value."));
            field.clear();
            quoted = true;
            was_quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            end_record();
            ++line;
            record_line = line;
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // An unclosed quote at the end of the text is reported at the line where its record began,
    // since the quote may have swallowed many lines.
    if (quoted)
        refuse(result.file, record_line, QStringLiteral("a quoted value is not closed."));
    // Ends a last record that has no trailing line break. After a final line feed both field and
    // fields are empty, so no extra record is made.
    if (!field.isEmpty() || !fields.isEmpty())
        end_record();
    return result;
}

// Reads up to four file sets, each named by a suffix, and skips a set whose drug file is absent. A
// set that has a drug file must also have its ingredient and package files. index_of maps a
// DRUG_CODE to its position in extract.products and is shared by all sets, so later sets attach
// rows to products kept from earlier ones.
DrugExtract read_dpd(const QDir& folder) {
    DrugExtract extract;
    extract.kind = DrugKind::canada;
    QHash<QString, int> index_of;
    bool any_set = false;
    for (const char* suffix : {"", "_ap", "_ia", "_dr"}) {
        const QString drug_path =
            folder.filePath(QStringLiteral("drug%1.txt").arg(QLatin1String(suffix)));
        if (!QFileInfo::exists(drug_path))
            continue;
        any_set = true;
        const QString ingredient_path =
            folder.filePath(QStringLiteral("ingred%1.txt").arg(QLatin1String(suffix)));
        const QString package_path =
            folder.filePath(QStringLiteral("package%1.txt").arg(QLatin1String(suffix)));
        for (const QString& path : {ingredient_path, package_path})
            if (!QFileInfo::exists(path))
                refuse(QFileInfo(path).fileName(), 0,
                       QStringLiteral("missing beside %1.").arg(QFileInfo(drug_path).fileName()));
        // All three files of a set are parsed and column-checked before any of their rows are
        // used, so a layout fault in any of them stops the read before that set adds a product.
        const dpd_rows drugs = read_dpd_file(drug_path, dpd_drug_columns);
        const dpd_rows ingredients = read_dpd_file(ingredient_path, dpd_ingredient_columns);
        const dpd_rows packages = read_dpd_file(package_path, dpd_package_columns);
        // The first column of every file is the DRUG_CODE. The trimmed text itself is the key,
        // with no leading zeros removed, so "0012" and "12" would be different keys.
        auto key_of = [](const dpd_rows& rows, int i) {
            const QString key = rows.rows[i].at(0).trimmed();
            if (!is_number(key))
                refuse(rows.file, rows.line_numbers[i],
                       QStringLiteral("the DRUG_CODE \"%1\" is not a number.").arg(key.left(20)));
            return key;
        };
        for (int i = 0; i < drugs.rows.size(); ++i) {
            const QStringList& f = drugs.rows[i];
            const QString key = key_of(drugs, i);
            // The same product in two sets (marketed and approved) is kept once.
            if (index_of.contains(key))
                continue;
            DrugProduct product;
            product.key = key;
            product.categorization = clean(f[1]);
            product.drug_class = clean(f[2]);
            product.number = clean(f[3]);
            product.name = clean(f[4]);
            product.descriptor = clean(f[5]);
            product.number_of_ais = clean(f[8]);
            product.ai_group_no = clean(f[10]);
            // A product without a brand name refuses the whole extract, not just that row.
            if (product.name.isEmpty())
                refuse(drugs.file, drugs.line_numbers[i],
                       QStringLiteral("the BRAND_NAME is empty."));
            // The position is recorded before the append, so it equals the index the new product
            // gets.
            index_of.insert(key, int(extract.products.size()));
            extract.products << product;
        }
        for (int i = 0; i < ingredients.rows.size(); ++i) {
            const QStringList& f = ingredients.rows[i];
            const auto found = index_of.constFind(key_of(ingredients, i));
            if (found == index_of.constEnd()) {
                // Matching is against products of this set and earlier ones only. An ingredient or
                // package row whose DRUG_CODE is in no drug file read so far is counted, not
                // refused.
                ++extract.orphan_rows;
                continue;
            }
            extract.products[*found].ingredients << DrugIngredient{
                clean(f[2]), clean(f[4]), clean(f[5]), clean(f[1]), clean(f[7]), clean(f[9])};
            ++extract.ingredient_count;
        }
        for (int i = 0; i < packages.rows.size(); ++i) {
            const QStringList& f = packages.rows[i];
            const auto found = index_of.constFind(key_of(packages, i));
            if (found == index_of.constEnd()) {
                ++extract.orphan_rows;
                continue;
            }
            extract.products[*found].packages
                << DrugPackage{clean(f[4]), clean(f[2]), clean(f[3]), clean(f[5]), clean(f[1])};
            ++extract.package_count;
        }
    }
    // Refused only when none of the four drug files exists, even if other files of the sets are
    // present.
    if (!any_set)
        refuse(folder.path(), 0, QStringLiteral("holds no drug.txt of the Drug Product Database."));
    return extract;
}

// FDA NDC, current files -------------------------------------------------------------------

const QStringList ndc_product_header = {QStringLiteral("PRODUCTID"),
                                        QStringLiteral("PRODUCTNDC"),
                                        QStringLiteral("PRODUCTTYPENAME"),
                                        QStringLiteral("PROPRIETARYNAME"),
                                        QStringLiteral("PROPRIETARYNAMESUFFIX"),
                                        QStringLiteral("NONPROPRIETARYNAME"),
                                        QStringLiteral("DOSAGEFORMNAME"),
                                        QStringLiteral("ROUTENAME"),
                                        QStringLiteral("STARTMARKETINGDATE"),
                                        QStringLiteral("ENDMARKETINGDATE"),
                                        QStringLiteral("MARKETINGCATEGORYNAME"),
                                        QStringLiteral("APPLICATIONNUMBER"),
                                        QStringLiteral("LABELERNAME"),
                                        QStringLiteral("SUBSTANCENAME"),
                                        QStringLiteral("ACTIVE_NUMERATOR_STRENGTH"),
                                        QStringLiteral("ACTIVE_INGRED_UNIT"),
                                        QStringLiteral("PHARM_CLASSES"),
                                        QStringLiteral("DEASCHEDULE"),
                                        QStringLiteral("NDC_EXCLUDE_FLAG"),
                                        QStringLiteral("LISTING_RECORD_CERTIFIED_THROUGH")};
// read_tab_file matches both headers name for name and in order. A column that is added, dropped
// or moved is refused rather than read into the wrong fields.
const QStringList ndc_package_header = {
    QStringLiteral("PRODUCTID"),          QStringLiteral("PRODUCTNDC"),
    QStringLiteral("NDCPACKAGECODE"),     QStringLiteral("PACKAGEDESCRIPTION"),
    QStringLiteral("STARTMARKETINGDATE"), QStringLiteral("ENDMARKETINGDATE"),
    QStringLiteral("NDC_EXCLUDE_FLAG"),   QStringLiteral("SAMPLE_PACKAGE")};

// The rows of a tab-separated file after its header, which must be the known one.
QVector<QStringList> read_tab_file(const QString& path, const QStringList& header,
                                   QVector<int>& line_numbers) {
    const QString file = QFileInfo(path).fileName();
    const QStringList lines = lines_of(decoded(read_file(path)));
    if (lines.isEmpty())
        refuse(file, 1, QStringLiteral("the header row is missing."));
    // Header names are trimmed and uppercased before the comparison, so case and stray blanks in
    // the header are accepted. Data fields are not trimmed.
    QStringList found = lines.first().split(QLatin1Char('\t'));
    for (QString& name : found)
        name = name.trimmed().toUpper();
    if (found != header)
        refuse(file, 1,
               QStringLiteral("%1 columns in a header this loader does not know; the known "
                              "layout has %2, starting %3.")
                   .arg(found.size())
                   .arg(header.size())
                   .arg(header.mid(0, 3).join(QLatin1Char(' '))));
    QVector<QStringList> rows;
    for (int i = 1; i < lines.size(); ++i) {
        // Blank lines are skipped, yet still counted in the line numbers of later rows.
        if (lines[i].trimmed().isEmpty())
            continue;
        // There is no quoting: a tab always separates. split keeps empty fields, so "a\t\tb" has
        // three fields and trailing empty columns still count toward the check.
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        if (fields.size() != header.size())
            refuse(file, i + 1,
                   QStringLiteral("%1 columns; the header has %2.")
                       .arg(fields.size())
                       .arg(header.size()));
        rows << fields;
        line_numbers << i + 1;
    }
    return rows;
}

// "100 TABLET, FILM COATED in 1 BOTTLE (0002-3227-30)  > ..." gives the outer level's count
// and unit as the size and its container as the type; a description of another shape is
// kept whole as the size.
DrugPackage ndc_package_of(const QString& code, const QString& description) {
    // Only the outermost level is read: the match stops at the first "(", "/" or the end. "10 mL
    // in 1 VIAL, SINGLE-DOSE" gives size "10 mL" and type "VIAL, SINGLE-DOSE". The
    // case-insensitive option also takes "In 1". A description that does not start with a digit or
    // point fails the match.
    static const QRegularExpression level(
        QStringLiteral("^\\s*([0-9.]+\\s*[^/(]*?)\\s+in\\s+1\\s+([^/(]+?)\\s*(\\(|/|$)"),
        QRegularExpression::CaseInsensitiveOption);
    DrugPackage package;
    package.code = code;
    const QRegularExpressionMatch match = level.match(description);
    if (match.hasMatch()) {
        package.size = clean(match.captured(1));
        package.type = clean(match.captured(2));
    } else {
        package.size = clean(description).left(100);
    }
    return package;
}

// Called only when product.txt exists, but package.txt is checked here. Both files are read and
// header-checked before any row is used.
DrugExtract read_ndc_current(const QDir& folder) {
    DrugExtract extract;
    extract.kind = DrugKind::us;
    QVector<int> product_lines;
    QVector<int> package_lines;
    const QString product_path = folder.filePath(QStringLiteral("product.txt"));
    const QString package_path = folder.filePath(QStringLiteral("package.txt"));
    if (!QFileInfo::exists(package_path))
        refuse(QStringLiteral("package.txt"), 0, QStringLiteral("missing beside product.txt."));
    const QVector<QStringList> products =
        read_tab_file(product_path, ndc_product_header, product_lines);
    const QVector<QStringList> packages =
        read_tab_file(package_path, ndc_package_header, package_lines);
    QHash<QString, int> index_of;
    for (int i = 0; i < products.size(); ++i) {
        const QStringList& f = products[i];
        // Rows with any exclude flag other than blank or "N" are skipped entirely. Their package
        // rows then find no product and count as orphans.
        const QString exclude = f[18].trimmed();
        if (!exclude.isEmpty() && exclude != QLatin1String("N"))
            continue;
        DrugProduct product;
        product.key = clean(f[0]);
        // Unlike the Canadian reader, a repeated key is refused here rather than kept once. Keys
        // must be 1 to 200 characters after cleaning.
        if (product.key.isEmpty() || product.key.size() > 200)
            refuse(QStringLiteral("product.txt"), product_lines[i],
                   QStringLiteral("the PRODUCTID is empty or too long."));
        if (index_of.contains(product.key))
            refuse(QStringLiteral("product.txt"), product_lines[i],
                   QStringLiteral("the PRODUCTID \"%1\" is in the file twice.")
                       .arg(product.key.left(60)));
        product.number = clean(f[1]);
        // The inner cleans and the outer one make an empty suffix leave no trailing blank, so
        // "Foo" and "" give "Foo". When both are empty, the nonproprietary name is used, and that
        // can still be empty.
        product.name = clean(clean(f[3]) + QLatin1Char(' ') + clean(f[4]));
        if (product.name.isEmpty())
            product.name = clean(f[5]);
        // PRESCRIPTION is tested first, so a type naming both gives "R"; a type naming neither
        // gives an empty class.
        const QString type = f[2].toUpper();
        product.drug_class = type.contains(QLatin1String("PRESCRIPTION")) ? QStringLiteral("R")
                             : type.contains(QLatin1String("OTC"))        ? QStringLiteral("O")
                                                                          : QString();
        product.descriptor = clean(f[12]);
        const QStringList names = f[13].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QStringList strengths = f[14].split(QLatin1Char(';'));
        const QStringList units = f[15].split(QLatin1Char(';'));
        // The three are parallel lists; a shorter strength or unit list leaves those blank.
        for (int n = 0; n < names.size(); ++n) {
            DrugIngredient ingredient;
            ingredient.name = clean(names[n]);
            ingredient.strength = n < strengths.size() ? clean(strengths[n]) : QString();
            ingredient.unit = n < units.size() ? clean(units[n]) : QString();
            // An ingredient whose name cleans to nothing is neither kept nor counted.
            if (!ingredient.name.isEmpty()) {
                product.ingredients << ingredient;
                ++extract.ingredient_count;
            }
        }
        // A single ingredient's strength and unit are copied onto the product; with several or
        // none, the product's strength and unit stay empty.
        if (product.ingredients.size() == 1) {
            product.strength = product.ingredients.first().strength;
            product.unit = product.ingredients.first().unit;
        }
        index_of.insert(product.key, int(extract.products.size()));
        extract.products << product;
    }
    for (int i = 0; i < packages.size(); ++i) {
        const QStringList& f = packages[i];
        // Packages join their product on PRODUCTID, the first column, and take their code from
        // NDCPACKAGECODE and their size and type from the parsed description.
        const auto found = index_of.constFind(clean(f[0]));
        if (found == index_of.constEnd()) {
            ++extract.orphan_rows;
            continue;
        }
        extract.products[*found].packages << ndc_package_of(clean(f[2]), f[3]);
        ++extract.package_count;
    }
    return extract;
}

// FDA NDC, legacy fixed-width files ----------------------------------------------------------

// Columns first..last, 1-based and inclusive, as the layout counts them.
QString columns(const QString& line, int first, int last) {
    // Converts 1-based inclusive columns to mid: columns(line, 9, 14) is mid(8, 6), six
    // characters. mid past the end returns shorter or empty text, so short lines do not throw
    // here.
    return line.mid(first - 1, last - first + 1).trimmed();
}

// The LISTING_SEQ_NO in columns 1-7 of a legacy line at least minimum_length long.
QString legacy_key(const QString& file, const QString& line, int line_number, int minimum_length) {
    // The length check comes first, so line.at(7), the eighth character, is in range; every caller
    // passes a minimum above 8.
    if (line.size() < minimum_length)
        refuse(file, line_number,
               QStringLiteral("%1 characters; a record of this file has at least %2.")
                   .arg(line.size())
                   .arg(minimum_length));
    const QString key = columns(line, 1, 7);
    if (!is_number(key) || line.at(7) != QLatin1Char(' '))
        refuse(file, line_number,
               QStringLiteral("columns 1-7 do not hold a LISTING_SEQ_NO followed by a blank."));
    // Going through toInt strips zero padding, so "0000123" becomes "123". The three files then
    // match however each pads the number.
    return QString::number(key.toInt());
}

// All three files must exist and are decoded before parsing starts. Products come from fixed
// columns of listings.txt, ingredients and packages are matched to them by LISTING_SEQ_NO, and
// unmatched rows count as orphans.
DrugExtract read_ndc_legacy(const QDir& folder) {
    DrugExtract extract;
    extract.kind = DrugKind::us;
    extract.legacy_ndc = true;
    const QStringList names = {QStringLiteral("listings.txt"), QStringLiteral("formulat.txt"),
                               QStringLiteral("packages.txt")};
    QVector<QStringList> files;
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (!QFileInfo::exists(path))
            refuse(name, 0, QStringLiteral("missing beside listings.txt."));
        files << lines_of(decoded(read_file(path)));
    }
    QHash<QString, int> index_of;
    for (int i = 0; i < files[0].size(); ++i) {
        const QString& line = files[0][i];
        if (line.trimmed().isEmpty())
            continue;
        DrugProduct product;
        product.key = legacy_key(names[0], line, i + 1, 45);
        if (index_of.contains(product.key))
            refuse(names[0], i + 1,
                   QStringLiteral("the LISTING_SEQ_NO %1 is in the file twice.").arg(product.key));
        const QString labeler = columns(line, 9, 14);
        const QString product_code = columns(line, 16, 19);
        // With no product code, the number is the labeler alone and gets no trailing hyphen.
        product.number =
            product_code.isEmpty() ? labeler : labeler + QLatin1Char('-') + product_code;
        product.strength = columns(line, 21, 30);
        product.unit = columns(line, 32, 41);
        product.drug_class = columns(line, 43, 43);
        // mid(44, 100) is columns 45 to 144, and clean also turns any tab in that span into a
        // blank.
        product.name = clean(line.mid(44, 100));
        if (product.name.isEmpty())
            refuse(names[0], i + 1, QStringLiteral("the TRADENAME is empty."));
        index_of.insert(product.key, int(extract.products.size()));
        extract.products << product;
    }
    for (int i = 0; i < files[1].size(); ++i) {
        const QString& line = files[1][i];
        if (line.trimmed().isEmpty())
            continue;
        const auto found = index_of.constFind(legacy_key(names[1], line, i + 1, 26));
        if (found == index_of.constEnd()) {
            ++extract.orphan_rows;
            continue;
        }
        DrugIngredient ingredient;
        ingredient.strength = columns(line, 9, 18);
        ingredient.unit = columns(line, 20, 24);
        // The ingredient name starts at column 26; the strength in columns 9-18 and the unit in
        // 20-24 are only trimmed.
        ingredient.name = clean(line.mid(25, 100));
        extract.products[*found].ingredients << ingredient;
        ++extract.ingredient_count;
    }
    for (int i = 0; i < files[2].size(); ++i) {
        const QString& line = files[2][i];
        if (line.trimmed().isEmpty())
            continue;
        const auto found = index_of.constFind(legacy_key(names[2], line, i + 1, 13));
        if (found == index_of.constEnd()) {
            ++extract.orphan_rows;
            continue;
        }
        DrugPackage package;
        package.code = columns(line, 9, 10);
        package.size = clean(line.mid(11, 25));
        package.type = clean(line.mid(37, 25));
        extract.products[*found].packages << package;
        ++extract.package_count;
    }
    return extract;
}

// Loading ---------------------------------------------------------------------------------

// Rows travel as one text parameter of tab-separated lines per batch, which the server
// splits: values are never part of a statement.
void insert_in_batches(PgSession& database, const QString& sql, const QVector<QStringList>& rows,
                       const QString& stage, const DrugProgress& progress) {
    // Rows go in batches of 5000: 12000 rows make three queries of 5000, 5000 and 2000, with
    // progress reported as 5000, 10000 and 12000 of 12000. No rows means no query and no progress
    // call.
    constexpr int batch_size = 5000;
    for (int first = 0; first < rows.size(); first += batch_size) {
        QStringList batch;
        const int end = std::min(int(rows.size()), first + batch_size);
        for (int i = first; i < end; ++i)
            batch << rows[i].join(QLatin1Char('\t'));
        database.query(sql, {batch.join(QLatin1Char('\n'))});
        if (progress)
            progress(stage, end, int(rows.size()));
    }
}

// Splits the parameter on line feeds into lines, and each line on tabs into the array f. SQL
// arrays count from 1, so f[1] is the first value of each QStringList.
const QString split_rows = QStringLiteral(
    "FROM unnest(string_to_array($1, chr(10))) AS l, string_to_array(l, chr(9)) AS f");

void load_dpd(PgSession& database, const DrugExtract& extract, const DrugProgress& progress) {
    // The lock, held until the transaction opened by load_drug_extract ends, keeps other writers
    // out while the tables are emptied and refilled. Plain readers are not blocked.
    database.execute(QStringLiteral(
        "LOCK TABLE quillchart.dpd_drug, quillchart.dpd_ingredient, quillchart.dpd_package "
        "IN SHARE ROW EXCLUSIVE MODE; "
        "DELETE FROM quillchart.dpd_ingredient; DELETE FROM quillchart.dpd_package; "
        "DELETE FROM quillchart.dpd_drug"));
    QVector<QStringList> drugs;
    QVector<QStringList> ingredients;
    QVector<QStringList> packages;
    // Each list's order must match the f[n] positions of its INSERT below. The product key comes
    // first in all three and becomes drug_code through an integer cast, which holds because every
    // Canadian key passed is_number.
    for (const DrugProduct& p : extract.products) {
        drugs << QStringList{p.key,  p.categorization, p.drug_class,    p.number,
                             p.name, p.descriptor,     p.number_of_ais, p.ai_group_no};
        for (const DrugIngredient& i : p.ingredients)
            ingredients << QStringList{p.key,  i.code,         i.name,       i.strength,
                                       i.unit, i.dosage_value, i.dosage_unit};
        for (const DrugPackage& k : p.packages)
            packages << QStringList{p.key, k.code, k.unit, k.type, k.size, k.information};
    }
    // Drug rows are inserted before the ingredient and package rows that carry their drug_code.
    insert_in_batches(
        database,
        QStringLiteral("INSERT INTO quillchart.dpd_drug (drug_code, "
                       "product_categorization, class, drug_identification_number, "
                       "brand_name, descriptor, number_of_ais, ai_group_no) "
                       "SELECT f[1]::integer, f[2], f[3], f[4], f[5], f[6], f[7], f[8] ") +
            split_rows,
        drugs, QStringLiteral("products"), progress);
    insert_in_batches(database,
                      QStringLiteral("INSERT INTO quillchart.dpd_ingredient (drug_code, "
                                     "active_ingredient_code, ingredient, strength, strength_unit, "
                                     "dosage_value, dosage_unit) "
                                     "SELECT f[1]::integer, f[2], f[3], f[4], f[5], f[6], f[7] ") +
                          split_rows,
                      ingredients, QStringLiteral("ingredients"), progress);
    insert_in_batches(database,
                      QStringLiteral("INSERT INTO quillchart.dpd_package (drug_code, upc, "
                                     "package_size_unit, package_type, package_size, "
                                     "product_information) "
                                     "SELECT f[1]::integer, f[2], f[3], f[4], f[5], f[6] ") +
                          split_rows,
                      packages, QStringLiteral("packages"), progress);
}

void load_ndc(PgSession& database, const DrugExtract& extract, const DrugProgress& progress) {
    // The product keys table is not emptied here, so its rows survive each reload.
    database.execute(QStringLiteral(
        "LOCK TABLE quillchart.ndc_listing, quillchart.ndc_formulation, quillchart.ndc_package "
        "IN SHARE ROW EXCLUSIVE MODE; "
        "DELETE FROM quillchart.ndc_formulation; DELETE FROM quillchart.ndc_package; "
        "DELETE FROM quillchart.ndc_listing"));
    // The listing number of a product: the legacy number itself, or the one kept for its
    // PRODUCTID (given on its first load).
    const QString listing_number =
        extract.legacy_ndc
            ? QStringLiteral("f[1]::integer")
            : QStringLiteral("(SELECT k.listing_seq_no FROM quillchart.ndc_product_keys k "
                             "WHERE k.product_id = f[1])");
    // The same key leads every row list, whether it serves as the legacy number or as the
    // PRODUCTID for the lookup.
    QVector<QStringList> keys;
    QVector<QStringList> listings;
    QVector<QStringList> formulations;
    QVector<QStringList> packages;
    for (const DrugProduct& p : extract.products) {
        keys << QStringList{p.key};
        listings << QStringList{p.key,        p.number, p.strength,  p.unit,
                                p.drug_class, p.name,   p.descriptor};
        for (const DrugIngredient& i : p.ingredients)
            formulations << QStringList{p.key, i.strength, i.unit, i.name};
        for (const DrugPackage& k : p.packages)
            packages << QStringList{p.key, k.code, k.size, k.type};
    }
    // For current files, the keys go in before the other inserts, so the subquery in
    // listing_number finds a row for every product. ON CONFLICT DO NOTHING leaves a key already
    // stored by an earlier load, with the listing number it had, unchanged.
    if (!extract.legacy_ndc)
        insert_in_batches(database,
                          QStringLiteral("INSERT INTO quillchart.ndc_product_keys (product_id) "
                                         "SELECT f[1] ") +
                              split_rows + QStringLiteral(" ON CONFLICT DO NOTHING"),
                          keys, QStringLiteral("product keys"), progress);
    // %1 and %2 are filled only with fixed SQL text from this function, never with data.
    // product_id is NULL for legacy extracts and the PRODUCTID for current ones.
    insert_in_batches(database,
                      QStringLiteral("INSERT INTO quillchart.ndc_listing (listing_seq_no, "
                                     "product_id, product_ndc, strength, unit, rx_otc, tradename, "
                                     "labeler) SELECT %1, %2, f[2], f[3], f[4], f[5], f[6], f[7] ")
                              .arg(listing_number, extract.legacy_ndc ? QStringLiteral("NULL")
                                                                      : QStringLiteral("f[1]")) +
                          split_rows,
                      listings, QStringLiteral("products"), progress);
    insert_in_batches(database,
                      QStringLiteral("INSERT INTO quillchart.ndc_formulation (listing_seq_no, "
                                     "strength, unit, ingredient_name) "
                                     "SELECT %1, f[2], f[3], f[4] ")
                              .arg(listing_number) +
                          split_rows,
                      formulations, QStringLiteral("ingredients"), progress);
    insert_in_batches(database,
                      QStringLiteral("INSERT INTO quillchart.ndc_package (listing_seq_no, pkgcode, "
                                     "packsize, packtype) SELECT %1, f[2], f[3], f[4] ")
                              .arg(listing_number) +
                          split_rows,
                      packages, QStringLiteral("packages"), progress);
}

} // namespace

// Matches "canada" or "us" in any case; any other name gives nullopt.
std::optional<DrugKind> drug_kind_named(const QString& name) {
    if (name.compare(QLatin1String("canada"), Qt::CaseInsensitive) == 0)
        return DrugKind::canada;
    if (name.compare(QLatin1String("us"), Qt::CaseInsensitive) == 0)
        return DrugKind::us;
    return std::nullopt;
}

// For the US kind, product.txt is preferred when both it and listings.txt are present. An extract
// that reads without fault but has no products is refused.
DrugExtract read_drug_extract(DrugKind kind, const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists())
        throw AdminError(QStringLiteral("%1 is not a folder.").arg(folder));
    DrugExtract extract;
    if (kind == DrugKind::canada) {
        extract = read_dpd(dir);
    } else if (QFileInfo::exists(dir.filePath(QStringLiteral("product.txt")))) {
        extract = read_ndc_current(dir);
    } else if (QFileInfo::exists(dir.filePath(QStringLiteral("listings.txt")))) {
        extract = read_ndc_legacy(dir);
    } else {
        throw AdminError(QStringLiteral("%1 holds neither product.txt nor listings.txt of the "
                                        "NDC directory.")
                             .arg(folder));
    }
    if (extract.products.isEmpty())
        throw AdminError(QStringLiteral("%1 holds no products.").arg(folder));
    return extract;
}

DrugLoadCount load_drug_extract(PgSession& database, const DrugExtract& extract,
                                const DrugProgress& progress) {
    // SET LOCAL applies only to the transaction that BEGIN opens, so the session returns to its
    // own role after COMMIT or ROLLBACK.
    database.execute(QStringLiteral("BEGIN; SET LOCAL ROLE quillchart_owner"));
    try {
        if (extract.kind == DrugKind::canada)
            load_dpd(database, extract, progress);
        else
            load_ndc(database, extract, progress);
        database.execute(QStringLiteral("COMMIT"));
    } catch (const PgError&) {
        // A failing ROLLBACK is ignored, so that the PgError from the load itself is the one
        // rethrown.
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw;
    }
    // The searches' plans follow the new contents at once.
    database.execute(extract.kind == DrugKind::canada
                         ? QStringLiteral("ANALYZE quillchart.dpd_drug, quillchart.dpd_ingredient, "
                                          "quillchart.dpd_package")
                         : QStringLiteral("ANALYZE quillchart.ndc_listing, "
                                          "quillchart.ndc_formulation, quillchart.ndc_package"));
    // The counts come from the extract as read, not from the tables; orphan rows are not included.
    return {int(extract.products.size()), extract.ingredient_count, extract.package_count};
}

} // namespace quillchart::server
