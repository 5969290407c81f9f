/*
 * Builds action dialogs with nothing to set: the base keeps a ready command text and shows one
 * wrapped explanation, and the Invert dialog supplies both.
 */
#include "frontend/actions/utone_dialogs.h"

namespace frontend {

TfBareAction::TfBareAction(std::string _name, const QString& caption, std::string _command, const QString& text)
    : TfToneForm(std::move(_name), caption), command(std::move(_command))
{
    Label1 = add_label("Label1", text, 16, 16);
    Label1->setWordWrap(true);
}

TfInvert::TfInvert(std::string _name)
    : TfBareAction(std::move(_name), QStringLiteral("Invert"), "Invert",
                   QStringLiteral("The action inverts colors in an image"))
{
}

} // namespace frontend
