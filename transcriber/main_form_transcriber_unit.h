#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"
#include "letters/transcription_unit.h"
#include "transcriber/transcriber_settings_unit.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableWidget;

namespace quillchart {

namespace ink {
class TInk_view_panel;
}
namespace text {
class TRich_edit;
}

class TDataModule_transcriber : public TDataModule1 {
public:
    using TDataModule1::TDataModule1;
    transcriber_settings settings;
    QString settings_path;
};

// How a note's handwriting is shown: as ink when the settings say all handwriting is ink or
// the payload is not a JPEG, as a picture otherwise.
enum class handwriting_view { none, ink, picture };
handwriting_view handwriting_view_for(const QByteArray& payload, bool application_is_pure_ink);

// "Author: " + author + " " + "Date-Time: " + the date and time in the short formats.
QString note_information_line(const TTranscription& note, const transcriber_settings& settings);

// The list of waiting notes with a preview of the selected one; "Open" accepts.
class TForm_note_list : public QDialog {
    Q_OBJECT
public:
    TForm_note_list(TDataModule_transcriber& data_module, QWidget* parent = nullptr);
    // Fills the list; false with the reason shown.
    bool refresh();
    int selected_pn_id() const;

    QTableWidget* ListView1 = nullptr;
    QLabel* Label_author = nullptr;
    ink::TInk_view_panel* Preview = nullptr;
    QPlainTextEdit* Preview_text = nullptr;
    QPushButton* Button_open = nullptr;
    QPushButton* Button_cancel = nullptr;

private:
    void show_detail();
    TDataModule_transcriber& data_module_;
};

class TForm_transcriber_settings : public QDialog {
    Q_OBJECT
public:
    TForm_transcriber_settings(transcriber_settings& settings, QWidget* parent = nullptr);
    void accept() override;

    QCheckBox* CheckBox_pure_ink = nullptr;
    QListWidget* ListBox_date = nullptr;
    QListWidget* ListBox_time = nullptr;

private:
    transcriber_settings& settings_;
};

// transcriber's main window "Editor": the note's handwriting and recognised text above the
// rich-text editor; "Send to Doctor" hands the typed text back.
class Tmain_form_transcriber : public Tmain_form {
    Q_OBJECT
public:
    explicit Tmain_form_transcriber(TDataModule_transcriber& data_module, QWidget* parent = nullptr);
    ~Tmain_form_transcriber() override;

    // Shows the note; false with the failure shown.
    bool open_note(int pn_id);
    // Asks, then stores the text with status 1; false when refused or cancelled.
    bool send_to_doctor();
    // "&Open...": asks about unsaved text, then offers the list.
    void choose_note();
    int current_pn_id() const { return note_.pn_id; }
    void save_settings();

    QLabel* Label_information = nullptr;
    QScrollArea* ScrollBox_ink = nullptr;
    ink::TInk_view_panel* InkEdit1 = nullptr;
    QFrame* Bevel_separator = nullptr;
    QPlainTextEdit* Memo_recognized = nullptr;
    QSplitter* Splitter1 = nullptr;
    text::TRich_edit* Editor = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clear_note();
    TDataModule_transcriber& module_;
    TTranscription note_;
};

} // namespace quillchart
