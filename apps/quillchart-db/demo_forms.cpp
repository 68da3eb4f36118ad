/*
 * Draws three form designs as letter-size JPEG pages, stores each with its box layout in
 * table_formstudio, then files the first, the consent form, for each demo doctor's first patient
 * with synthetic handwriting as ink. paper_writer turns inch positions into pixels at 100 per inch
 * and strokes Hershey glyphs. letter_paper runs a design's drawing function on a white page and
 * encodes it, and design_text numbers a design's boxes and writes its definition text.
 * add_demo_forms does all of this in one transaction under the quillchart_owner role, records
 * version 130 there, and on any failure rolls back and throws AdminError.
 */
#include "demo_forms.h"

#include "forms/form_definition_unit.h"
#include "ink/ink_jpeg.h"
#include "ink/ink_payload.h"
#include "ink/synthetic_ink.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <vector>

namespace quillchart::server {

namespace {

// The row of demo_version that records this step.
constexpr int demo_forms_version = 130;

// The paper is drawn at 100 dots per inch, so positions below are inches × 100.
constexpr double dpi = 100.0;

// Printed text drawn with the Hershey stroke fonts: no font machinery is needed, so the tool
// draws its paper without a display.
class paper_writer {
public:
    // Both fonts are loaded from files once per writer. The painter is held by reference, so it
    // must outlive the writer, which letter_paper's inner block arranges.
    explicit paper_writer(QPainter& painter)
        : painter_(painter),
          roman_(recognition::HersheyFont::load(recognition::hershey_font_directory() /
                                                "timesr.jhf")),
          bold_(recognition::HersheyFont::load(recognition::hershey_font_directory() /
                                               "timesrb.jhf")) {}

    enum class align { left, centre, right };

    // Text with its baseline at y; cap is the capital letters' height; all in inches.
    void text(const QString& words, double x, double y, double cap, bool bold = false,
              align where = align::left) {
        const recognition::HersheyFont& font = bold ? bold_ : roman_;
        // cap is in inches. With a capital 21 font units tall, cap 0.2 gives 0.2 × 100 / 21, about
        // 0.95 pixels per font unit.
        const double scale = cap * dpi / 21.0; // a capital is 21 font units tall
        double left = x * dpi;
        // The width is measured before drawing so that the start can be moved. Centred text at x
        // 4.25 starts half its width left of pixel 425; right-aligned text starts a full width
        // left.
        const double width = advance(font, words) * scale;
        if (where == align::centre)
            left -= width / 2;
        else if (where == align::right)
            left -= width;
        // The stroke grows with the letter at cap × 100 / 12 pixels but never drops below one
        // pixel. The 0.09 inch address line would get 0.75 and is drawn at 1.
        QPen pen(Qt::black, std::max(1.0, cap * dpi / 12.0), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter_.setPen(pen);
        const double baseline = y * dpi;
        for (const QChar letter : words) {
            // A character for which the font has no glyph draws and advances nothing, as in
            // advance, so measured and drawn widths agree.
            const auto* glyph = font.glyph(char(letter.toLatin1()));
            if (!glyph)
                continue;
            for (const auto& stroke : glyph->strokes) {
                QPainterPath path;
                for (std::size_t i = 0; i < stroke.size(); ++i) {
                    // Points are placed screen-down: a point at font y 9 lands on the baseline,
                    // and smaller values rise above it.
                    const QPointF at(left + (stroke[i].first - glyph->left) * scale,
                                     baseline + (stroke[i].second - 9) * scale);
                    if (i == 0)
                        path.moveTo(at);
                    else
                        path.lineTo(at);
                }
                painter_.drawPath(path);
            }
            left += (glyph->right - glyph->left) * scale;
        }
    }

    // Words laid out in lines no wider than width from the baseline y down; returns the
    // baseline of the line after the last.
    double paragraph(const QString& words, double x, double y, double width, double cap,
                     double spacing) {
        // Unlike text, this scale leaves out dpi, because widths are compared in inches against
        // width. For example, with cap 0.1, 21 font units measure 0.1 inch.
        const double scale = cap / 21.0;
        QString line;
        for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // Greedy wrapping: a word that would push the line past width starts a new line. The
            // first word of a line is always taken, so a single word wider than width still gets a
            // line of its own.
            if (!line.isEmpty() && advance(roman_, longer) * scale > width) {
                text(line, x, y, cap);
                y += spacing;
                line = word;
            } else {
                line = longer;
            }
        }
        // The loop draws a line only when the next word overflows it, so the last line is drawn
        // here. For empty or all-space words nothing is drawn and y comes back unchanged.
        if (!line.isEmpty()) {
            text(line, x, y, cap);
            y += spacing;
        }
        return y;
    }

