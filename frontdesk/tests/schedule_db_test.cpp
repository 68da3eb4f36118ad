/*
 * Database tests for the front desk's scheduling and address lists: booking, checking in,
 * commenting and removing appointments, the refusals each write gives, two desks booking the same
 * slot at once, weekly template slots, out periods, and pharmacy and insurance company entries.
 * The ScheduleDb fixture connects as the office user and creates a doctor for each test. Its
 * helpers add template slots for that doctor, build appointments for that doctor, and load a day's
 * schedule while checking that no transaction is left open. Tests open extra connections as the
 * doctor or the medical login to check permissions, and use superuser queries to force row states
 * the desk itself would refuse.
 */
#include "doctor/day_sheet_unit.h"
#include "frontdesk/appointment_unit.h"
#include "frontdesk/day_sheets_schedule_unit.h"
#include "frontdesk/pharmacy_unit.h"
#include "frontdesk_test_support.h"

#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace quillchart::test {
namespace {

// Each test gets a fresh office connection and a new doctor, so template slots and bookings from
// one test never reach another.
class ScheduleDb : public ::testing::Test {
protected:
    void SetUp() override {
        office = connect_as(testing::test_environment().office);
        doctor = make_doctor();
    }

    // A failed ASSERT here returns from this helper only; gtest still records the failure, and the
    // calling test keeps running.
    void slot(int week_day, QTime at, int places) {
        TDay_Sheets_Schedule entry;
        entry.user_id = doctor.id;
        entry.week_day = week_day;
        entry.a_time = at;
        entry.patient_amount = places;
        QString reason;
        ASSERT_TRUE(add_template_slot(*office, entry, reason)) << text_of(reason);
    }

    // Fills only the patient, the fixture's doctor, the date and the time; comments and status
    // keep their defaults.
    TAppointment appointment(int patient, const QDate& day, QTime at) const {
        TAppointment a;
        a.patient_id = patient;
        a.doctor_id = doctor.id;
        a.a_date = day;
        a.a_time = at;
        return a;
    }

    // Any negative of_doctor selects the fixture's doctor; other values are passed through
    // unchanged, as the 0 used further down to read every doctor's day.
    result_set schedule(const QDate& day, int of_doctor = -1) {
        result_set rows;
        QString reason;
        EXPECT_TRUE(
            load_schedule(*office, of_doctor < 0 ? doctor.id : of_doctor, day, rows, reason))
            << text_of(reason);
        // A load that left a transaction open would fail here even if its rows were right.
        EXPECT_FALSE(office->in_transaction());
        return rows;
    }

    // "HH:mm patient scheduled second_color" per row, for comparing whole schedules.
    static QStringList summary(const result_set& rows) {
        // The patient is reduced to "P" or "-", so schedules compare equal whatever ids the
        // patients got; a booked row on a template slot at 9:20 reads "09:20 P 1 0".
        QStringList lines;
        for (int row = 0; row < rows.row_count(); ++row)
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(rows.value(row, QStringLiteral("a_time"))
                                  .toDateTime()
                                  .toString(QStringLiteral("HH:mm")))
                         .arg(rows.value(row, QStringLiteral("patient_id")).toInt() ? "P" : "-")
                         .arg(rows.value(row, QStringLiteral("scheduled")).toInt())
                         .arg(rows.value(row, QStringLiteral("second_color")).toInt());
        return lines;
    }

