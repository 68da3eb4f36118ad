/*
 * Tests load_day_sheet and close_appointment against the test server. The fixture connects as the
 * first test doctor, gives that doctor a new patient, and books appointments straight into the
 * table as superuser. Each test uses a day picked at random. The sheet helper wraps every load and
 * checks that no transaction is left open. The tests cover how open and closed visits split and
 * sort, who may see which rows, the office login's refusal, and closing a visit that has no date
 * or time.
 */
#include "doctor/day_sheet_unit.h"
#include "doctor_test_support.h"

#include <gtest/gtest.h>

namespace quillchart::test {
namespace {

// Appointments on a day of their own, far from today, so that other tests' rows never show.
class DaySheetDb : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& env = testing::test_environment();
        doctor = connect_as(env.medical);
        doctor_id = user_id_of(env.medical.login);
        other_doctor_id = user_id_of(env.medical2.login);
        // bounded(30000) gives 0 to 29999 days, so the day falls between 2100-01-01 and about 82
        // years later.
        day = QDate(2100, 1, 1).addDays(QRandomGenerator::global()->bounded(30000));
        patient_id = patient_of(*doctor, env.medical.login);
    }

    // The insert runs as superuser, so any doctor, patient and status can be booked whatever the
    // connected doctor may do. The time is text cast to time, such as "09:15", and the comment is
    // always 'headache'.
    void book(int patient, int with_doctor, const QString& time, int status = 1) {
        superuser()->query(
            QStringLiteral("INSERT INTO quillchart.table_appointments (patient_id, doctor_id, "
                           "a_date, a_time, status, comments) VALUES ($1::integer, $2::integer, "
                           "$3::date, $4::time, $5::integer, 'headache')"),
            {QString::number(patient), QString::number(with_doctor), day.toString(Qt::ISODate),
             time, QString::number(status)});
    }

    // A failed load is reported with EXPECT, which does not stop the test, so the rows filled so
    // far are still returned. The transaction check runs after every load, successful or not.
    result_set sheet(gateway_connection& database, int of_doctor, int status, bool all = false) {
        result_set rows;
        QString reason;
        EXPECT_TRUE(load_day_sheet(database, of_doctor, day, status, all, rows, reason))
            << text_of(reason);
        EXPECT_FALSE(database.in_transaction());
        return rows;
    }

    std::unique_ptr<gateway_connection> doctor;
    int doctor_id = 0;
    int other_doctor_id = 0;
    int patient_id = 0;
    QDate day;
};

// Three bookings are made: 10:30 with status 1, 09:15 with status 2, and 08:00 closed. The open
// list holds the first two, sorted by time, so row 0 is 09:15. a_time comes back as a date-time on
// the booked day, and a_str_time as "09:15 AM". The doctor's own rows have second_color 0.
TEST_F(DaySheetDb, OpenAndClosedListsAndClosingTheVisit) {
    book(patient_id, doctor_id, QStringLiteral("10:30"));
    book(patient_id, doctor_id, QStringLiteral("09:15"), 2);
    book(patient_id, doctor_id, QStringLiteral("08:00"), appointment_status_closed);

    result_set open = sheet(*doctor, doctor_id, appointment_status_open_list);
    ASSERT_EQ(open.row_count(), 2);
    EXPECT_EQ(open.value(0, QStringLiteral("a_time")).toDateTime(), QDateTime(day, QTime(9, 15)));
    EXPECT_EQ(open.value(0, QStringLiteral("status")).toInt(), 2);
    EXPECT_EQ(open.value(0, QStringLiteral("patient_id")).toInt(), patient_id);
    EXPECT_EQ(open.value(0, QStringLiteral("comments")).toString(), QStringLiteral("headache"));
    EXPECT_EQ(open.value(0, QStringLiteral("a_str_time")).toString(), QStringLiteral("09:15 AM"));
    EXPECT_EQ(open.value(0, QStringLiteral("second_color")).toInt(), 0);
    // These columns are only checked to exist; their values are not compared.
    for (const char* column :
         {"a_date", "doctor_id", "a_number", "last_name", "first_name", "first_name_1",
          "last_name_1", "appointment_status_code", "created_at", "dob", "scheduled"})
        EXPECT_GE(open.column_index(QLatin1String(column)), 0) << column;
    EXPECT_EQ(sheet(*doctor, doctor_id, appointment_status_closed).row_count(), 1);

    // A visit is found by patient, doctor, date and time. Closing the 10:30 visit moves it, so
    // open goes from 2 to 1 and closed from 1 to 2.
    TDoctor_appointment visit;
    visit.patient_id = patient_id;
    visit.doctor_id = doctor_id;
    visit.a_date = day;
    visit.a_time = QTime(10, 30);
    QString reason;
    ASSERT_TRUE(close_appointment(*doctor, visit, reason)) << text_of(reason);
    EXPECT_EQ(sheet(*doctor, doctor_id, appointment_status_open_list).row_count(), 1);
    EXPECT_EQ(sheet(*doctor, doctor_id, appointment_status_closed).row_count(), 2);

    // Nothing is booked at 11:00, so the close fails and fills reason.
    visit.a_time = QTime(11, 0);
    EXPECT_FALSE(close_appointment(*doctor, visit, reason)) << "no such appointment";
    EXPECT_FALSE(reason.isEmpty());
}