    // Width is in inches, 0.012 by default, about 1.2 pixels. Flat caps keep the line from
    // reaching past its ends.
    void line(double x0, double y0, double x1, double y1, double width = 0.012) {
        painter_.setPen(QPen(Qt::black, width * dpi, Qt::SolidLine, Qt::FlatCap));
        painter_.drawLine(QPointF(x0 * dpi, y0 * dpi), QPointF(x1 * dpi, y1 * dpi));
    }

    // A label followed by a line to write on, ending at x1.
    void field(const QString& label, double x, double y, double x1) {
        text(label, x, y, 0.12);
        // The writing line starts 0.08 inch after the label's width at the 0.12 inch cap used just
        // above. It sits 0.04 inch below the baseline.
        const double start = x + advance(roman_, label) * 0.12 / 21.0 + 0.08;
        line(start, y + 0.04, x1, y + 0.04, 0.008);
    }

    // Gives designs the painter for freehand shapes, as the exercise sheet's figures use; they set
    // their own pen.
    QPainter& painter() { return painter_; }

private:
    static double advance(const recognition::HersheyFont& font, const QString& words) {
        double units = 0;
        for (const QChar letter : words)
            if (const auto* glyph = font.glyph(char(letter.toLatin1())))
                units += glyph->right - glyph->left;
        return units;
    }

