/*
 * Unit tests for the client's statement-building and text helpers, run without a server. They
 * cover literal rendering, the two forms of a procedure_call (a readable exec text with the values
 * inlined, and a SELECT with one placeholder per input plus typed bound values), the date and time
 * format tables, database-size arithmetic, how server error texts are classified and reworded,
 * TUser display helpers, the result_set and result_table_model pair, and ODBC connection-string
 * quoting. Each test compares the output of free functions or value objects with fixed strings, so
 * the tests share no state. The last test ties the client's accepted schema version to the newest
 * bundled migration.
 */
#include "common/datamodule_unit.h"
#include "common/gateway_unit.h"
#include "common/result_table_model_unit.h"
#include "common/user_unit.h"
#include "server/database_admin.h"

#include <gtest/gtest.h>

using namespace quillchart;

namespace {

// Turns a QString result into std::string so it can be compared with a plain char literal.
std::string text_of(const QString& text) {
    return text.toStdString();
}

} // namespace

TEST(GatewayLiterals, RenderAsReadableStatementTexts) {
    // The length 3 is given so that the leading zero byte is kept. Each byte becomes an upper-case
    // hex pair after "0x", and an empty array gives a bare "0x".
    EXPECT_EQ(to_hex_literal(QByteArray("\x00\x0a\xff", 3)), "0x000AFF");
    EXPECT_EQ(to_hex_literal({}), "0x");
    // Dates are written year/month/day with slashes and zero padding, so 2 March becomes "03/02".
    EXPECT_EQ(sql_date_literal(QDate(2007, 3, 2)), "'2007/03/02'");
    // The milliseconds follow the seconds after a colon and are padded to three digits, so 9 ms
    // becomes ":009".
    EXPECT_EQ(sql_date_time_literal(QDateTime(QDate(2007, 3, 2), QTime(13, 5, 7, 9))),
              "'2007/03/02 13:05:07:009'");
    EXPECT_EQ(sql_date_time_literal(QDateTime(QDate(1999, 12, 31), QTime(0, 0))),
              "'1999/12/31 00:00:00:000'");
    // Each single quote inside the text is doubled, so the input "''" becomes four quotes inside
    // the two enclosing quotes, six in all.
    EXPECT_EQ(sql_text_literal("O'Lee"), "'O''Lee'");
    EXPECT_EQ(sql_text_literal("''"), "''''''");
}

// Each case pairs the readable exec text with the bound form, which holds one "?" per input value.
// An optional date counts as two inputs, a 1/0 presence flag and the date or an empty string,
// which is why sp_vitals_list shows three placeholders. An output parameter appears only in the
// text form, as a declared variable passed with "out" and then selected, with the lines joined by
// CR LF.
TEST(ProcedureCall, StatementTextAndBoundForm) {
    // This text has quotes, a semicolon, a closing parenthesis and a comment marker. In the exec
    // text only its quotes are doubled, and in the bound form it never appears.
    const QString hostile = QStringLiteral("O'Lee: a;b'); drop table x; --");
    const struct {
        procedure_call call;
        const char* text;
        const char* bound;
    } cases[] = {
        {procedure_call("sp_patient_select_medicines").integer(12),
         "exec sp_patient_select_medicines 12", "SELECT * FROM sp_patient_select_medicines(?)"},
        {procedure_call("sp_drugs_search_by_name").text(hostile).integer(5),
         "exec sp_drugs_search_by_name 'O''Lee: a;b''); drop table x; --', 5",
         "SELECT * FROM sp_drugs_search_by_name(?, ?)"},
        {procedure_call("sp_vitals_list").integer(3).optional_date(QDate(2007, 3, 2)),
         "exec sp_vitals_list 3, 1, '2007/03/02'", "SELECT * FROM sp_vitals_list(?, ?, ?)"},
        {procedure_call("sp_vitals_list").integer(3).optional_date(std::nullopt),
         "exec sp_vitals_list 3, 0, ''", "SELECT * FROM sp_vitals_list(?, ?, ?)"},
        {procedure_call("sp_x").date_time(QDateTime(QDate(2007, 3, 2), QTime(13, 5, 7, 9))),
         "exec sp_x '2007/03/02 13:05:07:009'", "SELECT * FROM sp_x(?)"},
        {sp_user_set_self_information_image_call(QByteArray("\x0a\xff", 2)),
         "exec sp_user_set_self_information_image 0x0AFF",
         "SELECT * FROM sp_user_set_self_information_image(?)"},
        {procedure_call("sp_patient_check_if_exists_by_id")
             .integer(7)
             .output("@patient_found", sql_type::integer),
         "declare @patient_found int\r\nexec sp_patient_check_if_exists_by_id 7, @patient_found "
         "out\r\n"
         "select @patient_found",
         "SELECT * FROM sp_patient_check_if_exists_by_id(?)"},
        {sp_general_set_sql_format_call(), "EXEC sp_general_set_sql_format",
         "SELECT * FROM sp_general_set_sql_format()"},
        {sp_logs_save_call("", 1, "user logged in"), "exec sp_logs_save '', 1, 'user logged in'",
         "SELECT * FROM sp_logs_save(?, ?, ?)"},
        {sp_user_get_self_info_call(), "exec sp_user_get_self_info",
         "SELECT * FROM sp_user_get_self_info()"},
    };
    // SCOPED_TRACE labels any failure with the expected exec text, so you can tell which case
    // broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_of(c.call.statement_text()), c.text);
        EXPECT_EQ(text_of(c.call.bound_sql()), c.bound);
    }
}

