#pragma once
/// The Jpeg Resize dialog (`TfJpegResize`): shrinks the page until its JPEG
/// file at the given quality is below a size.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace frontend {

class TfJpegResize : public TActForm {
public:
    explicit TfJpegResize(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbSize, *lbKb, *lbQuality, *lbPercent;
    QSpinBox *edSize, *edQuality;
    QCheckBox* cbApply;
};

} // namespace frontend
