/*
 * Builds the upscale form and converts between its controls and an Upscale action with a factor
 * and a type number. GetCommand writes both parameters; LoadCommand also accepts the factor alone.
 * Both translate the type through kTypeOfIndex, because list positions and type numbers differ.
 */
#include "frontend/actions/uupscale.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

namespace frontend {

namespace {

// The list shows Auto, Clipart, Photo; the line numbers them 1, 3, 2.
constexpr int kTypeOfIndex[3] = {1, 3, 2};

} // namespace

TfUpscale::TfUpscale(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Upscale"));
    cbApply = apply_box(*this);
    lbUpscale = make_label(this, "lbUpscale", QStringLiteral("Upscale image"), 8, 6);
    RadioButton1 = make_radio(this, "RadioButton1", QStringLiteral("2x"), 8, 32);
    RadioButton2 = make_radio(this, "RadioButton2", QStringLiteral("4x"), 70, 32);
    for (QRadioButton* b : {RadioButton1, RadioButton2}) {
        // A switch toggles both buttons, one off and one on; reacting to the second alone gives
        // one report per change.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                report_change(*this);
        });
    }
    RadioButton1->setChecked(true);
    lbType = make_label(this, "lbType", QStringLiteral("Image type"), 8, 66);
    ComboBox1 = make_list(this, "ComboBox1",
                          {QStringLiteral("Auto detection"), QStringLiteral("Clipart"), QStringLiteral("Photo")}, 0, 100,
                          66, 150, QStringLiteral("Image type"));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    resize(270, 100);
}

std::string TfUpscale::GetCommand()
{
    const int index = ComboBox1->currentIndex();
    // 4x with Clipart gives the parameters 4 and 3, as index 1 maps to 3. Without a selection the
    // index is -1 and type 1 is written.
    return action_line("Upscale", {RadioButton2->isChecked() ? "4" : "2",
                                   std::to_string(index >= 0 && index < 3 ? kTypeOfIndex[index] : 1)});
}

bool TfUpscale::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    RadioButton1->setChecked(true);
    if (c.count != 1 && c.count != 2)
        return false;
    // Any factor other than "4" leaves the 2x set above.
    if (c.params[1] == "4")
        RadioButton2->setChecked(true);
    ComboBox1->setCurrentIndex(0);
    if (c.count == 2) {
        int type = 0;
        if (!line_int(c.params[2], type))
            return false;
        // Type 3 selects index 1. An unknown number such as 7 matches nothing and keeps index 0,
        // yet the line counts as loaded.
        for (int i = 0; i < 3; ++i)
            if (kTypeOfIndex[i] == type)
                ComboBox1->setCurrentIndex(i);
    }
    return true;
}

} // namespace frontend
