/*
 * Edits one drawing command for a point, line, rectangle or ellipse. The index of the type list, 0
 * to 3, governs the rest: it picks the command name from kTypes, the expected parameter count from
 * kCounts and, through show_rows, the controls on view. GetCommand writes the parameters that the
 * type uses, and LoadCommand walks the same order with a running index. A change to one of these
 * two therefore needs the same change in the other and in kCounts.
 */
#include "frontend/actions/uprimitives.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace frontend {

namespace {

// Command names by type, as written; read back in lower case.
const char* const kTypes[4] = {"Point", "Line", "Rectangle", "Ellipse"};
// The parameters a type's line carries in full.
constexpr int kCounts[4] = {8, 9, 13, 13};

QCheckBox* make_check(TActForm& form, const char* name, const QString& text, int x, int y)
{
    auto* b = new QCheckBox(text, &form);
    b->setObjectName(QLatin1String(name));
    b->move(x, y);
    b->adjustSize();
    // The form is the context object of the connection, so Qt drops the handler together with the
    // form that it refers to.
    QObject::connect(b, &QCheckBox::toggled, &form, [&form] { report_change(form); });
    return b;
}

std::string flag(bool on) { return on ? "1" : "0"; }

} // namespace

TfPrimitives::TfPrimitives(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Primitives"));
    cbApply = apply_box(*this);
    lbPrimitiveType = make_label(this, "lbPrimitiveType", QStringLiteral("Primitive type"), 8, 8);
    cmbType = make_list(this, "cmbType",
                        {QStringLiteral("Point"), QStringLiteral("Line"), QStringLiteral("Rectangle"),
                         QStringLiteral("Ellipse")},
                        0, 130, 8, 130, QStringLiteral("Primitive type"));
    lbX = make_label(this, "lbX", QStringLiteral("X ="), 8, 42);
    seX = make_spin(*this, "seX", 0, 10000, 100, 40, 42, QStringLiteral("X"));
    lbY = make_label(this, "lbY", QStringLiteral("Y ="), 136, 42);
    seY = make_spin(*this, "seY", 0, 10000, 100, 168, 42, QStringLiteral("Y"));
    lbPixelsXY = make_label(this, "lbPixelsXY", QStringLiteral("pixels"), 256, 42);
    // The point shape and the width and height share one row.
    lbPointShape = make_label(this, "lbPointShape", QStringLiteral("Point shape"), 8, 76);
    cmbPointShape = make_list(this, "cmbPointShape", {QStringLiteral("Square"), QStringLiteral("Circle")}, 0, 130, 76,
                              130, QStringLiteral("Point shape"));
    connect(cmbPointShape, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    lbW = make_label(this, "lbW", QStringLiteral("W ="), 8, 76);
    seW = make_spin(*this, "seW", 0, 10000, 100, 40, 76, QStringLiteral("W"));
    lbH = make_label(this, "lbH", QStringLiteral("H ="), 136, 76);
    seH = make_spin(*this, "seH", 0, 10000, 100, 168, 76, QStringLiteral("H"));
    lbPixelsWH = make_label(this, "lbPixelsWH", QStringLiteral("pixels"), 256, 76);
    lbPenColor = make_label(this, "lbPenColor", QStringLiteral("Pen color"), 8, 110);
    color1 = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color1->place(130, 110);
    color1->Edit1->setAccessibleName(QStringLiteral("Pen color"));
    lbPenWidth = make_label(this, "lbPenWidth", QStringLiteral("Pen width"), 8, 144);
    sePenWidth = make_spin(*this, "sePenWidth", 0, 10000, 5, 130, 144, QStringLiteral("Pen width"));
    lbPixelsPen = make_label(this, "lbPixelsPen", QStringLiteral("pixels"), 218, 144);
    chbAntialiasing = make_check(*this, "chbAntialiasing", QStringLiteral("Apply anti-aliasing"), 8, 180);
    chbFillColor = make_check(*this, "chbFillColor", QStringLiteral("Fill with color"), 8, 212);
    color2 = new TColorField(*this, QStringLiteral("Edit2"), QStringLiteral("Color2"));
    color2->place(160, 210);
    color2->Edit1->setAccessibleName(QStringLiteral("Fill color"));
    // The fill box starts unchecked and toggled fires only on a change, so the first disabled
    // state has to be set by hand.
    color2->set_enabled(false);
    connect(chbFillColor, &QCheckBox::toggled, this, [this](bool on) { color2->set_enabled(on); });
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] {
        show_rows();
        report_change(*this);
    });
    show_rows();
    cbApply->move(8, 270);
    resize(409, 303);
}