    std::unique_ptr<gateway_connection> office;
    own_doctor doctor;
};

TEST_F(ScheduleDb, BookCheckInCommentAndRemoveShowOnTheDoctorsDaySheet) {
    const QDate day = QDate::currentDate();
    // Qt numbers Monday 1 through Sunday 7; the modulo maps Sunday 7 to 1 and Monday 1 to 2, which
    // is the template's week-day numbering (Wednesday 3 becomes 4).
    const int week_day = day.dayOfWeek() % 7 + 1;
    slot(week_day, QTime(9, 0), 1);
    slot(week_day, QTime(9, 20), 1);
    const int patient = patient_for(*office, doctor.id);

    TAppointment booked = appointment(patient, day, QTime(9, 20));
    // The apostrophes check that the comment is stored and read back unchanged.
    booked.comments = QStringLiteral("O'Neil's cough");
    QString reason;
    ASSERT_TRUE(book_appointment(*office, booked, reason)) << text_of(reason);
    EXPECT_FALSE(office->in_transaction());

    result_set rows = schedule(day);
    // The free 09:00 slot shows no patient and scheduled 0; the booked 09:20 slot shows the
    // patient and scheduled 1, in time order.
    EXPECT_EQ(summary(rows), (QStringList{"09:00 - 0 0", "09:20 P 1 0"}));
    EXPECT_EQ(rows.value(1, QStringLiteral("comments")).toString(), booked.comments);
    EXPECT_EQ(rows.value(1, QStringLiteral("appointment_status_code")).toString(),
              QStringLiteral("Scheduled"));
    // These columns must exist in the result even though the summary does not use them.
    for (const char* column :
         {"a_date", "doctor_id", "last_name", "first_name", "last_name_1", "status"})
        EXPECT_GE(rows.column_index(QLatin1String(column)), 0) << column;

    // The status check after reloading expects this switch to give appointment_status_checked_in.
    ASSERT_TRUE(set_appointment_status(*office, booked, switched_status(1), reason))
        << text_of(reason);
    ASSERT_TRUE(set_appointment_comments(*office, booked, QStringLiteral("Fever"), reason))
        << text_of(reason);
    rows = schedule(day);
    EXPECT_EQ(rows.value(1, QStringLiteral("status")).toInt(), appointment_status_checked_in);
    EXPECT_EQ(rows.value(1, QStringLiteral("comments")).toString(), QStringLiteral("Fever"));

    // The doctor's own day sheet shows the checked-in visit.
    auto doctor_desk = connect_as(login_of(doctor));
    result_set sheet;
    ASSERT_TRUE(load_day_sheet(*doctor_desk, doctor.id, day, appointment_status_open_list, false,
                               sheet, reason))
        << text_of(reason);
    ASSERT_EQ(sheet.row_count(), 1);
    EXPECT_EQ(sheet.value(0, QStringLiteral("status")).toInt(), appointment_status_checked_in);
    EXPECT_EQ(sheet.value(0, QStringLiteral("patient_id")).toInt(), patient);

    // After removal the 09:20 slot is free again, and a second removal fails with an empty reason
    // part before "Appointment not found.".
    ASSERT_TRUE(delete_appointment(*office, booked, reason)) << text_of(reason);
    EXPECT_EQ(summary(schedule(day)), (QStringList{"09:00 - 0 0", "09:20 - 0 0"}));
    EXPECT_FALSE(delete_appointment(*office, booked, reason));
    EXPECT_EQ(reason, QStringLiteral("Unable to delete the appointment.\r\nReason: \r\n"
                                     "Appointment not found."));
}

TEST_F(ScheduleDb, RefusalsLeaveNothingBehind) {
    const QDate day = coming_day(3);
    // Week day 3 matches the day coming_day(3) returns, so the single 10:00 place falls on that
    // day.
    slot(3, QTime(10, 0), 1);
    const int patient = patient_for(*office, doctor.id);
    const int other = patient_for(*office, doctor.id);
    QString reason;
    // This booking fills the only place at 10:00, which the first two refusals rely on.
    ASSERT_TRUE(book_appointment(*office, appointment(patient, day, QTime(10, 0)), reason));

    struct refused {
        TAppointment appointment;
        QString reason;
    };
    TAppointment long_comment = appointment(other, day, QTime(11, 0));
    // 101 characters, one more than the limit the refusal names.
    long_comment.comments = QString(101, u'x');
    // Each case is refused for its own reason; the reported text must be the insert failure prefix
    // followed by exactly that reason.
    const refused cases[] = {
        {appointment(other, day, QTime(10, 0)),
         "The doctor is fully booked at 10:00. Please choose another time."},
        {appointment(patient, day, QTime(10, 0)),
         "The patient has an appointment with this doctor at this time already."},
        {appointment(other, QDate::currentDate().addDays(-1), QTime(10, 0)),
         "Sorry, you cannot make an Appointment in a passed date."},
        {appointment(999999999, day, QTime(12, 0)), "Patient not found."},
        {long_comment, "The comments may have at most 100 characters."},
    };
    for (const refused& c : cases) {
        EXPECT_FALSE(book_appointment(*office, c.appointment, reason));
        EXPECT_EQ(reason,
                  QStringLiteral("Unable to insert the appointment.\r\nReason: ") + c.reason);
        // A refused booking must not leave its transaction open on the connection.
        EXPECT_FALSE(office->in_transaction());
    }
    // Only the first booking is stored; no refused case left a row behind.
    EXPECT_EQ(schedule(day).row_count(), 1);

    // A visit the doctor closed can be neither switched nor removed; a passed one not changed.
    TAppointment closed = appointment(patient, day, QTime(10, 0));
    // Sets the status that the two refusals below treat as closed, on every appointment of this
    // doctor.
    superuser()->query(QStringLiteral("UPDATE quillchart.table_appointments SET status = 5 "
                                      "WHERE doctor_id = $1"),
                       {QString::number(doctor.id)});
    EXPECT_FALSE(set_appointment_status(*office, closed, 2, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("You can not modify this Appointment.")));
    EXPECT_FALSE(delete_appointment(*office, closed, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("You can not remove this Appointment.")));
    // Status 1 opens the visit again and the date moves two days back, so the passed-date rule is
    // the one that refuses the comment.
    superuser()->query(QStringLiteral("UPDATE quillchart.table_appointments SET status = 1, "
                                      "a_date = current_date - 2 WHERE doctor_id = $1"),
                       {QString::number(doctor.id)});
    // The local copy gets the moved date so it still names the stored row.
    closed.a_date = QDate::currentDate().addDays(-2);
    EXPECT_FALSE(set_appointment_comments(*office, closed, QStringLiteral("late"), reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("You cannot modify a passed Record")));

    // Doctors do not book.
    auto doctor_desk = connect_as(login_of(doctor));
    // The office connection books; the doctor's own connection is refused on permission grounds.
    EXPECT_FALSE(book_appointment(*doctor_desk, appointment(patient, day, QTime(15, 0)), reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
}

// Two desks book the last place of a slot at the same moment, over and over: each round
// gives exactly one booking and one refusal; a slot of two places takes both.
TEST_F(ScheduleDb, ConcurrentBookingsOfOneSlotGiveOneBooking) {
    const QDate day = coming_day(4);
    const auto& env = testing::test_environment();
    auto second_office = connect_as(env.office);
    // Indexed by the lambda's argument, so each thread uses its own connection and its own
    // patient.
    gateway_connection* desks[2] = {office.get(), second_office.get()};
    const int patients[2] = {patient_for(*office, doctor.id), patient_for(*office, doctor.id)};

    constexpr int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        // Each round has its own slot five minutes after the last: round 0 at 07:00, round 39 at
        // 10:15, so no round meets an earlier booking.
        const QTime at = QTime(7, 0).addSecs(60 * 5 * round);
        // Rounds 3, 7, ..., 39 (ten of the forty) get two places, so both desks should succeed in
        // them.
        const int places = round % 4 == 3 ? 2 : 1;
        slot(4, at, places);
        bool booked[2] = {};
        QString reasons[2];
        // A new latch each round: both threads block in arrive_and_wait until the other arrives,
        // so the two bookings start together.
        std::latch start(2);
        auto desk = [&](int n) {
            start.arrive_and_wait();
            // Each thread writes only its own element of booked and reasons, and both are joined
            // before those arrays are read.
            booked[n] = book_appointment(*desks[n], appointment(patients[n], day, at), reasons[n]);
        };
        std::thread first(desk, 0);
        std::thread second(desk, 1);
        first.join();
        second.join();
        const int bookings = int(booked[0]) + int(booked[1]);
        if (places == 2) {
            EXPECT_EQ(bookings, 2) << "round " << round << text_of(reasons[0] + reasons[1]);
            continue;
        }
        // ASSERT stops the test at the first single-place round that does not give exactly one
        // booking.
        ASSERT_EQ(bookings, 1) << "round " << round << text_of(reasons[0] + reasons[1]);
        // The refused desk is the one that did not book: if desk 0 booked, desk 1's reason is
        // checked, otherwise desk 0's.
        EXPECT_TRUE(
            reasons[booked[0] ? 1 : 0].endsWith(QStringLiteral("Please choose another time.")))
            << text_of(reasons[booked[0] ? 1 : 0]);
    }
    // 30 single-place rounds give one row each and 10 two-place rounds give two, so 40 + 40 / 4 =
    // 50 rows.
    EXPECT_EQ(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_appointments "
                                      "WHERE doctor_id = $1"),
                       doctor.id),
              QString::number(rounds + rounds / 4));
}

