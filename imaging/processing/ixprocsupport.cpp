// Plain forms of the processing routines that rendering and blending rely on:
// HSL conversion, 1-bit and 8-bit resampling, the 1-bit row expansion and the unit's start-up.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/container/ixdib.h"
#include "imaging/processing/ixproc.h"
#include "imaging/processing/ixresample.h"

namespace {
// Eight 3-byte pixels per 1-bit byte, filled by IXProcInitialize.
std::array<std::array<std::uint8_t, 24>, 256> gExpand1Bit;
bool gExpandBuilt = false;

void BuildExpandTable() {
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b) {
      const std::uint8_t c = (v & (0x80 >> b)) ? 255 : 0;
      for (int k = 0; k < 3; ++k) gExpand1Bit[std::size_t(v)][std::size_t(b * 3 + k)] = c;
    }
  gExpandBuilt = true;
}

inline bool Bit(const std::uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

std::uint8_t UnitToByte(double v) { return std::uint8_t(std::clamp<long>(std::lround(v * 255.0), 0, 255)); }

// First source index of destination cell i of n over a span of len, and one past its last (never empty).
inline void Box(int i, int n, int len, int& from, int& to) {
  from = int(std::int64_t(i) * len / n);
  to = std::max(from + 1, int(std::int64_t(i + 1) * len / n));
}
}  // namespace

void IXRGBToHSL(const TRGB& RGB, double& H, double& S, double& L) {
  const double r = RGB.r / 255.0, g = RGB.g / 255.0, b = RGB.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  L = (mx + mn) / 2;
  if (mx == mn) {
    H = 0;
    S = 0;
    return;
  }
  const double d = mx - mn;
  S = L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r) H = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g) H = (b - r) / d + 2;
  else H = (r - g) / d + 4;
  H /= 6;
}

void IXHSLToRGB(TRGB& RGB, double H, double S, double L) {
  H -= std::floor(H);
  S = std::clamp(S, 0.0, 1.0);
  L = std::clamp(L, 0.0, 1.0);
  if (S == 0) {
    RGB.r = RGB.g = RGB.b = UnitToByte(L);
    return;
  }
  const double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double p = 2 * L - q;
  RGB.r = UnitToByte(HueToChannel(p, q, H + 1.0 / 3));
  RGB.g = UnitToByte(HueToChannel(p, q, H));
  RGB.b = UnitToByte(HueToChannel(p, q, H - 1.0 / 3));
}

void IXStretchBWToGray24(TIXBitmap* Source, int x1, int y1, int x2, int y2, TIXBitmap* Dest) {
  if (!Source || !Dest || Source->PixelFormat() != ix1g || Dest->PixelFormat() != ix24RGB) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Source->Width() - 1);
  y2 = std::min(y2, Source->Height() - 1);
  const int sw = x2 - x1 + 1, sh = y2 - y1 + 1, dw = Dest->Width(), dh = Dest->Height();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  const auto n = std::size_t(dw);
  std::vector<int> from(n), to(n), sum(n);
  for (int x = 0; x < dw; ++x) Box(x, dw, sw, from[std::size_t(x)], to[std::size_t(x)]);
  for (int y = 0; y < dh; ++y) {
    int r0, r1;
    Box(y, dh, sh, r0, r1);
    std::fill(sum.begin(), sum.end(), 0);
    for (int sy = r0; sy < r1; ++sy) {
      const std::uint8_t* s = Source->GetScanLine(y1 + sy);
      for (int x = 0; x < dw; ++x)
        for (int sx = from[std::size_t(x)]; sx < to[std::size_t(x)]; ++sx) sum[std::size_t(x)] += Bit(s, x1 + sx);
    }
    auto* d = reinterpret_cast<TRGB*>(Dest->GetScanLine(y));
    for (int x = 0; x < dw; ++x) {
      const int n = (to[std::size_t(x)] - from[std::size_t(x)]) * (r1 - r0);
      const auto v = std::uint8_t(sum[std::size_t(x)] * 255 / n);
      d[x] = TRGB{v, v, v};
    }
  }
}

