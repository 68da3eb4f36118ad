/*
 * Builds the current doctor's letterhead from the user record and converts values between the
 * doctor windows' masked fields and their stored form. current_doctor_letterhead copies the name,
 * address and contact fields and decodes the stored signature once. signature_picture then draws
 * that signature at whatever resolution a caller asks for. The phone and fax helpers turn an
 * untouched mask into an empty string, and the pen-size helpers move between integer ink units of
 * a hundredth of a millimetre and the one-decimal millimetres shown.
 */
#include "doctor/doctor_info_unit.h"

#include <cmath>

namespace quillchart {

// Ink strokes are drawn at dpi on every call, while a stored picture comes back as stored whatever
// dpi is asked; the nothing case falls out of the switch to a null QImage.
QImage doctor_letterhead::signature_picture(double dpi) const {
    switch (signature.kind) {
    case ink::StoredHandwriting::Kind::ink:
        return ink::ink_to_bitmap(signature.ink, dpi);
    case ink::StoredHandwriting::Kind::picture:
        return signature.picture;
    case ink::StoredHandwriting::Kind::nothing:
        break;
    }
    return {};
}

doctor_letterhead current_doctor_letterhead(const TUser& user, bool application_ink_pure,
                                            QString* signature_problem) {
    doctor_letterhead head;
    head.name_line = QStringLiteral("Dr. ") + user.first_name + QLatin1Char(' ') + user.last_name;
    QString street = user.addr_street_number;
    if (!user.addr_apt.isEmpty())
        street += QStringLiteral(" APT ") + user.addr_apt;
    head.address_lines << street
                       << user.addr_city + QStringLiteral(", ") + user.addr_state +
                              QStringLiteral(", ") + user.addr_postal_code;
    head.phone = user.phone;
    head.fax = user.fax;
    head.e_mail = user.e_mail;
    head.dea = user.dea;
    // A signature that cannot be decoded throws here; the letterhead is still returned, with an
    // empty signature, so a page can be printed without it.
    try {
        head.signature =
            ink::read_stored_handwriting(ink::bytes_of(user.signature), application_ink_pure);
    } catch (const std::exception& error) {
        head.signature = {};
        if (signature_problem)
            *signature_problem = QString::fromUtf8(error.what());
    }
    return head;
}

QString doctor_phone_to_save(const QString& masked_text) {
    QString phone = masked_text.trimmed();
    // An untouched mask trims down to its bare punctuation, and that is saved as empty rather than
    // as the mask itself.
    if (phone == QLatin1String("(   )   -     ext"))
        return {};
    // "(555)123-4567 ext" has 17 characters; the word goes, the blank before it stays.
    if (phone.size() == 17)
        phone.remove(14, 3);
    return phone;
}

QString doctor_fax_to_save(const QString& masked_text) {
    if (masked_text.trimmed() == QLatin1String("(   )   -"))
        return {};
    // Anything other than the empty mask is kept untrimmed, blanks included.
    return masked_text;
}

QString pen_size_text(int pen_size) {
    // Units are hundredths of a millimetre: 150 gives 1.50, shown as 1.5.
    return QString::number(pen_size * 0.01, 'f', 1);
}

int pen_size_from_mm(double millimetres) {
    // lround absorbs floating error: 0.3 / 0.01 lands a hair beside 30 and still gives 30.
    return int(std::lround(millimetres / 0.01));
}

double pen_size_step(double shown, bool up) {
    // Rounded to one decimal so that repeated steps do not drift.
    const double tenths = std::round(shown * 10.0);
    // Steps stay within 0.1 to 1.0: at 1.0 up returns 1.0, and at 0.1 down returns 0.1. For
    // example 0.25 rounds to 3 tenths, and up gives 0.4.
    if (up && tenths < 10.0)
        return (tenths + 1.0) / 10.0;
    if (!up && tenths > 1.0)
        return (tenths - 1.0) / 10.0;
    return tenths / 10.0;
}

} // namespace quillchart
