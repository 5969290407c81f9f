#pragma once
/// Neighbourhood routines for 8-bit channels (alpha planes, gray images), the
/// soft shadow of a rectangle and the line-pair warp.
#include <memory>
#include <vector>

#include "imaging/container/ixdefs.h"

class TIXBitmap;
struct TGraphFilter;

/// The 3 x 3 filter over x1 .. x2 - 1, y1 .. y2 - 1 of an ix8g bitmap, neighbours
/// clamped to the bitmap; other formats are left alone.
void IXApplyFilterGray(TIXBitmap* Bitmap, const TGraphFilter& Filter, int x1, int y1, int x2, int y2);
/// The Gaussian blur of the inclusive rectangle of an ix8g bitmap, its border
/// replicated as if it were the image's; nothing for other formats or a radius of 0 or less.
void IXGaussianBlurRect(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, double Radius);

/// The soft shadow of an object occupying Left .. Right, Top .. Bottom (inclusive)
/// of a bitmap with alpha, laid under it at the offset; a radius of 0 blurs with
/// the 3 x 3 "Blur" preset. Result: the margin the shadow needs around the object.
int IXSoftShadowRect(TIXBitmap* Bitmap, int OffsetX, int OffsetY, int Left, int Top, int Right, int Bottom,
                     TColor ShadowColor, int Intensity, double Radius);

/// A control line of the warp, from (x1, y1) to (x2, y2).
struct TIXWarpLine {
  int x1, y1, x2, y2;
};
/// Appends FrameCount - 1 frames that move an ix24RGB bitmap's SourceLines step by
/// step toward DestLines (LineCount lines each); other formats give no frames.
void IXWarpFrames(TIXBitmap* Bitmap, const TIXWarpLine* SourceLines, const TIXWarpLine* DestLines,
                  std::vector<std::unique_ptr<TIXBitmap>>& Frames, int FrameCount, int LineCount);
