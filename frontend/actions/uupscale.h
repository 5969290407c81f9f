#pragma once
/// The Upscale dialog (`TfUpscale`): enlarges the page two or four times
/// with the upscaler, its model chosen by the kind of image.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace frontend {

class TfUpscale : public TActForm {
public:
    explicit TfUpscale(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbUpscale, *lbType;
    QRadioButton *RadioButton1, *RadioButton2;
    QComboBox* ComboBox1;
    QCheckBox* cbApply;
};

} // namespace frontend
