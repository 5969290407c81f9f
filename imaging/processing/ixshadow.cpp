// Soft and inner shadows drawn from the alpha channel, and the line-pair warp.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixfilters.h"
#include "imaging/processing/ixneighbour.h"

namespace {

/// The border a shadow needs around its object: twice the offset plus the blur's reach.
int ShadowMargin(double Radius, int OffsetX, int OffsetY) {
  // Radius 3 with offsets 4 and -2 gives 2 * 4 + 15 = 23. The sum covers both sides together, so
  // callers use half of it per side, and it is at least 1.
  return std::max(2 * std::max(std::abs(OffsetX), std::abs(OffsetY)) + int(Radius * 5), 1);
}

/// Lays the shadow under the object over the inclusive rectangle. A0 is the alpha
/// before the blur, Alpha the blurred and moved one (and the result). DivideBits:
/// whether 1-bit images also get the intensity's lighter alpha.
void ComposeShadow(TIXBitmap* Bitmap, TIXBitmap& A0, TIXBitmap* Alpha, int x1, int y1, int x2, int y2, TRGB Shadow,
                   int Intensity, bool DivideBits) {
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  // The divisor runs from 3 at intensity 0 to 1 at 100, and values outside that range are clamped.
  // At intensity 50 it is 2, so a blurred alpha of 200 becomes 100.
  const double dv = 3 - std::clamp(Intensity, 0, 100) / 100.0 * 2;
  auto shadowAlpha = [dv](int a) { return dv != 1 ? int(a / dv) : a; };
  for (int y = y1; y <= y2; ++y) {
    const std::uint8_t* a0row = A0.GetScanLine(y);
    std::uint8_t* arow = Alpha->GetScanLine(y);
    std::uint8_t* row = Bitmap->GetScanLine(y);
    for (int x = x1; x <= x2; ++x) {
      const int a0 = a0row[x], a = arow[x];
      if (pf == ix24RGB) {
        std::uint8_t* c = row + 3 * x;
        // This holds for pixels of the object and for those that neither object nor shadow
        // touches. The else branch is left with pixels that were fully transparent and got some
        // alpha from the blur or the move.
        if (a0 != 0 || a0 == a) {
          // On a half-transparent object pixel the shadow is first blended over the present colour
          // by e, then the object's own colour is laid over that by l. The alphas join the same
          // way: 128 over 128 gives 191. Intensity plays no part here.
          if (a0 != 0 && a0 != 255) {
            const double e = a / 255.0, l = a0 / 255.0;
            const std::uint8_t s[3] = {Shadow.b, Shadow.g, Shadow.r};
            for (int k = 0; k < 3; ++k) {
              const int S = int(s[k] * e + (1 - e) * c[k]);
              c[k] = std::uint8_t(int(l * c[k] + (1 - l) * S));
            }
            arow[x] = std::uint8_t(int((l + e * (1 - l)) * 255));
          } else {
            // The alpha is 0 or 255 here. Writing back the old value undoes what the blur did to
            // it, so the inside of the object stays opaque up to its edge.
            arow[x] = std::uint8_t(a0);
          }
        } else {
          c[0] = Shadow.b;
          c[1] = Shadow.g;
          c[2] = Shadow.r;
          arow[x] = std::uint8_t(shadowAlpha(a));
        }
      } else if (pf == ix1g) {
        if (a0 != 0 || a0 == a) {
          arow[x] = std::uint8_t(a0);
        } else {
          // A 1-bit pixel can't hold the shadow colour, so its bit is cleared and only the alpha
          // carries the softness.
          row[x >> 3] = std::uint8_t(row[x >> 3] & ~(0x80 >> (x & 7)));
          if (DivideBits) arow[x] = std::uint8_t(shadowAlpha(a));
        }
      } else {
        arow[x] = std::uint8_t(a0);  // other formats keep pixels and transparency
      }
    }
  }
}

}  // namespace

// The alpha channel itself becomes the shadow: it is copied, blurred, moved by the offset and then
// merged with the copy by ComposeShadow. With AdaptSize the image first grows by the margin, so
// that the shadow has room around the object.
void TImageProc::AddSoftShadow(double radius, int OffSetX, int OffSetY, bool AdaptSize, TColor ShadowColor,
                               int Intensity) {
  if (!WholeImage(0, "AddSoftShadow")) return;
  TIXBitmap* b = fIXBitmap;
  b->AlphaChannel()->SetFull(false);
  if (AdaptSize) {
    const int g = ShadowMargin(radius, OffSetX, OffSetY);
    b->Resize(b->Width() + g, b->Height() + g, 0, 0, ixhCenter, ixvCenter);
  }
  TIXBitmap* alpha = b->AlphaChannel();
  // The copy has to be taken before the blur and the move, because ComposeShadow tells object from
  // shadow by comparing the two.
  TIXBitmap a0(alpha);
  IXGaussianBlur(alpha, this, fOnProgress, radius);
  // Read after the resize, so that the move and the composition cover the added margin too.
  const int w = b->Width(), h = b->Height();
  if (OffSetX != 0 || OffSetY != 0) alpha->MoveRegion(0, 0, w - 1, h - 1, OffSetX, OffSetY, 0, true);
  ComposeShadow(b, a0, alpha, 0, 0, w - 1, h - 1, IXColorToRGB(ShadowColor), Intensity, true);
  WholeImageDone();
}

