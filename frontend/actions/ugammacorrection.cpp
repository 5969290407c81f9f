/*
 * Maps a slider position to a gamma between 0.2 and 5.0 along a cubic curve, writes it with two
 * decimals into the "Gamma" line, and inverts the curve when a line is loaded. The label beside
 * the slider uses the same text but with a point, whatever separator the line takes.
 */
#include "frontend/actions/utone_dialogs.h"

#include "frontend/main/declare_new.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace frontend {

namespace {

// The cap in gamma_of matters at this end: 182 cubed gives about 4.82, plus 0.2 is 5.02, cut to
// 5.0, while 181 gives 4.94.
constexpr int kMaxPosition = 182;

// The slider's scale is cubic: 0 gives 0.2, 100 gives 1.0, 182 gives 5.0.
double gamma_of(int position) { return std::min(5.0, 0.0000008 * std::pow(position, 3) + 0.2); }

QString shown_gamma(int position)
{
    return QString::fromStdString(TfGammaCorrection::gamma_text(position)).replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace

std::string TfGammaCorrection::gamma_text(int position, char separator)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", gamma_of(position));
    std::string text = buf;
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

TfGammaCorrection::TfGammaCorrection(std::string _name)
    : TfToneForm(std::move(_name), QStringLiteral("Gamma Correction"))
{
    trbGamma = add_slider("trbGamma", QStringLiteral("Gamma:"), "Label1", 0, kMaxPosition, 100, shown_gamma);
    Label1 = rows.back().value;
    Label1->setText(QStringLiteral("1.0"));
    // The scale's two ends and its middle under the slider.
    add_label("Label2", QStringLiteral("0.2"), 16, next_top - 8, 40);
    // Centres the middle mark near position 100: 16 + 126 - 14 puts it at x 128.
    add_label("Label3", QStringLiteral("1.0"), 16 + 230 * 100 / kMaxPosition - 14, next_top - 8, 40);
    add_label("Label4", QStringLiteral("5.0"), 222, next_top - 8, 40);
    next_top += 16;
    btnReset = add_reset("btnReset");
}

std::string TfGammaCorrection::GetCommand()
{
    str1 = "Gamma(" + gamma_text(trbGamma->value()) + ")";
    return str1;
}

bool TfGammaCorrection::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    // Clamping first keeps the cube root from going negative and the position within the scale.
    const double gamma = std::clamp(static_cast<double>(text_to_float(c.params[1])), 0.2, 5.0);
    // The inverse of gamma_of, rounded to a whole position: 2.0 gives the cube root of 2250000,
    // about 131.04, so 131, which is written as 2.00 again.
    const double position = std::round(std::cbrt((gamma - 0.2) / 0.0000008));
    trbGamma->setValue(std::min(kMaxPosition, static_cast<int>(position)));
    return true;
}

} // namespace frontend
