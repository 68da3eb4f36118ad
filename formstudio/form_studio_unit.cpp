// The form designer's window and its boxes.
#include "formstudio/form_studio_unit.h"

#include "common/messages_unit.h"
#include "forms/form_info_unit.h"
#include "formstudio/Form_form_size_unit.h"
#include "formstudio/Form_forms_unit.h"
#include "ink/ink_jpeg.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <memory>
#include <poppler-qt6.h>

namespace quillchart::formstudio {

namespace {

// Used when a picture carries no usable density of its own, so 96 of its pixels make an inch.
constexpr int default_density = 96;
// A press this close to a box's bottom-right corner resizes it.
constexpr int resize_grip = 6;

int to_pixels(double inches, double ppi) {
    return int(std::lround(inches * ppi));
}

} // namespace

// Looks for the JFIF marker only in the first 50 bytes; a picture without it, or too short to hold
// the two density bytes, gets default_density.
int scanned_picture_density(const QByteArray& bytes) {
    const QByteArray head = bytes.left(50);
    const qsizetype at = head.indexOf(QByteArrayLiteral("JFIF\0"));
    if (at < 0)
        return default_density;
    // "JFIF" 0x00, version (2 bytes), units, then the horizontal density.
    const qsizetype density_at = at + 5 + 3;
    if (density_at + 2 > head.size())
        return default_density;
    // Big-endian two-byte value: with the marker at offset 6 the density is read from offsets 14
    // and 15, so bytes 0x01 0x2C give 300.
    const int density = (std::uint8_t(head[density_at]) << 8) | std::uint8_t(head[density_at + 1]);
    // A density of 0 or 1 is treated as absent and gives default_density.
    return density <= 1 ? default_density : density;
}

// Works on the bounds at the start of the drag plus the whole offset since the press, so repeated
// moves do not add up; each handle moves only its own edges, e.g. left with delta (-20, 0) on (10,
// 10, 50, 30) gives (0, 10, 60, 30) because the left edge stops at 0.
QRect resized_box(QRect bounds, box_handle handle, QPoint delta) {
    int left = bounds.left();
    int top = bounds.top();
    int right = bounds.left() + bounds.width(); // one past the last column
    int bottom = bounds.top() + bounds.height();
    const bool moves_left = handle == box_handle::top_left || handle == box_handle::left ||
                            handle == box_handle::bottom_left;
    const bool moves_right = handle == box_handle::top_right || handle == box_handle::right ||
                             handle == box_handle::bottom_right;
    const bool moves_top = handle == box_handle::top_left || handle == box_handle::top ||
                           handle == box_handle::top_right;
    const bool moves_bottom = handle == box_handle::bottom_left || handle == box_handle::bottom ||
                              handle == box_handle::bottom_right;
    // A left or top edge goes no further than 0 and no closer than smallest_box to the opposite
    // edge, which stays fixed.
    if (moves_left)
        left = std::clamp(left + delta.x(), 0, std::max(0, right - smallest_box));
    // Right and bottom edges have no upper limit, only a minimum distance of smallest_box from the
    // edge opposite them.
    if (moves_right)
        right = std::max(left + smallest_box, right + delta.x());
    if (moves_top)
        top = std::clamp(top + delta.y(), 0, std::max(0, bottom - smallest_box));
    if (moves_bottom)
        bottom = std::max(top + smallest_box, bottom + delta.y());
    // The final max() keeps each side at least smallest_box even when an edge clamped at 0 still
    // lies within smallest_box of the opposite edge.
    return QRect(left, top, std::max(smallest_box, right - left),
                 std::max(smallest_box, bottom - top));
}

// ---- TBox_handle

TBox_handle::TBox_handle(box_handle kind, QWidget* page) : QWidget(page), kind_(kind) {
    setObjectName(QStringLiteral("box_handle_%1").arg(int(kind)));
    resize(handle_size, handle_size);
    // Indexed by int(kind); diagonal cursors on corners and straight ones on sides follow the
    // positions place_handles gives each kind, from top-left clockwise to left.
    static const Qt::CursorShape cursors[] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    setCursor(cursors[int(kind)]);
    // Handles start hidden; place_handles shows them only around a selected box.
    hide();
}

void TBox_handle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// Only the left button starts a drag; the press point is kept in page coordinates because the
// handle itself moves while dragged, so an offset measured inside it would drift.
void TBox_handle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    press_point_ = mapToParent(event->position().toPoint());
    // drag_started lets the studio record the selected box's bounds once, before any dragged
    // signal.
    emit drag_started(this);
}

// Emits the total offset from the press, not the step since the last move.
void TBox_handle::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        emit dragged(this, mapToParent(event->position().toPoint()) - press_point_);
}

// After release, further moves emit nothing until the next left press.
void TBox_handle::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

// ---- TShape_smart

TShape_smart::TShape_smart(int number, QWidget* page) : QWidget(page), number_(number) {
    // The name form_shape_N is also the text listed in the box-name combo box.
    setObjectName(QStringLiteral("form_shape_%1").arg(number));
    setCursor(Qt::SizeAllCursor);
}

// Only a red dash-dot-dot outline one pixel inside the widget is drawn, so the label and the
// picture underneath stay visible.
void TShape_smart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::red, 1, Qt::DashDotDotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// pressed is emitted first so the studio selects and raises this box before the drag starts; the
// press point and bounds are then kept as the drag's origin.
void TShape_smart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    emit pressed(this);
    press_point_ = mapToParent(event->position().toPoint());
    press_bounds_ = geometry();
    // rect().bottomRight() is (width−1, height−1): in an 80×40 box a press at (76, 37) is (3, 2)
    // from the corner, both under resize_grip, so the drag resizes; a press anywhere else moves.
    const QPoint from_corner = rect().bottomRight() - event->position().toPoint();
    drag_ = (from_corner.x() < resize_grip && from_corner.y() < resize_grip) ? drag_kind::resize
                                                                             : drag_kind::move;
}

