#pragma once
/// The Lens Correction dialog (`TfLens`): removes barrel or pincushion
/// distortion of the given strength.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace frontend {

class TfLens : public TActForm {
public:
    explicit TfLens(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbIntensity, *Label1, *lbMin, *lbZero, *lbMax;
    QSlider* trbIntensity;
    QPushButton* btnReset;
    QCheckBox* cbApply;
};

} // namespace frontend
