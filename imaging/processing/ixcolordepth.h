#pragma once
/// Colour-depth conversions of the processing unit: gray, error diffusion, local
/// threshold and the reduction to a quantised palette. The packed 1-bit rows and
/// the reductions the image container itself uses live in ixbitrows.h.
#include <cstdint>
#include <memory>

#include "imaging/container/ixbitrows.h"
#include "imaging/container/ixdefs.h"

class TIXBitmap;
struct TProgressRec;

enum TIXThreshMode : std::uint8_t { ixtMean, ixtMedian, ixtMeanMinMax };

/// Gray levels of the ix24RGB pixels of the rectangle (x2, y2 exclusive) in all
/// three channels; other formats are left alone.
void IXConvertToGray(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, TProgressRec* Progress = nullptr);
/// Replaces the ix24RGB pixels by the nearest of NumColors quantised colours;
/// Palette (NumColors entries, or nullptr) receives them.
void IXReduceColors(TIXBitmap* Bitmap, int NumColors, TRGB* Palette, TProgressRec* Progress = nullptr);
/// ix24RGB to ix1g by serpentine Floyd-Steinberg error diffusion; the alpha
/// channel is removed.
void IXConvertToBWFloydSteinberg(TIXBitmap* Bitmap, TProgressRec* Progress = nullptr);
/// Dest (may be Source) becomes ix1g: black where the pixel's gray is below the
/// statistic of its 2h x 2h window (h = WinSize div 2, at least 1) minus Offset.
void IXConvertToBWLocalThreshold(TIXBitmap* Source, TIXBitmap* Dest, int WinSize, TProgressRec* Progress, int Offset,
                                 TIXThreshMode Mode);
