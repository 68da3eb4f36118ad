#pragma once

// The doctor's own details as letters and prescriptions print them, and the small value
// rules of the doctor information and environment windows. No widgets.

#include "common/user_unit.h"
#include "ink/ink_functions_unit.h"

#include <QString>
#include <QStringList>

namespace quillchart {

// What a page written by the current doctor carries at its top and under its text.
struct doctor_letterhead {
    QString name_line;          // "Dr. " + first + " " + last
    QStringList address_lines;  // street (+ " APT " + apartment), then city, state, postal code
    QString phone;
    QString fax;
    QString e_mail;
    QString dea;
    // The signature as stored: ink, a picture, or nothing.
    ink::StoredHandwriting signature;
    // The signature as a picture at the given resolution; null when there is none.
    QImage signature_picture(double dpi = ink::picture_dpi) const;
};

// The letterhead of the logged-in user. A signature that cannot be read is left out and
// its reason given in signature_problem (when not null).
doctor_letterhead current_doctor_letterhead(const TUser& user, bool application_ink_pure,
                                            QString* signature_problem = nullptr);

// The phone as saved from its masked field: an untouched field is empty, a number without
// extension loses the word "ext" and keeps the blank before it.
QString doctor_phone_to_save(const QString& masked_text);
// The fax as saved: an untouched field is empty, anything else as typed.
QString doctor_fax_to_save(const QString& masked_text);

// "pen_size" in ink units shown in millimetres with one decimal (24 -> "0.2").
QString pen_size_text(int pen_size);
// A shown size back to ink units, rounded (0.2 -> 20).
int pen_size_from_mm(double millimetres);
// The pen-size arrows: up adds 0.1 below 1, down takes 0.1 above 0.1.
double pen_size_step(double shown, bool up);

} // namespace quillchart
