#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

// The "Form Size (inch)" window of the designer: the form's width and height in inches, with
// two decimals; "Apply" and "Ok" give them to the design.

namespace quillchart::formstudio {

// A size in inches as typed: a number with '.' as decimal separator, above 0 and at most
// max_form_inches; false otherwise.
inline constexpr double max_form_inches = 100.0;
bool parse_inches(const QString& text, double& inches);

class TForm_form_size : public QDialog {
    Q_OBJECT
public:
    TForm_form_size(double w_inches, double h_inches, QWidget* parent = nullptr);

    // Receives the size on "Apply" and "Ok".
    std::function<void(double w_inches, double h_inches)> apply_size;

    // Checks both values ("Invalid Width", "Invalid Height") and gives them to apply_size.
    bool apply();

    QLineEdit* Edit_width = nullptr;
    QLineEdit* Edit_height = nullptr;
    QPushButton* Button_ok = nullptr;
    QPushButton* Button_apply = nullptr;
    QPushButton* Button_cancel = nullptr;
};

} // namespace quillchart::formstudio
