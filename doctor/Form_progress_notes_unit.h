#pragma once

// The progress-notes window: the patient's history pager, and the visit note written on a
// lined ink page or typed, with four quick vital fields, saved as one visit.

#include "doctor/day_sheet_unit.h"
#include "doctor/progress_notes_class_unit.h"
#include "doctor/visit_save_unit.h"
#include "ink/ink_model.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quillchart {
namespace ink {
class TInk_Input_Panel;
class TInk_view_panel;
} // namespace ink

// The page's drawing attributes for a tool and width choice (1, 2 or 3); pen_size from the
// configuration. The marker is a see-through yellow rectangle tip eight times as tall.
enum class pen_tool { pen, marker };
ink::DrawingAttributes pen_tool_attributes(pen_tool tool, int width_choice, double pen_size,
                                           const ink::Color& colour);
// 400, 800 or 1400.
double eraser_width_of(int width_choice);

struct progress_notes_settings {
    bool save_as_isf = true;
    bool application_ink_pure = false;
    double pen_size = 53.0;
    double lines_top = 1.0;
    double lines_space = 0.4;
    bool use_lines = false;
};

class TForm_progress_notes : public QWidget {
    Q_OBJECT

public:
    explicit TForm_progress_notes(QWidget* parent = nullptr);
    ~TForm_progress_notes() override;

    // The window's data: the connection, the patient, the visit's appointment and the user
    // the vitals are signed with.
    void set_parameters(gateway_connection& database, int patient_id, const QString& patient_name,
                        const TDoctor_appointment& appointment, const QString& user_in,
                        const progress_notes_settings& settings);
    bool load(QString& reason);
    // The appointment's comments, kept for the billing of this visit.
    void set_appointment_comments(const QString& comments) { appointment_comments_ = comments; }
    const QString& appointment_comments() const { return appointment_comments_; }
    // The chart was opened from the patient list rather than from an appointment of the day.
    void set_opened_without_appointment(bool on) { opened_without_appointment_ = on; }
    bool opened_without_appointment() const { return opened_without_appointment_; }

    TProgress_Notes_Cursor& cursor() { return cursor_; }
    int patient_id() const { return patient_id_; }
    ink::TInk_Input_Panel* ink_page() const { return Ink_Input_Panel_page_; }
    ink::TInk_Input_Panel* text_field() const { return Ink_Input_Panel_text_; }
    ink::TInk_Input_Panel* vital_field(int index) const { return vital_fields_.at(index); }
    ink::TInk_view_panel* last_vital_panel(int index) const { return last_vital_panels_.at(index); }
    QLabel* last_vital_date(int index) const { return last_vital_dates_.at(index); }
    // Shows the newest value of each vital beside its field.
    void load_last_vitals();
    bool saved_something() const { return saved_something_; }

    // "Save && Exit": the vitals and the note in one transaction, then the visit closes.
    bool save_and_exit();
    // "Save Note": the note alone, after the doctor confirms; the window stays open.
    bool save_note();
    // Copies a note of the history page into the editor.
    void duplicate(int pn_id);
    void select_tool(int tool); // 0 pen, 1 marker, 2 eraser, 3 select
    void set_width_choice(int choice);
    void set_lines(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool load_history(QString& reason);
    void change_page(bool moved);
    void apply_tool();
    void close_appointment_once();
    bool editor_or_vitals_have_content();
    void note_from_editor(TProgressNotes& note, ink::Ink& ink);
    void clear_editor();

    gateway_connection* database_ = nullptr;
    int patient_id_ = 0;
    TDoctor_appointment appointment_;
    QString user_in_;
    QString appointment_comments_;
    bool opened_without_appointment_ = false;
    progress_notes_settings settings_;
    TProgress_Notes_Cursor cursor_;
    std::vector<TProgressNotes> page_notes_;
    bool saved_something_ = false;
    bool appointment_closed_ = false;
    bool closing_after_save_ = false;

    int tool_ = 0;
    std::array<int, 3> width_choice_{1, 2, 2}; // pen, marker, eraser
    ink::Color pen_colour_{};
    ink::Color marker_colour_{255, 255, 0};

    QCheckBox* CheckBox_visit_note_ = nullptr;
    QStackedWidget* editor_ = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_page_ = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_text_ = nullptr;
    std::array<ink::TInk_Input_Panel*, 4> vital_fields_{};
    std::array<ink::TInk_view_panel*, 4> last_vital_panels_{};
    std::array<QLabel*, 4> last_vital_dates_{};
    QVBoxLayout* history_layout_ = nullptr;
    QLabel* Label_page_ = nullptr;
};

} // namespace quillchart
