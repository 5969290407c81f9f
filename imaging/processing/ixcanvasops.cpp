// Canvas operations of the processing object: canvas size, crops (given, found
// from a background colour, from the brightness profile, from the alpha
// channel), clearing, tiling, blending, marks and Gaussian noise.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"
#include "imaging/processing/ixresample.h"
#include "platform/random.h"

namespace {

/// Row progress of the blends: Trunc((r + 1) x 100 / (rows - 1 + 0.5)).
int BlendProgress(int r, int rows) { return int((r + 1) * 100 / (rows - 1 + 0.5)); }

/// Reads the pixels of a row as colours: directly for ix24RGB, through the
/// format-independent accessor otherwise.
class TColourRows {
 public:
  // Settles once, from the format at construction, whether rows need converting, so the bitmap
  // must keep its format and width while the reader lives.
  explicit TColourRows(TIXBitmap* b) : fBitmap(b), fRGB(b->PixelFormat() == ix24RGB), fRow(std::size_t(b->Width())) {}
  // For ix24RGB the pointer leads into the bitmap itself; otherwise it leads into the shared row
  // buffer, which the next call overwrites. Callers therefore finish with one row before asking
  // for another.
  const TRGB* Row(int y) {
    if (fRGB) return reinterpret_cast<const TRGB*>(fBitmap->GetScanLine(y));
    for (int x = 0; x < fBitmap->Width(); ++x) fRow[std::size_t(x)] = fBitmap->GetPixels(x, y);
    return fRow.data();
  }

 private:
  TIXBitmap* fBitmap;
  bool fRGB;
  std::vector<TRGB> fRow;
};

// Right and bottom are inclusive, as Crop expects: a 100 by 50 image gives 0, 0, 99, 49.
TRect WholeRect(TIXBitmap* b) { return TRect{0, 0, b->Width() - 1, b->Height() - 1}; }

/// The formats the platform canvas holds as they are; moving any other format onto it
/// would change its pixels.
bool HasPlatformCanvas(TIXPixelFormat f) {
  return f == ix1g || f == ix8p || f == ix8g || f == ix24RGB || f == ix32RGB;
}

/// A text coordinate: a plain value, or a placement code against the side's length.
int TextPlace(int Code, int Side, int Extent) {
  switch (Code) {
    case -901: return Side / 20;
    case -902: return (Side - Extent) / 2;
    case -903: return Side - Extent - Side / 20;
    case -904: return Side - Extent;
    default: return Code;
  }
}

/// Keeps the canvas's font, brush style and font colour, and puts them back on leaving.
class TCanvasTextState {
 public:
  explicit TCanvasTextState(TCanvas* c) : fCanvas(c), fBrushStyle(c->Brush()->Style()) { fFont.Assign(*c->Font()); }
  ~TCanvasTextState() {
    fCanvas->Font()->Assign(fFont);
    fCanvas->Brush()->SetStyle(fBrushStyle);
  }
  // A copy would put the font and brush back a second time, possibly over later changes, so
  // copying is ruled out.
  TCanvasTextState(const TCanvasTextState&) = delete;
  TCanvasTextState& operator=(const TCanvasTextState&) = delete;

 private:
  TCanvas* fCanvas;
  TFont fFont;
  TBrushStyle fBrushStyle;
};


}  // namespace

// Changes the canvas, not the scale: the picture keeps its pixels and is placed by the two
// alignments, while the background colour and FillAlpha are handed on for the added area. An
// unchanged size returns before the undo step is saved.
void TImageProc::ImageResize(int newWidth, int newHeight, TIXHAlign HorizAlign, TIXVAlign VertAlign, int FillAlpha) {
  if (!PrepareBitmap(0)) return;
  // A side of 0 or less is no size.
  if (newWidth <= 0 || newHeight <= 0) return;
  if (newWidth == fIXBitmap->Width() && newHeight == fIXBitmap->Height()) return;
  if (fAutoUndo) SaveUndoCaptioned("ImageResize " + std::to_string(newWidth) + "," + std::to_string(newHeight), ixuImage);
  const double background = double(Background());
  // A picture below 2 pixels on both sides is painted over with the background first, so its
  // single pixel does not stay behind as a dot on the new canvas.
  if (fIXBitmap->Width() < 2 && fIXBitmap->Height() < 2) fIXBitmap->Fill(background);
  // Called for its effect: the alpha channel has to be there before Resize so that a FillAlpha
  // below 255 has somewhere to go.
  if (FillAlpha < 255) fIXBitmap->AlphaChannel();
  fIXBitmap->Resize(newWidth, newHeight, background, FillAlpha, HorizAlign, VertAlign);
  WholeImageDone();
}