void TShape_smart::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == drag_kind::none)
        return;
    // Measured in page coordinates from the press, because the widget moves under the pointer
    // during a move.
    const QPoint delta = mapToParent(event->position().toPoint()) - press_point_;
    QRect bounds = press_bounds_;
    // A move keeps the size and stops the top-left corner at 0; a resize keeps the top-left corner
    // and changes only width and height, never below smallest_box.
    if (drag_ == drag_kind::move) {
        bounds.moveTopLeft(
            QPoint(std::max(0, bounds.left() + delta.x()), std::max(0, bounds.top() + delta.y())));
    } else {
        bounds.setWidth(std::max(smallest_box, bounds.width() + delta.x()));
        bounds.setHeight(std::max(smallest_box, bounds.height() + delta.y()));
    }
    // The studio applies these bounds through set_box_bounds, which also moves the label and the
    // handles.
    emit dragged(this, bounds);
}

void TShape_smart::mouseReleaseEvent(QMouseEvent*) {
    drag_ = drag_kind::none;
}

// ---- TForm_page

TForm_page::TForm_page(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("form_page"));
    // 50×50 is also the size close_project returns the page to.
    resize(50, 50);
}

// White first, then the picture stretched over the whole page, then the dotted frame of a box
// being drawn.
void TForm_page::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture.isNull())
        painter.drawImage(rect(), picture);
    if (drawing_) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(frame_);
    }
}

// Drawing starts only while box_tool is set; otherwise presses on the page are ignored.
void TForm_page::mousePressEvent(QMouseEvent* event) {
    if (!box_tool || event->button() != Qt::LeftButton)
        return;
    drawing_ = true;
    start_ = event->position().toPoint();
    frame_ = QRect(start_, start_);
}

void TForm_page::mouseMoveEvent(QMouseEvent* event) {
    if (!drawing_)
        return;
    const QPoint at = event->position().toPoint();
    // The pointer is clamped at 0 and the frame normalized, so dragging up or left from the start
    // still gives a positive rectangle on the page.
    frame_ = QRect(start_, QPoint(std::max(0, at.x()), std::max(0, at.y()))).normalized();
    update();
}

void TForm_page::mouseReleaseEvent(QMouseEvent* event) {
    if (!drawing_)
        return;
    drawing_ = false;
    const QPoint at = event->position().toPoint();
    QRect bounds = QRect(start_, QPoint(std::max(0, at.x()), std::max(0, at.y()))).normalized();
    // A click with no drag would give a 1×1 rectangle; it grows to smallest_drawn_box each way
    // instead.
    bounds.setWidth(std::max(smallest_drawn_box, bounds.width()));
    bounds.setHeight(std::max(smallest_drawn_box, bounds.height()));
    update();
    emit box_drawn(bounds);
}

// ---- TForm_studio

TForm_studio::TForm_studio(gateway_connection* database, QWidget* parent)
    : QMainWindow(parent), database_(database) {
    setObjectName(QStringLiteral("Form_studio"));
    setWindowTitle(QStringLiteral("Quillchart Form Management"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ScrollBox_form"));
    page_ = new TForm_page(scroll_);
    scroll_->setWidget(page_);
    // Not resizable: the page keeps the size resize_page gives it, and the scroll area adds scroll
    // bars when it is larger than the view.
    scroll_->setWidgetResizable(false);
    setCentralWidget(scroll_);
    // The box tool draws one box and then switches back to pointer mode.
    connect(page_, &TForm_page::box_drawn, this, [this](QRect bounds) {
        add_box(bounds);
        page_->box_tool = false;
    });
    ComboBox_doc_type = new QComboBox(this);
    ComboBox_doc_type->setObjectName(QStringLiteral("ComboBox_doc_type"));
    ComboBox_doc_type->addItems({QStringLiteral("Form"), QStringLiteral("Hand Out")});
    Label_status = new QLabel(this);
    statusBar()->addWidget(Label_status);
    // Handles are children of the page, like the boxes, so their coordinates match box geometry;
    // each kind is its array index.
    for (int kind = 0; kind < int(handles_.size()); ++kind) {
        auto* made = new TBox_handle(box_handle(kind), page_);
        // The bounds at the start of a handle drag are kept, so handle_dragged can apply the total
        // offset to them.
        connect(made, &TBox_handle::drag_started, this, [this] {
            if (selected_)
                handle_press_bounds_ = selected_->geometry();
        });
        connect(made, &TBox_handle::dragged, this, &TForm_studio::handle_dragged);
        handles_[std::size_t(kind)] = made;
    }
    // The three choosers are replaceable members that every caller checks for emptiness first;
    // this one returns true and updates font only when the dialog is confirmed.
    font_chooser = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this, QStringLiteral("Font"));
        if (ok)
            font = chosen;
        return ok;
    };
    // Returns a zero-based page index, or -1 when the dialog is cancelled; a one-page file is not
    // asked about.
    pdf_page_chooser = [this](int page_count) {
        if (page_count == 1)
            return 0;
        bool ok = false;
        const int page = QInputDialog::getInt(this, QStringLiteral("Load Scanned Form from File"),
                                              QStringLiteral("Page (1 to %1)").arg(page_count), 1,
                                              1, page_count, 1, &ok);
        return ok ? page - 1 : -1;
    };
    // Runs the Forms window modally and returns the id it was closed with, or 0 after a failed
    // load, Close or cancel.
    database_form_chooser = [this]() -> int {
        TForm_forms forms(*database_, this);
        QString reason;
        if (!forms.refresh(reason)) {
            show_message(QStringLiteral("Unable to open load the information.\r\nReason: \r\n") +
                         reason);
            return 0;
        }
        return forms.exec() == QDialog::Accepted ? forms.form_to_open() : 0;
    };
    build_menus();
    build_properties();
}

