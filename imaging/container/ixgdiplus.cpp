// TIXCanvas, TIXPen, TIXBrush and the loader of the smooth drawing side.
#include "imaging/container/ixgdiplus.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdefs.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixsettings.h"

// ---- loader -----------------------------------------------------------------------------------

namespace {
// Process-wide and unguarded: views load and release on the thread that creates them.
bool gLoaded = false;
// Loads not yet released. Calls made while the UseGDIPlus setting is off count too, so that loads
// and releases stay paired.
int gRefCount = 0;

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;

std::uint32_t ARGB(TColor Color, int Alpha) {
  const TRGBA c = IXColorToRGBA(Color, std::uint8_t(std::clamp(Alpha, 0, 255)));
  return (std::uint32_t(c.a) << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
}

// Unpacks what ARGB packed into a paint whose colours hold red in the lowest byte: Fore 0x80FF0000
// gives Color 0x0000FF and Alpha 128. Callers pass Hatch -1 for a plain fill.
TIXDrawPaint PaintOf(std::uint32_t Fore, std::uint32_t Back, int Hatch) {
  TIXDrawPaint p;
  p.Color = TColor((Fore >> 16) & 0xFF) | (TColor((Fore >> 8) & 0xFF) << 8) | (TColor(Fore & 0xFF) << 16);
  p.Alpha = std::uint8_t(Fore >> 24);
  p.Hatch = Hatch;
  p.BackColor = TColor((Back >> 16) & 0xFF) | (TColor((Back >> 8) & 0xFF) << 8) | (TColor(Back & 0xFF) << 16);
  p.BackAlpha = std::uint8_t(Back >> 24);
  return p;
}

// The dash patterns of the smooth pen, in multiples of its width.
void ApplyDash(cairo_t* cr, int DashStyle, double Width) {
  static const double dash[] = {3, 1}, dot[] = {1, 1}, dashDot[] = {3, 1, 1, 1}, dashDotDot[] = {3, 1, 1, 1, 1, 1};
  const double* p = nullptr;
  int n = 0;
  switch (DashStyle) {
    case 1: p = dash, n = 2; break;
    case 2: p = dot, n = 2; break;
    case 3: p = dashDot, n = 4; break;
    case 4: p = dashDotDot, n = 6; break;
    default: return;
  }
  double scaled[6];
  // A width below 1 counts as 1, so that dashes do not shrink away; the dash pattern at width 3
  // becomes 9 on, 3 off.
  for (int i = 0; i < n; ++i) scaled[i] = p[i] * std::max(Width, 1.0);
  cairo_set_dash(cr, scaled, n, 0);
}

// Adds an arc of the ellipse inscribed in the box by scaling a unit circle. The scaling is undone
// before returning, while the path stays, so a later stroke keeps an even line width. An empty box
// adds nothing, because a zero scale would put the cairo context in error.
void ArcPath(cairo_t* cr, double x, double y, double w, double h, double StartDeg, double SweepDeg) {
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  const double a1 = StartDeg / kDegPerRad, a2 = (StartDeg + SweepDeg) / kDegPerRad;
  // cairo_arc raises an end angle below the start by full turns, so a negative sweep needs the
  // other call to run backwards.
  if (SweepDeg >= 0) cairo_arc(cr, 0, 0, 1, a1, a2);
  else cairo_arc_negative(cr, 0, 0, 1, a1, a2);
  cairo_restore(cr);
}

// Start and sweep of an arc given by the platform's box and two radial points.
void ArcAngles(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4, double& Start, double& Sweep) {
  // The arc starts on the ray through the second radial point, and its sweep is the angle at the
  // box centre between both rays. Both results are in degrees, as ArcPath expects.
  const int cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
  Start = -IXLineAngle(cx, cy, X4, Y4) * kDegPerRad;
  Sweep = IXAngleAtVertex(X3, Y3, cx, cy, X4, Y4) * kDegPerRad;
}
}  // namespace

void IXGDIPlusLoad() {
  // Counted before the setting is looked at; a later load can still switch the smooth side on once
  // the setting allows it.
  ++gRefCount;
  if (gLoaded || !IXGetGlobalSettings()->UseGDIPlus()) return;
  // cairo is linked in and needs no start-up: loading cannot fail here.
  gLoaded = true;
}

void IXGDIPlusRelease() {
  --gRefCount;
  if (gLoaded && gRefCount == 0) gLoaded = false;
}

bool IXGDIPlusLoaded() { return gLoaded; }

// Reads the setting again on each call, so turning it off disables the smooth side even while it
// is loaded.
bool IXGDIPlusAvailable() { return IXGetGlobalSettings()->UseGDIPlus() && gLoaded; }

void IXGDIPlusReset() {
  gLoaded = false;
  gRefCount = 0;
}

// ---- TIXPen ---------------------------------------------------------------------------------------

TIXPen::TIXPen(TPen* Pen)
    : fPen(Pen),
      fColor(Pen ? Pen->Color() : clWhite),
      fWidth(Pen ? float(Pen->Width()) : 1.0f),
      fStyle(Pen ? Pen->Style() : psSolid),
      fMode(Pen ? Pen->Mode() : pmCopy) {
  // A pen made while the smooth side is off has no handle, and the setters only update an existing
  // one; SmoothStroke draws nothing without it.
  if (IXGDIPlusAvailable()) CreateGPen();
}

void TIXPen::CreateGPen() {
  // The handle must exist before the two setters run, as they copy style, colour and join into it.
  // Colour comes along because SetStyle calls RefreshGColor.
  fGHandle = std::make_unique<TIXGPen>();
  fGHandle->Width = fWidth;
  SetStyle(fStyle);
  SetLineJoin(fLineJoin);
}

void TIXPen::RefreshGColor() {
  // A clear pen is drawn with alpha 0; fColor and fTransparency stay, so a later style brings the
  // line back. fTransparency works as opacity: 255 is solid.
  if (IXGDIPlusAvailable() && fGHandle) fGHandle->ARGB = ARGB(fColor, fStyle == psClear ? 0 : fTransparency);
}

void TIXPen::SetColor(TColor Value) {
  fColor = Value;
  RefreshGColor();
  if (fPen) fPen->SetColor(Value);
}

void TIXPen::SetTransparency(int Value) {
  fTransparency = Value;
  RefreshGColor();
}

void TIXPen::SetWidth(float Value) {
  fWidth = Value;
  if (IXGDIPlusAvailable() && fGHandle) fGHandle->Width = Value;
  // The platform pen takes whole widths only: 2.7 becomes 2 there, while the smooth pen keeps 2.7.
  if (fPen) fPen->SetWidth(int(std::trunc(Value)));
}

void TIXPen::SetStyle(TPenStyle Value) {
  fStyle = Value;
  RefreshGColor();
  if (IXGDIPlusAvailable() && fGHandle) {
    // The style number doubles as the dash number ApplyDash knows; psClear and psInsideFrame take
    // 0, which it leaves undashed.
    if (Value <= psDashDotDot) fGHandle->DashStyle = Value;
    else if (Value == psClear || Value == psInsideFrame) fGHandle->DashStyle = 0;
    else fGHandle->DashStyle = Value;
  }
  if (fPen) fPen->SetStyle(Value);
}

void TIXPen::SetMode(TPenMode Value) {
  fMode = Value;
  if (fPen) fPen->SetMode(Value);
}

void TIXPen::SetLineJoin(TIXCanvasPenLineJoin Value) {
  fLineJoin = Value;
  if (IXGDIPlusAvailable() && fGHandle) fGHandle->LineJoin = Value;
}

// ---- TIXBrush -------------------------------------------------------------------------------------

TIXBrush::TIXBrush(TBrush* Brush)
    : fBrush(Brush), fColor(Brush ? Brush->Color() : clWhite), fStyle(Brush ? Brush->Style() : bsSolid) {
  if (IXGDIPlusAvailable()) CreateGBrush();
}

// Builds a new handle from the fields on each change, so setters must store their value first and
// a pointer from GHandle must not be kept across them. Only hatched styles carry a back colour.
void TIXBrush::CreateGBrush() {
  if (!IXGDIPlusAvailable()) return;
  auto b = std::make_unique<TIXGBrush>();
  b->ForeARGB = ARGB(fColor, fStyle == bsClear ? 0 : fTransparency);
  if (fStyle >= bsHorizontal && fStyle <= bsDiagCross) {
    b->Hatch = true;
    b->HatchStyle = fStyle - 2;
    b->BackARGB = ARGB(fBackColor, fBackTransparency);
  }
  fGHandle = std::move(b);
}

void TIXBrush::SetColor(TColor Value) {
  fColor = Value;
  CreateGBrush();
  if (fBrush) fBrush->SetColor(Value);
}

void TIXBrush::SetStyle(TBrushStyle Value) {
  fStyle = Value;
  CreateGBrush();
  if (fBrush) fBrush->SetStyle(Value);
}

void TIXBrush::SetBackColor(TColor Value) {
  fBackColor = Value;
  CreateGBrush();
}

void TIXBrush::SetTransparency(int Value) {
  fTransparency = Value;
  CreateGBrush();
}

void TIXBrush::SetBackTransparency(int Value) {
  fBackTransparency = Value;
  CreateGBrush();
}

// ---- TIXCanvas ------------------------------------------------------------------------------------

TIXCanvas::TIXCanvas(TCanvas* Canvas, bool AntiAlias, bool UseGDIPlus) : fCanvas(Canvas) {
  // Pen and brush start from the platform objects and write changes back through the pointers they
  // keep, so Canvas must outlive this object.
  fPen = std::make_unique<TIXPen>(Canvas ? Canvas->Pen() : nullptr);
  fBrush = std::make_unique<TIXBrush>(Canvas ? Canvas->Brush() : nullptr);
  fUseGDIPlus = UseGDIPlus && IXGDIPlusAvailable() && Canvas;
  if (Canvas) fPenPos = Canvas->PenPos();
  SetSmoothingMode(AntiAlias ? ixsmAntialias : ixsmBestPerformance);
}

// Without the smooth side this draws through the bitmap's own canvas, and fImage stays unset. With
// it there is no platform canvas: drawing goes straight to the image rows, and Target, Matrix and
// the text methods tell the two cases apart by fImage or fCanvas.
TIXCanvas::TIXCanvas(TIXBitmap* Bitmap, bool AntiAlias, bool UseGDIPlus) {
  if (!UseGDIPlus || !IXGDIPlusAvailable()) {
    fCanvas = Bitmap ? Bitmap->Canvas() : nullptr;
    fPen = std::make_unique<TIXPen>(fCanvas ? fCanvas->Pen() : nullptr);
    fBrush = std::make_unique<TIXBrush>(fCanvas ? fCanvas->Brush() : nullptr);
    fUseGDIPlus = false;
    SetSmoothingMode(AntiAlias ? ixsmAntialias : ixsmBestPerformance);
    return;
  }
  // A null Bitmap counts as ixnull and so throws here, while on the path above it leaves an object
  // whose drawing calls do nothing.
  switch (Bitmap ? Bitmap->PixelFormat() : ixnull) {
    case ix8p:
    case ix8g:
    case ix16g:
    case ix24RGB:
    case ix48RGB:
    case ix32RGB: break;
    default: throw std::runtime_error("Cannot create TIXCanvas. Unsupported pixel format.");
  }
  fImage = Bitmap;
  fPen = std::make_unique<TIXPen>(nullptr);
  fBrush = std::make_unique<TIXBrush>(nullptr);
  fUseGDIPlus = true;
  SetSmoothingMode(AntiAlias ? ixsmAntialias : ixsmBestPerformance);
}

void TIXCanvas::SetSmoothingMode(TIXCanvasSmoothingMode Value) { fSmoothingMode = Value; }

// Anti-aliasing follows the smoothing mode on the smooth side only.
bool TIXCanvas::Smooth() const {
  return fSmoothingMode == ixsmAntialias || fSmoothingMode == ixsmBestRenderingQuality;
}

TIXDrawTarget TIXCanvas::Target() {
  if (!fImage) return fCanvas ? fCanvas->DrawTarget() : TIXDrawTarget{};
  TIXDrawTarget t;
  if (fImage->IsEmpty()) return t;
  t.Width = fImage->Width();
  t.Height = fImage->Height();
  TIXBitmap* img = fImage;
  t.Row = [img](int Row) { return img->GetScanLine(Row); };
  switch (fImage->PixelFormat()) {
    case ix8p:
      t.Layout = ixdl8Palette;
      // The palette is copied into a member because the target holds only a pointer to it; a later
      // call that resizes the vector can end that pointer's life.
      fImagePalette.resize(std::size_t(std::max(0, fImage->GetPaletteLength())));
      for (std::size_t i = 0; i < fImagePalette.size(); ++i) {
        const TRGB c = fImage->GetPalette(int(i));
        fImagePalette[i] = TRGBQuad{c.b, c.g, c.r, 0};
      }
      t.Palette = fImagePalette.data();
      t.PaletteCount = int(fImagePalette.size());
      break;
    case ix8g: t.Layout = ixdl8Gray; break;
    case ix16g: t.Layout = ixdl16Gray; break;
    case ix48RGB: t.Layout = ixdl48; break;
    case ix32RGB: t.Layout = ixdl32; break;
    default: t.Layout = ixdl24; break;
  }
  return t;
}

// The smooth side puts pixel centres on whole coordinates; the world transform comes
// after the platform canvas's own (which keeps drawing coordinates top-down).
TIXDrawMatrix TIXCanvas::Matrix() const {
  TIXDrawMatrix base;
  if (fCanvas && !fImage) base = fCanvas->DrawMatrix();
  cairo_matrix_t b, w, r;
  cairo_matrix_init(&b, base.xx, base.yx, base.xy, base.yy, base.x0, base.y0);
  cairo_matrix_init(&w, fWorld.xx, fWorld.yx, fWorld.xy, fWorld.yy, fWorld.x0, fWorld.y0);
  // cairo's pixel centres lie at .5. The shift acts before the world transform, so point (0, 0)
  // first becomes (0.5, 0.5) and is then rotated or moved.
  cairo_matrix_translate(&w, 0.5, 0.5);
  cairo_matrix_multiply(&r, &w, &b);
  return TIXDrawMatrix{r.xx, r.yx, r.xy, r.yy, r.x0, r.y0};
}

void TIXCanvas::SmoothFill(const TCanvas::TPath& Path, bool EvenOdd) {
  const TIXGBrush* b = fBrush->GHandle();
  if (!b) return;
  IXDrawCoverage(Target(), Matrix(), Smooth(),
                 [&](cairo_t* cr) {
                   Path(cr);
                   cairo_set_fill_rule(cr, EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                   cairo_fill(cr);
                 },
                 PaintOf(b->ForeARGB, b->BackARGB, b->Hatch ? b->HatchStyle : -1));
}

void TIXCanvas::SmoothStroke(const TCanvas::TPath& Path) {
  const TIXGPen* p = fPen->GHandle();
  if (!p) return;
  static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_ROUND,
                                            CAIRO_LINE_JOIN_MITER};
  IXDrawCoverage(Target(), Matrix(), Smooth(),
                 [&](cairo_t* cr) {
                   Path(cr);
                   // A width of 0 or less draws a line of width 1.
                   cairo_set_line_width(cr, std::max(p->Width, 0.0f) > 0 ? p->Width : 1.0);
                   cairo_set_line_join(cr, joins[std::clamp(p->LineJoin, 0, 3)]);
                   ApplyDash(cr, p->DashStyle, p->Width);
                   cairo_stroke(cr);
                 },
                 PaintOf(p->ARGB, 0, -1));
}

void TIXCanvas::SetPenPos(TPoint Value) {
  fPenPos = Value;
  // On the smooth side the position lives in fPenPos alone; otherwise the platform canvas has to
  // follow.
  if (!fUseGDIPlus && fCanvas) fCanvas->MoveTo(Value.X, Value.Y);
}

void TIXCanvas::MoveTo(int X, int Y) { SetPenPos(TPoint{X, Y}); }

void TIXCanvas::LineTo(int X, int Y) {
  if (fUseGDIPlus) {
    const TPoint p = fPenPos;
    SmoothStroke([&](cairo_t* cr) {
      cairo_move_to(cr, p.X, p.Y);
      cairo_line_to(cr, X, Y);
    });
    fPenPos = TPoint{X, Y};
  } else if (fCanvas) {
    fCanvas->LineTo(X, Y);
    fPenPos = fCanvas->PenPos();
  }
}

void TIXCanvas::DrawLine(int X1, int Y1, int X2, int Y2) {
  if (fUseGDIPlus) {
    SmoothStroke([&](cairo_t* cr) {
      cairo_move_to(cr, X1, Y1);
      cairo_line_to(cr, X2, Y2);
    });
  } else if (fCanvas) {
    fCanvas->Polygon({TPoint{X1, Y1}, TPoint{X2, Y2}});
  }
}

void TIXCanvas::DrawLinesPath(const std::vector<TIXDPoint>& Points) {
  if (!fUseGDIPlus || Points.size() < 2) return;
  SmoothStroke([&](cairo_t* cr) {
    cairo_move_to(cr, Points[0].X, Points[0].Y);
    for (std::size_t i = 1; i < Points.size(); ++i) cairo_line_to(cr, Points[i].X, Points[i].Y);
  });
}

void TIXCanvas::FillRect(const TRect& R) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->FillRect(R);
    return;
  }
  int x1 = R.Left, y1 = R.Top, x2 = R.Right, y2 = R.Bottom;
  IXOrderCoords(x1, y1, x2, y2);
  SmoothFill([&](cairo_t* cr) { cairo_rectangle(cr, x1, y1, x2 - x1 - 1, y2 - y1 - 1); }, false);
}

void TIXCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->Rectangle(X1, Y1, X2, Y2);
    return;
  }
  IXOrderCoords(X1, Y1, X2, Y2);
  // With coordinates on pixel centres, a box from 0 to 10 gives a path from centre 0 to centre 9,
  // and a pen of width 1 then reaches exactly the outer edges of pixels 0 and 9. Filling first
  // lets the outline lie on top.
  auto path = [&](cairo_t* cr) { cairo_rectangle(cr, X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1); };
  SmoothFill(path, false);
  SmoothStroke(path);
}

void TIXCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->Ellipse(X1, Y1, X2, Y2);
    return;
  }
  int L = X1, T = Y1, R = X2, B = Y2;
  const float w = fPen->Width();
  if (w != 1) {
    // Half the pen width, rounded: 3 gives 2. Sides too short for the pen are widened: with width
    // 4, L = 0 and R = 2, d is 2, R stays 2 and L becomes -2.
    const int d = int(std::lround(w / 2));
    if (L > R) L += d;
    if (L <= R && d >= R - L - 1) R = L + d;
    if (L > R && d >= L - R - 1) R = L - d;
    if (T > B) T += d;
    if (T <= B && d >= B - T - 1) B = T + d;
    if (T > B && d >= T - B - 1) B = T - d;
    if (L == R - d) L -= d;
    if (T == B - d) T -= d;
    if (L == R) {
      L -= d + 1;
      B -= d + 1;
    }
    if (T == B) {
      T -= d + 1;
      B -= d + 1;
    }
    if (L > R) {
      L -= d;
      R -= d - 1;
    }
  }
  auto path = [&](cairo_t* cr) { ArcPath(cr, L, T, R - L - 1, B - T - 1, 0, 360); };
  SmoothFill(path, false);
  SmoothStroke([&](cairo_t* cr) {
    path(cr);
    cairo_close_path(cr);
  });
}

void TIXCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->Polygon(Points);
    return;
  }
  if (Points.size() < 2) return;
  auto path = [&](cairo_t* cr) {
    cairo_move_to(cr, Points[0].X, Points[0].Y);
    for (std::size_t i = 1; i < Points.size(); ++i) cairo_line_to(cr, Points[i].X, Points[i].Y);
    cairo_close_path(cr);
  };
  // Outline first, then the fill, so the fill covers the inner half of a wide line; Rectangle and
  // Ellipse work the other way round. The even-odd rule leaves doubly enclosed areas empty.
  SmoothStroke(path);
  SmoothFill(path, true);
}

void TIXCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->Polyline(Points);
    return;
  }
  if (Points.size() < 2) return;
  SmoothStroke([&](cairo_t* cr) {
    cairo_move_to(cr, Points[0].X, Points[0].Y);
    for (std::size_t i = 1; i < Points.size(); ++i) cairo_line_to(cr, Points[i].X, Points[i].Y);
  });
}

void TIXCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->Arc(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    return;
  }
  double start, sweep;
  ArcAngles(X1, Y1, X2, Y2, X3, Y3, X4, Y4, start, sweep);
  SmoothStroke([&](cairo_t* cr) { ArcPath(cr, X1, Y1, X2 - X1 + 1, Y2 - Y1 + 1, start, sweep); });
}

void TIXCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->Pie(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    return;
  }
  double start, sweep;
  ArcAngles(X1, Y1, X2, Y2, X3, Y3, X4, Y4, start, sweep);
  Pie(float(X1), float(Y1), float(X2 - X1 + 1), float(Y2 - Y1 + 1), float(start), float(sweep));
}

void TIXCanvas::Pie(float X, float Y, float Width, float Height, float StartAngle, float SweepAngle) {
  if (!fUseGDIPlus) return;
  auto path = [&](cairo_t* cr) {
    // Starting at the centre makes cairo link it to the arc's first point by a line; closing the
    // path adds the second radius.
    cairo_move_to(cr, X + Width / 2.0, Y + Height / 2.0);
    ArcPath(cr, X, Y, Width, Height, StartAngle, SweepAngle);
    cairo_close_path(cr);
  };
  SmoothStroke(path);
  SmoothFill(path, false);
}

void TIXCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  if (!fUseGDIPlus) {
    if (fCanvas) fCanvas->RoundRect(X1, Y1, X2, Y2, X3, Y3);
    return;
  }
  IXOrderCoords(X1, Y1, X2, Y2);
  int W = X2 - X1, H = Y2 - Y1;
  const int cw = std::min(X3, W), ch = std::min(Y3, H);
  // A corner of exactly 20 draws its later arcs one pixel larger, closing the figure's gaps.
  int aw = cw, ah = ch;
  // With X1 = 0, X2 = 100 and X3 = 20, W becomes 99, the right arcs start at 78 and, 21 wide, end
  // at 99; a corner of 10 starts at 89 and ends at 99 too.
  if (cw == 20) {
    aw = 21;
    --W;
  }
  if (ch == 20) {
    ah = 21;
    --H;
  }
  auto path = [&](cairo_t* cr) {
    // Keeps cairo from drawing a line from an earlier point to the first arc; the straight sides
    // come from the lines it adds between arcs.
    cairo_new_sub_path(cr);
    ArcPath(cr, X1, Y1, cw, ch, 180, 90);
    ArcPath(cr, X1 + W - cw - 1, Y1, aw, ah, 270, 90);
    ArcPath(cr, X1 + W - cw - 1, Y1 + H - ch - 1, aw, ah, 0, 90);
    ArcPath(cr, X1, Y1 + H - ch - 1, aw, ah, 90, 90);
    cairo_close_path(cr);
  };
  SmoothFill(path, false);
  SmoothStroke(path);
}

