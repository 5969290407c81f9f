#pragma once
/// The Split dialog (`TfSplit`): cuts the page into rows and columns.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace frontend {

class TfSplit : public TActForm {
public:
    explicit TfSplit(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbSplit, *lbRows, *lbColumns;
    QSpinBox *Edit1, *Edit2;
    QCheckBox* cbApply;
};

} // namespace frontend
