/*
 * Presents four exclusive rotation modes, a direction for the two turning modes, a background
 * colour and an optional antialiasing quality. GetCommand packs mode and direction into one
 * parameter at the end of the Auto_rotate line, and LoadCommand unpacks it again. The toggled
 * handlers keep the enabled state of the dependent controls in step with the choices, whether a
 * user or LoadCommand changes them.
 */
#include "frontend/actions/uautorotate.h"

#include "frontend/main/declare_new.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace frontend {

TfAutoRotate::TfAutoRotate(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Auto Rotate"));
    cbApply = apply_box(*this);
    rbDeskew = make_radio(this, "rbDeskew", QStringLiteral("Deskew (for images with text)"), 8, 6);
    rbRotateLandscape = make_radio(this, "rbRotateLandscape", QStringLiteral("Rotate landscape to portrait"), 8, 32);
    rbRotatePortrait = make_radio(this, "rbRotatePortrait", QStringLiteral("Rotate portrait to landscape"), 8, 58);
    rbRotateEXIF = make_radio(this, "rbRotateEXIF", QStringLiteral("Rotate using EXIF orientation information"), 8, 84);
    lbDirection = make_label(this, "lbDirection", QStringLiteral("Direction"), 8, 116);
    rbClockwise11 = make_radio(this, "rbClockwise11", QStringLiteral("Clockwise"), 140, 118);
    rbCounterClockwise11 = make_radio(this, "rbCounterClockwise11", QStringLiteral("Counter Clockwise"), 250, 118);
    lbColor = make_label(this, "lbColor", QStringLiteral("Background color"), 8, 150);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(140, 150);
    color->Edit1->setAccessibleName(QStringLiteral("Background color"));
    cbAntialias = new QCheckBox(QStringLiteral("Use antialiasing"), this);
    cbAntialias->setObjectName(QStringLiteral("cbAntialias"));
    cbAntialias->move(8, 186);
    cbAntialias->adjustSize();
    cbxAntialiasing = make_list(this, "cbxAntialiasing",
                                {QStringLiteral("Fast (low quality)"), QStringLiteral("Bilinear (high quality)"),
                                 QStringLiteral("Bicubic (maximum quality)")},
                                1, 160, 184, 210, QStringLiteral("Antialiasing quality"));
    // Matches the unticked box above; the handler that links the two runs on a toggle, so the
    // starting state has to be set by hand.
    cbxAntialiasing->setEnabled(false);

    // Radio buttons with the same parent exclude one another by default. Separate groups keep the
    // modes and the directions independent; without them, picking a direction would clear the
    // mode.
    auto* modes = new QButtonGroup(this);
    for (QRadioButton* b : {rbDeskew, rbRotateLandscape, rbRotatePortrait, rbRotateEXIF}) {
        modes->addButton(b);
        // Switching modes toggles two buttons, the old one off and the new one on. Reporting just
        // for the one turned on gives one report per switch.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            enable_direction();
            if (on)
                report_change(*this);
        });
    }
    auto* directions = new QButtonGroup(this);
    for (QRadioButton* b : {rbClockwise11, rbCounterClockwise11}) {
        directions->addButton(b);
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                report_change(*this);
        });
    }
    rbDeskew->setChecked(true);
    rbClockwise11->setChecked(true);
    enable_direction();
    connect(cbAntialias, &QCheckBox::toggled, this, [this](bool on) {
        cbxAntialiasing->setEnabled(on);
        report_change(*this);
    });
    connect(cbxAntialiasing, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    resize(400, 216);
}

// Direction has a meaning for the two turning modes alone, so its label and buttons are greyed out
// for deskew and EXIF.
void TfAutoRotate::enable_direction()
{
    const bool on = rbRotateLandscape->isChecked() || rbRotatePortrait->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lbDirection, rbClockwise11, rbCounterClockwise11})
        w->setEnabled(on);
}

std::string TfAutoRotate::GetCommand()
{
    // The two turning modes carry the direction as a second digit.
    const char direction = rbClockwise11->isChecked() ? '1' : '2';
    // Deskew is the fallback. Landscape with counter clockwise gives "22", portrait with clockwise
    // gives "31", and EXIF gives "4".
    std::string mode = "1";
    if (rbRotateLandscape->isChecked())
        mode = {'2', direction};
    else if (rbRotatePortrait->isChecked())
        mode = {'3', direction};
    else if (rbRotateEXIF->isChecked())
        mode = "4";
    // The colour fills parameters 1 to 3, the antialiasing flag is 4 (1 on, 2 off), the quality
    // index 5 and the mode 6. The index is written even while its list is disabled.
    return action_line("Auto_rotate", {color->params(), cbAntialias->isChecked() ? "1" : "2",
                                       std::to_string(cbxAntialiasing->currentIndex()), mode});
}

bool TfAutoRotate::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1 || !color->load(c, 1))
        return false;
    cbAntialias->setChecked(c.params[4] == "1");
    // A refused quality ends the load here, with colour and checkbox already changed but mode and
    // direction untouched.
    if (!load_choice(cbxAntialiasing, c.params[5]))
        return false;
    // Defaults come first, so a command with no sixth parameter, or with an unknown mode, ends up
    // as deskew and clockwise instead of keeping the previous choice.
    rbDeskew->setChecked(true);
    rbClockwise11->setChecked(true);
    if (c.count == 6) {
        const std::string& mode = c.params[6];
        if (mode == "1")
            rbDeskew->setChecked(true);
        else if (!mode.empty() && mode[0] == '2')
            rbRotateLandscape->setChecked(true);
        else if (!mode.empty() && mode[0] == '3')
            rbRotatePortrait->setChecked(true);
        else if (mode == "4")
            rbRotateEXIF->setChecked(true);
        // The second character is looked at just in two-character modes: "32" selects portrait and
        // then counter clockwise, while a bare "3" keeps the clockwise default.
        if (mode.size() == 2 && mode[1] == '1')
            rbClockwise11->setChecked(true);
        else if (mode.size() == 2 && mode[1] == '2')
            rbCounterClockwise11->setChecked(true);
    }
    enable_direction();
    return true;
}

} // namespace frontend
