/*
 * Builds a dialog that turns its fields into one command line and fills itself again from such a
 * line. GetCommand and LoadCommand are two halves of the same format, so a parameter moved in one
 * must move in the other. A toggled anchor button stores its index in anchor1, and the line is
 * written from that member rather than from the buttons. loading_line_ is raised while a line is
 * being read, so that filling the resolution unit is told apart from a choice by the user.
 */
#include "frontend/actions/ucanvassize.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace frontend {

namespace {

// The button number (1-9) of each anchor index, row by row from the top left.
constexpr int kButtonOfAnchor[9] = {1, 6, 2, 7, 3, 8, 4, 9, 5};
// Indexed by anchor, not by button number: entry 4 is "centre", whose button is RadioButton3.
const char* const kAnchorNames[9] = {"top left", "top", "top right", "left", "centre", "right",
                                     "bottom left", "bottom", "bottom right"};

} // namespace

TfCanvasSize::TfCanvasSize(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Canvas Size"));
    cbApply = apply_box(*this);
    const QStringList units{QStringLiteral("pixels"), QStringLiteral("inches"), QStringLiteral("cm")};
    lbTitle = make_label(this, "lbTitle", QStringLiteral("New size"), 8, 6);
    lbWidth = make_label(this, "lbWidth", QStringLiteral("Width"), 8, 38);
    edCanvasWidth = make_field(this, "edCanvasWidth", QStringLiteral("100"), 90, 38, QStringLiteral("Width"));
    cmbResizeWidth = make_list(this, "cmbResizeWidth", units, 0, 180, 38, 100, QStringLiteral("Width unit"));
    lbHeight = make_label(this, "lbHeight", QStringLiteral("Height"), 8, 68);
    edCanvasHeight = make_field(this, "edCanvasHeight", QStringLiteral("100"), 90, 68, QStringLiteral("Height"));
    cmbResizeHeight = make_list(this, "cmbResizeHeight", units, 0, 180, 68, 100, QStringLiteral("Height unit"));
    lbResolution = make_label(this, "lbResolution", QStringLiteral("Resolution"), 8, 98);
    edRes = make_field(this, "edRes", QStringLiteral("300"), 90, 98, QStringLiteral("Resolution"));
    cmbRes = make_list(this, "cmbRes", {QStringLiteral("pixels/inch"), QStringLiteral("pixels/cm")}, 0, 180, 98, 100,
                       QStringLiteral("Resolution unit"));
    lbAnchor = make_label(this, "lbAnchor", QStringLiteral("Anchor"), 310, 6);
    auto* grid = new QButtonGroup(this);
    for (int anchor = 0; anchor < 9; ++anchor) {
        // The grid position and the button number differ: anchor 1, top middle, is RadioButton6
        // and sits in slot 5 of the array.
        const int number = kButtonOfAnchor[anchor];
        auto* b = new QRadioButton(this);
        b->setObjectName(QStringLiteral("RadioButton%1").arg(number));
        b->setAccessibleName(QStringLiteral("Anchor ") + QLatin1String(kAnchorNames[anchor]));
        b->setToolTip(b->accessibleName());
        b->setGeometry(310 + (anchor % 3) * 26, 36 + (anchor / 3) * 26, 22, 22);
        grid->addButton(b, anchor);
        RadioButton[number - 1] = b;
        connect(b, &QRadioButton::toggled, this, [this, anchor](bool on) {
            if (!on)
                return;
            // Moving the choice toggles two buttons, one off and one on. Only the one going on
            // stores its index and reports, so a click counts as one change.
            anchor1 = anchor;
            report_change(*this);
        });
    }
    // This runs after the loop because anchor_button reads the array the loop fills.
    anchor_button(4)->setChecked(true);
    lbColor = make_label(this, "lbColor", QStringLiteral("Background color"), 8, 134);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->rewrite_on_leave = false;
    color->place(140, 134);
    color->Edit1->setAccessibleName(QStringLiteral("Background color"));

    link_size_units(*this, cmbResizeWidth, cmbResizeHeight);
    link_resolution_unit(*this, cmbRes, edRes, loading_line_);
    for (QLineEdit* e : {edCanvasWidth, edCanvasHeight, edRes})
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            // The text is filtered before the change is reported.
            filter_number_field(e);
            report_change(*this);
        });
    resize(420, 170);
}

QRadioButton* TfCanvasSize::anchor_button(int anchor) const
{
    // An index outside 0 to 8 falls back to 4. Anchor 4 gives button number 3, which is array slot
    // 2.
    return RadioButton[kButtonOfAnchor[anchor >= 0 && anchor < 9 ? anchor : 4] - 1];
}

std::string TfCanvasSize::GetCommand()
{
    // Height comes before width. List positions and the anchor are written counting from one, so
    // pixels is 1 and the centre anchor 4 becomes 5. The one size unit is taken from the width
    // list.
    return action_line("Canvas_size2",
                       {edCanvasHeight->text().toStdString(), edCanvasWidth->text().toStdString(),
                        edRes->text().toStdString(), std::to_string(cmbResizeWidth->currentIndex() + 1),
                        std::to_string(cmbRes->currentIndex() + 1), std::to_string(anchor1 + 1), color->params()});
}

// Accepts two forms, with the name in any letter case. Fields are filled as the parameters are
// read, so a false return can follow after some of them have already changed.
bool TfCanvasSize::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    const std::string name = plat::lower_ascii(c.name);
    if (name != "canvas_size" && name != "canvas_size2")
        return false;
    // The button shown and the anchor written stay one: a value outside the
    // grid shows and writes the centre.
    const auto set_anchor = [this](int written) {
        const int anchor = written >= 1 && written <= 9 ? written - 1 : 4;
        anchor_button(anchor)->setChecked(true);
        // setChecked emits nothing when the button is already on, so the index is stored here as
        // well.
        anchor1 = anchor;
    };
    loading_line_ = true;
    // The lambda gives the early returns a single way out, so loading_line_ is lowered again on
    // success and on failure.
    const bool ok = [&] {
        int v = 0;
        edCanvasHeight->setText(QString::fromStdString(c.params[1]));
        edCanvasWidth->setText(QString::fromStdString(c.params[2]));
        // This form has only height, width, anchor and colour. Its sizes are taken as pixels, the
        // resolution unit goes to pixels/inch and the resolution number stays as it was.
        if (name == "canvas_size") {
            if (!line_int(c.params[3], v))
                return false;
            set_anchor(v);
            if (!color->load(c, 4))
                return false;
            cmbResizeWidth->setCurrentIndex(0);
            cmbRes->setCurrentIndex(0);
            return true;
        }
        edRes->setText(QString::fromStdString(c.params[3]));
        if (!load_choice(cmbResizeWidth, c.params[4], 1) || !load_choice(cmbRes, c.params[5], 1) ||
            !line_int(c.params[6], v))
            return false;
        set_anchor(v);
        return color->load(c, 7);
    }();
    loading_line_ = false;
    return ok;
}

} // namespace frontend
