// The stylize actions: the matrix looks and the recipes of small steps.
#include "engine/edit/edit_stylize.h"

#include "engine/edit/edit_support.h"

#include <algorithm>
#include <cmath>

namespace tv {

using edit::round_even;
using edit::round255;

// Rows red, green, blue, alpha; columns red, green, blue, alpha, offset.
#define TV_LOOK(name, r0, r1, r2, r4, g0, g1, g2, g4, b0, b1, b2, b4) \
    {name, {{r0, r1, r2, 0, r4}, {g0, g1, g2, 0, g4}, {b0, b1, b2, 0, b4}, {0, 0, 0, 1, 0}}}

// The index in this table is the preset number edit_stylize2 takes, so inserting or reordering a
// look renumbers the ones after it, and kStylizeMatrixCount has to grow with the table. The macro
// fills the alpha column with 0 and the alpha row with the identity; edit_stylize2 reads neither.
const TStylizeMatrix stylize_matrix_presets[kStylizeMatrixCount] = {
    TV_LOOK("None", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0),
    TV_LOOK("Warm", 1.06f, 0, 0, 0, 0, 1.01f, 0, 0, 0, 0, 0.93f, 0),
    TV_LOOK("Cool", 0.99f, 0, 0, 0, 0, 0.93f, 0, 0, 0, 0, 1.08f, 0),
    TV_LOOK("Protanomaly", 0.817f, 0.183f, 0, 0, 0.333f, 0.667f, 0, 0, 0, 0.125f, 0.875f, 0),
    TV_LOOK("Deuteranomaly", 0.8f, 0.2f, 0, 0, 0.258f, 0.742f, 0, 0, 0, 0.142f, 0.858f, 0),
    TV_LOOK("Tritanomaly", 0.967f, 0.033f, 0, 0, 0, 0.733f, 0.267f, 0, 0, 0.183f, 0.817f, 0),
    TV_LOOK("Protanopia", 0.567f, 0.433f, 0, 0, 0.558f, 0.442f, 0, 0, 0, 0.242f, 0.758f, 0),
    TV_LOOK("Deuteranopia", 0.625f, 0.375f, 0, 0, 0.7f, 0.3f, 0, 0, 0, 0.3f, 0.7f, 0),
    TV_LOOK("Tritanopia", 0.95f, 0.05f, 0, 0, 0, 0.433f, 0.567f, 0, 0, 0.475f, 0.525f, 0),
    TV_LOOK("Achromatomaly", 0.618f, 0.32f, 0.062f, 0, 0.163f, 0.775f, 0.062f, 0, 0.163f, 0.32f, 0.516f, 0),
    TV_LOOK("Polaroid", 1.438f, -0.062f, -0.062f, 0, -0.122f, 1.378f, -0.122f, 0, -0.016f, -0.016f, 1.483f, 0),
    TV_LOOK("Koda Chrome", 1.128f, -0.396f, -0.039f, 0.25f, -0.164f, 1.083f, -0.054f, 0.097f, -0.167f, -0.56f,
            1.601f, 0.139f),
    TV_LOOK("LOMO", 1.2f, 0.1f, 0.1f, -0.287f, 0, 1.2f, 0.1f, -0.287f, 0, 0.1f, 1.1f, -0.287f),
    TV_LOOK("Gothic", 1.9f, -0.3f, -0.2f, -0.341f, -0.2f, 1.7f, -0.1f, -0.341f, -0.1f, -0.6f, 2, -0.341f),
    TV_LOOK("Elegant", 0.6f, 0.3f, 0.1f, 0.287f, 0.2f, 0.7f, 0.1f, 0.287f, 0.2f, 0.3f, 0.4f, 0.287f),
    TV_LOOK("Wine Red", 1.2f, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0.8f, 0),
    TV_LOOK("Qingning", 0.9f, 0, 0, 0, 0, 1.1f, 0, 0, 0, 0, 0.9f, 0),
    TV_LOOK("Halo", 0.9f, 0, 0, 0.247f, 0, 0.9f, 0, 0.247f, 0, 0, 0.9f, 0.247f),
    TV_LOOK("Fantasy", 0.8f, 0.3f, 0.1f, 0.182f, 0.1f, 0.9f, 0, 0.182f, 0.1f, 0.3f, 0.7f, 0.182f),
    TV_LOOK("Sepia", 0.393f, 0.769f, 0.189f, 0, 0.349f, 0.686f, 0.168f, 0, 0.272f, 0.534f, 0.131f, 0),
    TV_LOOK("Browni", 0.599f, 0.345f, -0.271f, 0.186f, -0.038f, 0.861f, 0.15f, -0.145f, 0.241f, -0.074f,
            0.4497218f, -0.03f),
    TV_LOOK("Retro", 0.2f, 0.5f, 0.1f, 0.16f, 0.2f, 0.5f, 0.1f, 0.16f, 0.2f, 0.5f, 0.1f, 0.16f),
    TV_LOOK("Vintage", 0.628f, 0.32f, -0.04f, 0.038f, 0.026f, 0.644f, 0.033f, 0.029f, 0.047f, -0.085f, 0.524f,
            0.02f),
    TV_LOOK("Grayscale", 0.299f, 0.587f, 0.114f, 0, 0.299f, 0.587f, 0.114f, 0, 0.299f, 0.587f, 0.114f, 0),
    TV_LOOK("Black and White", 1.5f, 1.5f, 1.5f, 0, 1.5f, 1.5f, 1.5f, 0, 1.5f, 1.5f, 1.5f, 0),
    TV_LOOK("Technicolor", 1.912f, -0.854f, -0.091f, 0.046f, -0.308f, 1.765f, -0.106f, -0.275f, -0.231f, -0.75f,
            1.847f, 0.121f),
    TV_LOOK("Sharpen", 4.8f, -1, -0.1f, -1.523f, -0.5f, 4.4f, -0.1f, -1.523f, -0.5f, -1, 5.2f, -1.523f),
    TV_LOOK("LSD", 2, -0.4f, 0.5f, 0, -0.5f, 2, -0.4f, 0, -0.4f, -0.5f, 3, 0),
    TV_LOOK("Night Vision", 0.1f, 0.4f, 0, 0, 0.3f, 1, 0.3f, 0, 0, 0.4f, 0.1f, 0),
    TV_LOOK("Invert", -1, 0, 0, 1, 0, -1, 0, 1, 0, 0, -1, 1),
};
#undef TV_LOOK

namespace {

/// Calls f(x, y, c) for every pixel of the page in ix24RGB, c holding red,
/// green and blue; the results are rounded and stored.
template <typename F>
void each_pixel(TIXBitmap& page, F&& f)
{
    // The conversion comes first because the rows below are read as three-byte TRGB pixels.
    page_to_24bit(page);
    // each_row hands over only the row and its width, so y is counted here; it is right only while
    // rows arrive one at a time from the top.
    int y = 0;
    edit::each_row(page, [&](TRGB* row, int w) {
        for (int x = 0; x < w; ++x) {
            float c[3] = {float(row[x].r), float(row[x].g), float(row[x].b)};
            f(x, y, c);
            // TRGB starts with blue, so c is written back to front. Steps may leave c outside
            // 0..255, since round255 limits it only here.
            row[x] = TRGB{round255(c[2]), round255(c[1]), round255(c[0])};
        }
        ++y;
    });
}

/// Replaces each chosen channel value through the table.
void apply_table(TIXBitmap& page, const std::vector<float>& table, bool red, bool green, bool blue)
{
    const bool chosen[3] = {red, green, blue};
    // c still holds whole byte values at this point, so it indexes 0..255, well inside the 999
    // entries bezier_curve_lut makes.
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i)
            if (chosen[i])
                c[i] = float(round255(table[static_cast<std::size_t>(c[i])]));
    });
}

