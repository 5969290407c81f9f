/*
 * Chooses which channels to separate, in one of two colour models, and writes `Separate_rgb` with
 * three flags or `Separate_cmyk` with four. The radio buttons decide which group is written, and
 * toggling a box selects the button of its own group. `selecting_` is shared by the two handlers
 * so that such a toggle is reported once. Loading picks the group from the line's name and
 * parameter count.
 */
#include "frontend/actions/ucolor_filter_dialogs.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QSignalBlocker>

namespace frontend {

TfSeparate::TfSeparate(std::string _name) : TfToneForm(std::move(_name), QStringLiteral("Separate"))
{
    Label1 = add_label("Label1", QStringLiteral("Separate channels"), 16, 10);
    RadioButton1 = make_radio(this, "RadioButton1", QStringLiteral("RGB"), 24, 40);
    RadioButton2 = make_radio(this, "RadioButton2", QStringLiteral("CMYK"), 170, 40);
    RadioButton1->setChecked(true);
    // The radio buttons must exist before the boxes, as a box's handler copies the pointer to its
    // button.
    const auto box = [this](const char* name, const QString& text, int x, int y, QRadioButton* mode) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QLatin1String(name));
        // Checked before the connection is made, so the start state neither selects a model nor
        // reports a change.
        b->setChecked(true);
        b->setGeometry(x, y, 110, 22);
        // A box chooses its model; the change is reported once, not again
        // by the "RGB" button.
        connect(b, &QCheckBox::toggled, this, [this, mode] {
            // `setChecked` runs the "RGB" handler before it returns, whether that button goes on
            // or off, so the flag needs to be up just around this call.
            selecting_ = true;
            mode->setChecked(true);
            selecting_ = false;
            changed();
        });
        return b;
    };
    cbRed = box("cbRed", QStringLiteral("Red"), 48, 68, RadioButton1);
    cbGreen = box("cbGreen", QStringLiteral("Green"), 48, 94, RadioButton1);
    cbBlue = box("cbBlue", QStringLiteral("Blue"), 48, 120, RadioButton1);
    cbCyan = box("cbCyan", QStringLiteral("Cyan"), 194, 68, RadioButton2);
    cbMagenta = box("cbMagenta", QStringLiteral("Magenta"), 194, 94, RadioButton2);
    cbYellow = box("cbYellow", QStringLiteral("Yellow"), 194, 120, RadioButton2);
    cbBlack = box("cbBlack", QStringLiteral("Black"), 194, 146, RadioButton2);
    // This button toggles when either model is chosen, since checking one of the pair clears the
    // other. One connection therefore covers both.
    connect(RadioButton1, &QRadioButton::toggled, this, [this] {
        if (!selecting_)
            changed();
    });
}

std::string TfSeparate::GetCommand()
{
    const auto flags = [](std::initializer_list<const QCheckBox*> boxes) {
        std::vector<std::string> out;
        for (const QCheckBox* b : boxes)
            out.push_back(b->isChecked() ? "1" : "0");
        return out;
    };
    // With "Green" cleared in the RGB group the flags are 1, 0, 1; the other group's boxes are
    // left out.
    str1 = RadioButton1->isChecked() ? action_line("Separate_rgb", flags({cbRed, cbGreen, cbBlue}))
                                     : action_line("Separate_cmyk", flags({cbCyan, cbMagenta, cbYellow, cbBlack}));
    return str1;
}

bool TfSeparate::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    const std::string name = plat::lower_ascii(c.name);
    std::vector<QCheckBox*> boxes;
    QRadioButton* mode = nullptr;
    if (name == "separate_rgb" && c.count == 3) {
        boxes = {cbRed, cbGreen, cbBlue};
        mode = RadioButton1;
    } else if (name == "separate_cmyk" && c.count == 4) {
        boxes = {cbCyan, cbMagenta, cbYellow, cbBlack};
        mode = RadioButton2;
    } else {
        return false;
    }
    mode->setChecked(true);
    // A flag other than exactly "1" clears its box.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(c.params[i + 1] == "1");
    return true;
}

} // namespace frontend
