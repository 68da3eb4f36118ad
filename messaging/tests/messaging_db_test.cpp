/*
 * Checks, against the test server, the message stored procedures and the background inbox-check
 * thread. The MessagingDb fixture empties the message table and opens two sessions: the doctor,
 * who sends, and the office login, which receives. Its tests send through TInternal_Msg and read
 * back through TInbox and load_message, asserting that the server sets the sender and status
 * itself, hides other users' messages, refuses bad input without leaving rows behind, and alerts
 * on each high-priority message once. InboxThreadDb adds a TCheck_Inbox logged in as the
 * recipient. Its check_done outcomes arrive queued on the main thread and are gathered in a
 * vector, which the tests time and count.
 */
#include "messaging/check_inbox_unit.h"
#include "messaging_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

namespace quillchart::test {
namespace {

// The doctor writes, the office user receives, the second doctor is a third party with an
// inbox of their own, and the administrator has no inbox at all.
class MessagingDb : public ::testing::Test {
protected:
    // Messages are deleted before connecting, so every count in a test starts at zero. connect_as
    // gives the sender and the recipient separate sessions.
    void SetUp() override {
        superuser()->execute(QStringLiteral("DELETE FROM quillchart.table_internal_msg"));
        sender = connect_as(testing::test_environment().medical);
        recipient = connect_as(message_office_login());
        sender_id = user_id_of(testing::test_environment().medical.login);
        recipient_id = user_id_of(message_office_login().login);
    }

