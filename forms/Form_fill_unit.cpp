/*
 * Runs the full-screen window where a chosen form is filled in with the pen, and the sliding tool
 * panel over it. open_design renders the form page at screen resolution as the ink field's
 * background, sizes the window to it, and starts a 200 ms check that puts the window back if the
 * screen width changes. Saving, printing and closing all go through prepare_payload, which turns
 * the strokes into info_'s ink payload; file_form then files it with the fitted box texts kept
 * from opening. open_form_for_patient ties the steps together: pick a form, open it, then either
 * print it straight away or let the user fill it.
 */
#include "forms/Form_fill_unit.h"

#include "common/messages_unit.h"
#include "forms/Form_form_list_unit.h"
#include "forms/Form_preview_unit.h"
#include "forms/form_calls_unit.h"
#include "forms/form_render_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_jpeg.h"
#include "ink/ink_platform.h"
#include "patients/patient_unit.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace quillchart::forms {

namespace {

// The exception's what() is read as UTF-8 and becomes the text after "Reason:" in the messages
// below.
QString exception_reason(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

// The name is the prefix, the last name, a space, the first name, a space, the given day as
// year-month-day, and the ".PDF" suffix.
QString form_pdf_file_name(const Tpatient& patient, const QDate& today) {
    return QStringLiteral("Quillchart Form ") + patient.last_name + QLatin1Char(' ') +
           patient.first_name + QLatin1Char(' ') + today.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".PDF");
}

// ----- tool panel -----

TForm_fill_tools::TForm_fill_tools(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Form_fill_tools"));
    setWindowTitle(QStringLiteral("Quillchart Form"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);

    // Buttons never take focus and are not auto-default, so clicking them leaves keyboard focus
    // where it was and Enter in the window does not press them.
    auto push = [this](const QString& caption, const QString& name) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(name);
        made->setAutoDefault(false);
        made->setFocusPolicy(Qt::NoFocus);
        return made;
    };
    auto tool = [this](const QString& caption, const QString& name, Qt::ArrowType arrow) {
        auto* made = new QToolButton(this);
        made->setObjectName(name);
        made->setText(caption);
        made->setFocusPolicy(Qt::NoFocus);
        if (arrow != Qt::NoArrow)
            made->setArrowType(arrow);
        return made;
    };
    Button_close = push(QStringLiteral("X"), QStringLiteral("Button_close"));
    Button_print = push(QStringLiteral("Print"), QStringLiteral("Button_print"));
    Button_save = push(QStringLiteral("Save"), QStringLiteral("Button_save"));
    Button_clear = push(QStringLiteral("Clear"), QStringLiteral("Button_clear"));
    SpeedButton_pen = tool(QStringLiteral("Pen"), QStringLiteral("SpeedButton_pen"), Qt::NoArrow);
    SpeedButton_eraser =
        tool(QStringLiteral("Eraser"), QStringLiteral("SpeedButton_eraser"), Qt::NoArrow);
    SpeedButton_pen->setCheckable(true);
    SpeedButton_eraser->setCheckable(true);
    // Pen and eraser are auto-exclusive, so exactly one stays checked; the pen starts checked to
    // match the ink field's default mode.
    SpeedButton_pen->setAutoExclusive(true);
    SpeedButton_eraser->setAutoExclusive(true);
    SpeedButton_pen->setChecked(true);
    Button_up = tool(QStringLiteral("Up"), QStringLiteral("Button_up"), Qt::UpArrow);
    Button_down = tool(QStringLiteral("Down"), QStringLiteral("Button_down"), Qt::DownArrow);
    Button_left = tool(QStringLiteral("Left"), QStringLiteral("Button_left"), Qt::LeftArrow);
    Button_right = tool(QStringLiteral("Right"), QStringLiteral("Button_right"), Qt::RightArrow);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, visible_edge);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             SpeedButton_pen, SpeedButton_eraser, Button_clear, Button_print, Button_save,
             Button_left, Button_up, Button_down, Button_right, Button_close})
        row->addWidget(widget);
    adjustSize();

    // Timer_slide moves the panel one step per tick; Timer_stay is single-shot and restarts on
    // each pointer move, so the panel slides back only once the pointer has been still or away for
    // stay_ms.
    Timer_slide = new QTimer(this);
    Timer_slide->setInterval(step_ms);
    Timer_stay = new QTimer(this);
    Timer_stay->setInterval(stay_ms);
    Timer_stay->setSingleShot(true);
    connect(Timer_slide, &QTimer::timeout, this, &TForm_fill_tools::slide_step);
    connect(Timer_stay, &QTimer::timeout, this, [this] {
        direction_ = -1;
        Timer_slide->start();
    });
}

