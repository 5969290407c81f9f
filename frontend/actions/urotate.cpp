/*
 * Edits a rotate command made of an angle, a background colour and a direction. GetCommand writes
 * them in that order, and LoadCommand reads them back by position: the angle at 1, the colour at 2
 * to 4 and the direction at 5.
 */
#include "frontend/actions/urotate.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace frontend {

TfRotate::TfRotate(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Rotate"));
    cbApply = apply_box(*this);
    lbAngle = make_label(this, "lbAngle", QStringLiteral("Angle"), 8, 8);
    cmbAngle = make_angle_box(*this, 1, 140, 8);
    lbDegrees = make_label(this, "lbDegrees", QStringLiteral("degrees"), 226, 8);
    lbColor = make_label(this, "lbColor", QStringLiteral("Background color"), 8, 42);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(140, 42);
    color->Edit1->setAccessibleName(QStringLiteral("Background color"));
    lbDirection = make_label(this, "lbDirection", QStringLiteral("Direction"), 8, 76);
    rbClockwise = make_radio(this, "rbClockwise", QStringLiteral("Clockwise"), 140, 76);
    rbCntClockwise = make_radio(this, "rbCntClockwise", QStringLiteral("Counter clockwise"), 140, 102);
    // Set before the handlers are connected, so this first choice reports no change.
    rbClockwise->setChecked(true);
    for (QRadioButton* b : {rbClockwise, rbCntClockwise})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // A switch toggles both buttons, one off and one on; reacting only to the one turned
            // on gives a single report.
            if (on)
                report_change(*this);
        });
    resize(320, 132);
}

std::string TfRotate::GetCommand()
{
    // The direction is written as a sign: -1 for clockwise, 1 for counter clockwise.
    return action_line("Rotate", {cmbAngle->currentText().toStdString(), color->params(),
                                  rbClockwise->isChecked() ? "-1" : "1"});
}

bool TfRotate::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    cmbAngle->setEditText(QString::fromStdString(c.params[1]));
    if (!color->load(c, 2))
        return false;
    // A direction other than -1 or 1 leaves the buttons as they are, and the line still counts as
    // loaded.
    if (c.params[5] == "-1")
        rbClockwise->setChecked(true);
    else if (c.params[5] == "1")
        rbCntClockwise->setChecked(true);
    return true;
}

} // namespace frontend
