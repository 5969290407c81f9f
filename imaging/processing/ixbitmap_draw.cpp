// TIXBitmap: drawing one image into a 24-bit destination with clipping, scaling
// (filtered through the resampler when asked) and the row renderers; the platform
// bitmap wrappers, StretchRectTo and MergeWithAlpha.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixdib.h"
#include "imaging/container/ixrenderrows.h"
#include "imaging/processing/ixresample.h"

namespace {
// Samples of float images may be NaN or huge: every conversion to an integer goes
// through these.
inline int TruncI(double v) { return IXTruncClamp<int>(v); }
// Nearest integer, halves to the even neighbour (the default rounding mode).
inline int RoundI(double v) { return IXRoundClamp<int>(v); }
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Clips a source rectangle to a source of SrcW x SrcH, shrinking the destination
// rectangle by the same share, so that no renderer reads outside the source rows.
// False when nothing remains.
bool ClipSourceRect(int SrcW, int SrcH, int& xDst, int& yDst, int& dxDst, int& dyDst, int& xSrc, int& ySrc,
                    int& dxSrc, int& dySrc) {
  // Works on one axis. The scale r is taken before any cut, so both cuts use the same ratio. With
  // len 100, src -10, dsrc 40 and ddst 80, r is 2: ten source pixels go, dst moves right by 20,
  // ddst becomes 60 and dsrc 30.
  auto clip = [](int len, int& dst, int& ddst, int& src, int& dsrc) {
    if (dsrc <= 0 || ddst <= 0) return false;
    const double r = double(ddst) / dsrc;
    if (src < 0) {
      // Limiting the cut to dsrc covers a run that lies wholly before the source: dsrc then falls
      // to 0 and the test at the end rejects it.
      const int cut = std::min(-src, dsrc);
      const int dcut = std::min(ddst, RoundI(cut * r));
      dst += dcut;
      ddst -= dcut;
      dsrc -= cut;
      src = 0;
    }
    // The sum is taken in 64 bits because src + dsrc can pass the int range. Here only the lengths
    // shrink: src 90 with dsrc 20, ddst 40 and len 100 leaves dsrc 10 and ddst 20.
    if (std::int64_t(src) + dsrc > len) {
      const int cut = int(std::int64_t(src) + dsrc - len);
      dsrc -= cut;
      ddst = std::min(ddst, RoundI(dsrc * r));
    }
    // A very small remainder can round to no destination pixel, and a src beyond len makes dsrc
    // negative; both count as nothing left.
    return dsrc > 0 && ddst > 0;
  };
  // When the columns vanish the rows are not clipped at all, so the rectangle is only usable after
  // a true result.
  return clip(SrcW, xDst, dxDst, xSrc, dxSrc) && clip(SrcH, yDst, dyDst, ySrc, dySrc);
}

// Copies the display adjustments of one image to another.
void CopyDisplayAdjustments(TIXBitmap* From, TIXBitmap* To) {
  for (int i = 0; i < 4; ++i) To->SetChannelOffset(i, From->GetChannelOffset(i));
  To->SetContrast(From->Contrast());
  To->SetWhiteValue(From->WhiteValue());
  To->SetBlackValue(From->BlackValue());
}

// The temporary of a resampling branch: the source rectangle (xSrc, ySrc, w, h) of
// Src resampled to dw x dh, with the alpha channel when WithAlpha. ix1g sources
// become ix1g under the project filters and ix24RGB otherwise; others go through
// ResampleBitmap.
bool ResampledRect(TIXBitmap* Src, int xSrc, int ySrc, int w, int h, int dw, int dh, TResampleFilter Filter,
                   bool WithAlpha, TIXBitmap& T2) {
  const TIXPixelFormat pf = Src->PixelFormat();
  TIXBitmap T1;
  // T1 holds just the wanted rectangle, so the resampler takes no samples from outside it.
  if (!T1.Allocate(w, h, pf)) return false;
  Src->CopyRectTo(&T1, xSrc, ySrc, 0, 0, w, h);
  if (pf == ix8p) Src->CopyPaletteTo(&T1);
  if (WithAlpha) {
    Src->AlphaChannel()->CopyRectTo(T1.AlphaChannel(), xSrc, ySrc, 0, 0, w, h);
    // The Full flag travels with the alpha values, here and again to T2, because the renderers
    // test it to decide whether alpha is applied.
    T1.AlphaChannel()->SetFull(Src->AlphaChannel()->Full());
  }
  if (pf == ix1g) {
    const bool project = Filter == rfProjectBW || Filter == rfProjectWB;
    // The project filters give black and white again; the other filters produce intermediate
    // levels, which one bit cannot hold.
    if (!T2.Allocate(dw, dh, project ? ix1g : ix24RGB)) return false;
    IXResample1Bit(&T1, &T2, Filter);
  } else {
    if (!T2.Allocate(dw, dh, pf)) return false;
    ResampleBitmap(&T1, &T2, nullptr, Filter, nullptr, nullptr);
  }
  if (WithAlpha) {
    TIXBitmap* a2 = T2.AlphaChannel();
    IXResampleGray8(T1.AlphaChannel(), a2, Filter);
    a2->SetFull(T1.AlphaChannel()->Full());
  }
  return true;
}
}  // namespace

