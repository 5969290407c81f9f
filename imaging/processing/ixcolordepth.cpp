// Colour-depth conversions: gray, error diffusion, local threshold and the
// reduction to a quantised palette.
#include "imaging/processing/ixcolordepth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixquantizer.h"
#include "imaging/container/ixsettings.h"

// Reduces images to gray, to a few colours or to one bit per pixel, through functions that do not
// depend on each other. Gray and palette reduction rewrite an ix24RGB bitmap in place, and error
// diffusion replaces it with an ix1g one; these three do nothing for another format. The local
// threshold converts other formats itself and writes to a separate Dest. The gray conversion is
// the one that takes a rectangle, clipped to the image, with x2 and y2 exclusive.
void IXConvertToGray(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Bitmap->Width());
  y2 = std::min(y2, Bitmap->Height());
  if (x2 <= x1 || y2 <= y1) return;
  TIXProgressSender progress(Progress);
  const TIXGrayCoefs gray;
  for (int y = y1; y < y2; ++y) {
    auto* p = reinterpret_cast<TRGB*>(Bitmap->GetScanLine(y));
    for (int x = x1; x < x2; ++x) {
      const auto v = std::uint8_t(gray(p[x]));
      p[x] = TRGB{v, v, v};
    }
    progress.Send(int((y - y1 + 1) * 100 / (y2 - y1 - 0.5)));
  }
}

// The bitmap stays ix24RGB; its pixels are just limited to the palette's colours. A palette passed
// in needs room for NumColors entries, and a null one is replaced by a local table that lives as
// long as the quantizer.
void IXReduceColors(TIXBitmap* Bitmap, int NumColors, TRGB* Palette, TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB || NumColors < 1) return;
  std::vector<TRGB> own;
  if (!Palette) {
    own.assign(std::size_t(NumColors), TRGB{0, 0, 0});
    Palette = own.data();
  }
  TIXQuantizer q(Bitmap, Palette, NumColors);
  TIXProgressSender progress(Progress);
  const int w = Bitmap->Width(), h = Bitmap->Height();
  for (int y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<TRGB*>(Bitmap->GetScanLine(y));
    for (int x = 0; x < w; ++x) p[x] = Palette[q.GetRGBIndex(p[x])];
    progress.Send(int(100 / (h + 0.5) * (y + 1)));
  }
}

// Diffuses the rounding error in alternating directions, left to right and then right to left, so
// that the error does not always drift the same way. cur holds the error for this row and next
// that for the row below.
void IXConvertToBWFloydSteinberg(TIXBitmap* Bitmap, TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  TIXBitmap bw(w, h, ix1g);
  std::vector<double> cur(std::size_t(w), 0.0), next(std::size_t(w), 0.0);
  TIXProgressSender progress(Progress);
  const TIXGrayCoefs gray;
  int d = 1;
  for (int y = 0; y < h; ++y) {
    std::fill(next.begin(), next.end(), 0.0);
    const auto* p = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y));
    std::uint8_t* o = bw.GetScanLine(y);
    std::memset(o, 0, std::size_t(bw.RowLen()));
    for (int i = 0; i < w; ++i) {
      const int x = d > 0 ? i : w - 1 - i;
      const double v = gray(p[x]) + cur[std::size_t(x)];
      // Turns white from 127.5 upwards. A value of 100 becomes black with an error of 100: 43.75
      // goes ahead, 31.25 below, 6.25 below ahead and 18.75 below behind.
      const int out = std::floor(v + 0.5) >= 128 ? 255 : 0;
      if (out) o[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      const double e = v - out;
      next[std::size_t(x)] += e * 5 / 16;
      // d points ahead in the walking direction, so the same tests serve both directions; error
      // that would leave the image is dropped.
      if (x + d >= 0 && x + d < w) {
        cur[std::size_t(x + d)] += e * 7 / 16;
        next[std::size_t(x + d)] += e * 1 / 16;
      }
      if (x - d >= 0 && x - d < w) next[std::size_t(x - d)] += e * 3 / 16;
    }
    std::swap(cur, next);
    d = -d;
    progress.Send(int(100.0 / h * y));
  }
  Bitmap->Assign(&bw);
}