// What reaches the server is the values themselves, typed, with nothing quoted.
TEST(ProcedureCall, BindsTypedValuesAndNamesTheProcedureForm) {
    // In the bound values this text must arrive exactly as given, with no doubled quote.
    const QString hostile = QStringLiteral("a'b; --");
    // in_group_one adds ";1" to the procedure's object name. Each argument also records the
    // parameter name it is given.
    const procedure_call call = procedure_call("sp_msg_send")
                                    .in_group_one()
                                    .integer(4, "@to_user")
                                    .text(hostile, "@subject")
                                    .date(QDate(), "@due")
                                    .output("@str_result", sql_type::text)
                                    .output("@msg_id", sql_type::integer);
    EXPECT_EQ(call.procedure_object_name(), "sp_msg_send;1");
    // There are five arguments but only three placeholders, because the two outputs are not bound.
    EXPECT_EQ(call.bound_sql(), "SELECT * FROM sp_msg_send(?, ?, ?)");
    const std::vector<sql_value> values = call.bound_values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].type(), sql_type::integer);
    EXPECT_EQ(values[1].value().toString(), hostile);
    // An invalid QDate is bound as a typed null date rather than as an empty text.
    EXPECT_EQ(values[2].type(), sql_type::date);
    EXPECT_TRUE(values[2].is_null());
    QStringList names;
    // arguments() keeps all five entries in the order they were added, outputs included.
    for (const call_argument& argument : call.arguments())
        names << argument.parameter_name;
    EXPECT_EQ(names, QStringList({"@to_user", "@subject", "@due", "@str_result", "@msg_id"}));
    // The sp_logs_save call is built in group one, while the self-information setter has no group
    // suffix.
    EXPECT_EQ(sp_logs_save_call("", 1, "x").procedure_object_name(), "sp_logs_save;1");
    EXPECT_EQ(sp_user_set_self_information_call(TUser()).procedure_object_name(),
              "sp_user_set_self_information");

    // Building a call refuses, by throwing gateway_error, a procedure name that carries
    // parentheses and a statement separator. It also refuses an output name without its leading
    // "@".
    EXPECT_THROW(procedure_call("sp_x(1); drop table y"), gateway_error);
    EXPECT_THROW(procedure_call("sp_x").output("str_result", sql_type::text), gateway_error);
}