// ---- RenderToTIXBitmap ----------------------------------------------------------------------------

void TIXBitmap::RenderToTIXBitmap(TIXBitmap* ABitmap, std::vector<std::uint8_t*>& ABitmapScanline,
                                  std::vector<int>& XLUT, std::vector<int>& YLUT, const TRect* UpdRect, int xDst,
                                  int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc, int dySrc,
                                  bool EnableAlpha, bool SolidBackground, int Transparency, TResampleFilter Filter,
                                  bool FreeTables, TIXRenderOperation RenderOperation, double Opacity) {
  const TIXAccessScope access(this, ixdRead);
  // The destination sizes are divisors below, so a zero must leave before the ratios are formed.
  if (!ABitmap || dxDst == 0 || dyDst == 0 || dxSrc == 0 || dySrc == 0) return;
  const int dw = ABitmap->Width(), dh = ABitmap->Height();
  if (yDst > dh - 1 || xDst > dw - 1) return;
  // Every renderer writes 3-byte pixels through rows taken once: another format, or
  // rows that live in a temporary file, would be written out of bounds.
  if (ABitmap->PixelFormat() != ix24RGB || (ABitmap->Location() == ixFile && ABitmapScanline.empty())) return;
  const int sw = Width(), sh = Height();
  if (sw <= 0 || sh <= 0) return;

  // Source pixels per destination pixel, taken from the rectangle as requested. The edge cuts and
  // the lookup tables both use these ratios, so clipping does not change the scale of the picture.
  const double ry = double(dySrc) / dyDst, rx = double(dxSrc) / dxDst;
  if (yDst < 0) {
    const int d = -yDst, k = RoundI(d * ry);
    dyDst -= d;
    ySrc += k;
    dySrc -= k;
    yDst = 0;
  }
  // With xDst -10, dxDst 100 and dxSrc 200, rx is 2: d is 10 and k is 20, leaving xDst 0, dxDst
  // 90, xSrc advanced by 20 and dxSrc 180.
  if (xDst < 0) {
    const int d = -xDst, k = RoundI(d * rx);
    dxDst -= d;
    xSrc += k;
    dxSrc -= k;
    xDst = 0;
  }
  // The overhang at the far edge shortens the sizes only. Truncating the source share errs towards
  // keeping a source row rather than losing one.
  if (std::int64_t(yDst) + dyDst > dh) {
    const int e = int(std::int64_t(yDst) + dyDst - dh);
    dyDst = dh - yDst;
    dySrc -= TruncI(e * ry);
  }
  if (std::int64_t(xDst) + dxDst > dw) {
    const int e = int(std::int64_t(xDst) + dxDst - dw);
    dxDst = dw - xDst;
    dxSrc -= TruncI(e * rx);
  }
  xDst = std::clamp(xDst, 0, dw - 1);
  yDst = std::clamp(yDst, 0, dh - 1);
  // Sizes made negative by the cuts above become 0 here, and ClipSourceRect then rejects them.
  dxDst = std::clamp(dxDst, 0, dw);
  dyDst = std::clamp(dyDst, 0, dh);
  xSrc = std::clamp(xSrc, 0, sw - 1);
  ySrc = std::clamp(ySrc, 0, sh - 1);
  dxSrc = std::clamp(dxSrc, 0, sw);
  dySrc = std::clamp(dySrc, 0, sh);
  // Clamped apart, the origin and the size may still pass the source's edge.
  if (!ClipSourceRect(sw, sh, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc)) return;

  const bool hasAlpha = EnableAlpha && HasAlphaChannel();
  // Filtering is only needed when the sizes differ. The scaled rectangle goes into a temporary,
  // which is then drawn one to one by a second call of this method.
  if (Filter != rfNone && (dxSrc != dxDst || dySrc != dyDst)) {
    TIXBitmap T2;
    bool ok;
    // One-bit images that do not grow in width are averaged straight to grey. This path carries no
    // alpha and the project filters must stay two-level, so those cases take the general one. The
    // source corners are inclusive, hence the - 1.
    if (PixelFormat() == ix1g && dxSrc >= dxDst && !hasAlpha && Filter != rfProjectBW && Filter != rfProjectWB) {
      ok = T2.Allocate(dxDst, dyDst, ix24RGB);
      if (ok) IXStretchBWToGray24(this, xSrc, ySrc, xSrc + dxSrc - 1, ySrc + dySrc - 1, &T2);
    } else {
      ok = ResampledRect(this, xSrc, ySrc, dxSrc, dySrc, dxDst, dyDst, Filter, hasAlpha, T2);
      // T2 stands in for this image in the second call, and the renderer reads contrast, offsets
      // and levels from the image it draws.
      CopyDisplayAdjustments(this, &T2);
    }
    if (!ok) return;
    std::vector<int> tx, ty;
    // Filter rfNone and equal sizes send this call down the direct branch, so it recurses once. It
    // gets tables of its own because T2 is addressed from 0, while the caller's tables hold
    // positions in this image.
    T2.RenderToTIXBitmap(ABitmap, ABitmapScanline, tx, ty, UpdRect, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst,
                         EnableAlpha, SolidBackground, Transparency, rfNone, true, RenderOperation, Opacity);
    return;
  }

  // Direct branch.
  const bool ownScanlines = ABitmapScanline.empty();
  // An empty row table is filled here with every destination row; a filled one is used as passed,
  // which saves fetching the rows again on repeated calls.
  if (ownScanlines) {
    ABitmapScanline.resize(std::size_t(dh));
    for (int y = 0; y < dh; ++y) ABitmapScanline[std::size_t(y)] = ABitmap->GetScanLine(y);
  }
  // Fixed-point steps through the source, from the clipped sizes. Equal sizes give exactly
  // kIXRenderUnitStep, which the shortcut test below relies on.
  const int yStep = TruncI(double(dySrc) / dyDst * kIXRenderUnitStep), xStep = TruncI(double(dxSrc) / dxDst * kIXRenderUnitStep);
  int x1 = xDst, x2 = std::min(xDst + dxDst - 1, dw - 1), y1 = yDst, y2 = std::min(yDst + dyDst - 1, dh - 1);
  // Right and Bottom count as the last column and row to draw: a Right of 50 still includes column
  // 50.
  if (UpdRect) {
    x1 = std::max(x1, UpdRect->Left);
    x2 = std::min(x2, UpdRect->Right);
    y1 = std::max(y1, UpdRect->Top);
    y2 = std::min(y2, UpdRect->Bottom);
  }
  x1 = std::clamp(x1, 0, dw - 1);
  x2 = std::clamp(x2, 0, dw - 1);
  y1 = std::clamp(y1, 0, dh - 1);
  y2 = std::clamp(y2, 0, dh - 1);
  // A row table passed in may hold fewer rows than the destination; drawing stops at its last
  // entry.
  y2 = std::min(y2, int(ABitmapScanline.size()) - 1);

  // Noted before the tables are filled, since these flags later decide which of them may be
  // cleared.
  const bool ownX = XLUT.empty(), ownY = YLUT.empty();
  // Tables passed in are read from the clipped origin on; they may be shorter or
  // point past this source.
  if (!ownY) {
    // Entry 0 belongs to row yDst, so 50 entries with yDst 10 allow rows up to 59. The loop then
    // drops trailing rows whose entry lies below this source.
    y2 = std::min<std::int64_t>(y2, std::int64_t(yDst) + std::int64_t(YLUT.size()) - 1);
    while (y2 >= y1 && YLUT[std::size_t(y2 - yDst)] >= sh) --y2;
  }
  if (!ownX) {
    // The same limit for columns, counted from xDst.
    x2 = std::min<std::int64_t>(x2, std::int64_t(xDst) + std::int64_t(XLUT.size()) - 1);
    while (x2 >= x1 && XLUT[std::size_t(x2 - xDst)] >= sw) --x2;
  }

  TIXBitmap* alpha = hasAlpha ? AlphaChannel() : nullptr;
  // An alpha channel flagged Full changes nothing, so it is left out and the cheaper path stays
  // open.
  const bool useAlpha = alpha && !alpha->Full();
  // The shortcut holds only if source pixels reach the destination unchanged and one to one. A new
  // adjustment that alters pixels must be added to this test, or it would be skipped for such
  // images.
  const bool shortcut = yStep == kIXRenderUnitStep && xStep == kIXRenderUnitStep && PixelFormat() == ix24RGB && !IsVirtual() &&
                        Transparency > 254 && Opacity >= 1 && !useAlpha && !EnableChannelOffset() &&
                        Contrast() == 0 && RenderOperation == ixlNormal && BlackValue() == 0 && WhiteValue() == 0;
  if (!shortcut) {
    // Tables built here start at the clipped origin, so that handed-back tables
    // read the same way as tables passed in.
    if (ownX) {
      // The table covers xDst to x2 even when x1 starts later, because entries are found by x -
      // xDst. With xSrc 20 and rx 2, the column five places after xDst reads source column 30. The
      // clamp catches rounding at the edges.
      XLUT.resize(std::size_t(std::max(0, x2 - xDst + 1)));
      for (int x = xDst; x <= x2; ++x)
        XLUT[std::size_t(x - xDst)] = std::clamp(TruncI((x - xDst) * rx + xSrc), 0, sw - 1);
    }
    if (ownY) {
      YLUT.resize(std::size_t(std::max(0, y2 - yDst + 1)));
      for (int y = yDst; y <= y2; ++y)
        YLUT[std::size_t(y - yDst)] = std::clamp(TruncI((y - yDst) * ry + ySrc), 0, sh - 1);
    }
  }

  // With an empty area nothing is drawn, but the tables are still handed back or cleared below.
  if (x1 <= x2 && y1 <= y2) {
    TIXRenderRowArgs A;
    A.Scanlines = ABitmapScanline.data();
    A.DestRowLen = ABitmap->RowLen();
    A.Opacity = Opacity;
    A.RenderOperation = RenderOperation;
    A.SolidBackground = SolidBackground;
    A.yStep = yStep;
    A.xStep = xStep;
    A.y1 = y1;
    A.y2 = y2;
    A.x1 = x1;
    A.x2 = x2;
    A.yDst = yDst;
    A.xDst = xDst;
    A.ySrc = ySrc;
    A.xSrc = xSrc;
    // Null tables go with the shortcut, where the origins and unit steps already fix each source
    // position.
    A.YLUT = shortcut ? nullptr : YLUT.data();
    A.XLUT = shortcut ? nullptr : XLUT.data();
    A.UseAlpha = useAlpha;
    A.Transparency = Transparency;
    // Plain means that neither transparency, opacity nor an alpha channel weakens the source
    // pixels.
    const bool plain = Transparency > 254 && Opacity >= 1 && !useAlpha;
    try {
      IXRenderRows(this, A, plain);
    } catch (...) {
      // A failing renderer leaves what it drew; the tables and access are still settled below.
    }
  }

  // Only tables made by this call are cleared. With FreeTables false they stay filled, and a later
  // call that gets them back treats them as the caller's, so they fit only the same clipped
  // origin, scale and source.
  if (FreeTables) {
    if (ownScanlines) ABitmapScanline.clear();
    if (ownX) XLUT.clear();
    if (ownY) YLUT.clear();
  }
}

