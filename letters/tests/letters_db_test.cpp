/*
 * Database-level tests for three letter features: transcription of handwritten progress notes,
 * contacts, and letter templates. Each test connects as the shared doctor logins or as a
 * transcription login created once by typist_login. Notes are saved through note_for_transcription
 * and then handed back and forth through update_transcription, with the status going 0 to 1, back
 * to 0, then 1 and 2. Other tests check that a transcriber is refused the rest of the chart, how
 * contact categories are stored, renamed and deleted, and that a doctor's own template stays
 * hidden from another doctor.
 */
#include "../../patients/tests/patient_test_support.h"
#include "letters/contact_unit.h"
#include "letters/transcription_unit.h"

#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// A transcription login of these tests' own, made afresh once per program.
const testing::TestLogin& typist_login() {
    // The static lambda runs on first use only, so every test shares one login; the random
    // password suffix keeps each program run distinct.
    static const testing::TestLogin login = [] {
        const testing::TestLogin made{QStringLiteral("qc_typist"), QStringLiteral("Pw-") + unique_word(12)};
        auto database = superuser();
        // Clears any user row and role left under the same login by an earlier run, so that
        // add_user does not collide with them.
        database->query(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = $1"),
                        {made.login});
        database->execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(database->quote_identifier(made.login)));
        server::add_user(*database, {made.login, server::UserKind::transcription, QStringLiteral("Tara"),
                                     QStringLiteral("Typist"), made.password});
        return made;
    }();
    return login;
}

// A handwritten note marked for transcription, saved as the doctor's note form saves it.
int note_for_transcription(gateway_connection& doctor, int patient_id, const QByteArray& ink) {
    // The layout text here is what load_secretary_side later reads back as lines_space 0.4 and
    // lines_top 1.0; the note text comes back as text_note.
    const result_set saved = doctor.execute(
        std::move(procedure_call(QStringLiteral("sp_progress_notes_save"))
                      .integer(patient_id)
                      .text(QStringLiteral("chest clear"))
                      .text(QStringLiteral("[lines]\r\nlines_space=0.4\r\nlines_top=1"))
                      .integer(1)
                      .text(QString())
                      .output(QStringLiteral("@pn_id"), sql_type::integer)
                      .output(QStringLiteral("@str_result"), sql_type::text)));
    // pn_id is read from the output parameter in the first row of the save result.
    const int pn_id = saved.value(0, QStringLiteral("pn_id")).toInt();
    // The handwriting is stored by a separate call after the note exists, keyed by the new pn_id.
    doctor.execute(std::move(procedure_call(QStringLiteral("sp_progress_notes_save_image")).integer(pn_id).bytes(ink)));
    return pn_id;
}

// Collects the pn_id of each row in the transcriber's queue, in row order; the vector is empty
// when nothing waits.
std::vector<int> waiting_ids(gateway_connection& typist) {
    std::vector<int> ids;
    const result_set rows = typist.execute(sp_transcription_get_list_to_transcribe_call());
    for (int row = 0; row < rows.row_count(); ++row)
        ids.push_back(rows.value(row, QStringLiteral("pn_id")).toInt());
    return ids;
}

