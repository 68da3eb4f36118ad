// The front desk's schedule with 10 doctors, weekly templates of 18 slots a day, a year of
// out-of-office periods, 20,000 patients and 200,000 past appointments: the day schedule of
// one doctor and of every doctor (each in its transaction, as the window loads it) and
// booking one slot with its checks and commit, as medians against one raw libpq round trip
// measured in the same run.
//
// Run (the program starts a throwaway server of its own, fills it, and removes it at the end):
//   cmake --build build --target bench_frontdesk && build/bench/frontdesk/bench_frontdesk
#include "frontdesk/appointment_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_gateway.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/bench_timing.h"
#include "testing/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillchart;
using quillchart::testing::connect_as;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;
using quillchart::testing::measure;

// Run as one script by the superuser. Each of the 10 doctors gets 18 template slots a day on all 7
// weekdays: 09:00 to 11:40 and 14:00 to 16:40 every 20 minutes, with two patients at 09:00. Each
// doctor also gets an afternoon off in each of 53 weeks. Each past visit takes doctor 1 + i % 10,
// date current_date − 1 − i % 730, and patient 1 + (i × 7919) % 20000. For example, i = 12345
// gives doctor 6, current_date − 666, 08:15 and patient 56.
const char* const fill_sql = R"sql(
SET search_path = quillchart;
INSERT INTO table_users (login_name, user_type, first_name, last_name)
    SELECT 'bench_dr_' || i, 2, 'Bench', 'Doctor ' || i FROM generate_series(1, 10) i
    ON CONFLICT DO NOTHING;
CREATE TEMPORARY TABLE bench_doctors AS
    SELECT user_id, row_number() OVER (ORDER BY user_id) AS n FROM table_users
    WHERE login_name LIKE 'bench_dr_%';
INSERT INTO table_schedule_templates (user_id, week_day, a_time, patient_amount)
SELECT d.user_id, w, t, CASE WHEN t = time '09:00' THEN 2 ELSE 1 END
FROM bench_doctors d, generate_series(1, 7) w,
     (SELECT time '09:00' + k * interval '20 minutes' FROM generate_series(0, 8) k
      UNION ALL SELECT time '14:00' + k * interval '20 minutes' FROM generate_series(0, 8) k) s (t)
ON CONFLICT DO NOTHING;
-- A year of periods: one afternoon a week per doctor, back and ahead.
INSERT INTO table_user_out_periods (user_id, date_time_begin, date_time_end, code)
SELECT d.user_id, current_date + (w * 7 + d.n)::integer + time '13:00',
       current_date + (w * 7 + d.n)::integer + time '18:00', 'Hospital'
FROM bench_doctors d, generate_series(-26, 26) w
ON CONFLICT DO NOTHING;
INSERT INTO table_patients (file_id, last_name, first_name, dob, sex, owner_user_id)
SELECT 'F' || lpad(i::text, 7, '0'), 'Patient' || i, 'Bench', date '1950-01-01' + i % 20000,
       i % 2, (SELECT user_id FROM bench_doctors WHERE n = 1 + i % 10)
FROM generate_series(1, 20000) i;
CREATE TEMPORARY TABLE bench_patients AS
    SELECT patient_id, row_number() OVER (ORDER BY patient_id) AS n FROM table_patients
    WHERE file_id LIKE 'F%';
-- 200,000 past visits over two years, 27 or so a doctor a day.
INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
SELECT p.patient_id, d.user_id, current_date - 1 - (i % 730),
       time '08:00' + (i / 7300 % 36) * interval '15 minutes', 5, 'Follow-up'
FROM generate_series(0, 199999) i
JOIN bench_patients p ON p.n = 1 + (i::bigint * 7919) % 20000
JOIN bench_doctors d ON d.n = 1 + i % 10
ON CONFLICT DO NOTHING;
-- Today: twelve bookings a doctor.
INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
SELECT p.patient_id, d.user_id, current_date, time '09:00' + k * interval '20 minutes', 1, 'Cough'
FROM bench_doctors d, generate_series(0, 11) k
JOIN bench_patients p ON p.n = 1 + k * 31
ON CONFLICT DO NOTHING;
ANALYZE;
)sql";

