/*
 * Turns the two radio buttons into a Mirror action line and back, with "1" for vertical and "2"
 * for horizontal.
 */
#include "frontend/actions/umirror.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace frontend {

TfMirror::TfMirror(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Mirror"));
    cbApply = apply_box(*this);
    lbMirror = make_label(this, "lbMirror", QStringLiteral("Mirror"), 8, 6);
    rbHorizontal = make_radio(this, "rbHorizontal", QStringLiteral("Horizontal"), 8, 32);
    rbVertical = make_radio(this, "rbVertical", QStringLiteral("Vertical"), 8, 58);
    rbHorizontal->setChecked(true);
    // The buttons exclude each other, so watching one reports each switch once. Connected after
    // the default is set.
    connect(rbVertical, &QRadioButton::toggled, this, [this] { report_change(*this); });
    resize(200, 90);
}

std::string TfMirror::GetCommand() { return action_line("Mirror", {rbVertical->isChecked() ? "1" : "2"}); }

bool TfMirror::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    // An unparsed command leaves the choice untouched; any parameter but "1" selects Horizontal.
    if (c.count == -1)
        return false;
    (c.params[1] == "1" ? rbVertical : rbHorizontal)->setChecked(true);
    return true;
}

} // namespace frontend
