#pragma once

#include "forms/form_info_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QMap>
#include <QSize>
#include <functional>
#include <memory>

class QPushButton;
class QPainter;
class QPrinter;
class QTimer;
class QToolButton;

namespace quillchart {
class Tpatient;
namespace ink {
class TInk_Input_Panel;
}
} // namespace quillchart

// Filling a form: the paper with the patient's and user's data in its boxes, written on with
// the pen over its whole surface, then printed, exported or filed in the patient's documents.

namespace quillchart::forms {

class TForm_preview;

// "Quillchart Form": the fill window's small tool panel. It waits at the top of the window
// with only its lowest 20 pixels showing and slides down while the pen is over it.
class TForm_fill_tools : public QFrame {
    Q_OBJECT
public:
    static constexpr int visible_edge = 20;
    static constexpr int step_pixels = 5;
    static constexpr int steps = 12;
    static constexpr int step_ms = 50;
    static constexpr int stay_ms = 3000;

    explicit TForm_fill_tools(QWidget* parent);

    // Centred at the top of its window, hidden but for its lowest edge.
    void reset_position();
    int hidden_top() const { return visible_edge - height(); }
    bool slid_down() const { return offset_ == steps * step_pixels; }
    // The pen or mouse moved over the panel: it slides down and stays a while.
    void pointer_moved();

    QPushButton* Button_close = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_clear = nullptr;
    QToolButton* SpeedButton_pen = nullptr;
    QToolButton* SpeedButton_eraser = nullptr;
    QToolButton* Button_up = nullptr;
    QToolButton* Button_down = nullptr;
    QToolButton* Button_left = nullptr;
    QToolButton* Button_right = nullptr;
    QTimer* Timer_slide = nullptr;
    QTimer* Timer_stay = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    void slide_step();

    int offset_ = 0;    // pixels below the hidden place
    int direction_ = 0; // +1 down, -1 up, 0 still
};

// "Quillchart Form Fill Up": borderless at the screen's top-left corner, the form's paper at
// screen resolution, every pixel of it an ink field.
class TForm_fill : public QDialog {
    Q_OBJECT
public:
    TForm_fill(patient_workspace& workspace, const Tpatient& patient, QWidget* parent = nullptr);
    ~TForm_fill() override;

    // Takes the chosen design: reads its definition, lays the paper and the box texts on the
    // working picture and sizes the window to it. False with the reason.
    bool open_design(int design_id, const QString& form_text, const QByteArray& form_picture,
                     QString& reason);

    // The handwriting of the ink field as the form keeps it: ISF or a JPEG of the ink, and
    // the area it covers. Empty when nothing is written.
    void prepare_payload();

    // "Save": files the form and closes; refused for an unwritten form. True when filed.
    bool Button_saveClick();
    // "Print": the preview of the form as it is written.
    void Button_printClick();
    // "Clear": removes every stroke after asking.
    void Button_clearClick();
    void set_erasing(bool erasing);
    // Moves the window by 20 pixels in a direction the screen leaves room for.
    void move_by_arrow(int dx, int dy);
    // The screen changed width (a turned tablet): back to the corner at the opened size.
    void check_screen();
    // Puts the tool panel back in its hidden place at the top.
    void reset_tools();

    // The preview window of this form, made for printing and the PDF.
    std::unique_ptr<TForm_preview> make_preview();
    // Prints the form straight away, without the preview.
    bool print_without_preview();

    TForm_info& info() { return info_; }
    const QImage& working_picture() const { return working_picture_; }
    const QMap<int, QString>& written_texts() const { return written_texts_; }
    int filed_form_id() const { return filed_form_id_; }

    ink::TInk_Input_Panel* Ink_Input_Panel_form = nullptr;
    TForm_fill_tools* Panel_tools = nullptr;
    QTimer* Timer_screen = nullptr;

    // Runs a preview window; tests replace it to stay out of its modal loop.
    std::function<void(TForm_preview& preview)> run_preview;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool file_form(QString& reason);
    void draw_pages(QPrinter& printer, QPainter& painter);

    patient_workspace& workspace_;
    const Tpatient& patient_;
    TForm_info info_;
    QImage working_picture_;
    QMap<int, QString> written_texts_;
    QSize opened_size_;
    int screen_width_ = 0;
    int filed_form_id_ = 0;
    bool closing_after_save_ = false;
};

// The "Forms" button of the progress notes: the form list, then the chosen form in the fill
// window (or straight to the printer when "Print" was chosen). True when a form was opened.
bool open_form_for_patient(patient_workspace& workspace, const Tpatient& patient,
                           QWidget* parent = nullptr);

// The default file name of a form's PDF: "Quillchart Form <last> <first> <yyyy-MM-dd>.PDF".
QString form_pdf_file_name(const Tpatient& patient, const QDate& today);

} // namespace quillchart::forms
