// TCanvas: the plain (aliased) drawing surface of a TBitmap, over the drawing core.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixdraw.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixvcl.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// The dash patterns of the thin pen styles; wider pens draw solid.
void ApplyPenStyle(cairo_t* cr, TPenStyle Style, int Width) {
  static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
  if (Width > 1) return;
  switch (Style) {
    case psDash: cairo_set_dash(cr, dash, 2, 0); break;
    case psDot:
    case psAlternate: cairo_set_dash(cr, dot, 2, 0); break;
    case psDashDot: cairo_set_dash(cr, dashDot, 4, 0); break;
    case psDashDotDot: cairo_set_dash(cr, dashDotDot, 6, 0); break;
    default: break;
  }
}

// A segment through the pixel centres from (x1, y1) up to, not including, (x2, y2).
void SegmentPath(cairo_t* cr, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  if (len == 0) return;
  const double ux = dx / len * 0.5, uy = dy / len * 0.5;
  cairo_move_to(cr, x1 + 0.5 - ux, y1 + 0.5 - uy);
  cairo_line_to(cr, x2 + 0.5 - ux, y2 + 0.5 - uy);
}

// The pixels of a thin line from (x1, y1) up to, not including, (x2, y2): one per
// step along the longer axis, as the platform's line steps, laid down as runs of
// rectangles along that axis; Dashes (on, off, ... in pixels) leave out the pixels
// of the gaps, counted from Phase on. With Clip only the steps inside it are
// visited, so a line costs what it draws there, not its length.
//
// The step walk in closed form: with D the longer and d the shorter extent, the
// error before step i is e(i) = (e0 - i d) mod D (e0 = D / 2), the shorter axis
// has moved k(i) = ceil((i d - e0) / D) times, and it moves after step i when
// e(i) < d.
void ThinSegmentPath(cairo_t* cr, int x1, int y1, int x2, int y2, const std::vector<int>& Dashes,
                     std::int64_t& Phase, const TRect* Clip) {
  using I128 = __int128;
  const std::int64_t dx = std::abs(std::int64_t(x2) - x1), dy = std::abs(std::int64_t(y2) - y1);
  const bool xMajor = dx > dy;
  const std::int64_t D = std::max(dx, dy), d = std::min(dx, dy), e0 = D / 2;
  const std::int64_t phase0 = Phase;
  Phase += D;
  if (D == 0) return;
  // Long and short axis: start, direction and the clip's extent.
  const std::int64_t m1 = xMajor ? x1 : y1, n1 = xMajor ? y1 : x1;
  const int sm = (xMajor ? x2 > x1 : y2 > y1) ? 1 : -1, sn = (xMajor ? y2 > y1 : x2 > x1) ? 1 : -1;
  std::int64_t i0 = 0, i1 = D;  // the steps to visit, [i0, i1)
  // The first step whose short-axis count reaches K (D when none does).
  auto firstWithCount = [&](I128 K) -> std::int64_t {
    if (K <= 0) return 0;
    if (d == 0) return D;
    const I128 i = ((K - 1) * D + e0) / d + 1;
    return i > D ? D : std::int64_t(i);
  };
  if (Clip) {
    const std::int64_t mlo = xMajor ? Clip->Left : Clip->Top, mhi = xMajor ? Clip->Right : Clip->Bottom;
    const std::int64_t nlo = xMajor ? Clip->Top : Clip->Left, nhi = xMajor ? Clip->Bottom : Clip->Right;
    if (mhi <= mlo || nhi <= nlo) return;
    // Along the long axis the position is m1 + sm i.
    if (sm > 0) {
      i0 = std::max(i0, mlo - m1);
      i1 = std::min(i1, mhi - m1);
    } else {
      i0 = std::max(i0, m1 - (mhi - 1));
      i1 = std::min(i1, m1 - mlo + 1);
    }
    // Along the short one n1 + sn k(i), k never falling.
    const I128 ka = sn > 0 ? I128(nlo) - n1 : I128(n1) - (nhi - 1), kb = sn > 0 ? I128(nhi) - n1 : I128(n1) - nlo + 1;
    i0 = std::max(i0, firstWithCount(ka));
    i1 = std::min(i1, firstWithCount(kb));
  }
  if (i0 >= i1) return;
  int period = 0;
  for (int v : Dashes) period += v;
  // The rectangle of steps [a, b) at short-axis count k.
  auto put = [&](std::int64_t a, std::int64_t b, std::int64_t k) {
    const double m = double(sm > 0 ? m1 + a : m1 - (b - 1)), n = double(n1 + sn * k), len = double(b - a);
    if (xMajor) cairo_rectangle(cr, m, n, len, 1);
    else cairo_rectangle(cr, n, m, 1, len);
  };
  // The same with the gaps of the dashes left out.
  auto putDashed = [&](std::int64_t a, std::int64_t b, std::int64_t k) {
    if (period <= 0) return put(a, b, k);
    while (a < b) {
      std::int64_t p = (phase0 + a) % period, left = 0;
      bool on = true;
      for (std::size_t j = 0; j < Dashes.size(); ++j) {
        if (p < Dashes[j]) {
          on = j % 2 == 0;
          left = Dashes[j] - p;
          break;
        }
        p -= Dashes[j];
      }
      const std::int64_t end = std::min(b, a + std::max<std::int64_t>(left, 1));
      if (on) put(a, end, k);
      a = end;
    }
  };
  // k(i0) = ceil((i0 d - e0) / D), the numerator of either sign; then e(i0).
  const I128 num = I128(i0) * d - e0;
  std::int64_t k = std::int64_t(num >= 0 ? (num + D - 1) / D : -((-num) / D));
  std::int64_t e = std::int64_t(I128(e0) - I128(i0) * d + I128(k) * D);
  for (std::int64_t i = i0; i < i1;) {
    // Steps i .. i + run - 1 stay at count k.
    const std::int64_t run = d == 0 ? i1 - i : e / d + 1;
    const std::int64_t end = std::min(i1, i + run);
    putDashed(i, end, k);
    if (end >= i1) break;
    // The error after the last step of the run, which moved the short axis.
    e = e - (end - i) * d + D;
    ++k;
    i = end;
  }
}

