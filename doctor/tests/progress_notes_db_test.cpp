/*
 * Runs against a live database to check progress notes and vital signs as seen through a doctor's
 * gateway connection. Notes are saved with or without ink and transcription, then read back
 * through the paged cursor. The tests also cover a failing ink payload rolling back everything in
 * the transaction, refusals for other doctors and office staff, reading a shared patient, and
 * vital histories. Each test connects as the medical login and uses that login's patient.
 * `superuser()` writes rows and constraints directly to set up cases the application calls cannot.
 */
#include "doctor/progress_notes_class_unit.h"
#include "doctor/vitals_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_payload.h"

#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// `count_of` returns the first column of the first row as text, so these counts are compared with
// strings such as "0".
const QString notes_of_patient =
    QStringLiteral("SELECT count(*) FROM quillchart.table_progress_notes WHERE patient_id = $1");
const QString weights_of_patient = QStringLiteral(
    "SELECT count(*) FROM quillchart.table_patient_info_weight WHERE patient_id = $1");

class ProgressNotesDb : public ::testing::Test {
protected:
    // Each test gets a fresh connection. The tests assume this patient starts with no notes, since
    // after a single save they expect a page of exactly one note.
    void SetUp() override {
        doctor = connect_as(testing::test_environment().medical);
        patient_id = patient_of(*doctor, testing::test_environment().medical.login);
    }

    // Counts the notes first and then loads the cursor's current page, the same order every test
    // here uses. Any entry in `failures` from `load_page` counts as a test failure.
    std::vector<TProgressNotes> first_page() {
        TProgress_Notes_Cursor cursor;
        cursor.patient_id = patient_id;
        QString reason;
        EXPECT_TRUE(cursor.count_notes(*doctor, reason)) << text_of(reason);
        std::vector<TProgressNotes> notes;
        QStringList failures;
        EXPECT_TRUE(cursor.load_page(*doctor, notes, failures, reason)) << text_of(reason);
        EXPECT_TRUE(failures.isEmpty());
        return notes;
    }

    std::unique_ptr<gateway_connection> doctor;
    int patient_id = 0;
};

TEST_F(ProgressNotesDb, NoteWithInkReadsBackFromTheHistory) {
    TProgressNotes note;
    note.patient_id = patient_id;
    // The apostrophes exercise quoting on the save path. The second entry, an empty string, must
    // also survive the round trip because the whole list is compared.
    note.text_note = {QStringLiteral("Cough for 3 days, O'Brien's remedy"), QStringLiteral("")};
    note.lines_top = 1.0;
    note.lines_space = 0.4;
    const ink::Ink written = written_ink(3);
    QString reason;
    // A save that opened its own transaction must not leave one open. The save also fills in
    // `pn_id`, which is what the read-back note is matched against.
    ASSERT_TRUE(note.save(*doctor, written, false, {}, reason)) << text_of(reason);
    EXPECT_FALSE(doctor->in_transaction());

    const std::vector<TProgressNotes> notes = first_page();
    ASSERT_EQ(notes.size(), 1u);
    const TProgressNotes& read = notes.front();
    EXPECT_EQ(read.pn_id, note.pn_id);
    EXPECT_EQ(read.text_note, note.text_note);
    EXPECT_DOUBLE_EQ(read.lines_space, 0.4);
    EXPECT_FALSE(read.has_transcription);
    EXPECT_FALSE(read.user_in.isEmpty());
    // The stored bytes are decoded with `stream_to_ink` and compared by their points with the
    // strokes that were written, not byte for byte.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(read.image_note.constData()),
                                 std::size_t(read.image_note.size()));
    EXPECT_EQ(points_of(ink::stream_to_ink(bytes)), points_of(written));
}

TEST_F(ProgressNotesDb, TextOnlyNoteWithTranscriptionStoresNoPayload) {
    TProgressNotes note;
    note.patient_id = patient_id;
    note.text_note = {QStringLiteral("BP fine")};
    QString reason;
    // An empty ink with the transcription flag stores no image payload. The transcription goes
    // into its own column exactly as given, leading CRLF included.
    ASSERT_TRUE(note.save(*doctor, ink::Ink(), true, QStringLiteral("\r\nbp fine"), reason))
        << text_of(reason);
    const std::vector<TProgressNotes> notes = first_page();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes.front().image_note.isEmpty());
    EXPECT_TRUE(notes.front().has_transcription);
    // `lines_top` and `lines_space` were left at their defaults, so no format information comes
    // back.
    EXPECT_EQ(notes.front().format_info(), QString()) << "saved without lines";
    EXPECT_EQ(count_of(QStringLiteral("SELECT text_transcription FROM "
                                      "quillchart.table_progress_notes WHERE pn_id = $1"),
                       note.pn_id),
              QStringLiteral("\r\nbp fine"));
}