    QPainter& painter_;
    recognition::HersheyFont roman_;
    recognition::HersheyFont bold_;
};

// The shared heading of every design: name, address line and a rule across the top, centred on
// 4.25 inches, the middle of the 8.5 inch page.
void letterhead(paper_writer& paper) {
    paper.text(QStringLiteral("Maple Street Family Practice"), 4.25, 0.85, 0.22, true,
               paper_writer::align::centre);
    paper.text(QStringLiteral("120 Maple Street, Springfield  -  Telephone (555) 010-2400  -  "
                              "Fax (555) 010-2401"),
               4.25, 1.12, 0.09, false, paper_writer::align::centre);
    paper.line(0.75, 1.28, 7.75, 1.28, 0.02);
}

QByteArray letter_paper(const std::function<void(paper_writer&)>& draw) {
    QImage paper(int(8.5 * dpi), int(11 * dpi), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        // The block ends the painter before the image is encoded, so the page holds every stroke.
        QPainter painter(&paper);
        painter.setRenderHint(QPainter::Antialiasing);
        paper_writer writer(painter);
        draw(writer);
    }
    const std::vector<std::uint8_t> jpeg = ink::encode_jpeg(paper);
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
}

// Every box is 0.3 inch tall with the same font. The codes fill the box in order, so {3, 2} gives
// first name, then last name. number is left unset here and given by design_text.
forms::form_box box(double x, double y, double w, std::vector<int> codes,
                    const QString& caption = {}) {
    forms::form_box made;
    made.x = x;
    made.y = y;
    made.w = w;
    made.h = 0.3;
    made.field_codes = std::move(codes);
    made.font_name = QStringLiteral("DejaVu Sans");
    made.font_size = 0.14;
    made.caption = caption;
    return made;
}

// status goes to form_status as given. paper draws the page, and boxes carry the field codes
// placed on it, in inches.
struct demo_design {
    QString name;
    int status;
    std::vector<forms::form_box> boxes;
    std::function<void(paper_writer&)> paper;
};

// Field codes: 2 last name, 3 first name, 4 street, 6 city, 7 state, 8 postal code,
// 9 home phone, 14 user's last name, 15 user's first name, 21 user's phone, 22 user's fax,
// 27 date of birth as MM/dd/yyyy, 36 today as MM/dd/yyyy.
std::vector<demo_design> demo_designs() {
    // Each box is set against its drawn field. For example, the consent name box spans y 2.05 to
    // 2.35, covering the Patient name baseline at 2.3 and its writing line at 2.34.
    std::vector<demo_design> designs;

    // Consent must stay first, because add_demo_forms files its consent forms against the first
    // design id returned. Its four boxes become numbers 1 to 4, which the fill's box texts refer
    // to.
    designs.push_back(
        {QStringLiteral("Consent to Treatment"),
         1,
         {box(2.45, 2.05, 2.7, {3, 2}), box(6.75, 2.05, 1.0, {27}), box(6.0, 7.35, 1.6, {36}),
          box(2.15, 8.15, 3.0, {15, 14})},
         [](paper_writer& paper) {
             letterhead(paper);
             paper.text(QStringLiteral("CONSENT TO TREATMENT"), 4.25, 1.8, 0.2, true,
                        paper_writer::align::centre);
             paper.field(QStringLiteral("Patient name:"), 1.0, 2.3, 5.2);
             paper.field(QStringLiteral("Date of birth:"), 5.3, 2.3, 7.75);
             paper.paragraph(
                 QStringLiteral(
                     "I, the undersigned, consent to the examination and treatment that my "
                     "physician considers necessary. The nature, purpose and likely benefits of "
                     "the proposed treatment, its common risks and side effects, and the "
                     "alternatives to it, including no treatment, have been explained to me in "
                     "words I understand. I have had the opportunity to ask questions, and my "
                     "questions were answered. I understand that I may withdraw this consent at "
                     "any time before the treatment begins."),
                 1.0, 3.0, 6.5, 0.11, 0.3);
             paper.text(QStringLiteral("Procedure or treatment:"), 1.0, 5.2, 0.12, true);
             for (double y : {5.75, 6.25})
                 paper.line(1.0, y, 7.5, y, 0.006);
             paper.field(QStringLiteral("Patient signature:"), 1.0, 7.6, 5.0);
             paper.field(QStringLiteral("Date:"), 5.4, 7.6, 7.6);
             paper.field(QStringLiteral("Physician:"), 1.0, 8.4, 5.2);
             paper.field(QStringLiteral("Signature:"), 1.0, 9.2, 5.2);
             paper.text(QStringLiteral("A copy of this form is kept in the patient's chart."),
                        4.25, 10.3, 0.09, false, paper_writer::align::centre);
         }});

    designs.push_back(
        {QStringLiteral("Referral Letter"),
         1,
         {box(6.1, 1.55, 1.5, {36}), box(1.5, 2.95, 3.6, {3, 2}), box(6.0, 2.95, 1.5, {27}),
          box(1.95, 3.35, 5.6, {4, 6, 7, 8}), box(1.8, 3.75, 2.4, {9}),
          box(3.05, 8.95, 2.9, {15, 14}), box(1.8, 9.35, 1.9, {21}), box(4.6, 9.35, 2.0, {22})},
         [](paper_writer& paper) {
             letterhead(paper);
             paper.text(QStringLiteral("REFERRAL"), 1.0, 1.8, 0.2, true);
             paper.field(QStringLiteral("Date:"), 5.5, 1.8, 7.6);
             paper.field(QStringLiteral("To:"), 1.0, 2.3, 7.6);
             paper.line(1.35, 2.68, 7.6, 2.68, 0.008);
             paper.field(QStringLiteral("Re:"), 1.0, 3.2, 5.2);
             paper.field(QStringLiteral("DOB:"), 5.4, 3.2, 7.6);
             paper.field(QStringLiteral("Address:"), 1.0, 3.6, 7.6);
             paper.field(QStringLiteral("Phone:"), 1.0, 4.0, 4.2);
             paper.text(QStringLiteral("Reason for referral:"), 1.0, 4.6, 0.12, true);
             // Lines are drawn at 5.1, 5.5, 5.9, 6.3, 6.7 and 7.1 inches; the next, 7.5, is past
             // 7.2.
             for (double y = 5.1; y < 7.2; y += 0.4)
                 paper.line(1.0, y, 7.5, y, 0.006);
             paper.text(QStringLiteral("Relevant history and medications:"), 1.0, 7.45, 0.12,
                        true);
             for (double y : {7.9, 8.3})
                 paper.line(1.0, y, 7.5, y, 0.006);
             paper.field(QStringLiteral("Referring physician:"), 1.0, 9.2, 6.0);
             paper.field(QStringLiteral("Phone:"), 1.0, 9.6, 3.7);
             paper.field(QStringLiteral("Fax:"), 4.1, 9.6, 6.7);
             paper.field(QStringLiteral("Signature:"), 1.0, 10.2, 5.0);
         }});

    designs.push_back(
        {QStringLiteral("Low Back Pain - Home Exercises"),
         101,
         {box(1.5, 1.95, 3.6, {3, 2}), box(6.1, 1.95, 1.5, {36})},
         [](paper_writer& paper) {
             letterhead(paper);
             paper.text(QStringLiteral("LOW BACK PAIN: HOME EXERCISES"), 4.25, 1.75, 0.18, true,
                        paper_writer::align::centre);
             paper.field(QStringLiteral("For:"), 1.0, 2.2, 5.2);
             paper.field(QStringLiteral("Date:"), 5.5, 2.2, 7.6);
             QPainter& painter = paper.painter();
             painter.setBrush(Qt::NoBrush);
             // The figures use a 4 pixel pen. figure_pen restores it after the grey panel border
             // has changed the pen.
             auto figure_pen = [&] {
                 painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             };
             struct exercise {
                 const char* title;
                 const char* how;
             };
             const exercise exercises[] = {
                 {"1. Knee to chest", "Lie on your back. Pull one knee to your chest and hold for "
                                     "20 seconds. Repeat 5 times on each side."},
                 {"2. Pelvic tilt", "Lie on your back with your knees bent. Flatten your back "
                                   "against the floor and hold for 5 seconds. Repeat 10 times."},
                 {"3. Cat stretch", "On hands and knees, slowly arch your back up, then let it "
                                   "sag. Repeat 10 times, gently."}};
             for (int i = 0; i < 3; ++i) {
                 // Panels start at 2.8, 5.25 and 7.7 inches and are 2.2 tall, so the last ends at
                 // 9.9, above the closing note at 10.4.
                 const double top = 2.8 + i * 2.45;
                 painter.setPen(QPen(QColor(120, 120, 120), 2));
                 painter.drawRoundedRect(QRectF(0.9 * dpi, top * dpi, 6.7 * dpi, 2.2 * dpi), 12,
                                         12);
                 figure_pen();
                 // The floor line is 1.9 inch below the panel's top, in pixels; limb and head
                 // measure up from it.
                 const double floor = (top + 1.9) * dpi;
                 painter.drawLine(QPointF(1.1 * dpi, floor), QPointF(3.6 * dpi, floor));
                 // Limbs in inches, x from the page's left, y up from the floor.
                 auto limb = [&](double x0, double y0, double x1, double y1) {
                     painter.drawLine(QPointF(x0 * dpi, floor - y0 * dpi),
                                      QPointF(x1 * dpi, floor - y1 * dpi));
                 };
                 auto head = [&](double x, double y) {
                     painter.drawEllipse(QPointF(x * dpi, floor - y * dpi), 0.13 * dpi,
                                         0.13 * dpi);
                 };
                 if (i == 0) { // on the back, one knee held to the chest
                     head(1.35, 0.17);
                     limb(1.5, 0.12, 2.45, 0.1);
                     limb(2.45, 0.1, 3.45, 0.05);
                     limb(2.45, 0.1, 2.1, 0.62);
                     limb(2.1, 0.62, 2.55, 0.52);
                     limb(1.65, 0.13, 2.08, 0.55);
                 } else if (i == 1) { // on the back, knees bent, arms by the side
                     head(1.35, 0.17);
                     limb(1.5, 0.12, 2.45, 0.1);
                     limb(2.45, 0.1, 2.9, 0.6);
                     limb(2.9, 0.6, 3.25, 0.03);
                     limb(1.65, 0.12, 2.25, 0.04);
                 } else { // on hands and knees, the back arched up
                     head(1.3, 0.85);
                     QPainterPath back;
                     back.moveTo(1.5 * dpi, floor - 0.8 * dpi);
                     back.quadTo(2.2 * dpi, floor - 1.25 * dpi, 2.85 * dpi, floor - 0.8 * dpi);
                     painter.drawPath(back);
                     limb(1.55, 0.8, 1.6, 0.0);
                     limb(2.85, 0.8, 2.85, 0.03);
                     limb(2.85, 0.03, 3.45, 0.03);
                 }
                 // Title and instructions sit right of the figure from x 3.9. The instructions
                 // wrap at 3.5 inches, so they end by 7.4, inside the panel's right edge at 7.6.
                 paper.text(QString::fromLatin1(exercises[i].title), 3.9, top + 0.55, 0.14,
                            true);
                 paper.paragraph(QString::fromLatin1(exercises[i].how), 3.9, top + 1.0, 3.5,
                                 0.1, 0.28);
             }
             paper.text(QStringLiteral("Stop any exercise that makes the pain worse, and call "
                                       "the office."),
                        4.25, 10.4, 0.11, true, paper_writer::align::centre);
         }});
    return designs;
}

// Writes the bytes as \x followed by hex, PostgreSQL's hex input for bytea, so binary data travels
// as a text parameter cast with ::bytea. For example, bytes FF D8 give \xffd8.
QString hex_of(const QByteArray& bytes) {
    return QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex());
}

// The boxes are copied and numbered from 1 in the order listed, and shape_number is their count: 4
// for the consent design and 8 for the referral.
QString design_text(const demo_design& design) {
    forms::form_definition definition;
    definition.comments = forms::designer_comment(QDateTime::currentDateTime());
    definition.version = QStringLiteral("2");
    definition.w = 8.5;
    definition.h = 11.0;
    int number = 0;
    for (forms::form_box made : design.boxes) {
        made.number = ++number;
        definition.boxes.push_back(std::move(made));
    }
    definition.shape_number = number;
    return forms::write_form_definition(definition);
}

// What the doctor wrote on the consent form: the treatment, and the patient's signature.
ink::Ink consent_handwriting(const QString& signature, std::uint32_t seed) {
    // Two writings go into one ink: the treatment in joined cursive, then the signature in the
    // scripts font, slightly larger. They use seed and seed + 1, so the two differ. Their second
    // coordinates, 5.68 and 7.55 inches, lie just above the consent page's first treatment line at
    // 5.75 and its signature line at 7.64.
    const recognition::SyntheticHand hand;
    recognition::WritingStyle style;
    style.font = "cursive";
    style.joined = true;
    style.neatness = recognition::Neatness::typical;
    style.cap_height = 380;
    ink::Ink ink = hand.write("Influenza vaccine, left deltoid", style, seed,
                              ink::inches_to_himetric(1.1), ink::inches_to_himetric(5.68));
    style.font = "scripts";
    style.cap_height = 420;
    ink::Ink name = hand.write(signature.toStdString(), style, seed + 1,
                               ink::inches_to_himetric(2.45), ink::inches_to_himetric(7.55));
    // The signature's strokes are moved onto the treatment's ink, so the filing stores a single
    // ink.
    for (ink::Stroke& stroke : name.strokes)
        ink.strokes.push_back(std::move(stroke));
    return ink;
}

} // namespace