// Works on a separate, enlarged copy of the alpha and changes only the colours of an ix24RGB
// image. The blurred copy is lowest near the object's edges, and the lower it is, the more shadow
// colour a pixel takes.
void TImageProc::AddInnerShadow(double radius, int OffSetX, int OffSetY, TColor ShadowColor) {
  if (!WholeImage(0, "AddInnerShadow")) return;
  TIXBitmap* b = fIXBitmap;
  TIXBitmap* alpha = b->AlphaChannel();
  alpha->SetFull(false);
  const int g = ShadowMargin(radius, OffSetX, OffSetY);
  const int w = b->Width(), h = b->Height();
  // The alpha on a transparent border, so that the blur darkens the object's edges.
  TIXBitmap edge(alpha);
  edge.Resize(w + g, h + g, 0, 0, ixhCenter, ixvCenter);
  IXGaussianBlur(&edge, this, fOnProgress, radius);
  if (OffSetX != 0 || OffSetY != 0) edge.MoveRegion(0, 0, w + g - 1, h + g - 1, OffSetX, OffSetY, 0, true);
  if (b->PixelFormat() == ix24RGB) {
    const TRGB s = IXColorToRGB(ShadowColor);
    const int shadow[3] = {s.b, s.g, s.r};
    for (int y = 0; y < h; ++y) {
      // Adding g / 2 to the row and to the pointer skips the border, so that q[x] belongs to pixel
      // x of the image.
      const std::uint8_t* q = edge.GetScanLine(y + g / 2) + g / 2;
      std::uint8_t* row = b->GetScanLine(y);
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          const int c = row[3 * x + k];
          // At q 255 the colour stays. At q 0 a channel of 200 with shadow 0 gets floor(-199.2) =
          // -200 and ends at 0, while a channel of 0 with shadow 255 stops at 254. The result
          // can't leave 0 to 255.
          row[3 * x + k] = std::uint8_t(c + int(std::floor((shadow[k] - c) * (255 - q[x]) / 256.0)));
        }
    }
  }
  WholeImageDone();
}

// Shadows only the neighbourhood of one rectangle and returns the margin. A null or empty bitmap
// still gets the margin back, with nothing drawn. Radius 0 selects the preset filter and counts as
// 2 in the margin: with offsets of 3 that is 6 + 10 = 16.
int IXSoftShadowRect(TIXBitmap* Bitmap, int OffsetX, int OffsetY, int Left, int Top, int Right, int Bottom,
                     TColor ShadowColor, int Intensity, double Radius) {
  const bool preset = Radius == 0;
  if (preset) Radius = 2;
  const int g = ShadowMargin(Radius, OffsetX, OffsetY);
  if (!Bitmap || Bitmap->IsEmpty()) return g;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  // Accepts the corners in either order and keeps the inclusive result inside the image. A
  // rectangle wholly outside shrinks to a strip along the nearest border and is not skipped.
  auto widened = [&](int by, int& x1, int& y1, int& x2, int& y2) {
    x1 = std::clamp(std::min(Left, Right) - by, 0, w - 1);
    y1 = std::clamp(std::min(Top, Bottom) - by, 0, h - 1);
    x2 = std::clamp(std::max(Left, Right) + by, 0, w - 1);
    y2 = std::clamp(std::max(Top, Bottom) + by, 0, h - 1);
  };
  TIXBitmap* alpha = Bitmap->AlphaChannel();
  alpha->SetFull(false);
  TIXBitmap a0(alpha);
  int x1, y1, x2, y2;
  widened(g / 2, x1, y1, x2, y2);
  // The filter is given an end one past the rectangle, the blur its last pixel. Mixing up the two
  // would lose or add a row and a column.
  if (preset) IXApplyFilterGray(alpha, *IXFilterPreset(1), x1, y1, x2 + 1, y2 + 1);
  else IXGaussianBlurRect(alpha, x1, y1, x2, y2, Radius);
  if (OffsetX != 0 || OffsetY != 0) {
    // Moved inside the blurred rectangle only: what leaves it is dropped, what it uncovers is 0.
    const int rw = x2 - x1 + 1, rh = y2 - y1 + 1;
    TIXBitmap part(rw, rh, ix8g);
    alpha->CopyRectTo(&part, x1, y1, 0, 0, rw, rh);
    alpha->FillRect(x1, y1, x2, y2, 0);
    // A negative offset skips pixels at the start of the saved part, a positive one shifts the
    // target. OffsetX -3 reads from column 3 and writes at x1; OffsetX 4 reads from column 0 and
    // writes at x1 + 4.
    const int sx = std::max(0, -OffsetX), sy = std::max(0, -OffsetY);
    const int dx = std::max(0, OffsetX), dy = std::max(0, OffsetY);
    const int cw = rw - std::abs(OffsetX), ch = rh - std::abs(OffsetY);
    if (cw > 0 && ch > 0) part.CopyRectTo(alpha, sx, sy, x1 + dx, y1 + dy, cw, ch);
  }
  // Wider than the blurred area. In the extra ring the alpha still equals a0, so fully opaque and
  // fully transparent pixels there come out as they were.
  widened(g, x1, y1, x2, y2);
  ComposeShadow(Bitmap, a0, alpha, x1, y1, x2, y2, IXColorToRGB(ShadowColor), Intensity, false);
  return g;
}

