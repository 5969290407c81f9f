/*
 * Builds a dialog with two sliders and converts between them and a `Jpeg_repair` line. Intensity
 * is written first and sharpening second, and loading expects the same order.
 */
#include "frontend/actions/ufilter_dialogs.h"

#include "frontend/main/declare_new.h"

namespace frontend {

TfJpeg::TfJpeg(std::string _name) : TfToneForm(std::move(_name), QStringLiteral("JPEG Artifacts Remove"))
{
    trbIntensity = add_slider("trbIntensity", QStringLiteral("Intensity:"), "Label1", 0, 100, 15);
    // add_slider puts its new row last in `rows`, so the value label must be fetched before the
    // next slider is added.
    Label1 = rows.back().value;
    slider_caption(trbIntensity)->setObjectName(QStringLiteral("lbBrightness"));
    add_slider_ends(trbIntensity, QStringLiteral("0"), QStringLiteral("100"));
    next_top += 14;
    trbSharpen = add_slider("trbSharpen", QStringLiteral("Sharpen level:"), "Label2", 0, 100, 10);
    Label2 = rows.back().value;
    slider_caption(trbSharpen)->setObjectName(QStringLiteral("lbContrast"));
    add_slider_ends(trbSharpen, QStringLiteral("0"), QStringLiteral("100"));
}

std::string TfJpeg::GetCommand()
{
    str1 = action_line("Jpeg_repair", {std::to_string(trbIntensity->value()), std::to_string(trbSharpen->value())});
    return str1;
}

bool TfJpeg::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    for (QSlider* s : {trbIntensity, trbSharpen}) {
        int v = 0;
        // Parameters count from 1. Intensity is already set if sharpening then turns out not to be
        // a number.
        if (!line_int(c.params[s == trbIntensity ? 1 : 2], v))
            return false;
        s->setValue(v);
    }
    return true;
}

} // namespace frontend
