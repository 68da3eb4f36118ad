/*
 * Tests the reading and writing of form definitions, fill texts and project files, then field-code
 * values and TForm_info's all-or-nothing update. Round trips compare a written text with what it
 * reads back, and the expected lines fix the writer's exact key order and number format. Malformed
 * inputs are checked for the line number and a message fragment in the form_format_error they
 * raise.
 */
#include "forms/form_definition_unit.h"
#include "forms/form_info_unit.h"

#include <gtest/gtest.h>

namespace quillchart::forms {
namespace {

// Every box gets the same 1.25 by 0.5 inch size, and its style fields keep form_box's defaults
// unless a test sets them.
form_box box_at(double x, double y, std::vector<int> codes = {}, QString caption = {}) {
    form_box box;
    box.x = x;
    box.y = y;
    box.w = 1.25;
    box.h = 0.5;
    box.field_codes = std::move(codes);
    box.caption = std::move(caption);
    return box;
}

// Numbers the boxes as the writer does, so that a definition compares with what is read.
form_definition numbered(form_definition definition) {
    for (std::size_t i = 0; i < definition.boxes.size(); ++i)
        definition.boxes[i].number = int(i) + 1;
    definition.shape_number = int(definition.boxes.size());
    return definition;
}

TEST(FormDefinition, WriterKeepsTheDesignersOrderAndReadsBackUnchanged) {
    form_definition empty;
    empty.version = QStringLiteral("2");
    empty.w = 8.5;
    empty.h = 11.0;

    form_definition styled = empty;
    form_box first = box_at(0.5, 1.0, {2, 3});
    first.font_name = QStringLiteral("DejaVu Sans");
    first.font_size = -0.17;
    first.bold = first.strike_out = true;
    // The caption mixes "=", ";", brackets and non-ASCII letters, which must survive writing and
    // reading as one value.
    styled.boxes = {first, box_at(3.0, 4.25, {}, QStringLiteral("Signed = yes; Ünïcode [x]"))};

    form_definition odd_codes = empty;
    odd_codes.comments =
        QStringLiteral("Generated with Quillchart FormStudio on Mar 2, 2007 at 13:05");
    // -1 and 99 must come back unchanged, because the reader keeps missing and unknown codes.
    odd_codes.boxes = {box_at(0.0, 0.0, {-1, 99, 42})};

    for (const form_definition& original :
         {numbered(empty), numbered(styled), numbered(odd_codes)}) {
        const QString text = write_form_definition(original);
        EXPECT_EQ(read_form_definition(text), original) << text.toStdString();
        // Writing the definition that was read must give the identical text, so the writer's
        // output is stable, not only equivalent.
        EXPECT_EQ(write_form_definition(read_form_definition(text)), text);
    }

    // Fixes the first 26 lines: the general keys in this order with h before w, a blank line
    // before each section, lengths with two decimals, a field count followed by field_N lines, all
    // four style flags as 0 or 1, and caption written even when empty.
    EXPECT_EQ(write_form_definition(numbered(styled)).split(QStringLiteral("\r\n")).mid(0, 26),
              (QStringList{QStringLiteral("[general]"),
                           QStringLiteral("comments=no comments"),
                           QStringLiteral("version=2"),
                           QStringLiteral("h=11.00"),
                           QStringLiteral("w=8.50"),
                           QStringLiteral("shape_number=2"),
                           QString(),
                           QStringLiteral("[form_shape_1]"),
                           QStringLiteral("x=0.50"),
                           QStringLiteral("y=1.00"),
                           QStringLiteral("w=1.25"),
                           QStringLiteral("h=0.50"),
                           QStringLiteral("field_name_counter=2"),
                           QStringLiteral("field_0=2"),
                           QStringLiteral("field_1=3"),
                           QStringLiteral("font_name=DejaVu Sans"),
                           QStringLiteral("font_size=-0.17"),
                           QStringLiteral("font_style_fsBold=1"),
                           QStringLiteral("font_style_fsItalic=0"),
                           QStringLiteral("font_style_fsUnderline=0"),
                           QStringLiteral("font_style_fsStrikeOut=1"),
                           QStringLiteral("caption="),
                           QString(),
                           QStringLiteral("[form_shape_2]"),
                           QStringLiteral("x=3.00"),
                           QStringLiteral("y=4.25")}));
}

TEST(FormDefinition, MissingKeysTakeTheirDefaults) {
    const form_definition no_size =
        read_form_definition(QStringLiteral("[general]\r\nshape_number=1\r\n[form_shape_1]\r\n"));
    EXPECT_DOUBLE_EQ(no_size.w, 5.0);
    EXPECT_DOUBLE_EQ(no_size.h, 5.0);
    EXPECT_EQ(no_size.comments, QStringLiteral("no comments"));
    ASSERT_EQ(no_size.boxes.size(), 1u);
    form_box expected;
    expected.number = 1;
    // A bare section gives a box equal to a default form_box with only its number set.
    EXPECT_EQ(no_size.boxes[0], expected) << "at (2.0, 2.0), 2.0 x 2.0, font size 0.3";
    // An empty text read with missing_size 0.0 shows that a missing "w" takes the argument instead
    // of 5.0.
    EXPECT_DOUBLE_EQ(read_form_definition(QString(), 0.0).w, 0.0) << "the designer's default";

    // Blank lines, comments, LF or CR LF, blanks around keys, "," as the decimal separator
    // and upper-case names read the same.
    const form_definition plain = read_form_definition(
        QStringLiteral("[general]\r\nw=8.50\r\nh=11.00\r\nshape_number=1\r\n[form_shape_1]\r\n"
                       "field_name_counter=2\r\nfield_1=7\r\n"));
    // Must equal the plain text: comment and blank lines are skipped, section names match without
    // regard to case or surrounding blanks, "8,5" reads as 8.5, and the last line needs no line
    // break.
    const form_definition loose = read_form_definition(
        QStringLiteral("\n; made by hand\n[ GENERAL ]\n\n  w = 8,5\nH=11\nshape_number=1\n\n"
                       "[Form_Shape_1]\nFIELD_NAME_COUNTER=2\nfield_1=7"));
    EXPECT_EQ(loose, plain);
    // field_name_counter 2 with only field_1 gives two entries, the absent field_0 becoming -1.
    EXPECT_EQ(plain.boxes[0].field_codes, (std::vector<int>{-1, 7})) << "a missing entry is -1";
}

TEST(FormDefinition, BoxesUsedAreThePresentOnesUpToShapeNumber) {
    // Sections come in any order. Box 5 is dropped because shape_number 2 allows only two boxes,
    // and boxes 1 and 3 are used because 2 is absent.
    const form_definition definition = read_form_definition(QStringLiteral(
        "[form_shape_5]\r\n[form_shape_3]\r\ncaption=three\r\n[form_shape_1]\r\n[general]\r\n"
        "shape_number=2\r\n"));
    std::vector<int> numbers;
    for (const form_box* box : definition.box_order())
        numbers.push_back(box->number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
}

TEST(FormDefinition, MalformedTextNamesItsLine) {
    struct bad_text {
        const char* text;
        int line;
        const char* says;
    };
    const bad_text cases[] = {
        {"[general\r\nw=1", 1, "not closed"},
        {"[]", 1, "not closed"},
        {"w=8.5\r\n[general]", 1, "before any section"},
        {"[general]\r\n\r\njust words", 3, "neither a section nor a key"},
        {"[general]\r\n=5", 2, "no name"},
        {"[general]\r\nh=11\r\nw=eight", 3, "\"w\" is not a number"},
        {"[general]\r\nw=1e400", 2, "not a number"},
        {"[general]\r\nw=-1", 2, "out of range"},
        {"[general]\r\nshape_number=101", 2, "out of range"},
        {"[general]\r\nshape_number=2.5", 2, "not a whole number"},
        {"[general]\r\n[form_shape_0]", 2, "not numbered from 1 to 100"},
        {"[general]\r\n[form_shape_101]", 2, "not numbered from 1 to 100"},
        {"[form_shape_x]", 1, "not numbered"},
        {"[form_shape_1]\r\nfield_name_counter=1000000000", 2, "out of range"},
        {"[form_shape_1]\r\nfield_name_counter=1\r\nfield_0=Patient", 3, "not a whole number"},
        {"[form_shape_1]\r\nfont_size=40", 2, "out of range"},
    };
    for (const bad_text& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read_form_definition(QString::fromUtf8(c.text));
            ADD_FAILURE() << "read without error";
        } catch (const form_format_error& error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("Line %1: ").arg(c.line)))
                << error.what();
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.says))) << error.what();
        }
    }
    // A NUL character inside the text is refused.
    const QString with_zero = QStringLiteral("[general]\r\ncaption=a") + QChar(0) + u'b';
    EXPECT_THROW(read_form_definition(with_zero), form_format_error);
    // This text is one character longer than max_text_bytes.
    EXPECT_THROW(read_form_definition(QString(max_text_bytes + 1, u' ')), form_format_error);
}

