/*
 * Turns field codes into text from a patient record, a user record and a moment, and holds one
 * form's definition and fill text for filling and filing. field_value sends each code to one of
 * three switches by range: date codes first, then user codes, and anything else to the patient
 * switch, so an unknown code falls to a default that returns empty. TForm_info::set_definition and
 * set_fill_text each read their text completely before changing any member, so a format error
 * leaves the object as it was.
 */
#include "forms/form_info_unit.h"

#include "patients/short_formats_unit.h"

#include <QLocale>

namespace quillchart::forms {

namespace {

// An invalid date, such as a default-constructed QDate for a patient with no birth date, gives an
// empty string. The C locale keeps "MMM" month abbreviations in English whatever the system locale
// is.
QString date_as(const QDate& date, const char* pattern) {
    return date.isValid() ? QLocale::c().toString(date, QLatin1String(pattern)) : QString();
}

// Only codes 0 to 10, 23 to 32 and 42 read the patient here; the others that reach this switch
// return empty.
QString patient_value(int code, const Tpatient& patient) {
    switch (code) {
    case 0:
        return patient.dob.isValid() ? short_date_text(patient.dob) : QString();
    case 1: {
        // sex is used as a position in this list, so 3 gives "NF"; QStringList::value returns an
        // empty string for a negative or too large position instead of failing.
        static const QStringList sexes{QStringLiteral("M"), QStringLiteral("F"),
                                       QStringLiteral("NM"), QStringLiteral("NF")};
        return sexes.value(patient.sex);
    }
    case 2:
        return patient.last_name;
    case 3:
        return patient.first_name;
    case 4:
        return patient.addr_number_street;
    case 5:
        return patient.addr_apt_number;
    case 6:
        return patient.addr_city;
    case 7:
        return patient.addr_state_province;
    case 8:
        return patient.addr_postal_code;
    case 9:
        return patient.home_phone;
    case 10:
        return patient.work_phone;
    case 23:
        return date_as(patient.dob, "dd-MMM-yyyy");
    case 24:
        return date_as(patient.dob, "dd/MM/yy");
    case 25:
        return date_as(patient.dob, "dd/MM/yyyy");
    case 26:
        return date_as(patient.dob, "MM/dd/yy");
    case 27:
        return date_as(patient.dob, "MM/dd/yyyy");
    case 28:
        return date_as(patient.dob, "dd");
    case 29:
        return date_as(patient.dob, "MM");
    case 30:
        return date_as(patient.dob, "yy");
    case 31:
        return date_as(patient.dob, "yyyy");
    case 32:
        return patient.insurance.ins_number;
    case 42:
        return patient.insurance.company_name;
    default:
        return {};
    }
}

QString user_value(int code, const TUser& user) {
    switch (code) {
    case 14:
        return user.last_name;
    case 15:
        return user.first_name;
    case 16:
        return user.addr_street_number;
    case 17:
        return user.addr_apt;
    case 18:
        return user.addr_city;
    case 19:
        return user.addr_state;
    case 20:
        return user.addr_postal_code;
    case 21:
        return user.phone;
    case 22:
        return user.fax;
    default:
        return {};
    }
}

// Codes 11 to 13 use the project's short formats and the rest use fixed patterns. Date and time
// both come from now, so every box filled with the same now shows the same moment.
QString date_value(int code, const QDateTime& now) {
    const QDate today = now.date();
    switch (code) {
    case 11:
        return short_date_text(today);
    case 12:
        return short_time_text(now.time());
    case 13:
        return short_date_text(today) + u' ' + short_time_text(now.time());
    case 33:
        return date_as(today, "dd/MM/yy");
    case 34:
        return date_as(today, "MM/dd/yy");
    case 35:
        return date_as(today, "dd/MM/yyyy");
    case 36:
        return date_as(today, "MM/dd/yyyy");
    case 37:
        return date_as(today, "dd");
    case 38:
        return date_as(today, "MM");
    case 39:
        return date_as(today, "yy");
    case 40:
        return date_as(today, "yyyy");
    case 41:
        return date_as(today, "dd-MMM-yyyy");
    default:
        return {};
    }
}

bool is_user_code(int code) {
    return code >= 14 && code <= 22;
}

// A code in either range goes to date_value and never reaches the patient or user switch.
bool is_date_code(int code) {
    return (code >= 11 && code <= 13) || (code >= 33 && code <= 41);
}

} // namespace

// A code is its position in this list: 43 entries cover codes 0 to 42, matching the switches
// above. Inserting or reordering an entry changes which label every later stored code shows.
const QStringList& field_code_labels() {
    static const QStringList labels{
        QStringLiteral("Patient DOB"),
        QStringLiteral("Patient Sex"),
        QStringLiteral("Patient Last Name"),
        QStringLiteral("Patient First Name"),
        QStringLiteral("Patient Address No. Street."),
        QStringLiteral("Patient Address Apt."),
        QStringLiteral("Patient Address City/Town"),
        QStringLiteral("Patient Address State/Prov."),
        QStringLiteral("Patient Address Postal Code"),
        QStringLiteral("Patient Home Phone"),
        QStringLiteral("Patient Work Phone"),
        QStringLiteral("Date"),
        QStringLiteral("Time"),
        QStringLiteral("DateTime"),
        QStringLiteral("User Last Name"),
        QStringLiteral("User First Name"),
        QStringLiteral("User Address No. Street."),
        QStringLiteral("User Address Apt."),
        QStringLiteral("User Address City/Town"),
        QStringLiteral("User Address State/Prov."),
        QStringLiteral("User Address Postal Code"),
        QStringLiteral("User Phone"),
        QStringLiteral("User Fax"),
        QStringLiteral("Patient DOB (dd-mmm-yyyy)"),
        QStringLiteral("Patient DOB (dd/mm/yy)"),
        QStringLiteral("Patient DOB (dd/mm/yyyy)"),
        QStringLiteral("Patient DOB (mm/dd/yy)"),
        QStringLiteral("Patient DOB (mm/dd/yyyy)"),
        QStringLiteral("Patient DOB (dd)"),
        QStringLiteral("Patient DOB (mm)"),
        QStringLiteral("Patient DOB (yy)"),
        QStringLiteral("Patient DOB (yyyy)"),
        QStringLiteral("Patient Insurance Number"),
        QStringLiteral("Date (dd/mm/yy)"),
        QStringLiteral("Date (mm/yy/yy)"),
        QStringLiteral("Date (dd/mm/yyyy)"),
        QStringLiteral("Date (mm/dd/yyyy)"),
        QStringLiteral("Date (dd)"),
        QStringLiteral("Date (mm)"),
        QStringLiteral("Date (yy)"),
        QStringLiteral("Date (yyyy)"),
        QStringLiteral("Date (dd-mmm-yyyy)"),
        QStringLiteral("Patient Insurance Name"),
    };
    return labels;
}

// A missing record empties only its own codes: date codes need neither pointer, and a null user
// leaves patient codes working.
QString field_value(int code, const Tpatient* patient, const TUser* user, const QDateTime& now) {
    if (is_date_code(code))
        return date_value(code, now);
    if (is_user_code(code))
        return user ? user_value(code, *user) : QString();
    return patient ? patient_value(code, *patient) : QString();
}

// When a box has any codes, its caption is never shown, even if every value is empty; empty values
// are dropped, so no double blanks appear.
QString box_text(const form_box& box, const Tpatient* patient, const TUser* user,
                 const QDateTime& now) {
    if (box.field_codes.empty())
        return box.caption;
    QStringList values;
    for (const int code : box.field_codes) {
        const QString value = field_value(code, patient, user, now);
        if (!value.isEmpty())
            values << value;
    }
    return values.join(u' ');
}

// The read goes into a local first, so if read_form_definition throws, definition_ and every field
// below stay unchanged.
void TForm_info::set_definition(int design_id, const QString& text) {
    form_definition read = read_form_definition(text, 5.0);
    definition_ = std::move(read);
    form_id = design_id;
    form_text = text.split(QStringLiteral("\r\n"));
    w = definition_.w;
    h = definition_.h;
    comments = definition_.comments;
    // comments is always replaced, taking the reader's default when absent, while version is
    // replaced only when the text has one.
    if (!definition_.version.isEmpty())
        version = definition_.version;
}

// Boxes come in box_order, so only present numbers up to shape_number are filled, and an empty
// text gets no entry.
QMap<int, QString> TForm_info::box_texts(const QDateTime& now) const {
    QMap<int, QString> texts;
    for (const form_box* box : definition_.box_order()) {
        const QString text = box_text(*box, patient, user, now);
        if (!text.isEmpty())
            texts.insert(box->number, text);
    }
    return texts;
}

// Only the raw lines and the four ir_ values are stored; the box texts are read again from
// fill_text when a filed page is built.
void TForm_info::set_fill_text(const QString& text) {
    const form_fill fill = read_fill_text(text);
    fill_text = text.split(QStringLiteral("\r\n"));
    ir_x = fill.ir_x;
    ir_y = fill.ir_y;
    ir_w = fill.ir_w;
    ir_h = fill.ir_h;
}

// shape_number comes from the current definition, not from any fill text read earlier.
QString TForm_info::filing_text(const QMap<int, QString>& written_texts) const {
    form_fill fill;
    fill.shape_number = definition_.shape_number;
    fill.box_texts = written_texts;
    fill.ir_x = ir_x;
    fill.ir_y = ir_y;
    fill.ir_w = ir_w;
    fill.ir_h = ir_h;
    return write_fill_text(fill);
}

} // namespace quillchart::forms
