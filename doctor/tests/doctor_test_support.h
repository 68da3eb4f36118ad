#pragma once

// What the doctor tests share on top of the patient tests' helpers: a patient of one of the
// test doctors, and ink that passes the validity check.

#include "../../patients/tests/patient_test_support.h"
#include "ink/ink_model.h"

#include <cmath>

namespace quillchart::test {

// A new patient whose primary doctor is the login of the given connection.
inline int patient_of(gateway_connection& doctor, const QString& login) {
    return add_patient(doctor,
                       new_patient(QStringLiteral("Doc") + unique_word(),
                                   QStringLiteral("Pat") + unique_word(), user_id_of(login)));
}

// A few wavy strokes, different for each seed.
inline ink::Ink written_ink(int seed = 1, int strokes = 3) {
    ink::Ink ink;
    for (int s = 0; s < strokes; ++s) {
        std::vector<ink::Packet> points;
        for (int i = 0; i < 60; ++i)
            points.push_back({1000 + i * 40 + seed * 7,
                              1500 + s * 900 + int(300 * std::sin(i * 0.3 + seed)), 0.5f, 0});
        ink.strokes.push_back(ink::make_stroke(points));
    }
    return ink;
}

// The points of every stroke, what a reader sees of the handwriting.
inline std::vector<std::vector<std::pair<int, int>>> points_of(const ink::Ink& ink) {
    std::vector<std::vector<std::pair<int, int>>> result;
    for (const ink::Stroke& stroke : ink.strokes) {
        result.emplace_back();
        for (const ink::Packet& packet : stroke.packets)
            result.back().emplace_back(packet.x, packet.y);
    }
    return result;
}

inline QString count_of(const QString& sql, int id) {
    return server_value(sql, {QString::number(id)});
}

} // namespace quillchart::test