TEST(FormFill, FillTextCarriesTheWrittenBoxesAndTheInkArea) {
    form_fill fill;
    fill.shape_number = 3;
    // Box 2 has an empty text, which the expected text below leaves out.
    fill.box_texts = {
        {1, QStringLiteral("Smith")}, {3, QStringLiteral("May 1, 1980")}, {2, QString()}};
    fill.ir_w = 7.5;
    fill.ir_h = 10.254;
    const QString text = write_fill_text(fill);
    // The filed text has no trailing CR LF, and ir_h 10.254 is written with two decimals as 10.25,
    // which is the value read back.
    EXPECT_EQ(text, QStringLiteral("[g]\r\nsn=3\r\nfs_1=Smith\r\nfs_3=May 1, 1980\r\nir_x=0.00\r\n"
                                   "ir_y=0.00\r\nir_w=7.50\r\nir_h=10.25"));
    const form_fill read = read_fill_text(text);
    EXPECT_EQ(read.box_texts, (QMap<int, QString>{{1, QStringLiteral("Smith")},
                                                  {3, QStringLiteral("May 1, 1980")}}))
        << "a box without text has no key";
    EXPECT_DOUBLE_EQ(read.ir_h, 10.25);
    EXPECT_EQ(read.shape_number, 3);
}

