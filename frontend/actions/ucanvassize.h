#pragma once
/// The Canvas Size dialog (`TfCanvasSize`): a new canvas size in pixels,
/// inches or centimetres, its resolution, where the page sits on it and the
/// colour of the new area.
#include "frontend/actions/uaction_fields.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace frontend {

class TfCanvasSize : public TActForm {
public:
    explicit TfCanvasSize(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    /// Anchor index 0 to 8, row by row from the top left (written plus one).
    int anchor1 = 4;

    QLabel *lbTitle, *lbWidth, *lbHeight, *lbResolution, *lbAnchor, *lbColor;
    QLineEdit *edCanvasWidth, *edCanvasHeight, *edRes;
    QComboBox *cmbResizeWidth, *cmbResizeHeight, *cmbRes;
    /// RadioButton1 .. RadioButton9 in their own order (see the cpp).
    std::array<QRadioButton*, 9> RadioButton{};
    TColorField* color;
    QCheckBox* cbApply;

    /// The grid's button for an anchor index, the centre one outside 0–8.
    QRadioButton* anchor_button(int anchor) const;

private:
    bool loading_line_ = false;
};

} // namespace frontend
