/*
 * Edits an image path, a position with its unit, an opacity and an optional transparent colour
 * with tolerance, and writes them as a `Static_background` line. The tick box decides the line's
 * length: five parameters without the colour, nine with it. `SetEnable` keeps the colour controls
 * in step with that box and runs after setup, after a toggle and after a load. The path is escaped
 * on writing and unescaped on loading.
 */
#include "frontend/actions/ufilter_dialogs.h"

#include "frontend/main/declare_new.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/text.h"

#include <QPushButton>

namespace frontend {

namespace {

QString percent(int v) { return QString::number(v) + QLatin1Char('%'); }

// Written where the path box is blank, as stored chains have it.
constexpr const char* kNoPath = "nonmame.jpg";

} // namespace

TfStaticBackground::TfStaticBackground(std::string _name)
    : TfToneForm(std::move(_name), QStringLiteral("Static Background"))
{
    lbBImage = add_label("lbBImage", QStringLiteral("Background image"), 16, 4);
    edWatermark = new QLineEdit(this);
    edWatermark->setObjectName(QStringLiteral("edWatermark"));
    edWatermark->setGeometry(16, 26, 262, 24);
    edWatermark->setAccessibleName(lbBImage->text());
    lbBImage->setBuddy(edWatermark);
    btnWatermarkBrowse = new QPushButton(QStringLiteral("..."), this);
    btnWatermarkBrowse->setObjectName(QStringLiteral("btnWatermarkBrowse"));
    btnWatermarkBrowse->setGeometry(284, 26, 32, 24);
    btnWatermarkBrowse->setAccessibleName(QStringLiteral("Choose the background image"));
    btnWatermarkBrowse->setToolTip(btnWatermarkBrowse->accessibleName());

    Label2 = add_label("Label2", QStringLiteral("Overlay image position"), 16, 56);
    lbWatermarkX = add_label("lbWatermarkX", QStringLiteral("X ="), 16, 80, 30);
    edWatermarkX = make_spin(*this, "edWatermarkX", 0, 100000, 50, 44, 80, QStringLiteral("X"));
    edWatermarkX->resize(76, 24);
    lbWatermarkY = add_label("lbWatermarkY", QStringLiteral("Y ="), 126, 80, 30);
    edWatermarkY = make_spin(*this, "edWatermarkY", 0, 100000, 50, 154, 80, QStringLiteral("Y"));
    edWatermarkY->resize(76, 24);
    cmbPosition = make_list(this, "cmbPosition", {QStringLiteral("percents"), QStringLiteral("pixels")}, 0, 236, 80,
                            80, QStringLiteral("Position unit"));

    // The rows above are placed by hand, so the cursor is set below them. It then goes to 166
    // after the opacity and 198 after the colour row.
    next_top = 110;
    trbOpacity = add_slider("trbOpacity", QStringLiteral("Opacity"), "Label41", 0, 100, 100, percent);
    Label41 = rows.back().value;
    // `add_slider` names the caption after the slider; this row's caption goes by another name.
    slider_caption(trbOpacity)->setObjectName(QStringLiteral("lbOpacity11"));
    cbWatermark11 = new QCheckBox(QStringLiteral("Transparent color"), this);
    cbWatermark11->setObjectName(QStringLiteral("cbWatermark11"));
    cbWatermark11->setGeometry(16, next_top + 2, 150, 24);
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(170, next_top + 2);
    color->Edit1->setAccessibleName(QStringLiteral("Transparent color"));
    next_top += 32;
    TrackBar2 = add_slider("TrackBar2", QStringLiteral("Tolerance"), "Label1", 0, 100, 5, percent);
    Label1 = rows.back().value;
    lbTolerance11 = slider_caption(TrackBar2);
    lbTolerance11->setObjectName(QStringLiteral("lbTolerance11"));
    // Needs the tolerance row and the colour field to exist. The tick box starts clear, so they
    // start disabled.
    SetEnable();

    // Connected last, so filling the controls above reports no change through these handlers.
    connect(edWatermark, &QLineEdit::textChanged, this, [this] { changed(); });
    connect(btnWatermarkBrowse, &QPushButton::clicked, this, [this] {
        const QString file = choose_file(this, QString(), QString());
        // An empty result leaves the path in the box as it was.
        if (!file.isEmpty())
            edWatermark->setText(file);
    });
    connect(cmbPosition, &QComboBox::currentIndexChanged, this, [this] { changed(); });
    connect(cbWatermark11, &QCheckBox::toggled, this, [this] {
        SetEnable();
        changed();
    });
}

void TfStaticBackground::SetEnable()
{
    const bool on = cbWatermark11->isChecked();
    color->set_enabled(on);
    for (QWidget* w : {static_cast<QWidget*>(lbTolerance11), static_cast<QWidget*>(TrackBar2),
                       static_cast<QWidget*>(Label1)})
        w->setEnabled(on);
}

std::string TfStaticBackground::GetCommand()
{
    const std::string path = edWatermark->text().toStdString();
    std::vector<std::string> p{plat::trim(path).empty() ? std::string(kNoPath) : plat::escape_action_param(path),
                               edWatermarkX->text().toStdString(), edWatermarkY->text().toStdString(),
                               std::to_string(trbOpacity->value())};
    // Path, X, Y and opacity make four parameters; the colour adds three and the tolerance one,
    // and the unit is last: 4 + 3 + 1 + 1 = 9.
    if (cbWatermark11->isChecked()) {
        p.push_back(color->params());
        p.push_back(std::to_string(TrackBar2->value()));
    }
    // The unit is written as its list index: 0 for percents, 1 for pixels.
    p.push_back(std::to_string(cmbPosition->currentIndex()));
    str1 = action_line("Static_background", p);
    return str1;
}

bool TfStaticBackground::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1 || plat::lower_ascii(c.name) != "static_background")
        return false;
    // Wrapped in a lambda so that its early returns still pass through `SetEnable` below.
    const bool ok = [&] {
        // The controls are filled as the line is read, so a line refused further on leaves its
        // path, and perhaps its position, in the form.
        edWatermark->setText(QString::fromStdString(plat::unescape_action_param(c.params[1])));
        int v = 0;
        if (!load_spin(edWatermarkX, c.params[2]) || !load_spin(edWatermarkY, c.params[3]) ||
            !line_int(c.params[4], v))
            return false;
        trbOpacity->setValue(v);
        // The count tells the two forms of the line apart: colour in 5 to 7, tolerance in 8, unit
        // in 9.
        if (c.count == 9) {
            if (!color->load(c, 5) || !line_int(c.params[8], v))
                return false;
            TrackBar2->setValue(v);
            cbWatermark11->setChecked(true);
            return load_choice(cmbPosition, c.params[9]);
        }
        // The short form has its unit in parameter 5; other counts are refused.
        return c.count == 5 && load_choice(cmbPosition, c.params[5]);
    }();
    SetEnable();
    return ok;
}

} // namespace frontend
