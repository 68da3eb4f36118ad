/*
 * Tests the RTF reader and writer, and the paging of RTF texts. Documents built with a QTextCursor
 * are written, checked to be 7-bit, read back and compared by text, character runs, alignment or
 * indents, and then written again to the same bytes. Other tests read fixture files from
 * QC_RTF_TESTDATA, an inline WordPad-style text and values far out of range. A list of broken
 * inputs must throw rtf_error and leave the document empty, and one test hands the writer's output
 * to the external unrtf program. Each test calls ensure_application first.
 */
#include "text/rtf_unit.h"
#include "text/text_pages_unit.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace quillchart::text {
namespace {

// Creates one QGuiApplication per process, and only when none exists yet. argc and argv are static
// because the application keeps references to them, and the pointer is never deleted, so the
// application lives until the process exits.
void ensure_application() {
    static int argc = 1;
    static char name[] = "text_rtf_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application =
        QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)application;
}

QByteArray file_bytes(const QString& name) {
    QFile file(QStringLiteral(QC_RTF_TESTDATA "/") + name);
    // EXPECT rather than ASSERT lets the test go on. A missing file then yields empty bytes, which
    // read_rtf refuses.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// One run of text: its characters and the formatting that must survive a round trip.
struct run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // These defaults let a case spell out only the text and the flags it changes, in the field
    // order text, bold, italic, underline, points, family.
    double points = 12;
    QString family = QStringLiteral("Arial");
};

// One run per text fragment. Qt splits fragments where the character format changes, so the
// comparison also checks that no run was split or merged.
std::vector<run> runs_of(const QTextDocument& document) {
    std::vector<run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            // Bold counts as any weight at or above QFont::Bold. A fragment with no font family
            // gives an empty family.
            runs.push_back({it.fragment().text(), format.fontWeight() >= QFont::Bold,
                            format.fontItalic(), format.fontUnderline(), format.fontPointSize(),
                            families.isEmpty() ? QString() : families.first()});
        }
    }
    return runs;
}

// Documents built the way the editor builds them; each round-trips with its text, its runs
// and its paragraph layout unchanged.
struct round_trip_case {
    const char* name;
    std::vector<std::vector<run>> paragraphs;
    Qt::Alignment alignment = Qt::AlignLeft;
};

class rtf_round_trip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(rtf_round_trip, keeps_text_runs_and_paragraphs) {
    ensure_application();
    QTextDocument original;
    QTextCursor cursor(&original);
    bool first = true;
    for (const auto& paragraph : GetParam().paragraphs) {
        // A new document already holds one empty block, so only the second and later paragraphs
        // need a new one.
        if (!first)
            cursor.insertBlock();
        first = false;
        QTextBlockFormat block;
        block.setAlignment(GetParam().alignment);
        cursor.setBlockFormat(block);
        for (const run& r : paragraph) {
            QTextCharFormat format;
            format.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(r.italic);
            format.setFontUnderline(r.underline);
            format.setFontPointSize(r.points);
            format.setFontFamilies({r.family});
            cursor.insertText(r.text, format);
        }
    }
    const QByteArray rtf = write_rtf(original);
    // Every byte must be below 0x80, even for the emoji and the CJK text in the cases below.
    for (const char byte : rtf)
        ASSERT_LT(uchar(byte), 0x80) << "RTF is written as 7-bit text";

    QTextDocument read;
    read_rtf(rtf, read);
    EXPECT_EQ(read.toPlainText(), original.toPlainText());
    EXPECT_EQ(read.blockCount(), original.blockCount());
    const auto expected = runs_of(original);
    const auto got = runs_of(read);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text);
        EXPECT_EQ(got[i].bold, expected[i].bold) << got[i].text.toStdString();
        EXPECT_EQ(got[i].italic, expected[i].italic);
        EXPECT_EQ(got[i].underline, expected[i].underline);
        EXPECT_DOUBLE_EQ(got[i].points, expected[i].points);
        EXPECT_EQ(got[i].family, expected[i].family);
    }
    // Only the horizontal bits are compared, so any vertical alignment flags do not affect the
    // check.
    for (QTextBlock block = read.begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                  GetParam().alignment);
    // A second write of what was read must give the very same bytes, so reading loses nothing that
    // the writer puts out.
    EXPECT_EQ(write_rtf(read), rtf) << "what is read back writes the same text";
}

