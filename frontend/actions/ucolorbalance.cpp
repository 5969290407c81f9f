/*
 * Builds a form of three sliders for red, green and blue, each from -100 to 100 and starting at 0,
 * with a reset button.
 */
#include "frontend/actions/utone_dialogs.h"

namespace frontend {

TfColorBalance::TfColorBalance(std::string _name)
    : TfSliderForm(std::move(_name), QStringLiteral("Color Balance"), "RGB")
{
    trbRed = add_slider("trbRed", QStringLiteral("Red:"), "Label1", -100, 100, 0);
    trbGreen = add_slider("trbGreen", QStringLiteral("Green:"), "Label2", -100, 100, 0);
    trbBlue = add_slider("trbBlue", QStringLiteral("Blue:"), "Label3", -100, 100, 0);
    btnRGBReset = add_reset("btnRGBReset");
}

} // namespace frontend
