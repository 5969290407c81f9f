/*
 * Lays out a size limit in kb and a JPEG quality, and converts the two numbers to a `Jpeg_Resize`
 * line and back.
 */
#include "frontend/actions/ujpegresize.h"

#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

namespace frontend {

TfJpegResize::TfJpegResize(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Jpeg Resize"));
    cbApply = apply_box(*this);
    lbSize = make_label(this, "lbSize", QStringLiteral("Resize image to make JPG file size smaller than"), 8, 8);
    const QString size_caption = lbSize->text();
    // The caption's width depends on the font, so the field starts where the caption ends, and the
    // later widgets and the window width follow from it.
    edSize = make_spin(*this, "edSize", 1, 99999, 500, lbSize->x() + lbSize->width() + 8, 8, size_caption);
    lbKb = make_label(this, "lbKb", QStringLiteral("kb"), edSize->x() + edSize->width() + 6, 8);
    lbQuality = make_label(this, "lbQuality", QStringLiteral("JPG quality"), 8, 44);
    edQuality = make_spin(*this, "edQuality", 1, 100, 80, edSize->x(), 44, QStringLiteral("JPG quality"));
    lbPercent = make_label(this, "lbPercent", QStringLiteral("%"), lbKb->x(), 44);
    resize(lbKb->x() + 40, 80);
}

std::string TfJpegResize::GetCommand()
{
    return action_line("Jpeg_Resize", {std::to_string(edSize->value()), std::to_string(edQuality->value())});
}

bool TfJpegResize::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    // Only a line with exactly two parameters is accepted. A size that fails to load leaves the
    // quality untouched.
    if (c.count != 2)
        return false;
    return load_spin(edSize, c.params[1]) && load_spin(edQuality, c.params[2]);
}

} // namespace frontend