// Both corners are inclusive. On a 100 by 100 image, Crop(-10, 5, 50, 500) is clipped to 0, 5, 50,
// 99 and leaves 51 by 95 pixels. AutoCrop, AutoCrop2 and CropTransparentBorder do their cutting
// through here.
void TImageProc::Crop(int x1, int y1, int x2, int y2) {
  if (!PrepareBitmap(0) || fIXBitmap->IsEmpty()) return;
  // Only the part inside the image is kept; a reversed or outside rectangle keeps nothing, and
  // changes nothing.
  const int l = std::max(x1, 0), t = std::max(y1, 0);
  const int r = std::min(x2, fIXBitmap->Width() - 1), b = std::min(y2, fIXBitmap->Height() - 1);
  if (l > r || t > b) return;
  if (l == 0 && t == 0 && r == fIXBitmap->Width() - 1 && b == fIXBitmap->Height() - 1) return;
  // Saved after the early returns, so a crop that changes nothing leaves no undo step. The caption
  // shows the corners as given, not as clipped.
  if (fAutoUndo) SaveUndoCaptioned(IXCaption("Crop %d, %d, %d, %d", x1, y1, x2, y2), ixuImage);
  const int w = r - l + 1, h = b - t + 1;
  TIXBitmap part(w, h, fIXBitmap->PixelFormat());
  if (part.IsEmpty()) return;
  fIXBitmap->CopyRectTo(&part, l, t, 0, 0, w, h);
  // Pixels of a palette format are indexes, which would show wrong colours without the palette
  // they refer to.
  fIXBitmap->CopyPaletteTo(&part);
  // CopyRectTo is run separately on the alpha channel, with the same rectangle, so that
  // transparency stays lined up with the pixels after the cut.
  if (fIXBitmap->HasAlphaChannel()) {
    TIXBitmap* alpha = fIXBitmap->AlphaChannel();
    TIXBitmap cut(w, h, ix8g);
    alpha->CopyRectTo(&cut, l, t, 0, 0, w, h);
    alpha->AssignImage(&cut);
  }
  fIXBitmap->AssignImage(&part);
  WholeImageDone();
}

// Finds the smallest box holding every pixel that differs from Background, and returns it whether
// or not DoCrop cuts to it. The first loop finds the top row, the second widens left and right,
// and the third searches upwards for the bottom.
TRect TImageProc::AutoCrop(int Tolerance, TRGB Background, bool DoCrop) {
  if (!PrepareBitmap(0) || fIXBitmap->IsEmpty()) return TRect{};
  const int W = fIXBitmap->Width(), H = fIXBitmap->Height();
  auto content = [&](const TRGB& c) {
    // One channel beyond the tolerance is enough. With a background of 255 and a tolerance of 10,
    // a value of 245 still counts as background and 244 as content.
    return std::abs(c.r - Background.r) > Tolerance || std::abs(c.g - Background.g) > Tolerance ||
           std::abs(c.b - Background.b) > Tolerance;
  };
  TColourRows rows(fIXBitmap);
  int top = 0, left = 0, bottom = H - 1;
  bool found = false;
  for (int y = 0; y < H && !found; ++y) {
    const TRGB* p = rows.Row(y);
    for (int x = 0; x < W; ++x)
      if (content(p[x])) {
        top = y;
        left = x;
        found = true;
        break;
      }
  }
  // A page of background only has nothing to cut away: it stays whole.
  if (!found) return WholeRect(fIXBitmap);
  // The first content pixel starts both sides. Rows below can only widen the box, so each is
  // scanned inwards just as far as the sides already found, and the middle is skipped.
  int right = left;
  for (int y = top; y < H; ++y) {
    const TRGB* p = rows.Row(y);
    for (int x = 0; x < left; ++x)
      if (content(p[x])) {
        left = x;
        break;
      }
    for (int x = W - 1; x > right; --x)
      if (content(p[x])) {
        right = x;
        break;
      }
  }
  // The top row is known to hold content, so this search ends there at the latest.
  for (int y = H - 1; y >= top; --y) {
    const TRGB* p = rows.Row(y);
    if (std::any_of(p, p + W, content)) {
      bottom = y;
      break;
    }
  }
  const TRect rect{left, top, right, bottom};
  if (DoCrop) Crop(rect);
  return rect;
}

