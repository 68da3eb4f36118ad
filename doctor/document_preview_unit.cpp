/*
 * Builds preview_document values that paint one page on demand into any rectangle, and a widget
 * that shows them. Each factory captures its content in the paint closure and sets the page size
 * and count; the content is a picture, a laid-out QTextDocument, a loaded PDF or a message.
 * TDocument_preview owns one document and renders its current page into an image sized from the
 * zoom and the page's inches. It shows that image in a label inside a scroll area, under a tab bar
 * with one tab per page. print_pages calls the same paint closure on a printer or PDF writer, so
 * screen and paper share one drawing path.
 */
#include "doctor/document_preview_unit.h"

#include "text/text_pages_unit.h"

#include <QComboBox>
#include <QLabel>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <poppler-qt6.h>
#include <stdexcept>

namespace quillchart {

namespace {

// Each side keeps a quarter inch, so an 8.5 by 11 inch page has 8 by 10.5 inches to print in.
constexpr double margin_inches = 0.25;
// The resolution taken as 100% zoom and as a picture's natural size.
constexpr double screen_dpi = 96.0;

QRectF printable(const QRectF& target, const QSizeF& page_inches) {
    // The resolution comes from the target's width: a target 816 pixels wide for an 8.5-inch page
    // gives 96 dpi and a 24-pixel margin.
    const double dpi = target.width() / page_inches.width();
    return target.adjusted(margin_inches * dpi, margin_inches * dpi, -margin_inches * dpi,
                           -margin_inches * dpi);
}

QSizeF printable_inches(const QSizeF& page_inches) {
    return QSizeF(page_inches.width() - 2 * margin_inches, page_inches.height() - 2 * margin_inches);
}

// A text laid out on pages, each painted into the target page's printable area.
preview_document paged_text_document(std::shared_ptr<QTextDocument> laid_out, const QString& title) {
    preview_document document;
    document.title = title;
    document.page_count = text::text_page_count(*laid_out);
    // The shared pointer keeps the laid-out text alive for as long as any copy of paint exists;
    // the page size is captured by value, and it is the default 8.5 by 11 the text was laid out
    // for.
    document.paint = [laid_out, page = document.page_inches](QPainter& painter,
                                                             const QRectF& target, int number) {
        text::paint_text_page(painter, *laid_out, printable(target, page), number);
    };
    return document;
}

} // namespace

preview_document picture_document(const QImage& picture, const QString& title) {
    preview_document document;
    document.title = title;
    document.page_count = 1;
    document.paint = [picture, page = document.page_inches](QPainter& painter,
                                                            const QRectF& target, int) {
        const QRectF area = printable(target, page);
        const double dpi = target.width() / page.width();
        // The picture's own size: its pixels at the screen's resolution.
        QSizeF own(picture.width() * dpi / screen_dpi, picture.height() * dpi / screen_dpi);
        // Only a picture larger than the area is shrunk, keeping its aspect; a smaller one is
        // never enlarged. A 960-pixel-wide picture is 10 inches at 96 dpi, wider than the 8-inch
        // area, so it is scaled down.
        if (own.width() > area.width() || own.height() > area.height())
            own.scale(area.size(), Qt::KeepAspectRatio);
        // The picture is centred in the printable area on both axes.
        const QRectF placed(area.center().x() - own.width() / 2,
                            area.center().y() - own.height() / 2, own.width(), own.height());
        painter.drawImage(placed, picture);
    };
    return document;
}

preview_document text_document(const QString& text, const QString& title) {
    // A default preview_document supplies the 8.5 by 11 page, so the text is laid out for 8 by
    // 10.5 inches, the same area paged_text_document later paints into.
    return paged_text_document(text::paged_plain_text(text, printable_inches(preview_document{}.page_inches)),
                               title);
}

preview_document rtf_document(const QByteArray& rtf, const QString& title) {
    return paged_text_document(text::paged_rtf(rtf, printable_inches(preview_document{}.page_inches)), title);
}

preview_document pdf_document(const QByteArray& pdf, const QString& title) {
    // std::function needs a copyable callable, so the loaded document moves from its unique_ptr
    // into a shared_ptr that every copy of paint shares.
    std::shared_ptr<Poppler::Document> loaded(Poppler::Document::loadFromData(pdf).release());
    // A password-locked PDF is refused in the same way as bytes that are not a PDF.
    if (!loaded || loaded->isLocked())
        throw std::runtime_error("The document is not a PDF that can be shown.");
    loaded->setRenderHint(Poppler::Document::Antialiasing);
    loaded->setRenderHint(Poppler::Document::TextAntialiasing);
    preview_document document;
    document.title = title;
    document.page_count = loaded->numPages();
    // The first page's size, converted from points at 72 per inch, becomes the size of every page;
    // with no pages or no first page, the document keeps 8.5 by 11.
    if (document.page_count > 0) {
        const std::unique_ptr<Poppler::Page> first(loaded->page(0));
        if (first)
            document.page_inches = first->pageSizeF() / 72.0;
    }
    // PDF pages fill the whole target with no quarter-inch margin; each page is rendered at the
    // dpi that makes its own width match the target's width, then drawn into the target rectangle.
    document.paint = [loaded](QPainter& painter, const QRectF& target, int number) {
        const std::unique_ptr<Poppler::Page> page(loaded->page(number));
        // An index Poppler cannot supply draws nothing, which leaves the page white.
        if (!page)
            return;
        const double dpi = target.width() / (page->pageSizeF().width() / 72.0);
        painter.drawImage(target, page->renderToImage(dpi, dpi));
    };
    return document;
}

QComboBox* zoom_box(preview_zoom initial, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("ComboBox_zoom"));
    box->addItems({QStringLiteral("%50"), QStringLiteral("%100"), QStringLiteral("%150"),
                   QStringLiteral("Page Width"), QStringLiteral("Whole Page")});
    // The combo index is used as the enum value, which holds only while the items above stay in
    // preview_zoom's order.
    box->setCurrentIndex(int(initial));
    return box;
}

