/*
 * Shows one patient's documents, either generated forms or imported files, in a paged list with a
 * rendered view of the selected one, and lets the user print, copy, flag, recategorise or delete
 * it. open_list asks the database for one page of rows into rows_, fill_grid puts them in the
 * table and calls select_row, and select_row loads the document through load_form or load_imported
 * into shown_ as a list of page images. show_pages stacks those images at the chosen zoom, and
 * make_preview builds print and PDF jobs from the same shown_ data. Every change to a document
 * goes through a stored procedure and is followed by a reload of the list. TForm_change_category
 * is a small dialog that returns the list position of a category, and the window reaches it, the
 * preview and the save dialog only through stored callables.
 */
#include "forms/Form_documents_unit.h"

#include "common/messages_unit.h"
#include "forms/Form_preview_unit.h"
#include "forms/document_categories_unit.h"
#include "forms/form_render_unit.h"
#include "ink/ink_jpeg.h"
#include "text/rtf_unit.h"
#include "text/text_pages_unit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <poppler-qt6.h>

namespace quillchart::forms {

namespace {

// Pages beyond this are not laid out in the viewer; printing takes them all.
constexpr int shown_pages_limit = 30;

// Views the array's own storage as unsigned bytes without copying, so the span is valid only while
// bytes lives and is not changed.
std::span<const std::uint8_t> bytes_span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Looks at the first two bytes only; an empty or one-byte array gives false.
bool is_jpeg(const QByteArray& bytes) {
    return bytes.startsWith("\xFF\xD8");
}

// A null result or a password-locked file becomes a runtime_error, which the callers' catch blocks
// turn into a reason text. The hints make renderToImage smooth both shapes and text.
std::unique_ptr<Poppler::Document> pdf_document(const QByteArray& content) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(content);
    if (!document || document->isLocked())
        throw std::runtime_error("The PDF document cannot be read.");
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

// Category codes carry the importance in the hundreds, the same scale as the importance filter
// (100 Flag, 200 Alert). For example, 215 gives red, 107 gives the blue-green colour and 7 gives
// black.
QColor importance_colour(int code) {
    if (code >= 200)
        return QColor(255, 0, 0);
    if (code >= 100)
        return QColor(0x00, 0x80, 0x80); // 0x808000 in the blue-green-red order of colour codes
    return QColor(Qt::black);
}

} // namespace

// ----- Change Category -----

TForm_change_category::TForm_change_category(int current_code, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Form_change_category"));
    setWindowTitle(QStringLiteral("Change Category of Scanned Document"));
    ListBox_categories = new QListWidget(this);
    ListBox_categories->setObjectName(QStringLiteral("ListBox_categories"));
    ListBox_categories->addItems(category_list_names());
    // Preselects the row whose base equals the code without its importance. For example, 207 looks
    // for base 7. If several rows match, the last one stays current; if none does, no row is
    // current and chosen_position gives -1.
    for (int position = 0; position < ListBox_categories->count(); ++position)
        if (category_base_of_position(position) == current_code % 100)
            ListBox_categories->setCurrentRow(position);
    Button_save = new QPushButton(QStringLiteral("Save"), this);
    Button_save->setObjectName(QStringLiteral("Button_save"));
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_save);
    buttons->addWidget(Button_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox_categories);
    layout->addLayout(buttons);
    connect(Button_save, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click accepts with the clicked row current, the same as choosing the row and
    // pressing Save.
    connect(ListBox_categories, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Gives -1 when no row is current. Positions without a base are ignored later by
// change_category_to.
int TForm_change_category::chosen_position() const {
    return ListBox_categories->currentRow();
}

// ----- the documents window -----

TForm_documents::TForm_documents(patient_workspace& workspace, int patient_id,
                                 const QString& patient_name, QWidget* parent)
    : QDialog(parent), workspace_(workspace), patient_id_(patient_id) {
    setObjectName(QStringLiteral("Form_documents"));
    setWindowTitle(QStringLiteral("Documents - ") + patient_name);

    // With autoDefault off, pressing Enter in the dialog does not press whichever tool button has
    // focus.
    auto make_button = [this](const QString& caption, const QString& name) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(name);
        made->setAutoDefault(false);
        return made;
    };

    // The list side: kind, filters, the list and its pages.
    auto* kinds = new QGroupBox(QStringLiteral("Type of Document"), this);
    kinds->setObjectName(QStringLiteral("RadioGroup_kind"));
    RadioButton_generated = new QRadioButton(QStringLiteral("Generated Forms"), kinds);
    RadioButton_generated->setObjectName(QStringLiteral("RadioButton_generated"));
    RadioButton_imported = new QRadioButton(QStringLiteral("Imported"), kinds);
    RadioButton_imported->setObjectName(QStringLiteral("RadioButton_imported"));
    RadioButton_generated->setChecked(true);
    auto* kinds_box = new QHBoxLayout(kinds);
    kinds_box->addWidget(RadioButton_generated);
    kinds_box->addWidget(RadioButton_imported);

    ComboBox_category = new QComboBox(this);
    ComboBox_category->setObjectName(QStringLiteral("ComboBox_category"));
    ComboBox_category->addItems(category_list_names());
    // "All" is appended after the category names, so each category keeps the same position here as
    // in category_base_of_position.
    ComboBox_category->addItem(QStringLiteral("All"));
    ComboBox_category->setCurrentIndex(ComboBox_category->count() - 1);
    ComboBox_importance = new QComboBox(this);
    ComboBox_importance->setObjectName(QStringLiteral("ComboBox_importance"));
    // The order matters: open_list turns index 0 into -1 (no filter) and indexes 1 and 2 into 100
    // and 200.
    ComboBox_importance->addItems(
        {QStringLiteral("All"), QStringLiteral("Flag"), QStringLiteral("Alert")});
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("Category"), this), 0, 0);
    filters->addWidget(ComboBox_category, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("Importance Level"), this), 1, 0);
    filters->addWidget(ComboBox_importance, 1, 1);

    // The five columns must match the five cells that fill_grid builds for each row.
    DBGrid_documents = new QTableWidget(0, 5, this);
    DBGrid_documents->setObjectName(QStringLiteral("DBGrid_documents"));
    DBGrid_documents->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Name"),
                                                 QStringLiteral("Category"),
                                                 QStringLiteral("Format"),
                                                 QStringLiteral("Signed")});
    DBGrid_documents->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_documents->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_documents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_documents->verticalHeader()->hide();
    DBGrid_documents->setWordWrap(false);
    DBGrid_documents->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int column : {0, 2, 3, 4})
        DBGrid_documents->horizontalHeader()->setSectionResizeMode(
            column, QHeaderView::ResizeToContents);

    // There is no "last" button, because the list only learns whether one more page exists, not
    // how many there are.
    Button_first = make_button(QStringLiteral("|<"), QStringLiteral("Button_first"));
    Button_previous = make_button(QStringLiteral("<"), QStringLiteral("Button_previous"));
    Button_next = make_button(QStringLiteral(">"), QStringLiteral("Button_next"));
    Label_page = new QLabel(this);
    Label_page->setObjectName(QStringLiteral("Label_page"));
    auto* navigator = new QHBoxLayout;
    navigator->addWidget(Button_first);
    navigator->addWidget(Button_previous);
    navigator->addWidget(Label_page, 1, Qt::AlignCenter);
    navigator->addWidget(Button_next);

    Button_more_options =
        make_button(QStringLiteral("More options"), QStringLiteral("Button_more_options"));
    // Being checkable, this button shows the three tools that change or remove a document while it
    // is held down.
    Button_more_options->setCheckable(true);

    auto* list_side = new QWidget(this);
    auto* list_box = new QVBoxLayout(list_side);
    list_box->setContentsMargins(0, 0, 0, 0);
    list_box->addWidget(kinds);
    list_box->addLayout(filters);
    list_box->addWidget(DBGrid_documents, 1);
    list_box->addLayout(navigator);
    list_box->addWidget(Button_more_options);

    // The detail side: what the document is, the tools, and the document itself.
    Label_category = new QLabel(this);
    Label_category->setObjectName(QStringLiteral("Label_category"));
    Button_print = make_button(QStringLiteral("Print"), QStringLiteral("Button_print"));
    ComboBox_zoom = new QComboBox(this);
    ComboBox_zoom->setObjectName(QStringLiteral("ComboBox_zoom"));
    // set_zoom keeps the index, and show_pages reads it by position: 0 is 0.5, 2 is 1.5, 3 fits
    // the width, 4 fits the whole page, and any other index is 1.0.
    ComboBox_zoom->addItems({QStringLiteral("%50"), QStringLiteral("%100"), QStringLiteral("%150"),
                             QStringLiteral("Page Width"), QStringLiteral("Whole Page")});
    // Set before the signal is connected at the end of the constructor, so set_zoom does not run
    // here.
    ComboBox_zoom->setCurrentIndex(1);
    Button_change_category =
        make_button(QStringLiteral("Change Category"), QStringLiteral("Button_change_category"));
    Button_copy = make_button(QStringLiteral("Copy"), QStringLiteral("Button_copy"));
    Button_delete = make_button(QStringLiteral("Delete"), QStringLiteral("Button_delete"));
    Button_flag = make_button(QStringLiteral("Flag/Aler/Clear"), QStringLiteral("Button_flag"));
    Button_close = make_button(QStringLiteral("&Close"), QStringLiteral("Button_close"));
    auto* tools = new QHBoxLayout;
    tools->addWidget(Label_category, 1);
    tools->addWidget(Button_print);
    tools->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    tools->addWidget(ComboBox_zoom);
    tools->addWidget(Button_change_category);
    tools->addWidget(Button_copy);
    tools->addWidget(Button_delete);
    tools->addWidget(Button_flag);
    tools->addWidget(Button_close);

    // Created without a parent; the scroll area takes ownership of it through setWidget.
    Image_document = new QLabel;
    Image_document->setObjectName(QStringLiteral("Image_document"));
    Image_document->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ScrollBox_document = new QScrollArea(this);
    ScrollBox_document->setObjectName(QStringLiteral("ScrollBox_document"));
    ScrollBox_document->setWidget(Image_document);
    ScrollBox_document->setWidgetResizable(true);
    ScrollBox_document->setBackgroundRole(QPalette::Dark);

    auto* detail_side = new QWidget(this);
    auto* detail_box = new QVBoxLayout(detail_side);
    detail_box->setContentsMargins(0, 0, 0, 0);
    detail_box->addLayout(tools);
    detail_box->addWidget(ScrollBox_document, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(list_side);
    splitter->addWidget(detail_side);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({500, 700});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    resize(1200, 800);

    // "More options": the tools that change or remove a document.
    for (QPushButton* option : {Button_change_category, Button_copy, Button_delete})
        option->setVisible(false);
    connect(Button_more_options, &QPushButton::toggled, this, [this](bool on) {
        for (QPushButton* option : {Button_change_category, Button_copy, Button_delete})
            option->setVisible(on);
    });

    // The handlers reach the preview, the category dialog and the save dialog only through these
    // members.
    run_preview = [](TForm_preview& preview) { preview.exec(); };
    run_change_category = [this](int current_code) {
        TForm_change_category window(current_code, this);
        // A cancelled dialog gives -1, which Button_change_categoryClick treats as no choice.
        return window.exec() == QDialog::Accepted ? window.chosen_position() : -1;
    };
    choose_pdf_file = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save"), QString(),
                                            QStringLiteral("PDF files (*.pdf)"));
    };

    // A new filter or kind makes the old offset meaningless, so the list starts again at the first
    // page; the first-page button reuses this.
    auto reopen = [this] {
        first_row_ = 0;
        open_list();
    };
    // toggled fires both when this button is checked and when it is unchecked, so switching to
    // either kind reloads once.
    connect(RadioButton_imported, &QRadioButton::toggled, this, reopen);
    connect(ComboBox_category, &QComboBox::currentIndexChanged, this, reopen);
    connect(ComboBox_importance, &QComboBox::currentIndexChanged, this, reopen);
    connect(Button_first, &QPushButton::clicked, this, reopen);
    connect(Button_previous, &QPushButton::clicked, this, &TForm_documents::previous_page);
    connect(Button_next, &QPushButton::clicked, this, &TForm_documents::next_page);
    connect(DBGrid_documents, &QTableWidget::currentCellChanged, this,
            [this](int row) { select_row(row); });
    connect(ComboBox_zoom, &QComboBox::currentIndexChanged, this, &TForm_documents::set_zoom);
    connect(Button_print, &QPushButton::clicked, this, &TForm_documents::Button_printClick);
    connect(Button_flag, &QPushButton::clicked, this, &TForm_documents::Button_flagClick);
    connect(Button_change_category, &QPushButton::clicked, this,
            &TForm_documents::Button_change_categoryClick);
    connect(Button_copy, &QPushButton::clicked, this, &TForm_documents::Button_copyClick);
    connect(Button_delete, &QPushButton::clicked, this, &TForm_documents::Button_deleteClick);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    // Generated forms are shown first and have no category filter; open_list enables the filter
    // again whenever the imported kind is chosen.
    ComboBox_category->setEnabled(false);
    clear_detail();
}