// ---- wrappers ----------------------------------------------------------------------------------------

namespace {
// A TIXBitmap over a caller's platform bitmap for one call; the bitmap stays the caller's.
struct TBitmapWrap {
  TIXBitmap B;
  explicit TBitmapWrap(TBitmap* Bmp) { B.EncapsulateTBitmap(Bmp, false); }
};
}  // namespace

void TIXBitmap::RenderToTBitmap(TBitmap* ABitmap, std::vector<std::uint8_t*>& ABitmapScanline,
                                std::vector<int>& XLUT, std::vector<int>& YLUT, const TRect* UpdRect, int xDst,
                                int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc, int dySrc,
                                bool EnableAlpha, bool SolidBackground, int Transparency, TResampleFilter Filter,
                                bool FreeTables, TIXRenderOperation RenderOperation, double Opacity) {
  if (!ABitmap) return;
  // The wrapper must live through the whole drawing call, since the rows are reached through it.
  TBitmapWrap w(ABitmap);
  RenderToTIXBitmap(&w.B, ABitmapScanline, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
                    EnableAlpha, SolidBackground, Transparency, Filter, FreeTables, RenderOperation, Opacity);
}

void TIXBitmap::RenderToTIXBitmapEx(TIXBitmap* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                    int dxSrc, int dySrc, int Transparency, TResampleFilter Filter,
                                    TIXRenderOperation RenderOperation, double Opacity) {
  // Starts with empty tables, so the drawing call builds its own and, with FreeTables true, clears
  // them again. Alpha is enabled, the background is not solid and there is no update rectangle.
  std::vector<std::uint8_t*> s;
  std::vector<int> x, y;
  RenderToTIXBitmap(Dest, s, x, y, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, true, false,
                    Transparency, Filter, true, RenderOperation, Opacity);
}