void IXConvertToBWLocalThreshold(TIXBitmap* Source, TIXBitmap* Dest, int WinSize, TProgressRec* Progress, int Offset,
                                 TIXThreshMode Mode) {
  if (!Source || !Dest || Source->IsEmpty()) return;
  const int w = Source->Width(), h = Source->Height();
  // Source is not read again once its gray values are in g, which happens before Dest is
  // allocated.
  TIXBitmap g(w, h, ix8g);
  if (Source->PixelFormat() == ix8g) g.AssignImage(Source);
  else g.CopyAndConvertFormat(Source);
  if (!Dest->Allocate(w, h, ix1g)) return;
  // A window below 2 pixels would hold nothing.
  const int half = std::max(WinSize, 2) / 2;
  // Rows are packed without padding, so windows can be addressed as y x w + x.
  std::vector<std::uint8_t> gray(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(gray.data() + std::size_t(y) * std::size_t(w), g.GetScanLine(y), std::size_t(w));
  // Window sums from a summed-area table, so the mean costs the same at any size.
  std::vector<std::int64_t> sat;
  if (Mode == ixtMean) {
    // One extra row and column of zeros spares windows at the top and left edge a special case.
    // The sums are 64 bits wide because about 8.4 million white pixels already exceed an int.
    sat.assign(std::size_t(w + 1) * std::size_t(h + 1), 0);
    for (int y = 0; y < h; ++y) {
      std::int64_t run = 0;
      for (int x = 0; x < w; ++x) {
        run += gray[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        sat[std::size_t(y + 1) * std::size_t(w + 1) + std::size_t(x + 1)] =
            sat[std::size_t(y) * std::size_t(w + 1) + std::size_t(x + 1)] + run;
      }
    }
  }
  std::vector<std::uint8_t> win;
  TIXProgressSender progress(Progress);
  for (int y = 0; y < h; ++y) {
    // A WinSize of 10 gives half 5 and rows y - 4 to y + 5. At the borders the window shrinks
    // instead of reading outside.
    const int ya = std::max(y - half + 1, 0), yb = std::min(y + half, h - 1);
    std::uint8_t* d = Dest->GetScanLine(y);
    std::memset(d, 0, std::size_t(Dest->RowLen()));
    for (int x = 0; x < w; ++x) {
      const int xa = std::max(x - half + 1, 0), xb = std::min(x + half, w - 1);
      int t = 0;
      if (Mode == ixtMean) {
        const auto W1 = std::size_t(w + 1);
        // The corner sum is added back because the strips above and to the left both took it away.
        const std::int64_t sum = sat[std::size_t(yb + 1) * W1 + std::size_t(xb + 1)] - sat[std::size_t(ya) * W1 + std::size_t(xb + 1)] -
                                 sat[std::size_t(yb + 1) * W1 + std::size_t(xa)] + sat[std::size_t(ya) * W1 + std::size_t(xa)];
        t = int(sum / (std::int64_t(yb - ya + 1) * (xb - xa + 1)));
      } else {
        win.clear();
        for (int yy = ya; yy <= yb; ++yy) {
          const std::uint8_t* r = gray.data() + std::size_t(yy) * std::size_t(w);
          win.insert(win.end(), r + xa, r + xb + 1);
        }
        if (Mode == ixtMedian) {
          // With an even count this is the upper of the two middle values: 10, 20, 30, 40 gives
          // 30, where the min-max mode below gives 25.
          const auto mid = win.begin() + std::ptrdiff_t(win.size() / 2);
          std::nth_element(win.begin(), mid, win.end());
          t = *mid;
        } else {
          const auto mm = std::minmax_element(win.begin(), win.end());
          t = (*mm.first + *mm.second) >> 1;
        }
      }
      // A positive Offset lowers the threshold: a mean of 120 and an Offset of 5 set the bit from
      // gray 115 upwards. With Offset 0 a uniform area comes out set, because equality counts.
      t -= Offset;
      if (gray[std::size_t(y) * std::size_t(w) + std::size_t(x)] >= t) d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    progress.Send(int(double(y) / h * 100));
  }
}
