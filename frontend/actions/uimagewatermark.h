#pragma once
/// The Image Watermark dialog (`TfImageWatermark`): lays a picture file over
/// the page at a place, size, angle and opacity, optionally with one of its
/// colours made transparent.
#include "frontend/actions/uaction_fields.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace frontend {

class TfImageWatermark : public TActForm {
public:
    explicit TfImageWatermark(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }
    void Init() override;

    void advSimpleOnClick() { view->show_view(false); }
    void advSimpleOffClick() { view->show_view(true); }
    void btnWatermarkBrowseClick();

    /// The desktop's open dialog for the picture; an empty text when cancelled.
    static std::function<QString(QWidget* owner)> OpenDialog1;

    bool advSimpleOnDown = true;
    float lbWatermarkImageTop = 0, lbWatermarkXTop = 0, lbWatermarkYTop = 0, edWatermarkTop = 0,
          btnWatermarkBrowseTop = 0, cmbPositionTop = 0, edWatermarkXTop = 0, edWatermarkYTop = 0;

    QLabel *lbWatermarkImage, *lbWatermarkX, *lbWatermarkY, *lbRotate, *lbDegrees;
    QLineEdit* edWatermark;
    QPushButton* btnWatermarkBrowse;
    QSpinBox *edWatermarkX, *edWatermarkY;
    QComboBox *cmbPosition, *cmbAngle;
    TPercentRow resize_row, opacity_row, tolerance_row;
    QSlider *TrackBar1, *trbOpacity, *TrackBar2;
    QLabel *Label2, *Label41, *Label1;
    QCheckBox* cbWatermark11;
    TColorField* color;
    TViewSwitch* view;
    QCheckBox* cbApply;

private:
    void show_view(bool advanced);
    /// Colour box and tolerance follow "Transparent color".
    void enable_key();
};

} // namespace frontend