TForm_studio::~TForm_studio() = default;

// The page's horizontal logical DPI serves both axes, when turning inches into pixels and back.
double TForm_studio::pixels_per_inch() const {
    return page_->logicalDpiX();
}

void TForm_studio::build_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Load Scanned Form from File"), this, [this] {
        const QString name = QFileDialog::getOpenFileName(
            this, QStringLiteral("Select the image to add to the project"), QString(),
            QStringLiteral("Image or PDF (*.jpg *.jpeg *.png *.pdf)"));
        QString reason;
        // A cancelled PDF page choice clears reason, so nothing is shown for it.
        if (!name.isEmpty() && !load_scanned_form(name, reason) && !reason.isEmpty())
            show_message(reason);
    });
    file->addAction(QStringLiteral("Clear Scanned Form Image"), this, [this] {
        if (messages().ask(QStringLiteral("Do you want to clear the Form image?"),
                           Question::yes_no) == Answer::yes)
            clear_scanned_form();
    });
    file->addAction(QStringLiteral("Open Project from File"), this, [this] {
        const QString name =
            QFileDialog::getOpenFileName(this, QStringLiteral("Open Project"), QString(),
                                         QStringLiteral("FormStudio Projects (*.fsp)"));
        QString reason;
        if (!name.isEmpty() && ask_close_project() && !open_project_from_file(name, reason))
            show_message(reason);
    });
    file->addAction(QStringLiteral("Open Project from Database"), this,
                    &TForm_studio::open_forms_window);
    // The bool answer of ask_close_project is dropped here; saying no keeps the project open.
    file->addAction(QStringLiteral("Close"), this, &TForm_studio::ask_close_project);
    file->addAction(QStringLiteral("Save Project to File"), this, [this] {
        QString name =
            QFileDialog::getSaveFileName(this, QStringLiteral("Save Project"), file_name_,
                                         QStringLiteral("FormStudio Projects (*.fsp)"));
        if (name.isEmpty())
            return;
        // The extension check ignores case, so "plan.FSP" is kept as it is and "plan" becomes
        // "plan.fsp".
        if (!name.toUpper().endsWith(QStringLiteral(".FSP")))
            name += QStringLiteral(".fsp");
        QString reason;
        if (!save_project_to_file(name, reason))
            show_message(reason);
    });
    file->addAction(QStringLiteral("Save Project to Database"), this, [this] {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, QStringLiteral("Save Form to the Database"),
                                  QStringLiteral("Name"), QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;
        // A name of only spaces is refused here; otherwise the name is passed on untrimmed.
        if (name.trimmed().isEmpty()) {
            show_message(QStringLiteral("Please enter a form name."));
            return;
        }
        int id = 0;
        QString reason;
        if (!save_project_to_database(name, id, reason))
            show_message(reason);
    });
    file->addAction(QStringLiteral("Properties"), this,
                    [this] { show_information(project_properties()); });
    file->addAction(QStringLiteral("Exit"), this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    view->addAction(QStringLiteral("Box Properties"), this, [this] {
        Dock_properties->show();
        Dock_properties->raise();
    });
    view->addAction(QStringLiteral("Forms in the Database"), this,
                    &TForm_studio::open_forms_window);

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->addAction(QStringLiteral("Font"), this, [this] {
        QFont font = current_font_;
        // The chosen font becomes the default for new boxes and is also applied to the selected
        // box, if any.
        if (font_chooser && font_chooser(font)) {
            current_font_ = font;
            if (selected_)
                set_box_font(selected_, font);
        }
    });
    options->addAction(QStringLiteral("Form Size"), this, [this] {
        // The dialog starts with the current size and calls set_form_size on each Apply or Ok, so
        // Cancel after Apply keeps the applied size.
        TForm_form_size size(w_, h_, this);
        size.apply_size = [this](double w, double h) { set_form_size(w, h); };
        size.exec();
    });

    QToolBar* tools = addToolBar(QStringLiteral("Tools"));
    // Box arms the page for one drawn box; Pointer disarms it without drawing.
    tools->addAction(QStringLiteral("Box"), this, [this] { page_->box_tool = true; });
    tools->addAction(QStringLiteral("Pointer"), this, [this] { page_->box_tool = false; });
    tools->addAction(QStringLiteral("Delete"), this, [this] {
        if (selected_ && messages().ask(QStringLiteral("Do you want to delete the Box?"),
                                        Question::yes_no) == Answer::yes)
            delete_box(selected_);
    });
    tools->addWidget(new QLabel(QStringLiteral("Type of Doc. "), this));
    tools->addWidget(ComboBox_doc_type);
}

