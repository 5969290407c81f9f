#pragma once
/// The dialogs that work with chosen colours or colour channels: Photo
/// Filter, Selective Color Change, White Balance and Separate.
#include "frontend/actions/uaction_fields.h"
#include "frontend/actions/uslider_form.h"

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <array>

namespace frontend {

/// Registers the four dialogs with the action tabs.
void register_color_filter_dialogs();

class TfPhotoFilter : public TfToneForm {
public:
    explicit TfPhotoFilter(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;

    struct Preset {
        const char* text;
        QRgb colour;
    };
    /// The filter list's entries, in list order.
    static const std::array<Preset, 20> presets;
    /// The list entry of a colour, or -1 when no preset has it.
    static int preset_of(QColor c);

    QRadioButton *RadioButton1, *RadioButton2;
    QComboBox* ComboBox1;
    TColorField* color;
    QSlider* trbRed;
    QLabel* Label1;
    QCheckBox* CheckBox1;
    /// The list with "Filter:", the colour field with "Color:".
    void SetEnable() override;
};

class TfSelectiveColorChange : public TfToneForm {
public:
    explicit TfSelectiveColorChange(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;

    /// Original colour (`Edit1`, `Color1`) and replacement (`Edit2`, `Color2`).
    TColorField *color1, *color2;
    /// Red, green, blue of each colour.
    std::array<QSpinBox*, 3> edColorRep1{}, edColorRep2{};
    QSlider* trbTol;
    QLabel* Label3;
};

class TfWhiteBalance : public TfToneForm {
public:
    explicit TfWhiteBalance(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    void Init() override { SetEnable(); }
    void SetEnable() override;

    QLabel* Label1;
    QRadioButton *RadioButton1, *RadioButton2;
    TColorField* color;
};

class TfSeparate : public TfToneForm {
public:
    explicit TfSeparate(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;

    QLabel* Label1;
    QRadioButton *RadioButton1, *RadioButton2;
    QCheckBox *cbRed, *cbGreen, *cbBlue;
    QCheckBox *cbCyan, *cbMagenta, *cbYellow, *cbBlack;

private:
    bool selecting_ = false;
};

} // namespace frontend