TEST_F(ScheduleDb, TemplatesAndOutPeriodsShapeTheDay) {
    // Week day 2 is Monday in the template numbering, matching coming_day(2).
    const QDate monday = coming_day(2);
    slot(2, QTime(9, 0), 2);
    slot(2, QTime(9, 30), 1);
    // The 23:30 Monday slot and the 01:00 Tuesday slot fall inside the out period added below,
    // which spans midnight.
    slot(2, QTime(23, 30), 1);
    slot(3, QTime(1, 0), 1);
    slot(3, QTime(8, 0), 1);
    const int patient = patient_for(*office, doctor.id);
    QString reason;
    // Books one of the two 09:00 places; the schedule lists each place as its own row, the booked
    // one first.
    ASSERT_TRUE(book_appointment(*office, appointment(patient, monday, QTime(9, 0)), reason));
    // Off the template: one place, shown as not scheduled.
    ASSERT_TRUE(book_appointment(*office, appointment(patient, monday, QTime(10, 15)), reason));
    EXPECT_FALSE(book_appointment(
        *office, appointment(patient_for(*office, doctor.id), monday, QTime(10, 15)), reason));

    // Out from Monday 22:00 to Tuesday 02:00, over midnight.
    const QDateTime begin(monday, QTime(22, 0));
    const QDateTime end(monday.addDays(1), QTime(2, 0));
    ASSERT_TRUE(add_out_period(*office, doctor.id, begin, end, QStringLiteral("Hospital"), reason))
        << text_of(reason);
    // An out period does not block booking; the schedule marks the visit with second_color
    // instead.
    ASSERT_TRUE(book_appointment(*office, appointment(patient, monday, QTime(23, 30)), reason))
        << "booking while out is the desk's choice";

    // second_color 2 marks the 23:30 booking made while out, 1 the free 01:00 slot inside the
    // period, and 0 every slot outside it, such as Tuesday 08:00.
    EXPECT_EQ(summary(schedule(monday)), (QStringList{"09:00 P 1 0", "09:00 - 0 0", "09:30 - 0 0",
                                                      "10:15 P 0 0", "23:30 P 1 2"}));
    EXPECT_EQ(summary(schedule(monday.addDays(1))), (QStringList{"01:00 - 0 1", "08:00 - 0 0"}));

    // The begin minute counts as out and the end minute does not, so the period covers [begin,
    // end).
    const struct {
        QDateTime moment;
        bool out;
    } moments[] = {{begin.addSecs(-60), false},
                   {begin, true},
                   {QDateTime(monday.addDays(1), QTime(1, 0)), true},
                   {end, false}};
    for (const auto& m : moments) {
        TAppointment at = appointment(patient, m.moment.date(), m.moment.time());
        QString message;
        EXPECT_EQ(is_doctor_out(*office, at, message), m.out) << text_of(m.moment.toString());
        // Both outcomes come through the return value; the message stays empty whether or not the
        // doctor is out.
        EXPECT_TRUE(message.isEmpty()) << text_of(message);
    }

    // The period check counts the open appointments inside; closed ones do not count.
    int count = 0;
    EXPECT_TRUE(
        check_period(*office, doctor.id, QDateTime(monday, QTime(8, 0)), end, count, reason));
    // The 09:00, 10:15 and 23:30 bookings lie between Monday 08:00 and Tuesday 02:00, giving 3.
    EXPECT_EQ(count, 3);
    // A day after the period with no bookings returns false and sets count to 0.
    EXPECT_FALSE(check_period(*office, doctor.id, end, end.addDays(1), count, reason));
    EXPECT_EQ(count, 0);
}

