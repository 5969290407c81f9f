/*
 * Edits one Photo_filter action: a colour taken from a fixed list of presets or from a free colour
 * field, an intensity and a luminosity switch. GetCommand turns the controls into a command line,
 * and LoadCommand sets them from one. The line stores the colour itself and not the preset's
 * number, so loading looks the preset up again by colour. The list box is filled from the presets
 * table in order, and its index serves directly as the table index in both directions.
 */
#include "frontend/actions/ucolor_filter_dialogs.h"

#include "frontend/main/declare_new.h"

namespace frontend {

// Colours are 0xRRGGBB without alpha, which preset_of relies on when it compares. Each needs a
// colour of its own: of two equal ones, loading would always select the first.
const std::array<TfPhotoFilter::Preset, 20> TfPhotoFilter::presets = {{
    {"Warming fiter (85)", 0xEC8A00},
    {"Warming fiter (LBA)", 0xFA9600},
    {"Warming fiter (81)", 0xEBB113},
    {"Cooling fiter (85)", 0x006DFF},
    {"Cooling fiter (LBA)", 0x005DFF},
    {"Cooling fiter (81)", 0x00B5FF},
    {"Red", 0xEA1A1A},
    {"Orange", 0xF38417},
    {"Yellow", 0xF9E31C},
    {"Green", 0x19C919},
    {"Cyan", 0x1DCBEA},
    {"Blue", 0x1D35EA},
    {"Violet", 0x9B1DEA},
    {"Magenta", 0xE318E3},
    {"Sepia", 0xAC7A33},
    {"Deep red", 0xFF0000},
    {"Deep blue", 0x0022CD},
    {"Deep emerald", 0x008C00},
    {"Deep yellow", 0xFFD500},
    {"Underwater", 0x00C1B1},
}};

int TfPhotoFilter::preset_of(QColor c)
{
    // rgb() gives an opaque value such as 0xFFEC8A00; the mask drops the alpha byte so that it can
    // equal the table's 0xEC8A00, which returns index 0.
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].colour == rgb)
            return static_cast<int>(i);
    return -1;
}

TfPhotoFilter::TfPhotoFilter(std::string _name) : TfToneForm(std::move(_name), QStringLiteral("Photo Filter"))
{
    RadioButton1 = make_radio(this, "RadioButton1", QStringLiteral("Filter:"), 16, 14);
    RadioButton2 = make_radio(this, "RadioButton2", QStringLiteral("Color:"), 16, 48);
    RadioButton1->setChecked(true);
    QStringList items;
    for (const Preset& p : presets)
        items << QString::fromLatin1(p.text);
    ComboBox1 = make_list(this, "ComboBox1", items, 0, 110, 12, 200, QStringLiteral("Filter"));
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->rewrite_on_leave = false;
    color->place(110, 46);
    color->Edit1->setAccessibleName(QStringLiteral("Color"));
    next_top = 84;
    trbRed = add_slider("trbRed", QStringLiteral("Intensity:"), "Label1", 1, 100, 25);
    Label1 = rows.back().value;
    add_slider_ends(trbRed, QStringLiteral("1"), QStringLiteral("100"));
    CheckBox1 = new QCheckBox(QStringLiteral("Preserve luminosity"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->setGeometry(16, next_top + 18, 250, 22);
    // Called by hand because the handlers are connected only below, so the setChecked calls above
    // start none of them.
    SetEnable();
    // One report per switch: the pair's second button follows the first.
    connect(RadioButton1, &QRadioButton::toggled, this, [this] {
        SetEnable();
        changed();
    });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { changed(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { changed(); });
}

void TfPhotoFilter::SetEnable()
{
    const bool filter = RadioButton1->isChecked();
    ComboBox1->setEnabled(filter);
    color->set_enabled(!filter);
}

std::string TfPhotoFilter::GetCommand()
{
    const bool filter = RadioButton1->isChecked();
    std::string rgb = color->params();
    // In filter mode the preset's colour replaces the one from the colour field: index 0 gives
    // 236;138;0. An index outside the table, such as -1 for no selection, gives black.
    if (filter) {
        const int i = ComboBox1->currentIndex();
        const QColor c = i >= 0 && i < static_cast<int>(presets.size()) ? QColor(presets[i].colour) : QColor(Qt::black);
        rgb = std::to_string(c.red()) + ';' + std::to_string(c.green()) + ';' + std::to_string(c.blue());
    }
    str1 = action_line("Photo_filter", {filter ? "1" : "0", rgb, std::to_string(trbRed->value()),
                                        CheckBox1->isChecked() ? "1" : "0"});
    return str1;
}

// Reads the parameters in GetCommand's order: mode at 1, colour at 2 to 4, intensity at 5,
// luminosity at 6. Controls are set as the values are read, so a false return can come after some
// have already changed.
bool TfPhotoFilter::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    int mode = 0;
    if (!line_int(c.params[1], mode))
        return false;
    (mode == 1 ? RadioButton1 : RadioButton2)->setChecked(true);
    if (!color->load(c, 2))
        return false;
    // A filter line names its preset only by the colour: select that preset,
    // or keep the colour as a colour of its own so the line stays the same filter.
    if (mode == 1) {
        const int preset = preset_of(color->colour());
        if (preset >= 0)
            ComboBox1->setCurrentIndex(preset);
        else
            RadioButton2->setChecked(true);
    }
    int v = 0;
    if (!line_int(c.params[5], v))
        return false;
    trbRed->setValue(v);
    if (!line_int(c.params[6], v))
        return false;
    CheckBox1->setChecked(v == 1);
    return true;
}

} // namespace frontend
