#pragma once
/// The filter and clean-up dialogs: Anti-aliasing, Blur, Noise, JPEG
/// Artifacts Remove, Black and White Noise Remove, Static Background and
/// Sharpen.
#include "frontend/actions/uaction_fields.h"
#include "frontend/actions/uslider_form.h"

#include "platform/number_format.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace frontend {

/// Registers the seven dialogs with the action tabs.
void register_filter_dialogs();

class TfAntiAliasing : public TfToneForm {
public:
    explicit TfAntiAliasing(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    QLabel *Label1, *Label2;
    QSlider* TrackBar1;
};

/// The common ground of Blur, Noise and Sharpen: a caption over a column of
/// radio buttons that choose the action, and one intensity slider.
class TfKindForm : public TfToneForm {
public:
    TfKindForm(std::string _name, const QString& caption, const QString& group, const char* slider_caption_name,
               std::initializer_list<QString> kinds);
    QLabel* Label1;
    /// RadioButton1, RadioButton2, ... in order.
    std::vector<QRadioButton*> kinds;
    QLabel* slider_caption_label;
    QSlider* trbBlurRadius;
    QLabel* Label131;

protected:
    /// The selected button's index.
    int kind() const;
    /// Selects the button that the line's name belongs to (names in button
    /// order, lower case; "" where a button takes no such line) and sets the
    /// slider from P1; false for another name or an unreadable number.
    bool load_kind(const std::string& _com, std::initializer_list<const char*> names);
};

class TfBlur : public TfKindForm {
public:
    explicit TfBlur(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    /// The radius that "Blur" writes for a slider position: position × 5 ÷ 100
    /// with one decimal in the locale's separator.
    static std::string radius_text(int position, char separator = plat::decimal_separator());
};

class TfNoise : public TfKindForm {
public:
    explicit TfNoise(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
};

class TfSharp : public TfKindForm {
public:
    explicit TfSharp(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    void Init() override { SetEnable(); }
    /// The intensity row only where it counts: not with "Auto sharp".
    void SetEnable() override;
};

class TfJpeg : public TfToneForm {
public:
    explicit TfJpeg(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    QSlider *trbIntensity, *trbSharpen;
    QLabel *Label1, *Label2;
};

class TfBlackWhiteNoiseRemove : public TfToneForm {
public:
    explicit TfBlackWhiteNoiseRemove(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    QLabel *Label1, *Label2, *Label3;
    QSpinBox* Edit1;
    QRadioButton *RadioButton1, *RadioButton2;
};

class TfStaticBackground : public TfToneForm {
public:
    explicit TfStaticBackground(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    /// The colour box and "Tolerance" only with "Transparent color".
    void SetEnable() override;

    QLabel *lbBImage, *Label2, *lbWatermarkX, *lbWatermarkY;
    QLineEdit* edWatermark;
    QPushButton* btnWatermarkBrowse;
    QSpinBox *edWatermarkX, *edWatermarkY;
    QComboBox* cmbPosition;
    QSlider *trbOpacity, *TrackBar2;
    QLabel *Label41, *Label1, *lbTolerance11;
    QCheckBox* cbWatermark11;
    TColorField* color;
};

} // namespace frontend
