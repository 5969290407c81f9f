#pragma once
/// The Border dialog (`TfBorder`): a coloured frame inside or around the page.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace frontend {

class TfBorder : public TActForm {
public:
    explicit TfBorder(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbBorderPlace, *lbBorderWidth, *lbBorderPixels, *lbBorderColor;
    QComboBox* cmbBorderPlace;
    QSpinBox* edBorderWidth;
    TColorField* color;
    QCheckBox* cbApply;
};

} // namespace frontend
