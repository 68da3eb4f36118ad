#pragma once

// Which EZClaim patient is a system patient. Names are compared exactly, letter case
// included, after trimming and bringing both to the same Unicode composition (an "é" typed
// as one character or as "e" and an accent is the same letter). With no middle name the
// middle initial is not compared; the birth date always is.

#include "common/odbc_unit.h"

#include <QDate>
#include <QString>
#include <unordered_map>
#include <vector>

namespace quillchart {

struct person_names {
    QString last, first, middle;
    QDate dob;
};

// The name as compared: trimmed, in Unicode composed form.
QString matching_name(const QString& name);

// Whether a system patient (the middle name may be empty) and an EZClaim patient are the
// same person: the automatic search's rule.
bool same_person(const person_names& system, const person_names& ezclaim);
// The stricter rule before a transfer: the middle name is compared even when empty.
bool same_patient(const person_names& system, const person_names& ezclaim);

// An index of the EZClaim patient list for finding many system patients quickly.
class ezclaim_patient_index {
public:
    // rows: the EZClaim patient list (patientid, patientlastname, patientfirstname,
    // patientmi, patientbirthdate).
    explicit ezclaim_patient_index(const result_set& rows);
    // The row of the first EZClaim patient that is this person, or -1.
    int find(const person_names& system) const;
    const person_names& person(int row) const { return people_.at(row); }

private:
    std::vector<person_names> people_;
    std::unordered_multimap<QString, int> by_name_; // last, first, dob
};

// An EZClaim row as the names compared.
person_names ezclaim_person(const result_set& rows, int row);

} // namespace quillchart
