#pragma once

// The chart report of one patient ("Print Patient Information"): the sections chosen, the
// histories limited to a period and a count, laid out page by page onto any paged target
// (printer, PDF file, one preview page). Pages are written as they fill and histories are
// read in pieces, so memory stays the same however long the chart is.

#include "common/gateway_unit.h"
#include "common/odbc_unit.h"
#include "patients/patient_unit.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace quillchart {

// The check boxes of the report window, in their order.
enum class chart_section {
    demographic, insurance, obstetrical, allergies, past_medical_history, family_history,
    substance_used, medicines, risk_factors, notes, dx_history, rx_history, progress_notes,
    blood_pressure, weight, other1, other2
};
inline constexpr int chart_section_count = 17;
// The seven sections with a count: Dx, Rx, progress notes, blood pressure, weight, other 1, 2.
inline constexpr int chart_counted_sections = 7;

// "Unlimited information", "Limited 1 week ago" ... "Limited 1 year ago".
const QStringList& chart_period_names();
// Today less 7, 14, 21, 30, 60, 90, 180 or 360 days; null for "Unlimited information".
QDate chart_period_limit(int period, const QDate& today);

struct chart_report_options {
    std::array<bool, chart_section_count> sections{true, true, true, true, true, true, true,
                                                   true, true, true, false, false, false,
                                                   false, false, false, false};
    // Dx, Rx, progress notes, blood pressure, weight, other 1, other 2.
    std::array<int, chart_counted_sections> counts{6, 6, 6, 6, 6, 6, 6};
    int period = 8;
    QString other1_title = QStringLiteral("Other1");
    QString other2_title = QStringLiteral("Other2");
    QDate today = QDate::currentDate();
    // How stored handwriting is read (the configuration's "application_ink_pure").
    bool application_ink_pure = true;

    bool has(chart_section section) const { return sections[std::size_t(section)]; }
};

// Where the histories come from. Each call gives one piece of rows, newest first.
class chart_report_source {
public:
    virtual ~chart_report_source() = default;
    // Columns start_time, icd_code, icd_info.
    virtual bool dx_history(int count, int period, const QDate& limit, result_set& rows,
                            QString& reason) = 0;
    // Columns _date, drug_information.
    virtual bool rx_history(int count, int period, const QDate& limit, result_set& rows,
                            QString& reason) = 0;
    // Columns a_date_time, text_note, image_note; at most take rows after skip.
    virtual bool progress_notes(int count, int period, const QDate& limit, int skip, int take,
                                result_set& rows, QString& reason) = 0;
    // vital_number 1 blood pressure, 2 weight, 3 other 1, 4 other 2. Columns a_date_time,
    // str_value, image_value.
    virtual bool vitals(int vital_number, int count, int period, const QDate& limit, int skip,
                        int take, result_set& rows, QString& reason) = 0;
};

// The histories read from the server with the caller's own login.
class server_chart_source : public chart_report_source {
public:
    server_chart_source(gateway_connection& database, int patient_id)
        : database_(database), patient_id_(patient_id) {}
    bool dx_history(int count, int period, const QDate& limit, result_set& rows,
                    QString& reason) override;
    bool rx_history(int count, int period, const QDate& limit, result_set& rows,
                    QString& reason) override;
    bool progress_notes(int count, int period, const QDate& limit, int skip, int take,
                        result_set& rows, QString& reason) override;
    bool vitals(int vital_number, int count, int period, const QDate& limit, int skip, int take,
                result_set& rows, QString& reason) override;

private:
    gateway_connection& database_;
    int patient_id_;
};

procedure_call sp_dx_get_history_for_report_call(int patient_id, int count, int period,
                                                 const QDate& limit);
procedure_call sp_rx_get_history_for_report_call(int patient_id, int count, int period,
                                                 const QDate& limit);
procedure_call sp_progress_notes_get_history_for_report_call(int patient_id, int count, int period,
                                                             const QDate& limit, int skip,
                                                             int take);
