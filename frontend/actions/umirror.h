#pragma once
/// The Mirror dialog (`TfMirror`): flips the page horizontally or vertically.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace frontend {

class TfMirror : public TActForm {
public:
    explicit TfMirror(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel* lbMirror;
    QRadioButton *rbHorizontal, *rbVertical;
    QCheckBox* cbApply;
};

} // namespace frontend