void TForm_studio::build_properties() {
    auto* dock = new QDockWidget(QStringLiteral("Properties"), this);
    Dock_properties = dock;
    dock->setObjectName(QStringLiteral("Form_box_properties"));
    auto* panel = new QWidget(dock);
    auto* layout = new QFormLayout(panel);
    ComboBox_box_name = new QComboBox(panel);
    ComboBox_box_name->setObjectName(QStringLiteral("ComboBox_box_name"));
    // Item data holds the box number; box() returns null for an unknown one, which clears the
    // selection.
    connect(ComboBox_box_name, &QComboBox::activated, this,
            [this](int index) { select_box(box(ComboBox_box_name->itemData(index).toInt())); });
    layout->addRow(QStringLiteral("Box Name"), ComboBox_box_name);
    // Each spin box sends every change to apply_properties; show_properties guards against those
    // calls while it fills them in.
    auto spin = [&](const char* name, int minimum) {
        auto* box = new QSpinBox(panel);
        box->setObjectName(QLatin1String(name));
        box->setRange(minimum, 24000);
        connect(box, &QSpinBox::valueChanged, this, &TForm_studio::apply_properties);
        return box;
    };
    // X and Y accept negative numbers, but set_box_bounds clamps the box to 0.
    SpinEdit_x = spin("SpinEdit_x", -24000);
    SpinEdit_y = spin("SpinEdit_y", -24000);
    SpinEdit_w = spin("SpinEdit_w", smallest_box);
    SpinEdit_h = spin("SpinEdit_h", smallest_box);
    layout->addRow(QStringLiteral("X"), SpinEdit_x);
    layout->addRow(QStringLiteral("Y"), SpinEdit_y);
    layout->addRow(QStringLiteral("Width"), SpinEdit_w);
    layout->addRow(QStringLiteral("Height"), SpinEdit_h);
    Edit_text = new QLineEdit(panel);
    Edit_text->setObjectName(QStringLiteral("Edit_text"));
    // Only user edits (textEdited) change the caption; setText from show_properties does not come
    // back here.
    connect(Edit_text, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (selected_)
            set_box_caption(selected_, text);
    });
    layout->addRow(QStringLiteral("Text"), Edit_text);
    Button_font = new QPushButton(QStringLiteral("Font"), panel);
    Button_font->setObjectName(QStringLiteral("Button_font"));
    connect(Button_font, &QPushButton::clicked, this, &TForm_studio::choose_box_font);
    layout->addRow(QString(), Button_font);
    ListBox_fields = new QListWidget(panel);
    ListBox_fields->setObjectName(QStringLiteral("ListBox_fields"));
    layout->addRow(QStringLiteral("Fields"), ListBox_fields);
    ListBox_all_fields = new QListWidget(panel);
    ListBox_all_fields->setObjectName(QStringLiteral("ListBox_all_fields"));
    ListBox_all_fields->addItems(forms::field_code_labels());
    layout->addRow(ListBox_all_fields);
    Button_add_field = new QPushButton(QStringLiteral("+"), panel);
    Button_remove_field = new QPushButton(QStringLiteral("-"), panel);
    auto* field_buttons = new QHBoxLayout;
    field_buttons->addWidget(Button_add_field);
    field_buttons->addWidget(Button_remove_field);
    layout->addRow(field_buttons);
    // Adds the chosen entry from the full list to the selected box, duplicates allowed, then
    // refills the panel so ListBox_fields shows it.
    const auto add_field = [this] {
        if (selected_ && ListBox_all_fields->currentItem()) {
            selected_->field_labels << ListBox_all_fields->currentItem()->text();
            show_properties();
            mark_changed();
        }
    };
    // The row in ListBox_fields matches the index in field_labels because show_properties lists
    // them in the same order.
    const auto remove_field = [this] {
        const int row = ListBox_fields->currentRow();
        if (selected_ && row >= 0 && row < selected_->field_labels.size()) {
            selected_->field_labels.removeAt(row);
            show_properties();
            mark_changed();
        }
    };
    connect(Button_add_field, &QPushButton::clicked, this, add_field);
    connect(ListBox_all_fields, &QListWidget::itemDoubleClicked, this, add_field);
    connect(Button_remove_field, &QPushButton::clicked, this, remove_field);
    connect(ListBox_fields, &QListWidget::itemDoubleClicked, this, remove_field);
    dock->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    show_properties();
}

// showing_properties_ stays set while values are written, so each setValue's valueChanged finds
// apply_properties returning early; without it, setting X alone would apply X with the previous
// width and height.
void TForm_studio::show_properties() {
    showing_properties_ = true;
    const bool any = selected_ != nullptr;
    for (QWidget* control :
         std::initializer_list<QWidget*>{SpinEdit_x, SpinEdit_y, SpinEdit_w, SpinEdit_h, Edit_text,
                                         Button_add_field, Button_remove_field, Button_font})
        control->setEnabled(any);
    ListBox_fields->clear();
    // -1 clears the combo box when no box is selected.
    ComboBox_box_name->setCurrentIndex(any ? ComboBox_box_name->findData(selected_->number()) : -1);
    if (any) {
        const QRect bounds = selected_->geometry();
        SpinEdit_x->setValue(bounds.x());
        SpinEdit_y->setValue(bounds.y());
        SpinEdit_w->setValue(bounds.width());
        SpinEdit_h->setValue(bounds.height());
        const QLabel* label = box_label(selected_->number());
        // The caption lives on the label found by the box's number, not on the shape.
        Edit_text->setText(label ? label->text() : QString());
        ListBox_fields->addItems(selected_->field_labels);
    }
    showing_properties_ = false;
}

// Reads all four spin boxes together, so the rectangle passes through set_box_bounds and its
// clamps.
void TForm_studio::apply_properties() {
    if (showing_properties_ || !selected_)
        return;
    set_box_bounds(selected_, QRect(SpinEdit_x->value(), SpinEdit_y->value(), SpinEdit_w->value(),
                                    SpinEdit_h->value()));
}

