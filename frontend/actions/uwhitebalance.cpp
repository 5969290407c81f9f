/*
 * Lets the user choose between automatic white detection and a given white colour, and turns the
 * choice into one of two actions: Auto_white without parameters or White_balance with those of the
 * colour field. LoadCommand picks the radio button by the action's name.
 */
#include "frontend/actions/ucolor_filter_dialogs.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

namespace frontend {

TfWhiteBalance::TfWhiteBalance(std::string _name) : TfToneForm(std::move(_name), QStringLiteral("White Balance"))
{
    Label1 = add_label("Label1", QStringLiteral("White color detection"), 16, 10);
    RadioButton1 = make_radio(this, "RadioButton1", QStringLiteral("Auto"), 24, 40);
    RadioButton2 = make_radio(this, "RadioButton2", QStringLiteral("Selected color"), 24, 72);
    RadioButton1->setChecked(true);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(170, 70);
    color->Edit1->setAccessibleName(QStringLiteral("Selected color"));
    SetEnable();
    // One connection is enough: the buttons exclude each other, so either switch toggles
    // RadioButton1. It is made after the first setChecked, hence the direct SetEnable call above.
    connect(RadioButton1, &QRadioButton::toggled, this, [this] {
        SetEnable();
        changed();
    });
}

void TfWhiteBalance::SetEnable() { color->set_enabled(RadioButton2->isChecked()); }

std::string TfWhiteBalance::GetCommand()
{
    str1 = RadioButton1->isChecked() ? std::string("Auto_white") : action_line("White_balance", {color->params()});
    return str1;
}

bool TfWhiteBalance::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    const std::string name = plat::lower_ascii(c.name);
    if (name == "auto_white") {
        RadioButton1->setChecked(true);
        return true;
    }
    if (name != "white_balance")
        return false;
    // Switched before the colour is read, so the choice stays changed even if color->load returns
    // false.
    RadioButton2->setChecked(true);
    return color->load(c, 1);
}

} // namespace frontend