// Puts the panel back to fully hidden, centred across its parent (at x 0 when the parent is
// narrower than the panel), and above the ink field. Any slide in progress is stopped and the
// offset returns to 0.
void TForm_fill_tools::reset_position() {
    Timer_slide->stop();
    Timer_stay->stop();
    offset_ = 0;
    direction_ = 0;
    const int left = parentWidget() ? (parentWidget()->width() - width()) / 2 : 0;
    move(std::max(0, left), hidden_top());
    raise();
}

void TForm_fill_tools::pointer_moved() {
    Timer_stay->start();
    // Starts sliding out only when not fully out and not already moving out; if it was sliding
    // back in, this reverses it from its current offset.
    if (offset_ < steps * step_pixels && direction_ != 1) {
        direction_ = 1;
        Timer_slide->start();
    }
}

// offset_ counts pixels slid out, from 0 up to steps * step_pixels, changing by step_pixels per
// tick, so it lands on the target exactly. For example, with 4 steps of 5 pixels the panel is
// fully out at 20 after four ticks. Each tick also moves the widget by the same amount.
void TForm_fill_tools::slide_step() {
    const int target = direction_ > 0 ? steps * step_pixels : 0;
    if (direction_ == 0 || offset_ == target) {
        Timer_slide->stop();
        direction_ = 0;
        return;
    }
    const int step = direction_ * step_pixels;
    offset_ += step;
    move(x(), y() + step);
    if (offset_ == target) {
        Timer_slide->stop();
        direction_ = 0;
    }
}

// Mouse tracking and WA_Hover, set in the constructor, make these events arrive without a button
// pressed; each one counts as pointer activity that keeps the panel out.
bool TForm_fill_tools::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter:
    case QEvent::MouseMove:
    case QEvent::TabletMove:
        pointer_moved();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

// ----- fill window -----

TForm_fill::TForm_fill(patient_workspace& workspace, const Tpatient& patient, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), workspace_(workspace),
      patient_(patient) {
    setObjectName(QStringLiteral("Form_fill"));
    setWindowTitle(QStringLiteral("Quillchart Form Fill Up"));
    // info_ reads the patient and the user through these pointers when it builds pages and filing
    // text.
    info_.patient = &patient_;
    info_.user = &workspace_.user();

    Ink_Input_Panel_form = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_form->setObjectName(QStringLiteral("Ink_Input_Panel_form"));
    Ink_Input_Panel_form->make_ink_field(true, 100);
    const TCFG& cfg = workspace_.data_module.cfg;
    Ink_Input_Panel_form->set_ignore_pressure(cfg.pen_ignore_presure);
    Ink_Input_Panel_form->set_pen_width(cfg.pen_size);
    if (ink::InkPicture* field = Ink_Input_Panel_form->ink_control()) {
        field->set_eraser_mode(ink::EraserMode::by_point);
        field->set_back_color(QColor(Qt::white));
        // The field's right-click menu offers the only way to bring a lost panel back to its start
        // position.
        field->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* reset = new QAction(QStringLiteral("Reset Control Panel Position"), field);
        reset->setObjectName(QStringLiteral("MenuItem_reset_panel"));
        field->addAction(reset);
        connect(reset, &QAction::triggered, this, &TForm_fill::reset_tools);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Ink_Input_Panel_form);

    Panel_tools = new TForm_fill_tools(this);
    connect(Panel_tools->Button_close, &QPushButton::clicked, this, &QDialog::close);
    connect(Panel_tools->Button_print, &QPushButton::clicked, this,
            &TForm_fill::Button_printClick);
    connect(Panel_tools->Button_save, &QPushButton::clicked, this,
            [this] { Button_saveClick(); });
    connect(Panel_tools->Button_clear, &QPushButton::clicked, this,
            &TForm_fill::Button_clearClick);
    connect(Panel_tools->SpeedButton_pen, &QToolButton::clicked, this,
            [this] { set_erasing(false); });
    connect(Panel_tools->SpeedButton_eraser, &QToolButton::clicked, this,
            [this] { set_erasing(true); });
    connect(Panel_tools->Button_up, &QToolButton::clicked, this, [this] { move_by_arrow(0, -1); });
    connect(Panel_tools->Button_down, &QToolButton::clicked, this,
            [this] { move_by_arrow(0, 1); });
    connect(Panel_tools->Button_left, &QToolButton::clicked, this,
            [this] { move_by_arrow(-1, 0); });
    connect(Panel_tools->Button_right, &QToolButton::clicked, this,
            [this] { move_by_arrow(1, 0); });

    Timer_screen = new QTimer(this);
    Timer_screen->setInterval(200);
    connect(Timer_screen, &QTimer::timeout, this, &TForm_fill::check_screen);

    // Replaceable, so the modal preview can be answered without showing it.
    run_preview = [](TForm_preview& preview) { preview.exec(); };
}