TEST_F(ProgressNotesDb, InvalidInkStoresNothing) {
    TProgressNotes note;
    note.patient_id = patient_id;
    note.text_note = {QStringLiteral("tiny")};
    // A stroke of a single packet. Saving it must fail with the standard prefix and leave no note
    // row at all.
    ink::Ink dot;
    const ink::Packet point{100, 100, 0.5f, 0};
    dot.strokes.push_back(ink::make_stroke(std::span(&point, 1)));
    QString reason;
    EXPECT_FALSE(note.save(*doctor, dot, false, {}, reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to save the progress note.")))
        << text_of(reason);
    EXPECT_EQ(count_of(notes_of_patient, patient_id), QStringLiteral("0"));
}

// The payload statement fails after the note row was written: the whole visit is rolled
// back, the vital saved before it in the same transaction included.
TEST_F(ProgressNotesDb, FailingPayloadLeavesNeitherRow) {
    // The CHECK only rejects a non-null `image_note` for this patient. Inserting the note row
    // without an image still passes, so the failure lands on the later payload step. Putting the
    // patient id in the name keeps the constraint apart from those of other patients.
    const QString constraint = QStringLiteral("refuse_ink_") + QString::number(patient_id);
    superuser()->query(QStringLiteral("ALTER TABLE quillchart.table_progress_notes ADD CONSTRAINT "
                                      "%1 CHECK (patient_id <> %2 OR image_note IS NULL)")
                           .arg(constraint)
                           .arg(patient_id));
    // Drops the constraint in its destructor, so it is removed on every exit, including an early
    // return from a failed ASSERT.
    struct drop_constraint {
        QString name;
        ~drop_constraint() {
            superuser()->query(QStringLiteral("ALTER TABLE quillchart.table_progress_notes "
                                              "DROP CONSTRAINT %1")
                                   .arg(name));
        }
    } cleanup{constraint};

    TProgressNotes alone;
    alone.patient_id = patient_id;
    alone.text_note = {QStringLiteral("alone")};
    QString reason;
    // With no transaction of the caller's, the failed save must close its own transaction and
    // leave no note row.
    EXPECT_FALSE(alone.save(*doctor, written_ink(), false, {}, reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to save the progress note.")))
        << text_of(reason);
    EXPECT_FALSE(doctor->in_transaction());
    EXPECT_EQ(count_of(notes_of_patient, patient_id), QStringLiteral("0"));

    // The caller opens the transaction and saves a weight inside it before the note. The failed
    // note save must leave that transaction open, and only the caller's rollback removes both
    // rows.
    ASSERT_TRUE(doctor->start_transaction(reason)) << text_of(reason);
    TVitals weight(vital_table_weight);
    ASSERT_TRUE(weight.save(reason, false, false, patient_id, *doctor, QStringLiteral("qc"),
                            QStringLiteral("70 kg"), ink::Ink()))
        << text_of(reason);
    TProgressNotes with_vital;
    with_vital.patient_id = patient_id;
    with_vital.text_note = {QStringLiteral("with vital")};
    EXPECT_FALSE(with_vital.save(*doctor, written_ink(), false, {}, reason));
    EXPECT_TRUE(doctor->in_transaction()) << "the caller's transaction is the caller's to end";
    doctor->rollback_transaction();
    EXPECT_EQ(count_of(notes_of_patient, patient_id), QStringLiteral("0"));
    EXPECT_EQ(count_of(weights_of_patient, patient_id), QStringLiteral("0"));
}

TEST_F(ProgressNotesDb, PagesComeNewestFirst) {
    // 21 notes a minute apart; the newest has the highest number.
    superuser()->query(
        QStringLiteral("INSERT INTO quillchart.table_progress_notes (patient_id, user_id, "
                       "text_note, a_date_time) SELECT $1::integer, $2::integer, 'note ' || i, "
                       "timestamp '2026-01-01 08:00' + i * interval '1 minute' "
                       "FROM generate_series(1, 21) i"),
        {QString::number(patient_id),
         QString::number(user_id_of(testing::test_environment().medical.login))});
    // 21 notes in pages of 10 give three pages: 10, 10 and 1.
    TProgress_Notes_Cursor cursor;
    cursor.patient_id = patient_id;
    QString reason;
    ASSERT_TRUE(cursor.count_notes(*doctor, reason)) << text_of(reason);
    EXPECT_EQ(cursor.number_of_notes, 21);
    EXPECT_EQ(cursor.number_of_pages(), 3);

    std::vector<TProgressNotes> notes;
    QStringList failures;
    ASSERT_TRUE(cursor.load_page(*doctor, notes, failures, reason)) << text_of(reason);
    // Newest first: the first page runs from "note 21" down to "note 12".
    ASSERT_EQ(notes.size(), 10u);
    EXPECT_EQ(notes.front().text_note, QStringList{QStringLiteral("note 21")});
    EXPECT_EQ(notes.back().text_note, QStringList{QStringLiteral("note 12")});

    // The third page holds the single oldest note, "note 1".
    cursor.last_page();
    ASSERT_TRUE(cursor.load_page(*doctor, notes, failures, reason)) << text_of(reason);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().text_note, QStringList{QStringLiteral("note 1")});
}

// Office staff hold no right to notes; a doctor the patient is hidden from finds the chart
// empty and cannot write to it, exactly as for a patient that does not exist.
TEST_F(ProgressNotesDb, OtherDoctorsAndOfficeAreRefused) {
    // The medical login's own note, which the two other connections must not see or extend.
    TProgressNotes note;
    note.patient_id = patient_id;
    note.text_note = {QStringLiteral("mine")};
    QString reason;
    ASSERT_TRUE(note.save(*doctor, written_ink(), false, {}, reason)) << text_of(reason);

    auto other_doctor = connect_as(testing::test_environment().medical2);
    auto office = connect_as(testing::test_environment().office);
    for (gateway_connection* stranger : {other_doctor.get(), office.get()}) {
        // Only the office connection is refused by right. The other doctor's calls may succeed
        // with empty results, so for that connection the lambda checks nothing and only the
        // emptiness checks apply.
        const bool refused_by_right = stranger == office.get();
        // Captures `reason` by reference, so it checks the reason left by the call just made.
        auto refused = [&](bool succeeded) {
            if (refused_by_right) {
                EXPECT_FALSE(succeeded);
                EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
            }
        };
        TProgress_Notes_Cursor cursor;
        cursor.patient_id = patient_id;
        refused(cursor.count_notes(*stranger, reason));
        EXPECT_EQ(cursor.number_of_notes, 0);
        std::vector<TProgressNotes> notes;
        QStringList failures;
        refused(cursor.load_page(*stranger, notes, failures, reason));
        EXPECT_TRUE(notes.empty());

        TProgressNotes intruder;
        intruder.patient_id = patient_id;
        intruder.text_note = {QStringLiteral("not mine")};
        // For the other doctor the save fails with "Patient not found.", the same result as for a
        // patient that does not exist.
        EXPECT_FALSE(intruder.save(*stranger, ink::Ink(), false, {}, reason));
        if (refused_by_right)
            EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
        else
            EXPECT_TRUE(reason.endsWith(QStringLiteral("Patient not found."))) << text_of(reason);

        TVitals bp(vital_table_bp);
        bp.patient_id = patient_id;
        refused(bp.read_last(reason, *stranger));
        EXPECT_FALSE(bp.save(reason, false, false, patient_id, *stranger, {},
                             QStringLiteral("120/80"), ink::Ink()));
        if (refused_by_right)
            EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
        else
            EXPECT_TRUE(reason.endsWith(QStringLiteral("Patient not found."))) << text_of(reason);
    }
    // Nor may another doctor put handwriting on someone else's note.
    EXPECT_THROW(other_doctor->execute(sp_progress_notes_save_image_call(note.pn_id, "x")),
                 std::exception);
    EXPECT_EQ(count_of(notes_of_patient, patient_id), QStringLiteral("1"));
}

TEST_F(ProgressNotesDb, SharedPatientIsReadable) {
    TProgressNotes note;
    note.patient_id = patient_id;
    note.text_note = {QStringLiteral("shared")};
    QString reason;
    ASSERT_TRUE(note.save(*doctor, ink::Ink(), false, {}, reason)) << text_of(reason);
    // A sharing row for the second doctor makes the notes countable on that doctor's connection.
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_patient_sharing VALUES "
                                      "($1::integer, $2::integer)"),
                       {QString::number(patient_id),
                        QString::number(user_id_of(testing::test_environment().medical2.login))});
    auto other_doctor = connect_as(testing::test_environment().medical2);
    TProgress_Notes_Cursor cursor;
    cursor.patient_id = patient_id;
    ASSERT_TRUE(cursor.count_notes(*other_doctor, reason)) << text_of(reason);
    EXPECT_EQ(cursor.number_of_notes, 1);
}

TEST_F(ProgressNotesDb, VitalsLastValueAndHistory) {
    QString reason;
    TVitals bp(vital_table_bp);
    bp.patient_id = patient_id;
    // Before any save, `read_last` succeeds but yields the text "No information" and an invalid
    // time.
    ASSERT_TRUE(bp.read_last(reason, *doctor)) << text_of(reason);
    EXPECT_EQ(bp.str_value, QStringLiteral("No information"));
    EXPECT_FALSE(bp.a_date_time.isValid());

    // Saves 121/80 through 127/80 in order, so 127/80 is the latest. Each save passes "forged" as
    // the user, which the stored `user_in` must not take.
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(bp.save(reason, false, false, patient_id, *doctor, QStringLiteral("forged"),
                            QStringLiteral("12%1/80").arg(i), ink::Ink()))
            << text_of(reason);
    ASSERT_TRUE(bp.read_last(reason, *doctor)) << text_of(reason);
    EXPECT_EQ(bp.str_value, QStringLiteral("127/80"));
    EXPECT_TRUE(bp.a_date_time.isValid());
    EXPECT_NE(bp.user_in, QStringLiteral("forged")) << "values are signed by the login";

    result_set rows;
    // `last_five` returns five of the seven rows, newest first, so row 0 is 127/80; `all` returns
    // all seven.
    ASSERT_TRUE(load_vital_history(*doctor, vital_table_bp, patient_id, vital_history::last_five,
                                   rows, reason))
        << text_of(reason);
    EXPECT_EQ(rows.row_count(), 5);
    EXPECT_EQ(rows.value(0, QStringLiteral("str_value")).toString(), QStringLiteral("127/80"));
    ASSERT_TRUE(
        load_vital_history(*doctor, vital_table_bp, patient_id, vital_history::all, rows, reason))
        << text_of(reason);
    EXPECT_EQ(rows.row_count(), 7);

    // Other kinds keep their own values.
    TVitals other(vital_table_other_2);
    // A different vital table has none of the blood-pressure rows.
    other.patient_id = patient_id;
    ASSERT_TRUE(other.read_last(reason, *doctor)) << text_of(reason);
    EXPECT_EQ(other.str_value, QStringLiteral("No information"));
}

TEST_F(ProgressNotesDb, HandwrittenVitalAsInkOrPicture) {
    // Both storage modes are tested: `image_is_ink` reads back as the mode used. In either mode
    // the stored handwriting renders to a non-null picture and leaves `str_value` empty.
    for (const bool save_as_isf : {true, false}) {
        QString reason;
        TVitals weight(vital_table_weight, save_as_isf);
        ASSERT_TRUE(weight.save(reason, true, true, patient_id, *doctor, {}, {}, written_ink(5)))
            << text_of(reason);
        TVitals read(vital_table_weight, save_as_isf);
        read.patient_id = patient_id;
        ASSERT_TRUE(read.read_last(reason, *doctor)) << text_of(reason);
        EXPECT_TRUE(read.str_value.isEmpty());
        EXPECT_FALSE(read.image_value.isEmpty());
        EXPECT_EQ(read.image_is_ink, save_as_isf);
        QImage picture;
        ASSERT_TRUE(read.to_picture(reason, picture)) << text_of(reason);
        EXPECT_FALSE(picture.isNull());
    }
}

} // namespace
} // namespace quillchart::test