    std::unique_ptr<gateway_connection> sender;
    std::unique_ptr<gateway_connection> recipient;
    // User ids read from the server for the two logins; the tests compare what the server stores
    // against these.
    int sender_id = 0;
    int recipient_id = 0;
};

// Shows that the server ignores the sender name, sender id and status the client sends and fills
// them in from the calling login.
TEST_F(MessagingDb, SentMessageReachesOnlyItsRecipientSignedByTheSendersLogin) {
    TInternal_Msg message;
    message.user_id = recipient_id;
    message.name_sender = QStringLiteral("Somebody Else"); // what a client may claim
    message.user_id_sender = 999999;
    message.msg_subject = QStringLiteral("Lab results: O'Brien");
    message.msg_text = QStringLiteral("Call back; it's 50% done");
    message.msg_priority = msg_priority_high;
    message.msg_status = msg_state::viewed; // a new message is new whatever is sent
    message.ink = msg_body::text;
    QString reason;
    // On success, send_message fills in msg_id with the server's new id.
    ASSERT_TRUE(message.send_message(*sender, reason)) << text_of(reason);
    ASSERT_GT(message.msg_id, 0);

    TInbox inbox;
    result_set list;
    ASSERT_TRUE(inbox.load_list(*recipient, list, reason)) << text_of(reason);
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_EQ(list.value(0, QStringLiteral("msg_id")).toInt(), message.msg_id);

    TInternal_Msg read;
    ASSERT_TRUE(read.load_message(*recipient, message.msg_id, reason)) << text_of(reason);
    EXPECT_EQ(read.user_id_sender, sender_id);
    // The name comes from the sending login's user record, not from the "Somebody Else" that was
    // sent.
    EXPECT_EQ(read.name_sender, QStringLiteral("Doctor Test"));
    EXPECT_EQ(read.msg_subject, message.msg_subject);
    EXPECT_EQ(read.msg_text, message.msg_text);
    EXPECT_EQ(read.msg_status, msg_state::is_new);
    EXPECT_EQ(read.msg_priority, msg_priority_high);
    EXPECT_TRUE(read.msg_date_time.isValid());

    // The sender's own inbox does not hold it.
    ASSERT_TRUE(inbox.load_list(*sender, list, reason)) << text_of(reason);
    EXPECT_EQ(list.row_count(), 0);

    // Marking the message viewed and then deleting it both work for the recipient; the count of 0
    // shows the row is gone.
    ASSERT_TRUE(read.set_as_viewed(*recipient, reason)) << text_of(reason);
    ASSERT_TRUE(read.load_message(*recipient, message.msg_id, reason)) << text_of(reason);
    EXPECT_EQ(read.msg_status, msg_state::viewed);
    ASSERT_TRUE(read.delete_message(*recipient, reason)) << text_of(reason);
    EXPECT_EQ(message_count(recipient_id), QStringLiteral("0"));
}

// A third party gets the same refusal reason for a real message of someone else's as for an id
// that does not exist, and never a permission refusal, so the reply reveals nothing about whether
// the message exists.
TEST_F(MessagingDb, AnotherUsersMessageAnswersExactlyAsAMissingOne) {
    const int id = send_text(*sender, recipient_id, QStringLiteral("Private"));
    auto third = connect_as(testing::test_environment().medical2);
    // 100000 above a freshly made id is taken to be absent from a table emptied in SetUp.
    const int missing_id = id + 100000;

    // Each action takes a connection, a message id and the reason to fill, and returns whether the
    // server accepted the call.
    struct action {
        const char* name;
        std::function<bool(gateway_connection&, int, QString&)> run;
    };
    const action actions[] = {
        {"read",
         [](gateway_connection& c, int msg, QString& r) {
             TInternal_Msg m;
             return m.load_message(c, msg, r);
         }},
        {"delete",
         [](gateway_connection& c, int msg, QString& r) {
             TInternal_Msg m;
             m.msg_id = msg;
             return m.delete_message(c, r);
         }},
        {"mark viewed",
         [](gateway_connection& c, int msg, QString& r) {
             TInternal_Msg m;
             m.msg_id = msg;
             return m.set_as_viewed(c, r);
         }},
        {"mark alerted",
         [](gateway_connection& c, int msg, QString& r) {
             TInternal_Msg m;
             m.msg_id = msg;
             return m.set_message_status(c, msg_state::alerted, r);
         }},
        {"attach handwriting",
         [](gateway_connection& c, int msg, QString& r) {
             // The handwriting attach call is sent raw, the same way a client could send it.
             return c.execute_query(sp_msg_send_ink_call(msg, awkward_payload(16)),
                                    QStringLiteral("x: "), r);
         }},
    };
    for (const action& a : actions) {
        QString hidden_reason, missing_reason;
        EXPECT_FALSE(a.run(*third, id, hidden_reason)) << a.name;
        EXPECT_FALSE(a.run(*third, missing_id, missing_reason)) << a.name;
        EXPECT_EQ(hidden_reason, missing_reason) << a.name;
        EXPECT_FALSE(is_permission_refusal(hidden_reason)) << a.name;
    }
    // Neither the sender: a message belongs to its recipient.
    QString reason;
    TInternal_Msg by_sender;
    // The sender is refused as well, with the plain "message not found" reason.
    EXPECT_FALSE(by_sender.load_message(*sender, id, reason));
    EXPECT_EQ(reason, QStringLiteral("message not found"));

    // The third party's checks see nothing of it.
    const result_set check = third->execute(sp_msg_check_inbox_call({}));
    EXPECT_EQ(check.value(0, QStringLiteral("has_new_msg")).toInt(), 0);

    TInternal_Msg read;
    ASSERT_TRUE(read.load_message(*recipient, id, reason)) << text_of(reason);
    // The status is still new, so none of the refused status calls changed the row.
    EXPECT_EQ(read.msg_status, msg_state::is_new) << "untouched by the refused calls";
}

// Every messaging procedure, sending included, must fail with a permission refusal for the
// administrator login.
TEST_F(MessagingDb, TheAdministratorIsRefusedEveryMessageCall) {
    const int id = send_text(*sender, recipient_id, QStringLiteral("Not for admins"));
    auto admin = connect_as(testing::test_environment().sysadmin);
    const std::vector<procedure_call> calls = {
        sp_msg_get_inbox_list_call(),
        sp_msg_get_detail_call(id),
        sp_msg_delete_call(id),
        sp_msg_set_as_viewed_call(id),
        sp_msg_update_status_call(id, msg_state::viewed),
        sp_msg_check_for_new_msg_call(),
        sp_msg_check_for_new_high_msg_call({}),
        sp_msg_check_inbox_call({}),
        sp_user_select_user_to_send_msg_call(),
        sp_msg_send_call([&] {
            TInternal_Msg m;
            m.user_id = recipient_id;
            m.ink = msg_body::text;
            return m;
        }()),
    };
    for (const procedure_call& call : calls) {
        QString reason;
        EXPECT_FALSE(admin->execute_query(call, QStringLiteral("x: "), reason))
            << text_of(call.procedure_name());
        EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
    }
    EXPECT_EQ(message_count(recipient_id), QStringLiteral("1"));
}

// Both handwriting kinds store 200000 bytes that include a zero, a quote and a backslash, and get
// them back byte for byte. The typed text is not kept.
TEST_F(MessagingDb, HandwritingRoundTripsAsBytesAndIsStoredWithItsMessageOrNotAtAll) {
    for (const int kind : {msg_body::isf, msg_body::jpeg}) {
        TInternal_Msg message;
        message.user_id = recipient_id;
        message.msg_subject = QStringLiteral("Ink");
        message.msg_text = QStringLiteral("not kept for handwriting");
        message.ink = kind;
        message.msg_image = awkward_payload(200000);
        QString reason;
        ASSERT_TRUE(message.send_message(*sender, reason)) << text_of(reason);
        TInternal_Msg read;
        ASSERT_TRUE(read.load_message(*recipient, message.msg_id, reason)) << text_of(reason);
        EXPECT_EQ(read.ink, kind);
        EXPECT_EQ(read.msg_image, message.msg_image);
        EXPECT_TRUE(read.msg_text.isEmpty());

        // Handwriting is attached once, by its sender.
        EXPECT_FALSE(sender->execute_query(sp_msg_send_ink_call(message.msg_id, "x"),
                                           QStringLiteral("x: "), reason));
    }

    // Each entry spoils one field of an otherwise valid handwritten message and names how the
    // refusal reason must start.
    struct refusal {
        const char* name;
        std::function<void(TInternal_Msg&)> spoil;
        QString reason_start;
    };
    const refusal refusals[] = {
        {"handwriting over 10 MB",
         [](TInternal_Msg& m) { m.msg_image = QByteArray(10485761, 'a'); },
         QStringLiteral("Unable to send the new message.\r\nReason:\r\n")},
        {"subject over its limit", [](TInternal_Msg& m) { m.msg_subject = QString(201, u'x'); },
         QStringLiteral("The subject may have at most 200 characters.")},
        {"unknown priority", [](TInternal_Msg& m) { m.msg_priority = 7; },
         QStringLiteral("The priority must be")},
        {"no body kind", [](TInternal_Msg& m) { m.ink = msg_body::cleared; },
         QStringLiteral("The kind of message body")},
        {"no such recipient", [](TInternal_Msg& m) { m.user_id = -5; },
         QStringLiteral("The recipient was not found.")},
    };
    // Taken once, because no refused send may add a row.
    const QString before = message_count(recipient_id);
    for (const refusal& r : refusals) {
        TInternal_Msg message;
        message.user_id = recipient_id;
        message.msg_subject = QStringLiteral("Refused");
        message.ink = msg_body::isf;
        message.msg_image = awkward_payload(64);
        r.spoil(message);
        QString reason;
        EXPECT_FALSE(message.send_message(*sender, reason)) << r.name;
        EXPECT_TRUE(reason.startsWith(r.reason_start)) << r.name << ": " << text_of(reason);
        // A refused send must leave no transaction open on the sender's session and no new row
        // behind.
        EXPECT_FALSE(sender->in_transaction()) << r.name;
        EXPECT_EQ(message_count(recipient_id), before) << r.name;
    }
}

// Each combined check returns the unread count flag and at most one high-priority message not yet
// alerted, and marks that message alerted.
TEST_F(MessagingDb, TheCheckCountsUnreadMessagesAndAlertsOnEachHighPriorityOneOnce) {
    auto check = [&](const QDateTime& since) {
        return recipient->execute(sp_msg_check_inbox_call(since));
    };
    // An empty inbox gives has_new_msg 0 and a null msg_id.
    result_set row = check({});
    EXPECT_EQ(row.value(0, QStringLiteral("has_new_msg")).toInt(), 0);
    EXPECT_TRUE(row.value(0, QStringLiteral("msg_id")).isNull());

    send_text(*sender, recipient_id, QStringLiteral("normal"));
    const int first_high =
        send_text(*sender, recipient_id, QStringLiteral("urgent 1"), msg_priority_high);
    const int second_high =
        send_text(*sender, recipient_id, QStringLiteral("urgent 2"), msg_priority_high);

    row = check({});
    EXPECT_EQ(row.value(0, QStringLiteral("has_new_msg")).toInt(), 1);
    EXPECT_EQ(row.value(0, QStringLiteral("msg_id")).toInt(), first_high);
    EXPECT_EQ(row.value(0, QStringLiteral("msg_subject")).toString(), QStringLiteral("urgent 1"));
    const QDateTime alerted_at = row.value(0, QStringLiteral("msg_date_time")).toDateTime();

    // Passing the time returned by the first alert yields the second high-priority message; the
    // call after that finds none to alert.
    row = check(alerted_at);
    EXPECT_EQ(row.value(0, QStringLiteral("msg_id")).toInt(), second_high);
    row = check(alerted_at);
    EXPECT_TRUE(row.value(0, QStringLiteral("msg_id")).isNull()) << "each alerted once";
    EXPECT_EQ(row.value(0, QStringLiteral("has_new_msg")).toInt(), 1) << "alerted is still unread";

    // The two separate checks agree with the combined one.
    EXPECT_EQ(recipient->execute(sp_msg_check_for_new_msg_call()).value(0, 0).toInt(), 3);
    EXPECT_TRUE(recipient->execute(sp_msg_check_for_new_high_msg_call({})).empty());

    TInternal_Msg read;
    QString reason;
    ASSERT_TRUE(read.load_message(*recipient, first_high, reason)) << text_of(reason);
    EXPECT_EQ(read.msg_status, msg_state::alerted);
}

// Names are looked up through index_of_name, which gives -1 when absent.
TEST_F(MessagingDb, RecipientListHoldsTheStaffWithNamesOrLogins) {
    recipient_list list;
    QString reason;
    ASSERT_TRUE(load_recipient_list(*sender, list, reason)) << text_of(reason);
    EXPECT_EQ(list.user_id_at(list.index_of_name(QStringLiteral("Desk Front"))), recipient_id);
    EXPECT_GE(list.index_of_name(QStringLiteral("Office Test")), 0);
    EXPECT_GE(list.index_of_name(QStringLiteral("Doctortwo Test")), 0);
    EXPECT_EQ(list.index_of_name(QStringLiteral("Admin Test")), -1) << "no inbox, not listed";
    // user_ids and names are parallel lists, so they must be the same length.
    EXPECT_EQ(list.user_ids.size(), list.names.size());
}

// The inbox-check thread -------------------------------------------------------------------

class InboxThreadDb : public MessagingDb {
protected:
    // The thread opens its own session with the office login through the test DSN, separate from
    // the fixture's recipient session. A period of 1 keeps the tests short.
    void SetUp() override {
        MessagingDb::SetUp();
        thread = std::make_unique<TCheck_Inbox>();
        QString reason;
        const auto& office = message_office_login();
        ASSERT_TRUE(thread->connect_thread(testing::test_environment().dsn, office.login,
                                           office.password, reason))
            << text_of(reason);
        thread->set_user(recipient_id, 4);
        thread->set_period(1);
        // Because receiver lives on the main thread, each outcome is queued and pushed back only
        // while events are processed.
        QObject::connect(
            thread.get(), &TCheck_Inbox::check_done, &receiver,
            [this](const inbox_check_outcome& outcome) { outcomes.push_back(outcome); });
    }
    // stop_inbox_thread takes the pointer by reference and leaves it null, so TearDown is harmless
    // after a test has already stopped the thread.
    void TearDown() override { stop_inbox_thread(thread); }

