/*
 * Offers six exclusive conversion modes, one of which takes a threshold level. GetCommand writes
 * the mode as a number from 0 to 5, with the level added for mode 4, and LoadCommand uses the
 * number of parameters to tell the two forms apart. SetEnable ties the level field to the
 * thresholding button and runs after each change of mode.
 */
#include "frontend/actions/utone_dialogs.h"

#include "frontend/actions/uaction_fields.h"
#include "frontend/main/declare_new.h"

namespace frontend {

TfBlackWhite::TfBlackWhite(std::string _name) : TfToneForm(std::move(_name), QStringLiteral("Black and White"))
{
    Label1 = add_label("Label1", QStringLiteral("Convert to black and white"), 16, 12);
    const auto radio = [this](const char* name, const QString& text, int y) {
        auto* b = new QRadioButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(24, y, 300, 22);
        // Both the button going off and the one going on emit toggled; skipping the first leaves
        // one update and one report per switch.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (!on)
                return;
            SetEnable();
            changed();
        });
        return b;
    };
    RadioButton1 = radio("RadioButton1", QStringLiteral("Use dithering method"), 40);
    RadioButton2 = radio("RadioButton2", QStringLiteral("Use Floyd-Steinberg algorithm"), 66);
    RadioButton3 = radio("RadioButton3", QStringLiteral("Auto mode (without dithering)"), 92);
    RadioButton4 = radio("RadioButton4", QStringLiteral("Use Maximum-Entropy algorithm "), 118);
    RadioButton5 = radio("RadioButton5", QStringLiteral("Use thresholding algorithm"), 144);
    Label2 = add_label("Label2", QStringLiteral("Threshold level"), 48, 172, 130);
    Edit1 = new QSpinBox(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(0, 100);
    Edit1->setValue(100);
    Edit1->setGeometry(180, 170, 80, 26);
    Edit1->setAccessibleName(Label2->text());
    Label2->setBuddy(Edit1);
    RadioButton6 = radio("RadioButton6", QStringLiteral("Grayscale"), 204);
    // Checking the button runs SetEnable through its handler, so Edit1 and Label2 must exist
    // before this line.
    RadioButton6->setChecked(true);
    SetEnable();
    connect(Edit1, &QSpinBox::valueChanged, this, [this] { changed(); });
}

void TfBlackWhite::SetEnable()
{
    const bool threshold = RadioButton5->isChecked();
    Edit1->setEnabled(threshold);
    Label2->setEnabled(threshold);
}

std::string TfBlackWhite::GetCommand()
{
    const QRadioButton* const buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
    // Grayscale is mode 5 and stands when none of the first five buttons is checked.
    int mode = 5;
    for (int i = 0; i < 5; ++i)
        if (buttons[i]->isChecked())
            mode = i;
    // Thresholding at 40 gives Convert_to_black_white(4;40); Grayscale gives
    // Convert_to_black_white(5).
    if (mode == 4)
        str1 = "Convert_to_black_white(4;" + Edit1->text().toStdString() + ")";
    else
        str1 = "Convert_to_black_white(" + std::to_string(mode) + ")";
    return str1;
}

bool TfBlackWhite::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    // Two parameters mean thresholding, whatever the first one says. A level that is not an
    // integer leaves the field as it was.
    if (c.count == 2) {
        RadioButton5->setChecked(true);
        int level = 0;
        if (line_int(c.params[2], level))
            Edit1->setValue(level);
    } else {
        // Slot 4 is null because thresholding is handled by the two-parameter branch; a lone "4",
        // like any text other than one digit from 0 to 5, keeps the current selection.
        QRadioButton* const buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, nullptr,
                                         RadioButton6};
        const std::string& p = c.params[1];
        if (p.size() == 1 && p[0] >= '0' && p[0] <= '5' && buttons[p[0] - '0'])
            buttons[p[0] - '0']->setChecked(true);
    }
    SetEnable();
    return true;
}

} // namespace frontend