// Patterns are chosen by a zero-based index into 18 date layouts and 4 time layouts. Any index
// outside those ranges gives an empty pattern instead of an error.
TEST(DataModule, FormatPatternsByIndex) {
    const char* dates[] = {"M/d/yyyy",   "M/d/yy",      "MM/dd/yyyy", "MM/dd/yy", "dd/MM/yyyy",
                           "dd/MM/yy",   "yyyy/MM/dd",  "yy/MM/dd",   "yyyy/M/d", "yy/M/d",
                           "yyyy-MM-dd", "yyyy-dd-MM",  "dd-MM-yyyy", "dd-MM-yy", "MM-dd-yyyy",
                           "MM-dd-yy",   "dd-MMM-yyyy", "dd-MMM-yy"};
    for (int index = 0; index < 18; ++index)
        EXPECT_EQ(text_of(date_format_pattern(index)), dates[index]) << index;
    const char* times[] = {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"};
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(text_of(time_format_pattern(index)), times[index]) << index;
    for (int outside : {-1, 18, 99})
        EXPECT_TRUE(date_format_pattern(outside).isEmpty()) << outside;
    EXPECT_TRUE(time_format_pattern(4).isEmpty());
}

// The percentage is taken against 2000 MB: 1700 / 2000 × 100 = 85, and 12.34 / 2000 × 100 = 0.617.
// Spaces around the number are ignored, and text that is not a number throws gateway_error.
TEST(DataModule, SizeCheckArithmetic) {
    EXPECT_FLOAT_EQ(database_space_percentage("1700.00 MB"), 85.0f);
    const auto warning = database_space_warning(database_space_percentage("1700.00 MB"));
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->startsWith(
        "The Quillchart database is a 85.00% of the maximun allowed size for MSDE.\r\n"
        "You must update your Database or Quillchart.\r\nPlease contact Quillchart. "))
        << text_of(*warning);

    // A database at exactly 80% gets no warning, while one at 85% does.
    EXPECT_FLOAT_EQ(database_space_percentage("1600.00 MB"), 80.0f);
    EXPECT_FALSE(database_space_warning(database_space_percentage("1600.00 MB")));
    EXPECT_NEAR(database_space_percentage("  12.34 MB "), 0.617f, 1e-5f);
    EXPECT_THROW(database_space_percentage("lots MB"), gateway_error);
}

// The refusal check looks for fragments such as "permission denied" or "command denied" and is
// case-sensitive, so "Permission Denied" with capitals does not count.
TEST(Gateway, PermissionRefusalAndLoginFailureTexts) {
    EXPECT_TRUE(is_permission_refusal(
        "Unable to x.\r\nReason: ERROR: permission denied for function sp_x"));
    EXPECT_TRUE(is_permission_refusal("EXECUTE command denied to user"));
    EXPECT_FALSE(is_permission_refusal("Permission Denied"));
    EXPECT_FALSE(is_permission_refusal("Patient not found."));

    // Texts as psqlODBC and the server word them.
    const struct {
        const char* sqlstate;
        const char* message;
        std::vector<const char*> fragments;
    } cases[] = {
        {"08001",
         "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication "
         "failed for user "
         "\"ann\"",
         {"Access denied", "Login fail", "password authentication failed for user \"ann\""}},
        {"28P01", "FATAL: invalid password", {"Access denied", "Login fail", "invalid password"}},
        {"08001",
         "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  no pg_hba.conf entry "
         "for host "
         "\"127.0.0.1\", user \"ann\", database \"quillchart\", no encryption",
         {"is not allowed to connect", "no pg_hba.conf entry"}},
        {"08001",
         "FATAL:  pg_hba.conf rejects connection for host \"127.0.0.1\"",
         {"is not allowed to connect"}},
    };
    // Each message is wrapped in an odbc_error with a single diagnostic record (native code 101).
    // Password failures, whether state 08001 with that wording or 28P01, gain "Access denied" and
    // "Login fail". pg_hba rejections gain "is not allowed to connect".
    for (const auto& c : cases) {
        const QString message = QString::fromUtf8(c.message);
        const QString text =
            login_failure_text(odbc_error(message, {{c.sqlstate, 101, message}}, false), "ann");
        for (const char* fragment : c.fragments)
            EXPECT_TRUE(text.contains(QString::fromUtf8(fragment)))
                << text_of(text) << " lacks " << fragment;
        // Whatever is added, the server's own message stays at the end of the text.
        EXPECT_TRUE(text.endsWith(message));
    }
    // A refused connection matches none of the known cases, so its text comes back unchanged.
    const QString refused =
        "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused";
    EXPECT_EQ(login_failure_text(odbc_error(refused, {{"08001", 101, refused}}, false), "ann"),
              refused);
}