// Judges lines by brightness instead of by a given colour: a column or row is flat when its sum
// lies near the mean of all columns or rows. The box runs between the outermost flat pairs. A
// BorderRate that is not above 0 is refused, which also keeps it out of the division.
TRect TImageProc::AutoCrop2(double BorderRate, bool DoCrop) {
  if (!PrepareBitmap(0) || fIXBitmap->IsEmpty() || !(BorderRate > 0)) return TRect{};
  const int W = fIXBitmap->Width(), H = fIXBitmap->Height();
  std::vector<double> rowSum(std::size_t(H), 0), colSum(std::size_t(W), 0);
  TColourRows rows(fIXBitmap);
  for (int y = 0; y < H; ++y) {
    const TRGB* p = rows.Row(y);
    for (int x = 0; x < W; ++x) {
      const int v = (p[x].r + p[x].g + p[x].b) / 3;
      rowSum[std::size_t(y)] += v;
      colSum[std::size_t(x)] += v;
    }
  }
  auto flags = [&](const std::vector<double>& sums) {
    double mean = 0;
    for (double s : sums) mean += s;
    mean /= double(sums.size());
    std::vector<bool> flat(sums.size());
    // With a mean of 1000 and a BorderRate of 4, sums strictly between 750 and 1250 are flat; a
    // larger rate narrows the band. On a black page the mean is 0 and the strict comparison makes
    // no line flat.
    for (std::size_t i = 0; i < sums.size(); ++i) flat[i] = std::fabs(sums[i] - mean) < mean / BorderRate;
    return flat;
  };
  // The first line from each side that is flat together with its inner neighbour.
  auto edges = [](const std::vector<bool>& flat, int& first, int& last) {
    const int n = int(flat.size());
    // The start values are reversed on purpose: if no flat pair turns up, first stays at n - 1 and
    // last at 0, which the caller recognises as nothing found. Asking for two neighbours keeps a
    // single stray line from being taken for an edge.
    first = n - 1;
    for (int i = 0; i <= n - 2; ++i)
      if (flat[std::size_t(i)] && flat[std::size_t(i + 1)]) {
        first = i;
        break;
      }
    last = 0;
    for (int i = n - 1; i >= 1; --i)
      if (flat[std::size_t(i)] && flat[std::size_t(i - 1)]) {
        last = i;
        break;
      }
  };
  TRect rect;
  edges(flags(colSum), rect.Left, rect.Right);
  edges(flags(rowSum), rect.Top, rect.Bottom);
  // No flat lines at all (a black page): nothing to cut.
  if (rect.Left > rect.Right || rect.Top > rect.Bottom) return WholeRect(fIXBitmap);
  if (DoCrop) Crop(rect);
  return rect;
}

// Pixels with an alpha above 0 count as visible, however faint. Without an alpha channel the
// rectangle stays whole, and Crop returns without changing anything.
void TImageProc::CropTransparentBorder() {
  if (!PrepareBitmap(0) || fIXBitmap->IsEmpty()) return;
  TRect rect = WholeRect(fIXBitmap);
  if (fIXBitmap->HasAlphaChannel()) {
    TIXBitmap* alpha = fIXBitmap->AlphaChannel();
    const int W = alpha->Width(), H = alpha->Height();
    // Starts reversed and outside the image, so the first visible pixel sets all four sides
    // through min and max.
    rect = TRect{W, H, -1, -1};
    for (int y = 0; y < H; ++y) {
      const std::uint8_t* a = alpha->GetScanLine(y);
      for (int x = 0; x < W; ++x)
        if (a[x]) {
          rect.Left = std::min(rect.Left, x);
          rect.Right = std::max(rect.Right, x);
          rect.Top = std::min(rect.Top, y);
          rect.Bottom = std::max(rect.Bottom, y);
        }
    }
  }
  // Fully transparent, the rectangle comes out reversed and nothing is cut.
  const bool undo = fAutoUndo;
  // Crop saves an undo step when fAutoUndo is on, so it is switched off for this one call and then
  // put back to what it was.
  fAutoUndo = false;
  Crop(rect);
  fAutoUndo = undo;
}

void TImageProc::Clear() {
  if (!WholeImage(0, "Clear")) return;
  fIXBitmap->Fill(double(Background()));
  WholeImageDone();
}

void TImageProc::ClearSel() { ClearSelection("ClearSel"); }

