/*
 * Decides which EZClaim patient a system patient is. The index stores each row's names and birth
 * date in row order and hashes each row under its compared last name, first name and birth date.
 * find looks up that key and applies same_person only to the few rows that share it, so the
 * middle-name rule never scans the whole list. same_patient narrows same_person by also requiring
 * equal middle names.
 */
#include "claimbridge/ezclaim_matching_unit.h"

#include "claimbridge/ezclaim_database_unit.h"

namespace quillchart {

namespace {

// The 0x1F separator keeps the parts apart, so "Ann"+"Lee" and "An"+"nLee" give different keys. An
// invalid date adds an empty date part.
QString name_key(const QString& last, const QString& first, const QDate& dob) {
    return last + QChar(0x1F) + first + QChar(0x1F) + dob.toString(Qt::ISODate);
}

} // namespace

QString matching_name(const QString& name) {
    return name.trimmed().normalized(QString::NormalizationForm_C);
}

bool same_person(const person_names& system, const person_names& ezclaim) {
    if (system.dob != ezclaim.dob || matching_name(system.last) != matching_name(ezclaim.last) ||
        matching_name(system.first) != matching_name(ezclaim.first))
        return false;
    const QString middle = matching_name(system.middle);
    // An empty system middle name accepts any EZClaim initial. A given one must match exactly, so
    // "J" differs from "J.".
    return middle.isEmpty() || middle == matching_name(ezclaim.middle);
}

bool same_patient(const person_names& system, const person_names& ezclaim) {
    // Example: a system middle "" against an EZClaim "J" passes same_person but fails here.
    return same_person(system, ezclaim) &&
           matching_name(system.middle) == matching_name(ezclaim.middle);
}

person_names ezclaim_person(const result_set& rows, int row) {
    return {rows.value(row, QStringLiteral("patientlastname")).toString(),
            rows.value(row, QStringLiteral("patientfirstname")).toString(),
            rows.value(row, QStringLiteral("patientmi")).toString(),
            ezclaim_date(rows.value(row, QStringLiteral("patientbirthdate")))};
}

ezclaim_patient_index::ezclaim_patient_index(const result_set& rows) {
    people_.reserve(rows.row_count());
    by_name_.reserve(rows.row_count());
    for (int row = 0; row < rows.row_count(); ++row) {
        people_.push_back(ezclaim_person(rows, row));
        const person_names& person = people_.back();
        by_name_.emplace(
            name_key(matching_name(person.last), matching_name(person.first), person.dob), row);
    }
}

int ezclaim_patient_index::find(const person_names& system) const {
    const auto [begin, end] = by_name_.equal_range(
        name_key(matching_name(system.last), matching_name(system.first), system.dob));
    int best = -1;
    // The multimap's order within a key is unspecified, so the lowest row is kept. That row comes
    // first in the list's own order.
    for (auto it = begin; it != end; ++it)
        if (same_person(system, people_[it->second]) && (best < 0 || it->second < best))
            best = it->second;
    return best;
}

} // namespace quillchart
