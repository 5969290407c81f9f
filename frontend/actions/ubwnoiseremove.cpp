/*
 * Edits the size of the pixel groups to remove and whether the noise is black or white. GetCommand
 * writes both as a remove_noise line, and LoadCommand accepts exactly those two parameters.
 */
#include "frontend/actions/ufilter_dialogs.h"

#include "frontend/main/declare_new.h"

namespace frontend {

TfBlackWhiteNoiseRemove::TfBlackWhiteNoiseRemove(std::string _name)
    : TfToneForm(std::move(_name), QStringLiteral("Black and White Noise Remove"))
{
    resize(400, 272);
    Label3 = add_label("Label3", QStringLiteral("Remove groups of"), 16, 14, 150);
    Edit1 = make_spin(*this, "Edit1", 1, 1000, 2, 170, 12, QStringLiteral("Remove groups of pixels"));
    Label1 = add_label("Label1", QStringLiteral("pixels"), 260, 14, 100);
    Label3->setBuddy(Edit1);
    Label2 = add_label("Label2", QStringLiteral("Color of noise pixels"), 16, 52);
    RadioButton1 = make_radio(this, "RadioButton1", QStringLiteral("Black"), 24, 80);
    RadioButton2 = make_radio(this, "RadioButton2", QStringLiteral("White"), 24, 106);
    // Set before the handler is connected, so the default choice is not reported as a change.
    RadioButton1->setChecked(true);
    // The pair switches together: one report per switch.
    connect(RadioButton1, &QRadioButton::toggled, this, [this] { changed(); });
}

std::string TfBlackWhiteNoiseRemove::GetCommand()
{
    // Colour 1 is black and 2 is white: groups of 5 white pixels give the parameters 5 and 2.
    str1 = action_line("remove_noise", {Edit1->text().toStdString(), RadioButton2->isChecked() ? "2" : "1"});
    return str1;
}

bool TfBlackWhiteNoiseRemove::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count != 2 || !load_spin(Edit1, c.params[1]))
        return false;
    // Any other colour value keeps the current button, and the load still succeeds with the new
    // size.
    if (c.params[2] == "1")
        RadioButton1->setChecked(true);
    else if (c.params[2] == "2")
        RadioButton2->setChecked(true);
    return true;
}

} // namespace frontend
