#pragma once

// What the front-desk tests share: a doctor of their own (so that templates and bookings of
// one test never meet another's), patients of that doctor, and days far from today.

#include "../../doctor/tests/doctor_test_support.h"

namespace quillchart::test {

struct own_doctor {
    QString login;
    int id = 0;
};

// A new doctor login with its password "Doctor-pw-123".
inline own_doctor make_doctor() {
    own_doctor doctor;
    doctor.login = QStringLiteral("fd_") + unique_word(10);
    new_doctor(doctor.login);
    doctor.id = user_id_of(doctor.login);
    return doctor;
}

inline testing::TestLogin login_of(const own_doctor& doctor) {
    return {doctor.login, QStringLiteral("Doctor-pw-123")};
}

// A patient of the doctor, added by the front desk.
inline int patient_for(gateway_connection& office, int doctor_id) {
    return add_patient(office, new_patient(QStringLiteral("Fd") + unique_word(),
                                           QStringLiteral("Pt") + unique_word(), doctor_id));
}

// A day of the given week day (1 = Sunday ... 7 = Saturday), some weeks from today.
inline QDate coming_day(int week_day, int weeks = 3) {
    QDate day = QDate::currentDate().addDays(7 * weeks);
    while (day.dayOfWeek() % 7 + 1 != week_day)
        day = day.addDays(1);
    return day;
}

} // namespace quillchart::test