std::vector<int> ThinDashes(TPenStyle Style) {
  switch (Style) {
    case psDash: return {18, 6};
    case psDot:
    case psAlternate: return {3, 3};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double a1, double a2, bool Negative) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  if (Negative) cairo_arc_negative(cr, 0, 0, 1, a1, a2);
  else cairo_arc(cr, 0, 0, 1, a1, a2);
  cairo_restore(cr);
}

// The angle of (x, y) seen from the centre of the box, in the y-down plane.
double RadialAngle(double cx, double cy, double rx, double ry, int x, int y) {
  return std::atan2((y - cy) / std::max(ry, 1e-9), (x - cx) / std::max(rx, 1e-9));
}

void RoundRectPath(cairo_t* cr, double x1, double y1, double x2, double y2, double rx, double ry) {
  rx = std::min(rx, (x2 - x1) / 2);
  ry = std::min(ry, (y2 - y1) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    return;
  }
  cairo_new_sub_path(cr);
  EllipsePath(cr, x2 - rx, y1 + ry, rx, ry, -kPi / 2, 0, false);
  EllipsePath(cr, x2 - rx, y2 - ry, rx, ry, 0, kPi / 2, false);
  EllipsePath(cr, x1 + rx, y2 - ry, rx, ry, kPi / 2, kPi, false);
  EllipsePath(cr, x1 + rx, y1 + ry, rx, ry, kPi, 3 * kPi / 2, false);
  cairo_close_path(cr);
}

TIXDrawPaint BrushPaint(const TBrush& B) {
  TIXDrawPaint p;
  p.Color = B.Color();
  if (B.Style() >= bsHorizontal && B.Style() <= bsDiagCross) p.Hatch = B.Style() - bsHorizontal;
  return p;
}

