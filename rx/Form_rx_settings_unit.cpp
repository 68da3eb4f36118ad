/*
 * Dialog for editing the prescription page settings held in a TCFG. The constructor fills six
 * number fields, two check boxes, a printer combo and a PDF folder from the configuration. Only
 * after that does it connect every change to changed_, so the initial fill does not count as an
 * edit. save parses the six numbers in order and stops at the first invalid one, then writes every
 * field back and calls cfg_.save, clearing changed_ only on success. closeEvent passes changed_
 * and save to may_close_unsaved and ignores the close when that call returns false.
 */
#include "rx/Form_rx_settings_unit.h"

#include "common/close_question_unit.h"
#include "common/configuration_unit.h"
#include "common/messages_unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// QString::number uses its default format with 6 significant digits, so 0.5 shows as "0.5". The
// object name lets the field be found with findChild.
QLineEdit* number_edit(QWidget* parent, const char* name, double value) {
    auto* edit = new QLineEdit(QString::number(value), parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

TForm_rx_settings::TForm_rx_settings(TCFG& cfg, const QStringList& printers, QWidget* parent)
    : QDialog(parent), cfg_(cfg) {
    setObjectName(QStringLiteral("Form_rx_settings"));
    setWindowTitle(QStringLiteral("Prescription Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* dimensions = new QGroupBox(QStringLiteral("Dimensions (inch)"), this);
    auto* form = new QFormLayout(dimensions);
    Edit_left = number_edit(dimensions, "Edit_left", cfg.rx_page_margen_left);
    Edit_right = number_edit(dimensions, "Edit_right", cfg.rx_page_margen_right);
    Edit_top = number_edit(dimensions, "Edit_top", cfg.rx_page_margen_top);
    Edit_bottom = number_edit(dimensions, "Edit_bottom", cfg.rx_page_margen_bottom);
    Edit_width = number_edit(dimensions, "Edit_width", cfg.rx_page_width);
    Edit_height = number_edit(dimensions, "Edit_height", cfg.rx_page_height);
    form->addRow(QStringLiteral("Left Margen"), Edit_left);
    form->addRow(QStringLiteral("Right Margen"), Edit_right);
    form->addRow(QStringLiteral("Top Margen"), Edit_top);
    form->addRow(QStringLiteral("Bottom Margen"), Edit_bottom);
    form->addRow(QStringLiteral("Page Width"), Edit_width);
    form->addRow(QStringLiteral("Page Height"), Edit_height);
    layout->addWidget(dimensions);
    CheckBox_show_doctor_info = new QCheckBox(QStringLiteral("Show Doctor Information"), this);
    CheckBox_show_doctor_info->setObjectName(QStringLiteral("CheckBox_show_doctor_info"));
    CheckBox_show_doctor_info->setChecked(cfg.show_doctor_info_in_rx);
    CheckBox_include_drug_number = new QCheckBox(QStringLiteral("Include Drug Number"), this);
    CheckBox_include_drug_number->setObjectName(QStringLiteral("CheckBox_include_drug_number"));
    CheckBox_include_drug_number->setChecked(cfg.rx_include_drug_number);
    layout->addWidget(CheckBox_show_doctor_info);
    layout->addWidget(CheckBox_include_drug_number);
    ComboBox_printer = new QComboBox(this);
    ComboBox_printer->setObjectName(QStringLiteral("ComboBox_printer"));
    ComboBox_printer->addItem(QStringLiteral("Default"));
    ComboBox_printer->addItems(printers);
    // setCurrentText selects a matching entry only when one exists. An unknown saved printer
    // leaves "Default", at index 0, selected.
    ComboBox_printer->setCurrentText(cfg.rx_printer_name);
    auto* printer = new QFormLayout;
    printer->addRow(QStringLiteral("Printer"), ComboBox_printer);
    layout->addLayout(printer);
    auto* folder = new QHBoxLayout;
    Edit_pdf_folder = new QLineEdit(cfg.rx_save_as_pdf_folder, this);
    Edit_pdf_folder->setObjectName(QStringLiteral("Edit_pdf_folder"));
    auto* browse = new QPushButton(QStringLiteral("Browser ..."), this);
    browse->setObjectName(QStringLiteral("Button_browse"));
    folder->addWidget(Edit_pdf_folder, 1);
    folder->addWidget(browse);
    auto* folder_box = new QGroupBox(QStringLiteral("Save as PDF folder"), this);
    folder_box->setLayout(folder);
    layout->addWidget(folder_box);
    auto* buttons = new QHBoxLayout;
    auto* save_button = new QPushButton(QStringLiteral("Save"), this);
    save_button->setObjectName(QStringLiteral("Button_save"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Button_close"));
    buttons->addStretch();
    buttons->addWidget(save_button);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // These connections are made after the initial values are set, so filling the widgets does not
    // mark the dialog changed. textEdited fires only on typing, not on setText, which is why the
    // browse handler sets changed_ itself.
    for (QLineEdit* edit :
         {Edit_left, Edit_right, Edit_top, Edit_bottom, Edit_width, Edit_height, Edit_pdf_folder})
        connect(edit, &QLineEdit::textEdited, this, [this]() { changed_ = true; });
    for (QCheckBox* box : {CheckBox_show_doctor_info, CheckBox_include_drug_number})
        connect(box, &QCheckBox::toggled, this, [this]() { changed_ = true; });
    connect(ComboBox_printer, &QComboBox::currentTextChanged, this, [this]() { changed_ = true; });
    connect(browse, &QPushButton::clicked, this, [this]() {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Enter folder to save the Prescription."),
            Edit_pdf_folder->text());
        // A cancelled folder dialog returns an empty string, which leaves the field and changed_
        // untouched.
        if (!chosen.isEmpty()) {
            Edit_pdf_folder->setText(chosen);
            changed_ = true;
        }
    });
    connect(save_button, &QPushButton::clicked, this, &TForm_rx_settings::save);
    // QDialog::close goes through closeEvent, so Close also asks about unsaved changes.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

bool TForm_rx_settings::save() {
    // The refusals are paired in the same order as values[0..5], which are later assigned to left,
    // right, top, bottom, width and height.
    const std::pair<QLineEdit*, const char*> numbers[] = {
        {Edit_left, "Invalid Left Margen."}, {Edit_right, "Invalid Right Margen."},
        {Edit_top, "Invalid Top Margen."},   {Edit_bottom, "Invalid Buttom Margen."},
        {Edit_width, "Invalid page Width."}, {Edit_height, "Invalid page Height."}};
    double values[6] = {};
    int index = 0;
    for (const auto& [edit, refusal] : numbers) {
        bool ok = false;
        values[index++] = edit->text().trimmed().toDouble(&ok);
        if (!ok) {
            show_warning(QLatin1String(refusal));
            edit->setFocus();
            // Nothing is written to cfg_ when any number fails, because all assignments come after
            // the loop.
            return false;
        }
    }
    cfg_.rx_page_margen_left = values[0];
    cfg_.rx_page_margen_right = values[1];
    cfg_.rx_page_margen_top = values[2];
    cfg_.rx_page_margen_bottom = values[3];
    cfg_.rx_page_width = values[4];
    cfg_.rx_page_height = values[5];
    cfg_.show_doctor_info_in_rx = CheckBox_show_doctor_info->isChecked();
    cfg_.rx_include_drug_number = CheckBox_include_drug_number->isChecked();
    // The printer name is saved as the combo's text, so choosing "Default" stores that word.
    cfg_.rx_printer_name = ComboBox_printer->currentText();
    cfg_.rx_save_as_pdf_folder = Edit_pdf_folder->text().trimmed();
    QString error;
    // On a failed write changed_ stays set, so closing still treats the settings as unsaved.
    if (!cfg_.save(error)) {
        show_error(error);
        return false;
    }
    changed_ = false;
    show_information(QStringLiteral("Prescription Settings saved."));
    return true;
}

void TForm_rx_settings::closeEvent(QCloseEvent* event) {
    // save is handed over as the callback. It returns false on an invalid number or a failed
    // write, and a false result from may_close_unsaved ignores the close event, keeping the dialog
    // shown.
    if (!may_close_unsaved(changed_, [this] { return save(); })) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace quillchart