INSTANTIATE_TEST_SUITE_P(
    documents, rtf_round_trip,
    ::testing::Values(
        round_trip_case{"accents",
                        {{{QStringLiteral("Céphalées matinales, tension artérielle à 152/94")}},
                         {{QStringLiteral("Ørsted, Ærø, naïve, façade, 39.2 °C, 7–10 days")}}}},
        round_trip_case{"non_latin",
                        {{{QStringLiteral("Пациент жалуется на головную боль")}},
                         {{QStringLiteral("Ο ασθενής, 患者は頭痛を訴える, 😀 emoji")}}},
                        Qt::AlignRight},
        round_trip_case{"bold_runs_across_lines",
                        {{{QStringLiteral("Plain then "), false},
                          {QStringLiteral("bold to the end"), true}},
                         {{QStringLiteral("still bold here"), true},
                          {QStringLiteral(" and italic"), false, true},
                          {QStringLiteral(" underlined"), false, false, true, 14,
                           QStringLiteral("Courier New")}}},
                        Qt::AlignHCenter},
        round_trip_case{"empty_paragraphs",
                        {{}, {{QStringLiteral("between two empty paragraphs")}}, {}, {}}},
        round_trip_case{"rtf_specials",
                        {{{QStringLiteral("Braces {like} these, a back\\slash\tand a tab")}},
                         {{QStringLiteral("line one\u2028line two\u00a0kept")}}},
                        Qt::AlignJustify}),
    [](const auto& info) { return std::string(info.param.name); });

// Paragraph indents in layout pixels (96 to the inch): left, first line (from the left
// indent), right. Each is written as \li, \fi and \ri and read back unchanged.
struct indent_case {
    const char* name;
    double left;
    double first_line;
    double right;
    const char* controls; // what the paragraph's RTF holds
    bool bulleted = false;
};

class rtf_indents : public ::testing::TestWithParam<indent_case> {};

// Builds three paragraphs, Before, the indented one and After, and checks both the controls
// written and the indents read back.
TEST_P(rtf_indents, survive_writing_and_reading) {
    ensure_application();
    const indent_case& c = GetParam();
    QTextDocument original;
    QTextCursor cursor(&original);
    cursor.insertText(QStringLiteral("Before"));
    cursor.insertBlock();
    cursor.insertText(
        QStringLiteral("The indented paragraph, long enough to wrap onto a second line."));
    if (c.bulleted) {
        QTextListFormat bullets;
        bullets.setStyle(QTextListFormat::ListDisc);
        cursor.createList(bullets);
    }
    QTextBlockFormat format = cursor.blockFormat();
    format.setLeftMargin(c.left);
    format.setTextIndent(c.first_line);
    format.setRightMargin(c.right);
    cursor.setBlockFormat(format);
    // Giving After an empty block format stops it from inheriting the indents.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("After"));

    const QByteArray rtf = write_rtf(original);
    const qsizetype paragraph = rtf.indexOf("The indented");
    ASSERT_GT(paragraph, 0);
    // The controls are taken from the last \pard before the paragraph's text up to the text
    // itself.
    const QByteArray controls = rtf.left(paragraph).mid(rtf.left(paragraph).lastIndexOf("\\pard"));
    EXPECT_TRUE(controls.contains(c.controls)) << controls.toStdString();

    QTextDocument read;
    read_rtf(rtf, read);
    ASSERT_EQ(read.blockCount(), 3);
    const QTextBlockFormat got = read.findBlockByNumber(1).blockFormat();
    // A bulleted paragraph's left indent and first-line indent come from its list, so only its
    // right indent is compared.
    if (!c.bulleted) {
        EXPECT_DOUBLE_EQ(got.leftMargin(), c.left);
        EXPECT_DOUBLE_EQ(got.textIndent(), c.first_line);
    }
    EXPECT_DOUBLE_EQ(got.rightMargin(), c.right);
    for (const int around : {0, 2}) {
        const QTextBlockFormat plain = read.findBlockByNumber(around).blockFormat();
        EXPECT_EQ(plain.leftMargin() + plain.textIndent() + plain.rightMargin(), 0.0)
            << "the paragraphs around keep no indent";
    }
    EXPECT_EQ(write_rtf(read), rtf);
}

