#pragma once
/// Small numeric and row helpers shared by the processing kernels.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"

/// Rounding to the nearest integer, halves to the even neighbour.
inline int IXRound(double v) { return int(std::nearbyint(v)); }

/// The channels of an HSV colour in hue sextant i (0 .. 5) from its value V and
/// the falling, rising and flat levels q, t and p.
inline void IXHueSextant(int i, int V, int p, int q, int t, int& r, int& g, int& b) {
  switch (i) {
    case 0: r = V; g = t; b = p; break;
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    default: r = V; g = p; b = q; break;
  }
}

/// The gray weights of the settings (percent of red, green and blue), read once per operation.
struct TIXGrayCoefs {
  int r, g, b;
  TIXGrayCoefs() {
    const TIXImageGlobalSettings* s = IXGetGlobalSettings();
    r = s->RedToGrayCoef();
    g = s->GreenToGrayCoef();
    b = s->BlueToGrayCoef();
  }
  int operator()(int R, int G, int B) const { return IXGrayOf(R, G, B, r, g, b); }
  int operator()(const TRGB& c) const { return IXGrayOf(c.r, c.g, c.b, r, g, b); }
};

/// Every row of a bitmap held at once (a file-backed image keeps each row mapped
/// until the holder goes), for kernels that read rows in any order.
class TIXHeldRows {
 public:
  explicit TIXHeldRows(TIXBitmap* Bitmap) : fBitmap(Bitmap), fRows(std::size_t(Bitmap->Height())) {
    for (int y = 0; y < Bitmap->Height(); ++y) fRows[std::size_t(y)] = Bitmap->GetRow(y);
  }
  ~TIXHeldRows() {
    for (int y = int(fRows.size()) - 1; y >= 0; --y) fBitmap->FreeRow(y);
  }
  TIXHeldRows(const TIXHeldRows&) = delete;
  TIXHeldRows& operator=(const TIXHeldRows&) = delete;
  std::uint8_t* operator[](int y) const { return fRows[std::size_t(y)]; }

 private:
  TIXBitmap* fBitmap;
  std::vector<std::uint8_t*> fRows;
};
