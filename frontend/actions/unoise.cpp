/*
 * Supplies the noise names to the shared kind form, which holds the choice and the slider, and
 * writes the resulting action line.
 */
#include "frontend/actions/ufilter_dialogs.h"


namespace frontend {

TfNoise::TfNoise(std::string _name)
    : TfKindForm(std::move(_name), QStringLiteral("Noise"), QStringLiteral("Noise type"), "lblbBlurRadius",
                 {QStringLiteral("Color"), QStringLiteral("Mono")})
{
}

std::string TfNoise::GetCommand()
{
    // Kind 1 is Mono, matching the constructor's list; any other kind gives Color.
    str1 = action_line(kind() == 1 ? "Mono_noise" : "Color_noise", {std::to_string(trbBlurRadius->value())});
    return str1;
}

bool TfNoise::LoadCommand(const std::string& _com) { return load_kind(_com, {"color_noise", "mono_noise"}); }

} // namespace frontend
