/*
 * A preview dialog that owns one high-resolution QPrinter, shared by the preview widget, direct
 * printing and the printer dialog. A paper, orientation or printer chosen in one therefore shows
 * in the others. The owner supplies Prepare_PrintPreview, which draws on an already begun printer;
 * the widget's paintRequested and print_now both call it. Prepare_BaseReport writes the PDF.
 * prepare must run before the window is shown so that the pages are laid out. The free functions
 * size a custom paper in inches and find the printer's page origin.
 */
#include "forms/Form_preview_unit.h"

#include "common/messages_unit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace quillchart::forms {

// A function-local static, made on first call and shared by every preview window; callers assign
// through the returned reference.
QString& print_file_override() {
    static QString file;
    return file;
}

namespace {

// ExactMatch keeps Qt from snapping the custom size to a standard paper. An 11x8.5 document
// becomes an 8.5x11 page turned to landscape, and a square one counts as landscape because of the
// <= test. Full page with zero margins puts painter coordinates at the paper's corner.
void set_paper(QPrinter& printer, double w_inches, double h_inches) {
    // The paper is described upright and turned when the document is wider than tall.
    const QPageSize paper(QSizeF(std::min(w_inches, h_inches), std::max(w_inches, h_inches)),
                          QPageSize::Inch, QStringLiteral("Form"), QPageSize::ExactMatch);
    printer.setPageSize(paper);
    printer.setPageOrientation(h_inches <= w_inches ? QPageLayout::Landscape
                                                    : QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF());
}

} // namespace

// The first pass sets the paper so the printer reports its minimum margins for that size and
// orientation. The second grows the paper by them: 8.5x11 with 0.25-inch left and top margins
// becomes 8.75x11.25.
void set_printer_paper(QPrinter& printer, double w_inches, double h_inches) {
    set_paper(printer, w_inches, h_inches);
    // The document starts at the printer's non-printable margins, so the paper grows by them.
    const QPointF origin = printer_origin(printer);
    if (!origin.isNull())
        set_paper(printer, w_inches + origin.x(), h_inches + origin.y());
}

// The margins are divided by 72, taking them as points, so 18 points gives 0.25 inch. When
// landscape, upright left 18 and top 36 give an origin of (0.5, 0.25).
QPointF printer_origin(const QPrinter& printer) {
    const QMarginsF margins = printer.pageLayout().minimumMargins();
    const double points_per_inch = 72.0;
    const bool turned = printer.pageLayout().orientation() == QPageLayout::Landscape;
    // The minimum margins are those of the upright paper.
    return turned ? QPointF(margins.top() / points_per_inch, margins.left() / points_per_inch)
                  : QPointF(margins.left() / points_per_inch, margins.top() / points_per_inch);
}

