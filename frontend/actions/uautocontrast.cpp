/*
 * Offers an action without settings: loading ignores the command text, reports a change and
 * succeeds.
 */
#include "frontend/actions/utone_dialogs.h"

namespace frontend {

TfAutoContrast::TfAutoContrast(std::string _name)
    : TfBareAction(std::move(_name), QStringLiteral("Auto Contrast"), "Auto_contrast",
                   QStringLiteral("The action applies the auto contrast filter"))
{
}

bool TfAutoContrast::LoadCommand(const std::string&)
{
    changed();
    return true;
}

} // namespace frontend
