// Copies of platform bitmaps, whole or through polygons.
#include "imaging/container/ixbitmapcopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"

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

namespace {

/// The polygons' pixels inside their bounding box: one byte per pixel, not 0 inside.
struct TPolygonMask {
  int X1 = 0, Y1 = 0, Width = 0, Height = 0, Stride = 0;
  std::vector<std::uint8_t> Bytes;
  bool Inside(int i, int j) const { return Bytes[std::size_t(j) * std::size_t(Stride) + std::size_t(i)] != 0; }
};

/// Rasterises each polygon (even-odd, no antialiasing) into one A8 plane; false when
/// there are fewer than 3 points or the box is empty.
bool PolygonMask(const TPoint* Points, int Count, TPolygonMask& M) {
  if (!Points || Count < 3) return false;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  for (int i = 0; i < Count; ++i) {
    const TPoint& p = Points[i];
    if (p.X == TIXMask::kPolygonSeparator) continue;
    if (!any) {
      x1 = x2 = p.X;
      y1 = y2 = p.Y;
      any = true;
    }
    x1 = std::min(x1, p.X);
    x2 = std::max(x2, p.X);
    y1 = std::min(y1, p.Y);
    y2 = std::max(y2, p.Y);
  }
  if (!any || x2 <= x1 || y2 <= y1) return false;
  M.X1 = x1;
  M.Y1 = y1;
  M.Width = x2 - x1;
  M.Height = y2 - y1;
  M.Stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, M.Width);
  if (M.Stride <= 0) return false;
  M.Bytes.assign(std::size_t(M.Stride) * std::size_t(M.Height), 0);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create_for_data(M.Bytes.data(), CAIRO_FORMAT_A8, M.Width, M.Height, M.Stride),
      cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
  // Each polygon is filled on its own, so overlapping polygons add up instead of cancelling.
  for (int start = 0; start < Count;) {
    int end = start;
    while (end < Count && Points[end].X != TIXMask::kPolygonSeparator) ++end;
    if (end - start >= 3) {
      cairo_new_path(cr.get());
      for (int i = start; i < end; ++i) cairo_line_to(cr.get(), Points[i].X - x1, Points[i].Y - y1);
      cairo_close_path(cr.get());
      cairo_fill(cr.get());
    }
    start = end + 1;
  }
  cairo_surface_flush(surface.get());
  return true;
}

/// Dest takes Source's format (cleared when it differs) and at least Width x Height.
void FitDestination(TBitmap* Source, TBitmap* Dest, int Width, int Height) {
  if (Dest->PixelFormat() != Source->PixelFormat() || Dest->Empty()) {
    Dest->SetPixelFormat(Source->PixelFormat());
    Dest->ColorTable() = Source->ColorTable();
  }
  if (Width > Dest->Width() || Height > Dest->Height())
    Dest->SetSize(std::max(Width, Dest->Width()), std::max(Height, Dest->Height()));
}

void CopyPixel(const std::uint8_t* S, int sx, std::uint8_t* D, int dx, int Bits) {
  if (Bits >= 8) {
    const int n = Bits / 8;
    std::memcpy(D + std::size_t(dx) * n, S + std::size_t(sx) * n, std::size_t(n));
    return;
  }
  // 1 and 4 bits: the pixel's field, leftmost pixel in the high bits.
  const int per = 8 / Bits, mask = (1 << Bits) - 1;
  const int ss = (per - 1 - sx % per) * Bits, ds = (per - 1 - dx % per) * Bits;
  const int v = (S[sx / per] >> ss) & mask;
  D[dx / per] = std::uint8_t((D[dx / per] & ~(mask << ds)) | (v << ds));
}

/// Copies the mask's pixels from Source (box pixel (i, j) at sx + i, sy + j) to Dest
/// (at dx + i, dy + j); pixels outside either bitmap are skipped.
void CopyMasked(const TPolygonMask& M, TBitmap* Source, int sx, int sy, TBitmap* Dest, int dx, int dy) {
  const int bits = Source->BitsPerPixel();
  for (int j = 0; j < M.Height; ++j) {
    const int ys = sy + j, yd = dy + j;
    if (ys < 0 || ys >= Source->Height() || yd < 0 || yd >= Dest->Height()) continue;
    const std::uint8_t* s = Source->ScanLine(ys);
    std::uint8_t* d = Dest->ScanLine(yd);
    for (int i = 0; i < M.Width; ++i) {
      const int xs = sx + i, xd = dx + i;
      if (xs < 0 || xs >= Source->Width() || xd < 0 || xd >= Dest->Width() || !M.Inside(i, j)) continue;
      CopyPixel(s, xs, d, xd, bits);
    }
  }
}

}  // namespace

void IXCopyFromPolygon(TBitmap* Source, const TPoint* Points, int Count, TPoint Target, TBitmap* Dest) {
  TPolygonMask m;
  if (!Source || !Dest || Source == Dest || Source->Empty() || !PolygonMask(Points, Count, m)) return;
  FitDestination(Source, Dest, Target.X + m.Width, Target.Y + m.Height);
  CopyMasked(m, Source, m.X1, m.Y1, Dest, Target.X, Target.Y);
}

void IXCopyToPolygon(TBitmap* Source, const TPoint* Points, int Count, TPoint SourcePoint, TBitmap* Dest) {
  TPolygonMask m;
  if (!Source || !Dest || Source == Dest || Source->Empty() || !PolygonMask(Points, Count, m)) return;
  FitDestination(Source, Dest, m.X1 + m.Width, m.Y1 + m.Height);
  CopyMasked(m, Source, SourcePoint.X, SourcePoint.Y, Dest, m.X1, m.Y1);
}