preview_document message_document(const QString& message) {
    preview_document document;
    document.page_count = 1;
    document.paint = [message, page = document.page_inches](QPainter& painter,
                                                            const QRectF& target, int) {
        const QRectF area = printable(target, page);
        QFont font(QStringLiteral("Arial"));
        // Text size follows the area: 8 inches at 96 dpi is 768 pixels, and 768 / 60 gives
        // 12-pixel text; it never goes below 8 pixels.
        font.setPixelSize(std::max(8, int(area.width() / 60)));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message);
    };
    return document;
}

TDocument_preview::TDocument_preview(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TabControl_pages = new QTabBar(this);
    TabControl_pages->setObjectName(QStringLiteral("TabControl_pages"));
    // Hidden until a document with more than one page is shown.
    TabControl_pages->setVisible(false);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ScrollBox_preview"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    page_label_ = new QLabel(scroll_);
    page_label_->setObjectName(QStringLiteral("Label_page"));
    scroll_->setWidget(page_label_);
    layout->addWidget(TabControl_pages);
    layout->addWidget(scroll_, 1);
    // Only a change to another tab renders here; show_document and show_page change tabs with
    // signals blocked, so their own changes do not come back through this handler.
    connect(TabControl_pages, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index != page_)
            show_page(index);
    });
}

TDocument_preview::~TDocument_preview() = default;

int TDocument_preview::page_count() const {
    return document_ ? document_->page_count : 0;
}

void TDocument_preview::show_document(preview_document document) {
    // The previous document is released here, and the view returns to the first page.
    document_ = std::make_unique<preview_document>(std::move(document));
    page_ = 0;
    // Signals stay blocked while the tabs are rebuilt, so removing and adding tabs does not call
    // show_page against a half-built set.
    const QSignalBlocker blocker(TabControl_pages);
    while (TabControl_pages->count() > 0)
        TabControl_pages->removeTab(0);
    if (document_->page_count > 1)
        for (int i = 0; i < document_->page_count; ++i)
            TabControl_pages->addTab(QStringLiteral("page ") + QString::number(i + 1));
    TabControl_pages->setVisible(document_->page_count > 1);
    render();
}