TForm_documents::~TForm_documents() = default;

bool TForm_documents::imported() const {
    return RadioButton_imported->isChecked();
}

void TForm_documents::report(const QString& reason) {
    report_failure(workspace_, reason);
}

void TForm_documents::open_list() {
    // Only imported documents are filtered by category; generated forms always pass -1 as the
    // base.
    ComboBox_category->setEnabled(imported());
    const std::optional<int> base =
        imported() ? category_base_of_position(ComboBox_category->currentIndex()) : std::nullopt;
    // "All", "Flag" (100) or "Alert" (200).
    const int importance =
        ComboBox_importance->currentIndex() == 0 ? -1 : ComboBox_importance->currentIndex() * 100;
    result_set result;
    QString reason;
    // One row more than a page tells whether a next page exists.
    if (!workspace_.database().open_query(
            sp_document_select_page_call(patient_id_,
                                         imported() ? document_kind::imported
                                                    : document_kind::generated_forms,
                                         base.value_or(-1), importance, page_size + 1, first_row_),
            result, QStringLiteral("Unable to load the document list.\r\nReason: "), reason)) {
        report(reason);
        return;
    }
    rows_.clear();
    // The extra row that was asked for is only counted, never stored.
    for (int row = 0; row < std::min(result.row_count(), page_size); ++row) {
        document_row read;
        read.id = result.value(row, QStringLiteral("document_id")).toInt();
        read.category = result.value(row, QStringLiteral("_category")).toInt();
        // Upper-casing lets the later comparisons with "FORM", "PDF", "JPG" and "RTF" match
        // however the format was stored.
        read.format = result.value(row, QStringLiteral("_format")).toString().toUpper();
        read.date_time = result.value(row, QStringLiteral("_date_time")).toDateTime();
        read.file_sign = result.value(row, QStringLiteral("_file_sign")).toString();
        read.name = result.value(row, QStringLiteral("form_name")).toString();
        rows_.push_back(std::move(read));
    }
    // True only when the query returned the extra row, which is what enables the next-page button.
    more_rows_ = result.row_count() > page_size;
    fill_grid();
}

