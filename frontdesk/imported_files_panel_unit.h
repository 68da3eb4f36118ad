#pragma once

// The "Imported Files" page: the files fileimportsvc has stored, a preview of the one
// chosen, and filing it into a patient's documents with a category and a date, or deleting
// it. The patient a PDF's text or the file name points to is suggested above the patient
// list; filing always waits for the user's Save.

#include "common/gateway_unit.h"
#include "common/user_unit.h"
#include "frontdesk/imported_files_unit.h"
#include "frontdesk/intake_print_unit.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace quillchart {

class TDocument_preview;
class document_opener;

class TImported_files_panel : public QWidget {
    Q_OBJECT
public:
    TImported_files_panel(gateway_connection& connection, const TUser& user,
                          QWidget* parent = nullptr);
    ~TImported_files_panel() override;

    void refresh();
    void refresh_patients();
    void show_preview(int row);
    void save();
    void delete_file();
    // Selects the suggested patient in the list (nothing is filed).
    void use_suggestion();
    // The printer dialog, then the shown document's chosen pages (pictures, texts and PDFs).
    void print();
    // The chosen PDF in the desktop's PDF viewer, through a private temporary file.
    void show_pdf_external();

    std::optional<int> suggested_patient() const { return suggested_; }
    int selected_patient_id() const;

    QPushButton* Button_refresh;
    QTableWidget* Grid_files;
    QTableWidget* Grid_patients;
    QLabel* Label_suggestion;
    QPushButton* Button_use_suggestion;
    QComboBox* ComboBox_category;
    QDateEdit* DateTimePicker_document;
    QPushButton* Button_save;
    QPushButton* Button_delete;
    QComboBox* ComboBox_zoom;
    QPushButton* Button_print;
    QPushButton* Button_show_pdf;
    QLabel* Label_notice;
    TDocument_preview* Preview;

    // Chooses the printer and pages; the printer dialog unless replaced.
    printer_chooser choose_printer;
    // Opens the PDF written for the external viewer; the desktop's program unless replaced.
    std::unique_ptr<document_opener> opener;
    // Where those PDFs are written; external_pdf_folder() unless replaced.
    QString pdf_folder;

protected:
    // The list is read each time the page comes into view.
    void showEvent(QShowEvent* event) override;

private:
    int selected_file_row() const;
    void show_message(const QString& text);

    gateway_connection& connection_;
    const TUser& user_;
    result_set files_;
    std::vector<patient_choice> patients_;
    std::optional<int> suggested_;
    QString shown_extension_;
};

// The text of a PDF's first pages (at most ten), empty when it cannot be read.
QString pdf_text(const QByteArray& pdf);

} // namespace quillchart
