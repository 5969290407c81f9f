/*
 * Offers three ways to sharpen that share one slider. The chosen kind picks the command name, and
 * the slider counts for the two manual kinds, while `Auto_sharp` is written bare.
 */
#include "frontend/actions/ufilter_dialogs.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

namespace frontend {

TfSharp::TfSharp(std::string _name)
    : TfKindForm(std::move(_name), QStringLiteral("Sharpen"), QStringLiteral("Sharpen type"), "Label2",
                 {QStringLiteral("Auto sharp"), QStringLiteral("Sharpen"), QStringLiteral("Unsharp mask")})
{
    // A virtual call made in a base constructor would not reach this class, so the slider's start
    // state is set here.
    SetEnable();
}

void TfSharp::SetEnable()
{
    const bool manual = !kinds[0]->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(slider_caption_label), static_cast<QWidget*>(trbBlurRadius),
                       static_cast<QWidget*>(Label131)})
        w->setEnabled(manual);
}

std::string TfSharp::GetCommand()
{
    const std::string v = std::to_string(trbBlurRadius->value());
    switch (kind()) {
    case 1: str1 = action_line("Sharpen", {v}); break;
    case 2: str1 = action_line("Unsharp_mask", {v}); break;
    default: str1 = "Auto_sharp"; break;
    }
    return str1;
}

bool TfSharp::LoadCommand(const std::string& _com)
{
    // `Auto_sharp` has no number to load, so it is handled apart. The empty first name keeps the
    // others in step with `kind()`: 1 is sharpen, 2 is unsharp_mask.
    if (plat::lower_ascii(command_name(_com)) != "auto_sharp")
        return load_kind(_com, {"", "sharpen", "unsharp_mask"});
    kinds[0]->setChecked(true);
    trbBlurRadius->setValue(20);
    return true;
}

} // namespace frontend