INSTANTIATE_TEST_SUITE_P(paragraphs, rtf_indents,
                         ::testing::Values(indent_case{"left", 96, 0, 0, "\\li1440 "},
                                           indent_case{"first_line", 0, 48, 0, "\\fi720 "},
                                           indent_case{"hanging", 96, -48, 0, "\\li1440\\fi-720 "},
                                           indent_case{"right", 0, 0, 96, "\\ri1440 "},
                                           indent_case{"sixteenths", 6, 18, 30,
                                                       "\\li90\\fi270\\ri450 "},
                                           indent_case{"list_right", 0, 0, 24, "\\ri360 ", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Word writes the first-line indent before the left one.
TEST(rtf, reads_indents_in_any_order) {
    ensure_application();
    QTextDocument document;
    // The three indents come in an order unlike the writer's. Read back, -360 twips is -24 pixels,
    // 720 is 48 and 1440 is 96.
    read_rtf("{\\rtf1\\ansi\\pard\\fi-360\\ri1440\\li720 quoted\\par}", document);
    const QTextBlockFormat format = document.begin().blockFormat();
    EXPECT_DOUBLE_EQ(format.leftMargin(), 48);
    EXPECT_DOUBLE_EQ(format.textIndent(), -24);
    EXPECT_DOUBLE_EQ(format.rightMargin(), 96);
}

TEST(rtf, tables_and_lists_round_trip) {
    ensure_application();
    QTextDocument original;
    QTextCursor cursor(&original);
    cursor.insertText(QStringLiteral("Medicines"));
    QTextTable* table = cursor.insertTable(2, 3);
    const QStringList cells = {QStringLiteral("Drug"), QStringLiteral("Dose"),
                               QStringLiteral("Days"), QStringLiteral("Amoxicillin"),
                               QStringLiteral("875 mg"), QStringLiteral("—")};
    for (int i = 0; i < cells.size(); ++i)
        table->cellAt(i / 3, i % 3).firstCursorPosition().insertText(cells.at(i));
    cursor = table->lastCursorPosition();
    // Moves from the table's last cell to the block after the table, so Plan follows the table
    // instead of going into it.
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.insertText(QStringLiteral("Plan"));
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("rest"));
    // The list is made on the block holding rest. The block inserted next continues it, so fluids
    // is its second item.
    cursor.createList(bullets);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("fluids"));

    const QByteArray rtf = write_rtf(original);
    QTextDocument read;
    read_rtf(rtf, read);
    EXPECT_EQ(read.toPlainText(), original.toPlainText());
    QTextCursor found(&read);
    found = read.find(QStringLiteral("875 mg"));
    ASSERT_FALSE(found.isNull());
    QTextTable* read_table = found.currentTable();
    ASSERT_NE(read_table, nullptr);
    EXPECT_EQ(read_table->rows(), 2);
    EXPECT_EQ(read_table->columns(), 3);
    EXPECT_EQ(read_table->cellAt(1, 2).firstCursorPosition().block().text(), QStringLiteral("—"));
    const QTextBlock fluids = read.find(QStringLiteral("fluids")).block();
    ASSERT_NE(fluids.textList(), nullptr);
    EXPECT_EQ(fluids.textList()->count(), 2);
    EXPECT_EQ(fluids.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(write_rtf(read), rtf);
}

// RTF from LibreOffice Writer (see data/rtf/README.md) and a WordPad-style text.
TEST(rtf, reads_what_other_word_processors_write) {
    ensure_application();
    QTextDocument plain;
    read_rtf(file_bytes(QStringLiteral("plain.rtf")), plain);
    QString expected = QString::fromUtf8(file_bytes(QStringLiteral("plain.txt")));
    // Removes a byte-order mark and the surrounding whitespace, so the comparison is only about
    // the text.
    expected.remove(QChar(0xFEFF));
    expected = expected.trimmed();
    // LibreOffice's text export turns the line break into a new line.
    EXPECT_EQ(plain.toPlainText().replace(QChar(QChar::LineSeparator), QLatin1Char('\n')),
              expected);

    QTextDocument french;
    read_rtf(file_bytes(QStringLiteral("note_fr.rtf")), french);
    const QTextBlock title = french.begin();
    EXPECT_EQ(title.text(), QStringLiteral("Note de consultation"));
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(title.begin().fragment().charFormat().fontUnderline());
    EXPECT_DOUBLE_EQ(title.begin().fragment().charFormat().fontPointSize(), 14);
    EXPECT_TRUE(french.toPlainText().contains(
        QStringLiteral("augmenter le lisinopril à 20 mg/j ; contrôle dans 4 semaines")));
    EXPECT_TRUE(french.toPlainText().contains(QStringLiteral("Réf. : 2026-12-13/Dr Ørsted")));
    EXPECT_TRUE(french.find(QStringLiteral("Plan :")).charFormat().fontWeight() >= QFont::Bold);

    QTextDocument discharge;
    read_rtf(file_bytes(QStringLiteral("discharge.rtf")), discharge);
    const QString text = discharge.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Discharge summary")));
    EXPECT_TRUE(text.contains(QStringLiteral("fever (39.2 °C)")));
    EXPECT_TRUE(text.contains(QStringLiteral("7–10 days")));
    const QTextCursor drug = discharge.find(QStringLiteral("Metformin"));
    ASSERT_NE(drug.currentTable(), nullptr);
    EXPECT_EQ(drug.currentTable()->rows(), 3);
    EXPECT_EQ(drug.currentTable()->columns(), 4);
    EXPECT_EQ(drug.currentTable()->cellAt(2, 3).firstCursorPosition().block().text(),
              QStringLiteral("—"));
    const QTextBlock item = discharge.find(QStringLiteral("Type 2 diabetes")).block();
    ASSERT_NE(item.textList(), nullptr);
    EXPECT_EQ(item.textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(item.textList()->count(), 2);
    EXPECT_EQ(discharge.find(QStringLiteral("Oxygen")).block().blockFormat().alignment() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignJustify);

    // WordPad: a bullet of the older list form, a Cyrillic font whose bytes are code page
    // 1251, \'hh accents of the document's code page.
    const QByteArray wordpad =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
        "{\\f1\\fnil\\fcharset204 Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 R\\'e9sum\\'e9 \\b bold\\b0  done\\par\r\n"
        "{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}"
        "\\fi-360\\li720 item\\par\r\n"
        "\\pard\\f1\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\f0\\par\r\n}\r\n\0";
    QTextDocument pad;
    read_rtf(wordpad, pad);
    EXPECT_EQ(pad.toPlainText(), QStringLiteral("Résumé bold done\nitem\nПривет"));
    EXPECT_TRUE(pad.find(QStringLiteral("bold")).charFormat().fontWeight() >= QFont::Bold);
    EXPECT_FALSE(pad.find(QStringLiteral("done")).charFormat().fontWeight() >= QFont::Bold);
    // \fs22 is in half points, so the text after \b0 is 11 points.
    EXPECT_DOUBLE_EQ(pad.find(QStringLiteral("done")).charFormat().fontPointSize(), 11);
    ASSERT_NE(pad.find(QStringLiteral("item")).block().textList(), nullptr);
}

// Another reader, unrtf, gets our text back, accents and non-Latin letters included.
// Texts on paper pages: a long letter breaks into pages of the printable height, a list keeps
// its numbers, and bytes that are not RTF are laid out as their plain text.
TEST(rtf, texts_are_laid_out_on_pages) {
    ensure_application();
    // 200 lines at \fs20, which is 10 points, are far more than one 9-inch page holds.
    QByteArray letter("{\\rtf1\\ansi\\fs20 ");
    for (int line = 1; line <= 200; ++line)
        letter += "Line " + QByteArray::number(line) + "\\par ";
    letter += '}';
    const auto one_page = paged_rtf(QByteArray("{\\rtf1\\ansi Short\\par}"), QSizeF(6.5, 9.0));
    const auto long_letter = paged_rtf(letter, QSizeF(6.5, 9.0));
    const auto half_height = paged_rtf(letter, QSizeF(6.5, 4.5));
    EXPECT_EQ(text_page_count(*one_page), 1);
    EXPECT_GT(text_page_count(*long_letter), 1);
    // Halving the page height at least doubles the page count, less one, because the last page of
    // each layout may be only partly full.
    EXPECT_GE(text_page_count(*half_height), 2 * text_page_count(*long_letter) - 1);
    EXPECT_DOUBLE_EQ(long_letter->pageSize().width(), 6.5 * text_page_dpi);

    const auto discharge = paged_rtf(file_bytes(QStringLiteral("discharge.rtf")), QSizeF(6.5, 9.0));
    const QTextBlock item = discharge->find(QStringLiteral("Type 2 diabetes")).block();
    ASSERT_NE(item.textList(), nullptr);
    // The list keeps its numbering when paged, so the second decimal item is numbered 2.
    EXPECT_EQ(item.textList()->itemText(item), QStringLiteral("2."));

    const auto plain = paged_rtf(QByteArray("Plain words, not RTF"), QSizeF(6.5, 9.0));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Plain words, not RTF"));
    // Text with unclosed groups is refused rather than laid out as plain text.
    EXPECT_THROW(paged_rtf(QByteArray("{\\rtf1 {{{"), QSizeF(6.5, 9.0)), rtf_error);
}

// Needs the unrtf program on the PATH and waits up to 30 seconds for it. The checks look for HTML
// entities for the accented letters and the dash, for bold, and for the Cyrillic letters as
// decimal character references.
TEST(rtf, unrtf_reads_what_we_write) {
    ensure_application();
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Referral for Ørsted"));
    cursor.insertBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Céphalées — Пациент"), bold);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("letter.rtf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(write_rtf(document));
    file.close();

    QProcess unrtf;
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), path});
    ASSERT_TRUE(unrtf.waitForFinished(30000));
    ASSERT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().toStdString();
    const QString html = QString::fromUtf8(unrtf.readAllStandardOutput());
    EXPECT_TRUE(html.contains(QStringLiteral("Referral for"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&Oslash;rsted"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("C&eacute;phal&eacute;es &mdash;")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&#1055;&#1072;&#1094;&#1080;&#1077;&#1085;&#1090;")))
        << html.toStdString();
}