TColor QuadColor(const TRGBQuad& q) { return TColor(q.rgbRed) | (TColor(q.rgbGreen) << 8) | (TColor(q.rgbBlue) << 16); }
}  // namespace

// ---- TFont -------------------------------------------------------------------------------------

TFont::TFont() : fPixelsPerInch(IXGetGlobalSettings()->SystemDPIY() > 0 ? IXGetGlobalSettings()->SystemDPIY() : 96) {
  SetSize(8);
}

int TFont::Size() const { return -int(std::lround(double(fHeight) * 72 / fPixelsPerInch)); }

void TFont::SetSize(int Value) { fHeight = -int(std::lround(double(Value) * fPixelsPerInch / 72)); }

// ---- the core's view -------------------------------------------------------------------------------

TIXDrawTarget TCanvas::DrawTarget() {
  TIXDrawTarget t;
  if (!fBitmap || fBitmap->Empty()) return t;
  switch (fBitmap->PixelFormat()) {
    case pf1bit: t.Layout = ixdl1Bit; break;
    case pf8bit: t.Layout = ixdl8Palette; break;
    case pf24bit: t.Layout = ixdl24; break;
    case pfDevice:
    case pf32bit: t.Layout = ixdl32; break;
    default: return t;  // 4- and 16-bit platform bitmaps are not drawn on
  }
  t.Width = fBitmap->Width();
  t.Height = fBitmap->Height();
  TBitmap* b = fBitmap;
  t.Row = [b](int Row) { return b->ScanLine(Row); };
  t.Palette = fBitmap->ColorTable().data();
  t.PaletteCount = int(fBitmap->ColorTable().size());
  return t;
}

TIXDrawMatrix TCanvas::DrawMatrix() const {
  TIXDrawMatrix m;
  if (!fAdvanced) return m;
  // The transform maps whole pixels; drawing coordinates put pixel centres at +0.5.
  const TXForm& f = fTransform;
  m.xx = f.eM11;
  m.yx = f.eM12;
  m.xy = f.eM21;
  m.yy = f.eM22;
  m.x0 = f.eDx + 0.5 - 0.5 * (f.eM11 + f.eM21);
  m.y0 = f.eDy + 0.5 - 0.5 * (f.eM12 + f.eM22);
  return m;
}

TIXTextStyle TCanvas::TextStyle() const { return IXFontTextStyle(fFont); }

void TCanvas::SetWorldTransform(const TXForm& Value) {
  fAdvanced = true;
  fTransform = Value;
}

void TCanvas::ResetWorldTransform() { fTransform = TXForm{}; }

void TCanvas::Lock() { fLock.lock(); }
void TCanvas::Unlock() { fLock.unlock(); }

// ---- shapes ----------------------------------------------------------------------------------------------

