// Colour-depth conversions: gray, black and white by threshold, ordered dither,
// error diffusion and local threshold, and the reduction to a quantised palette.
#include "imaging/processing/ixcolordepth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/ixcoloradjust.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprogress.h"
#include "imaging/processing/ixquantizer.h"

const std::uint8_t IXOrderedDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

namespace {

// The colours of one row as the threshold reads them: 16-bit samples by their
// high byte, reals times 255, CMYK and Lab converted.
void RowColours(TIXBitmap* B, int y, std::vector<TRGB>& out) {
  const int w = B->Width();
  out.resize(std::size_t(w));
  const std::uint8_t* p = B->GetScanLine(y);
  TRGB* o = out.data();
  switch (B->PixelFormat()) {
    case ix8p:
      for (int x = 0; x < w; ++x) o[x] = B->GetPalette(p[x]);
      break;
    case ix8g:
      for (int x = 0; x < w; ++x) o[x] = TRGB{p[x], p[x], p[x]};
      break;
    case ix16g:
      for (int x = 0; x < w; ++x) o[x] = TRGB{p[x * 2 + 1], p[x * 2 + 1], p[x * 2 + 1]};
      break;
    case ix24RGB: std::memcpy(o, p, std::size_t(w) * 3); break;
    case ix32f:
      for (int x = 0; x < w; ++x) {
        float f;
        std::memcpy(&f, p + std::size_t(x) * 4, 4);
        const auto v = std::uint8_t(IXTruncOr<std::int64_t>(double(f) * 255, 0) & 0xFF);
        o[x] = TRGB{v, v, v};
      }
      break;
    case ixCMYK: IXConvertCMYKRowToRGB(reinterpret_cast<const TCMYK*>(p), o, w); break;
    case ix48RGB:
      for (int x = 0; x < w; ++x) o[x] = IXMakeRGB(p[x * 6 + 1], p[x * 6 + 3], p[x * 6 + 5]);
      break;
    case ixCIELab:
      for (int x = 0; x < w; ++x) {
        TCIELab c;
        std::memcpy(&c, p + std::size_t(x) * 3, 3);
        o[x] = IXCIELabToRGB(c);
      }
      break;
    case ix32RGB:
      for (int x = 0; x < w; ++x) o[x] = TRGB{p[x * 4], p[x * 4 + 1], p[x * 4 + 2]};
      break;
    default:
      for (int x = 0; x < w; ++x) o[x] = B->GetPixels(x, y);
      break;
  }
}

// Maximum-entropy threshold of the gray histogram; -2 when no level splits it.
int MaxEntropyThreshold(TIXBitmap* B) {
  std::int64_t h[256];
  IXGrayHistogram(B, h);
  const double total = double(B->Width()) * B->Height();
  double p[256], Ht = 0;
  for (int i = 0; i < 256; ++i) {
    p[i] = double(h[i]) / total;
    if (p[i] != 0) Ht -= p[i] * std::log(p[i]);
  }
  const std::int64_t all = std::int64_t(B->Width()) * B->Height();
  // The best score starts below any criterion: a two-level image (a black and white
  // scan) scores 0 for every level up to rounding and must still split.
  double best = -std::numeric_limits<double>::infinity();
  int threshold = -2;
  std::int64_t below = 0;
  double P = 0, Hb = 0;
  for (int t = 1; t < 256; ++t) {
    below += h[t - 1];
    P += p[t - 1];
    if (p[t - 1] != 0) Hb -= p[t - 1] * std::log(p[t - 1]);
    if (below == 0 || below == all) continue;
    const double crit = std::log(P - P * P) + Hb / P + (Ht - Hb) / (1 - P);
    if (crit > best) {
      best = crit;
      threshold = t;
    }
  }
  return threshold;
}

// Hands a new ix1g result to the image, keeping its alpha channel.
void TakeBW(TIXBitmap* Bitmap, TIXBitmap* BW) { Bitmap->AssignImage(BW); }
}  // namespace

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

void IXConvertToBWOrdered(TIXBitmap* Bitmap, TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  TIXBitmap bw(w, h, ix1g);
  TIXProgressSender progress(Progress);
  const TIXGrayCoefs gray;
  for (int y = 0; y < h; ++y) {
    const auto* p = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y));
    std::uint8_t* d = bw.GetScanLine(y);
    std::memset(d, 0, std::size_t(bw.RowLen()));
    for (int x = 0; x < w; ++x) {
      const TRGB& c = p[x];
      const int level = (c.r >= 251 && c.g >= 251 && c.b >= 251) ? 64 : gray(c) >> 2;
      if (level > IXOrderedDitherMatrix[x & 7][y & 7]) d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    progress.Send(int((y + 1) * 100 / (h + 0.5)));
  }
  TakeBW(Bitmap, &bw);
}

void IXConvertToBWThreshold(TIXBitmap* Bitmap, int Threshold, TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB) return;
  TIXBitmap bw(Bitmap->Width(), Bitmap->Height(), ix1g);
  IXThresholdToBW(Bitmap, &bw, Threshold, Progress);
  TakeBW(Bitmap, &bw);
}

