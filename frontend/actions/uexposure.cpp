/*
 * Sets up the exposure dialog: one slider from -100 to 100, resting at 0, and a reset button.
 */
#include "frontend/actions/utone_dialogs.h"

namespace frontend {

TfExposure::TfExposure(std::string _name) : TfSliderForm(std::move(_name), QStringLiteral("Exposure"), "Exposure")
{
    trbExposure = add_slider("trbExposure", QStringLiteral("Exposure:"), "Label1", -100, 100, 0);
    btnReset = add_reset("btnReset");
}

} // namespace frontend