void TIXBitmap::RenderToTBitmapEx(TBitmap* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                  int dxSrc, int dySrc, int Transparency, TResampleFilter Filter,
                                  TIXRenderOperation RenderOperation, double Opacity) {
  // The same defaults as RenderToTIXBitmapEx, for a platform bitmap.
  std::vector<std::uint8_t*> s;
  std::vector<int> x, y;
  RenderToTBitmap(Dest, s, x, y, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, true, false,
                  Transparency, Filter, true, RenderOperation, Opacity);
}

// Blending needs the pixels already on the canvas, so they are copied into a 24-bit DIB, drawn
// over there and copied back.
void TIXBitmap::RenderToCanvasWithAlpha(TCanvas* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                        int dxSrc, int dySrc, int Transparency, TResampleFilter Filter,
                                        TIXRenderOperation RenderOperation, double Opacity) {
  if (!Dest || dxDst <= 0 || dyDst <= 0) return;
  TIXDibbitmap dib;
  if (!dib.AllocateBits(std::uint32_t(dxDst), std::uint32_t(dyDst), 24)) return;
  Dest->CopyToDIBBits(dib.Bits(), dib.Rowlen(), xDst, yDst, dxDst, dyDst);
  TIXBitmap area;
  // The view shares the DIB's memory, so drawing changes the DIB directly. It is declared after
  // dib and is therefore destroyed before the memory it points to.
  area.EncapsulateMemory(dib.Bits(), dxDst, dyDst, ix24RGB, false, ixboBOTTOMLEFT);
  RenderToTIXBitmapEx(&area, 0, 0, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, Transparency, Filter, RenderOperation,
                      Opacity);
  // The whole rectangle goes back; pixels the drawing did not touch return as they were read.
  Dest->CopyFromDIBBits(dib.Bits(), dib.Rowlen(), xDst, yDst, dxDst, dyDst);
}

