#pragma once

// The progress-notes window: the patient's history pager, and the visit note written on a
// lined ink page or typed, with four quick vital fields, saved as one visit.

#include "doctor/day_sheet_unit.h"
#include "doctor/progress_notes_class_unit.h"
#include "doctor/visit_save_unit.h"
#include "ink/ink_model.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace quillchart {
class TCFG;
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

// A button of the window that opens an application or a web site of the doctor's choice.
struct dynamic_link {
    QString name;
    QString file;
    int type = 1; // 1 an internet address, 0 a program
};
enum class link_action { warn_empty, open_address, start_program };
link_action dynamic_link_action(const dynamic_link& link);
// Opens the address with the desktop's default handler or starts the program directly (no
// shell, so the path is taken as it stands); a program that fails to start is ignored.
void open_dynamic_link(const dynamic_link& link);

// When a note with handwriting is prepared for transcription.
enum class transcription_choice { never = 0, always = 1, ask = 2 };

struct progress_notes_settings {
    bool save_as_isf = true;
    bool application_ink_pure = false;
    double pen_size = 53.0;
    bool pen_ignore_pressure = false;
    double lines_top = 1.0;
    double lines_space = 0.4;
    bool use_lines = false;
    transcription_choice save_for_transcription = transcription_choice::ask;
    std::array<dynamic_link, 2> links{
        {{QStringLiteral("Link 1"), {}, 1}, {QStringLiteral("Link 2"), {}, 1}}};
    // Weight, BP, other, other: start as ink fields.
    std::array<bool, 4> ink_vitals{};
    // The workstation's own INI file: the help banner's dismissals and the lined-page choice.
    QString workstation_ini;
};
// The window's part of the workstation's configuration.
progress_notes_settings progress_notes_settings_from(const TCFG& cfg);

// True when the vital fields may switch between ink and text: a recogniser is installed or
// the program was started with "PILOTS".
bool pen_choices_available();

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
    bool help_shown() const;
    // The appointment's comments, kept for the billing of this visit.
    void set_appointment_comments(const QString& comments) { appointment_comments_ = comments; }
    const QString& appointment_comments() const { return appointment_comments_; }
    // The chart was opened from the patient list rather than from an appointment of the day.
    void set_opened_without_appointment(bool on) { opened_without_appointment_ = on; }
    bool opened_without_appointment() const { return opened_without_appointment_; }

    TProgress_Notes_Cursor& cursor() { return cursor_; }
    // The notes of the history page on show, newest first.
    const std::vector<TProgressNotes>& history_page() const { return page_notes_; }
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
    // The pen's or the marker's colour; ignored while erasing or selecting.
    void set_colour(const QColor& colour);
    QColor colour() const;
    // Turns a vital field into an ink field or back into a text field.
    void set_vital_ink(int index, bool on);
    // "Link 1" (0) or "Link 2" (1).
    void open_link(int index);
    // Hides the help banner for good for this user on this workstation.
    void do_not_show_help_again();

    // Places the prescription strip (last Rx and Dx, the histories) atop the side column.
    void add_chart_strip(QWidget* strip);

    // Opens the billing form for this visit; true when a bill was saved. Set by the main
    // window: without it "Billing" stays off and no billing question is asked.
    void set_open_billing(std::function<bool()> open);
    // "Billing": the bill of this visit.
    void Button_billingClick();
    bool billing_entered() const { return billing_entered_; }
    // "Forms" and "Doc.": the form list and the patient's documents. Set by the main window;
    // without them the buttons stay off.
    void set_open_forms(std::function<void()> open);
    void set_open_documents(std::function<void()> open);

signals:
    // A click on the last value of a vital: weight, BP, other, other (0..3).
    void vital_history_requested(int index, QPoint global_position);
    // The window closes after something was saved: the visit's state has changed.
    void visit_saved_and_closed();
    // The doctor turned the ruled lines on or off; the next chart opens the same way.
    void lines_choice_changed(bool on);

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
    // Recognises the ink page when the note is to be transcribed; false when it is not.
    bool prepare_transcription(QString& text_transcription);
    void paint_width_samples();
    QString help_ini_file() const;
    bool help_dismissed() const;
    // The workstation remembers whether the page is lined.
    void remember_lines(bool on);
    void scroll_history(int direction);
    void add_history_note(const TProgressNotes& note, int& position, QStringList& failures);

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
    bool billing_entered_ = false;
    std::function<bool()> open_billing_;
    QPushButton* Button_billing_ = nullptr;
    std::function<void()> open_forms_;
    std::function<void()> open_documents_;
    QPushButton* Button_forms_ = nullptr;
    QPushButton* Button_documents_ = nullptr;

    int tool_ = 0;
    std::array<int, 3> width_choice_{1, 2, 2}; // pen, marker, eraser
    ink::Color pen_colour_{};
    ink::Color marker_colour_{255, 255, 0};
    std::array<QToolButton*, 3> width_buttons_{};

    QCheckBox* CheckBox_visit_note_ = nullptr;
    QCheckBox* CheckBox_lines_ = nullptr;
    QStackedWidget* editor_ = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_page_ = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_text_ = nullptr;
    std::array<ink::TInk_Input_Panel*, 4> vital_fields_{};
    std::array<ink::TInk_view_panel*, 4> last_vital_panels_{};
    std::array<QLabel*, 4> last_vital_dates_{};
    std::array<QCheckBox*, 4> vital_ink_boxes_{};
    std::array<QToolButton*, 4> vital_clear_buttons_{};
    std::array<QPushButton*, 2> link_buttons_{};
    QFrame* Panel_help_ = nullptr;
    QScrollArea* history_scroll_ = nullptr;
    QVBoxLayout* history_layout_ = nullptr;
    QLabel* Label_page_ = nullptr;
};

} // namespace quillchart