void TForm_documents::fill_grid() {
    // Blocks currentCellChanged while the rows are rebuilt and the current cell is moved, so
    // select_row runs just once, explicitly, at the end.
    const QSignalBlocker quiet(DBGrid_documents);
    DBGrid_documents->clearContents();
    DBGrid_documents->setRowCount(int(rows_.size()));
    for (int row = 0; row < int(rows_.size()); ++row) {
        const document_row& document = rows_[std::size_t(row)];
        // The category cell gets the importance in parentheses for codes of 100 and up. The format
        // cell shows "Form" instead of the stored "FORM".
        const QStringList cells{
            QLocale().toString(document.date_time, QLocale::ShortFormat), document.name,
            category_name(document.category) + (document.category >= 100
                                                    ? QStringLiteral(" (") +
                                                          importance_name(document.category) +
                                                          QLatin1Char(')')
                                                    : QString()),
            document.format == QLatin1String("FORM") ? QStringLiteral("Form") : document.format,
            document.file_sign};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Flagged and alerted documents are shown in bold across the whole row.
            if (document.category >= 100) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            DBGrid_documents->setItem(row, column, item);
        }
    }
    // first_row_ is only ever reset to 0 or moved by page_size, so it is a multiple of page_size.
    // For example, an offset of twice page_size shows "Page 3".
    const int page = first_row_ / page_size + 1;
    Label_page->setText(QStringLiteral("Page %1").arg(page));
    Button_previous->setEnabled(first_row_ > 0);
    Button_first->setEnabled(first_row_ > 0);
    Button_next->setEnabled(more_rows_);
    // An empty page leaves no current row and disables every document tool.
    if (rows_.empty()) {
        clear_detail();
        return;
    }
    DBGrid_documents->setCurrentCell(0, 0);
    select_row(0);
}