void TCanvas::Fill(const TPath& Path, bool EvenOdd) {
  if (fBrush.Style() == bsClear) return;
  TIXDrawPaint paint = BrushPaint(fBrush);
  IXDrawCoverage(DrawTarget(), DrawMatrix(), false,
                 [&](cairo_t* cr) {
                   Path(cr);
                   cairo_set_fill_rule(cr, EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                   cairo_fill(cr);
                 },
                 paint);
}

void TCanvas::Stroke(const TPath& Path) {
  if (fPen.Style() == psClear) return;
  TIXDrawPaint paint;
  paint.Color = fPen.Color();
  paint.Mode = fPen.Mode();
  const int w = std::max(1, fPen.Width());
  const TPenStyle style = fPen.Style();
  IXDrawCoverage(DrawTarget(), DrawMatrix(), false,
                 [&](cairo_t* cr) {
                   Path(cr);
                   cairo_set_line_width(cr, w);
                   cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
                   cairo_set_line_cap(cr, w > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
                   ApplyPenStyle(cr, style, w);
                   cairo_stroke(cr);
                 },
                 paint);
}

void TCanvas::StrokeLines(const std::vector<TPoint>& Points, bool Closed) {
  if (Points.size() < 2 || fPen.Style() == psClear) return;
  if (fPen.Width() > 1) {
    Stroke([&](cairo_t* cr) {
      cairo_move_to(cr, Points[0].X + 0.5, Points[0].Y + 0.5);
      for (std::size_t i = 1; i + 1 < Points.size(); ++i) cairo_line_to(cr, Points[i].X + 0.5, Points[i].Y + 0.5);
      if (Closed) {
        cairo_line_to(cr, Points.back().X + 0.5, Points.back().Y + 0.5);
        cairo_close_path(cr);
      } else {
        // The last point is left out, as a line leaves out its end.
        const TPoint& a = Points[Points.size() - 2];
        const TPoint& b = Points.back();
        SegmentPath(cr, a.X, a.Y, b.X, b.Y);
      }
    });
    return;
  }
  // Thin lines step pixel by pixel like the platform's, instead of covering every
  // pixel that a one-pixel-wide band touches.
  TIXDrawPaint paint;
  paint.Color = fPen.Color();
  paint.Mode = fPen.Mode();
  const std::vector<int> dashes = ThinDashes(fPen.Style());
  const TIXDrawTarget target = DrawTarget();
  const TIXDrawMatrix m = DrawMatrix();
  // Without a world transform drawing coordinates are pixels: only the steps on
  // the bitmap are laid down.
  const bool plain = m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0;
  const TRect bounds{0, 0, target.Width, target.Height};
  const TRect* clip = plain ? &bounds : nullptr;
  IXDrawCoverage(target, m, false,
                 [&](cairo_t* cr) {
                   std::int64_t phase = 0;
                   const std::size_t n = Points.size();
                   for (std::size_t i = 0; i + 1 < n; ++i)
                     ThinSegmentPath(cr, Points[i].X, Points[i].Y, Points[i + 1].X, Points[i + 1].Y, dashes, phase, clip);
                   if (Closed)
                     ThinSegmentPath(cr, Points[n - 1].X, Points[n - 1].Y, Points[0].X, Points[0].Y, dashes, phase, clip);
                   cairo_fill(cr);
                 },
                 paint);
}

void IXStrokeSegments(TCanvas& Canvas, const std::vector<std::pair<TPoint, TPoint>>& Segments) {
  if (Segments.empty()) return;
  TPen& pen = *Canvas.Pen();
  if (pen.Width() > 1 || pen.Style() != psSolid || pen.Mode() != pmCopy) {
    for (const auto& [from, to] : Segments) {
      Canvas.MoveTo(from.X, from.Y);
      Canvas.LineTo(to.X, to.Y);
    }
    return;
  }
  TIXDrawPaint paint;
  paint.Color = pen.Color();
  paint.Mode = pen.Mode();
  const TIXDrawTarget target = Canvas.DrawTarget();
  const TIXDrawMatrix m = Canvas.DrawMatrix();
  const bool plain = m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0;
  const TRect bounds{0, 0, target.Width, target.Height};
  const std::vector<int> solid;
  IXDrawCoverage(target, m, false,
                 [&](cairo_t* cr) {
                   for (const auto& [from, to] : Segments) {
                     std::int64_t phase = 0;
                     ThinSegmentPath(cr, from.X, from.Y, to.X, to.Y, solid, phase, plain ? &bounds : nullptr);
                   }
                   cairo_fill(cr);
                 },
                 paint);
  Canvas.SetPenPos(Segments.back().second);
}

void TCanvas::MoveTo(int X, int Y) { fPenPos = TPoint{X, Y}; }

void TCanvas::LineTo(int X, int Y) {
  StrokeLines({fPenPos, TPoint{X, Y}}, false);
  fPenPos = TPoint{X, Y};
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) { StrokeLines(Points, false); }

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (Points.size() < 2) return;
  auto path = [&](cairo_t* cr) {
    cairo_move_to(cr, Points[0].X + 0.5, Points[0].Y + 0.5);
    for (std::size_t i = 1; i < Points.size(); ++i) cairo_line_to(cr, Points[i].X + 0.5, Points[i].Y + 0.5);
    cairo_close_path(cr);
  };
  Fill(path, true);
  StrokeLines(Points, true);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  IXOrderCoords(X1, Y1, X2, Y2);
  if (X2 <= X1 || Y2 <= Y1) return;
  Fill([&](cairo_t* cr) { cairo_rectangle(cr, X1, Y1, X2 - X1, Y2 - Y1); }, false);
  StrokeLines({{X1, Y1}, {X2 - 1, Y1}, {X2 - 1, Y2 - 1}, {X1, Y2 - 1}}, true);
}

void TCanvas::FillRect(const TRect& R) {
  int x1 = R.Left, y1 = R.Top, x2 = R.Right, y2 = R.Bottom;
  IXOrderCoords(x1, y1, x2, y2);
  if (x2 <= x1 || y2 <= y1) return;
  const TBrushStyle saved = fBrush.Style();
  // FillRect paints even with a clear brush style: the platform's fill takes the brush as it is.
  if (saved == bsClear) fBrush.SetStyle(bsSolid);
  Fill([&](cairo_t* cr) { cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1); }, false);
  fBrush.SetStyle(saved);
}

