/*
 * Collects a background picture, a stretch flag, the colour to replace and a tolerance in percent.
 * GetCommand writes them as one Replace_background line, which ApplyChange executes, and
 * LoadCommand fills the controls from such a line. User edits reach report_change through the
 * control handlers, and the tolerance handler also refreshes the percentage label.
 */
#include "frontend/actions/ubackgroundchange.h"

#include "frontend/actions/udrawing_dialogs.h"
#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace frontend {

TfBackgroundChange::TfBackgroundChange(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Background Change"));
    cbApply = apply_box(*this);
    lbRepBackgImage = make_label(this, "lbRepBackgImage", QStringLiteral("Background image"), 8, 6);
    // The call returns the edit field and hands back its button through the last argument.
    edRepBackgImage = make_path_field(*this, "edRepBackgImage", 8, 30, 330, QStringLiteral("Background image"),
                                      "Button27", &Button27);
    cbRepBackgStretch = new QCheckBox(QStringLiteral("Stretch background image"), this);
    cbRepBackgStretch->setObjectName(QStringLiteral("cbRepBackgStretch"));
    cbRepBackgStretch->move(8, 62);
    cbRepBackgStretch->adjustSize();
    connect(cbRepBackgStretch, &QCheckBox::toggled, this, [this] { report_change(*this); });

    lbRepBackgColor = make_label(this, "lbRepBackgColor", QStringLiteral("Replace color"), 8, 96);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(130, 96);
    color->Edit1->setAccessibleName(QStringLiteral("Replace color"));

    lbRepBackgTolerance = make_label(this, "lbRepBackgTolerance", QStringLiteral("Tolerance:"), 8, 130);
    // The starting text repeats the slider's initial 10 because the slider gets that value before
    // its handler is connected; change both together.
    Label3 = make_label(this, "Label3", QStringLiteral("10%"), 100, 130);
    Label3->setMinimumWidth(40);
    trbTol = new QSlider(Qt::Horizontal, this);
    trbTol->setObjectName(QStringLiteral("trbTol"));
    trbTol->setProperty("StyleLookup", QStringLiteral("TrackBar1Style1"));
    trbTol->setRange(0, 100);
    trbTol->setValue(10);
    trbTol->setGeometry(40, 158, 260, 24);
    trbTol->setAccessibleName(QStringLiteral("Tolerance"));
    make_label(this, "lbTolMin", QStringLiteral("0%"), 8, 156);
    make_label(this, "lbTolMax", QStringLiteral("100%"), 306, 156);
    connect(trbTol, &QSlider::valueChanged, this, [this](int v) {
        Label3->setText(QString::number(v) + QLatin1Char('%'));
        report_change(*this);
    });
    cbApply->move(8, 240);
    resize(400, 272);
}

std::string TfBackgroundChange::GetCommand()
{
    // Parameter order is path, stretch flag (1 on, 2 off), colour in 3 to 5 and tolerance in 6;
    // LoadCommand relies on these positions.
    str1 = action_line("Replace_background", {param_text(edRepBackgImage), cbRepBackgStretch->isChecked() ? "1" : "2",
                                              color->params(), std::to_string(trbTol->value())});
    return str1;
}

bool TfBackgroundChange::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    set_param_text(edRepBackgImage, c.params[1]);
    cbRepBackgStretch->setChecked(c.params[2] == "1");
    int v = 0;
    // Path and stretch flag have already been set at this point, so a bad colour or tolerance
    // returns false with those two changed.
    if (!color->load(c, 3) || !line_int(c.params[6], v))
        return false;
    // The slider clamps the number to 0 to 100, and a changed value updates the label through the
    // handler.
    trbTol->setValue(v);
    return true;
}

} // namespace frontend
