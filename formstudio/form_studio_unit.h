#pragma once

#include "forms/form_calls_unit.h"
#include "forms/form_definition_unit.h"

#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringList>
#include <array>
#include <functional>
#include <map>

// The form designer: a page image shown at the form's size in inches, boxes drawn over it
// with field codes and captions, and the design kept in a ".fsp" project file or stored in
// the database.

namespace quillchart::formstudio {

// The density of a page image in dots per inch: from the JFIF header of a JPEG (the 16-bit
// horizontal density after the version and units bytes, within the first 50 bytes); 0, 1 or
// no JFIF header count as 96.
int scanned_picture_density(const QByteArray& bytes);

// The eight handles of the selected box, clockwise from the top-left corner.
enum class box_handle { top_left, top, top_right, right, bottom_right, bottom, bottom_left, left };

// The bounds of a box whose handle was dragged by delta from bounds: the handle's sides move,
// the others stay; no side passes the page's origin and the box keeps at least 10 pixels.
QRect resized_box(QRect bounds, box_handle handle, QPoint delta);

// One box on the page: a rectangle with a red dash-dot-dot outline and its list of field
// labels. Its caption is the label form_label_N beside it, with the same bounds.
class TShape_smart : public QWidget {
    Q_OBJECT
public:
    TShape_smart(int number, QWidget* page);
    int number() const { return number_; }
    QStringList field_labels;

signals:
    void pressed(TShape_smart* shape);
    void dragged(TShape_smart* shape, QRect bounds);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class drag_kind { none, move, resize };
    int number_;
    drag_kind drag_ = drag_kind::none;
    QPoint press_point_; // in the page's coordinates
    QRect press_bounds_;
};

// The page under the boxes: the picture stretched to the form's size; with the box tool a
// press and drag draws a new box.
class TForm_page : public QWidget {
    Q_OBJECT
public:
    explicit TForm_page(QWidget* parent);
    QImage picture;
    bool box_tool = false;

signals:
    void box_drawn(QRect bounds);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool drawing_ = false;
    QPoint start_;
    QRect frame_;
};

inline constexpr int smallest_drawn_box = 15;
inline constexpr int smallest_box = 10;
inline constexpr int handle_size = 6;

// A resize handle of the selected box: dragging it resizes the box from its side or corner.
class TBox_handle : public QWidget {
    Q_OBJECT
public:
    TBox_handle(box_handle kind, QWidget* page);
    box_handle kind() const { return kind_; }

signals:
    void drag_started(TBox_handle* handle);
    void dragged(TBox_handle* handle, QPoint delta);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    box_handle kind_;
    bool dragging_ = false;
    QPoint press_point_; // in the page's coordinates
};

class TForm_studio : public QMainWindow {
    Q_OBJECT
public:
    // database may be null: then storing and opening from the database fail with a reason.
    explicit TForm_studio(gateway_connection* database, QWidget* parent = nullptr);
    ~TForm_studio() override;

    // Screen pixels per inch of the page.
    double pixels_per_inch() const;

    // Loads a JPEG or PNG page image, the form taking its size from the image's density, or
    // a page of a PDF file (the page chooser picks it when there are several), the form taking
    // the page's size.
    bool load_scanned_form(const QString& file_name, QString& reason);
    // Page page_index (from 0) of a PDF file as the page image, drawn at pdf_density dots per
    // inch; the form takes the page's size in inches.
    bool load_pdf_page(const QString& file_name, int page_index, QString& reason);
    static constexpr int pdf_density = 200;
    void clear_scanned_form();
    // The page image as it is, the form's size unchanged.
    void set_picture(const QImage& picture);
    const QImage& picture() const { return page_->picture; }

    double form_width() const { return w_; }
    double form_height() const { return h_; }
    void set_form_size(double w_inches, double h_inches);