void TCanvas::FrameRect(const TRect& R) {
  int x1 = R.Left, y1 = R.Top, x2 = R.Right, y2 = R.Bottom;
  IXOrderCoords(x1, y1, x2, y2);
  if (x2 <= x1 || y2 <= y1) return;
  const TBrushStyle saved = fBrush.Style();
  if (saved == bsClear) fBrush.SetStyle(bsSolid);
  Fill(
      [&](cairo_t* cr) {
        cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
        cairo_rectangle(cr, x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2);
      },
      true);
  fBrush.SetStyle(saved);
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  IXOrderCoords(X1, Y1, X2, Y2);
  const double cx = (X1 + X2) / 2.0, cy = (Y1 + Y2) / 2.0, rx = (X2 - X1) / 2.0, ry = (Y2 - Y1) / 2.0;
  Fill([&](cairo_t* cr) { EllipsePath(cr, cx, cy, rx, ry, 0, 2 * kPi, false); }, false);
  Stroke([&](cairo_t* cr) {
    EllipsePath(cr, cx, cy, rx - 0.5, ry - 0.5, 0, 2 * kPi, false);
    cairo_close_path(cr);
  });
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  IXOrderCoords(X1, Y1, X2, Y2);
  Fill([&](cairo_t* cr) { RoundRectPath(cr, X1, Y1, X2, Y2, X3 / 2.0, Y3 / 2.0); }, false);
  Stroke([&](cairo_t* cr) { RoundRectPath(cr, X1 + 0.5, Y1 + 0.5, X2 - 0.5, Y2 - 0.5, X3 / 2.0, Y3 / 2.0); });
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  IXOrderCoords(X1, Y1, X2, Y2);
  const double cx = (X1 + X2) / 2.0, cy = (Y1 + Y2) / 2.0, rx = (X2 - X1) / 2.0, ry = (Y2 - Y1) / 2.0;
  const double a1 = RadialAngle(cx, cy, rx, ry, X3, Y3), a2 = RadialAngle(cx, cy, rx, ry, X4, Y4);
  Stroke([&](cairo_t* cr) { EllipsePath(cr, cx, cy, rx - 0.5, ry - 0.5, a1, a2, true); });
}

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  IXOrderCoords(X1, Y1, X2, Y2);
  const double cx = (X1 + X2) / 2.0, cy = (Y1 + Y2) / 2.0, rx = (X2 - X1) / 2.0, ry = (Y2 - Y1) / 2.0;
  const double a1 = RadialAngle(cx, cy, rx, ry, X3, Y3), a2 = RadialAngle(cx, cy, rx, ry, X4, Y4);
  auto path = [&](double inset) {
    return [&, inset](cairo_t* cr) {
      cairo_move_to(cr, cx, cy);
      EllipsePath(cr, cx, cy, rx - inset, ry - inset, a1, a2, true);
      cairo_close_path(cr);
    };
  };
  Fill(path(0), false);
  Stroke(path(0.5));
}