// p holds the four Bezier points as x, y pairs. With every x within 0..255 a sample moves less
// than one level (at most 3 * 255 / 1000 = 0.765), so no level between the ends is skipped and
// left at 0.
void curve(TIXBitmap& page, const int (&p)[8], bool red, bool green, bool blue)
{
    std::vector<float> table;
    // The minimum of 0 is not applied, so only the upper limit of 255 works here; negative values
    // are cut later by round255 in apply_table.
    bezier_curve_lut(table, float(p[0]), float(p[1]), float(p[2]), float(p[3]), float(p[4]), float(p[5]),
                     float(p[6]), float(p[7]), 0, 255);
    // The levels outside the curve's ends keep the ends' values.
    for (int i = 0; i < p[0] && i < int(table.size()); ++i)
        table[static_cast<std::size_t>(i)] = float(p[1]);
    // Without this the levels past the last point would read 0 and turn highlights black. A curve
    // from (5, 0) to (250, 255) sends levels 0 to 4 to 0 and 250 to 255 to 255.
    if (p[6] < 255)
        for (int i = std::max(p[6], 0); i <= 255; ++i)
            table[static_cast<std::size_t>(i)] = float(p[7]);
    apply_table(page, table, red, green, blue);
}

/// Moves every channel other than the largest towards it (k < 0: away).
void saturate(float* c, float k)
{
    // The largest value is taken before the loop and never moves, so gray pixels stay as they are.
    // For (200, 100, 50) and k = -0.2 the others become 80 and 20; with k = 0.2 they become 120
    // and 80.
    const float m = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i)
        if (c[i] != m)
            c[i] += k * (m - c[i]);
}