procedure_call sp_vitals_get_history_for_report_call(int patient_id, int vital_number, int count,
                                                     int period, const QDate& limit, int skip,
                                                     int take);

// What the report is drawn on, a page at a time.
class chart_page_target {
public:
    virtual ~chart_page_target() = default;
    virtual QPaintDevice& device() = 0;
    // Ends the page just drawn (number from 1) and starts the next; false stops the report.
    virtual bool next_page(QPainter& painter, int finished_page) = 0;
    // The last page is drawn.
    virtual void finish(QPainter& painter, int last_page) { (void)painter, (void)last_page; }
};

// A printer or PDF writer: every page goes to it. page_done is told of each finished page
// and may stop the report (Cancel).
class paged_device_target : public chart_page_target {
public:
    explicit paged_device_target(QPagedPaintDevice& device) : device_(device) {}
    QPaintDevice& device() override;
    bool next_page(QPainter& painter, int finished_page) override;
    void finish(QPainter& painter, int last_page) override;
    std::function<bool(int page)> page_done;

private:
    QPagedPaintDevice& device_;
};

// One page of the report as a picture, for the preview: the pages before it are drawn and
// dropped, the report stops after it.
class single_page_target : public chart_page_target {
public:
    single_page_target(int wanted_page, double dpi);
    QPaintDevice& device() override { return image_; }
    bool next_page(QPainter& painter, int finished_page) override;
    void finish(QPainter& painter, int last_page) override;
    // The wanted page, or the last one when the report is shorter.
    const QImage& page() const { return kept_; }
    int page_number() const { return kept_number_; }
    bool report_ended() const { return ended_; }

private:
    int wanted_;
    QImage image_;
    QImage kept_;
    int kept_number_ = 0;
    bool ended_ = false;
};

// A failure inside a history section, printed in its place and told to the user.
struct chart_section_failure {
    QString log_text;
    bool permission = false;
};

class chart_report_writer {
public:
    chart_report_writer(const Tpatient& patient, const chart_report_options& options,
                        chart_report_source& source);

    // Draws the report; false when the target stopped it. Throws on a drawing failure.
    bool write(chart_page_target& target);
    int pages() const { return page_; }
    const std::vector<chart_section_failure>& failures() const { return failures_; }

    // Rows of a long history read at once.
    int piece_rows = 50;
    // The footer line's text.
    QString footer_text;

private:
    struct stopped {};

    void start_page();
    void end_page(bool last);
    void header();
    void footer();
    // A new page when the next block would pass the bottom margin.
    void room_for(double inches, const QString& continued_title = {});
    void section_title(const QString& title);
    void text_line(const QString& text, const QString& continued_title, bool bold = false,
                   bool underline = false, Qt::Alignment align = Qt::AlignLeft);
    void wrapped_text(const QString& text, const QString& title, const QString& empty_text);
    void picture(const QImage& image, const QString& title);
    // Stored handwriting drawn as a picture; a payload that cannot be read prints its reason.
    void handwriting(const QByteArray& payload, const QString& title);
    double line_height() const;
    QStringList wrap(const QString& text, double width_inches) const;
    void failed(const QString& title, const QString& log_text, const QString& reason);

    void demographic();
    void dx_history();
    void rx_history();
    void progress_notes();
    void vitals(int vital_number, const QString& title, int count);

    const Tpatient& patient_;
    chart_report_options options_;
    chart_report_source& source_;
    QDate limit_;
    chart_page_target* target_ = nullptr;
    QPainter* painter_ = nullptr;
    double dpi_ = 96;
    double y_ = 0; // inches from the page's top
    int page_ = 0;
    std::vector<chart_section_failure> failures_;
};

// The report into a PDF file, with page_done told of each page (false cancels).
bool write_chart_report_pdf(const QString& file_name, const Tpatient& patient,
                            const chart_report_options& options, chart_report_source& source,
                            const std::function<bool(int page)>& page_done, QString& reason,
                            std::vector<chart_section_failure>* failures = nullptr);

} // namespace quillchart
