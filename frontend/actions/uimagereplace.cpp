/*
 * Edits a pair of picture paths, the one to find and the one to put in its place, as an
 * "Image_replace" line. Both rows come from make_path_field, which also reports their changes, so
 * nothing is connected here. Paths are escaped on writing and unescaped on loading.
 */
#include "frontend/actions/uimagereplace.h"

#include "frontend/actions/udrawing_dialogs.h"
#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace frontend {

TfImageReplace::TfImageReplace(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Image Replace"));
    cbApply = apply_box(*this);
    lbRepBackgImage = make_label(this, "lbRepBackgImage", QStringLiteral("Image to find"), 8, 6);
    Edit1 = make_path_field(*this, "Edit1", 8, 30, 330, QStringLiteral("Image to find"), "Button27", &Button27);
    lbRepBackgColor = make_label(this, "lbRepBackgColor", QStringLiteral("Replace with"), 8, 66);
    Edit2 = make_path_field(*this, "Edit2", 8, 90, 330, QStringLiteral("Replace with"), "Button1", &Button1);
    cbApply->move(8, 240);
    resize(400, 272);
}

std::string TfImageReplace::GetCommand()
{
    str1 = action_line("Image_replace", {param_text(Edit1), param_text(Edit2)});
    return str1;
}

bool TfImageReplace::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    // The order matches GetCommand: the picture to find is first, its replacement second.
    set_param_text(Edit1, c.params[1]);
    set_param_text(Edit2, c.params[2]);
    return true;
}

} // namespace frontend