/// The ring outside D - R, where D is the half-diagonal and R the radius
/// percent of the smaller side; f(c, k) gets k in percent of R past the ring.
template <typename F>
void vignette(TIXBitmap& page, float radius, F&& f)
{
    const int W = page.Width(), H = page.Height();
    // For a 400 x 200 page and a radius of 50, R is 100, D is 223.6 and M is 123.6. The pixel (0,
    // 100) lies 200 from the centre, so its k is 76; the corner (0, 0) gets 100.
    const float R = radius * float(std::min(W, H)) / 100;
    if (!(R > 0))
        return;  // a zero radius would divide by zero
    const int cx = W / 2, cy = H / 2;
    // M turns negative once R exceeds the half-diagonal, and then even the centre pixel is inside
    // the ring.
    const float M = std::sqrt(float(cx) * float(cx) + float(cy) * float(cy)) - R;
    each_pixel(page, [&](int x, int y, float* c) {
        const float dx = float(std::abs(cx - x)), dy = float(std::abs(cy - y));
        const float L = std::sqrt(dx * dx + dy * dy);
        if (L <= M)
            return;
        f(c, round_even((L - M) / R * 100));
    });
}

} // namespace

void bezier_curve_lut(std::vector<float>& table, float p0x, float p0y, float p1x, float p1y, float p2x, float p2y,
                      float p3x, float p3y, float minimum, float maximum)
{
    // Starting from zeros matters, because callers can tell neither from the size nor from a flag
    // which entries a sample reached.
    table.assign(999, 0.0f);
    const auto bezier = [](float t, float a, float b, float c, float d) {
        return a + 3 * t * (b - a) + 3 * t * t * (a - 2 * b + c) + t * t * t * (d - 3 * c + 3 * b - a);
    };
    // t stops at 0.999, so the curve comes close to P3 without evaluating it exactly. Where
    // several samples round to the same x, the last one wins.
    for (int i = 0; i <= 999; ++i) {
        const float t = float(i) / 1000;
        const int x = round_even(bezier(t, p0x, p1x, p2x, p3x));
        float v = float(round_even(bezier(t, p0y, p1y, p2y, p3y)));
        if (minimum != 0 && v < minimum)
            v = minimum;
        if (maximum != 0 && v > maximum)
            v = maximum;
        // Samples left of 0 or beyond the table are dropped, not moved to the nearest entry.
        if (x >= 0 && x < int(table.size()))
            table[static_cast<std::size_t>(x)] = v;
    }
    const int need = round_even(p3x) + 1;
    if (need > int(table.size())) {
        table.resize(static_cast<std::size_t>(need), 0.0f);
        table[table.size() - 1] = table[table.size() - 2];
    }
}