void IXResample1Bit(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter) {
  if (!Source || !Dest || Source->PixelFormat() != ix1g || Source->IsEmpty() || Dest->IsEmpty()) return;
  const int sw = Source->Width(), sh = Source->Height(), dw = Dest->Width(), dh = Dest->Height();
  const bool project = Filter == rfProjectBW || Filter == rfProjectWB;
  if (!project) {
    if (Dest->PixelFormat() != ix24RGB) Dest->Allocate(dw, dh, ix24RGB);
    if (dw <= sw && dh <= sh) {
      IXStretchBWToGray24(Source, 0, 0, sw - 1, sh - 1, Dest);
      return;
    }
    for (int y = 0; y < dh; ++y) {
      const std::uint8_t* s = Source->GetScanLine(int(std::int64_t(y) * sh / dh));
      auto* d = reinterpret_cast<TRGB*>(Dest->GetScanLine(y));
      for (int x = 0; x < dw; ++x) {
        const std::uint8_t v = Bit(s, int(std::int64_t(x) * sw / dw)) ? 255 : 0;
        d[x] = TRGB{v, v, v};
      }
    }
    return;
  }
  if (Dest->PixelFormat() != ix1g) Dest->Allocate(dw, dh, ix1g);
  // The preferred colour wins when it occurs anywhere in the box, so thin lines survive.
  const bool preferWhite = Filter == rfProjectWB;
  for (int y = 0; y < dh; ++y) {
    int r0, r1;
    Box(y, dh, sh, r0, r1);
    std::uint8_t* d = Dest->GetScanLine(y);
    std::memset(d, 0, std::size_t(Dest->RowLen()));
    for (int x = 0; x < dw; ++x) {
      int c0, c1;
      Box(x, dw, sw, c0, c1);
      bool found = false;
      for (int sy = r0; sy < r1 && !found; ++sy) {
        const std::uint8_t* s = Source->GetScanLine(sy);
        for (int sx = c0; sx < c1 && !found; ++sx) found = Bit(s, sx) == preferWhite;
      }
      if (found == preferWhite) d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
  }
}

void IXResampleGray8(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty()) return;
  if (Filter == rfNone) IXStretchNearest(Source, Dest);
  else ResampleBitmap(Source, Dest, nullptr, Filter, nullptr, nullptr);
}

void IXResample(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter, void* Sender,
                const TIXProgressEvent& OnProgress) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty()) return;
  const int dw = Dest->Width(), dh = Dest->Height();
  if (dw == Source->Width() && dh == Source->Height()) {
    Dest->Assign(Source);
    return;
  }
  const TIXPixelFormat f = Source->PixelFormat();
  if (Filter == rfNone) {
    if (Dest->PixelFormat() != f) Dest->Allocate(dw, dh, f);
    Source->CopyPaletteTo(Dest);
    IXStretchNearest(Source, Dest, Sender, OnProgress);
  } else if (f == ix1g) {
    IXResample1Bit(Source, Dest, Filter);
  } else {
    ResampleBitmap(Source, Dest, nullptr, Filter, OnProgress, Sender);
  }
  if (Source->HasAlphaChannel()) {
    TIXBitmap* a = Dest->AlphaChannel();
    if (a->Width() != dw || a->Height() != dh) a->Allocate(dw, dh, ix8g);
    IXResampleGray8(Source->AlphaChannel(), a, Filter);
    a->SetFull(Source->AlphaChannel()->Full());
  }
}

void IXExpand1BitRowTo24(const std::uint8_t* Row, std::uint8_t* Out, int Count) {
  if (!gExpandBuilt) BuildExpandTable();
  const int whole = Count / 8;
  for (int i = 0; i < whole; ++i) std::memcpy(Out + std::size_t(i) * 24, gExpand1Bit[Row[i]].data(), 24);
  const int rest = Count - whole * 8;
  if (rest > 0) std::memcpy(Out + std::size_t(whole) * 24, gExpand1Bit[Row[whole]].data(), std::size_t(rest) * 3);
}

void IXGammaCorrectDIB(std::vector<std::uint8_t>& DIB, double Gamma) {
  if (Gamma <= 0 || DIB.size() < sizeof(TBitmapInfoHeader)) return;
  TBitmapInfoHeader h;
  std::memcpy(&h, DIB.data(), sizeof h);
  if (h.biBitCount != 24 || h.biCompression != 0) return;
  std::array<std::uint8_t, 256> t;
  for (int i = 0; i < 256; ++i) t[std::size_t(i)] = UnitToByte(std::pow(i / 255.0, 1.0 / Gamma));
  for (std::size_t i = h.biSize; i < DIB.size(); ++i) DIB[i] = t[DIB[i]];
}

void IXProcInitialize() { BuildExpandTable(); }

void IXProcFinalize() {}
