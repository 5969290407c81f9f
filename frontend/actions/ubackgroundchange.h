#pragma once
/// The Background Change dialog (`TfBackgroundChange`): the pixels near one
/// colour give way to a picture, stretched or not.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace frontend {

class TfBackgroundChange : public TActForm {
public:
    explicit TfBackgroundChange(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbRepBackgImage, *lbRepBackgColor, *lbRepBackgTolerance, *Label3;
    QLineEdit* edRepBackgImage;
    QPushButton* Button27;
    QCheckBox* cbRepBackgStretch;
    TColorField* color;
    QSlider* trbTol;
    QCheckBox* cbApply;
};

} // namespace frontend
