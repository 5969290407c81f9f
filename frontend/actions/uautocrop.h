#pragma once
/// The Auto Crop dialog (`TfAutoCrop`): cuts away the border whose colour is
/// that of a corner pixel or a chosen colour, within a tolerance.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace frontend {

class TfAutoCrop : public TActForm {
public:
    explicit TfAutoCrop(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbDetect, *lbTolerance, *lbPercent;
    QRadioButton *rbColorAt, *rbThisColor;
    QComboBox* cbxColor;
    TColorField* color;
    QSpinBox* edColor;
    QCheckBox* cbApply;
};

} // namespace frontend
