#pragma once
/// The Image Replace dialog (`TfImageReplace`): where one picture appears
/// in the page, another takes its place.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace frontend {

class TfImageReplace : public TActForm {
public:
    explicit TfImageReplace(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbRepBackgImage, *lbRepBackgColor;
    QLineEdit *Edit1, *Edit2;
    QPushButton *Button27, *Button1;
    QCheckBox* cbApply;
};

} // namespace frontend