void TForm_documents::next_page() {
    // Stops the offset from moving past the last page when no further rows were found.
    if (!more_rows_)
        return;
    first_row_ += page_size;
    open_list();
}

void TForm_documents::previous_page() {
    // Clamped at 0, so going back from the first page simply reloads it.
    first_row_ = std::max(0, first_row_ - page_size);
    open_list();
}

int TForm_documents::current_row() const {
    const int row = DBGrid_documents->currentRow();
    // Gives -1 when there is no current cell or when the grid row has no matching entry in rows_.
    return row >= 0 && row < row_count() ? row : -1;
}

void TForm_documents::clear_detail() {
    // Dropping shown_ here means that print, copy and the zoom view can never act on a document
    // that is no longer selected.
    shown_.reset();
    Image_document->clear();
    Label_category->clear();
    for (QPushButton* button :
         {Button_print, Button_change_category, Button_copy, Button_delete, Button_flag})
        button->setEnabled(false);
}

// Column positions 0 and 2 hold the base picture and the ink; the other columns are read by name.
bool TForm_documents::load_form(const document_row& row, QString& reason) {
    result_set result;
    if (!workspace_.database().open_query(
            sp_form_select_complex_information_call(row.id), result,
            QStringLiteral("Unable to load the form base image\r\nReason: \r\n"), reason))
        return false;
    if (result.empty()) {
        reason = QStringLiteral("Information not found.");
        return false;
    }
    auto document = std::make_unique<shown_document>();
    document->format = row.format;
    document->form = std::make_unique<TForm_info>();
    TForm_info& form = *document->form;
    try {
        form.set_definition(result.value(0, QStringLiteral("design_id")).toInt(),
                            result.value(0, QStringLiteral("form_text")).toString());
        form.form_picture = result.value(0, 0).toByteArray();
        form.ink_payload = result.value(0, 2).toByteArray();
        // The ink is treated as ISF when the configuration asks for pure ink, or when the payload
        // does not start like a JPEG.
        form.payload_is_isf =
            workspace_.data_module.cfg.application_ink_pure || !is_jpeg(form.ink_payload);
        form.set_fill_text(result.value(0, QStringLiteral("_text")).toString());
        const form_page page = page_for_filed_form(form);
        // form.w and form.h are multiplied by dots per inch, so they are in inches. For example,
        // 8.5 inches at 96 dpi gives 816 pixels.
        const double dpi = logicalDpiX();
        QImage picture(int(std::lround(form.w * dpi)), int(std::lround(form.h * dpi)),
                       QImage::Format_ARGB32_Premultiplied);
        // The resolution is stored with the image in dots per metre, for example 96 / 0.0254 ≈
        // 3780.
        const int dots_per_metre = int(std::lround(dpi / 0.0254));
        picture.setDotsPerMeterX(dots_per_metre);
        picture.setDotsPerMeterY(dots_per_metre);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        draw_form_page(painter, page);
        painter.end();
        document->pages.push_back(std::move(picture));
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to load the form base image\r\nReason: \r\n") +
                 QString::fromUtf8(error.what());
        return false;
    }
    shown_ = std::move(document);
    return true;
}

