/*
 * Builds a form with brightness and contrast sliders, each from -100 to 100 and starting at 0,
 * plus a reset button.
 */
#include "frontend/actions/utone_dialogs.h"

namespace frontend {

TfBC::TfBC(std::string _name) : TfSliderForm(std::move(_name), QStringLiteral("Brightness/Contrast"), "BC")
{
    trbBrightness = add_slider("trbBrightness", QStringLiteral("Brightness:"), "Label1", -100, 100, 0);
    trbContrast = add_slider("trbContrast", QStringLiteral("Contrast:"), "Label2", -100, 100, 0);
    btnReset = add_reset("btnReset");
}

} // namespace frontend
