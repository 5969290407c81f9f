/*
 * Edits a row count and a column count, both 1 to 100, and writes them in that order as a `Split`
 * line. Loading takes exactly two parameters and does not look at the line's name.
 */
#include "frontend/actions/usplit.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

namespace frontend {

TfSplit::TfSplit(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Split"));
    cbApply = apply_box(*this);
    lbSplit = make_label(this, "lbSplit", QStringLiteral("Split image by"), 8, 6);
    lbRows = make_label(this, "lbRows", QStringLiteral("Rows"), 8, 36);
    Edit1 = make_spin(*this, "Edit1", 1, 100, 2, 90, 36, QStringLiteral("Rows"));
    lbColumns = make_label(this, "lbColumns", QStringLiteral("Columns"), 8, 66);
    Edit2 = make_spin(*this, "Edit2", 1, 100, 2, 90, 66, QStringLiteral("Columns"));
    resize(200, 100);
}

std::string TfSplit::GetCommand()
{
    return action_line("Split", {std::to_string(Edit1->value()), std::to_string(Edit2->value())});
}

bool TfSplit::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    // Tested before a box is touched, so a line with another count changes nothing.
    if (c.count != 2)
        return false;
    // Rows go first; if the column count is refused, the new row count stays.
    return load_spin(Edit1, c.params[1]) && load_spin(Edit2, c.params[2]);
}

} // namespace frontend
