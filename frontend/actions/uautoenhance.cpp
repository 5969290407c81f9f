/*
 * Builds a form with one intensity slider, 0 to 100 and starting at 50, plus a reset button.
 */
#include "frontend/actions/utone_dialogs.h"

namespace frontend {

TfAutoEnhance::TfAutoEnhance(std::string _name)
    : TfSliderForm(std::move(_name), QStringLiteral("Auto Enhance"), "Auto_enhance")
{
    trbIntensity = add_slider("trbIntensity", QStringLiteral("Intensity:"), "Label1", 0, 100, 50);
    btnReset = add_reset("btnReset");
}

} // namespace frontend
