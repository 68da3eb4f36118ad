/*
 * Database tests for the forms module that run its stored-procedure calls against a live test
 * database as an administrator, two doctors and an office login. The fixture adds a fresh patient
 * owned by the first doctor and a form design made by the administrator. Tests then file forms and
 * import documents through that patient and check results three ways: the procedure's str_result
 * text, the rows it returns, and raw counts or view reads over separate connections. Empty
 * str_result means success throughout. Each helper reports failure with EXPECT and returns 0, so a
 * test goes on to its own assertions.
 */
#include "../../patients/tests/patient_test_support.h"
#include "forms/form_calls_unit.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

using forms::document_kind;
using forms::form_status;

// Counts filed forms straight from the table, bypassing the procedures, so a test can see rows
// that the procedures would hide or fail to remove.
const QString filed_of_patient =
    QStringLiteral("SELECT count(*) FROM quillchart.table_forms_filed WHERE patient_id = $1");

// Builds a repeatable byte pattern from a seed, e.g. seed 7 gives 7, 38, 69 and so on. Different
// seeds make different payloads, so a column swapped for another shows up as a mismatch.
QByteArray bytes_of(int size, char seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 31);
    return bytes;
}

// Runs a raw statement with bound values as the given login, as a client reading a view.
result_set as_login(const testing::TestLogin& login, const QString& sql,
                    const std::vector<sql_value>& values = {}) {
    // Opens a new ODBC connection for each call, so the read runs under that login's own rights
    // and not the fixture's connections. It binds values to `?` placeholders.
    odbc_connection connection;
    connection.connect(testing::test_environment().dsn, login.login, login.password);
    return connection.execute(sql, values);
}

// Reads the str_result column of the first row; the tests treat an empty string as success and any
// other text as the refusal message.
QString str_result_of(gateway_connection& database, const procedure_call& call) {
    return database.execute(call).value(0, QStringLiteral("str_result")).toString();
}

class FormDocumentsDb : public ::testing::Test {
protected:
    // The patient is added by the doctor connection but assigned to the medical login's user id,
    // which is what lets the second doctor be treated as a stranger. The design's 3000-byte
    // picture with seed 7 is compared later with what filing returns.
    void SetUp() override {
        const auto& environment = testing::test_environment();
        admin = connect_as(environment.sysadmin);
        doctor = connect_as(environment.medical);
        other_doctor = connect_as(environment.medical2);
        office = connect_as(environment.office);
        patient_id = add_patient(*doctor, new_patient(QStringLiteral("Form") + unique_word(),
                                                      QStringLiteral("Pat") + unique_word(),
                                                      user_id_of(environment.medical.login)));
        design_id = new_design(QStringLiteral("Consent ") + unique_word(), form_status::form,
                               bytes_of(3000, 7));
    }

    // The reason text is printed only when the insert fails; on failure the id stays 0.
    int new_design(const QString& name, form_status status, const QByteArray& jpeg = {}) {
        int id = 0;
        QString reason;
        EXPECT_TRUE(forms::add_form_design(*admin, name, QStringLiteral("[general]\r\nh=11.00\r\n"),
                                           status, jpeg, id, reason))
            << text_of(reason);
        return id;
    }

    // Always sends "ZZ" as the signature; the filing test checks that the stored initials ignore
    // it.
    int file_form(const QByteArray& ink, const QString& fill = QStringLiteral("[g]\r\nsn=1\r\n")) {
        int id = 0;
        QString reason;
        EXPECT_TRUE(forms::add_form_to_patient_file(*doctor, patient_id, design_id,
                                                    QStringLiteral("ZZ"), fill, ink, id, reason))
            << text_of(reason);
        return id;
    }

    // Imports as the doctor unless another connection is given. The file name follows the format,
    // e.g. "PDF" gives "scan.pdf". The payload is always bytes_of(500, 3), which a later test
    // reads back.
    int import(int category, const QString& format, gateway_connection* by = nullptr) {
        int id = 0;
        QString reason;
        EXPECT_TRUE(forms::import_document(by ? *by : *doctor, patient_id, QString(), category,
                                           format, QDateTime(QDate(2024, 3, 1), QTime(9, 30)),
                                           QStringLiteral("scan.") + format.toLower(),
                                           bytes_of(500, 3), id, reason))
            << text_of(reason);
        return id;
    }

