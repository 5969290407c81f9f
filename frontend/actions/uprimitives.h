#pragma once
/// The Primitives dialog (`TfPrimitives`): a point, line, rectangle or
/// ellipse drawn on the page in a pen colour, the last two optionally filled.
#include "frontend/actions/uaction_fields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace frontend {

class TfPrimitives : public TActForm {
public:
    explicit TfPrimitives(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel *lbPrimitiveType, *lbX, *lbY, *lbPixelsXY, *lbPointShape, *lbW, *lbH, *lbPixelsWH, *lbPenColor,
        *lbPenWidth, *lbPixelsPen;
    QComboBox *cmbType, *cmbPointShape;
    QSpinBox *seX, *seY, *seW, *seH, *sePenWidth;
    TColorField *color1, *color2;
    QCheckBox *chbAntialiasing, *chbFillColor;
    QCheckBox* cbApply;

private:
    /// Shows the rows the chosen type uses.
    void show_rows();
};

} // namespace frontend
