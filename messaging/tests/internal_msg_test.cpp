/*
 * Unit tests for the messaging helpers: reply subjects, recipient name lookup, clearing a message,
 * how handwriting bytes enter a procedure call, and the inbox check period. Each test calls the
 * functions or message type directly and compares with fixed expected values.
 */
#include "messaging/check_inbox_unit.h"
#include "messaging/internal_msg_unit.h"

#include <gtest/gtest.h>

namespace quillchart {
namespace {

// A prefix is kept as is when it is exactly uppercase "RE:", with or without the space; other
// casings get a second prefix, and an empty subject becomes the bare prefix.
TEST(InternalMsg, ReplySubjectAddsThePrefixUnlessItIsExactlyThere) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Lab"), QStringLiteral("RE: Lab")},
        {QStringLiteral("RE: Lab"), QStringLiteral("RE: Lab")},
        {QStringLiteral("RE:Lab"), QStringLiteral("RE:Lab")},
        {QStringLiteral("Re: Lab"), QStringLiteral("RE: Re: Lab")},
        {QStringLiteral("re: Lab"), QStringLiteral("RE: re: Lab")},
        {QString(), QStringLiteral("RE: ")},
    };
    for (const auto& [subject, expected] : cases)
        EXPECT_EQ(reply_subject(subject).toStdString(), expected.toStdString());
}

TEST(InternalMsg, RecipientNamesFallBackToTheLogin) {
    EXPECT_EQ(recipient_display_name(QStringLiteral("Smith"), QStringLiteral("Ann"),
                                     QStringLiteral("asmith")),
              QStringLiteral("Smith Ann"));
    // A surname of only a space with no given name falls back to the login.
    EXPECT_EQ(recipient_display_name(QStringLiteral(" "), QString(), QStringLiteral("asmith")),
              QStringLiteral("asmith"));

    recipient_list list{{QStringLiteral("7"), QStringLiteral("9")},
                        {QStringLiteral("Smith Ann"), QStringLiteral("Lee Bo")}};
    // Names and ids match by position, so "Lee Bo" at index 1 gives id 9.
    EXPECT_EQ(list.user_id_at(list.index_of_name(QStringLiteral("Lee Bo"))), 9);
    EXPECT_EQ(list.index_of_name(QStringLiteral("Nobody")), -1);
    // Out-of-range positions, below zero or at the list's size, give id 0 rather than failing.
    EXPECT_EQ(list.user_id_at(-1), 0);
    EXPECT_EQ(list.user_id_at(2), 0);
}

TEST(InternalMsg, ClearMessageEmptiesEveryField) {
    TInternal_Msg message;
    message.msg_id = 4;
    message.user_id = 5;
    message.msg_subject = QStringLiteral("s");
    message.ink = msg_body::isf;
    message.msg_image = QByteArray("ink");
    message.msg_date_time = QDateTime::currentDateTime();
    message.msg_priority = msg_priority_high;
    message.msg_status = msg_state::alerted;
    message.clear_message();
    EXPECT_EQ(message.msg_id, 0);
    EXPECT_EQ(message.user_id, 0);
    EXPECT_TRUE(message.msg_subject.isEmpty());
    EXPECT_EQ(message.ink, msg_body::cleared);
    EXPECT_TRUE(message.msg_image.isEmpty());
    EXPECT_FALSE(message.msg_date_time.isValid());
    EXPECT_EQ(message.msg_priority, msg_priority_normal);
    EXPECT_EQ(message.msg_status, 0);
}

// The payload appears as a hex literal in the statement text and also as the second bound value,
// of type bytes, equal to the payload including its zero byte.
TEST(InternalMsg, HandwritingTravelsAsBoundBytes) {
    const QByteArray payload("\x00\x27\xFF", 3);
    const procedure_call call = sp_msg_send_ink_call(12, payload);
    EXPECT_EQ(call.statement_text(), QStringLiteral("exec sp_msg_send_ink 12, 0x0027FF"));
    ASSERT_EQ(call.bound_values().size(), 2u);
    EXPECT_EQ(call.bound_values()[1].type(), sql_type::bytes);
    EXPECT_EQ(call.bound_values()[1].value().toByteArray(), payload);
}

// Values from 1 to 60 pass through; zero, negatives and anything above 60 become 5.
TEST(InternalMsg, CheckPeriodKeepsOneToSixtySeconds) {
    for (const auto& [given, expected] : std::initializer_list<std::pair<int, int>>{
             {0, 5}, {1, 1}, {5, 5}, {60, 60}, {61, 5}, {-3, 5}})
        EXPECT_EQ(inbox_check_period(given), expected) << given;
}

} // namespace
} // namespace quillchart
