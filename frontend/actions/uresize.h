#pragma once
/// The Resize dialog (`TfResize`): new width and height in pixels, inches,
/// centimetres or percents, a resolution, what to keep, and the resampling
/// quality; a simple view with two unit lists and "Maintain proportions".
#include "frontend/actions/uaction_fields.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace frontend {

class TfResize : public TActForm {
public:
    explicit TfResize(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }

    QLabel* lbTitle;
    QLabel *lbWidth, *lbHeight;
    QLineEdit *edResizeWidth, *edResizeHeight;
    QComboBox *cmbResizeWidth, *cmbResizeHeight;
    QLabel* lbResolution;
    QLineEdit* edRes;
    QComboBox* cmbRes;
    QLabel* lbUse;
    QComboBox* cmbResize;
    QCheckBox* cbResize;
    QLabel* Label1;
    QComboBox* cmbQuality;
    QComboBox *cbox1, *cbox2;
    QCheckBox* CheckBox1;
    TViewSwitch* view;
    QCheckBox* cbApply;

    /// Design positions of the advanced view's ten controls.
    float x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0, x9 = 0, x10 = 0;

private:
    void show_view(bool advanced);
    void size_unit_chosen(QComboBox* list);
    void simple_unit_chosen(QComboBox* list);
    std::array<QWidget*, 10> advanced_controls() const;
    bool loading_line_ = false; ///< a loaded resolution unit converts nothing
};

} // namespace frontend
