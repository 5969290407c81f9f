/*
 * Lays out slider forms from the top down and turns slider positions into a command line and back.
 * `next_top` is the layout cursor, moved on by `add_slider` and `add_reset`, and `rows` keeps the
 * sliders in the order they were added. `TfSliderForm` writes its parameters in that order, so a
 * derived form must add its sliders in the order the command expects. A moved slider updates its
 * value label and then reports through `changed`.
 */
#include "frontend/actions/uslider_form.h"

#include "frontend/actions/uaction_fields.h"
#include "frontend/main/declare_new.h"

namespace frontend {

// Relies on the buddy link that `add_slider` sets. Gives null when no label directly under the
// slider's parent has this buddy.
QLabel* slider_caption(QSlider* slider)
{
    for (QLabel* l : slider->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == slider)
            return l;
    return nullptr;
}

void add_slider_ends(QSlider* slider, const QString& low, const QString& high)
{
    const QRect at = slider->geometry();
    for (const bool right : {false, true}) {
        auto* l = new QLabel(right ? high : low, slider->parentWidget());
        l->setObjectName(slider->objectName() + (right ? QStringLiteral("Max") : QStringLiteral("Min")));
        l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        // `QRect::right()` is the last column inside, hence 59 and not 60: a slider at 16, 230
        // wide, has right() 245, and the label covers 186 to 245.
        l->setGeometry(right ? at.right() - 59 : at.left(), at.bottom() + 1, 60, 18);
    }
}

TfToneForm::TfToneForm(std::string _name, const QString& caption) : TActForm(std::move(_name))
{
    setWindowTitle(caption);
    resize(400, 270);
    cbApply = new QCheckBox(QStringLiteral("Apply action"), this);
    cbApply->setObjectName(QStringLiteral("cbApply"));
    cbApply->setChecked(true);
    cbApply->setGeometry(16, 240, 200, 22);
    // `clicked` comes from the user and not from `setChecked`, so ticking the box in code leaves
    // `Apply` as it is.
    connect(cbApply, &QCheckBox::clicked, this, [this](bool on) {
        Apply = on;
        SetEnable();
    });
}

QLabel* TfToneForm::add_label(const char* label_name, const QString& text, int x, int y, int w)
{
    auto* l = new QLabel(text, this);
    l->setObjectName(QLatin1String(label_name));
    l->setGeometry(x, y, w, 22);
    return l;
}

QSlider* TfToneForm::add_slider(const char* slider_name, const QString& caption, const char* label_name, int min,
                                int max, int def, QString (*format)(int))
{
    const int y = next_top;
    // Caption and value above the slider, so that a narrow tab shows the row whole.
    QLabel* cap = add_label((std::string("lb") + slider_name).c_str(), caption, 16, y, 150);
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(QLatin1String(slider_name));
    s->setProperty("StyleLookup", QStringLiteral("TrackBar1Style1"));
    // The range goes first because a slider clamps its value to the range in force.
    s->setRange(min, max);
    s->setSingleStep(1);
    s->setPageStep(1);
    s->setValue(def);
    s->setGeometry(16, y + 22, 230, 24);
    s->setAccessibleName(caption);
    cap->setBuddy(s);
    // Holds just a copy of the function pointer, so the connection below can keep it after this
    // call ends.
    const auto shown = [format](int v) { return format ? format(v) : QString::number(v); };
    QLabel* value = add_label(label_name, shown(def), 176, y, 70);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Forms read `rows.back()` right after this call to get the value label.
    rows.push_back({s, value, def});
    connect(s, &QSlider::valueChanged, this, [this, value, shown](int v) {
        value->setText(shown(v));
        changed();
    });
    // A row takes 22 for the caption, 24 for the slider and 10 of gap: from 16 the next starts at
    // 72.
    next_top += 56;
    return s;
}

QPushButton* TfToneForm::add_reset(const char* button_name)
{
    auto* b = new QPushButton(QStringLiteral("Reset"), this);
    b->setObjectName(QLatin1String(button_name));
    b->setGeometry(16, next_top + 4, 90, 28);
    next_top += 40;
    connect(b, &QPushButton::clicked, this, [this] {
        // A slider already at its default emits nothing; the others report their changes one by
        // one.
        for (const Row& r : rows)
            r.slider->setValue(r.def);
    });
    return b;
}

void TfToneForm::changed()
{
    // Set before the notice goes out, so code run by it already sees the flag.
    was_changed = true;
    params_changed();
}

TfSliderForm::TfSliderForm(std::string _name, const QString& caption, std::string _command)
    : TfToneForm(std::move(_name), caption), command(std::move(_command))
{
}

std::string TfSliderForm::GetCommand()
{
    std::string line = command + "(";
    // Two sliders at 10 and 5 give `Name(10;5)`.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i)
            line += ';';
        line += std::to_string(rows[i].slider->value());
    }
    str1 = line + ")";
    return str1;
}

void TfSliderForm::load_sliders(const Script_com& c, std::initializer_list<int> params)
{
    size_t row = 0;
    for (int p : params) {
        // A short line is no error: sliders without a parameter keep their positions.
        if (row >= rows.size() || p > c.count)
            return;
        int v = 0;
        if (!line_int(c.params[p], v))
            return;
        rows[row++].slider->setValue(v);
    }
}

bool TfSliderForm::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    switch (rows.size()) {
    case 1: load_sliders(c, {1}); break;
    case 2: load_sliders(c, {1, 2}); break;
    default: load_sliders(c, {1, 2, 3}); break;
    }
    return true;
}

} // namespace frontend