void TIXCanvas::Rotate(double Angle) {
  if (!fUseGDIPlus) return;
  cairo_matrix_t m, r;
  cairo_matrix_init(&m, fWorld.xx, fWorld.yx, fWorld.xy, fWorld.yy, fWorld.x0, fWorld.y0);
  cairo_matrix_init_rotate(&r, Angle / kDegPerRad);
  // The new turn acts before the transforms already set: after Translate(100, 0), Rotate(90) sends
  // (1, 0) to (0, 1) and then to (100, 1).
  cairo_matrix_multiply(&m, &r, &m);
  fWorld = TIXDrawMatrix{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void TIXCanvas::Translate(double dx, double dy) {
  if (!fUseGDIPlus) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, fWorld.xx, fWorld.yx, fWorld.xy, fWorld.yy, fWorld.x0, fWorld.y0);
  // Also acts before the earlier transforms: after Rotate(90), Translate(10, 0) moves the origin
  // to (0, 10).
  cairo_matrix_translate(&m, dx, dy);
  fWorld = TIXDrawMatrix{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void TIXCanvas::ResetTransform() {
  if (fUseGDIPlus) fWorld = TIXDrawMatrix{};
}

// ---- text ---------------------------------------------------------------------------------------------
// Text always goes through the platform canvas. An image drawn on straight has
// none: its text is laid out the same way, on the image's rows.

void TIXCanvas::TextOut(int X, int Y, const std::string& Text) {
  if (fCanvas) {
    fCanvas->TextOut(X, Y, Text);
    return;
  }
  if (!fImage) return;
  TIXDrawPaint p;
  p.Color = fOwnFont.Color();
  const TIXTextStyle style = IXFontTextStyle(fOwnFont);
  // Orientation is in tenths of a degree and runs against cairo's direction: 900 becomes minus a
  // quarter turn.
  const double angle = -fOwnFont.Orientation() / 10.0 / kDegPerRad;
  IXDrawCoverage(Target(), TIXDrawMatrix{}, style.AntiAlias, [&](cairo_t* cr) {
    // Moving before turning makes the text rotate about (X, Y). The world transform plays no part,
    // as a default matrix is passed instead of Matrix().
    cairo_translate(cr, X, Y);
    cairo_rotate(cr, angle);
    IXShowText(cr, style, Text);
  }, p);
}

void TIXCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  if (fCanvas) fCanvas->TextRect(R, X, Y, Text);
  else TextOut(X, Y, Text);
}

TSize TIXCanvas::TextExtent(const std::string& Text) {
  if (fCanvas) return fCanvas->TextExtent(Text);
  TSize s;
  IXMeasureText(IXFontTextStyle(fOwnFont), Text, s.cx, s.cy);
  return s;
}

void TIXCanvas::TextRectEx(const TRect& R, int X, int Y, const std::string& Text) {
  if (!fCanvas) {
    TextRect(R, X, Y, Text);
    return;
  }
  const int flags = fCanvas->TextFlags() | ETO_CLIPPED;
  // Right-to-left text is passed on by its right end: a text 50 wide at X = 10 goes out with X =
  // 61.
  if ((flags & ETO_RTLREADING) && fCanvas->CanvasOrientation() == coRightToLeft) X += fCanvas->TextWidth(Text) + 1;
  fCanvas->ExtTextOut(X, Y, flags, &R, Text);
}
