#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QRadioButton;

// "Preview": a document on the printer's pages, printed on the default printer or on one
// chosen first, or written as a PDF file. The window knows nothing of the document: its
// owner hands it one routine that draws the pages on a printer and one that writes the PDF.

namespace quillchart::forms {

// Where the preview windows print. Empty: the system's default printer. A file name sends
// every print job into that PDF file instead (a workstation without a printer, and tests).
QString& print_file_override();

// Sets the printer up for a document of the given size in inches: that custom paper grown by
// the printer's non-printable left and top margins, the orientation the size asks for.
void set_printer_paper(QPrinter& printer, double w_inches, double h_inches);
// The printer's non-printable left and top margins in inches: the origin of the page.
QPointF printer_origin(const QPrinter& printer);

class TForm_preview : public QDialog {
    Q_OBJECT
public:
    explicit TForm_preview(QWidget* parent = nullptr);
    ~TForm_preview() override;

    // Draws the document on the printer (begun by the caller); run again when the
    // orientation changes.
    std::function<void(QPrinter& printer, QPainter& painter)> Prepare_PrintPreview;
    // Writes the document as PDF; false with the reason.
    std::function<bool(const QString& file_name, QString& reason)> Prepare_BaseReport;
    // The print job's title and the PDF's suggested file name and folder.
    QString job_title;
    QString pdf_folder;
    QString pdf_file_name;

    // Asks for the PDF file (the save dialog); tests answer it.
    std::function<QString(const QString& suggested)> choose_pdf_file;
    // "&Optional Print": the printer dialog; false when it is cancelled.
    std::function<bool(QPrinter& printer)> choose_printer;

    QPrinter& printer() { return *printer_; }
    // Lays the pages out for the preview. Throws std::logic_error without a drawing routine.
    void prepare();
    // Prints the pages; "Document sent to printer (...)" or the failure is shown.
    bool print_now();

    void Button_printClick();
    void Button_optional_printClick();
    // False when nothing was written (cancelled, refused or failed; failures are shown).
    bool Button_export_pdfClick();
    void set_landscape(bool landscape);
    void zoom_in();
    void zoom_out();

    QPrintPreviewWidget* PrintPreview = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_optional_print = nullptr;
    QPushButton* Button_export_pdf = nullptr;
    QPushButton* Button_close = nullptr;
    QRadioButton* RadioButton_portrait = nullptr;
    QRadioButton* RadioButton_landscape = nullptr;

private:
    void paint_pages(QPrinter* printer);

    std::unique_ptr<QPrinter> printer_;
};

} // namespace quillchart::forms