TEST(FormProject, ProjectFileReadsBackAndRefusesWhatDoesNotFit) {
    const form_project with_picture{QByteArray("BM\x00\x01\x02", 5),
                                    QStringLiteral("[general]\r\nw=8.50\r\n")};
    const QByteArray bytes = write_form_project(with_picture);
    // The file begins with the length in decimal, "5", then one NUL byte, then the picture bytes.
    EXPECT_TRUE(bytes.startsWith(QByteArray("5\0BM", 4)));
    EXPECT_EQ(read_form_project(bytes), with_picture);

    // A zero length means no picture, and everything after the NUL is the definition text.
    const form_project no_picture = read_form_project(QByteArray("0\0[general]", 11));
    EXPECT_TRUE(no_picture.picture.isEmpty());
    EXPECT_EQ(no_picture.definition_text, QStringLiteral("[general]"));
    EXPECT_EQ(read_form_project(QByteArray("0\0caption=\xE9t\xE9", 13)).definition_text,
              QStringLiteral("caption=été"))
        << "a Latin-1 text of an older design";

    struct bad_file {
        QByteArray bytes;
        const char* says;
    };
    // The expected refusals are: no bytes; thirty digits with no NUL; a non-digit in the length;
    // an empty length; a length too large to hold; and a length of 10 with only two picture bytes
    // after the NUL.
    for (const bad_file& c :
         {bad_file{QByteArray(), "does not start"}, bad_file{QByteArray(30, '7'), "does not start"},
          bad_file{QByteArray("12a\0xx", 6), "not a number"},
          bad_file{QByteArray("\0xx", 3), "not a number"},
          bad_file{QByteArray("99999999999999999999\0", 21), "does not start"},
          bad_file{QByteArray("10\0BM", 5), "Unable to copy image."}}) {
        SCOPED_TRACE(c.bytes.toStdString());
        try {
            read_form_project(c.bytes);
            ADD_FAILURE() << "read without error";
        } catch (const form_format_error& error) {
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.says))) << error.what();
        }
    }
}

