#pragma once
/// The Clone dialog (`TfClone`): the page repeated in rows and columns on a
/// paper of a given size and resolution.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace frontend {

class TfClone : public TActForm {
public:
    explicit TfClone(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbPaperSize, *lbCanvasWidth, *lbCanvasHeight, *lbResolution, *lbClone, *Label2, *Label3, *lbCanvasColor;
    QLineEdit *edCanvasWidth, *edCanvasHeight, *edRes;
    QComboBox *cmbResizeWidth, *cmbResizeHeight, *cmbRes;
    QSpinBox *Edit1, *Edit2;
    TColorField* color;
    QCheckBox* CheckBox1;
    QCheckBox* cbApply;

private:
    bool loading_line_ = false;
};

} // namespace frontend