    // A new box at bounds (pixels on the page), selected; null when all 100 numbers are used
    // (the message has been shown).
    TShape_smart* add_box(QRect bounds);
    void delete_box(TShape_smart* shape);
    TShape_smart* box(int number) const;
    QLabel* box_label(int number) const;
    std::vector<TShape_smart*> boxes() const;
    TShape_smart* selected_box() const { return selected_; }
    void select_box(TShape_smart* shape);
    void set_box_bounds(TShape_smart* shape, QRect bounds);
    void set_box_caption(TShape_smart* shape, const QString& caption);
    void set_box_font(TShape_smart* shape, const QFont& font);

    // The font of the boxes drawn from now on.
    const QFont& current_font() const { return current_font_; }
    void set_current_font(const QFont& font) { current_font_ = font; }

    // Where the eight handles of the selected box are; hidden when nothing is selected.
    TBox_handle* handle(box_handle kind) const { return handles_[std::size_t(kind)]; }

    // "Do you want to close the current project?", when there is one: true when there is
    // nothing to lose or the answer is yes; then the project is closed.
    bool ask_close_project();
    // The text shown by File / Properties.
    QString project_properties() const;

    forms::form_status document_type() const;
    void set_document_type(forms::form_status status);
    bool changed() const { return changed_; }
    const QString& file_name() const { return file_name_; }

    // The design as it would be saved now, with the given comment.
    forms::form_definition design(const QString& comments) const;

    // Empties the design: no boxes, no picture, page 50 x 50 pixels.
    void close_project();
    bool save_project_to_file(const QString& file_name, QString& reason);
    bool open_project_from_file(const QString& file_name, QString& reason);
    bool save_project_to_database(const QString& form_name, int& form_id, QString& reason);
    bool open_project_from_database(int form_id, QString& reason);

    QComboBox* ComboBox_doc_type = nullptr;
    QLabel* Label_status = nullptr;
    // The properties of the selected box.
    QSpinBox* SpinEdit_x = nullptr;
    QSpinBox* SpinEdit_y = nullptr;
    QSpinBox* SpinEdit_w = nullptr;
    QSpinBox* SpinEdit_h = nullptr;
    QLineEdit* Edit_text = nullptr;
    QListWidget* ListBox_fields = nullptr;     // the box's field labels
    QListWidget* ListBox_all_fields = nullptr; // every field label
    QPushButton* Button_add_field = nullptr;
    QPushButton* Button_remove_field = nullptr;
    QComboBox* ComboBox_box_name = nullptr; // every box by name
    QPushButton* Button_font = nullptr;
    QDockWidget* Dock_properties = nullptr;

    // Asks for a font, starting from the one given; false when cancelled. A font dialog by
    // default.
    std::function<bool(QFont&)> font_chooser;
    // Which page of a PDF of page_count pages to load (from 0); -1 when cancelled. Asks by
    // default.
    std::function<int(int page_count)> pdf_page_chooser;
    // Which design of the database to open; 0 when none. The "Forms" window by default.
    std::function<int()> database_form_chooser;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_menus();
    void build_properties();
    void show_properties();
    void apply_properties();
    void resize_page();
    void rebuild_boxes(const forms::form_definition& definition);
    void mark_changed() { changed_ = true; }
    int free_number() const;
    void box_dragged(TShape_smart* shape, QRect bounds);
    void show_message(const QString& text);
    void place_handles();
    void fill_box_names();
    void handle_dragged(TBox_handle* handle, QPoint delta);
    void choose_box_font();
    void open_forms_window();

    gateway_connection* database_;
    QScrollArea* scroll_ = nullptr;
    TForm_page* page_ = nullptr;
    std::map<int, TShape_smart*> shapes_; // by number
    std::vector<TShape_smart*> order_;    // in the order they were made
    TShape_smart* selected_ = nullptr;
    std::array<TBox_handle*, 8> handles_{};
    QRect handle_press_bounds_;
    QFont current_font_;
    double w_ = 0.0;
    double h_ = 0.0;
    QString comments_;
    QString version_;
    QString file_name_;
    bool changed_ = false;
    bool showing_properties_ = false;
};

} // namespace quillchart::formstudio