// There are three bookings: the own patient with the other doctor at 11:00, the other doctor's
// patient at 12:00, and the own patient with the own doctor at 13:00. The 12:00 patient is never
// visible to this doctor, so "all" holds 11:00 marked 1 and then 13:00 marked 0.
TEST_F(DaySheetDb, OnlyVisiblePatientsShow) {
    const auto& env = testing::test_environment();
    auto other_doctor = connect_as(env.medical2);
    const int others_patient = patient_of(*other_doctor, env.medical2.login);
    book(patient_id, other_doctor_id, QStringLiteral("11:00"));
    book(others_patient, other_doctor_id, QStringLiteral("12:00"));
    book(patient_id, doctor_id, QStringLiteral("13:00"));

    EXPECT_EQ(sheet(*doctor, doctor_id, appointment_status_open_list).row_count(), 1);
    // All permissible: every doctor's appointments of visible patients, the others marked.
    const result_set all = sheet(*doctor, doctor_id, appointment_status_open_list, true);
    ASSERT_EQ(all.row_count(), 2);
    EXPECT_EQ(all.value(0, QStringLiteral("second_color")).toInt(), 1);
    EXPECT_EQ(all.value(1, QStringLiteral("second_color")).toInt(), 0);
    // Asking for another doctor's sheet shows only the patients the caller may see.
    const result_set theirs = sheet(*doctor, other_doctor_id, appointment_status_open_list);
    ASSERT_EQ(theirs.row_count(), 1);
    EXPECT_EQ(theirs.value(0, QStringLiteral("patient_id")).toInt(), patient_id);

    TDoctor_appointment visit;
    visit.patient_id = others_patient;
    visit.doctor_id = other_doctor_id;
    visit.a_date = day;
    visit.a_time = QTime(12, 0);
    QString reason;
    // Closing a visit of a patient the caller cannot see fails rather than touching the row.
    EXPECT_FALSE(close_appointment(*doctor, visit, reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("Patient not found."))) << text_of(reason);

    // The office login is refused outright. Status 12 is passed only to call the function. The
    // refusal reason starts with the day-sheet message.
    auto office = connect_as(env.office);
    result_set rows;
    EXPECT_FALSE(load_day_sheet(*office, doctor_id, day, 12, false, rows, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to show Day sheets information.")));
    EXPECT_FALSE(office->in_transaction());
}

// Neither a_date nor a_time is set. Two successful closes still leave one status 5 row dated
// today, so a second close on the same day adds no second row.
TEST_F(DaySheetDb, ChartOpenedByNameRecordsOneVisitToday) {
    TDoctor_appointment visit;
    visit.patient_id = patient_id;
    visit.doctor_id = doctor_id;
    QString reason;
    ASSERT_TRUE(close_appointment(*doctor, visit, reason)) << text_of(reason);
    ASSERT_TRUE(close_appointment(*doctor, visit, reason)) << text_of(reason);
    EXPECT_EQ(count_of(QStringLiteral("SELECT count(*) FROM quillchart.table_appointments "
                                      "WHERE patient_id = $1 AND status = 5 "
                                      "AND a_date = current_date"),
                       patient_id),
              QStringLiteral("1"));
}

} // namespace
} // namespace quillchart::test
