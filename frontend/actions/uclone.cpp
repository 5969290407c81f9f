/*
 * Builds a dialog for repeating the page in rows and columns, and converts between its fields and
 * a Clone line of eleven parameters. GetCommand writes the fields in a fixed order and LoadCommand
 * reads them back by position, so the two must be changed together. The edits, the check box and
 * the linked lists are wired in the constructor, while loading_line_ marks the time in which
 * LoadCommand sets the units.
 */
#include "frontend/actions/uclone.h"

#include "frontend/actions/udrawing_dialogs.h"
#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace frontend {

TfClone::TfClone(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Clone"));
    cbApply = apply_box(*this);
    const QStringList units{QStringLiteral("pixels"), QStringLiteral("inches"), QStringLiteral("cm")};
    lbPaperSize = make_label(this, "lbPaperSize", QStringLiteral("Paper size"), 8, 6);
    lbCanvasWidth = make_label(this, "lbCanvasWidth", QStringLiteral("Width"), 8, 32);
    edCanvasWidth = make_field(this, "edCanvasWidth", QStringLiteral("100"), 100, 32, QStringLiteral("Width"));
    cmbResizeWidth = make_list(this, "cmbResizeWidth", units, 0, 190, 32, 110, QStringLiteral("Width unit"));
    lbCanvasHeight = make_label(this, "lbCanvasHeight", QStringLiteral("Height"), 8, 62);
    edCanvasHeight = make_field(this, "edCanvasHeight", QStringLiteral("100"), 100, 62, QStringLiteral("Height"));
    cmbResizeHeight = make_list(this, "cmbResizeHeight", units, 0, 190, 62, 110, QStringLiteral("Height unit"));
    lbResolution = make_label(this, "lbResolution", QStringLiteral("Resolution"), 8, 92);
    edRes = make_field(this, "edRes", QStringLiteral("300"), 100, 92, QStringLiteral("Resolution"));
    cmbRes = make_list(this, "cmbRes", {QStringLiteral("pixels/inch"), QStringLiteral("pixels/cm")}, 0, 190, 92, 110,
                       QStringLiteral("Resolution unit"));
    lbClone = make_label(this, "lbClone", QStringLiteral("Clone image by"), 8, 128);
    Label2 = make_label(this, "Label2", QStringLiteral("Rows"), 8, 154);
    Edit1 = make_spin(*this, "Edit1", 1, 100, 2, 100, 154, QStringLiteral("Rows"));
    Label3 = make_label(this, "Label3", QStringLiteral("Columns"), 190, 154);
    Edit2 = make_spin(*this, "Edit2", 1, 100, 2, 270, 154, QStringLiteral("Columns"));
    lbCanvasColor = make_label(this, "lbCanvasColor", QStringLiteral("Background color"), 8, 190);
    color = new TColorField(*this, QStringLiteral("EditColor"), QStringLiteral("Color1"));
    color->rewrite_on_leave = false;
    color->place(140, 190);
    color->Edit1->setAccessibleName(QStringLiteral("Background color"));
    CheckBox1 = new QCheckBox(QStringLiteral("Scale to fit"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->move(8, 224);
    CheckBox1->adjustSize();
    // Connected after the box was ticked above, so setting the starting state reports no change.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { report_change(*this); });

    // The width and height share their unit; their numbers stay.
    link_size_units(*this, cmbResizeWidth, cmbResizeHeight);
    // The link gets loading_line_ as well, the flag LoadCommand raises around its choice of units.
    link_resolution_unit(*this, cmbRes, edRes, loading_line_);
    for (QLineEdit* e : {edCanvasWidth, edCanvasHeight, edRes})
        connect(e, &QLineEdit::textChanged, this, [this] { report_change(*this); });
    cbApply->move(8, 276);
    resize(400, 308);
}

std::string TfClone::GetCommand()
{
    // Height comes before width, and list positions count from one. The colour's text stands for
    // parameters 8 to 10, which makes the check box number 11. The finished line is also kept in
    // str1.
    str1 = action_line("Clone", {param_text(edCanvasHeight), param_text(edCanvasWidth), param_text(edRes),
                                 std::to_string(cmbResizeWidth->currentIndex() + 1),
                                 std::to_string(cmbRes->currentIndex() + 1), Edit1->cleanText().toStdString(),
                                 Edit2->cleanText().toStdString(), color->params(), CheckBox1->isChecked() ? "1" : "0"});
    return str1;
}

bool TfClone::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    // The count must be exactly 11, so a shorter or longer line is refused before a field is
    // touched.
    if (c.count != 11 || plat::lower_ascii(c.name) != "clone")
        return false;
    set_param_text(edCanvasHeight, c.params[1]);
    set_param_text(edCanvasWidth, c.params[2]);
    // The saved resolution belongs to the saved unit: choosing it converts nothing.
    loading_line_ = true;
    // The second list is not tried when the first choice fails. The result is kept in a variable
    // so that the flag is lowered before the return.
    const bool units = load_choice(cmbResizeWidth, c.params[4], 1) && load_choice(cmbRes, c.params[5], 1);
    loading_line_ = false;
    if (!units)
        return false;
    // The number is written after its unit has been chosen, so the saved resolution is what ends
    // up in the field.
    set_param_text(edRes, c.params[3]);
    // These stop at the first value that cannot be loaded; fields set before it keep their new
    // contents.
    if (!load_spin(Edit1, c.params[6]) || !load_spin(Edit2, c.params[7]) || !color->load(c, 8))
        return false;
    // Only "0" clears the box; another value, even an empty one, ticks it.
    CheckBox1->setChecked(c.params[11] != "0");
    return true;
}

} // namespace frontend