void TDocument_preview::clear() {
    document_.reset();
    page_ = 0;
    const QSignalBlocker blocker(TabControl_pages);
    while (TabControl_pages->count() > 0)
        TabControl_pages->removeTab(0);
    TabControl_pages->setVisible(false);
    shown_ = QImage();
    page_label_->clear();
    // With the label shrunk to nothing, the scroll area keeps no scroll room for the cleared page.
    page_label_->resize(0, 0);
}

void TDocument_preview::set_zoom(preview_zoom zoom) {
    zoom_ = zoom;
    render();
}

void TDocument_preview::show_page(int page) {
    // A call with no document or with an out-of-range page is ignored.
    if (!document_ || page < 0 || page >= document_->page_count)
        return;
    page_ = page;
    {
        const QSignalBlocker blocker(TabControl_pages);
        if (TabControl_pages->count() > page)
            TabControl_pages->setCurrentIndex(page);
    }
    render();
    // A newly chosen page is shown from its top.
    scroll_->verticalScrollBar()->setValue(0);
}

void TDocument_preview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Fixed zooms do not depend on the widget's size, so only the two fitting zooms render again
    // on a resize.
    if (zoom_ == preview_zoom::page_width || zoom_ == preview_zoom::whole_page)
        render();
}

void TDocument_preview::render() {
    if (!document_)
        return;
    const QSizeF inches = document_->page_inches;
    double dpi = screen_dpi;
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    // The room for the page takes a scroll bar's width plus 8 pixels off each dimension: a 1000 by
    // 800 area with a 17-pixel bar leaves 975 by 775.
    const QSize room = scroll_->size() - QSize(bar + 8, bar + 8);
    switch (zoom_) {
    case preview_zoom::percent_50:
        dpi = screen_dpi * 0.5;
        break;
    case preview_zoom::percent_100:
        break;
    case preview_zoom::percent_150:
        dpi = screen_dpi * 1.5;
        break;
    case preview_zoom::page_width:
        // The fitting zooms never drop below 10 dpi, so even a tiny window still yields an image
        // that can be drawn.
        dpi = std::max(10.0, room.width() / inches.width());
        break;
    case preview_zoom::whole_page:
        dpi = std::max(10.0, std::min(room.width() / inches.width(),
                                      room.height() / inches.height()));
        break;
    }
    // The image is rebuilt on every render and filled white first, because the paint closures draw
    // only their content.
    shown_ = QImage(QSize(int(inches.width() * dpi), int(inches.height() * dpi)),
                    QImage::Format_RGB32);
    shown_.fill(Qt::white);
    {
        // The painter is scoped so that it finishes before the image is turned into a pixmap.
        QPainter painter(&shown_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        document_->paint(painter, QRectF(QPointF(0, 0), QSizeF(shown_.size())), page_);
    }
    page_label_->setPixmap(QPixmap::fromImage(shown_));
    page_label_->resize(shown_.size());
}

void TDocument_preview::print_pages(const preview_document& document, QPagedPaintDevice& device,
                                    int first, int last) {
    QPainter painter(&device);
    // first and last are clamped to 1..page_count, so a range wholly outside gives no pages;
    // newPage is called only between pages.
    first = std::max(first, 1);
    last = std::min(last, document.page_count);
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        // Both rectangles are in device pixels at the device's logical resolution; the page
        // layout's margins are handled by the offset below, and the document's own quarter inch
        // supplies the visible margin.
        const QRect full = device.pageLayout().fullRectPixels(device.logicalDpiX());
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        // The page's own origin is the paint rectangle's; draw the whole sheet.
        document.paint(painter, QRectF(QPointF(-paint.left(), -paint.top()), full.size()),
                       page - 1);
    }
}

} // namespace quillchart
