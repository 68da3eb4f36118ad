/*
 * Lays out one patient's chart report onto pages and supplies the stored-procedure calls that read
 * its histories. write() opens a QPainter on the target's device, starts page 1, then draws the
 * chosen sections in a fixed order. Every line goes through room_for, which may end the page
 * through the target's next_page. A false answer there throws stopped, which write catches to
 * return false. Positions are kept in inches in y_ and multiplied by dpi_ only when drawn. History
 * sections read rows from a chart_report_source, and server_chart_source turns each request into a
 * procedure_call. write_chart_report_pdf wraps all of this for a PDF file.
 */
#include "doctor/chart_report_unit.h"

#include "common/datamodule_unit.h"
#include "ink/ink_functions_unit.h"
#include "patients/short_formats_unit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBoundaryFinder>

namespace quillchart {

namespace {

// Page geometry in inches for a Letter portrait page; every rectangle below is one of these values
// times dpi_, so the same layout fits a 600 dpi PDF or a 96 dpi preview image.
constexpr double page_width = 8.5;
constexpr double page_height = 11.0;
constexpr double margin = 0.5;
constexpr double content_top = 1.0;
// 11 - 0.5 = 10.5 inches: content must end above it, and the footer rule is drawn on it.
constexpr double bottom = page_height - margin;
// 8.5 - 2 × 0.5 = 7.5 inches of usable line width.
constexpr double text_width = page_width - 2 * margin;

// The style hint lets Qt fall back to another sans-serif face when Arial is not installed.
QFont arial(double points, bool bold = false, bool underline = false) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// Codes outside 0 to 3 give an empty string, so the demographic line then reads just "Sex: ".
QString sex_letters(int sex) {
    switch (sex) {
    case 0:
        return QStringLiteral("M");
    case 1:
        return QStringLiteral("F");
    case 2:
        return QStringLiteral("NM");
    case 3:
        return QStringLiteral("NF");
    default:
        return QString();
    }
}

QString marital_letters(int status) {
    static const char* const codes[] = {"S", "M", "CL", "Sep", "D", "W"};
    // The range check keeps a negative or too-large status from indexing past the six codes, which
    // gives an empty string instead.
    return status >= 0 && status < 6 ? QString::fromLatin1(codes[status]) : QString();
}

QString full_name(const Tpatient& patient) {
    // Trimming the first and middle pair leaves no double blank when the middle name is empty:
    // "Ann" + " " + "" trims to "Ann", and then the blank and the last name are added.
    return (patient.first_name + QLatin1Char(' ') + patient.middle_name).trimmed() +
           QLatin1Char(' ') + patient.last_name;
}

QDateTime limit_time(const QDate& limit) {
    // A null date gives a null QDateTime. Any other date gives midnight at the start of that day,
    // so the whole limit day counts.
    return limit.isNull() ? QDateTime() : QDateTime(limit, QTime(0, 0));
}

// Appends @limited with the period number and then the limit date under the caller's parameter
// name. An unlimited period has a null limit, which is sent as a typed date_time null rather than
// a date. It returns the same call so callers can move it out.
procedure_call& add_limit(procedure_call& call, int period, const QDate& limit,
                          const QString& date_name) {
    call.integer(period, QStringLiteral("@limited"));
    if (limit.isNull())
        call.null_value(sql_type::date_time, date_name);
    else
        call.date_time(limit_time(limit), date_name);
    return call;
}

} // namespace

// The index is the period number that chart_period_limit reads: 0 is unlimited and 8 is one year.
// A static list keeps the returned reference valid.
const QStringList& chart_period_names() {
    static const QStringList names = {
        QStringLiteral("Unlimited information"), QStringLiteral("Limited 1 week ago"),
        QStringLiteral("Limited 2 weeks ago"),   QStringLiteral("Limited 3 weeks ago"),
        QStringLiteral("Limited 1 month ago"),   QStringLiteral("Limited 2 months ago"),
        QStringLiteral("Limited 3 months ago"),  QStringLiteral("Limited 6 months ago"),
        QStringLiteral("Limited 1 year ago")};
    return names;
}

QDate chart_period_limit(int period, const QDate& today) {
    // A month counts 30 days and a year 360.
    static const int days[] = {0, 7, 14, 21, 30, 60, 90, 180, 360};
    // Period 0 and any out-of-range value give a null date, which means no limit. The check also
    // keeps the days index within 1 to 8. Example: period 4 gives today less 30 days.
    if (period <= 0 || period > 8)
        return {};
    return today.addDays(-days[period]);
}

// Calls ------------------------------------------------------------------------------------

procedure_call sp_dx_get_history_for_report_call(int patient_id, int count, int period,
                                                 const QDate& limit) {
    // The patient id and record count go in the first input group, and then add_limit appends the
    // period and date parameters.
    procedure_call call(QStringLiteral("sp_dx_get_history_for_report"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .integer(count, QStringLiteral("@number_of_record"));
    // add_limit returns a reference to the local call, so it is moved rather than copied into the
    // return value.
    return std::move(add_limit(call, period, limit, QStringLiteral("@limited_date")));
}

procedure_call sp_rx_get_history_for_report_call(int patient_id, int count, int period,
                                                 const QDate& limit) {
    procedure_call call(QStringLiteral("sp_rx_get_history_for_report"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .integer(count, QStringLiteral("@number_of_record"));
    return std::move(add_limit(call, period, limit, QStringLiteral("@limted_date")));
}

procedure_call sp_progress_notes_get_history_for_report_call(int patient_id, int count, int period,
                                                             const QDate& limit, int skip,
                                                             int take) {
    // Skip and take are appended after the limit parameters so the server returns a single piece
    // of rows; the writer asks for the pieces in turn.
    procedure_call call(QStringLiteral("sp_progress_notes_get_history_for_report"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .integer(count, QStringLiteral("@record_number"));
    add_limit(call, period, limit, QStringLiteral("@limited_date"));
    call.integer(skip, QStringLiteral("@skip_rows")).integer(take, QStringLiteral("@take_rows"));
    return call;
}

procedure_call sp_vitals_get_history_for_report_call(int patient_id, int vital_number, int count,
                                                     int period, const QDate& limit, int skip,
                                                     int take) {
    // vital_number picks the series; the writer passes 1 to 4.
    procedure_call call(QStringLiteral("sp_vitals_get_history_for_report"));
    call.in_group_one()
        .integer(patient_id, QStringLiteral("@patient_id"))
        .integer(vital_number, QStringLiteral("@vital_number"))
        .integer(count, QStringLiteral("@record_number"));
    add_limit(call, period, limit, QStringLiteral("@limited_date"));
    call.integer(skip, QStringLiteral("@skip_rows")).integer(take, QStringLiteral("@take_rows"));
    return call;
}

bool server_chart_source::dx_history(int count, int period, const QDate& limit, result_set& rows,
                                     QString& reason) {
    // Each source method runs the matching call for the stored patient id and returns open_query's
    // result. rows and reason are handed through for it to fill.
    return database_.open_query(sp_dx_get_history_for_report_call(patient_id_, count, period, limit),
                                rows, QString(), reason);
}

bool server_chart_source::rx_history(int count, int period, const QDate& limit, result_set& rows,
                                     QString& reason) {
    return database_.open_query(sp_rx_get_history_for_report_call(patient_id_, count, period, limit),
                                rows, QString(), reason);
}

bool server_chart_source::progress_notes(int count, int period, const QDate& limit, int skip,
                                         int take, result_set& rows, QString& reason) {
    return database_.open_query(sp_progress_notes_get_history_for_report_call(
                                    patient_id_, count, period, limit, skip, take),
                                rows, QString(), reason);
}

bool server_chart_source::vitals(int vital_number, int count, int period, const QDate& limit,
                                 int skip, int take, result_set& rows, QString& reason) {
    return database_.open_query(sp_vitals_get_history_for_report_call(
                                    patient_id_, vital_number, count, period, limit, skip, take),
                                rows, QString(), reason);
}

// Targets ----------------------------------------------------------------------------------

QPaintDevice& paged_device_target::device() {
    // The page is set up again every time the device is asked for. Zero device margins make the
    // drawable area the whole 8.5 × 11 inch page, so the writer's own margin is the only one.
    device_.setPageSize(QPageSize(QPageSize::Letter));
    device_.setPageOrientation(QPageLayout::Portrait);
    device_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    return device_;
}

bool paged_device_target::next_page(QPainter&, int finished_page) {
    // page_done hears of the finished page before a new page is made, so a false answer stops the
    // report without starting an empty page. With no page_done set, the report never stops here.
    if (page_done && !page_done(finished_page))
        return false;
    device_.newPage();
    return true;
}

void paged_device_target::finish(QPainter&, int last_page) {
    // The last page is reported too; its answer is ignored because nothing follows it.
    if (page_done)
        page_done(last_page);
}

// Pages are numbered from 1, so a wanted page below 1 becomes 1. At 96 dpi the image is 816 × 1056
// pixels.
single_page_target::single_page_target(int wanted_page, double dpi)
    : wanted_(std::max(wanted_page, 1)),
      image_(int(page_width * dpi), int(page_height * dpi), QImage::Format_RGB32) {
    // Storing the resolution as dots per metre makes the image's logicalDpiX report dpi back, and
    // write() reads dpi_ from it. Example: 96 / 0.0254 = 3779.5, plus 0.5 gives 3780.
    const int dots_per_metre = int(dpi / 0.0254 + 0.5);
    image_.setDotsPerMeterX(dots_per_metre);
    image_.setDotsPerMeterY(dots_per_metre);
    // A new QImage holds undefined pixels, so the first page is cleared to white.
    image_.fill(Qt::white);
}

bool single_page_target::next_page(QPainter& painter, int finished_page) {
    // Once the wanted page is finished, a copy is kept and false is returned; the writer then
    // throws stopped, so later pages are never drawn.
    if (finished_page >= wanted_) {
        kept_ = image_.copy();
        kept_number_ = finished_page;
        return false;
    }
    // An earlier page is wiped through the active painter, and the next page draws over the same
    // pixels, so one image serves all pages.
    painter.fillRect(QRectF(0, 0, image_.width(), image_.height()), Qt::white);
    return true;
}

void single_page_target::finish(QPainter&, int last_page) {
    // Reached only when the report ends on or before the wanted page, so page() then holds the
    // last page, and ended_ tells the preview that no later page exists.
    kept_ = image_.copy();
    kept_number_ = last_page;
    ended_ = true;
}

// The writer -------------------------------------------------------------------------------

chart_report_writer::chart_report_writer(const Tpatient& patient,
                                         const chart_report_options& options,
                                         chart_report_source& source)
    : footer_text(QStringLiteral("Quillchart  ") + vendor_web_address), patient_(patient),
      options_(options), source_(source) {
    // The limit is worked out once, so every history section uses the same date.
    limit_ = chart_period_limit(options.period, options.today);
}

double chart_report_writer::line_height() const {
    // lineSpacing is in device pixels, and dividing by dpi_ gives inches to match y_. It measures
    // the painter's current font, so callers set the font first.
    return QFontMetricsF(painter_->font(), painter_->device()).lineSpacing() / dpi_;
}

void chart_report_writer::header() {
    const double left = margin * dpi_;
    const double width = text_width * dpi_;
    painter_->setPen(Qt::black);
    painter_->setFont(arial(12));
    // The name and the file id share one rectangle, left and right aligned, on a line as tall as
    // the 12 pt font.
    const double header_height = line_height();
    const QRectF line(left, margin * dpi_, width, header_height * dpi_);
    painter_->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Patient: ") + full_name(patient_));
    painter_->drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("File: ") + patient_.file_id.trimmed());
    painter_->setFont(arial(8));
    const QRectF date_line(left, (margin + header_height) * dpi_, width, line_height() * dpi_);
    painter_->drawText(date_line, Qt::AlignRight | Qt::AlignVCenter,
                       short_date_text(options_.today) + QStringLiteral("  page ") +
                           QString::number(page_));
    // The rule spans the whole page width from x = 0, not just the text width.
    painter_->fillRect(QRectF(0, 0.93 * dpi_, page_width * dpi_, 0.01 * dpi_), Qt::black);
    painter_->setFont(arial(10));
    // Content always starts at content_top, whatever height the header lines took.
    y_ = content_top;
}

void chart_report_writer::footer() {
    // The footer rule sits on bottom, and the 6 pt text is 0.12 inches below it; the font goes
    // back to 10 pt for the body text.
    painter_->fillRect(QRectF(0, bottom * dpi_, page_width * dpi_, 0.01 * dpi_), Qt::black);
    painter_->setFont(arial(6));
    const QRectF line(margin * dpi_, (bottom + 0.12) * dpi_, text_width * dpi_,
                      line_height() * dpi_);
    painter_->drawText(line, Qt::AlignRight | Qt::AlignVCenter, footer_text);
    painter_->setFont(arial(10));
}

void chart_report_writer::start_page() {
    // The page count rises before the header is drawn so the header shows the new number; the
    // first page is 1.
    ++page_;
    header();
}

void chart_report_writer::end_page(bool last) {
    footer();
    // The last page goes to finish, not next_page. Otherwise a refused next page throws stopped,
    // which unwinds out of whatever section is drawing up to write's catch.
    if (last) {
        target_->finish(*painter_, page_);
        return;
    }
    if (!target_->next_page(*painter_, page_))
        throw stopped{};
}

void chart_report_writer::room_for(double inches, const QString& continued_title) {
    // Nothing happens while the block still ends at or above bottom. Example: y_ 10.2 plus 0.5 is
    // 10.7, more than 10.5, so the page breaks and y_ restarts at 1.0.
    if (y_ + inches <= bottom)
        return;
    // end_page and start_page change the font, so the caller's font is saved and restored around
    // them.
    const QFont kept = painter_->font();
    end_page(false);
    start_page();
    // A section broken across pages repeats its title on the new page in bold with " (cont.)".
    if (!continued_title.isEmpty()) {
        painter_->setFont(arial(10, true));
        const double height = line_height();
        painter_->drawText(QRectF(margin * dpi_, y_ * dpi_, text_width * dpi_, height * dpi_),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           continued_title + QStringLiteral(" (cont.)"));
        y_ += height;
    }
    painter_->setFont(kept);
}

void chart_report_writer::section_title(const QString& title) {
    // Half an inch is reserved so a title is not drawn in the last sliver of a page, and then one
    // empty 10 pt line is added.
    room_for(0.5);
    painter_->setFont(arial(10));
    y_ += line_height(); // the empty line every section starts with
    // The demographic section passes no title and gets only the empty line.
    if (title.isEmpty())
        return;
    painter_->setFont(arial(10, true));
    const double height = line_height();
    painter_->drawText(QRectF(margin * dpi_, y_ * dpi_, text_width * dpi_, height * dpi_),
                       Qt::AlignLeft | Qt::AlignVCenter, title);
    y_ += height;
    painter_->setFont(arial(10));
}

void chart_report_writer::text_line(const QString& text, const QString& continued_title,
                                    bool bold, bool underline, Qt::Alignment align) {
    // Half an inch is reserved although a line is shorter, so pages break when less than half an
    // inch remains. The continued title lets a break repeat the section heading.
    room_for(0.5, continued_title);
    painter_->setFont(arial(10, bold, underline));
    const double height = line_height();
    painter_->drawText(QRectF(margin * dpi_, y_ * dpi_, text_width * dpi_, height * dpi_),
                       align | Qt::AlignVCenter, text);
    y_ += height;
    painter_->setFont(arial(10));
}

// Each paragraph from text_lines is filled greedily with words split on single blanks, measured in
// the 10 pt body font on the painter's device. Consecutive blanks give empty words, and an empty
// paragraph still gives one empty line.
QStringList chart_report_writer::wrap(const QString& text, double width_inches) const {
    const QFontMetricsF metrics(arial(10), painter_->device());
    const double width = width_inches * dpi_;
    QStringList lines;
    for (const QString& paragraph : text_lines(text)) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            // A word wider than the line is cut where it fills it.
            line = word;
            // Cuts an over-wide word into the longest prefixes that fit, never shorter than one
            // character, so a single character wider than the line still moves on. Example: 120
            // characters with 90 fitting give a 90-character line, and the remaining 30 continue
            // as the open line.
            while (metrics.horizontalAdvance(line) > width && line.size() > 1) {
                int fit = line.size() - 1;
                while (fit > 1 && metrics.horizontalAdvance(line.left(fit)) > width)
                    --fit;
                lines << line.left(fit);
                line = line.mid(fit);
            }
        }
        // Whatever is left of the paragraph becomes its last line.
        lines << line;
    }
    return lines;
}

void chart_report_writer::wrapped_text(const QString& text, const QString& title,
                                       const QString& empty_text) {
    const QStringList lines = wrap(text, text_width);
    // empty_text is printed only when wrap returns no lines; callers passing an empty string then
    // get a blank line that still takes a line's height.
    if (lines.isEmpty()) {
        text_line(empty_text, title);
        return;
    }
    for (const QString& line : lines)
        text_line(line, title);
}

void chart_report_writer::picture(const QImage& image, const QString& title) {
    // A null image draws nothing and takes no space.
    if (image.isNull())
        return;
    // Drawn at 96 pixels per inch, made smaller only when wider or taller than a page.
    QSizeF inches(image.width() / 96.0, image.height() / 96.0);
    // Example: a 960 × 480 pixel image is 10 × 5 inches. The bound is 7.5 × 8.75 (10.5 - 0.45 -
    // 1.0 - 0.3), boundedTo gives 7.5 × 5, and keeping the aspect ratio scales it to 7.5 × 3.75.
    inches.scale(inches.boundedTo(QSizeF(text_width, bottom - 0.45 - content_top - 0.3)),
                 Qt::KeepAspectRatio);
    // Asking for a whole page height always exceeds bottom, so this forces a page break whenever
    // the picture would not fit.
    if (y_ + inches.height() > bottom - 0.45)
        room_for(page_height, title);
    painter_->drawImage(QRectF(margin * dpi_, y_ * dpi_, inches.width() * dpi_,
                               inches.height() * dpi_),
                        image);
    y_ += inches.height();
}

void chart_report_writer::handwriting(const QByteArray& payload, const QString& title) {
    try {
        // Ink is drawn at 96 dpi to match picture's 96 pixels per inch, so it keeps its natural
        // size. Any other kind draws nothing.
        const ink::StoredHandwriting stored =
            ink::read_stored_handwriting(ink::bytes_of(payload), options_.application_ink_pure);
        if (stored.kind == ink::StoredHandwriting::Kind::ink)
            picture(ink::ink_to_bitmap(stored.ink, 96), title);
        else if (stored.kind == ink::StoredHandwriting::Kind::picture)
            picture(stored.picture, title);
    } catch (const std::exception& error) {
        // A payload that fails to read prints the exception's message as one line in the section.
        text_line(QString::fromUtf8(error.what()).trimmed(), title);
    }
}

void chart_report_writer::failed(const QString& title, const QString& log_text,
                                 const QString& reason) {
    chart_section_failure failure;
    // Each failure is kept for the caller with its log text followed by the reason. The report
    // shows a single line in the section's place, and callers return right after.
    failure.permission = is_permission_refusal(reason);
    failure.log_text = log_text + reason;
    failures_.push_back(failure);
    text_line(failure.permission ? QStringLiteral("You do not have permission for this option.")
                                 : QStringLiteral("Error"),
              title);
}

void chart_report_writer::demographic() {
    section_title(QString());
    // The apartment part is added only when present. The address is wrapped because it may be
    // longer than a line, while the other demographic fields take one line each.
    QString address = QStringLiteral("Address: ") + patient_.addr_number_street;
    if (!patient_.addr_apt_number.isEmpty())
        address += QStringLiteral(" Apt ") + patient_.addr_apt_number;
    address += QStringLiteral(", ") + patient_.addr_city + QStringLiteral(", ") +
               patient_.addr_state_province + QStringLiteral(", ") + patient_.addr_postal_code;
    for (const QString& line : wrap(address, text_width))
        text_line(line, QString());
    text_line(QStringLiteral("Home Phone: ") + patient_.home_phone + QStringLiteral("  ") +
                  QStringLiteral("Work Phone: ") + patient_.work_phone,
              QString());
    text_line(QStringLiteral("DOB: ") + short_date_text(patient_.dob), QString());
    text_line(QStringLiteral("Sex: ") + sex_letters(patient_.sex), QString());
    text_line(QStringLiteral("MARITAL STATUS: ") + marital_letters(patient_.marital_status),
              QString());
}

void chart_report_writer::dx_history() {
    const QString title = QStringLiteral("Dx History");
    section_title(title);
    result_set rows;
    QString reason;
    // counts[0] is the Dx count. A failed read or an empty result prints one line and ends the
    // section.
    if (!source_.dx_history(options_.counts[0], options_.period, limit_, rows, reason)) {
        failed(title, QStringLiteral("Unable to show the Dx information.\r\nReason: \r\n"), reason);
        return;
    }
    if (rows.empty()) {
        text_line(QStringLiteral("No information"), title);
        return;
    }
    // An inch is required before the column header, so the header row does not end a page on its
    // own.
    room_for(1.0, title);
    // Columns are 1 inch for the date, 0.5 for the code and the remaining 6.0 for the info. Each
    // record takes exactly one line, unwrapped.
    const auto row_of = [this](const QString& date, const QString& code, const QString& info,
                               bool bold) {
        painter_->setFont(arial(10, bold));
        const double height = line_height();
        const double top = y_ * dpi_;
        painter_->drawText(QRectF(margin * dpi_, top, 1.0 * dpi_, height * dpi_),
                           Qt::AlignLeft | Qt::AlignVCenter, date);
        painter_->drawText(QRectF((margin + 1.0) * dpi_, top, 0.5 * dpi_, height * dpi_),
                           Qt::AlignLeft | Qt::AlignVCenter, code);
        painter_->drawText(QRectF((margin + 1.5) * dpi_, top, (text_width - 1.5) * dpi_,
                                  height * dpi_),
                           Qt::AlignLeft | Qt::AlignVCenter, info);
        y_ += height;
        painter_->setFont(arial(10));
    };
    row_of(QStringLiteral("Date"), QStringLiteral("Code"), QStringLiteral("Info"), true);
    for (int row = 0; row < rows.row_count(); ++row) {
        // Each row needs only 0.2 inches, so rows run closer to the bottom than text_line allows.
        // After a break only the "(cont.)" title is repeated, not the column header.
        room_for(0.2, title);
        row_of(short_date_text(rows.value(row, QStringLiteral("start_time")).toDate()),
               rows.value(row, QStringLiteral("icd_code")).toString(),
               rows.value(row, QStringLiteral("icd_info")).toString(), false);
    }
}

void chart_report_writer::rx_history() {
    const QString title = QStringLiteral("Rx History");
    section_title(title);
    result_set rows;
    QString reason;
    if (!source_.rx_history(options_.counts[1], options_.period, limit_, rows, reason)) {
        failed(title, QStringLiteral("Unable to show the Rx information.\r\nReason: \r\n"), reason);
        return;
    }
    if (rows.empty()) {
        text_line(QStringLiteral("No information"), title);
        return;
    }
    room_for(1.0, title);
    // The drug column is 7.5 - 1.0 = 6.5 inches wide.
    const double drug_width = text_width - 1.0;
    const auto row_of = [this, drug_width](const QString& date, const QString& drug, bool bold) {
        painter_->setFont(arial(10, bold));
        const double height = line_height();
        painter_->drawText(QRectF(margin * dpi_, y_ * dpi_, 1.0 * dpi_, height * dpi_),
                           Qt::AlignLeft | Qt::AlignVCenter, date);
        painter_->drawText(QRectF((margin + 1.0) * dpi_, y_ * dpi_, drug_width * dpi_,
                                  height * dpi_),
                           Qt::AlignLeft | Qt::AlignVCenter, drug);
        y_ += height;
        painter_->setFont(arial(10));
    };
    row_of(QStringLiteral("Date"), QStringLiteral("Drug Information"), true);
    const QFontMetricsF metrics(arial(10), painter_->device());
    for (int row = 0; row < rows.row_count(); ++row) {
        // The wrapped lines are joined with blanks as long as they fit the column.
        QStringList joined;
        for (const QString& line :
             wrap(rows.value(row, QStringLiteral("drug_information")).toString(), text_width)) {
            // The text is first wrapped at the full 7.5 inches. Each line is appended to the
            // previous one when both fit in 6.5 inches, and otherwise rewrapped to 6.5, so short
            // lines merge and long ones fold.
            if (!joined.isEmpty() && metrics.horizontalAdvance(joined.last() + QLatin1Char(' ') +
                                                               line) <= drug_width * dpi_)
                joined.last() += QLatin1Char(' ') + line;
            else
                joined += wrap(line, drug_width);
        }
        // A drug with no text still gets one row carrying its date.
        if (joined.isEmpty())
            joined << QString();
        for (int i = 0; i < joined.size(); ++i) {
            room_for(0.2, title);
            // The date appears only on the first line of each drug.
            row_of(i == 0 ? short_date_text(rows.value(row, QStringLiteral("_date")).toDate())
                          : QString(),
                   joined[i], false);
        }
    }
}

void chart_report_writer::progress_notes() {
    const QString title = QStringLiteral("Progress Notes");
    section_title(title);
    const int count = options_.counts[2];
    int printed = 0;
    // Reads in pieces of piece_rows. Example: count 120 with 50 per piece asks for skip 0 take 50,
    // skip 50 take 50, then skip 100 take 20.
    for (int skip = 0; skip < count; skip += piece_rows) {
        result_set rows;
        QString reason;
        if (!source_.progress_notes(count, options_.period, limit_, skip,
                                    std::min(piece_rows, count - skip), rows, reason)) {
            failed(title, QStringLiteral("Unable to show Progress Notes.\r\nReason: \r\n"), reason);
            return;
        }
        // printed counts every row drawn across all pieces, so "No information" appears only when
        // no piece had any row.
        for (int row = 0; row < rows.row_count(); ++row, ++printed) {
            text_line(QStringLiteral("Date: ") +
                          short_date_text(rows.value(row, QStringLiteral("a_date_time")).toDate()),
                      title);
            const QString text = rows.value(row, QStringLiteral("text_note")).toString();
            // A note with non-blank text prints the text; only a blank note falls back to the
            // handwriting payload in the row's third column.
            if (!text.trimmed().isEmpty()) {
                wrapped_text(text, title, QString());
                continue;
            }
            const QByteArray payload = rows.value(row, 2).toByteArray();
            handwriting(payload, title);
        }
        // A piece shorter than asked means no more rows, which saves a needless call.
        if (rows.row_count() < std::min(piece_rows, count - skip))
            break;
    }
    if (printed == 0)
        text_line(QStringLiteral("No information"), title);
}

// Follows the same piece loop as the progress notes. The date line is bold and underlined, and the
// caller's count and title choose the series.
void chart_report_writer::vitals(int vital_number, const QString& title, int count) {
    section_title(title);
    int printed = 0;
    for (int skip = 0; skip < count; skip += piece_rows) {
        result_set rows;
        QString reason;
        if (!source_.vitals(vital_number, count, options_.period, limit_, skip,
                            std::min(piece_rows, count - skip), rows, reason)) {
            failed(title,
                   QStringLiteral("Unable to show ") + title + QStringLiteral("\r\nReason: \r\n"),
                   reason);
            return;
        }
        for (int row = 0; row < rows.row_count(); ++row, ++printed) {
            text_line(QStringLiteral("Date: ") +
                          short_date_text(rows.value(row, QStringLiteral("a_date_time")).toDate()),
                      title, true, true);
            const QString value = rows.value(row, QStringLiteral("str_value")).toString();
            const QByteArray payload = rows.value(row, QStringLiteral("image_value")).toByteArray();
            // Handwriting is drawn only when the value is blank and a payload exists; a blank
            // value with no payload prints a blank line.
            if (!value.trimmed().isEmpty() || payload.isEmpty()) {
                wrapped_text(value, title, QString());
                continue;
            }
            handwriting(payload, title);
        }
        if (rows.row_count() < std::min(piece_rows, count - skip))
            break;
    }
    if (printed == 0)
        text_line(QStringLiteral("No information"), title);
}

bool chart_report_writer::write(chart_page_target& target) {
    // Target, page count and failures are reset, so one writer can be used for several targets,
    // for example preview pages.
    target_ = &target;
    page_ = 0;
    failures_.clear();
    QPaintDevice& device = target.device();
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("The page cannot be drawn on.");
    painter_ = &painter;
    // dpi_ comes from the device, for example 600 for the PDF writer, and turns every inch value
    // into pixels.
    dpi_ = device.logicalDpiX();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    try {
        start_page();
        if (options_.has(chart_section::demographic))
            demographic();
        if (options_.has(chart_section::insurance)) {
            const QString title = QStringLiteral("Insurance");
            section_title(title);
            if (patient_.insurance.ins_number.isEmpty())
                text_line(QStringLiteral("No information"), title);
            else
                wrapped_text(QStringLiteral("Number: ") + patient_.insurance.ins_number +
                                 QStringLiteral(" Company: ") + patient_.insurance.company_name,
                             title, QString());
        }
        // The obstetrical section is skipped for anyone not coded female, even when it is chosen.
        if (options_.has(chart_section::obstetrical) && patient_.sex == sex_code::female) {
            const QString title = QStringLiteral("Obstetrical History");
            section_title(title);
            text_line(QStringLiteral("G: ") + patient_.obs_g + QStringLiteral(" P: ") +
                          patient_.obs_p + QStringLiteral(" A:") + patient_.obs_a,
                      title);
            if (!patient_.obs_note.isEmpty())
                wrapped_text(QStringLiteral("Note: ") + patient_.obs_note, title, QString());
        }
        // The plain text sections are drawn alike; each entry pairs a section with its title and a
        // pointer to the patient field it prints, and an empty field prints "no information".
        const struct {
            chart_section section;
            const char* title;
            const QString Tpatient::*text;
        } texts[] = {
            {chart_section::allergies, "Allergies and Reactions", &Tpatient::allergies},
            {chart_section::past_medical_history, "Past Medical History",
             &Tpatient::past_medical_history},
            {chart_section::family_history, "Familly History", &Tpatient::family_history},
            {chart_section::substance_used, "Substances used", &Tpatient::substance_used},
            {chart_section::medicines, "Medicines", &Tpatient::medicines},
            {chart_section::risk_factors, "Risk Factors", &Tpatient::risk_factors},
            {chart_section::notes, "Notes", &Tpatient::notes},
        };
        for (const auto& text : texts)
            if (options_.has(text.section)) {
                const QString title = QString::fromLatin1(text.title);
                section_title(title);
                wrapped_text(patient_.*text.text, title, QStringLiteral("no information"));
            }
        if (options_.has(chart_section::dx_history))
            dx_history();
        if (options_.has(chart_section::rx_history))
            rx_history();
        if (options_.has(chart_section::progress_notes))
            progress_notes();
        if (options_.has(chart_section::blood_pressure))
            vitals(1, QStringLiteral("Blood Pressure"), options_.counts[3]);
        if (options_.has(chart_section::weight))
            vitals(2, QStringLiteral("Weight"), options_.counts[4]);
        if (options_.has(chart_section::other1))
            vitals(3, options_.other1_title, options_.counts[5]);
        if (options_.has(chart_section::other2))
            vitals(4, options_.other2_title, options_.counts[6]);
        // The empty line and END OF REPORT pass through room_for like any line, so they may start
        // a new page of their own.
        text_line(QString(), QString(), false, false, Qt::AlignHCenter);
        text_line(QStringLiteral("END OF REPORT"), QString(), true, true, Qt::AlignHCenter);
        end_page(true);
    } catch (const stopped&) {
        painter.end();
        painter_ = nullptr;
        return false;
    }
    painter.end();
    painter_ = nullptr;
    return true;
}

bool write_chart_report_pdf(const QString& file_name, const Tpatient& patient,
                            const chart_report_options& options, chart_report_source& source,
                            const std::function<bool(int page)>& page_done, QString& reason,
                            std::vector<chart_section_failure>* failures) {
    reason.clear();
    try {
        QPdfWriter writer(file_name);
        // At 600 dpi, write() sets dpi_ to 600 and every inch becomes 600 device pixels.
        writer.setResolution(600);
        writer.setTitle(QStringLiteral("Patient Information"));
        writer.setCreator(QStringLiteral("Quillchart"));
        paged_device_target target(writer);
        target.page_done = page_done;
        chart_report_writer report(patient, options, source);
        const bool complete = report.write(target);
        // Failures are handed back even when the report was cancelled, covering the sections
        // already drawn.
        if (failures)
            *failures = report.failures();
        if (!complete)
            reason = QStringLiteral("Cancelled.");
        return complete;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to save the doc.\r\nReason: ") + QString::fromUtf8(error.what());
        return false;
    }
}

} // namespace quillchart
