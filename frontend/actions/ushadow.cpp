/*
 * Collects a blur width, a distance and two colours, and writes them in that order as one
 * `Add_shadow` line. Loading walks the same order back into the controls, so the parameter
 * positions in the two methods must change together.
 */
#include "frontend/actions/ushadow.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace frontend {

TfShadow::TfShadow(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Shadow"));
    cbApply = apply_box(*this);
    lbShadowWidth = make_label(this, "lbShadowWidth", QStringLiteral("Blur width"), 8, 8);
    edShadowWidth = make_spin(*this, "edShadowWidth", 0, 1000, 10, 140, 8, QStringLiteral("Blur width"));
    make_label(this, "lbShadowPixels1", QStringLiteral("pixels"), 228, 8);
    lbShadowDistance = make_label(this, "lbShadowDistance", QStringLiteral("Distance"), 8, 42);
    edShadowDistance = make_spin(*this, "edShadowDistance", 0, 1000, 20, 140, 42, QStringLiteral("Distance"));
    make_label(this, "lbShadowPixels2", QStringLiteral("pixels"), 228, 42);
    lbShadowColor = make_label(this, "lbShadowColor", QStringLiteral("Shadow color"), 8, 76);
    // The shadow starts as mid grey; the background field below is given no colour and starts with
    // the field's default.
    color1 = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"), QColor(128, 128, 128));
    color1->place(140, 76);
    color1->Edit1->setAccessibleName(QStringLiteral("Shadow color"));
    lbShadowBkColor = make_label(this, "lbShadowBkColor", QStringLiteral("Background color"), 8, 110);
    color2 = new TColorField(*this, QStringLiteral("Edit2"), QStringLiteral("Color2"));
    color2->place(140, 110);
    color2->Edit1->setAccessibleName(QStringLiteral("Background color"));
    cbApply->move(8, 240);
    resize(400, 270);
}

std::string TfShadow::GetCommand()
{
    // `cleanText` is the box's text without prefix, suffix or outer spaces, so the line carries
    // what is typed there.
    str1 = action_line("Add_shadow", {edShadowWidth->cleanText().toStdString(),
                                      edShadowDistance->cleanText().toStdString(), color1->params(), color2->params()});
    return str1;
}

bool TfShadow::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    // A colour takes three parameters: the shadow has 3 to 5 and the background starts at 6. The
    // chain stops at the first part that fails, and controls loaded before it keep their new
    // values.
    return c.count != -1 && load_spin(edShadowWidth, c.params[1]) && load_spin(edShadowDistance, c.params[2]) &&
           color1->load(c, 3) && color2->load(c, 6);
}

} // namespace frontend