void TForm_studio::show_message(const QString& text) {
    show_error(text);
}

// Listed in order_, the order of creation, with each box's number as item data.
void TForm_studio::fill_box_names() {
    ComboBox_box_name->clear();
    for (const TShape_smart* shape : order_)
        ComboBox_box_name->addItem(shape->objectName(), shape->number());
    ComboBox_box_name->setCurrentIndex(selected_ ? ComboBox_box_name->findData(selected_->number())
                                                 : -1);
}

// Every handle hides without a selection; otherwise each is placed at its position around the box
// and raised above boxes and labels.
void TForm_studio::place_handles() {
    for (TBox_handle* each : handles_) {
        if (!selected_) {
            each->hide();
            continue;
        }
        const QRect bounds = selected_->geometry();
        // Left and top positions lie a whole handle outside the box, right and bottom ones start
        // at its outer edge, and centre positions are offset by half a handle.
        const int left = bounds.left() - handle_size;
        const int centre_x = bounds.left() + bounds.width() / 2 - handle_size / 2;
        const int right = bounds.left() + bounds.width();
        const int top = bounds.top() - handle_size;
        const int centre_y = bounds.top() + bounds.height() / 2 - handle_size / 2;
        const int bottom = bounds.top() + bounds.height();
        // Together these map each kind to a position: 0 top-left, then clockwise through top,
        // top-right, right, bottom-right, bottom and bottom-left, to 7 at the left.
        static constexpr int at_x[] = {0, 1, 2, 2, 2, 1, 0, 0}; // left, centre, right
        static constexpr int at_y[] = {0, 0, 0, 1, 2, 2, 2, 1}; // top, centre, bottom
        const int kind = int(each->kind());
        const int xs[] = {left, centre_x, right};
        const int ys[] = {top, centre_y, bottom};
        // Handles sit just outside the box and stay on the page.
        const int x = std::clamp(xs[at_x[kind]], 0, std::max(0, page_->width() - handle_size));
        const int y = std::clamp(ys[at_y[kind]], 0, std::max(0, page_->height() - handle_size));
        each->move(x, y);
        each->show();
        each->raise();
    }
}

// handle_press_bounds_ was stored when the drag started, so the whole offset is applied to the
// original bounds each time.
void TForm_studio::handle_dragged(TBox_handle* handle, QPoint delta) {
    if (selected_)
        set_box_bounds(selected_, resized_box(handle_press_bounds_, handle->kind(), delta));
}

void TForm_studio::choose_box_font() {
    if (!selected_ || !font_chooser)
        return;
    const QLabel* label = box_label(selected_->number());
    // Starts from the box's own font, falling back to the default font when its label is missing.
    QFont font = label ? label->font() : current_font_;
    if (font_chooser(font))
        set_box_font(selected_, font);
}

// Without a connection the message is shown here and no window opens; with an id chosen, the
// project is closed only after the user agrees.
void TForm_studio::open_forms_window() {
    if (!database_) {
        show_message(QStringLiteral("Unable to open load the information.\r\nReason: \r\n"
                                    "No connection."));
        return;
    }
    const int id = database_form_chooser ? database_form_chooser() : 0;
    QString reason;
    if (id != 0 && ask_close_project() && !open_project_from_database(id, reason))
        show_message(reason);
}

bool TForm_studio::ask_close_project() {
    // An empty, unchanged project is closed without asking.
    if (order_.empty() && page_->picture.isNull() && !changed_) {
        close_project();
        return true;
    }
    QString question = QStringLiteral("Do you want to close the current project?");
    if (changed_)
        question.prepend(QStringLiteral("The current project has changes that are not saved.\r\n"));
    if (messages().ask(question, Question::yes_no) != Answer::yes)
        return false;
    close_project();
    return true;
}

// version_ is set by opens and saves, comments_ only by opens; the size shows two decimals.
QString TForm_studio::project_properties() const {
    return QStringLiteral("Project file Properties:\r\nFile Name: ") + file_name_ +
           QStringLiteral("\r\nDoc. Size: ") + QString::number(w_, 'f', 2) + QStringLiteral(" x ") +
           QString::number(h_, 'f', 2) + QStringLiteral("\r\nFile Version: ") + version_ +
           QStringLiteral("\r\nComments: ") + comments_;
}

// Asks every time the window closes, changed or not; No ignores the event and keeps the window
// open.
void TForm_studio::closeEvent(QCloseEvent* event) {
    QString question = QStringLiteral("Do you want to close Formstudio?");
    if (changed_)
        question.prepend(QStringLiteral("The current project has changes that are not saved.\r\n"));
    if (messages().ask(question, Question::yes_no) == Answer::yes)
        event->accept();
    else
        event->ignore();
}

// Reopens the file by name and renders one zero-based page at pdf_density; the form size comes
// from the page, not from the image's pixel count.
bool TForm_studio::load_pdf_page(const QString& file_name, int page_index, QString& reason) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file_name);
    if (!document || document->isLocked()) {
        reason = QStringLiteral("Unable to read the PDF file ") + file_name;
        return false;
    }
    // The message numbers pages from 1, so index 3 reports page 4.
    if (page_index < 0 || page_index >= document->numPages()) {
        reason = QStringLiteral("The PDF file has no page %1.").arg(page_index + 1);
        return false;
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const std::unique_ptr<Poppler::Page> page = document->page(page_index);
    const QImage image = page ? page->renderToImage(pdf_density, pdf_density) : QImage();
    if (image.isNull()) {
        reason = QStringLiteral("Unable to draw page %1 of the PDF file.").arg(page_index + 1);
        return false;
    }
    // The page's size in points (1/72 inch) gives the form's size.
    const QSizeF points = page->pageSizeF();
    // Example: a 612×792-point page becomes 8.5×11 inches.
    page_->picture = image.convertToFormat(QImage::Format_RGB32);
    set_form_size(points.width() / 72.0, points.height() / 72.0);
    mark_changed();
    return true;
}

