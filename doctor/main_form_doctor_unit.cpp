#include "doctor/main_form_doctor_unit.h"

#include "common/version_unit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillchart {

Tmain_form_doctor::Tmain_form_doctor(TDataModule_doctor_side& data_module, QWidget* parent)
    : Tmain_form(QStringLiteral("main_form_doctor"), data_module,
                 QStringLiteral("Do you want to close Quillchart?"), parent) {
    setObjectName(QStringLiteral("main_form_doctor"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addStretch();
    Label_version = new QLabel(version_label(), central);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    Label_version->setAlignment(Qt::AlignRight);
    layout->addWidget(Label_version);
    setCentralWidget(central);
}

} // namespace quillchart
