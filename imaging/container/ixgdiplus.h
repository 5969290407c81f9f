#pragma once
/// The anti-aliased canvas: TIXCanvas draws lines, shapes and text on a canvas or
/// straight on an image's rows. Its smooth drawing (the "GDI+" side, cairo here) is
/// on only while the process-wide loader holds a reference and the global setting
/// UseGDIPlus is on; otherwise every call goes to the plain, aliased TCanvas.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdraw.h"
#include "imaging/container/ixvcl.h"

class TIXBitmap;

enum TIXCanvasSmoothingMode : std::uint8_t { ixsmInvalid, ixsmDefault, ixsmBestPerformance,
                                             ixsmBestRenderingQuality, ixsmNone, ixsmAntialias };
enum TIXCanvasPenLineJoin : std::uint8_t { ixljMiter, ixljBevel, ixljRound, ixljMiterClipped };

/// Takes a reference on the smooth drawing; it is loaded when the setting allows.
void IXGDIPlusLoad();
/// Gives a reference back; the last one unloads.
void IXGDIPlusRelease();
bool IXGDIPlusLoaded();
/// UseGDIPlus is on and the smooth drawing is loaded.
bool IXGDIPlusAvailable();
/// Nothing loaded, no reference (library start-up).
void IXGDIPlusReset();

/// The smooth side's pen: ARGB colour, width, dash style (0 solid .. 4 dash-dot-dot), line join.
struct TIXGPen {
  std::uint32_t ARGB = 0xFFFFFFFF;
  float Width = 1;
  int DashStyle = 0;
  int LineJoin = 0;
};
/// The smooth side's brush: solid, or a hatch (style 0..5) over a background colour.
struct TIXGBrush {
  bool Hatch = false;
  int HatchStyle = 0;
  std::uint32_t ForeARGB = 0xFFFFFFFF;
  std::uint32_t BackARGB = 0;
};

/// A pen that mirrors a platform pen (which may be absent) and keeps a smooth pen.
class TIXPen {
 public:
  explicit TIXPen(TPen* Pen);
  TIXPen(const TIXPen&) = delete;
  TIXPen& operator=(const TIXPen&) = delete;

  /// The smooth pen, nullptr while the smooth side is unavailable.
  const TIXGPen* GHandle() const { return fGHandle.get(); }
  TPen* VclPen() const { return fPen; }
  TColor Color() const { return fColor; }
  void SetColor(TColor Value);
  int Transparency() const { return fTransparency; }
  void SetTransparency(int Value);
  float Width() const { return fWidth; }
  void SetWidth(float Value);
  TPenStyle Style() const { return fStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const { return fMode; }
  void SetMode(TPenMode Value);
  TIXCanvasPenLineJoin LineJoin() const { return fLineJoin; }
  void SetLineJoin(TIXCanvasPenLineJoin Value);

 private:
  void CreateGPen();
  void RefreshGColor();
  std::unique_ptr<TIXGPen> fGHandle;
  TPen* fPen;
  TColor fColor;
  int fTransparency = 255;
  float fWidth;
  TPenStyle fStyle;
  TPenMode fMode;
  TIXCanvasPenLineJoin fLineJoin = ixljMiter;
};

/// A brush that mirrors a platform brush (which may be absent) and keeps a smooth brush.
class TIXBrush {
 public:
  explicit TIXBrush(TBrush* Brush);
  TIXBrush(const TIXBrush&) = delete;
  TIXBrush& operator=(const TIXBrush&) = delete;