// Reads the whole file; PDFs are recognised by their "%PDF" start, any other content goes to
// QImage::fromData.
bool TForm_studio::load_scanned_form(const QString& file_name, QString& reason) {
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("File not found.");
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("%PDF")) {
        file.close();
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file_name);
        if (!document || document->isLocked()) {
            reason = QStringLiteral("Unable to read the PDF file ") + file_name;
            return false;
        }
        // Without a page chooser the first page is used; a negative answer means cancel, and
        // reason is emptied so the caller shows nothing.
        const int page = pdf_page_chooser ? pdf_page_chooser(document->numPages()) : 0;
        if (page < 0) {
            reason.clear();
            return false;
        }
        return load_pdf_page(file_name, page, reason);
    }
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        reason = QStringLiteral("Unable to read the image ") + file_name;
        return false;
    }
    // The JFIF density is the starting value; for files not starting with the two bytes tested
    // below, a positive dots-per-metre from the image replaces it, e.g. 3780 × 0.0254 ≈ 96.01
    // gives 96, never below 2.
    int density = scanned_picture_density(bytes);
    // A PNG keeps its density in its own header.
    if (!bytes.startsWith("\xFF\xD8") && image.dotsPerMeterX() > 0)
        density = std::max(2, int(std::lround(image.dotsPerMeterX() * 0.0254)));
    page_->picture = image.convertToFormat(QImage::Format_RGB32);
    // The density turns pixels into inches: 1700×2200 pixels at 200 give 8.5×11 inches.
    set_form_size(double(image.width()) / density, double(image.height()) / density);
    mark_changed();
    return true;
}

// Only the picture goes; boxes and form size stay.
void TForm_studio::clear_scanned_form() {
    page_->picture = QImage();
    page_->update();
    mark_changed();
}

// Converted to 32-bit RGB like every other picture placed on the page.
void TForm_studio::set_picture(const QImage& picture) {
    page_->picture = picture.convertToFormat(QImage::Format_RGB32);
    page_->update();
    mark_changed();
}

// Stores inches and resizes the page from them; boxes keep their pixel positions.
void TForm_studio::set_form_size(double w_inches, double h_inches) {
    w_ = w_inches;
    h_ = h_inches;
    resize_page();
    mark_changed();
}

// Each side is at least 1 pixel, so a size of 0 inches still leaves a non-empty page widget.
void TForm_studio::resize_page() {
    const double ppi = pixels_per_inch();
    page_->resize(std::max(1, to_pixels(w_, ppi)), std::max(1, to_pixels(h_, ppi)));
    page_->update();
}

// Lowest number from 1 to forms::max_boxes not in use, so deleting box 2 of boxes 1, 2 and 3 makes
// the next new box number 2; 0 when all are taken.
int TForm_studio::free_number() const {
    for (int n = 1; n <= forms::max_boxes; ++n)
        if (!shapes_.contains(n))
            return n;
    return 0;
}

TShape_smart* TForm_studio::add_box(QRect bounds) {
    const int number = free_number();
    if (number == 0) {
        show_message(QStringLiteral("You can not have more that %1 boxes.").arg(forms::max_boxes));
        return nullptr;
    }
    // The label is tied to its box only by the name form_label_N, which box_label looks up, so
    // numbers must stay unique among the page's children.
    auto* label = new QLabel(page_);
    label->setObjectName(QStringLiteral("form_label_%1").arg(number));
    // The label takes no mouse input, so it never handles presses meant for the box or the page.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(current_font_);
    // Created after the label, so it stacks above it.
    auto* shape = new TShape_smart(number, page_);
    connect(shape, &TShape_smart::pressed, this, &TForm_studio::select_box);
    connect(shape, &TShape_smart::dragged, this, &TForm_studio::box_dragged);
    shapes_[number] = shape;
    order_.push_back(shape);
    // The box is registered in shapes_ and order_ and its label already exists before
    // set_box_bounds runs, so the bounds reach both.
    set_box_bounds(shape, bounds);
    label->show();
    shape->show();
    // Each new box becomes the selected one, which places the handles and fills the panel.
    select_box(shape);
    fill_box_names();
    mark_changed();
    return shape;
}

void TForm_studio::box_dragged(TShape_smart* shape, QRect bounds) {
    set_box_bounds(shape, bounds);
}

// The box is unselected first so handles and panel let go of it before it is deleted; the label
// goes by number while the number can still be read.
void TForm_studio::delete_box(TShape_smart* shape) {
    if (!shape)
        return;
    if (selected_ == shape)
        select_box(nullptr);
    delete box_label(shape->number());
    shapes_.erase(shape->number());
    order_.erase(std::remove(order_.begin(), order_.end(), shape), order_.end());
    delete shape;
    fill_box_names();
    mark_changed();
}

// Null for a number not in use.
TShape_smart* TForm_studio::box(int number) const {
    const auto found = shapes_.find(number);
    return found == shapes_.end() ? nullptr : found->second;
}

