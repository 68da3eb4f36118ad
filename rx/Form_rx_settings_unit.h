#pragma once

// "Prescription Settings": the Rx page's size and margins in inches, the doctor header and
// drug number switches, the Rx printer and the folder PDF files are proposed in.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace quillchart {
class TCFG;

class TForm_rx_settings : public QDialog {
    Q_OBJECT
public:
    // printers: the installed printers' names ("Default" is added first).
    TForm_rx_settings(TCFG& cfg, const QStringList& printers, QWidget* parent = nullptr);

    // Checks the six numbers in order, stores everything and writes the configuration file;
    // false with the first refusal shown.
    bool save();
    bool changed() const { return changed_; }

    QLineEdit* Edit_left = nullptr;
    QLineEdit* Edit_right = nullptr;
    QLineEdit* Edit_top = nullptr;
    QLineEdit* Edit_bottom = nullptr;
    QLineEdit* Edit_width = nullptr;
    QLineEdit* Edit_height = nullptr;
    QCheckBox* CheckBox_show_doctor_info = nullptr;
    QCheckBox* CheckBox_include_drug_number = nullptr;
    QComboBox* ComboBox_printer = nullptr;
    QLineEdit* Edit_pdf_folder = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TCFG& cfg_;
    bool changed_ = false;
};

} // namespace quillchart