// Appends FrameCount - 1 frames to Frames, each warped by line pairs. For every target pixel each
// line proposes a source position, and the weighted mean of the proposals is read from Bitmap.
// With 4 frames t is 0.25, 0.5 and 0.75, so neither end position is produced.
void IXWarpFrames(TIXBitmap* Bitmap, const TIXWarpLine* SourceLines, const TIXWarpLine* DestLines,
                  std::vector<std::unique_ptr<TIXBitmap>>& Frames, int FrameCount, int LineCount) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB || FrameCount < 2) return;
  if (LineCount > 0 && (!SourceLines || !DestLines)) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  struct Line {
    double px, py, dx, dy, len;
  };
  auto line = [](double x1, double y1, double x2, double y2) {
    return Line{x1, y1, x2 - x1, y2 - y1, std::hypot(x2 - x1, y2 - y1)};
  };
  std::vector<Line> src, cur;
  for (int i = 0; i < LineCount; ++i) {
    const TIXWarpLine& s = SourceLines[i];
    src.push_back(line(s.x1, s.y1, s.x2, s.y2));
  }
  for (int k = 1; k < FrameCount; ++k) {
    const double t = double(k) / FrameCount;
    cur.clear();
    for (int i = 0; i < LineCount; ++i) {
      const TIXWarpLine &s = SourceLines[i], &d = DestLines[i];
      auto at = [t](int a, int b) { return a + (b - a) * t; };
      cur.push_back(line(at(s.x1, d.x1), at(s.y1, d.y1), at(s.x2, d.x2), at(s.y2, d.y2)));
    }
    auto frame = std::make_unique<TIXBitmap>(w, h, ix24RGB);
    for (int y = 0; y < h; ++y) {
      auto* out = reinterpret_cast<TRGB*>(frame->GetScanLine(y));
      for (int x = 0; x < w; ++x) {
        double sumX = 0, sumY = 0, sumW = 0;
        for (int i = 0; i < LineCount; ++i) {
          const Line &L = cur[std::size_t(i)], &S = src[std::size_t(i)];
          // A line of length 0 has no direction to follow: it does not pull.
          if (L.len == 0 || S.len == 0) continue;
          const double ex = x - L.px, ey = y - L.py;
          // u is the position along the line as a fraction of its length, v the signed distance
          // from it in pixels. For a line from (0,0) to (10,0), pixel (5,2) has u 0.5 and v 2. If
          // the source line runs from (0,0) to (0,10), that maps to (-2,5).
          const double u = (ex * L.dx + ey * L.dy) / (L.len * L.len);
          const double v = (ey * L.dx - ex * L.dy) / L.len;
          const double dist = u <= 0 ? std::hypot(ex, ey) : u >= 1 ? std::hypot(x - L.px - L.dx, y - L.py - L.dy)
                                                                   : std::abs(v);
          const double sx = S.px + u * S.dx - v * S.dy / S.len, sy = S.py + u * S.dy + v * S.dx / S.len;
          // Long and near lines pull hardest: length 16 gives about 16 at distance 2 and about 4
          // at distance 4. The 0.001 keeps the weight finite for a pixel on the line.
          const double wt = std::pow(std::pow(L.len, 0.75) / (0.001 + dist), 2);
          sumX += wt * (sx - x);
          sumY += wt * (sy - y);
          sumW += wt;
        }
        const double fx = sumW > 0 ? x + sumX / sumW : x, fy = sumW > 0 ? y + sumY / sumW : y;
        // Clamped as a double first, since converting a value beyond the int range is undefined.
        // The second clamp then repeats the border pixel for positions outside the image.
        const int sx = std::clamp(int(std::clamp(fx + 0.5, -1.0, double(w))), 0, w - 1);
        const int sy = std::clamp(int(std::clamp(fy + 0.5, -1.0, double(h))), 0, h - 1);
        out[x] = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(sy))[sx];
      }
    }
    Frames.push_back(std::move(frame));
  }
}
