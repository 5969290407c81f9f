/*
 * Edits three kinds of blur that share one radius slider. Split and Gaussian blur write the slider
 * position as it is, while plain blur converts it to a decimal radius and back.
 */
#include "frontend/actions/ufilter_dialogs.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <cmath>

namespace frontend {

TfBlur::TfBlur(std::string _name)
    : TfKindForm(std::move(_name), QStringLiteral("Blur"), QStringLiteral("Blur type"), "lblbBlurRadius",
                 {QStringLiteral("Blur"), QStringLiteral("Split blur"), QStringLiteral("Gaussian blur")})
{
}

std::string TfBlur::radius_text(int position, char separator)
{
    // Tenths counted in whole numbers, so that a half tenth rounds up alike everywhere.
    const int tenths = (position * 5 + 5) / 10;
    return std::to_string(tenths / 10) + separator + std::to_string(tenths % 10);
}

std::string TfBlur::GetCommand()
{
    const int v = trbBlurRadius->value();
    switch (kind()) {
    case 1: str1 = action_line("Split_blur", {std::to_string(v)}); break;
    case 2: str1 = action_line("Gaussian_blur", {std::to_string(v)}); break;
    default: str1 = action_line("Blur", {radius_text(v)}); break;
    }
    return str1;
}

bool TfBlur::LoadCommand(const std::string& _com)
{
    if (plat::lower_ascii(command_name(_com)) != "blur")
        return load_kind(_com, {"", "split_blur", "gaussian_blur"});
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    kinds[0]->setChecked(true);
    // Turns the radius back into steps of 0.05: "1.3" gives 26. Position 25 is also written as
    // "1.3", so a reload can move the slider one step while the text stays the same.
    trbBlurRadius->setValue(static_cast<int>(std::lround(text_to_float(c.params[1]) * 100.0 / 5.0)));
    return true;
}

} // namespace frontend
