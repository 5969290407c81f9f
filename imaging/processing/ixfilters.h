#pragma once
/// Neighbourhood filters of the processing unit: the convolution that splits rows
/// among threads, the 3 x 3 integer filter with its built-in presets, the Gaussian
/// blur and the Shen-Castan edge detector. Each works on a TIXBitmap of its own,
/// so that other units can call them on images no processing object holds.
///
/// A neighbour outside the bitmap is the nearest pixel inside it.
#include <cstdint>
#include <string>

#include "imaging/container/ixdefs.h"

class TIXBitmap;
struct TProgressRec;

/// A 3 x 3 integer kernel: row 0 weighs the row above the pixel, column 0 the left
/// neighbour. The layout is that of the filter files (nine values, then the divisor).
struct TGraphFilter {
  std::int32_t Values[3][3];
  std::int32_t Divisor;  ///< 0 is taken as 1
};
static_assert(sizeof(TGraphFilter) == 40);

/// The nine built-in presets: "None", "Blur", "Edges", "Emboss", "High Pass 1" to
/// "High Pass 3", "Low Pass 1" and "Low Pass 2".
int IXFilterPresetCount();
/// The preset at Index, nullptr outside 0 .. 8.
const TGraphFilter* IXFilterPreset(int Index);
/// The preset's display name, empty outside 0 .. 8.
std::string IXFilterPresetName(int Index);
/// Builds the preset list ahead of its first use (the unit's start-up).
void IXBuildFilterPresets();

/// Convolution of an ix24RGB bitmap's rectangle (x2, y2 exclusive) with a kernel of
/// KernelWidth x KernelHeight values (odd sizes, top row first), each sum times
/// Factor. The rows are split into one band per physical core (one band when the
/// bitmap lives in a temporary file); OnProgress runs on the calling thread.
void IXConvolve(TIXBitmap* Bitmap, const double* Kernel, int KernelWidth, int KernelHeight, double Factor, int x1,
                int y1, int x2, int y2, const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
/// The 3 x 3 filter over the rectangle of an ix24RGB (or, channel alike, ix8g)
/// bitmap: the absolute weighted sum divided by the divisor.
void IXApplyFilter(TIXBitmap* Bitmap, const TGraphFilter& Filter, int x1, int y1, int x2, int y2,
                   TProgressRec* Progress = nullptr);
/// Separable Gaussian blur of a whole ix8g or ix24RGB bitmap in 16.16 fixed point;
/// other formats and a radius of 0 or less change nothing.
void IXGaussianBlur(TIXBitmap* Bitmap, void* Sender, const TIXProgressEvent& OnProgress, double Radius);
/// Unsharp mask of an ix24RGB bitmap: every channel of the rectangle that differs
/// from the Gaussian blur by d with |2 d| at least Threshold x 255 becomes
/// c + d x Amount; a radius of 0 or less changes nothing.
void IXUnsharpMask(TIXBitmap* Bitmap, double Radius, double Amount, double Threshold, int x1, int y1, int x2, int y2,
                   const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
/// Shen-Castan edges of an ix24RGB source into Dest, (re)allocated as ix1g of the
/// same size with the edges black; Source and Dest may be the same bitmap.
void IXShenCastan(TIXBitmap* Source, TIXBitmap* Dest, int WindowSize, double Ratio, double Smooth, int ThinFactor,
                  bool DoHysteresis, TProgressRec* Progress = nullptr);
