// Plain forms of the processing routines the image container relies on.
#include "imaging/processing/ixproc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/container/ixsettings.h"

namespace {
int BytesPerPixel(TIXBitmap* b) { return b->BitCount() / 8; }

// Copies one pixel (any format) from (sx) of row s to (dx) of row d.
inline void CopyPixel(std::uint8_t* d, int dx, const std::uint8_t* s, int sx, int bpp, bool onebit) {
  if (onebit) {
    bool v = (s[sx >> 3] & (0x80 >> (sx & 7))) != 0;
    if (v) d[dx >> 3] |= std::uint8_t(0x80 >> (dx & 7));
    else d[dx >> 3] &= std::uint8_t(~(0x80 >> (dx & 7)));
  } else {
    std::memcpy(d + std::size_t(dx) * std::size_t(bpp), s + std::size_t(sx) * std::size_t(bpp), std::size_t(bpp));
  }
}

// A whole quarter-turn count when Angle is a multiple of 90 degrees, else -1.
int QuarterTurns(double Angle) {
  double q = Angle / 90.0;
  if (q != std::trunc(q)) return -1;
  long long n = (long long)q % 4;
  if (n < 0) n += 4;
  return int(n);
}

// Rotates counter-clockwise by whole quarter turns, exactly, for every format.
void RotateQuarter(TIXBitmap* Bitmap, int turns) {
  if (turns == 0 || Bitmap->IsEmpty()) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  const bool onebit = Bitmap->PixelFormat() == ix1g;
  const int bpp = BytesPerPixel(Bitmap);
  TIXBitmap src;
  src.AssignImage(Bitmap);
  const int nw = turns == 2 ? w : h, nh = turns == 2 ? h : w;
  TIXBitmap dst;
  dst.SetMinFileSize(Bitmap->MinFileSize());
  if (!dst.Allocate(nw, nh, Bitmap->PixelFormat())) return;
  src.CopyPaletteTo(&dst);
  for (int y = 0; y < nh; ++y) {
    std::uint8_t* d = dst.GetRow(y);
    if (onebit) std::memset(d, 0, std::size_t(dst.RowLen()));
    for (int x = 0; x < nw; ++x) {
      int sx, sy;
      switch (turns) {
        case 1: sx = w - 1 - y; sy = x; break;          // counter-clockwise
        case 2: sx = w - 1 - x; sy = h - 1 - y; break;
        default: sx = y; sy = h - 1 - x; break;         // clockwise
      }
      const std::uint8_t* s = src.GetRow(sy);
      CopyPixel(d, x, s, sx, bpp, onebit);
      src.FreeRow(sy);
    }
    dst.FreeRow(y);
  }
  Bitmap->AssignImage(&dst);
}

// Nearest-neighbour rotation by any angle into the bounding size.
void RotateNearest(TIXBitmap* Bitmap, double Angle, double Background) {
  int q = QuarterTurns(Angle);
  if (q >= 0) {
    RotateQuarter(Bitmap, q);
    return;
  }
  if (Bitmap->IsEmpty()) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  const double a = Angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  const int nw = std::max(1, int(std::ceil(std::fabs(w * ca) + std::fabs(h * sa) - 1e-9)));
  const int nh = std::max(1, int(std::ceil(std::fabs(w * sa) + std::fabs(h * ca) - 1e-9)));
  TIXBitmap src;
  src.AssignImage(Bitmap);
  TIXBitmap dst;
  if (!dst.Allocate(nw, nh, Bitmap->PixelFormat())) return;
  src.CopyPaletteTo(&dst);
  dst.Fill(Background);
  const bool onebit = Bitmap->PixelFormat() == ix1g;
  const int bpp = BytesPerPixel(Bitmap);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, ncx = (nw - 1) / 2.0, ncy = (nh - 1) / 2.0;
  for (int y = 0; y < nh; ++y) {
    std::uint8_t* d = dst.GetRow(y);
    for (int x = 0; x < nw; ++x) {
      // Inverse mapping; y grows downward, so a counter-clockwise turn on screen.
      double dx = x - ncx, dy = y - ncy;
      int sx = int(std::lround(dx * ca - dy * sa + cx));
      int sy = int(std::lround(dx * sa + dy * ca + cy));
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const std::uint8_t* s = src.GetRow(sy);
      CopyPixel(d, x, s, sx, bpp, onebit);
      src.FreeRow(sy);
    }
    dst.FreeRow(y);
  }
  Bitmap->AssignImage(&dst);
}
}  // namespace

