#pragma once

// The page view of the Unsigned tab: a document drawn as pages (a scanned picture, an RTF
// text laid out over as many pages as it needs, or a PDF), one page at a time at the chosen
// zoom, with a tab per page when there is more than one, and printed page by page.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPainter;
class QScrollArea;
class QTabBar;

namespace quillchart {

// A document as pages of a given size in inches; paint draws one page filling the target
// rectangle (device pixels).
struct preview_document {
    QString title; // the print job's
    QSizeF page_inches{8.5, 11.0};
    int page_count = 0;
    std::function<void(QPainter& painter, const QRectF& target, int page)> paint;
};

// A picture centred at its own size when it fits the printable area, else scaled to fit it.
preview_document picture_document(const QImage& picture, const QString& title);
// Plain text over as many pages as it needs.
preview_document text_document(const QString& text, const QString& title);
// An RTF text with its fonts and styles over as many pages as it needs; throws
// std::runtime_error when it cannot be read.
preview_document rtf_document(const QByteArray& rtf, const QString& title);
// A PDF; throws std::runtime_error when the bytes are not a PDF.
preview_document pdf_document(const QByteArray& pdf, const QString& title);
// A page with a message written inside its margins.
preview_document message_document(const QString& message);

enum class preview_zoom { percent_50 = 0, percent_100, percent_150, page_width, whole_page };

// The zoom choices in preview_zoom's order, so that a choice's index is its preview_zoom;
// named ComboBox_zoom and showing initial.
QComboBox* zoom_box(preview_zoom initial, QWidget* parent);

class TDocument_preview : public QWidget {
    Q_OBJECT
public:
    explicit TDocument_preview(QWidget* parent = nullptr);
    ~TDocument_preview() override;

    void show_document(preview_document document);
    void clear();
    void set_zoom(preview_zoom zoom);
    void show_page(int page);

    int page_count() const;
    int current_page() const { return page_; }
    const preview_document* document() const { return document_.get(); }
    // The page as shown, for tests and screenshots.
    QImage page_image() const { return shown_; }

    // Pages first..last (from 1) onto a printer or PDF writer.
    static void print_pages(const preview_document& document, QPagedPaintDevice& device,
                            int first, int last);

    QTabBar* TabControl_pages = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    std::unique_ptr<preview_document> document_;
    QScrollArea* scroll_ = nullptr;
    QLabel* page_label_ = nullptr;
    QImage shown_;
    preview_zoom zoom_ = preview_zoom::percent_100;
    int page_ = 0;
};

} // namespace quillchart