// Coordinates are levels: x is the input and y the output, and one table serves all three
// channels.
void stylize_curve(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y)
{
    curve(page, {p0x, p0y, p1x, p1y, p2x, p2y, p3x, p3y}, true, true, true);
}

// Green and blue pass through each_pixel as whole numbers, so rounding stores them back unchanged.
void stylize_curve_red(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y)
{
    curve(page, {p0x, p0y, p1x, p1y, p2x, p2y, p3x, p3y}, true, false, false);
}

void stylize_curve_green(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y)
{
    curve(page, {p0x, p0y, p1x, p1y, p2x, p2y, p3x, p3y}, false, true, false);
}

void stylize_curve_blue(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y)
{
    curve(page, {p0x, p0y, p1x, p1y, p2x, p2y, p3x, p3y}, false, false, true);
}

// The control points are pulled off the diagonal by a levels, upwards for a positive amount and
// mirrored for a negative one. An amount of 10 gives a = 26 and the points (0, 26) and (229, 255),
// which lift level 118 to 138 while black and white stay put.
void stylize_brightness_curve(TIXBitmap& page, float amount)
{
    const int a = round_even(255 * std::abs(amount) / 100);
    if (amount >= 0)
        stylize_curve(page, 0, 0, 0, a, 255 - a, 255, 255, 255);
    else
        stylize_curve(page, 0, 0, a, 0, 255, 255 - a, 255, 255);
}

// A plain shift, unlike the curve above: 15 percent adds 38.25 levels, so everything from 217 up
// ends at 255 and its differences are lost.
void stylize_brightness(TIXBitmap& page, float amount)
{
    const float d = amount * 255 / 100;
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i)
            c[i] += d;
    });
}

void stylize_contrast(TIXBitmap& page, float amount)
{
    // The squared factor stretches levels around 127.5. An amount of 5 gives 1.1025 and takes 200
    // to 207; 100 gives 4, which sends levels up to 95 to 0 and from 160 up to 255; -100 gives 0
    // and a flat mid gray.
    const float f = ((amount + 100) / 100) * ((amount + 100) / 100);
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i)
            c[i] = ((c[i] / 255 - 0.5f) * f + 0.5f) * 255;
    });
}

void stylize_gamma(TIXBitmap& page, float gamma)
{
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i)
            c[i] = std::pow(c[i] / 255, gamma) * 255;
    });
}

void stylize_saturation(TIXBitmap& page, float amount)
{
    // The sign is turned because saturate treats a positive k as a move towards the largest
    // channel, which is towards gray.
    each_pixel(page, [&](int, int, float* c) { saturate(c, -amount / 100); });
}

void stylize_vibrance(TIXBitmap& page, float amount)
{
    each_pixel(page, [&](int, int, float* c) {
        const float m = std::max({c[0], c[1], c[2]});
        const float mean = (c[0] + c[1] + c[2]) / 3;
        // The weight is twice the gap between maximum and mean over 255: 0 for gray, 1.33 for pure
        // red. For (200, 100, 50) and an amount of 50 it is 0.65, so k is -0.33 and the pixel
        // becomes (200, 67, 1).
        saturate(c, -amount * (std::abs(m - mean) * 2 / 255) / 100);
    });
}

void stylize_grayscale(TIXBitmap& page)
{
    each_pixel(page, [&](int, int, float* c) {
        // The sum is complete before any channel is written, and its weights add up to 1, so gray
        // pixels keep their level.
        c[0] = c[1] = c[2] = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    });
}

