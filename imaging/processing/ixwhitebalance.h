#pragma once
/// Per-channel gain corrections: channel coefficients applied through tables,
/// channel means and ranges, histogram matching to a reference image and the
/// magic-wand region of a seed pixel.
#include <array>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixprogressrec.h"

class TIXBitmap;
class TIXMask;

using TIXArrayOfDouble = std::vector<double>;
/// Three channel values in the memory order of an ix24RGB pixel: blue, green, red.
using TIXChannelCoefs = std::array<double, 3>;

/// Multiplies every channel of an ix24RGB bitmap (whole, no selection) by its
/// coefficient, truncated and clamped; other formats are left unchanged.
void IXApplyRGBCoefficients(TIXBitmap* Bitmap, const TIXChannelCoefs& Coefficients, void* Sender,
                            const TIXProgressEvent& OnProgress);
/// Matches the three channel histograms of Image (ix24RGB or ix48RGB) to those
/// of Reference (ix24RGB); nothing for other formats or empty images.
void IXMatchHistogramToReference(TIXBitmap* Reference, TIXBitmap* Image);
/// Per channel (blue, green, red) the mean of the non-zero samples of an ix24RGB
/// bitmap; 0 for a channel without any.
void IXNonZeroMeans(TIXBitmap* Bitmap, TIXArrayOfDouble& Means);
/// Per channel in memory order the smallest and largest sample (ix24RGB: blue,
/// green, red bytes; ix48RGB: red, green, blue words). False for other formats.
bool IXChannelRange(TIXBitmap* Bitmap, std::array<int, 3>& Min, std::array<int, 3>& Max);
/// Writes Value into Mask over the 4-connected region around (x, y) whose colours
/// differ from the seed's by at most Tolerance in every channel; MaxFilter widens
/// the region by one pixel. Nothing when the seed lies outside.
void IXMagicWandMask(TIXBitmap* Bitmap, int x, int y, int Value, TIXMask* Mask, int Tolerance, bool MaxFilter);
