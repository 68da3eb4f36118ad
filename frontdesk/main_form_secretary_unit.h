#pragma once

#include "common/datamodule_unit.h"
#include "common/main_form_unit.h"

class QLabel;

namespace quillchart {

class TDataModule_secretary_side : public TDataModule1 {
public:
    using TDataModule1::TDataModule1;
};

class Tmain_form_secretary : public Tmain_form {
    Q_OBJECT
public:
    explicit Tmain_form_secretary(TDataModule_secretary_side& data_module, QWidget* parent = nullptr);

    QLabel* Label_version = nullptr;
};

} // namespace quillchart