// Paints the selection with the background colour by copying a filled box through the mask.
// Without a usable mask no pixel is touched, but WholeImageDone still runs to close what
// WholeImage began.
void TImageProc::ClearSelection(const std::string& Caption) {
  if (!WholeImage(0, Caption)) return;
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  if (GetReSel(x1, y1, x2, y2, poly, count, mask) && mask && !mask->IsEmpty()) {
    // The mask's bounds are inclusive, hence the + 1: columns 10 to 19 make a box 10 wide.
    TIXBitmap box(mask->X2() - mask->X1() + 1, mask->Y2() - mask->Y1() + 1, fIXBitmap->PixelFormat());
    fIXBitmap->CopyPaletteTo(&box);
    box.Fill(double(Background()));
    mask->CopyIXBitmap(fIXBitmap, &box, false, true, false);
  }
  WholeImageDone();
}

// With TransparencyOnly the image keeps its size and the mask becomes its alpha channel. Otherwise
// the image shrinks to the mask's box, where pixels outside the selection take the background
// colour and an alpha of 0.
void TImageProc::CropSel(bool TransparencyOnly) {
  if (!WholeImage(0, "CropSel")) return;
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  if (!GetReSel(x1, y1, x2, y2, poly, count, mask) || !mask || mask->IsEmpty()) {
    WholeImageDone();
    return;
  }
  if (TransparencyOnly) {
    fIXBitmap->AlphaChannel()->CopyFromTIXMask(mask);
  } else {
    TIXBitmap box(mask->X2() - mask->X1() + 1, mask->Y2() - mask->Y1() + 1, fIXBitmap->PixelFormat());
    fIXBitmap->CopyPaletteTo(&box);
    box.Fill(double(Background()));
    box.AlphaChannel()->Fill(0);
    fIXBitmap->AlphaChannel();  // the unselected pixels' alpha comes out transparent
    mask->CopyIXBitmap(&box, fIXBitmap, true, false, true);
    fIXBitmap->Assign(&box);
    // Full is refreshed from the copied alpha before it is asked; an alpha channel that turns out
    // fully opaque carries no information and is dropped.
    fIXBitmap->AlphaChannel()->SyncFull();
    if (fIXBitmap->AlphaChannel()->Full()) fIXBitmap->RemoveAlphaChannel();
  }
  WholeImageDone();
}

void TImageProc::MakeTile(int columns, int rows) {
  if (!PrepareBitmap(0) || fIXBitmap->IsEmpty() || columns < 1 || rows < 1) return;
  const int W = fIXBitmap->Width(), H = fIXBitmap->Height();
  // The products are formed in 64 bits because the int arithmetic below would overflow: 60000
  // columns of a 40000 pixel wide image make 2,400,000,000, above the int limit.
  if (std::int64_t(W) * columns > 0x7FFFFFFF || std::int64_t(H) * rows > 0x7FFFFFFF) return;
  if (fAutoUndo) SaveUndoCaptioned(IXCaption("MakeTile %d, %d", columns, rows), ixuImage);
  // The picture is kept aside before Resize alters the bitmap, and serves as the source for each
  // cell, the top left one included.
  TIXBitmap tile(fIXBitmap);
  fIXBitmap->Resize(columns * W, rows * H, 0, 255, ixhLeft, ixvTop);
  TIXBitmap* alpha = fIXBitmap->HasAlphaChannel() ? fIXBitmap->AlphaChannel() : nullptr;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      tile.CopyRectTo(fIXBitmap, 0, 0, c * W, r * H, W, H);
      if (alpha) tile.AlphaChannel()->CopyRectTo(alpha, 0, 0, c * W, r * H, W, H);
    }
  WholeImageDone();
}

