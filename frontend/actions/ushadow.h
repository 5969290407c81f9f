#pragma once
/// The Shadow dialog (`TfShadow`): a blurred shadow under the page, offset
/// on a background colour.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace frontend {

class TfShadow : public TActForm {
public:
    explicit TfShadow(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbShadowWidth, *lbShadowDistance, *lbShadowColor, *lbShadowBkColor;
    QSpinBox *edShadowWidth, *edShadowDistance;
    TColorField *color1, *color2;
    QCheckBox* cbApply;
};

} // namespace frontend
