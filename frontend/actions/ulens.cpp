/*
 * Offers one slider from -100 to 100 and writes its value as a `Remove_distortion` line. The
 * slider drives the value label, and the label's text is what goes into the command, so the two
 * must stay in step.
 */
#include "frontend/actions/ulens.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace frontend {

TfLens::TfLens(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Lens Correction"));
    cbApply = apply_box(*this);
    lbIntensity = make_label(this, "lbIntensity", QStringLiteral("Intensity:"), 8, 6);
    Label1 = make_label(this, "Label1", QStringLiteral("0"), 90, 6);
    // Leaves room for a text such as "-100", as the label is created with just "0".
    Label1->setMinimumWidth(40);
    trbIntensity = new QSlider(Qt::Horizontal, this);
    trbIntensity->setObjectName(QStringLiteral("trbIntensity"));
    trbIntensity->setProperty("StyleLookup", QStringLiteral("TrackBar1Style1"));
    trbIntensity->setAccessibleName(QStringLiteral("Intensity"));
    trbIntensity->setRange(-100, 100);
    trbIntensity->setSingleStep(1);
    trbIntensity->setValue(0);
    trbIntensity->setGeometry(8, 32, 300, 24);
    lbMin = make_label(this, "lbMin", QStringLiteral("-100"), 8, 56);
    lbZero = make_label(this, "lbZero", QStringLiteral("0"), 154, 56);
    lbMax = make_label(this, "lbMax", QStringLiteral("100"), 284, 56);
    btnReset = new QPushButton(QStringLiteral("Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setGeometry(320, 30, 70, 26);
    // Set the text before reporting the change, because GetCommand reads the label and would
    // otherwise give the previous value.
    connect(trbIntensity, &QSlider::valueChanged, this, [this](int v) {
        Label1->setText(QString::number(v));
        report_change(*this);
    });
    // Going through the slider updates the label and reports the change too. At 0 already, nothing
    // is sent.
    connect(btnReset, &QPushButton::clicked, this, [this] { trbIntensity->setValue(0); });
    resize(400, 84);
}

std::string TfLens::GetCommand() { return action_line("Remove_distortion", {Label1->text().toStdString()}); }

bool TfLens::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    int v = 0;
    if (c.count == -1 || !line_int(c.params[1], v))
        return false;
    // The slider limits the number to its range, so 150 loads as 100 and the label shows 100.
    trbIntensity->setValue(v);
    return true;
}

} // namespace frontend