// Blends the other image into the framed area, where pcf is the percentage kept of this image. The
// other image is only read: conversion and stretching work on temporary bitmaps.
void TImageProc::MergeIXBitmap(TIXBitmap* DBitmap, int pcf) {
  if (!DBitmap || DBitmap->IsEmpty()) return;
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("Merge %d", pcf),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                const int w = x2 - x1, h = y2 - y1;
                if (w <= 0 || h <= 0) return;
                // The other image in colour, stretched to the area by pixel replication.
                TIXBitmap colour;
                TIXBitmap* other = DBitmap;
                if (DBitmap->PixelFormat() != ix24RGB) {
                  colour.Allocate(DBitmap->Width(), DBitmap->Height(), ix24RGB);
                  colour.CopyAndConvertFormat(DBitmap);
                  other = &colour;
                }
                TIXBitmap stretched(w, h, ix24RGB);
                IXStretchNearest(other, &stretched);
                TIXProgressSender progress(fOnProgress, this);
                const double own = pcf / 100.0, theirs = (100 - pcf) / 100.0;
                for (int y = 0; y < h; ++y) {
                  std::uint8_t* d = bmp->GetScanLine(y1 + y) + std::size_t(x1) * 3;
                  const std::uint8_t* s = stretched.GetScanLine(y);
                  // With pcf 75, a value of 200 over 100 becomes 150 + 25 = 175. The range of pcf
                  // is not checked, so 150 would weigh the images 1.5 and -0.5; the clamp keeps
                  // such results within a byte.
                  for (int i = 0; i < w * 3; ++i) d[i] = std::uint8_t(IXClampByte(IXRound(d[i] * own + s[i] * theirs)));
                  progress.Send(BlendProgress(y, h));
                }
              });
}

void TImageProc::Merge(TBitmap* DBitmap, int pcf) {
  if (!DBitmap) return;
  TIXBitmap wrapped;
  wrapped.CopyFromTBitmap(DBitmap);
  MergeIXBitmap(&wrapped, pcf);
}

// Draws with the platform canvas where the format allows it and with GDI+ for ix16g and ix48RGB;
// other formats are left unchanged. X and Y may be placement codes, resolved by TextPlace against
// the whole bitmap. A null AFont uses the canvas's own font.
void TImageProc::TextOut(int X, int Y, const std::string& sText, const TFont* AFont, int Angle, bool bAntiAlias) {
  IXRunFramed(*this, 0, "TextOut", [&](TIXBitmap* bmp, int, int, int, int, TIXMask*) {
    if (bmp->IsEmpty() || sText.empty()) return;
    const TIXPixelFormat format = bmp->PixelFormat();
    auto draw = [&](TFont* font, auto& canvas) {
      font->Assign(AFont ? *AFont : *font);
      // Orientation is counted in tenths of a degree, so 45 degrees becomes 450.
      font->SetOrientation(Angle * 10);
      font->SetQuality(bAntiAlias ? fqAntialiased : fqNonAntialiased);
      // Measured after the font is complete, since centred and far-side placements depend on the
      // text's size in that very font.
      const TSize extent = canvas.TextExtent(sText);
      canvas.TextOut(TextPlace(X, bmp->Width(), extent.cx), TextPlace(Y, bmp->Height(), extent.cy), sText);
    };
    if (HasPlatformCanvas(format)) {
      TCanvas* canvas = bmp->Canvas();
      if (!canvas) return;
      // The canvas belongs to the bitmap and outlives this call, so its settings are kept before
      // the brush and font are changed and come back when the block ends.
      TCanvasTextState keep(canvas);
      canvas->Brush()->SetStyle(bsClear);
      draw(canvas->Font(), *canvas);
    } else if ((format == ix16g || format == ix48RGB) && IXGDIPlusAvailable()) {
      // Deep formats are drawn on straight, so they keep their depth.
      TIXCanvas canvas(bmp, bAntiAlias, true);
      draw(canvas.Font(), canvas);
    }
  });
}

void TImageProc::TextOut(int X, int Y, const std::string& sText, const std::string& sFontName, int iFontSize,
                         TColor cFontColor, TFontStyles Style, int Angle, bool bAntiAlias) {
  TFont font;
  // Starts from the canvas font so that attributes not set below carry over; for a bitmap held
  // elsewhere they keep the defaults of a new TFont.
  if (fIXBitmap && fIXBitmap->Location() == ixTBitmap && fIXBitmap->Canvas()) font.Assign(*fIXBitmap->Canvas()->Font());
  font.SetName(sFontName);
  font.SetSize(iFontSize);
  font.SetColor(cFontColor);
  font.SetStyle(Style);
  TextOut(X, Y, sText, &font, Angle, bAntiAlias);
}

void TImageProc::PaintMark(int Frequency, TRGB Color) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("PaintMark %d, (%d, %d, %d)", Frequency, Color.r, Color.g, Color.b),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                if (Frequency < 0) return;  // no spacing
                // Frequency counts the untouched pixels between marks: 2 gives a step of 3,
                // marking columns x1, x1 + 3, x1 + 6 and the same spacing in rows. The grid starts
                // at the area's corner, not the image's.
                const int step = Frequency + 1;
                TIXProgressSender progress(fOnProgress, this);
                for (int y = y1; y < y2; ++y) {
                  if ((y - y1) % step == 0) {
                    auto* p = reinterpret_cast<TRGB*>(bmp->GetScanLine(y));
                    for (int x = x1; x < x2; x += step) p[x] = Color;
                  }
                  progress.Send(BlendProgress(y - y1, y2 - y1));
                }
              });
}

