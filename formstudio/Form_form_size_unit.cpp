// The designer's form size window.
#include "formstudio/Form_form_size_unit.h"

#include "common/messages_unit.h"

#include <QFormLayout>
#include <QHBoxLayout>

namespace quillchart::formstudio {

bool parse_inches(const QString& text, double& inches) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The negated comparison also rejects NaN, which fails every comparison; exactly
    // max_form_inches is still accepted.
    if (!ok || !(value > 0.0) || value > max_form_inches)
        return false;
    inches = value;
    return true;
}

TForm_form_size::TForm_form_size(double w_inches, double h_inches, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Form_form_size"));
    setWindowTitle(QStringLiteral("Form Size (inch)"));
    // Starting sizes are shown with two decimals, so 8.5 appears as "8.50".
    Edit_width = new QLineEdit(QString::number(w_inches, 'f', 2), this);
    Edit_width->setObjectName(QStringLiteral("Edit_width"));
    Edit_height = new QLineEdit(QString::number(h_inches, 'f', 2), this);
    Edit_height->setObjectName(QStringLiteral("Edit_height"));
    Button_ok = new QPushButton(QStringLiteral("Ok"), this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_apply = new QPushButton(QStringLiteral("Apply"), this);
    Button_apply->setObjectName(QStringLiteral("Button_apply"));
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    // Ok stays the only auto-default button, so it is the one Enter can reach from the line edits.
    Button_apply->setAutoDefault(false);
    Button_cancel->setAutoDefault(false);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Width"), Edit_width);
    fields->addRow(QStringLiteral("Height"), Edit_height);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_ok);
    buttons->addWidget(Button_apply);
    buttons->addWidget(Button_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(Button_apply, &QPushButton::clicked, this, &TForm_form_size::apply);
    // Ok closes the dialog only after apply() succeeds; with an invalid value the dialog stays
    // open and the bad field has the focus.
    connect(Button_ok, &QPushButton::clicked, this, [this] {
        if (apply())
            accept();
    });
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Width is checked before height, so when both are wrong only "Invalid Width" is shown; apply_size
// is called with both values or not at all.
bool TForm_form_size::apply() {
    double w = 0.0;
    double h = 0.0;
    if (!parse_inches(Edit_width->text(), w)) {
        show_warning(QStringLiteral("Invalid Width"));
        Edit_width->setFocus();
        return false;
    }
    if (!parse_inches(Edit_height->text(), h)) {
        show_warning(QStringLiteral("Invalid Height"));
        Edit_height->setFocus();
        return false;
    }
    // An unset apply_size still counts as success, so Ok closes without changing anything.
    if (apply_size)
        apply_size(w, h);
    return true;
}

} // namespace quillchart::formstudio