TForm_fill::~TForm_fill() = default;

// The definition is set first, since the page, the fitted texts and the paper size all read from
// info_. info_.w and info_.h are multiplied by the dpi to give pixels. At 96 dpi, a form 8.5 wide
// and 11 high gives an 816 by 1056 picture, and std::max keeps a zero size at 1.
bool TForm_fill::open_design(int design_id, const QString& form_text,
                             const QByteArray& form_picture, QString& reason) {
    try {
        info_.set_definition(design_id, form_text);
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to prepare Text information.\r\nReason: ") +
                 exception_reason(error);
        return false;
    }
    info_.form_picture = form_picture;
    const double dpi = logicalDpiX();
    const int width = std::max(1, int(std::lround(dpi * info_.w)));
    const int height = std::max(1, int(std::lround(dpi * info_.h)));
    try {
        form_page page = page_for_filling(info_, QDateTime::currentDateTime());
        // The fitted texts are kept so that the texts filed by file_form are the same ones drawn
        // on the picture.
        written_texts_ = fitted_box_texts(info_, QDateTime::currentDateTime(), dpi);
        page.texts = written_texts_;
        working_picture_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        // Records the resolution in the image, so 96 dpi is stored as about 3780 dots per metre.
        const int dots_per_metre = int(std::lround(dpi / 0.0254));
        working_picture_.setDotsPerMeterX(dots_per_metre);
        working_picture_.setDotsPerMeterY(dots_per_metre);
        working_picture_.fill(Qt::white);
        QPainter painter(&working_picture_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw_form_page(painter, page);
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to load the form base image\r\nReason: \r\n") +
                 exception_reason(error);
        return false;
    }
    if (ink::InkPicture* field = Ink_Input_Panel_form->ink_control())
        field->set_picture(working_picture_);
    // Three extra pixels each way around the picture; the same size is reapplied whenever
    // check_screen sees the screen change.
    opened_size_ = QSize(width + 3, height + 3);
    setFixedSize(opened_size_);
    move(0, 0);
    if (QScreen* shown_on = screen())
        screen_width_ = shown_on->geometry().width();
    reset_tools();
    Timer_screen->start();
    return true;
}

void TForm_fill::reset_tools() {
    Panel_tools->reset_position();
}

// Switching the field and checking the matching button together keeps the panel right when called
// from code, not only from its buttons.
void TForm_fill::set_erasing(bool erasing) {
    if (ink::InkPicture* field = Ink_Input_Panel_form->ink_control())
        field->set_editing_mode(erasing ? ink::EditingMode::erase : ink::EditingMode::ink);
    (erasing ? Panel_tools->SpeedButton_eraser : Panel_tools->SpeedButton_pen)->setChecked(true);
}

// A 20-pixel step is taken only while part of the window lies beyond the screen in that direction.
// Example: a window 1100 high at y 0 on a 768-high screen has bottom 1099 > 767, so Up moves it to
// y -20. Screen geometry falls back to 1024 by 768 when the window has no screen.
void TForm_fill::move_by_arrow(int dx, int dy) {
    const QRect screen_area = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const QRect frame = geometry();
    // Up while its bottom is below the screen, down while its top is above it, left while its
    // right edge is beyond the screen, right while its left edge is off it.
    const bool may = (dy < 0 && frame.bottom() > screen_area.bottom()) ||
                     (dy > 0 && frame.top() < screen_area.top()) ||
                     (dx < 0 && frame.right() > screen_area.right()) ||
                     (dx > 0 && frame.left() < screen_area.left());
    if (!may)
        return;
    const QPoint step(dx * 20, dy * 20);
    move(pos() + step);
    // The panel stays where it is on the screen.
    Panel_tools->move(Panel_tools->pos() - step);
}

// Polled by Timer_screen; only a change in screen width, such as a rotation, triggers the reset. A
// change in height alone does not.
void TForm_fill::check_screen() {
    QScreen* shown_on = screen();
    if (!shown_on)
        return;
    const int width = shown_on->geometry().width();
    if (width == screen_width_)
        return;
    screen_width_ = width;
    move(0, 0);
    setFixedSize(opened_size_);
    reset_tools();
}

void TForm_fill::Button_clearClick() {
    if (messages().ask(QStringLiteral("Do you want to clear the current information?"),
                       Question::yes_no) != Answer::yes)
        return;
    if (ink::InkPicture* field = Ink_Input_Panel_form->ink_control())
        field->delete_all_strokes();
}

// Resets the payload to empty in stream form with a zero ink area first, so nothing from an
// earlier call is left when there are no strokes. The area's width and height come from the
// strokes' right and bottom edges, with negatives clamped to 0; a right edge of 5080 gives ir_w
// 2.0. ir_x and ir_y stay 0.
void TForm_fill::prepare_payload() {
    info_.ink_payload.clear();
    info_.payload_is_isf = true;
    info_.ir_x = info_.ir_y = info_.ir_w = info_.ir_h = 0.0;
    if (!Ink_Input_Panel_form->has_content())
        return;
    ink::Ink strokes;
    Ink_Input_Panel_form->ink_in_bounds(strokes);
    const std::optional<ink::Rect> bounds = strokes.bounds();
    if (!bounds || strokes.strokes.empty())
        return;
    info_.ir_w = std::max(0, bounds->right) / 2540.0;
    info_.ir_h = std::max(0, bounds->bottom) / 2540.0;
    const TCFG& cfg = workspace_.data_module.cfg;
    // The strokes are saved as an ink stream when the configuration asks for pure ink or
    // save_ink_as is 1; otherwise they are saved as a JPEG at maximum compression.
    info_.payload_is_isf = cfg.application_ink_pure || cfg.save_ink_as == 1;
    info_.ink_payload = ink::byte_array_of(
        info_.payload_is_isf ? ink::ink_to_stream(strokes)
                             : ink::ink_to_jpeg(strokes, ink::CompressionCode::maximum));
}

// filed_form_id_ is passed to the filing call; closeEvent treats a nonzero value as already filed
// and closes without asking.
bool TForm_fill::file_form(QString& reason) {
    try {
        prepare_payload();
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to insert the form information.\r\nReason: \r\n") +
                 exception_reason(error);
        return false;
    }
    return add_form_to_patient_file(workspace_.database(), patient_.patient_id, info_.form_id,
                                    workspace_.user().initials(),
                                    info_.filing_text(written_texts_), info_.ink_payload,
                                    filed_form_id_, reason);
}

// Refuses an empty form, confirms, then files; closing_after_save_ is set before close() so
// closeEvent does not ask again. A failed filing is reported and the window stays open.
bool TForm_fill::Button_saveClick() {
    if (!Ink_Input_Panel_form->has_content()) {
        show_information(QStringLiteral("You must fill up the form before save it."));
        return false;
    }
    if (messages().ask(QStringLiteral("Do you want to save the form and close?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!file_form(reason)) {
        report_failure(workspace_, reason);
        return false;
    }
    closing_after_save_ = true;
    close();
    return true;
}

// The page is rebuilt with the current time on each draw, offset by the printer's origin.
void TForm_fill::draw_pages(QPrinter& printer, QPainter& painter) {
    const form_page page = page_for_filling(info_, QDateTime::currentDateTime());
    draw_form_page(painter, page, printer_origin(printer));
}

// The payload is prepared first so info_ holds the current strokes before any page is built. The
// paper size is set from the form's size. Both callbacks capture this, so the preview must be used
// while the fill window still exists.
std::unique_ptr<TForm_preview> TForm_fill::make_preview() {
    prepare_payload();
    auto preview = std::make_unique<TForm_preview>(this);
    preview->job_title = QStringLiteral("Quillchart. Generated Form");
    preview->pdf_folder = workspace_.data_module.cfg.rx_save_as_pdf_folder;
    preview->pdf_file_name = form_pdf_file_name(patient_, QDate::currentDate());
    set_printer_paper(preview->printer(), info_.w, info_.h);
    preview->Prepare_PrintPreview = [this](QPrinter& printer, QPainter& painter) {
        draw_pages(printer, painter);
    };
    const QString title =
        QStringLiteral("Patient ") + patient_.last_name + QLatin1Char(' ') + patient_.first_name;
    // The PDF path builds one page and turns any exception into a reason and a false result
    // instead of letting it reach the preview.
    preview->Prepare_BaseReport = [this, title](const QString& file_name, QString& reason) {
        try {
            const form_page page = page_for_filling(info_, QDateTime::currentDateTime());
            return write_form_pdf(file_name, {page}, title, reason);
        } catch (const std::exception& error) {
            reason = QStringLiteral("Unable to prepare Form.\r\nReason: ") +
                     exception_reason(error);
            return false;
        }
    };
    preview->prepare();
    return preview;
}

// Building the preview can throw, for example while encoding the ink; that is shown as a warning
// and no preview opens.
void TForm_fill::Button_printClick() {
    std::unique_ptr<TForm_preview> preview;
    try {
        preview = make_preview();
    } catch (const std::exception& error) {
        show_warning(QStringLiteral("Unable to print document.\r\nError: ") +
                     exception_reason(error));
        return;
    }
    run_preview(*preview);
}

bool TForm_fill::print_without_preview() {
    try {
        std::unique_ptr<TForm_preview> preview = make_preview();
        return preview->print_now();
    } catch (const std::exception& error) {
        show_warning(QStringLiteral("Unable to print document.\r\nError: ") +
                     exception_reason(error));
        return false;
    }
}

void TForm_fill::closeEvent(QCloseEvent* event) {
    // Closes without asking when the form was just saved, is already filed, or has no ink. The
    // screen timer is stopped on every accepted close.
    if (closing_after_save_ || filed_form_id_ != 0 || !Ink_Input_Panel_form->has_content()) {
        Timer_screen->stop();
        event->accept();
        QDialog::closeEvent(event);
        return;
    }
    // Yes files first and keeps the window open if filing fails; No closes without filing; Cancel,
    // or any other answer, keeps it open.
    switch (messages().ask(QStringLiteral("Do you want to save the form before close?"),
                           Question::yes_no_cancel)) {
    case Answer::yes: {
        QString reason;
        if (!file_form(reason)) {
            report_failure(workspace_, reason);
            event->ignore();
            return;
        }
        break;
    }
    case Answer::no:
        break;
    default:
        event->ignore();
        return;
    }
    Timer_screen->stop();
    event->accept();
    QDialog::closeEvent(event);
}

void TForm_fill::keyPressEvent(QKeyEvent* event) {
    // Escape goes through the closing question rather than rejecting the window at once.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returns false when no form is chosen (a cancelled list or form id 0) or the design cannot be
// opened. Otherwise it returns true, whether or not the form was then filed or printed.
bool open_form_for_patient(patient_workspace& workspace, const Tpatient& patient,
                           QWidget* parent) {
    TForm_form_list list(workspace, parent);
    list.open_list();
    if (list.exec() != QDialog::Accepted || list.form_id == 0)
        return false;
    TForm_fill fill(workspace, patient, parent);
    QString reason;
    if (!fill.open_design(list.form_id, list.form_text, list.form_picture, reason)) {
        report_failure(workspace, reason);
        return false;
    }
    // A print-only choice prints without a preview and never shows the fill window; the print
    // result is not passed back.
    if (list.print_only) {
        fill.print_without_preview();
        return true;
    }
    fill.exec();
    return true;
}

} // namespace quillchart::forms
