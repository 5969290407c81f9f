/*
 * Edits the width, colour and placement of a border. GetCommand writes them as an Add_border line
 * for ApplyChange to execute, and LoadCommand restores the controls from the same parameter
 * positions.
 */
#include "frontend/actions/uborder.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace frontend {

TfBorder::TfBorder(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Border"));
    cbApply = apply_box(*this);
    lbBorderPlace = make_label(this, "lbBorderPlace", QStringLiteral("Place"), 8, 8);
    cmbBorderPlace = make_list(this, "cmbBorderPlace", {QStringLiteral("Inside"), QStringLiteral("Outside")}, 0, 130,
                               8, 120, QStringLiteral("Place"));
    connect(cmbBorderPlace, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    lbBorderWidth = make_label(this, "lbBorderWidth", QStringLiteral("Border width"), 8, 42);
    edBorderWidth = make_spin(*this, "edBorderWidth", 0, 1000, 20, 130, 42, QStringLiteral("Border width"));
    lbBorderPixels = make_label(this, "lbBorderPixels", QStringLiteral("pixels"), 218, 42);
    lbBorderColor = make_label(this, "lbBorderColor", QStringLiteral("Border color"), 8, 76);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(130, 76);
    color->Edit1->setAccessibleName(QStringLiteral("Border color"));
    cbApply->move(8, 240);
    resize(400, 270);
}

std::string TfBorder::GetCommand()
{
    // Width is parameter 1, the colour takes 2 to 4 and the place is 5. The list index is raised
    // by one, so Inside is written as 1 and Outside as 2.
    str1 = action_line("Add_border", {edBorderWidth->cleanText().toStdString(), color->params(),
                                      std::to_string(cmbBorderPlace->currentIndex() + 1)});
    return str1;
}

bool TfBorder::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    // The checks run left to right: a refused width leaves the colour alone, but a refused colour
    // comes after the width has been loaded.
    if (c.count == -1 || !load_spin(edBorderWidth, c.params[1]) || !color->load(c, 2))
        return false;
    // Any place other than "1" selects Outside.
    cmbBorderPlace->setCurrentIndex(c.params[5] == "1" ? 0 : 1);
    return true;
}

} // namespace frontend