bool TForm_documents::load_imported(const document_row& row, QString& reason) {
    result_set result;
    if (!workspace_.database().open_query(sp_scanned_doc_select_detail_call(row.id), result,
                                          QStringLiteral("Unable to show the doc.\r\nReason: "),
                                          reason))
        return false;
    if (result.empty()) {
        reason = QStringLiteral("Document not found. Please refresh the document list.");
        return false;
    }
    auto document = std::make_unique<shown_document>();
    // The format is read again from the detail query, not from the list row, and it decides how
    // the content is turned into pages.
    document->format = result.value(0, QStringLiteral("_format")).toString().toUpper();
    document->content = result.value(0, 0).toByteArray();
    try {
        const double dpi = logicalDpiX();
        if (document->format == QLatin1String("PDF")) {
            const std::unique_ptr<Poppler::Document> pdf = pdf_document(document->content);
            // The viewer renders at most shown_pages_limit pages, and pages that Poppler cannot
            // return are skipped.
            for (int page = 0; page < std::min(pdf->numPages(), shown_pages_limit); ++page)
                if (std::unique_ptr<Poppler::Page> read = pdf->page(page))
                    document->pages.push_back(read->renderToImage(dpi, dpi));
        } else if (document->format == QLatin1String("JPG")) {
            document->pages.push_back(ink::decode_jpeg(bytes_span(document->content)));
        } else {
            // A text laid out on letter pages with one-inch margins, as it prints.
            const auto text = text::paged_rtf(document->content, QSizeF(6.5, 9.0));
            const int pages = std::min(text::text_page_count(*text), shown_pages_limit);
            for (int number = 0; number < pages; ++number) {
                // A letter page at screen resolution with the text one inch in from the top-left.
                // For example, at 96 dpi the page is 816 by 1056 pixels and the text area starts
                // at (96, 96) and is 624 by 864.
                QImage page(int(8.5 * dpi), int(11 * dpi), QImage::Format_RGB32);
                // make_preview reads these values back to print each page at its physical size.
                page.setDotsPerMeterX(int(dpi / 0.0254));
                page.setDotsPerMeterY(int(dpi / 0.0254));
                page.fill(Qt::white);
                QPainter painter(&page);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::TextAntialiasing);
                text::paint_text_page(painter, *text, QRectF(dpi, dpi, 6.5 * dpi, 9 * dpi), number);
                painter.end();
                document->pages.push_back(std::move(page));
            }
        }
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to show the doc.\r\nReason: ") +
                 QString::fromUtf8(error.what());
        return false;
    }
    shown_ = std::move(document);
    return true;
}