void IXFlipBitmap(TIXBitmap* Bitmap, TFlipDir Dir) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  if (Dir == fdVertical) {
    TIXBitmap tmp;
    tmp.AssignImage(Bitmap);
    const auto n = std::size_t(std::min(tmp.RowLen(), Bitmap->RowLen()));
    for (int y = 0; y < h; ++y) {
      std::uint8_t* d = Bitmap->GetRow(y);
      std::memcpy(d, tmp.GetScanLine(h - 1 - y), n);
      Bitmap->FreeRow(y);
    }
  } else {
    const bool onebit = Bitmap->PixelFormat() == ix1g;
    const int bpp = BytesPerPixel(Bitmap);
    std::vector<std::uint8_t> row(std::size_t(Bitmap->RowLen()));
    for (int y = 0; y < h; ++y) {
      std::uint8_t* d = Bitmap->GetRow(y);
      std::memcpy(row.data(), d, row.size());
      for (int x = 0; x < w; ++x) CopyPixel(d, x, row.data(), w - 1 - x, bpp, onebit);
      Bitmap->FreeRow(y);
    }
  }
  if (Bitmap->HasAlphaChannel()) IXFlipBitmap(Bitmap->AlphaChannel(), Dir);
}

// ---- rotation ----------------------------------------------------------------------------------------

void IXRotateAnyFormat(TIXBitmap* Bitmap, TColor Background, double Angle, const TIXProgressEvent&, void*) {
  RotateNearest(Bitmap, Angle, double(Background));
}

void IXRotateShear24(TIXBitmap* Bitmap, bool, TRGB Background, double Angle, const TIXProgressEvent&, void*) {
  TColor bg = Bitmap && Bitmap->PixelFormat() == ix1g ? ((Background.r | Background.g | Background.b) ? 1 : 0)
                                                       : IXRGBToColor(Background);
  RotateNearest(Bitmap, Angle, double(bg));
}

void IXRotateShear8(TIXBitmap* Alpha, bool, int Background, double Angle, const TIXProgressEvent&, void*) {
  RotateNearest(Alpha, Angle, Background);
}

void IXRotateInterpolated24(TIXBitmap* Bitmap, TColor Background, TIXAntialiasMode, double Angle,
                            const TIXProgressEvent&, void*) {
  RotateNearest(Bitmap, Angle, double(Background));
}

void IXRotateInterpolated8(TIXBitmap* Alpha, int Background, TIXAntialiasMode, double Angle) {
  RotateNearest(Alpha, Angle, Background);
}

void IXRotateNearest8(TIXBitmap* Alpha, int Background, double Angle) { RotateNearest(Alpha, Angle, Background); }

// ---- platform bitmaps ------------------------------------------------------------------------------------

void IXCopyTBitmap(TBitmap* Source, TBitmap* Dest) {
  if (!Source || !Dest || Source == Dest) return;
  Dest->SetSize(1, 1);
  Dest->SetPixelFormat(Source->PixelFormat());
  Dest->SetMonochrome(Source->Monochrome());
  if (Source->Empty()) return;
  Dest->SetSize(Source->Width(), Source->Height());
  Dest->ColorTable() = Source->ColorTable();
  const auto n = std::size_t(Source->RowLen());
  for (int y = 0; y < Source->Height(); ++y) std::memcpy(Dest->ScanLine(y), Source->ScanLine(y), n);
}

std::unique_ptr<TBitmap> IXCloneTBitmap(TBitmap* Source) {
  auto b = std::make_unique<TBitmap>();
  IXCopyTBitmap(Source, b.get());
  return b;
}

// ---- packed DIBs -------------------------------------------------------------------------------------------

