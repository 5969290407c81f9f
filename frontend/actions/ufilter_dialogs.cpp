/*
 * Registers the filter dialogs and implements the form that several of them share, a column of
 * radio buttons above one intensity slider. The index of a button is its meaning: kind() returns
 * it for writing a line, and load_kind finds it again from the position of the line's name in the
 * caller's list.
 */
#include "frontend/actions/ufilter_dialogs.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

namespace frontend {

void register_filter_dialogs()
{
    register_dialog_class<TfAntiAliasing>("TfAntiAliasing");
    register_dialog_class<TfBlur>("TfBlur");
    register_dialog_class<TfNoise>("TfNoise");
    register_dialog_class<TfJpeg>("TfJpeg");
    register_dialog_class<TfBlackWhiteNoiseRemove>("TfBlackWhiteNoiseRemove");
    register_dialog_class<TfStaticBackground>("TfStaticBackground");
    register_dialog_class<TfSharp>("TfSharp");
}

TfKindForm::TfKindForm(std::string _name, const QString& caption, const QString& group,
                       const char* slider_caption_name, std::initializer_list<QString> texts)
    : TfToneForm(std::move(_name), caption)
{
    Label1 = add_label("Label1", group, 16, 10);
    int y = 36;
    for (const QString& text : texts) {
        const std::string name = "RadioButton" + std::to_string(kinds.size() + 1);
        QRadioButton* b = make_radio(this, name.c_str(), text, 24, y);
        kinds.push_back(b);
        y += 26;
    }
    // At least one text is required here. The first button is checked before the connections are
    // made, so SetEnable does not run while the slider is still missing.
    kinds.front()->setChecked(true);
    // Each switch reports once: only the button that becomes selected.
    for (QRadioButton* b : kinds)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (!on)
                return;
            SetEnable();
            changed();
        });
    // Moves the next row below the column: three buttons leave y at 114, so the slider row starts
    // from 122.
    next_top = y + 8;
    trbBlurRadius = add_slider("trbBlurRadius", QStringLiteral("Intensity:"), "Label131", 1, 100, 20);
    Label131 = rows.back().value;
    slider_caption_label = slider_caption(trbBlurRadius);
    slider_caption_label->setObjectName(QLatin1String(slider_caption_name));
    add_slider_ends(trbBlurRadius, QStringLiteral("1"), QStringLiteral("100"));
}

int TfKindForm::kind() const
{
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i]->isChecked())
            return static_cast<int>(i);
    return 0;
}

bool TfKindForm::load_kind(const std::string& _com, std::initializer_list<const char*> names)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    const std::string name = plat::lower_ascii(c.name);
    std::size_t k = 0;
    for (const char* n : names) {
        // An empty entry matches no name but still advances k, which keeps the later names in step
        // with their buttons.
        if (*n && name == n)
            break;
        ++k;
    }
    // k reaches the list's size only when no name matched. The list must not be longer than the
    // column of buttons, since k indexes it next.
    if (k >= names.size())
        return false;
    kinds[k]->setChecked(true);
    int v = 0;
    if (!line_int(c.params[1], v))
        return false;
    trbBlurRadius->setValue(v);
    return true;
}

} // namespace frontend
