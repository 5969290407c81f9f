// Neighbourhood routines for 8-bit channels, on top of the colour filters.
#include "imaging/processing/ixneighbour.h"

#include <algorithm>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixfilters.h"

void IXApplyFilterGray(TIXBitmap* Bitmap, const TGraphFilter& Filter, int x1, int y1, int x2, int y2) {
  if (!Bitmap || Bitmap->PixelFormat() != ix8g) return;
  IXApplyFilter(Bitmap, Filter, x1, y1, x2, y2, nullptr);
}

void IXGaussianBlurRect(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, double Radius) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix8g || !(Radius > 0)) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  x1 = std::clamp(x1, 0, w - 1);
  x2 = std::clamp(x2, 0, w - 1);
  y1 = std::clamp(y1, 0, h - 1);
  y2 = std::clamp(y2, 0, h - 1);
  if (x2 < x1 || y2 < y1) return;
  // The rectangle as an image of its own, so that its border is the blur's edge.
  TIXBitmap part(x2 - x1 + 1, y2 - y1 + 1, ix8g);
  Bitmap->CopyRectTo(&part, x1, y1, 0, 0, part.Width(), part.Height());
  IXGaussianBlur(&part, nullptr, nullptr, Radius);
  part.CopyRectTo(Bitmap, 0, 0, x1, y1, part.Width(), part.Height());
}