TColor TCanvas::Pixels(int X, int Y) {
  const TIXDrawMatrix m = DrawMatrix();
  const int px = int(std::floor(m.xx * (X + 0.5) + m.xy * (Y + 0.5) + m.x0));
  const int py = int(std::floor(m.yx * (X + 0.5) + m.yy * (Y + 0.5) + m.y0));
  if (!fBitmap || px < 0 || py < 0 || px >= fBitmap->Width() || py >= fBitmap->Height()) return TColor(-1);
  const std::uint8_t* r = fBitmap->ScanLine(py);
  const auto& table = fBitmap->ColorTable();
  switch (fBitmap->PixelFormat()) {
    case pf1bit: return QuadColor(table[(r[px >> 3] & (0x80 >> (px & 7))) ? 1 : 0]);
    case pf8bit: return QuadColor(table[r[px]]);
    case pf24bit: return IXRGBToColor(TRGB{r[px * 3], r[px * 3 + 1], r[px * 3 + 2]});
    case pfDevice:
    case pf32bit: return IXRGBToColor(TRGB{r[px * 4], r[px * 4 + 1], r[px * 4 + 2]});
    default: return TColor(-1);
  }
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
  TIXDrawPaint paint;
  paint.Color = Value;
  IXDrawCoverage(DrawTarget(), DrawMatrix(), false, [&](cairo_t* cr) {
    cairo_rectangle(cr, X, Y, 1, 1);
    cairo_fill(cr);
  }, paint);
}

// ---- text -------------------------------------------------------------------------------------------------

TSize TCanvas::TextExtent(const std::string& Text) {
  TSize s;
  IXMeasureText(TextStyle(), Text, s.cx, s.cy);
  return s;
}

void TCanvas::DrawText(int X, int Y, int Options, const TRect* R, const std::string& Text) {
  const TIXTextStyle style = TextStyle();
  int w = 0, h = 0;
  IXMeasureText(style, Text, w, h);
  const double angle = -fFont.Orientation() / 10.0 * kPi / 180;
  // The clip is in drawing coordinates; the core clips in pixels, so it is taken
  // only when the transform keeps rectangles upright.
  TRect clipPx;
  const TRect* clip = nullptr;
  if (R && (Options & ETO_CLIPPED)) {
    const TIXDrawMatrix m = DrawMatrix();
    if (m.xy == 0 && m.yx == 0) {
      double ax = m.xx * R->Left + m.x0, bx = m.xx * R->Right + m.x0;
      double ay = m.yy * R->Top + m.y0, by = m.yy * R->Bottom + m.y0;
      clipPx = TRect{int(std::lround(std::min(ax, bx))), int(std::lround(std::min(ay, by))),
                     int(std::lround(std::max(ax, bx))), int(std::lround(std::max(ay, by)))};
      clip = &clipPx;
    }
  }
  TIXDrawPaint back;
  back.Color = fBrush.Color();
  if (R && (Options & ETO_OPAQUE)) {
    IXDrawCoverage(DrawTarget(), DrawMatrix(), false, [&](cairo_t* cr) {
      cairo_rectangle(cr, R->Left, R->Top, R->Width(), R->Height());
      cairo_fill(cr);
    }, back, clip);
  } else if (fBrush.Style() != bsClear && !R) {
    // An opaque brush fills the text cell behind the glyphs.
    IXDrawCoverage(DrawTarget(), DrawMatrix(), false, [&](cairo_t* cr) {
      cairo_translate(cr, X, Y);
      cairo_rotate(cr, angle);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
    }, back);
  }
  TIXDrawPaint fore;
  fore.Color = fFont.Color();
  IXDrawCoverage(DrawTarget(), DrawMatrix(), style.AntiAlias, [&](cairo_t* cr) {
    cairo_translate(cr, X, Y);
    cairo_rotate(cr, angle);
    IXShowText(cr, style, Text);
  }, fore, clip);
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) { DrawText(X, Y, 0, nullptr, Text); }

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  DrawText(X, Y, ETO_CLIPPED | (fBrush.Style() != bsClear ? ETO_OPAQUE : 0), &R, Text);
}

