#pragma once
/// The Text Watermark dialog (`TfTextWatermark`): writes a text, or a piece
/// of the image's own information, onto the page in a chosen font, colour,
/// place, angle and opacity, on every page or on one.
#include "frontend/actions/uaction_fields.h"

#include <QFont>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace frontend {

class TfTextWatermark : public TActForm {
public:
    explicit TfTextWatermark(const std::string& id);

    std::string GetCommand() override;
    bool LoadCommand(const std::string& com) override;
    bool ApplyChange() override { return ExecuteCommand(GetCommand()); }
    /// Fills the family list and shows the Simple view.
    void Init() override;

    void advSimpleOnClick() { view->show_view(false); }
    void advSimpleOffClick() { view->show_view(true); }
    /// "©" at the caret of the text box.
    void Button1Click();
    /// "Font...": the chosen family, size and style become the text's.
    void btnTWatermarkFont1Click();

    /// The desktop's font dialog, started from and writing back to the
    /// font; true when confirmed.
    static std::function<bool(QFont& font, QWidget* owner)> FontDialog1;

    bool advSimpleOnDown = true;
    float lbTWatermarkTextTop = 0, edTWatermarkTop = 0, edTWatermarkWidth = 0, Button1Top = 0, Button1Left = 0,
          cbTWatermarkImgInfoTop = 0, cmbEXIFTop = 0, cmbPositionTop = 0, lbTWatermarkXTop = 0,
          lbTWatermarkYTop = 0, edTWatermarkXTop = 0, edTWatermarkYTop = 0;
    /// The size code: -1 Small, -2 Medium, -3 Large, otherwise points.
    int Label1FontSize = -2;

    QLabel *lbTWatermarkText, *Label2, *lbTWatermarkX, *lbTWatermarkY, *lbRotate, *lbDegrees;
    /// The hidden sample whose font and colour the line takes.
    QLabel* Label1;
    QLineEdit* edTWatermark;
    QPushButton *Button1, *btnTWatermarkFont1;
    QComboBox *FontComboBox1, *ComboBox2, *cmbEXIF, *cmbPosition, *cmbAngle;
    TColorField* color;
    QCheckBox *cbTWatermarkImgInfo, *cbPageNumber;
    QSpinBox *edTWatermarkX, *edTWatermarkY, *edPage;
    TPercentRow opacity_row;
    QSlider* trbOpacity;
    QLabel* Label178;
    TViewSwitch* view;
    QCheckBox* cbApply;

    /// The sample's colour (opaque).
    QColor sample_colour() const;

private:
    void show_view(bool advanced);
    void set_sample_colour(QColor c);
    void set_sample_family(const QString& family);
    /// The size box's text into the size code.
    void size_typed(const QString& text);
    void info_toggled();
};

} // namespace frontend
