/*
 * Database-free checks of four rules in the doctor module: how a progress note's page format is
 * written and read back as text, how the notes cursor splits notes into pages of ten, how stored
 * procedure calls render as logged exec statements, and which number each vital table gets.
 */
#include "doctor/day_sheet_unit.h"
#include "doctor/progress_notes_class_unit.h"
#include "doctor/vitals_unit.h"

#include <gtest/gtest.h>

namespace quillchart {
namespace {

// The [lines] section is written only once both values are nonzero, with CRLF line ends. It is
// read back to the same values.
TEST(ProgressNoteFormat, LinesAreKeptOnlyWhenBothValuesAreSet) {
    TProgressNotes note;
    EXPECT_EQ(note.format_info(), QString());
    note.lines_top = 1.0;
    EXPECT_EQ(note.format_info(), QString()) << "no spacing: saved without lines";
    note.lines_space = 0.4;
    const QString text = note.format_info();
    EXPECT_EQ(text, QStringLiteral("[lines]\r\nlines_top=1\r\nlines_space=0.4\r\n"));

    TProgressNotes read;
    read.set_format_info(text);
    EXPECT_DOUBLE_EQ(read.lines_top, 1.0);
    EXPECT_DOUBLE_EQ(read.lines_space, 0.4);
    // The reader accepts bare LF line ends and ignores lines_top under [other]. lines_top reads 0
    // rather than the earlier 1, so each read starts from zero values.
    read.set_format_info(QStringLiteral("[other]\nlines_top=3\n[lines]\nlines_space=0.25"));
    EXPECT_DOUBLE_EQ(read.lines_top, 0) << "a key of another section does not count";
    EXPECT_DOUBLE_EQ(read.lines_space, 0.25);
    read.set_format_info(QString());
    EXPECT_DOUBLE_EQ(read.lines_top, 0);
    EXPECT_DOUBLE_EQ(read.lines_space, 0);
}

// Pages hold ten notes: 11 notes give 2 pages, with the last page starting at row 10. 21 notes
// give 3 pages starting at row 20. Zero notes give 0 pages and the label "No information".
TEST(ProgressNotesCursor, PagesAndOffsets) {
    struct page_case {
        int notes, pages;
        QString last_label;
        int last_offset;
    };
    for (const page_case& c :
         {page_case{0, 0, QStringLiteral("No information"), 0},
          page_case{10, 1, QStringLiteral("1/1"), 0}, page_case{11, 2, QStringLiteral("2/2"), 10},
          page_case{21, 3, QStringLiteral("3/3"), 20}}) {
        TProgress_Notes_Cursor cursor;
        cursor.number_of_notes = c.notes;
        EXPECT_EQ(cursor.number_of_pages(), c.pages) << c.notes;
        cursor.last_page();
        EXPECT_EQ(cursor.page_label(), c.last_label) << c.notes;
        EXPECT_EQ(cursor.first_row(), c.last_offset) << c.notes;
        EXPECT_FALSE(cursor.next_page()) << "never past the last page";
    }
    // A new cursor starts on page 1, so previous_page fails and next_page moves to "2/3".
    TProgress_Notes_Cursor cursor;
    cursor.number_of_notes = 21;
    EXPECT_FALSE(cursor.previous_page()) << "never before the first page";
    EXPECT_TRUE(cursor.next_page());
    EXPECT_EQ(cursor.page_label(), QStringLiteral("2/3"));
}

// Dates render quoted as yyyy/MM/dd, bools as 0 or 1, and byte arrays as unquoted 0x hex.
TEST(DoctorCalls, StatementTextsForTheLog) {
    EXPECT_EQ(sp_progress_notes_select_by_patient_call(7, 10, 20).statement_text(),
              QStringLiteral("exec sp_progress_notes_select_by_patient 7, 10, 20"));
    EXPECT_EQ(
        sp_appointment_get_schedule_doctor_side_call(3, QDate(2026, 12, 13), 12, false)
            .statement_text(),
        QStringLiteral("exec sp_appointment_get_schedule_doctor_side 3, '2026/12/13', 12, 0"));
    EXPECT_EQ(sp_vitals_save_vital_ink_call(2, 5, QByteArray("\x01\xAB", 2)).statement_text(),
              QStringLiteral("exec sp_vitals_save_vital_ink 2, 5, 0x01AB"));
    EXPECT_EQ(sp_vitals_get_last_5_vitals_call(1, 9).statement_text(),
              QStringLiteral("exec sp_vitals_get_last_5_vitals 1, 9"));
}

// The four vital tables number 1 to 4. Any other table name gives 0.
TEST(Vitals, KindNumbers) {
    EXPECT_EQ(vital_number_of(vital_table_bp), 1);
    EXPECT_EQ(vital_number_of(vital_table_weight), 2);
    EXPECT_EQ(vital_number_of(vital_table_other_1), 3);
    EXPECT_EQ(vital_number_of(vital_table_other_2), 4);
    EXPECT_EQ(vital_number_of(QStringLiteral("table_patients")), 0);
}

} // namespace
} // namespace quillchart