void stylize_sepia(TIXBitmap& page, float amount)
{
    // At s = 0 each channel keeps weight 1 and takes nothing from the others. At s = 1 a gray of
    // 100 becomes 135, 133, 121; feeding the new values forward makes green and blue higher than
    // the original red would.
    const float s = amount / 100;
    each_pixel(page, [&](int, int, float* c) {
        const float r = c[0], g = c[1], b = c[2];
        // Green and blue take the new, unrounded red (and green).
        c[0] = (1 - 0.607f * s) * r + 0.769f * s * g + 0.189f * s * b;
        c[1] = 0.349f * s * c[0] + (1 - 0.314f * s) * g + 0.168f * s * b;
        c[2] = 0.272f * s * c[0] + 0.534f * s * c[1] + (1 - 0.869f * s) * b;
    });
}

void stylize_tint(TIXBitmap& page, int red, int green, int blue, float amount)
{
    const float target[3] = {float(red), float(green), float(blue)};
    // With an amount of 30 and a target of 144, level 100 becomes 113; 100 would replace the
    // channel by the target.
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i)
            c[i] -= amount * (c[i] - target[i]) / 100;
    });
}

void stylize_channel_lift(TIXBitmap& page, float dr, float dg, float db)
{
    const float d[3] = {dr, dg, db};
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i) {
            const float k = d[i] / 100;
            // Scaling by the room left means percents within -100 to 100 cannot overshoot: 8 takes
            // 100 to 112, and -10 takes it to 90.
            c[i] += d[i] > 0 ? k * (255 - c[i]) : k * c[i];
        }
    });
}

void stylize_posterize(TIXBitmap& page, float levels)
{
    if (!(levels >= 2))
        return;  // one level would divide by zero
    // Dividing 256, not 255, keeps level 255 inside the last band. With 4 levels the step is 64:
    // 100 falls in band 1 and becomes 85, 255 falls in band 3 and stays 255.
    const float step = 256 / levels;
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i)
            c[i] = std::floor(std::floor(c[i] / step) * 255 / (levels - 1));
    });
}

void stylize_clip(TIXBitmap& page, float amount)
{
    // An amount of 30 gives x = 76.5, so levels from 179 go to 255 and levels up to 76 go to 0.
    // Above 50 the two bands overlap and the upper test wins.
    const float x = std::abs(amount) * 2.55f;
    each_pixel(page, [&](int, int, float* c) {
        for (int i = 0; i < 3; ++i)
            if (c[i] > 255 - x)
                c[i] = 255;
            else if (c[i] < x)
                c[i] = 0;
    });
}

void stylize_noise(TIXBitmap& page, float amount)
{
    // An amount of 3 gives b = 8: draws are requested with a bound of 16 and shifted down by 8, so
    // offsets fall on both sides of zero. An amount that rounds to 0 returns before the page is
    // converted.
    const int b = round_even(amount * 255 / 100);
    if (b <= 0)
        return;
    page_to_24bit(page);
    edit::random_reseed();
    std::vector<int> draws;
    // The buffer is refilled at x = 0, which relies on each_pixel going through every row from
    // left to right.
    each_pixel(page, [&](int x, int, float* c) {
        // One row of draws at a time, under one lock.
        if (x == 0) {
            draws.resize(static_cast<std::size_t>(page.Width()));
            edit::random_below(2 * b, draws.data(), draws.size());
        }
        const float v = float(draws[static_cast<std::size_t>(x)] - b);
        for (int i = 0; i < 3; ++i)
            c[i] += v;
    });
}

void stylize_vignette(TIXBitmap& page, float radius, float strength)
{
    std::vector<float> falloff, dark;
    bezier_curve_lut(falloff, 0, 1, 30, 3, 70, 20, 100, 100, 0, 0);
    // dark maps 0..255 onto 0..120, and falloff gives its weight. At the corner, k = 100, a
    // strength of 90 makes w = 0.9, so a white channel becomes 133.5 before rounding.
    bezier_curve_lut(dark, 0, 0, 1, 1, 255, 120, 255, 120, 0, 120);
    vignette(page, radius, [&](float* c, int k) {
        const float w = k < int(falloff.size()) ? falloff[static_cast<std::size_t>(k)] * strength / 10000 : 0.1f;
        for (int i = 0; i < 3; ++i)
            c[i] = (1 - w) * c[i] + w * dark[static_cast<std::size_t>(c[i])];
    });
}

