#pragma once

#include "forms/form_calls_unit.h"
#include "forms/form_info_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTableWidget;

// A patient's documents: the forms filed from the fill window and the imported or scanned
// files, listed a page at a time by kind, category and importance, shown, printed,
// recategorised, flagged, copied and deleted.

namespace quillchart::forms {

class TForm_preview;

// One row of the list.
struct document_row {
    int id = 0;
    int category = 0;
    QString format; // "FORM", "PDF", "JPG" or "RTF"
    QDateTime date_time;
    QString file_sign;
    QString name;
};

// The shown document: its pages as pictures at 100 %, and what printing and copying need.
struct shown_document {
    QString format;
    QByteArray content;                 // an imported document's bytes
    std::vector<QImage> pages;          // at screen resolution
    std::unique_ptr<TForm_info> form;   // a filed form, with its definition and fill text
    QImage form_paper;                  // its decoded paper
};

// "Change Category of Scanned Document": the eleven categories; the chosen list position,
// or nothing when cancelled.
class TForm_change_category : public QDialog {
    Q_OBJECT
public:
    explicit TForm_change_category(int current_code, QWidget* parent = nullptr);
    int chosen_position() const;

    QListWidget* ListBox_categories = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_cancel = nullptr;
};

class TForm_documents : public QDialog {
    Q_OBJECT
public:
    static constexpr int page_size = 50;

    TForm_documents(patient_workspace& workspace, int patient_id, const QString& patient_name,
                    QWidget* parent = nullptr);
    ~TForm_documents() override;

    // Reads the current page of the list with the filters; a failure is shown and the list
    // stays as it was.
    void open_list();
    void next_page();
    void previous_page();
    int row_count() const { return int(rows_.size()); }
    const std::vector<document_row>& rows() const { return rows_; }
    // Shows the document of a row; false when it could not be shown (the failure is shown).
    bool select_row(int row);
    int current_row() const;
    const shown_document* shown() const { return shown_.get(); }
    // The zoom of the viewer: 0.5, 1.0, 1.5, or the page's width or whole page.
    void set_zoom(int choice);

    void Button_printClick();
    void Button_flagClick();
    // Imported documents: the category at a list position, keeping the importance.
    void change_category_to(int position);
    void Button_change_categoryClick();
    void Button_copyClick();
    void Button_deleteClick();

    // The preview of the shown document, set up for printing and PDF.
    std::unique_ptr<TForm_preview> make_preview();

    QRadioButton* RadioButton_generated = nullptr;
    QRadioButton* RadioButton_imported = nullptr;
    QComboBox* ComboBox_category = nullptr;
    QComboBox* ComboBox_importance = nullptr;
    QTableWidget* DBGrid_documents = nullptr;
    QPushButton* Button_first = nullptr;
    QPushButton* Button_previous = nullptr;
    QPushButton* Button_next = nullptr;
    QLabel* Label_page = nullptr;
    QPushButton* Button_more_options = nullptr;
    QLabel* Label_category = nullptr;
    QPushButton* Button_print = nullptr;
    QComboBox* ComboBox_zoom = nullptr;
    QPushButton* Button_change_category = nullptr;
    QPushButton* Button_copy = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_flag = nullptr;
    QPushButton* Button_close = nullptr;
    QScrollArea* ScrollBox_document = nullptr;
    QLabel* Image_document = nullptr;

    // Modal steps that tests answer: the preview, the category window (a list position or
    // -1) and the file a PDF is saved to.
    std::function<void(TForm_preview& preview)> run_preview;
    std::function<int(int current_code)> run_change_category;
    std::function<QString()> choose_pdf_file;

private:
    bool imported() const;
    void fill_grid();
    void clear_detail();
    void show_pages();
    bool load_form(const document_row& row, QString& reason);
    bool load_imported(const document_row& row, QString& reason);
    void set_category(int code);
    void reload_keeping(int id);
    void report(const QString& reason);

    patient_workspace& workspace_;
    int patient_id_ = 0;
    int first_row_ = 0;
    bool more_rows_ = false;
    std::vector<document_row> rows_;
    std::unique_ptr<shown_document> shown_;
    double zoom_ = 1.0;
    int zoom_choice_ = 1;
};

} // namespace quillchart::forms