QStringList add_demo_forms(PgSession& database) {
    // A row for version 130 means the forms were added on an earlier run, so this returns at once.
    if (!database
             .query(QStringLiteral("SELECT 1 FROM quillchart.demo_version WHERE version = $1"),
                    {QString::number(demo_forms_version)})
             .isEmpty())
        return {};
    // Both lookups run before the transaction. For each doctor, patients keeps the lowest
    // patient_id among that doctor's progress notes, with the date of birth already formatted for
    // box 2.
    const QVector<QStringList> admin = database.query(QStringLiteral(
        "SELECT user_id FROM quillchart.table_users WHERE login_name = 'demo_admin'"));
    // Each demo doctor's first patient, with what the consent form's boxes show.
    const QVector<QStringList> patients = database.query(QStringLiteral(
        "SELECT DISTINCT ON (u.user_id) u.user_id, p.patient_id, p.first_name, p.last_name,"
        "       to_char(p.dob, 'MM/DD/YYYY'), u.first_name, u.last_name"
        "  FROM quillchart.table_progress_notes n"
        "  JOIN quillchart.table_users u ON u.user_id = n.user_id"
        "  JOIN quillchart.table_patients p ON p.patient_id = n.patient_id"
        " WHERE u.login_name IN ('dr_smith', 'dr_jones')"
        " ORDER BY u.user_id, p.patient_id"));
    // Without demo_admin, nothing is added and no version row is written, so a later run tries
    // again.
    if (admin.isEmpty())
        return {};

    int designs_added = 0;
    int filed = 0;
    // SET LOCAL lasts only until COMMIT or ROLLBACK, so the owner role covers exactly these
    // inserts.
    database.execute(QStringLiteral("BEGIN; SET LOCAL ROLE quillchart_owner"));
    try {
        QString consent_id;
        for (const demo_design& design : demo_designs()) {
            const QVector<QStringList> added = database.query(
                QStringLiteral("INSERT INTO quillchart.table_formstudio"
                               " (form_name, form_status, form_text, form_image, created_by,"
                               "  created_at)"
                               " VALUES ($1, $2::integer, $3, $4::bytea, $5::integer,"
                               "         localtimestamp(3))"
                               " RETURNING form_id"),
                {design.name, QString::number(design.status), design_text(design),
                 hex_of(letter_paper(design.paper)), admin.first().at(0)});
            // consent_id keeps the id of the first design inserted, the consent form.
            if (consent_id.isEmpty())
                consent_id = added.first().at(0);
            ++designs_added;
        }
        // Seeds run 11, 18, 25 and so on, one per patient. Each signature uses the next number, so
        // no two writings share a seed.
        std::uint32_t seed = 11;
        for (const QStringList& row : patients) {
            const QString patient_name = row.at(2) + QLatin1Char(' ') + row.at(3);
            // Filed a week before today, at 10:30 in the insert below. Box 3, the date box, shows
            // that day rather than today.
            const QDate filed_on = QDate::currentDate().addDays(-7);
            forms::form_fill fill;
            // Texts 1 to 4 follow the consent design's box numbers: name, date of birth, date and
            // physician.
            fill.shape_number = 4;
            fill.box_texts = {{1, patient_name},
                              {2, row.at(4)},
                              {3, filed_on.toString(QStringLiteral("MM/dd/yyyy"))},
                              {4, row.at(5) + QLatin1Char(' ') + row.at(6)}};
            const ink::Ink ink = consent_handwriting(patient_name, seed);
            seed += 7;
            const std::optional<ink::Rect> bounds = ink.bounds();
            // Himetric is 2540 per inch, so a right edge of 19050 gives 7.5 inches. An ink with no
            // bounds records 0 by 0.
            fill.ir_w = bounds ? bounds->right / 2540.0 : 0.0;
            fill.ir_h = bounds ? bounds->bottom / 2540.0 : 0.0;
            const std::vector<std::uint8_t> payload = ink::ink_to_stream(ink);
            // The doctor's initials, upper-cased: first and last names starting with a and b give
            // AB.
            const QString initials =
                (row.at(5).left(1) + row.at(6).left(1)).toUpper();
            // Each filing links the patient, the consent design and the doctor in row.at(0), with
            // category 7, the fill text and the ink bytes.
            database.query(
                QStringLiteral("INSERT INTO quillchart.table_forms_filed"
                               " (patient_id, design_id, _category, _date_time, _file_sign,"
                               "  user_id, _text, ink)"
                               " VALUES ($1::integer, $2::integer, 7,"
                               "         $3::date + time '10:30', $4, $5::integer, $6,"
                               "         $7::bytea)"),
                {row.at(1), consent_id, filed_on.toString(Qt::ISODate), initials, row.at(0),
                 forms::write_fill_text(fill),
                 hex_of(QByteArray(reinterpret_cast<const char*>(payload.data()),
                                   qsizetype(payload.size())))});
            ++filed;
        }
        // Recorded in the same transaction, so the version row exists only if every design and
        // filing was committed.
        database.query(QStringLiteral("INSERT INTO quillchart.demo_version (version, name) "
                                      "VALUES ($1, 'forms and filed forms')"),
                       {QString::number(demo_forms_version)});
        database.execute(QStringLiteral("COMMIT"));
    } catch (const std::exception& error) {
        // A failing ROLLBACK is swallowed, so the error that reached here, not the rollback's,
        // goes into AdminError.
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("Cannot add the demo forms: %1")
                             .arg(QString::fromLocal8Bit(error.what())));
    }
    return {QStringLiteral("forms: %1 designs, %2 filed consent forms")
                .arg(designs_added)
                .arg(filed)};
}

} // namespace quillchart::server