bool contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(transcription, cycles_between_doctor_and_transcriber) {
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    auto typist = connect_as(typist_login());
    const int patient = add_patient(*doctor, new_patient(QStringLiteral("Kowalska"), unique_word(8),
                                                         user_id_of(env.medical.login)));
    // Filling with i*31 truncated to char walks through all 256 byte values, zero included, so the
    // comparison below checks a binary round trip rather than text.
    QByteArray ink(50 * 1024, '\0');
    for (int i = 0; i < ink.size(); ++i)
        ink[i] = char(i * 31);
    const int pn_id = note_for_transcription(*doctor, patient, ink);

    // The transcriber sees the note waiting, with its handwriting and nothing of the patient.
    ASSERT_TRUE(contains(waiting_ids(*typist), pn_id));
    TTranscription waiting;
    QString reason;
    // The reason is streamed into the failure message so a refused load shows the server's text.
    ASSERT_TRUE(waiting.load_secretary_side(*typist, pn_id, reason)) << text_of(reason);
    EXPECT_EQ(waiting.status, 0);
    EXPECT_EQ(waiting.image_note, ink);
    EXPECT_EQ(waiting.text_note, QStringLiteral("chest clear"));
    EXPECT_DOUBLE_EQ(waiting.lines_space, 0.4);
    EXPECT_DOUBLE_EQ(waiting.lines_top, 1.0);
    EXPECT_EQ(waiting.doctor_id, user_id_of(env.medical.login));

    // Sent to the doctor: it leaves the queue and waits for approval.
    const QString typed = QStringLiteral("{\\rtf1 Chest clear, no cr\\u233?pitations.}");
    // Status 1 hands the note to the doctor; from then on the transcriber can neither load it nor
    // update it.
    ASSERT_TRUE(update_transcription(*typist, pn_id, typed, 1, reason)) << text_of(reason);
    EXPECT_FALSE(contains(waiting_ids(*typist), pn_id));
    EXPECT_FALSE(waiting.load_secretary_side(*typist, pn_id, reason));
    EXPECT_EQ(reason, transcription_not_found);
    EXPECT_FALSE(update_transcription(*typist, pn_id, QStringLiteral("changed later"), 1, reason));
    // update_transcription prefixes the server's reason with this message and CRLF, while a failed
    // load returns the bare reason.
    EXPECT_EQ(reason, QStringLiteral("Unable to save the information.\r\nReason: ") + transcription_not_found);

    const result_set to_approve = doctor->execute(sp_transcription_to_be_aproved_call());
    bool listed = false;
    // A row must match both the pn_id and the patient's last name, so the doctor's list, unlike
    // the transcriber's, carries patient data.
    for (int row = 0; row < to_approve.row_count(); ++row)
        listed = listed || (to_approve.value(row, QStringLiteral("pn_id")).toInt() == pn_id &&
                            to_approve.value(row, QStringLiteral("last_name")).toString() ==
                                QStringLiteral("Kowalska"));
    EXPECT_TRUE(listed);
    TTranscription seen;
    ASSERT_TRUE(seen.load_doctor_side(*doctor, pn_id, reason)) << text_of(reason);
    EXPECT_EQ(seen.status, 1);
    EXPECT_EQ(seen.text, typed);

    // Sent back: waiting again for the transcriber, with the text kept.
    ASSERT_TRUE(update_transcription(*doctor, pn_id, seen.text, 0, reason)) << text_of(reason);
    EXPECT_TRUE(contains(waiting_ids(*typist), pn_id));
    ASSERT_TRUE(waiting.load_secretary_side(*typist, pn_id, reason));
    EXPECT_EQ(waiting.text, typed);
    ASSERT_TRUE(update_transcription(*typist, pn_id, typed, 1, reason)) << text_of(reason);

    // Approved with the doctor's current text; a negative status keeps the status.
    const QString approved_text = typed + QStringLiteral(" ");
    ASSERT_TRUE(update_transcription(*doctor, pn_id, approved_text, 2, reason)) << text_of(reason);
    // Status -1 saves the text again without changing the status, so the load below still reports
    // 2.
    ASSERT_TRUE(update_transcription(*doctor, pn_id, approved_text, -1, reason)) << text_of(reason);
    ASSERT_TRUE(seen.load_doctor_side(*doctor, pn_id, reason));
    EXPECT_EQ(seen.status, 2);
    EXPECT_EQ(seen.text, approved_text);
    // The column is read directly rather than through the procedures, confirming the approved text
    // is what the table holds.
    EXPECT_EQ(server_value(QStringLiteral("SELECT text_transcription FROM quillchart.table_progress_notes "
                                          "WHERE pn_id = $1::integer"),
                           {QString::number(pn_id)}),
              approved_text);
    EXPECT_EQ(transcription_status_text(seen.status), QStringLiteral("Approved"));

    // A doctor who does not see the patient finds no transcription.
    auto other = connect_as(env.medical2);
    // The note exists, but this doctor gets the same not-found reason as for a missing note, and
    // the update fails too.
    EXPECT_FALSE(seen.load_doctor_side(*other, pn_id, reason));
    EXPECT_EQ(reason, transcription_not_found);
    EXPECT_FALSE(update_transcription(*other, pn_id, QStringLiteral("x"), 2, reason));
}