  const TIXGBrush* GHandle() const { return fGHandle.get(); }
  TBrush* VclBrush() const { return fBrush; }
  TColor Color() const { return fColor; }
  void SetColor(TColor Value);
  TColor BackColor() const { return fBackColor; }
  void SetBackColor(TColor Value);
  int Transparency() const { return fTransparency; }
  void SetTransparency(int Value);
  int BackTransparency() const { return fBackTransparency; }
  void SetBackTransparency(int Value);
  TBrushStyle Style() const { return fStyle; }
  void SetStyle(TBrushStyle Value);
  TBitmap* Bitmap() const { return fBrush ? fBrush->Bitmap() : nullptr; }
  void SetBitmap(TBitmap* Value) {
    if (fBrush) fBrush->SetBitmap(Value);
  }

 private:
  void CreateGBrush();
  std::unique_ptr<TIXGBrush> fGHandle;
  TBrush* fBrush;
  TColor fColor;
  int fTransparency = 255;
  TColor fBackColor = clBlack;
  int fBackTransparency = 0;
  TBrushStyle fStyle;
};

/// A point with real coordinates.
struct TIXDPoint {
  double X = 0, Y = 0;
};

class TIXCanvas {
 public:
  /// On a platform canvas; smooth when asked for and available.
  TIXCanvas(TCanvas* Canvas, bool AntiAlias, bool UseGDIPlus);
  /// Straight on the image's rows when asked for and available (ix8p, ix8g, ix16g,
  /// ix24RGB, ix48RGB, ix32RGB; other formats raise "Cannot create TIXCanvas.
  /// Unsupported pixel format."); otherwise on the canvas of its platform bitmap.
  TIXCanvas(TIXBitmap* Bitmap, bool AntiAlias, bool UseGDIPlus);
  TIXCanvas(const TIXCanvas&) = delete;
  TIXCanvas& operator=(const TIXCanvas&) = delete;

  TIXCanvasSmoothingMode SmoothingMode() const { return fSmoothingMode; }
  void SetSmoothingMode(TIXCanvasSmoothingMode Value);
  TCanvas* GDICanvas() const { return fCanvas; }
  TIXPen* Pen() { return fPen.get(); }
  TIXBrush* Brush() { return fBrush.get(); }
  TFont* Font() { return fCanvas ? fCanvas->Font() : &fOwnFont; }
  TPoint PenPos() const { return fPenPos; }
  void SetPenPos(TPoint Value);
  bool UseGDIPlus() const { return fUseGDIPlus; }

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void DrawLine(int X1, int Y1, int X2, int Y2);
  void DrawLinesPath(const std::vector<TIXDPoint>& Points);
  void FillRect(const TRect& R);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Polygon(const std::vector<TPoint>& Points);
  void Polyline(const std::vector<TPoint>& Points);
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Pie(float X, float Y, float Width, float Height, float StartAngle, float SweepAngle);
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  /// World transform, prepended (degrees for Rotate).
  void Rotate(double Angle);
  void Translate(double dx, double dy);
  void ResetTransform();

  void TextOut(int X, int Y, const std::string& Text);
  void TextOut2(int X, int Y, const std::string& Text) { TextOut(X, Y, Text); }
  void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  int TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) { return TextExtent(Text).cy; }
  TSize TextExtent(const std::string& Text);
  /// Extended text output clipped to R with the canvas's text flags.
  void TextRectEx(const TRect& R, int X, int Y, const std::string& Text);

 private:
  void SmoothFill(const TCanvas::TPath& Path, bool EvenOdd);
  void SmoothStroke(const TCanvas::TPath& Path);
  TIXDrawTarget Target();
  TIXDrawMatrix Matrix() const;
  bool Smooth() const;

  TIXCanvasSmoothingMode fSmoothingMode = ixsmInvalid;
  TCanvas* fCanvas = nullptr;
  TIXBitmap* fImage = nullptr;  // drawn on straight, when set
  std::vector<TRGBQuad> fImagePalette;
  std::unique_ptr<TIXPen> fPen;
  std::unique_ptr<TIXBrush> fBrush;
  TFont fOwnFont;
  TPoint fPenPos;
  bool fUseGDIPlus = false;
  TIXDrawMatrix fWorld;  // the smooth side's world transform
};