void stylize_gamma_vignette(TIXBitmap& page, float radius, float strength)
{
    std::vector<float> falloff;
    bezier_curve_lut(falloff, 0, 1, 30, 30, 70, 60, 100, 80, 0, 0);
    vignette(page, radius, [&](float* c, int k) {
        float e = k < int(falloff.size()) ? falloff[static_cast<std::size_t>(k)] / 10 * strength / 100 : 1;
        // An exponent below 1 would brighten, so the weak inner part of the ring is left alone. A
        // strength of 30 reaches 2.4 at the corner, where 128 becomes 49.
        e = std::max(e, 1.0f);
        for (int i = 0; i < 3; ++i)
            c[i] = std::pow(c[i] / 255, e) * 255;
    });
}

int edit_stylize2(TIXBitmap& page, int preset, int strength)
{
    if (preset < 0 || preset >= kStylizeMatrixCount)
        return edit::fail_because("style " + std::to_string(preset) + " is not one of the styles 0 to " +
                                  std::to_string(kStylizeMatrixCount - 1));
    // Returning here leaves the page in its own pixel format, as no conversion has happened yet.
    if (preset == 0)
        return 0;
    // The integer division drops an odd percent: 55 works as 54.
    const float r = float(strength / 2 * 2), q = r / 100;
    const TStylizeMatrix& look = stylize_matrix_presets[preset];
    // The preset value enters twice: as the coefficient and as its weight.
    float m[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float v = look.m[i][j];
            // At strength 0 the diagonal is 1 and the rest 0, so pixels do not change. Warm at 100
            // gives red 1 + 0.06 * 1.06 = 1.0636, and at 50 it gives 1.0318.
            m[i][j] = i == j ? 1 + ((v - 1) / 100) * v * r : (v / 100) * v * r;
        }
        m[i][3] = look.m[i][4] * q;
    }
    each_pixel(page, [&](int, int, float* c) {
        // The copy lets all three rows read the original pixel, where stylize_sepia deliberately
        // reads its new values.
        const float in[3] = {c[0], c[1], c[2]};
        for (int i = 0; i < 3; ++i)
            c[i] = in[0] * m[i][0] + in[1] * m[i][1] + in[2] * m[i][2] + 255 * m[i][3];
    });
    return 0;
}