TForm_preview::TForm_preview(QWidget* parent)
    : QDialog(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setWindowTitle(QStringLiteral("Preview"));
    setObjectName(QStringLiteral("Form_preview"));

    PrintPreview = new QPrintPreviewWidget(printer_.get(), this);
    PrintPreview->setObjectName(QStringLiteral("PrintPreview"));
    // ActionsContextMenu makes the two zoom actions added below the widget's right-click menu.
    PrintPreview->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* zoom_in_action = new QAction(QStringLiteral("Zoom In"), PrintPreview);
    auto* zoom_out_action = new QAction(QStringLiteral("Zoom Out"), PrintPreview);
    PrintPreview->addAction(zoom_in_action);
    PrintPreview->addAction(zoom_out_action);
    connect(zoom_in_action, &QAction::triggered, this, &TForm_preview::zoom_in);
    connect(zoom_out_action, &QAction::triggered, this, &TForm_preview::zoom_out);

    auto make_button = [this](const QString& caption, const QString& name) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(name);
        // Dialog buttons default to autoDefault, so without this Enter would press one of them,
        // such as Print.
        made->setAutoDefault(false);
        return made;
    };
    Button_print = make_button(QStringLiteral("&Print"), QStringLiteral("Button_print"));
    Button_optional_print =
        make_button(QStringLiteral("&Optional Print"), QStringLiteral("Button_optional_print"));
    Button_export_pdf =
        make_button(QStringLiteral("&Export as PDF"), QStringLiteral("Button_export_pdf"));
    Button_close = make_button(QStringLiteral("&Close"), QStringLiteral("Button_close"));

    auto* orientation = new QGroupBox(QStringLiteral("Orientation"), this);
    orientation->setObjectName(QStringLiteral("RadioGroup_orientation"));
    RadioButton_portrait = new QRadioButton(QStringLiteral("Portrait"), orientation);
    RadioButton_portrait->setObjectName(QStringLiteral("RadioButton_portrait"));
    RadioButton_landscape = new QRadioButton(QStringLiteral("Lanscape"), orientation);
    RadioButton_landscape->setObjectName(QStringLiteral("RadioButton_landscape"));
    RadioButton_portrait->setChecked(true);
    auto* orientation_box = new QVBoxLayout(orientation);
    orientation_box->addWidget(RadioButton_portrait);
    orientation_box->addWidget(RadioButton_landscape);

    auto* side = new QVBoxLayout;
    side->addWidget(Button_print);
    side->addWidget(Button_optional_print);
    side->addWidget(Button_export_pdf);
    side->addWidget(orientation);
    side->addStretch();
    side->addWidget(Button_close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(PrintPreview, 1);
    layout->addLayout(side);
    resize(900, 760);

    // The overwrite check is left to Button_export_pdfClick because it adds ".PDF" after this
    // dialog returns. The dialog's own check would test the name without the suffix.
    choose_pdf_file = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export as PDF"), suggested,
                                            QStringLiteral("PDF files (*.PDF)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    choose_printer = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };

    // paintRequested is emitted by updatePreview with the shared printer. paint_pages begins the
    // painter and hands it to the owner's routine.
    connect(PrintPreview, &QPrintPreviewWidget::paintRequested, this,
            &TForm_preview::paint_pages);
    connect(Button_print, &QPushButton::clicked, this, &TForm_preview::Button_printClick);
    connect(Button_optional_print, &QPushButton::clicked, this,
            &TForm_preview::Button_optional_printClick);
    connect(Button_export_pdf, &QPushButton::clicked, this,
            [this] { Button_export_pdfClick(); });
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    // Only the landscape button is connected. Checking portrait unchecks it and sends false, so
    // one connection covers both choices.
    connect(RadioButton_landscape, &QRadioButton::toggled, this,
            [this](bool on) { set_landscape(on); });
}

TForm_preview::~TForm_preview() = default;

// Thrown before the printer is touched, so a window without a drawing routine never lays out
// pages.
void TForm_preview::prepare() {
    if (!Prepare_PrintPreview)
        throw std::logic_error("Prepare_PrintPreview_Owner or Prepare_PrintPreview not assigned.");
    // The override is applied here as well as in print_now, so the preview is laid out on the same
    // PDF output that printing will use.
    if (!print_file_override().isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(print_file_override());
    }
    printer_->setDocName(job_title);
    const bool landscape = printer_->pageLayout().orientation() == QPageLayout::Landscape;
    // The blocker keeps setChecked from calling set_landscape. The buttons only mirror the
    // printer's orientation, which set_printer_paper may already have turned.
    const QSignalBlocker quiet(RadioButton_landscape);
    RadioButton_landscape->setChecked(landscape);
    RadioButton_portrait->setChecked(!landscape);
    PrintPreview->updatePreview();
}

void TForm_preview::paint_pages(QPrinter* printer) {
    QPainter painter(printer);
    // If the painter cannot begin on the printer, nothing is drawn and the routine is not called.
    if (!painter.isActive())
        return;
    Prepare_PrintPreview(*printer, painter);
}

bool TForm_preview::print_now() {
    // Every failure is thrown inside and shown once by the catch, so callers only see false.
    try {
        if (!Prepare_PrintPreview)
            throw std::logic_error(
                "Prepare_PrintPreview_Owner or Prepare_PrintPreview not assigned.");
        if (!print_file_override().isEmpty()) {
            printer_->setOutputFormat(QPrinter::PdfFormat);
            printer_->setOutputFileName(print_file_override());
        }
        printer_->setDocName(job_title);
        // begin failing means the printer or PDF file cannot take the job. The message depends on
        // whether a printer name exists at all.
        QPainter painter;
        if (!painter.begin(printer_.get()))
            throw std::runtime_error(
                printer_->printerName().isEmpty()
                    ? std::string("There is no printer.")
                    : "The printer " + printer_->printerName().toStdString() +
                          " does not take the document.");
        Prepare_PrintPreview(*printer_, painter);
        // end finishes the job; false here means the document was not completed.
        if (!painter.end())
            throw std::runtime_error("The printer did not finish the document.");
    } catch (const std::exception& error) {
        show_warning(QStringLiteral("Unable to print document.\r\nError: ") +
                     QString::fromUtf8(error.what()));
        return false;
    }
    // The confirmation names the PDF file when the override or dialog chose PDF output, otherwise
    // the printer.
    const QString name = printer_->outputFormat() == QPrinter::PdfFormat
                             ? printer_->outputFileName()
                             : printer_->printerName();
    show_information(QStringLiteral("Document sent to printer (") + name + QLatin1Char(')'));
    return true;
}

void TForm_preview::Button_printClick() {
    print_now();
}

void TForm_preview::Button_optional_printClick() {
    // Without a chooser the print goes ahead on the current printer. With one, cancelling returns
    // without printing.
    if (choose_printer && !choose_printer(*printer_))
        return;
    print_now();
    // The preview is refreshed because the printer dialog may have changed the paper or
    // orientation of the shared printer.
    PrintPreview->updatePreview();
}

bool TForm_preview::Button_export_pdfClick() {
    // The routine is checked before any file is asked for, so a missing routine never shows the
    // save dialog.
    if (!Prepare_BaseReport) {
        show_error(QStringLiteral("Prepare_BaseReport_Owner or Prepare_BaseReport not assigned."));
        return false;
    }
    // A pdf_folder of "Scans" and a pdf_file_name of "Form.PDF" suggest "Scans/Form.PDF"; with no
    // folder only the name is suggested.
    const QString suggested =
        pdf_folder.isEmpty() ? pdf_file_name : pdf_folder + QLatin1Char('/') + pdf_file_name;
    QString file_name = choose_pdf_file ? choose_pdf_file(suggested) : QString();
    // An empty name means the save dialog was cancelled or no chooser is set.
    if (file_name.isEmpty())
        return false;
    // Only a name without any suffix gets ".PDF": "letter" becomes "letter.PDF", while
    // "letter.pdf" is kept.
    if (QFileInfo(file_name).suffix().isEmpty())
        file_name += QStringLiteral(".PDF");
    // Only a yes answer replaces an existing file; any other answer writes nothing.
    if (QFileInfo::exists(file_name) &&
        messages().ask(file_name + QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!Prepare_BaseReport(file_name, reason)) {
        show_warning(reason);
        return false;
    }
    return true;
}

// Called from the landscape button and directly. The blocker stops the setChecked calls from
// re-entering through toggled, so the preview is rebuilt once.
void TForm_preview::set_landscape(bool landscape) {
    printer_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QSignalBlocker quiet(RadioButton_landscape);
    RadioButton_landscape->setChecked(landscape);
    RadioButton_portrait->setChecked(!landscape);
    PrintPreview->updatePreview();
}

void TForm_preview::zoom_in() {
    PrintPreview->zoomIn();
}

void TForm_preview::zoom_out() {
    PrintPreview->zoomOut();
}

} // namespace quillchart::forms
