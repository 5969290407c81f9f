#pragma once
/// The Auto Rotate dialog (`TfAutoRotate`): straightens scanned text, turns
/// landscape pages to portrait or back, or follows the EXIF orientation.
#include "frontend/actions/uaction_fields.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace frontend {

class TfAutoRotate : public TActForm {
public:
    explicit TfAutoRotate(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbColor, *lbDirection;
    TColorField* color;
    QCheckBox* cbAntialias;
    QComboBox* cbxAntialiasing;
    QRadioButton *rbDeskew, *rbRotateLandscape, *rbRotatePortrait, *rbRotateEXIF;
    QRadioButton *rbClockwise11, *rbCounterClockwise11;
    QCheckBox* cbApply;

private:
    void enable_direction();
};

} // namespace frontend
