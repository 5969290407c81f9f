#pragma once
/// The Rotate dialog (`TfRotate`): turns the page by an angle in either
/// direction, filling the uncovered corners with a colour.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace frontend {

class TfRotate : public TActForm {
public:
    explicit TfRotate(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbAngle, *lbDegrees, *lbColor, *lbDirection;
    QComboBox* cmbAngle;
    TColorField* color;
    QRadioButton *rbClockwise, *rbCntClockwise;
    QCheckBox* cbApply;
};

} // namespace frontend