// Fills a disc around x, y by walking circles of growing radius. Painting a pixel twice gives the
// same result, so overlapping samples do no harm. A centre outside the image draws nothing.
void TImageProc::PaintPenMarker(int x, int y, int Width, TColor Color, TColor BackgroundColor, int Tolerance) {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB}))) return;
  const int W = fIXBitmap->Width(), H = fIXBitmap->Height();
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  const TRGB ink = IXColorToRGB(Color), paper = IXColorToRGB(BackgroundColor);
  const bool alpha = fIXBitmap->HasAlphaChannel();
  // Only pixels close to the paper take the ink, so that what is drawn already shows through.
  auto paint = [&](int px, int py) {
    TRGB* p = fIXBitmap->GetPPixels_ix24RGB(px, py);
    const int d = std::max({std::abs(p->r - paper.r), std::abs(p->g - paper.g), std::abs(p->b - paper.b)});
    if (d > Tolerance) return;
    *p = ink;
    if (alpha) fIXBitmap->SetAlpha(px, py, 255);
  };
  paint(x, y);
  constexpr double kTwoPi = 6.283185307179586;
  // Width 10 gives radii 1 to 5; Width 1 gives none, leaving just the centre pixel painted above.
  for (int r = 1; r <= Width / 2; ++r) {
    // About two samples per pixel of circumference, so that rounding leaves no gaps along the
    // circle: radius 5 gives 31 x 2 = 62.
    const int n = IXRound(kTwoPi * r) * 2;
    for (int k = 0; k < n; ++k) {
      const double a = kTwoPi * k / n;
      // Clamping keeps the pixel address valid near a border; samples beyond it land on the border
      // row or column.
      paint(std::clamp(IXRound(x + r * std::cos(a)), 0, W - 1), std::clamp(IXRound(y + r * std::sin(a)), 0, H - 1));
    }
  }
  Update();
}

// Replaces the pixels with noise rather than adding to them. Both parameters are fractions of full
// brightness: mean 0.5 and stdDev 0.1 centre on 127.5 with a deviation of 25.5. Colour channels
// are drawn independently.
void TImageProc::Random(double mean, double stdDev) {
  IXRunFramed(*this, IXPixelFormats({ix8g, ix24RGB}), IXCaption("Random %f, %f", mean, stdDev),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                const int n = bmp->PixelFormat() == ix24RGB ? 3 : 1;
                // The generator's numbers come a row's worth at a time.
                std::vector<double> uniform(std::size_t(std::max(x2 - x1, 1)) * std::size_t(n) * 4);
                std::size_t next = uniform.size();
                auto draw = [&] {
                  if (next == uniform.size()) {
                    plat::random_units(uniform.data(), uniform.size());
                    next = 0;
                  }
                  return uniform[next++];
                };
                // Polar method; s = 0 has no logarithm and is drawn again like s >= 1.
                auto gauss = [&] {
                  double u, v, s;
                  do {
                    u = 2 * draw() - 1;
                    v = 2 * draw() - 1;
                    s = u * u + v * v;
                  } while (s >= 1 || s == 0);
                  // A pair inside the unit circle could yield two normal values; the one from v is
                  // not used, so no state carries over between calls.
                  return u * std::sqrt(-2 * std::log(s) / s) * stdDev + mean;
                };
                TIXProgressSender progress(fOnProgress, this);
                for (int y = y1; y < y2; ++y) {
                  std::uint8_t* row = bmp->GetScanLine(y);
                  // Red, green, blue in this order (the pixel holds them as blue, green, red).
                  for (int x = x1; x < x2; ++x)
                    for (int c = n - 1; c >= 0; --c) {
                      // Limited before rounding, so that a far outlier cannot exceed the int
                      // range; -1 and 256 still clamp to 0 and 255.
                      const double g = std::clamp(gauss() * 255, -1.0, 256.0);
                      row[x * n + c] = std::uint8_t(IXClampByte(IXRound(g)));
                    }
                  progress.Send(BlendProgress(y - y1, y2 - y1));
                }
              });
}