void TfPrimitives::show_rows()
{
    // One of the point shape and size groups is always hidden, or they would overlap. The fill
    // controls belong to indexes 2 and 3. Hidden controls keep their values, which are back when
    // the type is switched again.
    const int type = cmbType->currentIndex();
    const bool point = type == 0;
    for (QWidget* w : {static_cast<QWidget*>(lbPointShape), static_cast<QWidget*>(cmbPointShape)})
        w->setVisible(point);
    for (QWidget* w : {static_cast<QWidget*>(lbW), static_cast<QWidget*>(seW), static_cast<QWidget*>(lbH),
                       static_cast<QWidget*>(seH), static_cast<QWidget*>(lbPixelsWH)})
        w->setVisible(!point);
    const bool fill = type >= 2;
    chbFillColor->setVisible(fill);
    color2->Edit1->setVisible(fill);
    color2->Color1->setVisible(fill);
}

std::string TfPrimitives::GetCommand()
{
    const int type = std::max(0, cmbType->currentIndex());
    // With the starting values a line gives 100, 100, 100, 100, the pen colour, 5 and 0; a point
    // has the shape index 0 in place of width and height.
    std::vector<std::string> p{seX->cleanText().toStdString(), seY->cleanText().toStdString()};
    if (type == 0) {
        p.push_back(std::to_string(cmbPointShape->currentIndex()));
    } else {
        p.push_back(seW->cleanText().toStdString());
        p.push_back(seH->cleanText().toStdString());
    }
    p.push_back(color1->params());
    p.push_back(sePenWidth->cleanText().toStdString());
    p.push_back(flag(chbAntialiasing->isChecked()));
    if (type >= 2) {
        p.push_back(flag(chbFillColor->isChecked()));
        // The closing separator is part of these two lines.
        p.push_back(color2->params() + ';');
    }
    str1 = action_line(kTypes[type], p);
    return str1;
}

bool TfPrimitives::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    // Both sides are compared in lower case, so "LINE" and "Line" are the same type. An unknown
    // name is refused before a control is changed.
    const std::string name = plat::lower_ascii(c.name);
    int type = -1;
    for (int i = 0; i < 4; ++i)
        if (name == plat::lower_ascii(kTypes[i]))
            type = i;
    if (type < 0)
        return false;
    // A change of index runs the type handler and so show_rows. When the type is already selected
    // no signal comes, and the rows already fit it.
    cmbType->setCurrentIndex(type);
    // A line of another length still loads, but only its type is taken and the other controls keep
    // their values. A point has 8 parameters: x, y, shape, three colour parts, pen width and
    // anti-aliasing. Width and height in place of the shape make 9, and the fill flag with its
    // three colour parts makes 13.
    if (c.count != kCounts[type])
        return true;
    if (!load_spin(seX, c.params[1]) || !load_spin(seY, c.params[2]))
        return false;
    // Index of the next parameter to read. A rectangle has width at 3, height at 4, pen colour at
    // 5 to 7, pen width at 8, anti-aliasing at 9, fill flag at 10 and fill colour at 11 to 13. A
    // point has its shape at 3 and its pen colour from 4.
    int next = 3;
    if (type == 0) {
        if (!load_choice(cmbPointShape, c.params[next++]))
            return false;
    } else if (!load_spin(seW, c.params[next++]) || !load_spin(seH, c.params[next++])) {
        return false;
    }
    if (!color1->load(c, next))
        return false;
    next += 3;
    if (!load_spin(sePenWidth, c.params[next++]))
        return false;
    chbAntialiasing->setChecked(c.params[next++] == "1");
    if (type < 2)
        return true;
    // The flag also enables or disables the colour field through its toggled handler. The colour
    // is loaded even when the flag is off, so it is there when the line is written again.
    chbFillColor->setChecked(c.params[next++] == "1");
    return color2->load(c, next);
}

} // namespace frontend