struct fixture {
    fixture() {
        // The fill time goes to stderr, apart from the benchmark report.
        QElapsedTimer filling;
        filling.start();
        superuser()->execute(QString::fromUtf8(fill_sql));
        std::fprintf(stderr, "filled in %.1f s\n", double(filling.elapsed()) / 1000.0);
        // The lowest bench doctor and patient ids, used by every benchmark.
        const auto rows = superuser()->query(QStringLiteral(
            "SELECT (SELECT min(user_id) FROM quillchart.table_users WHERE login_name LIKE "
            "'bench_dr_%'), (SELECT min(patient_id) FROM quillchart.table_patients "
            "WHERE file_id LIKE 'F%')"));
        doctor_id = rows[0][0].toInt();
        patient_id = rows[0][1].toInt();
        gateway = connect_as(test_environment().office);
    }

    std::unique_ptr<gateway_connection> gateway;
    // A raw libpq connection as the office user with no prepared statements, used only for
    // round_trip.
    testing::libpq_connection raw{test_environment().office};
    int doctor_id = 0;
    int patient_id = 0;
    // Counts bookings across every iteration and repetition, so each booking gets a slot not taken
    // before.
    int bookings = 0;
};

fixture* bench_fixture = nullptr;

void raw_round_trip(benchmark::State& state) {
    // The label matches the first entry of main's print_medians list.
    measure(state, "raw round trip", [] { return bench_fixture->raw.round_trip(); });
}

void one_doctor_day(benchmark::State& state) {
    measure(state, "schedule of one doctor", [] {
        result_set rows;
        QString reason;
        // The check asks for at least 18 rows, one doctor's 18 template slots for today.
        return load_schedule(*bench_fixture->gateway, bench_fixture->doctor_id,
                             QDate::currentDate(), rows, reason) &&
               rows.row_count() >= 18;
    });
}

void all_doctors_day(benchmark::State& state) {
    measure(state, "schedule of all doctors", [] {
        result_set rows;
        QString reason;
        // With 0 as the doctor, the check asks for at least 180 rows, 10 doctors × 18 slots.
        return load_schedule(*bench_fixture->gateway, 0, QDate::currentDate(), rows, reason) &&
               rows.row_count() >= 180;
    });
}

// Each booking takes a new slot on the coming days: template times and others in turn.
void book_one_slot(benchmark::State& state) {
    measure(state, "book one slot", [] {
        // There are 96 quarter-hour slots a day. Booking n goes to day 1 + n / 96 at (n % 96) × 15
        // minutes. For example, n = 100 gives tomorrow + 1 at 01:00. Every fourth slot is on the
        // hour, so the template times 09:00 and 14:00 come up among others.
        const int n = bench_fixture->bookings++;
        TAppointment appointment;
        appointment.doctor_id = bench_fixture->doctor_id;
        appointment.patient_id = bench_fixture->patient_id;
        appointment.a_date = QDate::currentDate().addDays(1 + n / 96);
        appointment.a_time = QTime(0, 0).addSecs(15 * 60 * (n % 96));
        QString reason;
        return book_appointment(*bench_fixture->gateway, appointment, reason);
    });
}

} // namespace

BENCHMARK(raw_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(one_doctor_day)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(all_doctors_day)->Apply(quillchart::testing::three_repetitions);
// A fixed 300 iterations per repetition fill 3 days and a quarter of a fourth (300 / 96 = 3.125),
// so bookings stay in the near future.
BENCHMARK(book_one_slot)->Apply(quillchart::testing::three_repetitions)->Iterations(300);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A nonzero status from the run is returned before the medians are printed.
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;

    // Each label is printed with its target; the labels must match those passed to measure.
    quillchart::testing::print_medians({{"raw round trip", "-"},
                                        {"schedule of one doctor", "< 20 ms"},
                                        {"schedule of all doctors", "< 50 ms"},
                                        {"book one slot", "< 10 ms+commit"}},
                                       30, 14, false);
    return 0;
}
