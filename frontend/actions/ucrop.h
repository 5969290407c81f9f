#pragma once
/// The Crop dialog (`TfCrop`): cuts given widths off the four edges, or
/// keeps a given height and width around the centre.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace frontend {

class TfCrop : public TActForm {
public:
    explicit TfCrop(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QRadioButton *rbEdge, *rbCenter;
    QLabel *lbTop, *lbBottom, *lbLeft, *lbRight, *lbHeight, *lbWidth;
    QSpinBox *edTop, *edBottom, *edLeft, *edRight, *edHeight, *edWidth;
    QCheckBox* cbApply;
};

} // namespace frontend