// ---- StretchRectTo -------------------------------------------------------------------------------------

void TIXBitmap::StretchRectTo(TIXBitmap* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                              int dxSrc, int dySrc, TResampleFilter Filter, int Transparency, double Opacity) {
  if (!Dest || Dest->PixelFormat() != ix24RGB || IsEmpty()) return;
  // The source rectangle is kept inside this image, so no row is read past its end.
  if (!ClipSourceRect(Width(), Height(), xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc)) return;
  const TIXPixelFormat pf = PixelFormat();
  // As in RenderToTIXBitmap, scaling is done into a temporary that then copies itself one to one.
  if (Filter != rfNone && (dxDst != dxSrc || dyDst != dySrc)) {
    TIXBitmap T2;
    bool ok;
    if (dxDst <= dxSrc && pf == ix1g && !HasAlphaChannel()) {
      ok = T2.Allocate(dxDst, dyDst, ix24RGB);
      if (ok) IXStretchBWToGray24(this, xSrc, ySrc, xSrc + dxSrc - 1, ySrc + dySrc - 1, &T2);
    } else {
      ok = ResampledRect(this, xSrc, ySrc, dxSrc, dySrc, dxDst, dyDst, Filter, HasAlphaChannel(), T2);
      // The copy loop below reads only ix1g and ix24RGB, so other formats are converted first.
      if (ok && T2.PixelFormat() != ix1g && T2.PixelFormat() != ix24RGB) T2.SetPixelFormat(ix24RGB);
    }
    if (ok) T2.StretchRectTo(Dest, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst, rfNone, Transparency, Opacity);
    return;
  }
  const int dw = Dest->Width(), dh = Dest->Height();
  const int yStep = TruncI(double(dySrc) / dyDst * kIXRenderUnitStep), xStep = TruncI(double(dxSrc) / dxDst * kIXRenderUnitStep);
  // Clamping alone would turn a rectangle lying outside into an edge column: xDst -30 with dxDst
  // 20 gives x1 and x2 both 0. The test two lines below rejects it, as the right end is -10.
  const int x1 = std::clamp(xDst, 0, dw - 1), x2 = std::clamp(xDst + dxDst - 1, 0, dw - 1);
  const int y1 = std::clamp(yDst, 0, dh - 1), y2 = std::clamp(yDst + dyDst - 1, 0, dh - 1);
  if (x2 < x1 || y2 < y1 || xDst + dxDst <= 0 || yDst + dyDst <= 0 || xDst >= dw || yDst >= dh) return;
  TIXBitmap* alpha = AlphaChannelOpt();
  const bool useAlpha = alpha && !alpha->Full();
  // Without tables the source position is a plain offset, which is enough for unscaled 24-bit rows
  // without alpha.
  const bool tables = yStep != kIXRenderUnitStep || xStep != kIXRenderUnitStep || pf == ix1g || useAlpha;
  std::vector<int> xl, yl;
  if (tables) {
    xl.resize(std::size_t(x2 - x1 + 1));
    yl.resize(std::size_t(y2 - y1 + 1));
    // Steps have 14 fraction bits: at step 32768 the sixth column gives 5 * 32768 >> 14 = 10. The
    // unsigned product holds source offsets below 262144.
    for (int x = x1; x <= x2; ++x)
      xl[std::size_t(x - x1)] = int((std::uint32_t(x - xDst) * std::uint32_t(xStep)) >> 14) + xSrc;
    for (int y = y1; y <= y2; ++y)
      yl[std::size_t(y - y1)] = int((std::uint32_t(y - yDst) * std::uint32_t(yStep)) >> 14) + ySrc;
  }
  auto srcCol = [&](int x) { return tables ? xl[std::size_t(x - x1)] : x - xDst + xSrc; };
  auto srcRow = [&](int y) { return tables ? yl[std::size_t(y - y1)] : y - yDst + ySrc; };
  TIXBitmap* da = Dest->AlphaChannel();
  if (useAlpha) {
    for (int y = y1; y <= y2; ++y) {
      // Transparency caps each alpha value and Opacity then scales it: alpha 255 with Transparency
      // 200 and Opacity 0.5 stores 100.
      const std::uint8_t* s = alpha->GetScanLine(srcRow(y));
      std::uint8_t* d = da->GetScanLine(y);
      for (int x = x1; x <= x2; ++x)
        d[x] = std::uint8_t(TruncI(Opacity * std::min<int>(Transparency, s[srcCol(x)])));
    }
    // The channel now holds varying values, so it must not be skipped as Full by later drawing.
    da->SetFull(false);
  } else {
    // A source without effective alpha gives one value for the whole area: 255 at Opacity 0.5
    // truncates to 127.
    da->FillRect(x1, y1, x2, y2, TruncI(Transparency * Opacity));
  }
  // The destination alpha is already written at this point; the colour loop handles just these two
  // formats.
  if (pf != ix1g && pf != ix24RGB) return;
  for (int y = y1; y <= y2; ++y) {
    const std::uint8_t* s = GetScanLine(srcRow(y));
    auto* d = reinterpret_cast<TRGB*>(Dest->GetScanLine(y));
    if (pf == ix1g) {
      for (int x = x1; x <= x2; ++x) {
        const int sx = srcCol(x);
        // Bit 7 is the leftmost pixel: column 10 is in byte 1 under mask 0x20.
        const std::uint8_t v = (s[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
        d[x] = TRGB{v, v, v};
      }
    } else if (!tables) {
      // At unit scale the pixels lie side by side in both rows, so the run is copied at once,
      // three bytes a pixel.
      std::memcpy(d + x1, s + std::size_t(x1 - xDst + xSrc) * 3, std::size_t(x2 - x1 + 1) * 3);
    } else {
      const auto* sp = reinterpret_cast<const TRGB*>(s);
      for (int x = x1; x <= x2; ++x) d[x] = sp[srcCol(x)];
    }
  }
}

// ---- MergeWithAlpha ----------------------------------------------------------------------------------------

void TIXBitmap::MergeWithAlpha(TIXBitmap* Bitmap, int DstX, int DstY, int DstWidth, int DstHeight, int Transparency,
                               TResampleFilter ResampleFilter, TIXRenderOperation Operation, bool Resample, int SrcX,
                               int SrcY, double Opacity) {
  if (!Bitmap || Bitmap->IsEmpty() || IsEmpty()) return;
  // A size of -1 stands for the source's own width or height.
  if (DstWidth == -1) DstWidth = Bitmap->Width();
  if (DstHeight == -1) DstHeight = Bitmap->Height();
  TIXBitmap resampled;
  TIXBitmap* src = Bitmap;
  if (Resample && (DstWidth != Bitmap->Width() || DstHeight != Bitmap->Height())) {
    if (DstWidth <= 0 || DstHeight <= 0 || !resampled.Allocate(DstWidth, DstHeight, Bitmap->PixelFormat())) return;
    IXResample(Bitmap, &resampled, ResampleFilter);
    src = &resampled;
  }
  if (src->PixelFormat() != ix24RGB || PixelFormat() != ix24RGB) return;
  int colShift = 0, rowShift = 0;
  // The columns cut off on the left are remembered in colShift, because the source must start that
  // much further in.
  if (DstX < 0) {
    colShift = -DstX;
    DstX = 0;
  }
  if (DstY < 0) {
    rowShift = -DstY;
    DstY = 0;
  }
  // Source column of destination x: x - DstX + c0, c0 = colShift + SrcX; keep it inside the source.
  const std::int64_t c0 = std::int64_t(colShift) + SrcX, r0 = std::int64_t(rowShift) + SrcY;
  std::int64_t xFrom = DstX, yFrom = DstY;
  // With DstX -10 and DstWidth 50, colShift is 10 and DstX becomes 0, so drawing ends before
  // column 40 and column 0 reads source column 10 when SrcX is 0.
  std::int64_t xTo = std::min<std::int64_t>(Width(), std::int64_t(DstWidth) + DstX - colShift);
  std::int64_t yTo = std::min<std::int64_t>(Height(), std::int64_t(DstHeight) + DstY - rowShift);
  // A negative c0 would read before the source, so the start moves right: c0 -5 with DstX 0 starts
  // at column 5, which reads source column 0.
  xFrom = std::max(xFrom, DstX - c0);
  yFrom = std::max(yFrom, DstY - r0);
  xTo = std::min(xTo, DstX - c0 + src->Width());
  yTo = std::min(yTo, DstY - r0 + src->Height());
  if (xFrom >= xTo || yFrom >= yTo) return;
  TIXBitmap* sa = src->AlphaChannel();
  TIXBitmap* da = AlphaChannel();
  for (auto e = int(yFrom); e < yTo; ++e) {
    const int sy = int(e - DstY + r0);
    const auto* s = reinterpret_cast<const TRGB*>(src->GetScanLine(sy));
    const std::uint8_t* as = sa->GetScanLine(sy);
    auto* d = reinterpret_cast<TRGB*>(GetScanLine(e));
    std::uint8_t* ad = da->GetScanLine(e);
    for (auto x = int(xFrom); x < xTo; ++x) {
      const int sx = int(x - DstX + c0);
      // h is the weight of the new pixel, l what the old one keeps beneath it, and m the resulting
      // alpha. Source alpha 128 at full Transparency and Opacity gives h about 0.502; over an old
      // alpha of 255, l is about 0.498 and m is 1.
      const double h = std::min<int>(as[sx], Transparency) / 255.0 * Opacity;
      const double l = (1 - h) * ad[x] / 255.0;
      const double m = h + l;
      // The operation works on a copy, since the old colour in d[x] is still needed for its share
      // l.
      TRGB t = d[x];
      BlendPixel(&s[sx], &t, Operation, e);
      if (m != 0) {
        // Dividing by m restores full colour strength when the weights add up to less than 1. Over
        // an old alpha of 0, l is 0 and the result is simply t.
        d[x].r = std::uint8_t(Clamp255(RoundI((t.r * h + d[x].r * l) / m)));
        d[x].g = std::uint8_t(Clamp255(RoundI((t.g * h + d[x].g * l) / m)));
        d[x].b = std::uint8_t(Clamp255(RoundI((t.b * h + d[x].b * l) / m)));
      } else {
        // Both weights are 0 here, so the division is avoided; the pixel's alpha becomes 0 below.
        d[x] = t;
      }
      ad[x] = std::uint8_t(Clamp255(RoundI(m * 255)));
    }
  }
  // The merged alpha varies from pixel to pixel, so the channel must no longer count as Full.
  da->SetFull(false);
}