    // Asks for up to 50 rows from offset 0, where -1 for base or importance leaves that filter
    // off. The codes are sorted so the comparison does not depend on the server's row order.
    std::vector<int> categories_on_page(document_kind kind, int base, int importance) {
        const result_set rows = doctor->execute(
            forms::sp_document_select_page_call(patient_id, kind, base, importance, 50, 0));
        std::vector<int> codes;
        for (int row = 0; row < rows.row_count(); ++row)
            codes.push_back(rows.value(row, QStringLiteral("_category")).toInt());
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    QString count_of_patient() const {
        return server_value(filed_of_patient, {QString::number(patient_id)});
    }

    std::unique_ptr<gateway_connection> admin, doctor, other_doctor, office;
    int patient_id = 0;
    int design_id = 0;
};

// The name carries a quote, a semicolon and comment dashes, and it must come back unchanged. The
// 70000-byte picture checks that a large binary survives the round trip.
TEST_F(FormDocumentsDb, DesignReadsBackAndOnlyActiveOnesAreOffered) {
    const QString name = QStringLiteral("Referral O'Neil; DROP TABLE x --") + unique_word();
    const QString text = QStringLiteral("[general]\r\ncomments=no comments\r\nw=8.50\r\n");
    const QByteArray jpeg = bytes_of(70000, 1);
    int id = 0;
    QString reason;
    ASSERT_TRUE(forms::add_form_design(*admin, name, text, form_status::hand_out, jpeg, id, reason))
        << text_of(reason);

    const result_set loaded = doctor->execute(forms::sp_form_load_form_from_database_call(id));
    ASSERT_EQ(loaded.row_count(), 1);
    EXPECT_EQ(loaded.value(0, QStringLiteral("form_name")).toString(), name);
    EXPECT_EQ(loaded.value(0, QStringLiteral("form_text")).toString(), text);
    EXPECT_EQ(loaded.value(0, 4).toByteArray(), jpeg) << "the picture is the fifth column";

    // true asks for hand-out designs and false for the other list; a hand_out design must show
    // only in the first.
    auto offered = [&](bool hand_outs) {
        const result_set rows = doctor->execute(forms::sp_form_select_offered_list_call(hand_outs));
        QStringList names;
        for (int row = 0; row < rows.row_count(); ++row)
            names << rows.value(row, QStringLiteral("form_name")).toString();
        return names;
    };
    EXPECT_TRUE(offered(true).contains(name));
    EXPECT_FALSE(offered(false).contains(name));
    // The same design must also be visible through the raw hand-out view to a doctor's own login.
    const result_set view =
        as_login(testing::test_environment().medical,
                 QStringLiteral("select * from VIEW_form_select_hand_out_list where form_id = ?"),
                 {sql_value::integer(id)});
    EXPECT_EQ(view.row_count(), 1);

    // Status 102 is accepted and takes the design off the offered list, while 3 is refused. A
    // 101-character name is one over the stated limit.
    EXPECT_EQ(str_result_of(*admin, forms::sp_form_set_status_call(id, 102)), QString());
    EXPECT_FALSE(offered(true).contains(name));
    EXPECT_EQ(str_result_of(*admin, forms::sp_form_set_status_call(id, 3)),
              QStringLiteral("Invalid status."));
    EXPECT_EQ(str_result_of(*admin, forms::sp_form_set_name_call(id, QString(101, u'n'))),
              QStringLiteral("The form name may have at most 100 characters."));
}

// The doctor's refusal carries the insert message first and the permission text after it. The
// delete and status calls from non-admins surface as thrown exceptions, not as str_result text.
TEST_F(FormDocumentsDb, OnlyAdministratorsChangeDesigns) {
    int id = 0;
    QString reason;
    EXPECT_FALSE(forms::add_form_design(*doctor, QStringLiteral("Mine"), QString(),
                                        form_status::form, {}, id, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to insert the form in the database.")));
    EXPECT_THROW(doctor->execute(forms::sp_form_delete_form_call(design_id)), std::exception);
    EXPECT_THROW(office->execute(forms::sp_form_set_status_call(design_id, 2)), std::exception);
    // Even the administrator is refused a name made only of blanks.
    EXPECT_FALSE(forms::add_form_design(*admin, QStringLiteral("  "), QString(), form_status::form,
                                        {}, id, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("Please enter a form name."))) << text_of(reason);
}

// The fill text is stored and returned verbatim, including the blank line inside it.
TEST_F(FormDocumentsDb, FilingWritesOneRowWithItsPayloadAndTheCallersInitials) {
    const QByteArray ink = bytes_of(12000, 5);
    const QString fill =
        QStringLiteral("[g]\r\nsn=2\r\nfs_1=Smith\r\n\r\nir_x=0.00\r\nir_y=0.00\r\nir_w=3.10\r\n"
                       "ir_h=2.00");
    const int form_id = file_form(ink, fill);
    ASSERT_GT(form_id, 0);
    EXPECT_EQ(count_of_patient(), QStringLiteral("1"));

    // Columns 0 and 2 are read by position, as the design picture and the ink, because the test
    // checks binary payloads by their place in the row.
    const result_set info =
        doctor->execute(forms::sp_form_select_complex_information_call(form_id));
    ASSERT_EQ(info.row_count(), 1);
    EXPECT_EQ(info.value(0, 0).toByteArray(), bytes_of(3000, 7)) << "the design's picture";
    EXPECT_EQ(info.value(0, QStringLiteral("form_text")).toString(),
              QStringLiteral("[general]\r\nh=11.00\r\n"));
    EXPECT_EQ(info.value(0, 2).toByteArray(), ink);
    EXPECT_EQ(info.value(0, QStringLiteral("_text")).toString(), fill);
    EXPECT_EQ(info.value(0, QStringLiteral("_file_sign")).toString(), QStringLiteral("TD"))
        << "the signature is the writer's own, not the one sent";
    EXPECT_EQ(info.value(0, QStringLiteral("_category")).toInt(), 7);

    // Front-desk staff read the patient's documents too.
    EXPECT_EQ(office->execute(forms::sp_form_select_complex_information_call(form_id)).row_count(),
              1);
}

// Every refusal here must leave the patient's filed count at 0.
TEST_F(FormDocumentsDb, AFailedFilingWritesNothing) {
    QString reason;
    int id = 0;
    // The handwriting step fails after the row was written: the row goes too.
    const QByteArray too_big(16 * 1024 * 1024 + 1, 'x');
    EXPECT_FALSE(forms::add_form_to_patient_file(*doctor, patient_id, design_id, QString(),
                                                 QStringLiteral("[g]"), too_big, id, reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to insert the form information.\r\n")))
        << text_of(reason);
    // The connection must not be left inside an open transaction after the failed filing.
    EXPECT_FALSE(doctor->in_transaction());
    // A design that is not there, and a text over its limit.
    EXPECT_FALSE(forms::add_form_to_patient_file(*doctor, patient_id, 0, QString(), QString(),
                                                 bytes_of(10, 1), id, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("Form not found."))) << text_of(reason);
    EXPECT_FALSE(forms::add_form_to_patient_file(*doctor, patient_id, design_id, QString(11, u's'),
                                                 QString(), {}, id, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("The signature may have at most 10 characters.")))
        << text_of(reason);
    EXPECT_EQ(count_of_patient(), QStringLiteral("0"));

    // Office staff do not fill forms.
    EXPECT_FALSE(forms::add_form_to_patient_file(*office, patient_id, design_id, QString(),
                                                 QString(), {}, id, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
    EXPECT_EQ(count_of_patient(), QStringLiteral("0"));
}

// Each call is made once for a real document and once for id 0. Both must give the same empty or
// "Document not found." answer, so the second doctor cannot tell that the document exists.
TEST_F(FormDocumentsDb, AnotherDoctorsPatientsDocumentsAnswerAsMissing) {
    const int form_id = file_form(bytes_of(100, 2));
    const int doc_id = import(2, QStringLiteral("PDF"));
    const int missing = 0;
    for (const int id : {form_id, missing}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(
            other_doctor->execute(forms::sp_form_select_complex_information_call(id)).row_count(),
            0);
        EXPECT_EQ(str_result_of(*other_doctor, forms::sp_form_set_category_call(id, 107)),
                  QStringLiteral("Document not found."));
        EXPECT_EQ(str_result_of(*other_doctor, forms::sp_form_delete_genarated_form_call(id)),
                  QStringLiteral("Document not found."));
    }
    for (const int id : {doc_id, missing}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(other_doctor->execute(forms::sp_scanned_doc_select_detail_call(id)).row_count(),
                  0);
        EXPECT_EQ(str_result_of(*other_doctor,
                                forms::sp_scanned_doc_update_category_call(id, QString(), 102)),
                  QStringLiteral("Document not found."));
        EXPECT_EQ(str_result_of(*other_doctor, forms::sp_scanned_doc_delete_call(id)),
                  QStringLiteral("Document not found."));
    }
    // The paged list for the patient is empty for the other doctor even with every filter off.
    EXPECT_EQ(other_doctor
                  ->execute(forms::sp_document_select_page_call(
                      patient_id, document_kind::generated_forms, -1, -1, 50, 0))
                  .row_count(),
              0);
    // Read raw through the views, the patient has one form and one scan for the owning doctor and
    // none for the second.
    for (const char* view : {"VIEW_form_select_list", "VIEW_scanned_doc_select_list"}) {
        const QString sql =
            QStringLiteral("select * from %1 where patient_id = ?").arg(QLatin1String(view));
        EXPECT_EQ(
            as_login(testing::test_environment().medical2, sql, {sql_value::integer(patient_id)})
                .row_count(),
            0)
            << view;
        EXPECT_EQ(
            as_login(testing::test_environment().medical, sql, {sql_value::integer(patient_id)})
                .row_count(),
            1)
            << view;
    }
    int id = 0;
    QString reason;
    // Filing for someone else's patient is refused as if the patient did not exist.
    EXPECT_FALSE(forms::add_form_to_patient_file(*other_doctor, patient_id, design_id, QString(),
                                                 QString(), {}, id, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("Patient not found."))) << text_of(reason);
    // Nothing of the documents changed.
    EXPECT_EQ(count_of_patient(), QStringLiteral("1"));
    EXPECT_EQ(doctor->execute(forms::sp_scanned_doc_select_detail_call(doc_id)).value(0, 0),
              QVariant(bytes_of(500, 3)));
}

// Base 2 selects 2, 102 and 202, while importance 100 selects 102 and 120 but not 2, 3 or 202. The
// filters therefore compare the last two digits and the hundreds band separately.
TEST_F(FormDocumentsDb, CategoriesFilterAndChangeByTheirCodes) {
    for (const int code : {2, 102, 202, 3, 120})
        import(code, QStringLiteral("JPG"));
    EXPECT_EQ(categories_on_page(document_kind::imported, 2, -1), (std::vector<int>{2, 102, 202}));
    EXPECT_EQ(categories_on_page(document_kind::imported, -1, 100), (std::vector<int>{102, 120}));
    EXPECT_EQ(categories_on_page(document_kind::imported, -1, 200), (std::vector<int>{202}));

    const int jpeg = import(105, QStringLiteral("JPG"));
    const int pdf = import(5, QStringLiteral("PDF"));
    struct change {
        int doc_id;
        int category;
        QString result;
    };
    const QString unsigned_refusal =
        QStringLiteral("Only Scanned documents (JPG files) can be marked as Unsigned.");
    // Each row is a document, a requested category and the expected str_result. The PDF is refused
    // 40, 41, 300 and -1 but accepted 220, and the JPG accepts 140.
    for (const change& c :
         {change{jpeg, 140, QString()}, change{pdf, 40, unsigned_refusal},
          change{pdf, 41, QStringLiteral("Invalid Category.")},
          change{pdf, 300, QStringLiteral("Invalid Category.")},
          change{pdf, -1, QStringLiteral("Invalid Category.")}, change{pdf, 220, QString()}}) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(str_result_of(*doctor, forms::sp_scanned_doc_update_category_call(
                                             c.doc_id, QString(), c.category)),
                  c.result);
    }
    // Only the JPG is under base 40; the refused PDF did not move there.
    EXPECT_EQ(categories_on_page(document_kind::imported, 40, -1), (std::vector<int>{140}));
    int id = 0;
    QString reason;
    // Import is checked by the same rule as updates: an RTF cannot start out under base 40, even
    // for office staff.
    EXPECT_FALSE(forms::import_document(*office, patient_id, QString(), 40, QStringLiteral("RTF"),
                                        QDateTime::currentDateTime(), QString(), {}, id, reason));
    EXPECT_TRUE(reason.endsWith(unsigned_refusal)) << text_of(reason);

    // Flagging an alert form (240 would be Unsigned; forms keep their own base) and back.
    const int form_id = file_form({});
    // Forms accept 207 but refuse 199, so forms are checked by their own category rules and not
    // those of imported documents.
    EXPECT_EQ(str_result_of(*doctor, forms::sp_form_set_category_call(form_id, 207)), QString());
    EXPECT_EQ(categories_on_page(document_kind::generated_forms, -1, 200), (std::vector<int>{207}));
    EXPECT_EQ(str_result_of(*doctor, forms::sp_form_set_category_call(form_id, 199)),
              QStringLiteral("Invalid Category."));
}

// Deleting a design is refused while any filed form uses it. It succeeds once that form is
// deleted, and a second delete reports it as gone.
TEST_F(FormDocumentsDb, ADesignWithFiledFormsKeepsItsPaper) {
    const int form_id = file_form(bytes_of(64, 9));
    EXPECT_EQ(str_result_of(*admin, forms::sp_form_delete_form_call(design_id)),
              QStringLiteral("The form is filed in patients' documents; de-activate it instead."));
    EXPECT_EQ(str_result_of(*doctor, forms::sp_form_delete_genarated_form_call(form_id)),
              QString());
    EXPECT_EQ(count_of_patient(), QStringLiteral("0"));
    EXPECT_EQ(str_result_of(*admin, forms::sp_form_delete_form_call(design_id)), QString());
    EXPECT_EQ(doctor->execute(forms::sp_form_load_form_from_database_call(design_id)).row_count(),
              0);
    EXPECT_EQ(str_result_of(*admin, forms::sp_form_delete_form_call(design_id)),
              QStringLiteral("Form not found."));
}

} // namespace
} // namespace quillchart::test
