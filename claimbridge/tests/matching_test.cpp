// Which EZClaim patient is a system patient: a table of pairs.

#include "claimbridge/ezclaim_matching_unit.h"

#include <gtest/gtest.h>

namespace quillchart {
namespace {

// One row of the pair table: the system side and the EZClaim side of a person, whether they should
// count as the same person, and a label printed beside any failure.
struct match_case {
    const char* what;
    person_names system;
    person_names ezclaim;
    bool same;
};

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Birth date shared by nearly every pair; the one case about dates moves the EZClaim side forward
// by a single day.
const QDate born(1970, 12, 31);

class Matching : public ::testing::TestWithParam<match_case> {};

// Each pair is checked twice, once against same_person and once through the index built from a
// result set, so the single-pair rule and the whole-list lookup have to agree.
TEST_P(Matching, FindsOnlyTheSamePerson) {
    const match_case& c = GetParam();
    EXPECT_EQ(same_person(c.system, c.ezclaim), c.same) << c.what;

    // The index used for the whole list answers as the rule does, with a decoy beside it.
    result_set rows({QStringLiteral("patientid"), QStringLiteral("patientlastname"),
                     QStringLiteral("patientfirstname"), QStringLiteral("patientmi"),
                     QStringLiteral("patientbirthdate")});
    // The decoy is the first row and differs in every field, so a lookup that answers with it
    // would show the index matched the wrong patient.
    rows.append_row({1, u("Decoy"), u("Person"), QString(), QDate(1950, 1, 1)});
    rows.append_row({2, c.ezclaim.last, c.ezclaim.first, c.ezclaim.middle, c.ezclaim.dob});
    // The expected 1 is the candidate's position as the second row, not its patientid of 2; -1
    // means no row matched.
    EXPECT_EQ(ezclaim_patient_index(rows).find(c.system), c.same ? 1 : -1) << c.what;
}

// Taken together the pairs show the rule: blanks around names are trimmed, letter case must match,
// an empty system middle name accepts any EZClaim initial, composed and decomposed accents are
// equal, but a missing accent, a blank for a hyphen, swapped names or a shortened multi-part name
// are not.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Matching,
    ::testing::Values(match_case{"same names and date",
                                 {u("Lee"), u("Ann"), u("B"), born},
                                 {u("Lee"), u("Ann"), u("B"), born},
                                 true},
                      match_case{"blanks around the names",
                                 {u(" Lee "), u("Ann "), u(" B"), born},
                                 {u("Lee"), u("Ann"), u("B"), born},
                                 true},
                      match_case{"no middle name matches any initial",
                                 {u("Lee"), u("Ann"), u(""), born},
                                 {u("Lee"), u("Ann"), u("Q"), born},
                                 true},
                      match_case{"a different middle initial",
                                 {u("Lee"), u("Ann"), u("B"), born},
                                 {u("Lee"), u("Ann"), u("C"), born},
                                 false},
                      match_case{"letter case differs",
                                 {u("LEE"), u("Ann"), u(""), born},
                                 {u("Lee"), u("Ann"), u(""), born},
                                 false},
                      match_case{"same name, other birth date",
                                 {u("Lee"), u("Ann"), u(""), born},
                                 {u("Lee"), u("Ann"), u(""), born.addDays(1)},
                                 false},
                      match_case{"first and last swapped",
                                 {u("Lee"), u("Ann"), u(""), born},
                                 {u("Ann"), u("Lee"), u(""), born},
                                 false},
                      match_case{"accent composed and decomposed",
                                 {u("Garc\u00eda"), u("Jos\u00e9"), u(""), born},
                                 {u("Garci\u0301a"), u("Jose\u0301"), u(""), born},
                                 true},
                      match_case{"accent missing on one side",
                                 {u("Garc\u00eda"), u("Jos\u00e9"), u(""), born},
                                 {u("Garcia"), u("Jose"), u(""), born},
                                 false},
                      match_case{"hyphenated name",
                                 {u("Smith-Jones"), u("Anne-Marie"), u(""), born},
                                 {u("Smith-Jones"), u("Anne-Marie"), u(""), born},
                                 true},
                      match_case{"hyphen against a blank",
                                 {u("Smith-Jones"), u("Ann"), u(""), born},
                                 {u("Smith Jones"), u("Ann"), u(""), born},
                                 false},
                      match_case{"multi-part last name",
                                 {u("De La Cruz"), u("Maria"), u(""), born},
                                 {u("De La Cruz"), u("Maria"), u(""), born},
                                 true},
                      match_case{"multi-part name cut short",
                                 {u("De La Cruz"), u("Maria"), u(""), born},
                                 {u("Cruz"), u("Maria"), u(""), born},
                                 false}));

// same_patient is stricter than same_person about the middle name: the empty-against-"Q" pair that
// the table accepts fails here, while an empty name against a single blank still passes, since the
// blank is trimmed away.
TEST(Matching, TransferNeedsTheMiddleNameEqualEvenWhenEmpty) {
    EXPECT_FALSE(
        same_patient({u("Lee"), u("Ann"), u(""), born}, {u("Lee"), u("Ann"), u("Q"), born}));
    EXPECT_TRUE(
        same_patient({u("Lee"), u("Ann"), u(""), born}, {u("Lee"), u("Ann"), u(" "), born}));
}

} // namespace
} // namespace quillchart
