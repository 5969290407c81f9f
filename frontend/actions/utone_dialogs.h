/*
 * Gives the colour and tone dialogs their controls and the pair of calls that link them to action
 * lines: GetCommand produces a line and LoadCommand takes one back. The slider forms leave both to
 * TfSliderForm, except that TfHueSaturation loads lines itself. The other forms derive from
 * TfToneForm, directly or through TfBareAction, which returns a fixed line because it has no
 * settings.
 */
#pragma once
/// The dialogs that change the tones or colours of a page as a whole.
#include "frontend/actions/uslider_form.h"

#include "platform/number_format.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>

namespace frontend {

/// Registers the colour and tone dialogs with the action tabs.
void register_tone_dialogs();

class TfBC : public TfSliderForm {
public:
    explicit TfBC(std::string _name);
    QSlider *trbBrightness, *trbContrast;
    QPushButton* btnReset;
};

class TfColorBalance : public TfSliderForm {
public:
    explicit TfColorBalance(std::string _name);
    QSlider *trbRed, *trbGreen, *trbBlue;
    QPushButton* btnRGBReset;
};

class TfHueSaturation : public TfSliderForm {
public:
    explicit TfHueSaturation(std::string _name);
    bool LoadCommand(const std::string& _com) override;
    QSlider *trbHue, *trbSat;
    QPushButton* btnHLS;
};

class TfExposure : public TfSliderForm {
public:
    explicit TfExposure(std::string _name);
    QSlider* trbExposure;
    QPushButton* btnReset;
};

class TfAutoEnhance : public TfSliderForm {
public:
    explicit TfAutoEnhance(std::string _name);
    QSlider* trbIntensity;
    QPushButton* btnReset;
};

class TfGammaCorrection : public TfToneForm {
public:
    explicit TfGammaCorrection(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    /// The gamma of a slider position, in the locale's number format.
    static std::string gamma_text(int position, char separator = plat::decimal_separator());
    QSlider* trbGamma;
    QLabel* Label1;
    QPushButton* btnReset;
};

/// A dialog without parameters: a line of text and the bare action name.
class TfBareAction : public TfToneForm {
public:
    // The command has to be the complete action line, since GetCommand hands it out unchanged.
    TfBareAction(std::string _name, const QString& caption, std::string command, const QString& text);
    // Also stores the line in the inherited str1, so that member and the result agree after the
    // call.
    std::string GetCommand() override { return str1 = command; }
    // Accepts whatever it is given, as there is no control to fill; true therefore does not prove
    // that the line names this action.
    bool LoadCommand(const std::string&) override { return true; }
    QLabel* Label1;

private:
    // Neither GetCommand nor LoadCommand changes it, so the form yields the same line however
    // often it is asked.
    std::string command;
};

class TfInvert : public TfBareAction {
public:
    explicit TfInvert(std::string _name);
};

class TfAutoContrast : public TfBareAction {
public:
    explicit TfAutoContrast(std::string _name);
    // Replaces the unconditional true of TfBareAction, so this form decides for itself what it
    // accepts.
    bool LoadCommand(const std::string& _com) override;
};

class TfBlackWhite : public TfToneForm {
public:
    explicit TfBlackWhite(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    void SetEnable() override;
    QLabel *Label1, *Label2;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5, *RadioButton6;
    QSpinBox* Edit1;
};

class TfColorDepth : public TfToneForm {
public:
    explicit TfColorDepth(std::string _name);
    std::string GetCommand() override;
    bool LoadCommand(const std::string& _com) override;
    QRadioButton *rbColor8, *rbColorGray8, *rbColorGray24, *rbColorHigh16, *rbColorTrue24, *rbColorNegative;
    QComboBox* cmbColor8;
    QLabel *Label1, *Label2;

private:
    void count_typed(const QString& text);
    bool typing = false;
};

} // namespace frontend
