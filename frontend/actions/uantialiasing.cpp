/*
 * Builds the one-slider form behind the Antialias command: the slider value becomes the single
 * parameter, and loading puts it back on the slider.
 */
#include "frontend/actions/ufilter_dialogs.h"

#include "frontend/main/declare_new.h"

namespace frontend {

TfAntiAliasing::TfAntiAliasing(std::string _name) : TfToneForm(std::move(_name), QStringLiteral("Anti-aliasing"))
{
    TrackBar1 = add_slider("TrackBar1", QStringLiteral("Intensity:"), "Label2", 1, 100, 20);
    // Takes the label from the row add_slider has just appended, so no other slider may be added
    // in between.
    Label2 = rows.back().value;
    Label1 = slider_caption(TrackBar1);
    Label1->setObjectName(QStringLiteral("Label1"));
    add_slider_ends(TrackBar1, QStringLiteral("1"), QStringLiteral("100"));
}

std::string TfAntiAliasing::GetCommand()
{
    str1 = action_line("Antialias", {std::to_string(TrackBar1->value())});
    return str1;
}

bool TfAntiAliasing::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    int v = 0;
    // Exactly one integer is accepted; anything else leaves the slider as it was.
    if (c.count != 1 || !line_int(c.params[1], v))
        return false;
    TrackBar1->setValue(v);
    return true;
}

} // namespace frontend