// Broken and hostile texts are refused with a reason and leave an empty document.
struct hostile_case {
    const char* name;
    QByteArray rtf;
    const char* reason_part;
};

class rtf_hostile : public ::testing::TestWithParam<hostile_case> {};

TEST_P(rtf_hostile, is_refused_with_a_reason) {
    ensure_application();
    QTextDocument document;
    // The document starts with text, so the emptiness check shows that a failed read clears it,
    // not just that it wrote nothing.
    document.setPlainText(QStringLiteral("earlier text"));
    try {
        read_rtf(GetParam().rtf, document);
        // Reached only when read_rtf returns normally, which fails the test.
        FAIL() << "read without complaint";
    } catch (const rtf_error& error) {
        EXPECT_TRUE(error.text().contains(QLatin1String(GetParam().reason_part)))
            << error.text().toStdString();
    }
    EXPECT_TRUE(document.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    texts, rtf_hostile,
    ::testing::Values(
        hostile_case{"not_rtf", "Dear colleague,", "not an RTF text"},
        hostile_case{"empty", "", "not an RTF text"},
        hostile_case{"unclosed", "{\\rtf1 {\\b text}", "ends before"},
        hostile_case{"too_deep", "{\\rtf1 " + QByteArray(5000, '{') + "x" + QByteArray(5000, '}') + "}",
                     "nested too deeply"},
        hostile_case{"cut_hex", "{\\rtf1 caf\\'e", "ends inside a character code"},
        hostile_case{"bad_hex", "{\\rtf1 caf\\'zz}", "broken character code"},
        hostile_case{"binary_past_end", "{\\rtf1 {\\*\\blip\\bin999999 abc}}", "binary data"},
        hostile_case{"long_word", "{\\rtf1 \\" + QByteArray(100, 'a') + " x}", "too long"},
        hostile_case{"cut_control", "{\\rtf1 x\\", "ends inside a control word"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(rtf, extreme_values_are_read_within_bounds) {
    ensure_application();
    QByteArray columns;
    for (int i = 0; i < 200; ++i)
        columns += "\\cellx" + QByteArray::number(100 * (i + 1));
    QTextDocument document;
    read_rtf("{\\rtf1{\\fonttbl{\\f99999999999999 X;}}\\f99999999999999\\fs-5 a\\fs999999999 b"
             "\\li-99999999999 \\u-1?\\u99999999 ?c\\par\\trowd" +
                 columns + "\\intbl d\\cell e\\cell\\row}",
             document);
    EXPECT_TRUE(document.toPlainText().startsWith(QStringLiteral("ab\uffffc\n")))
        << document.toPlainText().toStdString();
    const QTextTable* table = document.find(QStringLiteral("e")).currentTable();
    ASSERT_NE(table, nullptr);
    // The 200 cell boundaries must give a table of at most 63 columns.
    EXPECT_LE(table->columns(), 63);
}

} // namespace
} // namespace quillchart::text