bool TForm_documents::select_row(int row) {
    // Clearing first means a failed load leaves no picture, with print and copy disabled.
    clear_detail();
    if (row < 0 || row >= row_count())
        return false;
    const document_row& document = rows_[std::size_t(row)];
    QString reason;
    // Only the "FORM" format takes the generated-form path; every other format is loaded as an
    // imported file.
    const bool loaded = document.format == QLatin1String("FORM") ? load_form(document, reason)
                                                                : load_imported(document, reason);
    Label_category->setText(information_line(document.category, imported()));
    QPalette palette = Label_category->palette();
    palette.setColor(QPalette::WindowText, importance_colour(document.category));
    Label_category->setPalette(palette);
    // Flag, delete and change category act on the list row, not on its content, so they stay
    // enabled even when the content could not be shown.
    Button_flag->setEnabled(true);
    Button_delete->setEnabled(true);
    Button_change_category->setEnabled(imported());
    if (!loaded) {
        report(reason);
        return false;
    }
    Button_print->setEnabled(true);
    Button_copy->setEnabled(true);
    show_pages();
    return true;
}

void TForm_documents::set_zoom(int choice) {
    zoom_choice_ = choice;
    show_pages();
}

void TForm_documents::show_pages() {
    if (!shown_ || shown_->pages.empty()) {
        Image_document->clear();
        return;
    }
    const QSize first = shown_->pages.front().size();
    // 20 pixels are kept back for the frame and scroll bars when fitting to the viewport.
    const QSize room = ScrollBox_document->viewport()->size() - QSize(20, 20);
    switch (zoom_choice_) {
    case 0:
        zoom_ = 0.5;
        break;
    case 2:
        zoom_ = 1.5;
        break;
    case 3:
        // Only the first page sets the fit. For example, a room of 800 pixels and a page 1600 wide
        // give 0.5. The max(1, …) guards avoid division by zero and negative sizes before the
        // widget has been laid out.
        zoom_ = double(std::max(1, room.width())) / std::max(1, first.width());
        break;
    case 4:
        // The smaller of the two ratios makes the whole first page fit both ways.
        zoom_ = std::min(double(std::max(1, room.width())) / std::max(1, first.width()),
                         double(std::max(1, room.height())) / std::max(1, first.height()));
        break;
    default:
        zoom_ = 1.0;
    }
    // The pages one under the other with a gap between them.
    int width = 0;
    int height = 0;
    std::vector<QImage> scaled;
    for (const QImage& page : shown_->pages) {
        // Every page uses the same factor, so pages keep their relative sizes, and each is at
        // least one pixel wide and high.
        scaled.push_back(page.scaled(std::max(1, int(page.width() * zoom_)),
                                     std::max(1, int(page.height() * zoom_)),
                                     Qt::KeepAspectRatio, Qt::SmoothTransformation));
        width = std::max(width, scaled.back().width());
        // Each page adds a 10-pixel gap, and the gap after the last page is taken off again when
        // the canvas is made.
        height += scaled.back().height() + 10;
    }
    QImage all(width, std::max(1, height - 10), QImage::Format_RGB32);
    // The grey shows between the pages and beside any page narrower than the widest one.
    all.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&all);
    int top = 0;
    for (const QImage& page : scaled) {
        painter.drawImage((width - page.width()) / 2, top, page);
        top += page.height() + 10;
    }
    painter.end();
    Image_document->setPixmap(QPixmap::fromImage(all));
}

