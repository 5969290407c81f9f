/*
 * Edits a colour swap as two colours and a tolerance, and writes them as one `Color_replace` line.
 * A colour is shown twice: in a colour field and in three boxes of 0 to 255 whose edits repaint
 * the field's swatch. The line is written from the fields and the slider, so a change in a box
 * counts only by way of its field. Loading fills the boxes, then the fields, then the slider.
 */
#include "frontend/actions/ucolor_filter_dialogs.h"

#include "frontend/main/declare_new.h"
#include "platform/ui/ui.h"

namespace frontend {

namespace {

QString percent(int v) { return QString::number(v) + QLatin1Char('%'); }

} // namespace

TfSelectiveColorChange::TfSelectiveColorChange(std::string _name)
    : TfToneForm(std::move(_name), QStringLiteral("Selective Color Change"))
{
    const char* const channel[3] = {"Red", "Green", "Blue"};
    // A colour row: its caption and field, then the three boxes that set its swatch.
    const auto colour_row = [&](int n, const QString& caption, QColor start, std::array<QSpinBox*, 3>& boxes, int y) {
        add_label(n == 1 ? "lbColor1" : "lbColor2", caption, 16, y, 140);
        auto* field = new TColorField(*this, QStringLiteral("Edit%1").arg(n), QStringLiteral("Color%1").arg(n), start);
        field->place(160, y);
        field->Edit1->setAccessibleName(caption);
        const int rgb[3] = {start.red(), start.green(), start.blue()};
        for (int i = 0; i < 3; ++i) {
            // The row stays within the narrowest tab: label, box, label, box ...
            const int x = 10 + i * 104;
            QLabel* l = add_label((std::string("lb") + channel[i] + std::to_string(n)).c_str(),
                                  QLatin1String(channel[i]), x, y + 32, 42);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            auto* box = new QSpinBox(this);
            box->setObjectName(QStringLiteral("edColorRep%1%2").arg(QLatin1String(channel[i])).arg(n));
            box->setRange(0, 255);
            box->setValue(rgb[i]);
            // For Blue, `x` is 10 + 2 * 104 = 218, so its box spans 264 to 318.
            box->setGeometry(x + 46, y + 32, 54, 24);
            l->setBuddy(box);
            box->setAccessibleName(caption + QLatin1Char(' ') + QLatin1String(channel[i]));
            boxes[i] = box;
        }
        // `boxes` refers to a member array of the form, so its address outlives this constructor.
        // The handler copies the pointer because the parameter itself is gone when a box changes.
        const std::array<QSpinBox*, 3>* row = &boxes;
        // Connected after the start values are set and the array is full: setup reports no change,
        // and the handler can read the three boxes.
        for (QSpinBox* box : boxes)
            connect(box, &QSpinBox::valueChanged, this, [this, field, row] {
                field->Color1->set_fill(QColor((*row)[0]->value(), (*row)[1]->value(), (*row)[2]->value()));
                changed();
            });
        return field;
    };
    color1 = colour_row(1, QStringLiteral("Original color"), QColor(255, 0, 0), edColorRep1, 10);
    color2 = colour_row(2, QStringLiteral("Replacement color"), QColor(0, 255, 0), edColorRep2, 80);
    // The second row's boxes end at 80 + 32 + 24 = 136, so the slider starts clear of them.
    next_top = 150;
    trbTol = add_slider("trbTol", QStringLiteral("Tolerance:"), "Label3", 0, 100, 10, percent);
    Label3 = rows.back().value;
    add_slider_ends(trbTol, QStringLiteral("0%"), QStringLiteral("100%"));
}

std::string TfSelectiveColorChange::GetCommand()
{
    str1 = action_line("Color_replace", {color1->params(), color2->params(), std::to_string(trbTol->value())});
    return str1;
}

bool TfSelectiveColorChange::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    // Parameters 1 to 3 are the original colour, 4 to 6 the replacement: i = 4 puts parameter 5
    // into the second Green box.
    for (int i = 0; i < 6; ++i)
        if (!load_spin(i < 3 ? edColorRep1[i] : edColorRep2[i - 3], c.params[i + 1]))
            return false;
    // A box set to the value it already has emits no signal, so the fields are loaded from the
    // line as well.
    color1->load(c, 1);
    color2->load(c, 4);
    int v = 0;
    if (!line_int(c.params[7], v))
        return false;
    trbTol->setValue(v);
    return true;
}

} // namespace frontend
