#pragma once
/// The stylize actions: colour-matrix looks scaled by a strength, and fixed
/// recipes of small tone, colour, noise and vignette steps. Every step works
/// on ix24RGB pages and rounds each channel result, halves to even, into 0..255.
#include <vector>

class TIXBitmap;

namespace tv {

/// One matrix look: rows for red, green, blue and alpha; columns for the red,
/// green, blue and alpha inputs and an offset (1 = full scale).
struct TStylizeMatrix {
    const char* name;
    float m[4][5];
};
constexpr int kStylizeMatrixCount = 30;
/// Record 0 ("None") is the identity and is never applied.
extern const TStylizeMatrix stylize_matrix_presets[kStylizeMatrixCount];

/// Matrix look 1 to 29 at a strength in percent (cut to an even number); 0
/// leaves the page alone. Fails for a look outside the table.
int edit_stylize2(TIXBitmap& page, int preset, int strength);
/// Recipe 1 to 13; any other number runs no step.
int edit_stylize(TIXBitmap& page, int preset);

/// A tone table of 999 entries from the cubic Bezier curve P0..P3: each of
/// 1000 samples stores its rounded y at its rounded x; entries no sample
/// reaches stay 0. A minimum or maximum of 0 is not applied.
void bezier_curve_lut(std::vector<float>& table, float p0x, float p0y, float p1x, float p1y, float p2x, float p2y,
                      float p3x, float p3y, float minimum, float maximum);

void stylize_curve(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y);
void stylize_curve_red(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y);
void stylize_curve_green(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y);
void stylize_curve_blue(TIXBitmap& page, int p0x, int p0y, int p1x, int p1y, int p2x, int p2y, int p3x, int p3y);
/// A brightening (or, negative, darkening) curve through (0, 0) and (255, 255).
void stylize_brightness_curve(TIXBitmap& page, float amount);
void stylize_brightness(TIXBitmap& page, float amount);
void stylize_contrast(TIXBitmap& page, float amount);
void stylize_gamma(TIXBitmap& page, float gamma);
void stylize_saturation(TIXBitmap& page, float amount);
/// As saturation, weighted by how coloured each pixel already is.
void stylize_vibrance(TIXBitmap& page, float amount);
void stylize_grayscale(TIXBitmap& page);
void stylize_sepia(TIXBitmap& page, float amount);
/// Each channel moved by amount percent towards the target colour.
void stylize_tint(TIXBitmap& page, int red, int green, int blue, float amount);
/// Per channel: a positive percent lifts towards 255, a negative one lowers towards 0.
void stylize_channel_lift(TIXBitmap& page, float dr, float dg, float db);
/// n levels from 0 to 255; fewer than 2 leaves the page alone.
void stylize_posterize(TIXBitmap& page, float levels);
/// Channels within abs(a) percent of either end go to that end.
void stylize_clip(TIXBitmap& page, float amount);
/// The same uniform offset on the three channels of a pixel.
void stylize_noise(TIXBitmap& page, float amount);
/// A darkening ring outside radius percent of the smaller side.
void stylize_vignette(TIXBitmap& page, float radius, float strength);
/// A darkening ring by a gamma exponent.
void stylize_gamma_vignette(TIXBitmap& page, float radius, float strength);

} // namespace tv