    // Runs the window thread's events until the condition holds or the time is up.
    bool wait_for(const std::function<bool()>& condition, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return condition();
    }
    // Counts outcomes that carried a high-priority alert.
    int alerts() const {
        return int(
            std::count_if(outcomes.begin(), outcomes.end(),
                          [](const inbox_check_outcome& o) { return o.high_priority_found; }));
    }

    QObject receiver; // lives on the window thread: outcomes arrive queued
    std::unique_ptr<TCheck_Inbox> thread;
    std::vector<inbox_check_outcome> outcomes;
};

TEST_F(InboxThreadDb, AMessageSentShowsWithinThePeriodAndAHighOneAlertsExactlyOnce) {
    thread->start();
    // The first outcome arrives without waiting a full period.
    ASSERT_TRUE(wait_for([&] { return !outcomes.empty(); }, 2000))
        << "the first check runs at once";
    EXPECT_TRUE(outcomes.front().success) << text_of(outcomes.front().error_text);
    EXPECT_FALSE(outcomes.front().new_messages);

    send_text(*sender, recipient_id, QStringLiteral("Room 3 is free"), msg_priority_high);
    QElapsedTimer sent;
    sent.start();
    // The timing check allows for one full period plus one check.
    ASSERT_TRUE(wait_for([&] { return outcomes.back().new_messages; }, 2500));
    EXPECT_LE(sent.elapsed(), 2000) << "within the one-second period and a check";
    const size_t seen_at = outcomes.size();
    // Two more outcomes after the first sighting, with still a single alert, show the alert is not
    // repeated.
    ASSERT_TRUE(wait_for([&] { return outcomes.size() >= seen_at + 2; }, 4000));
    EXPECT_EQ(alerts(), 1);
    const auto alert =
        std::find_if(outcomes.begin(), outcomes.end(),
                     [](const inbox_check_outcome& o) { return o.high_priority_found; });
    EXPECT_EQ(alert->alert_text, QStringLiteral("You have an unread high priority message.\r\n"
                                                "From: Doctor Test\r\nSubject: Room 3 is free"));
}

TEST_F(InboxThreadDb, StopsWithinItsBoundAndLetsGoOfACheckThatHangs) {
    thread->start();
    ASSERT_TRUE(wait_for([&] { return !outcomes.empty(); }, 2000));

    // An idle thread stops at once.
    QElapsedTimer timer;
    timer.start();
    // True when the thread stopped in time. The pointer is emptied either way.
    EXPECT_TRUE(stop_inbox_thread(thread));
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_EQ(thread, nullptr);

    // A check held up by a lock: the window thread gives up after the bound.
    SetUp();
    auto holder = superuser();
    // An open transaction holding an exclusive lock makes the thread's first check block.
    holder->execute(QStringLiteral("BEGIN"));
    holder->execute(
        QStringLiteral("LOCK TABLE quillchart.table_internal_msg IN ACCESS EXCLUSIVE MODE"));
    thread->start();
    ASSERT_TRUE(wait_for([&] { return thread->running(); }, 2000));
    QThread::msleep(100); // the first check is now waiting for the lock
    timer.start();
    // The call returns false because it gave up waiting for the stuck thread, yet it returns
    // within 1500 ms.
    EXPECT_FALSE(stop_inbox_thread(thread, 100, std::chrono::milliseconds(2)));
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(thread, nullptr) << "released, not destroyed while it runs";
    // Releasing the lock lets the abandoned check return.
    holder->execute(QStringLiteral("COMMIT"));
    // The let-go thread ends once its check returns and deletes itself.
    wait_for([] { return false; }, 300);
}

// Kills the thread's server session and shows that the next checks succeed on a new session, leave
// the fixture's session alone and add no audit rows.
TEST_F(InboxThreadDb, ALostLinkIsReopenedQuietlyWithoutTouchingTheMainSession) {
    const int main_pid = backend_pid(*recipient);
    const QString logins_before = logged_in_rows(message_office_login().login);
    thread->start();
    ASSERT_TRUE(wait_for([&] { return !outcomes.empty(); }, 2000));

    // Terminates every backend of the office login except the fixture's main session, which leaves
    // only the thread's own.
    superuser()->query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                      "WHERE usename = $1 AND pid <> $2::integer"),
                       {message_office_login().login, QString::number(main_pid)});
    send_text(*sender, recipient_id, QStringLiteral("after the cut"));
    const size_t before = outcomes.size();
    // More than one new outcome means checks ran after the cut; each must report success, with no
    // error.
    ASSERT_TRUE(wait_for([&] { return outcomes.size() > before + 1; }, 4000));
    for (size_t i = before; i < outcomes.size(); ++i)
        EXPECT_TRUE(outcomes[i].success) << text_of(outcomes[i].error_text);
    EXPECT_TRUE(outcomes.back().new_messages);

    EXPECT_EQ(backend_pid(*recipient), main_pid) << "the main session is untouched";
    EXPECT_EQ(logged_in_rows(message_office_login().login), logins_before)
        << "the thread writes no audit rows";
}

} // namespace
} // namespace quillchart::test

// The QCoreApplication provides the main-thread event processing that the queued check_done
// connection relies on.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
