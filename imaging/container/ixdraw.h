#pragma once
/// The raster drawing core under both canvases (TCanvas and TIXCanvas): lines,
/// shapes and text are laid out by cairo and pango into a coverage mask, which is
/// then painted into the rows of a bitmap in any layout the canvases draw on.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/container/ixvcl.h"

typedef struct _cairo cairo_t;

/// Pixel layouts a drawing can land on.
enum TIXDrawLayout : std::uint8_t { ixdl1Bit, ixdl8Palette, ixdl8Gray, ixdl16Gray, ixdl24, ixdl32, ixdl48 };

/// The rows of a bitmap and their layout; Row(0) is the top row.
struct TIXDrawTarget {
  int Width = 0, Height = 0;
  TIXDrawLayout Layout = ixdl24;
  std::function<std::uint8_t*(int Row)> Row;
  /// Colour table of the palette layouts (1 bit: 2 entries).
  const TRGBQuad* Palette = nullptr;
  int PaletteCount = 0;
};

/// Affine map from drawing to pixel coordinates: x' = xx x + xy y + x0, y' = yx x + yy y + y0.
struct TIXDrawMatrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
};

/// What the covered pixels receive.
struct TIXDrawPaint {
  TColor Color = 0;
  std::uint8_t Alpha = 255;
  /// -1 solid; 0..5 the hatch of horizontal, vertical, forward diagonal, backward
  /// diagonal, cross and diagonal-cross lines, 8 pixels apart.
  int Hatch = -1;
  TColor BackColor = 0;
  std::uint8_t BackAlpha = 0;
  /// Raster operation of the pen mode (TPenMode ordinal; 4 = copy).
  int Mode = 4;
};

/// Lays out the drawing on a context whose transform is already set: it must stroke,
/// fill or show what it draws itself (the source is opaque).
using TIXPathBuilder = std::function<void(cairo_t* cr)>;

/// Records Build's ink under Matrix and paints the covered pixels of Target (inside Clip,
/// in pixel coordinates, when given). Without AntiAlias every pixel is covered or not.
void IXDrawCoverage(const TIXDrawTarget& Target, const TIXDrawMatrix& Matrix, bool AntiAlias,
                    const TIXPathBuilder& Build, const TIXDrawPaint& Paint, const TRect* Clip = nullptr);

/// Draws each segment (from, to) as Canvas.MoveTo(from) and LineTo(to) would, and
/// leaves the pen position at the last end. With a thin solid pen in copy mode,
/// where a pixel drawn twice looks as one drawn once, all of them go through one
/// pass over the pixels instead of one per segment: hatchings of thousands of
/// strokes cost what they cover.
void IXStrokeSegments(TCanvas& Canvas, const std::vector<std::pair<TPoint, TPoint>>& Segments);

/// A font as pango picks it: any installed family by name (unknown ones fall back),
/// the em size in pixels, and the style.
struct TIXTextStyle {
  std::string Family = "Sans";
  double PixelSize = 12;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  bool AntiAlias = true;
};

/// The text style of a platform font: its family, em size in pixels (a positive
/// height is the whole cell) and styles; draft and non-antialiased quality draw aliased.
TIXTextStyle IXFontTextStyle(const TFont& Font);
/// The logical size of one line of text.
void IXMeasureText(const TIXTextStyle& Style, const std::string& Text, int& Width, int& Height);
/// Shows the text with the top-left of its logical box at the context's origin.
void IXShowText(cairo_t* cr, const TIXTextStyle& Style, const std::string& Text);
/// Characters of Text that no installed font could give a glyph (drawn as boxes).
int IXUnknownGlyphCount(const TIXTextStyle& Style, const std::string& Text);
/// The family pango actually uses for the first character of Text.
std::string IXResolvedFontFamily(const TIXTextStyle& Style, const std::string& Text);