// Gives null when nothing is loaded. The print callbacks hold references into shown_, so the
// preview must be used before shown_ changes; Button_printClick builds it, runs it and discards it
// within one call.
std::unique_ptr<TForm_preview> TForm_documents::make_preview() {
    if (!shown_)
        return nullptr;
    auto preview = std::make_unique<TForm_preview>(this);
    shown_document& document = *shown_;
    if (document.form) {
        const TForm_info& form = *document.form;
        preview->job_title = QStringLiteral("Quillchart Generated Form");
        // The paper matches the form's own size, and the form is drawn again as vectors rather
        // than from the screen image.
        set_printer_paper(preview->printer(), form.w, form.h);
        preview->Prepare_PrintPreview = [&form](QPrinter& printer, QPainter& painter) {
            draw_form_page(painter, page_for_filed_form(form), printer_origin(printer));
        };
        preview->Prepare_BaseReport = [&form](const QString& file_name, QString& reason) {
            return write_form_pdf(file_name, {page_for_filed_form(form)},
                                  QStringLiteral("Quillchart Generated Form"), reason);
        };
    } else {
        preview->job_title = document.format == QLatin1String("JPG")
                                 ? QStringLiteral("Quillchart Scanned Doc.")
                                 : QStringLiteral("Quillchart Text Doc.");
        preview->printer().setPageOrientation(QPageLayout::Portrait);
        // A PDF is rendered again from its bytes, taking every page rather than only the ones
        // shown, at the printer resolution capped at 300 dpi. Other formats print the pages
        // already made for the viewer.
        preview->Prepare_PrintPreview = [&document](QPrinter& printer, QPainter& painter) {
            const QRectF area = printer.pageRect(QPrinter::DevicePixel);
            const double dpi = printer.resolution();
            std::vector<QImage> pages;
            if (document.format == QLatin1String("PDF")) {
                const std::unique_ptr<Poppler::Document> pdf = pdf_document(document.content);
                const double resolution = std::min(dpi, 300.0);
                for (int page = 0; page < pdf->numPages(); ++page)
                    if (std::unique_ptr<Poppler::Page> read = pdf->page(page))
                        pages.push_back(read->renderToImage(resolution, resolution));
            } else {
                pages = document.pages;
            }
            for (std::size_t index = 0; index < pages.size(); ++index) {
                if (index > 0)
                    printer.newPage();
                const QImage& page = pages[index];
                // At its own size when it fits the printable area, else scaled to fit.
                QSizeF size(page.width() * dpi / std::max(1.0, page.dotsPerMeterX() * 0.0254),
                            page.height() * dpi / std::max(1.0, page.dotsPerMeterY() * 0.0254));
                if (size.width() > area.width() || size.height() > area.height())
                    size.scale(area.size(), Qt::KeepAspectRatio);
                // Each page is centred in the printable area.
                const QRectF target(area.x() + (area.width() - size.width()) / 2,
                                    area.y() + (area.height() - size.height()) / 2,
                                    size.width(), size.height());
                painter.drawImage(target, page);
            }
        };
        // A PDF is saved as its original bytes. Any other format is written to a new PDF with only
        // pages.front(), scaled to the page and placed at its top-left. The title is captured by
        // value when the callback is made.
        preview->Prepare_BaseReport = [&document, title = preview->job_title](
                                          const QString& file_name, QString& reason) {
            if (document.format == QLatin1String("PDF")) {
                QFile file(file_name);
                if (file.open(QIODevice::WriteOnly) &&
                    file.write(document.content) == document.content.size())
                    return true;
                reason = QStringLiteral("Unable to save Doc.\r\nError: ") + file.errorString();
                return false;
            }
            QPrinter pdf(QPrinter::HighResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(file_name);
            pdf.setDocName(title);
            QPainter painter;
            if (!painter.begin(&pdf)) {
                reason = QStringLiteral("Unable to save Doc.\r\nError: The file cannot be written.");
                return false;
            }
            const QRectF area = pdf.pageRect(QPrinter::DevicePixel);
            const QImage& page = document.pages.front();
            QSizeF size = page.size();
            size.scale(area.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(area.topLeft(), size), page);
            // A false result from end means the PDF was not finished.
            return painter.end();
        };
    }
    preview->prepare();
    return preview;
}

void TForm_documents::Button_printClick() {
    try {
        std::unique_ptr<TForm_preview> preview = make_preview();
        if (preview)
            run_preview(*preview);
    } catch (const std::exception& error) {
        // Any std::exception thrown while building or running the preview, such as an unreadable
        // PDF, ends up here.
        report(QStringLiteral("Unable to print document.\r\n") + QString::fromUtf8(error.what()));
    }
}

void TForm_documents::set_category(int code) {
    const int row = current_row();
    if (row < 0)
        return;
    const document_row& document = rows_[std::size_t(row)];
    QString reason;
    // Generated forms and imported files are changed by different procedures.
    const bool done =
        imported()
            ? workspace_.database().run_procedure(
                  sp_scanned_doc_update_category_call(document.id, QString(), code),
                  QStringLiteral("Unable to change the category.\r\nReason: "), reason)
            : workspace_.database().run_procedure(
                  sp_form_set_category_call(document.id, code),
                  QStringLiteral("Unable to change the category.\r\nReason: "), reason);
    if (!done) {
        report(reason);
        return;
    }
    // The id is passed by value before open_list rebuilds rows_, so the document reference is not
    // used afterwards.
    reload_keeping(document.id);
}

// fill_grid has already selected row 0. If the document is still on this page, moving the current
// cell fires the signal, which is not blocked here, and select_row loads it. If not, for example
// because it no longer matches the importance filter, row 0 stays selected.
void TForm_documents::reload_keeping(int id) {
    open_list();
    for (int row = 0; row < row_count(); ++row)
        if (rows_[std::size_t(row)].id == id) {
            DBGrid_documents->setCurrentCell(row, 0);
            return;
        }
}

void TForm_documents::Button_flagClick() {
    const int row = current_row();
    if (row < 0)
        return;
    // next_importance gives the code that follows from the current one; an empty result means the
    // current code is not one it accepts.
    const std::optional<int> next = next_importance(rows_[std::size_t(row)].category);
    if (!next) {
        show_information(QStringLiteral("Invalid Category."));
        return;
    }
    set_category(*next);
}

void TForm_documents::change_category_to(int position) {
    const int row = current_row();
    const std::optional<int> base = category_base_of_position(position);
    if (row < 0 || !imported() || !base)
        return;
    const document_row& document = rows_[std::size_t(row)];
    // Choosing the category the document already has does nothing.
    if (document.category % 100 == *base)
        return;
    // change_category may refuse, depending on the current code and the format, and the refusal
    // text is shown unchanged.
    const category_change change = change_category(document.category, *base, document.format);
    if (!change.refusal.isEmpty()) {
        show_information(change.refusal);
        return;
    }
    set_category(change.code);
}

void TForm_documents::Button_change_categoryClick() {
    const int row = current_row();
    if (row < 0 || !imported())
        return;
    const int position = run_change_category(rows_[std::size_t(row)].category);
    if (position >= 0)
        change_category_to(position);
}

void TForm_documents::Button_copyClick() {
    if (!shown_)
        return;
    if (shown_->format == QLatin1String("PDF")) {
        // A PDF is not put on the clipboard; it can only be saved as a file holding its original
        // bytes.
        if (messages().ask(QStringLiteral("You can not copy a PDF document.\r\nDo you want to "
                                          "save the document into a file?"),
                           Question::yes_no) != Answer::yes)
            return;
        QString file_name = choose_pdf_file();
        if (file_name.isEmpty())
            return;
        // For example, "scan" becomes "scan.PDF", while "scan.Pdf" is kept as it is.
        if (!file_name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            file_name += QStringLiteral(".PDF");
        QFile file(file_name);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(shown_->content) != shown_->content.size())
            report(QStringLiteral("Unable to save the file.\r\nReason: ") + file.errorString());
        return;
    }
    if (shown_->format == QLatin1String("RTF")) {
        // The words for any program, and the RTF itself for those that read it.
        auto* data = new QMimeData;
        try {
            data->setText(text::looks_like_rtf(shown_->content)
                              ? text::rtf_to_plain_text(shown_->content)
                              : QString::fromLatin1(shown_->content));
        } catch (const std::exception& error) {
            delete data;
            report(QStringLiteral("Unable to copy the document.\r\nReason: ") +
                   QString::fromUtf8(error.what()));
            return;
        }
        if (text::looks_like_rtf(shown_->content))
            data->setData(QStringLiteral("text/rtf"), shown_->content);
        QApplication::clipboard()->setMimeData(data);
        return;
    }
    // Every other format, generated forms included, is copied as the first rendered page image.
    QApplication::clipboard()->setImage(shown_->pages.front());
}

void TForm_documents::Button_deleteClick() {
    const int row = current_row();
    if (row < 0)
        return;
    if (messages().ask(QStringLiteral("Do you want to delete the current document?"),
                       Question::yes_no) != Answer::yes)
        return;
    // A different procedure and message are used for an imported file and for a generated form.
    const document_row& document = rows_[std::size_t(row)];
    QString reason;
    const bool done =
        imported() ? workspace_.database().run_procedure(
                         sp_scanned_doc_delete_call(document.id),
                         QStringLiteral("Unable to delete the doc.\r\nReason: "), reason)
                   : workspace_.database().run_procedure(
                         sp_form_delete_genarated_form_call(document.id),
                         QStringLiteral("Unable to delete the form.\r\nReason: "), reason);
    if (!done) {
        report(reason);
        return;
    }
    // Reloads at the same offset, so the page number stays the same after a deletion.
    open_list();
}

} // namespace quillchart::forms
