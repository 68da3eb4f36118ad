/*
 * ink_payload scales generated points from inches into ink-space units and serializes the strokes.
 * sample_prescription fixes the doctor, patient, drug, note and direction fields, so printing and
 * refill tests start from known values.
 */
#pragma once

// What the prescription tests share: a prescription of each part the page prints, and ink.

#include "ink/ink_functions_unit.h"
#include "rx/prescription_unit.h"

#include <cmath>

namespace quillchart::test {

// A few wavy strokes inside a box of width x height inches starting at the ink-space origin.
inline QByteArray ink_payload(double width_inches, double height_inches, int seed = 1) {
    ink::Ink ink;
    const int strokes = 3;
    for (int s = 0; s < strokes; ++s) {
        std::vector<ink::Packet> points;
        // Each stroke has 41 points and x runs from 10% to 90% of the width. For example, a 2 inch
        // box at 2540 units per inch gives x from 508 to 4572.
        for (int i = 0; i <= 40; ++i) {
            const double x = (0.1 + 0.8 * i / 40.0) * width_inches * 2540;
            // Stroke s sits at 20%, 50% or 80% of the height and waves by 10% of it; seed shifts
            // the phase, so different seeds give different ink.
            const double y =
                (0.2 + 0.3 * s + 0.1 * std::sin(i * 0.5 + seed)) * height_inches * 2540;
            // Coordinates are truncated to whole ink units.
            points.push_back({std::int32_t(x), std::int32_t(y), 0.5f, 0});
        }
        ink.strokes.push_back(ink::make_stroke(points));
    }
    return ink::byte_array_of(ink::ink_to_stream(ink));
}

inline TPrescription sample_prescription() {
    TPrescription rx;
    rx.patient_id = 1;
    rx.show_doctor_info = true;
    rx.doctor_name = QStringLiteral("Ann Smith");
    rx.doctor_address = {QStringLiteral("12 Harbour Street"), QStringLiteral("Halifax NS B3H 1A1")};
    // The phone ends in an empty extension, which printed_phone drops on the page.
    rx.doctor_phone = QStringLiteral("(902) 555-0142 ext");
    rx.doctor_fax = QStringLiteral("(902) 555-0143");
    rx.patient_name = QStringLiteral("Maria Lopez");
    rx.patient_dob = QDateTime(QDate(1961, 4, 9), QTime(0, 0));
    rx.patient_address = {QStringLiteral("44 Elm Road APT 3 Dartmouth NS")};
    rx.rx_date = QDateTime(QDate(2026, 3, 5), QTime(10, 30));
    rx.include_drug_information = true;
    // The drug text has a product line and a number line, the form drug_information takes.
    rx.drug_information = {QStringLiteral("AMOXORA 500 CAPSULE"), QStringLiteral("DIN: 02400004")};
    rx.notes_text = {QStringLiteral("Take with food; finish the course.")};
    rx.number = QStringLiteral("1");
    rx.number_ = QStringLiteral("TID");
    rx.duration = QStringLiteral("7");
    rx.duration_unit = QStringLiteral("days");
    rx.total_ = QStringLiteral("Sufficient quantity");
    rx.refills = QStringLiteral("None");
    rx.do_not_substitute = true;
    return rx;
}

} // namespace quillchart::test