namespace {
std::uint32_t Rd32(const std::uint8_t* p) { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
std::uint16_t Rd16(const std::uint8_t* p) { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
void Wr32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void Wr16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
}  // namespace

int IXCopyDIBToBitmap(const void* BitmapInfo, TIXBitmap* Bitmap, const void* Pixels) {
  if (!BitmapInfo || !Bitmap) return 0;
  const auto* hdr = static_cast<const std::uint8_t*>(BitmapInfo);
  const std::uint32_t hsize = Rd32(hdr);
  const auto w = std::int32_t(Rd32(hdr + 4));
  const auto hraw = std::int32_t(Rd32(hdr + 8));
  const int bits = Rd16(hdr + 14);
  const std::uint32_t compression = Rd32(hdr + 16);
  std::uint32_t used = Rd32(hdr + 32);
  if (w <= 0 || hraw == 0 || hraw == INT32_MIN || compression != 0) return bits;
  const bool topdown = hraw < 0;
  const int h = topdown ? -hraw : hraw;
  int entries = bits <= 8 ? (used ? int(used) : 1 << bits) : 0;
  const std::uint8_t* table = hdr + hsize;
  const std::uint8_t* px = Pixels ? static_cast<const std::uint8_t*>(Pixels) : table + entries * 4;
  const std::int64_t rl = IXCalcRowLen(w, bits, 32);
  auto srcRow = [&](int y) { return px + (topdown ? y : h - 1 - y) * rl; };
  auto pal = [&](int i) {
    if (i >= entries) return TRGB{0, 0, 0};
    return TRGB{table[i * 4], table[i * 4 + 1], table[i * 4 + 2]};
  };
  if (bits == 1) {
    if (!Bitmap->Allocate(w, h, ix1g)) return bits;
    // Keep set bits white whatever order the colour table has.
    const bool inverted = entries >= 2 && IXRGBToGray(pal(0)) > IXRGBToGray(pal(1));
    for (int y = 0; y < h; ++y) {
      std::uint8_t* d = Bitmap->GetRow(y);
      const std::uint8_t* s = srcRow(y);
      for (std::int64_t i = 0; i < std::min(rl, Bitmap->RowLen()); ++i) d[i] = inverted ? std::uint8_t(~s[i]) : s[i];
      Bitmap->FreeRow(y);
    }
    return bits;
  }
  if (!Bitmap->Allocate(w, h, ix24RGB)) return bits;
  for (int y = 0; y < h; ++y) {
    auto* d = reinterpret_cast<TRGB*>(Bitmap->GetRow(y));
    const std::uint8_t* s = srcRow(y);
    for (int x = 0; x < w; ++x) {
      TRGB c{0, 0, 0};
      switch (bits) {
        case 4: c = pal((x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4)); break;
        case 8: c = pal(s[x]); break;
        case 16: {
          std::uint16_t v = Rd16(s + x * 2);
          c = TRGB{std::uint8_t((v & 31) << 3), std::uint8_t(((v >> 5) & 31) << 3), std::uint8_t(((v >> 10) & 31) << 3)};
          break;
        }
        case 24: c = TRGB{s[x * 3], s[x * 3 + 1], s[x * 3 + 2]}; break;
        case 32: c = TRGB{s[x * 4], s[x * 4 + 1], s[x * 4 + 2]}; break;
        default: break;
      }
      d[x] = c;
    }
    Bitmap->FreeRow(y);
  }
  return bits;
}

std::vector<std::uint8_t> _CopyBitmaptoDIBEx(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, int DPIX, int DPIY) {
  std::vector<std::uint8_t> dib;
  if (!Bitmap || Bitmap->IsEmpty()) return dib;
  TIXBitmap conv;
  TIXBitmap* src = Bitmap;
  TIXPixelFormat pf = Bitmap->PixelFormat();
  if (pf != ix1g && pf != ix8p && pf != ix8g && pf != ix24RGB) {
    conv.Allocate(Bitmap->Width(), Bitmap->Height(), ix24RGB);
    TIXBitmap tmp;
    tmp.AssignImage(Bitmap);
    conv.CopyAndConvertFormat(&tmp);
    src = &conv;
    pf = ix24RGB;
  }
  if ((x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) || (x2 == 0 && y2 == 0)) {
    x1 = 0;
    y1 = 0;
    x2 = src->Width() - 1;
    y2 = src->Height() - 1;
  }
  IXOrderCoords(x1, y1, x2, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, src->Width() - 1);
  y2 = std::min(y2, src->Height() - 1);
  if (x2 < x1 || y2 < y1) return dib;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  const int bits = pf == ix1g ? 1 : pf == ix24RGB ? 24 : 8;
  const int entries = bits == 1 ? 2 : bits == 8 ? 256 : 0;
  const std::int64_t rl = IXCalcRowLen(w, bits, 32);
  dib.assign(std::size_t(40 + entries * 4 + rl * h), 0);
  std::uint8_t* p = dib.data();
  Wr32(p, 40);
  Wr32(p + 4, std::uint32_t(w));
  Wr32(p + 8, std::uint32_t(h));
  Wr16(p + 12, 1);
  Wr16(p + 14, std::uint16_t(bits));
  Wr32(p + 20, std::uint32_t(rl * h));
  Wr32(p + 24, std::uint32_t(std::lround(DPIX / 0.0254)));
  Wr32(p + 28, std::uint32_t(std::lround(DPIY / 0.0254)));
  Wr32(p + 32, std::uint32_t(entries));
  std::uint8_t* table = p + 40;
  for (int i = 0; i < entries; ++i) {
    TRGB c = bits == 1 ? (i ? TRGB{255, 255, 255} : TRGB{0, 0, 0})
                       : pf == ix8p ? src->GetPalette(i) : TRGB{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    table[i * 4] = c.b;
    table[i * 4 + 1] = c.g;
    table[i * 4 + 2] = c.r;
  }
  std::uint8_t* px = table + entries * 4;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* d = px + (h - 1 - y) * rl;
    const std::uint8_t* s = src->GetScanLine(y1 + y);
    if (bits == 1) IXCopyBits(d, s, 0, x1, w, int(src->RowLen()));
    else std::memcpy(d, s + std::int64_t(x1) * (bits / 8), std::size_t(w) * std::size_t(bits / 8));
  }
  return dib;
}