TEST(FormFields, CodesTakeThePatientsAndUsersValues) {
    Tpatient patient;
    patient.last_name = QStringLiteral("Smith");
    patient.first_name = QStringLiteral("Ann");
    patient.dob = QDate(1980, 5, 1);
    // sex is a position in the code's list of four, so 3 selects its last entry.
    patient.sex = 3;
    patient.addr_apt_number = QString();
    patient.insurance.ins_number = QStringLiteral("INS-77");
    TUser user;
    user.last_name = QStringLiteral("Jones");
    user.fax = QStringLiteral("555-0100");
    // A fixed moment makes the date codes give known text.
    const QDateTime now(QDate(2026, 12, 3), QTime(14, 5));

    // With 43 labels, codes run from 0 to 42, so code 43 in the loop below is unknown and gives
    // empty.
    ASSERT_EQ(field_code_labels().size(), 43);
    EXPECT_EQ(field_code_labels()[34], QStringLiteral("Date (mm/yy/yy)"));
    struct code_value {
        int code;
        const char* value;
    };
    for (const code_value& c :
         {code_value{1, "NF"}, code_value{2, "Smith"}, code_value{14, "Jones"},
          code_value{22, "555-0100"}, code_value{23, "01-May-1980"}, code_value{24, "01/05/80"},
          code_value{27, "05/01/1980"}, code_value{31, "1980"}, code_value{32, "INS-77"},
          code_value{34, "12/03/26"}, code_value{38, "12"}, code_value{41, "03-Dec-2026"},
          code_value{43, ""}, code_value{-1, ""}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(field_value(c.code, &patient, &user, now), QString::fromUtf8(c.value));
    }
    // A null patient empties patient codes even when a user is given.
    EXPECT_EQ(field_value(2, nullptr, &user, now), QString());

    form_box box;
    box.field_codes = {3, 5, 2};
    box.caption = QStringLiteral("ignored");
    // Code 5 is empty for this patient and is skipped without leaving a double blank.
    EXPECT_EQ(box_text(box, &patient, &user, now), QStringLiteral("Ann Smith"))
        << "empty values are skipped";
    box.field_codes = {5, 99};
    // One empty value and one unknown code give an empty result, and the caption is still not
    // used.
    EXPECT_EQ(box_text(box, &patient, &user, now), QString());
    box.field_codes.clear();
    EXPECT_EQ(box_text(box, &patient, &user, now), QStringLiteral("ignored"));
}

TEST(FormInfo, AFailedDefinitionLeavesTheFormAsItWas) {
    TForm_info info;
    info.version = QStringLiteral("2");
    // The text has h but no w, so w falls to 5.0, and the version set beforehand is kept.
    info.set_definition(4, QStringLiteral("[general]\r\nh=11\r\n"));
    EXPECT_EQ(info.form_id, 4);
    EXPECT_DOUBLE_EQ(info.w, 5.0);
    EXPECT_DOUBLE_EQ(info.h, 11.0);
    EXPECT_EQ(info.version, QStringLiteral("2")) << "kept when the text has none";
    // The bad h makes the read throw before anything is assigned, so form_id stays 4 and h stays
    // 11.
    EXPECT_THROW(info.set_definition(9, QStringLiteral("[general]\r\nh=x")), form_format_error);
    EXPECT_EQ(info.form_id, 4);
    EXPECT_DOUBLE_EQ(info.h, 11.0);
}

} // namespace
} // namespace quillchart::forms
