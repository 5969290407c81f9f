/*
 * Lets the user choose what marks the border to crop, a corner pixel or a fixed colour, plus a
 * tolerance. GetCommand turns the controls into an Auto_crop line, which ApplyChange hands to
 * ExecuteCommand, and LoadCommand reads the same parameter order back into the controls.
 */
#include "frontend/actions/uautocrop.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace frontend {

TfAutoCrop::TfAutoCrop(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Auto Crop"));
    cbApply = apply_box(*this);
    lbDetect = make_label(this, "lbDetect", QStringLiteral("Detect cropping area using"), 8, 6);
    rbColorAt = make_radio(this, "rbColorAt", QStringLiteral("color of pixel at"), 8, 34);
    cbxColor = make_list(this, "cbxColor",
                         {QStringLiteral("Top-Left"), QStringLiteral("Top-Right"), QStringLiteral("Bottom-Left"),
                          QStringLiteral("Bottom-Right")},
                         0, 160, 32, 120, QStringLiteral("Corner"));
    rbThisColor = make_radio(this, "rbThisColor", QStringLiteral("this color"), 8, 66);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(160, 64);
    color->Edit1->setAccessibleName(QStringLiteral("This color"));
    lbTolerance = make_label(this, "lbTolerance", QStringLiteral("Color tolerance"), 8, 100);
    edColor = make_spin(*this, "edColor", 1, 100, 1, 160, 100, QStringLiteral("Color tolerance"));
    lbPercent = make_label(this, "lbPercent", QStringLiteral("%"), 246, 100);
    rbColorAt->setChecked(true);
    // The two radio buttons exclude each other, so listening to one of them gives a single report
    // per switch.
    connect(rbColorAt, &QRadioButton::toggled, this, [this] { report_change(*this); });
    connect(cbxColor, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    resize(320, 136);
}

std::string TfAutoCrop::GetCommand()
{
    // Parameter order is mode (1 corner, 2 fixed colour), corner index, colour in positions 3 to
    // 5, tolerance in 6. Corner and colour are both written whichever mode is chosen.
    return action_line("Auto_crop", {rbColorAt->isChecked() ? "1" : "2", std::to_string(cbxColor->currentIndex()),
                                     color->params(), std::to_string(edColor->value())});
}

bool TfAutoCrop::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    (c.params[1] == "1" ? rbColorAt : rbThisColor)->setChecked(true);
    // Loading stops at the first part that fails, and the parts before it keep their new values.
    return load_choice(cbxColor, c.params[2]) && color->load(c, 3) && load_spin(edColor, c.params[6]);
}

} // namespace frontend
