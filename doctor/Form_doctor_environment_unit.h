#pragma once

#include "common/configuration_unit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace quillchart {

namespace ink {
class TInk_Input_Panel;
}

// "Environment": the workstation's display formats, the progress notes' two links and
// ruled lines, the inbox interval, the drug database, how handwriting is stored, the pen
// and the transcription behaviour, all kept in the configuration file.
class TForm_doctor_environment : public QDialog {
    Q_OBJECT
public:
    // storage_format_editable: the ink storage controls can be changed (the program was
    // started with "PILOTS"); otherwise they are shown disabled.
    TForm_doctor_environment(TCFG& cfg, bool storage_format_editable, QWidget* parent = nullptr);

    // Every control from the configuration; the changed flag is cleared.
    void load_configuration();
    // "Save": the controls into the configuration and its file; true when written.
    bool Button_saveClick();
    void Button_pen_upClick();
    void Button_pen_downClick();
    bool changed() const { return changed_; }
    // True once a save went through: the open windows apply the new settings.
    bool settings_saved() const { return saved_; }

    // Handed the inbox interval when the window loads and saves.
    std::function<void(int seconds)> set_inbox_period;
    // Picks the file of a link; tests replace it.
    std::function<QString()> choose_link_file;

    QComboBox* ComboBox_date = nullptr;
    QComboBox* ComboBox_time = nullptr;
    QLineEdit* Edit_link_1_name = nullptr;
    QLineEdit* Edit_link_1_file = nullptr;
    QCheckBox* CheckBox_link_1_internet = nullptr;
    QPushButton* Button_link_1_browse = nullptr;
    QLineEdit* Edit_link_2_name = nullptr;
    QLineEdit* Edit_link_2_file = nullptr;
    QCheckBox* CheckBox_link_2_internet = nullptr;
    QPushButton* Button_link_2_browse = nullptr;
    QSpinBox* SpinEdit_inbox_seconds = nullptr;
    QComboBox* RadioGroup_drug_database = nullptr;
    QLineEdit* Edit_lines_top_margen = nullptr;
    QLineEdit* Edit_lines_space = nullptr;
    QComboBox* RadioGroup_transcription = nullptr;
    QComboBox* RadioGroup_save_ink_as = nullptr;
    QCheckBox* CheckBox_ink_pure = nullptr;
    QLineEdit* Edit_pen_size = nullptr;
    QToolButton* Button_pen_up = nullptr;
    QToolButton* Button_pen_down = nullptr;
    QCheckBox* CheckBox_ignore_pressure = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_try = nullptr;
    QToolButton* Button_clear_try = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_cancel = nullptr;
    QPushButton* Button_close = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void set_changed();
    bool may_close();
    void apply_pen_to_trial();
    double shown_pen_size() const;

    TCFG& cfg_;
    bool storage_format_editable_ = false;
    bool changed_ = false;
    bool saved_ = false;
    bool loading_ = false;
};

} // namespace quillchart
