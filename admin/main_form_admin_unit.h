/*
 * Declares the administration data module, which only inherits its base module's constructors, and
 * the main window that exposes its version label and pages for tests to reach.
 */
#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"

class QLabel;

namespace quillchart {
class Tadmin_pages;
}

namespace quillchart {

class TDataModule_admin : public TDataModule1 {
public:
    using TDataModule1::TDataModule1;
};

class Tmain_form_admin : public Tmain_form {
    Q_OBJECT
public:
    explicit Tmain_form_admin(TDataModule_admin& data_module, QWidget* parent = nullptr);

    QLabel* Label_version = nullptr;
    Tadmin_pages* pages = nullptr;
};

} // namespace quillchart