// Initials take the upper-cased first letters of the first, middle and last names, in that order.
// The street line gets " APT " and the apartment when one is set, then CR LF, then city, state and
// postal code joined by ", " with empty parts skipped.
TEST(User, AddressTextAndInitials) {
    TUser user;
    user.first_name = "ann";
    user.last_name = "lee";
    EXPECT_EQ(user.initials(), "AL");
    user.middle_name = "b";
    EXPECT_EQ(user.initials(), "ABL");
    EXPECT_EQ(TUser().initials(), "");

    user.addr_street_number = "12 Main St";
    user.addr_city = "Springfield";
    user.addr_state = "IL";
    user.addr_postal_code = "62701";
    EXPECT_EQ(user.address_text(), "12 Main St\r\nSpringfield, IL, 62701");
    user.addr_apt = "4B";
    EXPECT_EQ(user.address_text(), "12 Main St APT 4B\r\nSpringfield, IL, 62701");
    user.addr_state.clear();
    EXPECT_EQ(user.address_text(), "12 Main St APT 4B\r\nSpringfield, 62701");
    EXPECT_EQ(TUser().address_text(), ""); // no stray ", ," for a user without an address
}

// A default TUser returns the stored ink unchanged. Only after save_as_isf is set to false does
// the payload go through isf_to_jpeg. An empty signature stays empty, since the hook would
// otherwise have added "jpeg of ".
TEST(User, SignaturePayloadIsConvertedOnlyWhenStoredAsPicture) {
    TUser user;
    user.signature = "isf";
    user.isf_to_jpeg = [](const QByteArray& isf) { return "jpeg of " + isf; };
    EXPECT_EQ(user.signature_payload(), "isf");
    user.save_as_isf = false;
    EXPECT_EQ(user.signature_payload(), "jpeg of isf");
    user.signature.clear();
    EXPECT_TRUE(user.signature_payload().isEmpty());
}

// Column lookup ignores case, and an unknown column throws std::out_of_range. The model takes its
// row and column counts and header spellings from the result. A null cell stays null, and an index
// past the last row yields an invalid QVariant.
TEST(ResultTableModel, ShowsTheFetchedResult) {
    result_set result({"user_id", "last_name"});
    result.append_row({1, "Lee"});
    result.append_row({2, QVariant()});
    EXPECT_EQ(result.column_index("LAST_NAME"), 1);
    EXPECT_EQ(result.value(0, "Last_Name").toString(), "Lee");
    EXPECT_THROW(result.value(0, "first_name"), std::out_of_range);

    result_table_model model;
    model.set_result(result);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "last_name");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Lee");
    EXPECT_TRUE(model.data(model.index(1, 1)).isNull());
    EXPECT_FALSE(model.data(model.index(5, 0)).isValid());
}

// A value is wrapped in braces when it holds ";", "}" or a leading space, and a "}" inside is
// doubled, so "x}y" becomes "{x}}y}".
TEST(OdbcConnectionString, BracesValuesThatWouldBreakIt) {
    EXPECT_EQ(odbc_connection_string_value("plain"), "plain");
    EXPECT_EQ(odbc_connection_string_value("a;b"), "{a;b}");
    EXPECT_EQ(odbc_connection_string_value("x}y"), "{x}}y}");
    EXPECT_EQ(odbc_connection_string_value(" pad"), "{ pad}");
}

// Every migration the build ships raises the version the client accepts.
TEST(Gateway, ClientKnowsTheNewestBundledSchema) {
    // Adding a migration without raising client_schema_version makes this test fail.
    EXPECT_EQ(client_schema_version, quillchart::server::bundled_migrations().last().version);
}
