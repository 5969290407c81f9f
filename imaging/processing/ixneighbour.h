#pragma once
/// Neighbourhood routines for 8-bit channels (alpha planes, gray images).
class TIXBitmap;
struct TGraphFilter;

/// The 3 x 3 filter over x1 .. x2 - 1, y1 .. y2 - 1 of an ix8g bitmap, neighbours
/// clamped to the bitmap; other formats are left alone.
void IXApplyFilterGray(TIXBitmap* Bitmap, const TGraphFilter& Filter, int x1, int y1, int x2, int y2);
/// The Gaussian blur of the inclusive rectangle of an ix8g bitmap, its border
/// replicated as if it were the image's; nothing for other formats or a radius of 0 or less.
void IXGaussianBlurRect(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, double Radius);
