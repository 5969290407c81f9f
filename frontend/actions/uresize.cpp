/*
 * Edits a resize command through two views of the same settings. The advanced controls hold the
 * values that GetCommand writes along with the two sizes; the simple view's unit lists and
 * proportion box mirror them, and handlers carry a change in either direction. A line that loads
 * sets the advanced controls and then opens the advanced view. Switching views moves the unused
 * controls out to x = 3333 and hides them, so their design positions have to be recorded before
 * the first switch.
 */
#include "frontend/actions/uresize.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace frontend {

namespace {

constexpr int kOutside = 3333; // where the hidden view's controls wait

} // namespace

TfResize::TfResize(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Resize"));
    cbApply = apply_box(*this);

    const QStringList units{QStringLiteral("pixels"), QStringLiteral("inches"), QStringLiteral("cm"),
                            QStringLiteral("percents")};
    const QStringList simple_units{QStringLiteral("pixels"), QStringLiteral("percents")};
    lbTitle = make_label(this, "lbTitle", QStringLiteral("New size"), 8, 6);
    view = new TViewSwitch(*this, [this](bool advanced) { show_view(advanced); });
    view->place(250, 6);
    lbWidth = make_label(this, "lbWidth", QStringLiteral("Width"), 8, 38);
    edResizeWidth = make_field(this, "edResizeWidth", QStringLiteral("100"), 90, 38, QStringLiteral("Width"));
    cmbResizeWidth = make_list(this, "cmbResizeWidth", units, 3, 180, 38, 110, QStringLiteral("Width unit"));
    lbHeight = make_label(this, "lbHeight", QStringLiteral("Height"), 8, 68);
    edResizeHeight = make_field(this, "edResizeHeight", QStringLiteral("100"), 90, 68, QStringLiteral("Height"));
    cmbResizeHeight = make_list(this, "cmbResizeHeight", units, 3, 180, 68, 110, QStringLiteral("Height unit"));
    lbResolution = make_label(this, "lbResolution", QStringLiteral("Resolution"), 8, 98);
    edRes = make_field(this, "edRes", QStringLiteral("100"), 90, 98, QStringLiteral("Resolution"));
    cmbRes = make_list(this, "cmbRes", {QStringLiteral("pixels/inch"), QStringLiteral("pixels/cm")}, 0, 180, 98, 110,
                  QStringLiteral("Resolution unit"));
    lbUse = make_label(this, "lbUse", QStringLiteral("Use"), 8, 128);
    cmbResize = make_list(this, "cmbResize",
                     {QStringLiteral("height and width"), QStringLiteral("height (keep aspect)"),
                      QStringLiteral("width (keep aspect)"), QStringLiteral("height and width (keep aspect)")},
                     3, 90, 128, 230, QStringLiteral("Use"));
    cbResize = new QCheckBox(QStringLiteral("Do not resize if image is less"), this);
    cbResize->setObjectName(QStringLiteral("cbResize"));
    cbResize->move(8, 160);
    cbResize->adjustSize();
    Label1 = make_label(this, "Label1", QStringLiteral("Resampling quality"), 8, 188);
    cmbQuality = make_list(this, "cmbQuality", {QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")},
                      1, 150, 188, 110, QStringLiteral("Resampling quality"));
    cbox1 = make_list(this, "cbox1", simple_units, 1, 0, 38, 110, QStringLiteral("Width unit"));
    cbox2 = make_list(this, "cbox2", simple_units, 1, 0, 68, 110, QStringLiteral("Height unit"));
    CheckBox1 = new QCheckBox(QStringLiteral("Maintain proportions"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->adjustSize();
    CheckBox1->move(0, 100);

    // Records each advanced control's x while it still stands at its design position: x8, for
    // example, becomes 8 from cbResize. After the switch to the simple view below it would read
    // 3333. The order of xs and of advanced_controls must agree, as show_view pairs them by index
    // too.
    const auto controls = advanced_controls();
    float* xs[] = {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10};
    for (size_t i = 0; i < controls.size(); ++i)
        *xs[i] = static_cast<float>(controls[i]->x());

    for (QComboBox* c : {cbox1, cbox2})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { simple_unit_chosen(c); });
    for (QComboBox* c : {cmbResizeWidth, cmbResizeHeight})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { size_unit_chosen(c); });
    // Checked stands for index 3, both sides with the aspect kept, and unchecked for index 0. A
    // plain setCurrentIndex would also run the list's own handler below.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        select_quietly(cmbResize, on ? 3 : 0);
        report_change(*this);
    });
    connect(cmbResize, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Without the blocker, going from index 3 to 1 would uncheck the box, whose handler would
        // then set the list to 0 and lose the user's choice.
        const QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(index == 3);
        report_change(*this);
    });
    link_resolution_unit(*this, cmbRes, edRes, loading_line_);
    for (QLineEdit* e : {edResizeWidth, edResizeHeight, edRes})
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            filter_number_field(e);
            report_change(*this);
        });
    connect(edRes, &QLineEdit::editingFinished, this, [this] {
        // Checked when editing ends and not at each key, so a number may be incomplete while it is
        // typed. "72", "72.5" and "72,5" stay; an empty text or "72." becomes 300.
        static const QRegularExpression number(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
        if (!number.match(edRes->text()).hasMatch())
            edRes->setText(QStringLiteral("300"));
    });
    connect(cmbQuality, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    connect(cbResize, &QCheckBox::toggled, this, [this] { report_change(*this); });

    view->show_view(false);
    resize(460, 220);
}

std::array<QWidget*, 10> TfResize::advanced_controls() const
{
    return {cmbResizeWidth, cmbResizeHeight, lbResolution, edRes, cmbRes, lbUse, cmbResize, cbResize, Label1, cmbQuality};
}

void TfResize::show_view(bool advanced)
{
    const auto controls = advanced_controls();
    const float xs[] = {x1, x2, x3, x4, x5, x6, x7, x8, x9, x10};
    for (size_t i = 0; i < controls.size(); ++i) {
        controls[i]->move(advanced ? static_cast<int>(xs[i]) : kOutside, controls[i]->y());
        controls[i]->setVisible(advanced);
    }
    // The proportion box takes its place from lbResolution (x3), one unit further left, since that
    // row is free in the simple view.
    const std::pair<QWidget*, float> simple[] = {{cbox1, x1}, {cbox2, x2}, {CheckBox1, x3 - 1}};
    for (const auto& [w, x] : simple) {
        w->move(advanced ? kOutside : static_cast<int>(x), w->y());
        w->setVisible(!advanced);
    }
    update();
}

void TfResize::simple_unit_chosen(QComboBox* chosen)
{
    const int index = chosen->currentIndex();
    // Both simple lists share one unit, and the advanced lists follow: index 1 becomes their index
    // 3, percents, and index 0 stays pixels. GetCommand reads the advanced list, so without this
    // the choice would not reach the line.
    select_quietly(chosen == cbox1 ? cbox2 : cbox1, index);
    const int unit = index == 1 ? 3 : 0; // percents or pixels
    select_quietly(cmbResizeWidth, unit);
    select_quietly(cmbResizeHeight, unit);
    report_change(*this);
}

void TfResize::size_unit_chosen(QComboBox* chosen)
{
    const int index = chosen->currentIndex();
    select_quietly(chosen == cmbResizeWidth ? cmbResizeHeight : cmbResizeWidth, index);
    // The simple lists have only pixels and percents, so a unit other than pixels puts them at
    // index 1. With cm chosen, index 2, the line still gets 2 + 1 = 3 from cmbResizeWidth.
    select_quietly(cbox1, index == 0 ? 0 : 1);
    select_quietly(cbox2, index == 0 ? 0 : 1);
    report_change(*this);
}

std::string TfResize::GetCommand()
{
    // Height comes before width. One unit serves both, since the two unit lists are kept equal.
    // Unit, resolution unit and use count from 1, the quality from 0, and the checkbox is 1 or 2:
    // the starting values give 100, 100, 100, 4, 1, 4, 2, 1.
    return action_line("Resize2", {edResizeHeight->text().toStdString(), edResizeWidth->text().toStdString(),
                                   edRes->text().toStdString(), std::to_string(cmbResizeWidth->currentIndex() + 1),
                                   std::to_string(cmbRes->currentIndex() + 1),
                                   std::to_string(cmbResize->currentIndex() + 1), cbResize->isChecked() ? "1" : "2",
                                   std::to_string(cmbQuality->currentIndex())});
}

bool TfResize::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    const std::string name = plat::lower_ascii(c.name);
    // Two forms are read. The shorter one, resize, carries no units and is taken as pixels: its
    // use is at 4, the checkbox at 5 and, when it has 6 parameters, the quality at 6.
    if (name != "resize" && name != "resize2")
        return false;
    loading_line_ = true;
    // The lambda brings each early return to one place, so loading_line_ is reset whether the line
    // loads or not.
    const bool ok = [&] {
        edResizeHeight->setText(QString::fromStdString(c.params[1]));
        edResizeWidth->setText(QString::fromStdString(c.params[2]));
        if (name == "resize") {
            if (!load_choice(cmbResize, c.params[4], 1))
                return false;
            cbResize->setChecked(c.params[5] == "1");
            if (c.count == 6 && !load_choice(cmbQuality, c.params[6]))
                return false;
            // A change of index runs size_unit_chosen, which brings the height unit and the simple
            // lists to pixels as well.
            cmbResizeWidth->setCurrentIndex(0);
            cmbRes->setCurrentIndex(0);
            return true;
        }
        edRes->setText(QString::fromStdString(c.params[3]));
        if (!load_choice(cmbResizeWidth, c.params[4], 1) || !load_choice(cmbRes, c.params[5], 1) ||
            !load_choice(cmbResize, c.params[6], 1))
            return false;
        cbResize->setChecked(c.params[7] == "1");
        return load_choice(cmbQuality, c.params[8]);
    }();
    loading_line_ = false;
    // A loaded line can hold units and choices that the simple view cannot show.
    if (ok)
        view->show_view(true);
    return ok;
}

} // namespace frontend
