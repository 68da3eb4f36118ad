#pragma once

#include "patients/patient_workspace_unit.h"

#include <QByteArray>
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;

namespace quillchart::forms {

// "Form List": the active forms or hand-outs a doctor may open, with a preview of the chosen
// design's paper. Open and Print close it only when the list has rows; Print marks the choice
// as print-only.
class TForm_form_list : public QDialog {
    Q_OBJECT
public:
    explicit TForm_form_list(patient_workspace& workspace, QWidget* parent = nullptr);

    // Reads the list of the chosen kind; a failure is shown and leaves it empty.
    void open_list();
    int row_count() const;
    // Loads the design of a row for the preview; a failure is shown.
    void select_row(int row);

    void Button_openClick();
    void Button_printClick();

    // The chosen design: id, definition text and picture (JPEG, possibly empty).
    int form_id = 0;
    QString form_text;
    QByteArray form_picture;
    bool print_only = false;

    QTableView* DBGrid_forms = nullptr;
    QRadioButton* RadioButton_forms = nullptr;
    QRadioButton* RadioButton_hand_outs = nullptr;
    QLabel* Image_preview = nullptr;
    QPushButton* Button_open = nullptr;
    QPushButton* Button_print = nullptr;
    QPushButton* Button_cancel = nullptr;

private:
    void show_preview();

    patient_workspace& workspace_;
    result_grid_model* model_ = nullptr;
};

} // namespace quillchart::forms