void IXThresholdToBW(TIXBitmap* Source, TIXBitmap* Dest, int Threshold, TProgressRec* Progress) {
  if (!Source || !Dest || Source->IsEmpty()) return;
  const int w = Source->Width(), h = Source->Height();
  if (Dest->Width() != w || Dest->Height() != h || Dest->PixelFormat() != ix1g) return;
  if (Source->PixelFormat() == ix1g) {
    const auto n = std::size_t(std::min(Dest->RowLen(), Source->RowLen()));
    for (int y = 0; y < h; ++y) std::memcpy(Dest->GetScanLine(y), Source->GetScanLine(y), n);
    return;
  }
  if (Threshold == -1) {
    int r, g, b;
    IXAverageRGB(Source, r, g, b);
    Threshold = TIXGrayCoefs()(r, g, b);
  } else if (Threshold == -2) {
    Threshold = MaxEntropyThreshold(Source);
  }
  TIXProgressSender progress(Progress);
  const TIXGrayCoefs gray;
  std::vector<TRGB> row;
  for (int y = 0; y < h; ++y) {
    RowColours(Source, y, row);
    std::uint8_t* d = Dest->GetScanLine(y);
    std::memset(d, 0, std::size_t(Dest->RowLen()));
    for (int x = 0; x < w; ++x)
      if (gray(row[std::size_t(x)]) >= Threshold) d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    progress.Send(int((y + 1) * 100 / (h + 0.5)));
  }
}

void IXGrayHistogram(TIXBitmap* Bitmap, std::int64_t* Histogram) {
  std::fill(Histogram, Histogram + 256, 0);
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  const TIXGrayCoefs gray;
  std::vector<TRGB> row;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = Bitmap->GetScanLine(y);
    switch (pf) {
      case ix1g:
        for (int x = 0; x < w; ++x) ++Histogram[(p[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0];
        break;
      case ix8g:
        for (int x = 0; x < w; ++x) ++Histogram[p[x]];
        break;
      case ix16g:
        for (int x = 0; x < w; ++x) ++Histogram[p[x * 2 + 1]];
        break;
      case ix32f:
        for (int x = 0; x < w; ++x) {
          float f;
          std::memcpy(&f, p + std::size_t(x) * 4, 4);
          // Samples outside 0..1 are limited so that the counter stays in range.
          ++Histogram[std::clamp(IXTruncClamp<int>(std::clamp(double(f), 0.0, 1.0) * 255), 0, 255)];  // NaN counts as 0
        }
        break;
      case ix48RGB:
        for (int x = 0; x < w; ++x) ++Histogram[gray(p[x * 6 + 1], p[x * 6 + 3], p[x * 6 + 5])];
        break;
      case ix8p:
      case ix24RGB:
      case ix32RGB:
      case ixCMYK:
      case ixCIELab:
        RowColours(Bitmap, y, row);
        for (int x = 0; x < w; ++x) ++Histogram[gray(row[std::size_t(x)])];
        break;
      default: break;
    }
  }
}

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
      const int out = std::floor(v + 0.5) >= 128 ? 255 : 0;
      if (out) o[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      const double e = v - out;
      next[std::size_t(x)] += e * 5 / 16;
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
  TIXBitmap g(w, h, ix8g);
  if (Source->PixelFormat() == ix8g) g.AssignImage(Source);
  else g.CopyAndConvertFormat(Source);
  if (!Dest->Allocate(w, h, ix1g)) return;
  // A window below 2 pixels would hold nothing.
  const int half = std::max(WinSize, 2) / 2;
  std::vector<std::uint8_t> gray(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(gray.data() + std::size_t(y) * std::size_t(w), g.GetScanLine(y), std::size_t(w));
  // Window sums from a summed-area table, so the mean costs the same at any size.
  std::vector<std::int64_t> sat;
  if (Mode == ixtMean) {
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
    const int ya = std::max(y - half + 1, 0), yb = std::min(y + half, h - 1);
    std::uint8_t* d = Dest->GetScanLine(y);
    std::memset(d, 0, std::size_t(Dest->RowLen()));
    for (int x = 0; x < w; ++x) {
      const int xa = std::max(x - half + 1, 0), xb = std::min(x + half, w - 1);
      int t = 0;
      if (Mode == ixtMean) {
        const auto W1 = std::size_t(w + 1);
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
          const auto mid = win.begin() + std::ptrdiff_t(win.size() / 2);
          std::nth_element(win.begin(), mid, win.end());
          t = *mid;
        } else {
          const auto mm = std::minmax_element(win.begin(), win.end());
          t = (*mm.first + *mm.second) >> 1;
        }
      }
      t -= Offset;
      if (gray[std::size_t(y) * std::size_t(w) + std::size_t(x)] >= t) d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    progress.Send(int(double(y) / h * 100));
  }
}
