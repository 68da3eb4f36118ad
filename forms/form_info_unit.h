#pragma once

#include "common/user_unit.h"
#include "forms/form_definition_unit.h"
#include "patients/patient_unit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// A form in memory as doctordesk fills it and formstudio designs it: the definition, the
// fill text, the pictures, the handwriting, and the field codes' values from the patient and
// user records.

namespace quillchart::forms {

// The designer's labels of the field codes; a code is its label's position.
const QStringList& field_code_labels();

// The value of one field code for a patient and user at a moment; empty for an unknown code
// or a missing record.
QString field_value(int code, const Tpatient* patient, const TUser* user, const QDateTime& now);

// What a box shows before it is cut to its width: with field codes, their non-empty values
// joined by one blank; without, its caption.
QString box_text(const form_box& box, const Tpatient* patient, const TUser* user,
                 const QDateTime& now);

class TForm_info {
public:
    int form_id = 0; // the design
    QStringList form_text;
    QStringList fill_text;
    QByteArray form_picture; // the scanned paper as stored (JPEG), possibly empty
    double w = 5.0;
    double h = 5.0;
    QString comments;
    QString version;
    QByteArray ink_payload;
    bool payload_is_isf = true;
    double ir_x = 0.0, ir_y = 0.0, ir_w = 0.0, ir_h = 0.0;
    const Tpatient* patient = nullptr; // not owned
    const TUser* user = nullptr;       // not owned

    // Takes a design's text: the size (5.0 inches when missing), comments and version (kept
    // when missing). Throws form_format_error and then changes nothing.
    void set_definition(int design_id, const QString& text);
    const form_definition& definition() const { return definition_; }

    // The text each box gets now, by box number; boxes with no text are left out.
    QMap<int, QString> box_texts(const QDateTime& now) const;

    // Takes a filed form's fill text, with the area of the handwriting. Throws
    // form_format_error and then changes nothing.
    void set_fill_text(const QString& text);
    // The fill text to file: "sn", the box texts given and the handwriting's area.
    QString filing_text(const QMap<int, QString>& written_texts) const;

private:
    form_definition definition_;
};

} // namespace quillchart::forms
