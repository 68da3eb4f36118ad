#pragma once

#include "forms/form_calls_unit.h"
#include "forms/form_definition_unit.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringList>
#include <map>

// The form designer: a page image shown at the form's size in inches, boxes drawn over it
// with field codes and captions, and the design kept in a ".fsp" project file or stored in
// the database.

namespace quillchart::formstudio {

// The density of a page image in dots per inch: from the JFIF header of a JPEG (the 16-bit
// horizontal density after the version and units bytes, within the first 50 bytes); 0, 1 or
// no JFIF header count as 96.
int scanned_picture_density(const QByteArray& bytes);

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

class TForm_studio : public QMainWindow {
    Q_OBJECT
public:
    // database may be null: then storing and opening from the database fail with a reason.
    explicit TForm_studio(gateway_connection* database, QWidget* parent = nullptr);
    ~TForm_studio() override;

    // Screen pixels per inch of the page.
    double pixels_per_inch() const;

    // Loads a JPEG or PNG page image; the form takes its size from the image's density.
    bool load_scanned_form(const QString& file_name, QString& reason);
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

    gateway_connection* database_;
    QScrollArea* scroll_ = nullptr;
    TForm_page* page_ = nullptr;
    std::map<int, TShape_smart*> shapes_; // by number
    std::vector<TShape_smart*> order_;    // in the order they were made
    TShape_smart* selected_ = nullptr;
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