void TCanvas::ExtTextOut(int X, int Y, int Options, const TRect* R, const std::string& Text) {
  DrawText(X, Y, Options, R, Text);
}

// ---- block copies ------------------------------------------------------------------------------------------

namespace {
// Source pixel of a platform bitmap row as b, g, r.
TRGB BitmapPixel(TBitmap* B, const std::uint8_t* r, int x) {
  const auto& t = B->ColorTable();
  switch (B->PixelFormat()) {
    case pf1bit: {
      const TRGBQuad& q = t[(r[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0];
      return TRGB{q.rgbBlue, q.rgbGreen, q.rgbRed};
    }
    case pf8bit: return TRGB{t[r[x]].rgbBlue, t[r[x]].rgbGreen, t[r[x]].rgbRed};
    case pf24bit: return TRGB{r[3 * x], r[3 * x + 1], r[3 * x + 2]};
    case pfDevice:
    case pf32bit: return TRGB{r[4 * x], r[4 * x + 1], r[4 * x + 2]};
    default: return TRGB{0, 0, 0};
  }
}
}  // namespace

void TCanvas::CopyToDIBBits(std::uint8_t* Bits, std::int64_t RowLen, int X, int Y, int W, int H) {
  if (!fBitmap || !Bits) return;
  for (int j = 0; j < H; ++j) {
    const int sy = Y + j;
    if (sy < 0 || sy >= fBitmap->Height()) continue;
    const std::uint8_t* s = fBitmap->ScanLine(sy);
    auto* d = reinterpret_cast<TRGB*>(Bits + std::size_t(H - 1 - j) * std::size_t(RowLen));
    for (int i = 0; i < W; ++i) {
      const int sx = X + i;
      if (sx >= 0 && sx < fBitmap->Width()) d[i] = BitmapPixel(fBitmap, s, sx);
    }
  }
}

void TCanvas::CopyFromDIBBits(const std::uint8_t* Bits, std::int64_t RowLen, int X, int Y, int W, int H) {
  if (!fBitmap || !Bits) return;
  const TIXDrawTarget t = DrawTarget();
  if (t.Width == 0) return;
  for (int j = 0; j < H; ++j) {
    const int dy = Y + j;
    if (dy < 0 || dy >= t.Height) continue;
    const auto* s = reinterpret_cast<const TRGB*>(Bits + std::size_t(H - 1 - j) * std::size_t(RowLen));
    std::uint8_t* d = fBitmap->ScanLine(dy);
    for (int i = 0; i < W; ++i) {
      const int dx = X + i;
      if (dx < 0 || dx >= t.Width) continue;
      if (t.Layout == ixdl24) {
        std::memcpy(d + std::size_t(dx) * 3, &s[i], 3);
      } else if (t.Layout == ixdl32) {
        std::memcpy(d + std::size_t(dx) * 4, &s[i], 3);
      } else {
        // Palette bitmaps take the nearest entry, through the painting core's rules.
        TIXDrawPaint p;
        p.Color = IXRGBToColor(s[i]);
        TIXDrawTarget one = t;
        IXDrawCoverage(one, TIXDrawMatrix{}, false, [&](cairo_t* cr) {
          cairo_rectangle(cr, dx, dy, 1, 1);
          cairo_fill(cr);
        }, p);
      }
    }
  }
}