TEST(transcription, a_transcriber_reaches_nothing_else_of_the_chart) {
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    auto typist = connect_as(typist_login());
    const int patient = add_patient(*doctor, new_patient(QStringLiteral("Hidden"), unique_word(8),
                                                         user_id_of(env.medical.login)));
    const int pn_id = note_for_transcription(*doctor, patient, QByteArray("ink"));
    QString reason;
    // The note is first sent to the doctor, so it no longer waits when the later checks run.
    ASSERT_TRUE(update_transcription(*typist, pn_id, QStringLiteral("typed"), 1, reason));

    // Procedures of the chart: refused by the server's rights.
    const std::vector<procedure_call> refused = {
        std::move(procedure_call(QStringLiteral("sp_progress_notes_select_by_patient")).integer(patient).integer(10).integer(0)),
        std::move(procedure_call(QStringLiteral("sp_transcription_get_detail_doctor_side")).integer(pn_id)),
        sp_transcription_to_be_aproved_call(),
        sp_contacts_select_e_mail_list_call(),
        std::move(procedure_call(QStringLiteral("sp_progress_notes_save_image")).integer(pn_id).bytes("x")),
    };
    // Each call must throw; ADD_FAILURE is reached only when execute returns, and the caught text
    // must read as a permission refusal.
    for (const procedure_call& call : refused) {
        try {
            typist->execute(call);
            ADD_FAILURE() << "allowed: " << text_of(call.statement_text());
        } catch (const std::exception& error) {
            EXPECT_TRUE(is_permission_refusal(exception_text(error))) << exception_text(error).toStdString();
        }
    }
    // Straight SQL on the tables, through the same data source: refused as well.
    odbc_connection raw;
    // The raw ODBC connection uses the same data source and the transcriber's credentials,
    // bypassing the gateway's procedures.
    raw.connect(env.dsn, typist_login().login, typist_login().password);
    for (const char* sql : {"SELECT * FROM quillchart.table_progress_notes",
                            "SELECT * FROM quillchart.table_patients",
                            "SELECT * FROM quillchart.table_patient_info_notes_transcription",
                            "UPDATE quillchart.table_patient_info_notes_transcription SET status = 2"}) {
        try {
            raw.execute(QString::fromLatin1(sql));
            ADD_FAILURE() << "allowed: " << sql;
        } catch (const std::exception& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("permission denied")))
                << sql << ": " << error.what();
        }
    }
    // The transcriber may not approve, nor change a note that no longer waits.
    EXPECT_FALSE(update_transcription(*typist, pn_id, QStringLiteral("again"), 0, reason));
    EXPECT_EQ(reason, QStringLiteral("Unable to save the information.\r\nReason: ") + transcription_not_found);
    // The doctor returns the note so it waits again; the transcriber's attempt at status 2 then
    // fails on rights, not on state.
    ASSERT_TRUE(update_transcription(*doctor, pn_id, QStringLiteral("typed"), 0, reason));
    EXPECT_FALSE(update_transcription(*typist, pn_id, QStringLiteral("self-approved"), 2, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
}

TEST(contacts, categories_rename_and_delete) {
    auto doctor = connect_as(testing::test_environment().medical);
    const QString name = QStringLiteral("Lab ") + unique_word(6);
    TContact contact;
    contact.name = name;
    contact.address = {QStringLiteral("12 Main St"), QStringLiteral("Springfield")};
    contact.e_mail = QStringLiteral("lab@consult.example");
    // The phone is a blank input mask, and the loaded phone is checked to be an empty string.
    contact.phone = QStringLiteral("(   )   -     ext      ");
    // Stored as "AL", as the check after load_details shows, so the letters are not kept in the
    // order given.
    contact.category = QStringLiteral("LA");
    QString reason;
    ASSERT_TRUE(contact.add(*doctor, reason)) << text_of(reason);
    // Adding the same name twice is refused with the exact reason below.
    EXPECT_FALSE(contact.add(*doctor, reason));
    EXPECT_EQ(reason, QStringLiteral("Unable to insert the contact.\r\nReason: A contact of this name exists already."));

    TContact loaded;
    loaded.name = name;
    ASSERT_TRUE(loaded.load_details(*doctor, reason)) << text_of(reason);
    EXPECT_EQ(loaded.category, QStringLiteral("AL"));
    EXPECT_EQ(loaded.phone, QString());
    EXPECT_EQ(loaded.address, contact.address);
    EXPECT_EQ(loaded.details.first(), QStringLiteral("Name: ") + name);

    // Listed under pharmacy, not under physiotherapist.
    auto listed = [&](const QString& letters) {
        // Reports whether the contact's current name appears among the rows for the given category
        // letters.
        const result_set rows = doctor->execute(sp_contacts_select_list_call(letters));
        for (int row = 0; row < rows.row_count(); ++row)
            if (rows.value(row, QStringLiteral("c_name")).toString() == loaded.name)
                return true;
        return false;
    };
    EXPECT_TRUE(listed(QStringLiteral("A")));
    EXPECT_FALSE(listed(QStringLiteral("Y")));
    // An empty filter does not list this contact.
    EXPECT_FALSE(listed(QString()));

    // update finds the contact by name_old and stores the new name, after which the old name loads
    // nothing.
    loaded.name_old = name;
    loaded.name = name + QStringLiteral(" Labs");
    ASSERT_TRUE(loaded.update(*doctor, reason)) << text_of(reason);
    // The renamed contact, stored as AL, appears under a filter of several letters that includes A
    // and L.
    EXPECT_TRUE(listed(QStringLiteral("CAYLG")));
    TContact gone;
    gone.name = name;
    EXPECT_FALSE(gone.load_details(*doctor, reason));
    EXPECT_EQ(reason, QStringLiteral("Contact details not found."));

    contact.name = QStringLiteral("Bad ") + unique_word(6);
    // An address holding a line break and a further header line is refused by add.
    contact.e_mail = QStringLiteral("a@b.example>\r\nBcc: x@y.example");
    EXPECT_FALSE(contact.add(*doctor, reason));
    // After remove, the contact is missing even from the broad filter.
    ASSERT_TRUE(loaded.remove(*doctor, reason)) << text_of(reason);
    EXPECT_FALSE(listed(QStringLiteral("CAYLG")));
}

TEST(templates, own_templates_stay_with_their_owner) {
    const auto& env = testing::test_environment();
    auto doctor = connect_as(env.medical);
    auto other = connect_as(env.medical2);
    const QString name = QStringLiteral("Referral ") + unique_word(6);
    // The smallest category id is read as superuser, so at least one template category must exist.
    const int category = superuser()
                             ->query(QStringLiteral("SELECT min(category_id) FROM quillchart.table_template_categories"))
                             .first()
                             .value(0)
                             .toInt();
    const result_set added = doctor->execute(
        std::move(procedure_call(QStringLiteral("sp_template_add_template"))
                      .integer(category)
                      .integer(0)
                      .text(name)
                      .text(QStringLiteral("Dear colleague,\nThank you for seeing"))
                      .output(QStringLiteral("@str_result"), sql_type::text)));
    // An empty str_result marks a successful add.
    ASSERT_EQ(added.value(0, QStringLiteral("str_result")).toString(), QString());
    // Returns the template_id of the row carrying this test's name, or 0 when the list for these
    // flags does not hold it.
    auto list = [&](gateway_connection& connection, int system_flag, int own_flag) {
        const result_set rows = connection.execute(std::move(
            procedure_call(QStringLiteral("sp_template_select_by_category")).integer(0).integer(system_flag).integer(own_flag)));
        for (int row = 0; row < rows.row_count(); ++row)
            if (rows.value(row, QStringLiteral("template_name")).toString() == name)
                return rows.value(row, QStringLiteral("template_id")).toInt();
        return 0;
    };
    // With own_flag 1 the owner finds the template; with own_flag 0 they do not, and the other
    // doctor does not find it even with both flags set.
    const int id = list(*doctor, 0, 1);
    ASSERT_NE(id, 0);
    EXPECT_EQ(list(*doctor, 0, 0), 0);
    EXPECT_EQ(list(*other, 1, 1), 0);
    const result_set detail = doctor->execute(std::move(procedure_call(QStringLiteral("sp_template_select_detail")).integer(id)));
    EXPECT_EQ(detail.value(0, QStringLiteral("template_text")).toString(), QStringLiteral("Dear colleague,\nThank you for seeing"));
    // The other doctor gets no detail rows for a template they do not own.
    const result_set foreign = other->execute(std::move(procedure_call(QStringLiteral("sp_template_select_detail")).integer(id)));
    EXPECT_TRUE(foreign.empty());
    // Even when passing the owner's user id, the other doctor's delete reports not found, and the
    // owner's list still holds the template.
    const result_set deleted = other->execute(std::move(procedure_call(QStringLiteral("sp_template_delete_template"))
                                                            .integer(user_id_of(env.medical.login))
                                                            .integer(id)
                                                            .output(QStringLiteral("@str_result"), sql_type::text)));
    EXPECT_EQ(deleted.value(0, QStringLiteral("str_result")).toString(), QStringLiteral("The template was not found."));
    EXPECT_NE(list(*doctor, 0, 1), 0);
}

} // namespace
} // namespace quillchart::test