QLabel* TForm_studio::box_label(int number) const {
    return page_->findChild<QLabel*>(QStringLiteral("form_label_%1").arg(number),
                                     Qt::FindDirectChildrenOnly);
}

// A copy in creation order; design() numbers boxes in this order.
std::vector<TShape_smart*> TForm_studio::boxes() const {
    return order_;
}

// The label is raised before the shape so the shape, and then the handles raised in place_handles,
// stay on top.
void TForm_studio::select_box(TShape_smart* shape) {
    selected_ = shape;
    if (shape) {
        if (QLabel* label = box_label(shape->number()))
            label->raise();
        shape->raise();
    }
    place_handles();
    show_properties();
}

// Every bounds change for a box passes here: the top-left corner is clamped to 0, both sides to at
// least smallest_box, and the label takes the same rectangle.
void TForm_studio::set_box_bounds(TShape_smart* shape, QRect bounds) {
    bounds.moveTopLeft(QPoint(std::max(0, bounds.left()), std::max(0, bounds.top())));
    bounds.setWidth(std::max(smallest_box, bounds.width()));
    bounds.setHeight(std::max(smallest_box, bounds.height()));
    shape->setGeometry(bounds);
    if (QLabel* label = box_label(shape->number()))
        label->setGeometry(bounds);
    if (shape == selected_)
        place_handles();
    // After a panel edit the panel is refilled with the clamped values, so an X typed as -5 shows
    // 0 again.
    if (shape == selected_ && !showing_properties_)
        show_properties();
    mark_changed();
}

void TForm_studio::set_box_caption(TShape_smart* shape, const QString& caption) {
    if (QLabel* label = box_label(shape->number()))
        label->setText(caption);
    mark_changed();
}

void TForm_studio::set_box_font(TShape_smart* shape, const QFont& font) {
    if (QLabel* label = box_label(shape->number()))
        label->setFont(font);
    mark_changed();
}

// Index 1 ("Hand Out") saves as hand_out, anything else as form.
forms::form_status TForm_studio::document_type() const {
    return ComboBox_doc_type->currentIndex() == 1 ? forms::form_status::hand_out
                                                  : forms::form_status::form;
}

// Both hand_out and inactive_hand_out select "Hand Out"; every other status selects "Form".
void TForm_studio::set_document_type(forms::form_status status) {
    const bool hand_out =
        status == forms::form_status::hand_out || status == forms::form_status::inactive_hand_out;
    ComboBox_doc_type->setCurrentIndex(hand_out ? 1 : 0);
}

// Converts every box from page pixels to inches with the same ppi that rebuild_boxes uses to
// convert back; boxes are renumbered 1, 2, ... in order_, not by their shape numbers.
forms::form_definition TForm_studio::design(const QString& comments) const {
    const double ppi = pixels_per_inch();
    const QStringList& labels = forms::field_code_labels();
    forms::form_definition definition;
    definition.comments = comments;
    definition.version = QStringLiteral("2");
    definition.w = w_;
    definition.h = h_;
    int number = 0;
    for (const TShape_smart* shape : order_) {
        forms::form_box box;
        box.number = ++number;
        const QRect bounds = shape->geometry();
        box.x = bounds.x() / ppi;
        box.y = bounds.y() / ppi;
        box.w = bounds.width() / ppi;
        box.h = bounds.height() / ppi;
        // A label not in field_code_labels is stored as -1, which rebuild_boxes skips.
        for (const QString& field : shape->field_labels)
            box.field_codes.push_back(int(labels.indexOf(field)));
        if (const QLabel* label = box_label(shape->number())) {
            // For a 12-point font the stored size is -12 / 72 ≈ -0.1667.
            const QFont font = label->font();
            box.font_name = font.family();
            // The font's height as kept for a size in points: negative, in inches.
            box.font_size = -font.pointSizeF() / 72.0;
            box.bold = font.bold();
            box.italic = font.italic();
            box.underline = font.underline();
            box.strike_out = font.strikeOut();
            box.caption = label->text();
        }
        definition.boxes.push_back(std::move(box));
    }
    // shape_number is the count of boxes written.
    definition.shape_number = number;
    return definition;
}

void TForm_studio::close_project() {
    // Each delete_box removes the box from order_, so the loop ends when none are left; it also
    // clears the selection and the name list.
    while (!order_.empty())
        delete_box(order_.back());
    page_->picture = QImage();
    w_ = h_ = 0.0;
    page_->resize(50, 50);
    page_->update();
    comments_.clear();
    version_.clear();
    file_name_.clear();
    // Cleared last, because each delete_box above marks the project as changed.
    changed_ = false;
}

// Converts inches back to pixels, rounding each value, and stops at the first box add_box refuses
// once max_boxes is reached.
void TForm_studio::rebuild_boxes(const forms::form_definition& definition) {
    const double ppi = pixels_per_inch();
    const QStringList& labels = forms::field_code_labels();
    for (const forms::form_box* box : definition.box_order()) {
        TShape_smart* shape = add_box(QRect(to_pixels(box->x, ppi), to_pixels(box->y, ppi),
                                            to_pixels(box->w, ppi), to_pixels(box->h, ppi)));
        if (!shape)
            break;
        for (int code : box->field_codes)
            if (code >= 0 && code < labels.size())
                shape->field_labels << labels[code];
        QFont font = current_font_;
        if (!box->font_name.isEmpty())
            font.setFamily(box->font_name);
        // Reverses the stored height: -0.1667 × -72 ≈ 12 points; a zero or positive stored size
        // leaves the default point size.
        const int points = int(std::lround(-box->font_size * 72.0));
        if (points > 0)
            font.setPointSize(points);
        font.setBold(box->bold);
        font.setItalic(box->italic);
        font.setUnderline(box->underline);
        font.setStrikeOut(box->strike_out);
        set_box_font(shape, font);
        set_box_caption(shape, box->caption);
    }
    // add_box selected each new box; the rebuilt project starts with none selected.
    select_box(nullptr);
}

