/*
 * Builds the crop form and turns it into a "Crop" action line and back. Two radio buttons choose
 * between four edge widths and a height with a width, and the number of parameters alone tells the
 * two forms apart in the line. Editing a box selects the button it belongs to, so the written line
 * follows the boxes last edited or the button last chosen.
 */
#include "frontend/actions/ucrop.h"

#include "frontend/main/declare_new.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace frontend {

TfCrop::TfCrop(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Crop"));
    cbApply = apply_box(*this);
    rbEdge = make_radio(this, "rbEdge", QStringLiteral("Crop from edge"), 8, 6);
    lbTop = make_label(this, "lbTop", QStringLiteral("Top"), 8, 34);
    edTop = make_spin(*this, "edTop", 0, 100000, 10, 70, 34, QStringLiteral("Top"));
    lbBottom = make_label(this, "lbBottom", QStringLiteral("Bottom"), 8, 64);
    edBottom = make_spin(*this, "edBottom", 0, 100000, 10, 70, 64, QStringLiteral("Bottom"));
    lbLeft = make_label(this, "lbLeft", QStringLiteral("Left"), 8, 94);
    edLeft = make_spin(*this, "edLeft", 0, 100000, 10, 70, 94, QStringLiteral("Left"));
    lbRight = make_label(this, "lbRight", QStringLiteral("Right"), 8, 124);
    edRight = make_spin(*this, "edRight", 0, 100000, 10, 70, 124, QStringLiteral("Right"));
    rbCenter = make_radio(this, "rbCenter", QStringLiteral("Crop from center"), 200, 6);
    lbHeight = make_label(this, "lbHeight", QStringLiteral("Height"), 200, 34);
    edHeight = make_spin(*this, "edHeight", 0, 100000, 100, 262, 34, QStringLiteral("Height"));
    lbWidth = make_label(this, "lbWidth", QStringLiteral("Width"), 200, 64);
    edWidth = make_spin(*this, "edWidth", 0, 100000, 100, 262, 64, QStringLiteral("Width"));
    for (QSpinBox* box : {edTop, edBottom, edLeft, edRight, edHeight, edWidth})
        box->setSuffix(QStringLiteral(" px"));
    // Checked before the toggled connection below exists, so building the form reports no change.
    rbEdge->setChecked(true);
    // Editing a box chooses its form; the box alone reports the change.
    for (QSpinBox* box : {edTop, edBottom, edLeft, edRight, edHeight, edWidth}) {
        QRadioButton* form = box == edHeight || box == edWidth ? rbCenter : rbEdge;
        // Choosing the centre unchecks the edge button, whose toggled signal would send a second
        // report for the same edit. The blocker holds that signal back while the buttons swap.
        connect(box, &QSpinBox::valueChanged, this, [this, form] {
            const QSignalBlocker quiet(rbEdge);
            form->setChecked(true);
        });
    }
    // Listening to one button is enough: the two exclude each other, so this one toggles at a
    // switch in either direction, and each switch reports once.
    connect(rbEdge, &QRadioButton::toggled, this, [this] { report_change(*this); });
    resize(360, 160);
}

std::string TfCrop::GetCommand()
{
    if (rbCenter->isChecked())
        return action_line("Crop", {std::to_string(edHeight->value()), std::to_string(edWidth->value())});
    return action_line("Crop", {std::to_string(edTop->value()), std::to_string(edBottom->value()),
                                std::to_string(edLeft->value()), std::to_string(edRight->value())});
}

bool TfCrop::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == 4) {
        const bool ok = load_spin(edTop, c.params[1]) && load_spin(edBottom, c.params[2]) &&
                        load_spin(edLeft, c.params[3]) && load_spin(edRight, c.params[4]);
        // The button is set explicitly because a spin box signals only a changed value: loading
        // the 10 it already shows would not select the form.
        if (ok)
            rbEdge->setChecked(true);
        return ok;
    }
    if (c.count == 2) {
        const bool ok = load_spin(edHeight, c.params[1]) && load_spin(edWidth, c.params[2]);
        if (ok)
            rbCenter->setChecked(true);
        return ok;
    }
    return false;
}

} // namespace frontend
