/*
 * Edits a square canvas by side, background colour and anchor, and writes them as one `Square`
 * line. The colour is enabled just for the larger side, yet it is written for both, so the
 * parameter positions stay fixed. The anchor lives in `anchor1`, not in the radio buttons, which
 * show it.
 */
#include "frontend/actions/usquare.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace frontend {

TfSquare::TfSquare(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Auto Square"));
    cbApply = apply_box(*this);
    lbSize = make_label(this, "lbSize", QStringLiteral("Square size"), 8, 6);
    // Radio buttons under one parent exclude each other, so the sides and the anchors need a group
    // each to be chosen independently.
    auto* sides = new QButtonGroup(this);
    RadioButton1 = make_radio(this, "RadioButton1", QStringLiteral("Use smaller image side"), 8, 32);
    RadioButton2 = make_radio(this, "RadioButton2", QStringLiteral("Use larger image side"), 8, 58);
    for (QRadioButton* b : {RadioButton1, RadioButton2}) {
        sides->addButton(b);
        // A switch toggles both buttons; ignoring the one going off leaves a single report.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (!on)
                return;
            enable_colour();
            report_change(*this);
        });
    }
    lbColor = make_label(this, "lbColor", QStringLiteral("Background color"), 8, 92);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(140, 92);
    color->Edit1->setAccessibleName(QStringLiteral("Background color"));

    lbAnchor = make_label(this, "lbAnchor", QStringLiteral("Anchor"), 290, 6);
    auto* places = new QButtonGroup(this);
    static const char* const names[5] = {"top", "left", "centre", "right", "bottom"};
    // Offsets of a cross with a step of 26: code 4 has (52, 26), so its button stands at 342, 58.
    const QPoint at[5] = {{26, 0}, {0, 26}, {26, 26}, {52, 26}, {26, 52}};
    for (int code = 1; code <= 5; ++code) {
        auto* b = new QRadioButton(this);
        b->setObjectName(QStringLiteral("rbsquare%1").arg(code));
        b->setAccessibleName(QStringLiteral("Anchor ") + QLatin1String(names[code - 1]));
        b->setToolTip(b->accessibleName());
        b->setGeometry(290 + at[code - 1].x(), 32 + at[code - 1].y(), 22, 22);
        places->addButton(b);
        rbsquare[code - 1] = b;
        // `clicked` is not emitted by `setChecked`, so showing an anchor in code leaves `anchor1`
        // alone.
        connect(b, &QRadioButton::clicked, this, [this, code] {
            anchor1 = code;
            report_change(*this);
        });
    }
    rbsquare[2]->setChecked(true);
    // Runs the toggle handler, which uses the colour label and field, so it must follow their
    // creation.
    RadioButton1->setChecked(true);
    enable_colour();
    resize(380, 130);
}

void TfSquare::enable_colour()
{
    const bool on = RadioButton2->isChecked();
    lbColor->setEnabled(on);
    color->set_enabled(on);
}

std::string TfSquare::GetCommand()
{
    return action_line("Square", {RadioButton1->isChecked() ? "1" : "2", color->params(), std::to_string(anchor1)});
}

bool TfSquare::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1 || plat::lower_ascii(c.name) != "square")
        return false;
    (c.params[1] == "1" ? RadioButton1 : RadioButton2)->setChecked(true);
    if (!color->load(c, 2))
        return false;
    // Centre is the fallback for a code outside 1 to 5. `anchor1` keeps the number from the line,
    // so a loaded 0 shows centre and is written back as 0.
    rbsquare[2]->setChecked(true);
    int v = 0;
    if (!line_int(c.params[5], v))
        return false;
    anchor1 = v;
    if (v >= 1 && v <= 5)
        rbsquare[v - 1]->setChecked(true);
    return true;
}

} // namespace frontend