// The picture goes into the project as BMP bytes and the boxes as definition text with a generated
// comment; QSaveFile replaces the target only on commit, so a failed save leaves an existing file
// as it was.
bool TForm_studio::save_project_to_file(const QString& file_name, QString& reason) {
    scroll_->ensureVisible(0, 0);
    forms::form_project project;
    if (!page_->picture.isNull()) {
        QBuffer buffer(&project.picture);
        buffer.open(QIODevice::WriteOnly);
        page_->picture.save(&buffer, "BMP");
    }
    project.definition_text =
        forms::write_form_definition(design(forms::designer_comment(QDateTime::currentDateTime())));
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly) || file.write(forms::write_form_project(project)) < 0 ||
        !file.commit()) {
        reason = QStringLiteral("Unable to save information to file ") + file_name +
                 QStringLiteral("\r\nReason: ") + file.errorString();
        return false;
    }
    // Name, version and the changed flag are updated only after a successful commit.
    file_name_ = file_name;
    version_ = QStringLiteral("2");
    changed_ = false;
    return true;
}

// Everything is read and decoded before close_project, so a file that fails to decode leaves the
// open project untouched; a BMP that does not decode is reported the same way.
bool TForm_studio::open_project_from_file(const QString& file_name, QString& reason) {
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("File not found.");
        return false;
    }
    forms::form_definition definition;
    QImage picture;
    try {
        const forms::form_project project = forms::read_form_project(file.readAll());
        definition = forms::read_form_definition(project.definition_text, 0.0);
        if (!project.picture.isEmpty()) {
            picture = QImage::fromData(project.picture, "BMP");
            if (picture.isNull())
                throw forms::form_format_error(0, QStringLiteral("Unable to copy image."));
        }
    } catch (const forms::form_format_error& error) {
        reason = QStringLiteral("Unable to load and decode saved information.\r\nReason: ") +
                 error.text();
        return false;
    }
    close_project();
    // With no picture stored, converting the null image leaves the page without a picture.
    page_->picture = picture.convertToFormat(QImage::Format_RGB32);
    w_ = definition.w;
    h_ = definition.h;
    comments_ = definition.comments;
    version_ = definition.version;
    resize_page();
    rebuild_boxes(definition);
    file_name_ = file_name;
    // rebuild_boxes marks changes as it adds boxes, so the flag is reset last.
    changed_ = false;
    return true;
}

// On success form_id receives the new design's id; the picture is sent JPEG-encoded and the
// document type comes from the combo box.
bool TForm_studio::save_project_to_database(const QString& form_name, int& form_id,
                                            QString& reason) {
    if (!database_) {
        reason = QStringLiteral("Unable to insert the form in the database.\r\nReason: \r\n"
                                "No connection.");
        return false;
    }
    scroll_->ensureVisible(0, 0);
    const QString text =
        forms::write_form_definition(design(forms::designer_comment(QDateTime::currentDateTime())));
    QByteArray jpeg;
    if (!page_->picture.isNull()) {
        const auto bytes = ink::encode_jpeg(page_->picture);
        jpeg = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    if (!forms::add_form_design(*database_, form_name, text, document_type(), jpeg, form_id,
                                reason))
        return false;
    version_ = QStringLiteral("2");
    changed_ = false;
    return true;
}

// Exactly one row must come back; its status, definition text and JPEG picture are decoded before
// close_project, so any failure leaves the open project untouched.
bool TForm_studio::open_project_from_database(int form_id, QString& reason) {
    const QString prefix = QStringLiteral("Unable to load the detail information.\r\nReason:\r\n");
    if (!database_) {
        reason = prefix + QStringLiteral("No connection.");
        return false;
    }
    forms::form_definition definition;
    QImage picture;
    int status = 1;
    try {
        const result_set rows =
            database_->execute(forms::sp_form_load_form_from_database_call(form_id));
        if (rows.row_count() != 1) {
            reason = prefix + QStringLiteral("The form was not found.");
            return false;
        }
        status = rows.value(0, QStringLiteral("form_status")).toInt();
        definition =
            forms::read_form_definition(rows.value(0, QStringLiteral("form_text")).toString(), 0.0);
        // The picture is read by column position, the other values by column name.
        const QByteArray jpeg = rows.value(0, 4).toByteArray();
        if (!jpeg.isEmpty()) {
            picture = ink::decode_jpeg(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())));
        }
    } catch (const forms::form_format_error& error) {
        // Definition errors get their own message; any other std::exception is reported after the
        // common prefix.
        reason = QStringLiteral("Unable to decode text information") +
                 QStringLiteral("\r\nReason: ") + error.text();
        return false;
    } catch (const std::exception& error) {
        reason = prefix + QString::fromUtf8(error.what());
        return false;
    }
    close_project();
    page_->picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    w_ = definition.w;
    h_ = definition.h;
    comments_ = definition.comments;
    version_ = definition.version;
    resize_page();
    rebuild_boxes(definition);
    // The combo box takes the stored status, so a later save to the database sends the same form
    // or hand-out type.
    set_document_type(forms::form_status(status));
    changed_ = false;
    return true;
}

} // namespace quillchart::formstudio
