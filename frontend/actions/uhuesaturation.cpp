/*
 * Sets up the hue and saturation sliders and loads them from either of two line forms, matching
 * the name without regard to case.
 */
#include "frontend/actions/utone_dialogs.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

namespace frontend {

TfHueSaturation::TfHueSaturation(std::string _name)
    : TfSliderForm(std::move(_name), QStringLiteral("Hue/Saturation"), "Hue_Sat")
{
    trbHue = add_slider("trbHue", QStringLiteral("Hue:"), "Label1", -180, 180, 0);
    trbSat = add_slider("trbSat", QStringLiteral("Saturation:"), "Label2", -100, 100, 0);
    btnHLS = add_reset("btnHLS");
}

bool TfHueSaturation::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    // The numbers in braces are parameter positions, in slider order: hue first, then saturation.
    // A line of another name leaves both sliders as they are.
    if (plat::iequals(c.name, "hue_sat"))
        load_sliders(c, {1, 2});
    else if (plat::iequals(c.name, "hls") && c.count == 3)
        load_sliders(c, {1, 3}); // the older form's lightness has no slider here
    return true;
}

} // namespace frontend