TEST_F(ScheduleDb, DoctorWithoutTemplateHasBookingsOnly) {
    const QDate day = coming_day(5);
    // Without a template or bookings the doctor's day has no rows at all.
    EXPECT_EQ(schedule(day).row_count(), 0);
    const int patient = patient_for(*office, doctor.id);
    QString reason;
    ASSERT_TRUE(book_appointment(*office, appointment(patient, day, QTime(14, 10)), reason));
    // A booking without a template slot shows as not scheduled.
    EXPECT_EQ(summary(schedule(day)), QStringList{"14:10 P 0 0"});
    // Every doctor's day holds this doctor's row among the others, in time order.
    const result_set all = schedule(day, 0);
    int mine = 0;
    for (int row = 0; row < all.row_count(); ++row) {
        if (row > 0) {
            EXPECT_LE(all.value(row - 1, QStringLiteral("a_time")).toDateTime(),
                      all.value(row, QStringLiteral("a_time")).toDateTime());
        }
        // The comparison adds 1 for each row of this doctor.
        mine += all.value(row, QStringLiteral("doctor_id")).toInt() == doctor.id;
    }
    EXPECT_EQ(mine, 1);
}

TEST_F(ScheduleDb, TemplateAndPeriodEditing) {
    QString reason;
    slot(2, QTime(9, 0), 1);
    slot(2, QTime(9, 0), 3); // the same time again changes its number
    slot(2, QTime(9, 15), 1);
    result_set rows;
    ASSERT_TRUE(
        office->open_query(sp_schedule_select_template_call(doctor.id, 2), rows, {}, reason));
    // Two rows: 09:00, now holding 3 places, and 09:15.
    ASSERT_EQ(rows.row_count(), 2);
    EXPECT_EQ(rows.value(0, QStringLiteral("a_time")).toTime(), QTime(9, 0));
    EXPECT_EQ(rows.value(0, QStringLiteral("patient_amount")).toInt(), 3);

    // Day 6 is read back and holds the two rows afterwards, so the first day argument receives the
    // copy of the second.
    ASSERT_TRUE(copy_template_day(*office, doctor.id, 6, 2, reason)) << text_of(reason);
    ASSERT_TRUE(
        office->open_query(sp_schedule_select_template_call(doctor.id, 6), rows, {}, reason));
    EXPECT_EQ(rows.row_count(), 2);
    EXPECT_FALSE(copy_template_day(*office, doctor.id, 2, 2, reason));
    EXPECT_TRUE(
        reason.endsWith(QStringLiteral("You cannot duplicate the same Day to the same Day")));

    TDay_Sheets_Schedule removed;
    removed.user_id = doctor.id;
    removed.week_day = 2;
    removed.a_time = QTime(9, 15);
    ASSERT_TRUE(delete_template_slot(*office, removed, reason)) << text_of(reason);
    // The slot is already gone, so a second delete fails.
    EXPECT_FALSE(delete_template_slot(*office, removed, reason));
    removed.patient_amount = 0;
    // Zero places is refused when the slot is added.
    EXPECT_FALSE(add_template_slot(*office, removed, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("Please enter a number bigger than 0")));

    const QDateTime begin(QDate(2031, 3, 3), QTime(8, 0));
    // A begin equal to its end is refused as an invalid period.
    EXPECT_FALSE(add_out_period(*office, doctor.id, begin, begin, {}, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("Invalid Period.")));
    ASSERT_TRUE(
        add_out_period(*office, doctor.id, begin, begin.addDays(5), QStringLiteral("CME"), reason));
    // An identical second period is refused.
    EXPECT_FALSE(add_out_period(*office, doctor.id, begin, begin.addDays(5), {}, reason));
    ASSERT_TRUE(office->open_query(sp_schedule_select_doctor_out_information_call(doctor.id), rows,
                                   {}, reason));
    ASSERT_EQ(rows.row_count(), 1);
    // The stored row keeps the period's end and its code.
    EXPECT_EQ(rows.value(0, QStringLiteral("date_time_end")).toDateTime(), begin.addDays(5));
    EXPECT_EQ(rows.value(0, QStringLiteral("code")).toString(), QStringLiteral("CME"));
    ASSERT_TRUE(delete_out_period(*office, doctor.id, begin, begin.addDays(5), reason));
    // The period is already removed, so a second delete fails.
    EXPECT_FALSE(delete_out_period(*office, doctor.id, begin, begin.addDays(5), reason));

    // A doctor edits their own template only.
    auto own = connect_as(login_of(doctor));
    // Added through the office connection; the doctor may then delete it from their own template.
    slot(3, QTime(9, 0), 1);
    removed.week_day = 3;
    removed.a_time = QTime(9, 0);
    EXPECT_TRUE(delete_template_slot(*own, removed, reason)) << text_of(reason);
    // Another user's id with a valid place count, so only the ownership rule can refuse the add.
    removed.user_id = user_id_of(testing::test_environment().medical.login);
    removed.patient_amount = 1;
    EXPECT_FALSE(add_template_slot(*own, removed, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
    // Reading another user's out periods is refused for the doctor as well.
    EXPECT_FALSE(own->open_query(sp_schedule_select_doctor_out_information_call(removed.user_id),
                                 rows, {}, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
}

// No fixture state: each test connects itself and runs once for each address list kind.
class AddressListDb : public ::testing::TestWithParam<address_list_kind> {};

TEST_P(AddressListDb, AddEditAndDeleteUnlessAPatientUsesIt) {
    const address_list_kind kind = GetParam();
    const QString label = address_list_entry_label(kind);
    auto office = connect_as(testing::test_environment().office);
    Taddress_list_entry entry(kind);
    // The padding around the name is not stored; lookups below use the trimmed name.
    entry.name = QStringLiteral("  North ") + unique_word() + QStringLiteral("  ");
    entry.phone = QStringLiteral("(555)010-2000");
    entry.e_mail = QStringLiteral("desk@example.org");
    entry.address = {QStringLiteral("12 Elm St."), QStringLiteral("Springfield")};
    QString reason;
    ASSERT_TRUE(entry.add_to_database(*office, reason)) << text_of(reason);
    const QString trimmed = entry.name.trimmed();

    // Scans every entry of the kind and keeps the last row with that exact name; the test treats
    // id 0 as nothing found.
    auto find = [&](const QString& name) {
        result_set list;
        QString why;
        EXPECT_TRUE(office->open_query(address_list_select_all_call(kind), list, {}, why));
        Taddress_list_entry found(kind);
        for (int row = 0; row < list.row_count(); ++row)
            if (list.value(row, QStringLiteral("_name")).toString() == name)
                found.load_from(list, row);
        return found;
    };
    Taddress_list_entry stored = find(trimmed);
    ASSERT_NE(stored.id, 0);
    EXPECT_EQ(stored.address, entry.address);
    EXPECT_EQ(stored.phone, entry.phone);

    Taddress_list_entry twin(kind);
    // Differs only in letter case, and is still refused as an existing name.
    twin.name = trimmed.toUpper();
    EXPECT_FALSE(twin.add_to_database(*office, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("The %1 name already exists.").arg(label)))
        << text_of(reason);
    // A name of spaces only is refused.
    twin.name = QStringLiteral("   ");
    EXPECT_FALSE(twin.add_to_database(*office, reason));

    stored.name = trimmed + QStringLiteral(" Two");
    stored.phone = QStringLiteral("(555)010-3000");
    ASSERT_TRUE(stored.update_in_database(*office, reason)) << text_of(reason);
    EXPECT_EQ(find(stored.name).phone, stored.phone);

    // In use by a patient: refused; free again: deleted.
    const int patient = patient_for(*office, user_id_of(testing::test_environment().medical.login));
    // A pharmacy is used through the patient's pharmacy_id, an insurance company through a patient
    // insurance row.
    if (kind == address_list_kind::pharmacies)
        superuser()->query(QStringLiteral("UPDATE quillchart.table_patients SET pharmacy_id = $1 "
                                          "WHERE patient_id = $2"),
                           {QString::number(stored.id), QString::number(patient)});
    else
        superuser()->query(QStringLiteral("INSERT INTO quillchart.table_patient_insurance "
                                          "(patient_id, insurance_company_id, insurance_number) "
                                          "VALUES ($2, $1, 'A-1')"),
                           {QString::number(stored.id), QString::number(patient)});
    // The refusal names how many patients use the entry, here 1.
    EXPECT_FALSE(stored.delete_from_database(*office, reason));
    EXPECT_TRUE(reason.endsWith(
        QStringLiteral("The %1 is used by 1 patient and cannot be deleted.").arg(label)))
        << text_of(reason);
    // Removing the patient frees the entry for deletion.
    superuser()->query(
        QStringLiteral("DELETE FROM quillchart.table_patients WHERE patient_id = $1"),
        {QString::number(patient)});
    ASSERT_TRUE(stored.delete_from_database(*office, reason)) << text_of(reason);
    EXPECT_EQ(find(stored.name).id, 0);
    // The entry is already gone, so deleting it again fails.
    EXPECT_FALSE(stored.delete_from_database(*office, reason));

    auto doctor = connect_as(testing::test_environment().medical);
    // The medical login may not add entries to either list.
    EXPECT_FALSE(entry.add_to_database(*doctor, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
}

// Runs the address list test once for pharmacies and once for insurance companies.
INSTANTIATE_TEST_SUITE_P(BothLists, AddressListDb,
                         ::testing::Values(address_list_kind::pharmacies,
                                           address_list_kind::insurance_companies));

} // namespace
} // namespace quillchart::test
