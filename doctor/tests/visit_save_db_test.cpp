/*
 * Database checks of save_visit, which stores a visit's vitals and progress note together in one
 * transaction. The fixture builds a valid request for a fresh patient of the medical login. Each
 * failing case spoils a copy of that request and must leave no rows and no open transaction. A
 * patient of another doctor is refused with the same reason as a missing one.
 */
#include "doctor/visit_save_unit.h"
#include "doctor/vitals_unit.h"
#include "doctor_test_support.h"

#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// Counts notes, blood pressure rows and weight rows on the server in one query, returned as text
// such as "1 1 0".
QString stored_rows(int patient_id) {
    return server_value(
        QStringLiteral("SELECT (SELECT count(*) FROM quillchart.table_progress_notes "
                       "WHERE patient_id = $1::integer) || ' ' || "
                       "(SELECT count(*) FROM quillchart.table_patient_info_bp "
                       "WHERE patient_id = $1::integer) || ' ' || "
                       "(SELECT count(*) FROM quillchart.table_patient_info_weight "
                       "WHERE patient_id = $1::integer)"),
        {QString::number(patient_id)});
}

class VisitSaveDb : public ::testing::Test {
protected:
    // Blood pressure is typed text, weight is ink from written_ink(9), other_1 is left empty, and
    // the note has both text and ink.
    void SetUp() override {
        doctor = connect_as(testing::test_environment().medical);
        patient_id = patient_of(*doctor, testing::test_environment().medical.login);
        request.patient_id = patient_id;
        request.user_in = QStringLiteral("qc");
        request.vitals = {
            {vital_table_bp, vital_field_entry::content::text, QStringLiteral("120/80"), {}},
            {vital_table_weight, vital_field_entry::content::ink, {}, written_ink(9)},
            {vital_table_other_1, vital_field_entry::content::empty, {}, {}},
        };
        request.note.text_note = {QStringLiteral("Follow up in two weeks")};
        request.note_ink = written_ink(4);
    }

    std::unique_ptr<gateway_connection> doctor;
    int patient_id = 0;
    visit_save_request request;
};

TEST_F(VisitSaveDb, VitalsAndNoteAreStoredTogether) {
    QString reason;
    ASSERT_TRUE(save_visit(*doctor, request, reason)) << text_of(reason);
    EXPECT_EQ(stored_rows(patient_id), QStringLiteral("1 1 1"));
    // On success, save_visit writes the new note's id back into request.note.pn_id.
    EXPECT_GT(request.note.pn_id, 0);
    TVitals weight(vital_table_weight);
    weight.patient_id = patient_id;
    ASSERT_TRUE(weight.read_last(reason, *doctor)) << text_of(reason);
    // Weight was sent as ink, so the last stored value must come back flagged as ink.
    EXPECT_TRUE(weight.image_is_ink);
}

TEST_F(VisitSaveDb, AnyFailureStoresNothing) {
    struct failure_case {
        const char* name;
        std::function<void(visit_save_request&)> spoil;
        QString reason_start;
    };
    // An empty reason_start accepts any non-empty reason, since every string starts with an empty
    // one.
    const failure_case cases[] = {
        {"field of neither kind",
         [](visit_save_request& r) { r.vitals[2].holds = vital_field_entry::content::invalid; },
         QStringLiteral("Invalid type of data.")},
        {"handwritten vital too small to keep",
         [](visit_save_request& r) {
             // One stroke holding one packet is too little ink to keep.
             r.vitals[1].ink.strokes.resize(1);
             r.vitals[1].ink.strokes[0].packets.resize(1);
         },
         QString()},
        {"note ink too small to keep, after the vitals",
         [](visit_save_request& r) {
             // Note ink is stored after the vitals, so this case proves the vitals already written
             // are rolled back too.
             r.note_ink.strokes.resize(1);
             r.note_ink.strokes[0].packets.resize(1);
         },
         QStringLiteral("Unable to save the progress note.")},
        {"no such patient", [](visit_save_request& r) { r.patient_id = -1; },
         QStringLiteral("Patient not found.")},
        {"nothing to save",
         [](visit_save_request& r) {
             // Empty fields plus whitespace-only text and no ink count as nothing to save. Text
             // made only of spaces is treated as empty.
             for (auto& entry : r.vitals)
                 entry.holds = vital_field_entry::content::empty;
             r.note.text_note = {QStringLiteral("  ")};
             r.note_ink = {};
         },
         QStringLiteral("Please enter the Note informaion.")},
    };
    for (const failure_case& c : cases) {
        visit_save_request spoiled = request;
        c.spoil(spoiled);
        QString reason;
        EXPECT_FALSE(save_visit(*doctor, spoiled, reason)) << c.name;
        EXPECT_FALSE(reason.isEmpty()) << c.name;
        EXPECT_TRUE(reason.startsWith(c.reason_start)) << c.name << ": " << text_of(reason);
        // The transaction must be closed on every failure path, because the next case reuses the
        // same connection.
        EXPECT_FALSE(doctor->in_transaction()) << c.name;
        EXPECT_EQ(stored_rows(patient_id), QStringLiteral("0 0 0")) << c.name;
    }
}

TEST_F(VisitSaveDb, AnotherDoctorsPatientIsRefused) {
    auto other_doctor = connect_as(testing::test_environment().medical2);
    QString reason;
    EXPECT_FALSE(save_visit(*other_doctor, request, reason));
    // The other doctor gets the missing-patient text, so the patient's existence is not revealed.
    EXPECT_EQ(reason, QStringLiteral("Patient not found.")) << "hidden as a missing patient";
    EXPECT_EQ(stored_rows(patient_id), QStringLiteral("0 0 0"));
}

} // namespace
} // namespace quillchart::test
