/*
 * Builds the administration tool's main window. The base main form gets the name and the question
 * it asks before closing. A central widget then stacks the administration pages above a
 * right-aligned version label from version_label().
 */
#include "admin/main_form_admin_unit.h"

#include "admin/admin_pages_unit.h"

#include "common/version_unit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillchart {

Tmain_form_admin::Tmain_form_admin(TDataModule_admin& data_module, QWidget* parent)
    : Tmain_form(QStringLiteral("main_form_admin"), data_module,
                 QStringLiteral("Do you want to close the application?"), parent) {
    setObjectName(QStringLiteral("main_form_admin"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // The pages get the same data module that was passed to the base form.
    pages = new Tadmin_pages(data_module, central);
    layout->addWidget(pages);
    Label_version = new QLabel(version_label(), central);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    Label_version->setAlignment(Qt::AlignRight);
    layout->addWidget(Label_version);
    setCentralWidget(central);
}

} // namespace quillchart