// Each step stores rounded bytes that the next one reads, so detail clipped by one step is gone
// for the rest and reordering steps changes the look. An unknown number still converts the page to
// 24 bits and returns 0.
int edit_stylize(TIXBitmap& page, int preset)
{
    page_to_24bit(page);
    TIXBitmap& p = page;
    switch (preset) {
    case 1:  // Vintage 2
        stylize_grayscale(p);
        stylize_contrast(p, 5);
        // Noise shifts the three channels alike, so the page is still gray here and the grain
        // takes on the sepia tone that follows.
        stylize_noise(p, 3);
        stylize_sepia(p, 100);
        stylize_channel_lift(p, 8, 4, 2);
        stylize_gamma(p, 0.87f);
        stylize_gamma_vignette(p, 40, 30);
        break;
    case 2:  // Lomo 2
        stylize_brightness(p, 15);
        stylize_brightness_curve(p, 15);
        // A steep S-curve. The control x values cross (200 before 155), yet the curve's own x
        // keeps rising, so it never folds back over a level.
        stylize_curve(p, 0, 0, 200, 0, 155, 255, 255, 255);
        stylize_saturation(p, -20);
        stylize_gamma(p, 1.8f);
        stylize_gamma_vignette(p, 50, 60);
        stylize_brightness(p, 5);
        break;
    case 3:  // Clarity
        stylize_vibrance(p, 20);
        stylize_curve(p, 5, 0, 130, 150, 190, 220, 250, 255);
        edit::proc_on(p)->Sharpen(4, 2);
        stylize_gamma_vignette(p, 45, 20);
        break;
    case 4:  // Sin City
        stylize_contrast(p, 100);
        stylize_brightness(p, 15);
        stylize_brightness_curve(p, 10);
        stylize_posterize(p, 80);
        stylize_clip(p, 30);
        // Grayscale comes last so that posterize and clip act on each channel separately; a pixel
        // clipped to pure red ends as gray 76.
        stylize_grayscale(p);
        break;
    case 5:  // Sunrise
        stylize_brightness_curve(p, 3.5f);
        stylize_saturation(p, -5);
        stylize_vibrance(p, 50);
        stylize_sepia(p, 60);
        stylize_tint(p, 232, 123, 34, 10);
        stylize_channel_lift(p, 8, 0, 8);
        stylize_contrast(p, 5);
        stylize_gamma(p, 1.2f);
        stylize_gamma_vignette(p, 55, 25);
        break;
    case 6:  // Cross Process
        stylize_brightness_curve(p, 5);
        stylize_tint(p, 232, 123, 34, 4);
        stylize_sepia(p, 20);
        stylize_channel_lift(p, 3, 0, 8);
        stylize_curve_blue(p, 0, 0, 100, 150, 180, 180, 255, 255);
        stylize_contrast(p, 15);
        stylize_vibrance(p, 75);
        stylize_gamma(p, 1.6f);
        break;
    case 7:  // Orange Peel
        stylize_curve(p, 0, 0, 100, 50, 140, 200, 255, 255);
        stylize_vibrance(p, -30);
        stylize_saturation(p, -30);
        stylize_tint(p, 255, 144, 0, 30);
        stylize_contrast(p, -5);
        stylize_gamma(p, 1.4f);
        break;
    case 8:  // Love
        stylize_brightness(p, 5);
        stylize_brightness_curve(p, 8);
        stylize_contrast(p, 4);
        stylize_tint(p, 196, 32, 7, 30);
        stylize_vibrance(p, 50);
        stylize_gamma(p, 1.3f);
        break;
    case 9:  // Grungy
        stylize_gamma(p, 1.5f);
        stylize_clip(p, 25);
        stylize_saturation(p, -60);
        stylize_contrast(p, 5);
        stylize_noise(p, 5);
        stylize_gamma_vignette(p, 50, 30);
        break;
    case 10:  // Jarques
        stylize_saturation(p, -35);
        // The three channel curves have different ends: together they turn white into (255, 248,
        // 230) before the shared curve below.
        stylize_curve_blue(p, 20, 0, 90, 120, 186, 144, 255, 230);
        stylize_curve_red(p, 0, 0, 144, 90, 138, 120, 255, 255);
        stylize_curve_green(p, 10, 0, 115, 105, 148, 100, 255, 248);
        stylize_curve(p, 0, 0, 120, 100, 128, 140, 255, 255);
        edit::proc_on(p)->Sharpen(5, 2);
        break;
    case 11:  // Pinhole
        stylize_grayscale(p);
        stylize_sepia(p, 10);
        stylize_brightness_curve(p, 10);
        stylize_contrast(p, 15);
        stylize_gamma_vignette(p, 60, 35);
        break;
    case 12:  // Old Boot
        stylize_saturation(p, -20);
        stylize_vibrance(p, -50);
        stylize_gamma(p, 1.1f);
        stylize_sepia(p, 30);
        stylize_channel_lift(p, -10, 0, 5);
        stylize_curve(p, 0, 0, 80, 50, 128, 230, 255, 255);
        stylize_gamma_vignette(p, 60, 30);
        break;
    case 13:  // X-Pro II
        // Both rings are drawn before the curves, so the curves also reshape the darkened edges.
        stylize_gamma_vignette(p, 40, 20);
        stylize_vignette(p, 50, 90);
        stylize_curve_red(p, 0, 0, 85, 18, 150, 229, 255, 255);
        stylize_curve_green(p, 0, 0, 85, 18, 150, 229, 255, 255);
        // Doubled end points make this a straight line from 25 to 230: blue is raised in the
        // shadows and lowered in the highlights.
        stylize_curve_blue(p, 0, 25, 0, 25, 255, 230, 255, 230);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace tv
