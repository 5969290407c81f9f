// White balance, channel stretching, histogram matching, the magic-wand region
// and colourising.
#include "imaging/processing/ixwhitebalance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"
#include "imaging/processing/ixtone.h"

namespace {

using THist = std::array<double, 256>;

// The bounds are tested before the conversion, so int never sees a value too large for it. The
// fraction is cut off, not rounded: 254.9 gives 254.
std::uint8_t TruncClamp8(double v) { return std::uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : int(v))); }

/// The channel's word index in an ix48RGB pixel for the channels in ix24RGB
/// memory order (blue, green, red).
constexpr int kWord48[3] = {2, 1, 0};

/// s[i] = the level j whose reference curve value is nearest to i (the smallest
/// j among equal distances).
std::array<std::uint8_t, 256> InverseCurve(const THist& Curve) {
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) {
    int best = 0;
    // Level 0 is the starting candidate, and a later level replaces it only when it is strictly
    // nearer. On a flat stretch of the curve the lowest level therefore wins.
    double bestDist = std::abs(i - Curve[0]);
    for (int j = 1; j < 256; ++j) {
      const double d = std::abs(i - Curve[std::size_t(j)]);
      if (d < bestDist) {
        bestDist = d;
        best = j;
      }
    }
    s[std::size_t(i)] = std::uint8_t(best);
  }
  return s;
}

/// Runs f(sample&) over channel c (memory order blue, green, red) of an ix24RGB
/// or ix48RGB image, with the sample seen as a level 0..255 given back by f.
template <class F>
void ForChannelLevels(TIXBitmap* b, int c, F&& f) {
  const int w = b->Width(), h = b->Height();
  // Everything that is not ix48RGB is walked as three bytes per pixel, so callers must have
  // checked the format.
  const bool wide = b->PixelFormat() == ix48RGB;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b->GetScanLine(y);
    if (wide) {
      auto* p = reinterpret_cast<std::uint16_t*>(row) + kWord48[c];
      // The level is the high byte of the word, and 257 spreads 0..255 over 0..65535 (200 becomes
      // 51400). The low byte is replaced even when f returns its argument: 0x1234 comes back as
      // 0x1212.
      for (int x = 0; x < w; ++x, p += 3) *p = std::uint16_t(f(*p >> 8) * 257);
    } else {
      std::uint8_t* p = row + c;
      for (int x = 0; x < w; ++x, p += 3) *p = std::uint8_t(f(*p));
    }
  }
}

/// Whether a selection mask is set on the processing object's image.
bool HasSelectionMask(TImageProc& Proc) {
  int sx1, sy1, sx2, sy2, count;
  const TPoint* poly = nullptr;
  TIXMask* mask = nullptr;
  Proc.GetReSel(sx1, sy1, sx2, sy2, poly, count, mask);
  // A mask that exists but is empty counts as no selection.
  return mask && !mask->IsEmpty();
}

/// The magic-wand region of (x, y) in an 8-bit mask of the bitmap's size; false
/// (no region) when the seed lies outside.
bool WandRegion(TIXBitmap* b, int x, int y, int Tolerance, TIXMask& Mask) {
  if (x < 0 || y < 0 || x >= b->Width() || y >= b->Height()) return false;
  // Eight bits per pixel are needed because ForMaskPixels reads one byte for each pixel. The size
  // equals the bitmap's, so mask coordinates serve as image coordinates without an offset.
  Mask.AllocateBits(b->Width(), b->Height(), 8);
  IXMagicWandMask(b, x, y, 255, &Mask, Tolerance, false);
  return !Mask.IsEmpty();
}

/// f(x, y) for every pixel of the mask's box that is selected, with the row
/// progress of the box.
template <class F>
void ForMaskPixels(TIXMask& Mask, TIXProgressSender& Progress, F&& f) {
  // The box is inclusive on both ends and is cut to the mask's area, so f is never called with a
  // coordinate outside the mask.
  const int x1 = std::max(0, Mask.X1()), x2 = std::min(Mask.Width() - 1, Mask.X2());
  const int y1 = std::max(0, Mask.Y1()), y2 = std::min(Mask.Height() - 1, Mask.Y2());
  const int n = y2 - y1 + 1;
  for (int y = y1; y <= y2; ++y) {
    const std::uint8_t* m = Mask.GetScanLine(y);
    for (int x = x1; x <= x2; ++x)
      if (m[x]) f(x, y);
    Progress.Send(IXRowProgress(y - y1, n, true));
  }
}

}  // namespace

// The coefficients come in memory order: blue, green, red. The products are worked out once per
// level in three tables, so the pixel loop only looks values up. A coefficient of 1.5 turns 100
// into 150 and 200 into 255. Any format but ix24RGB leaves the bitmap untouched.
void IXApplyRGBCoefficients(TIXBitmap* Bitmap, const TIXChannelCoefs& Coefficients, void* Sender,
                            const TIXProgressEvent& OnProgress) {
  if (!Bitmap || Bitmap->PixelFormat() != ix24RGB) return;
  std::array<std::array<std::uint8_t, 256>, 3> t;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t[std::size_t(c)][std::size_t(i)] = TruncClamp8(i * Coefficients[std::size_t(c)]);
  TIXProgressSender progress(OnProgress, Sender);
  const int w = Bitmap->Width(), h = Bitmap->Height();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = Bitmap->GetScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = t[0][p[0]];
      p[1] = t[1][p[1]];
      p[2] = t[2][p[2]];
    }
    progress.Send(IXRowProgress(y, h, true));
  }
}

// Zero samples are left out of both sum and count, so 0, 100 and 200 average to 150. Means gets
// its three entries (blue, green, red) before the format check, so a caller may index it even when
// the bitmap is refused; a channel without non-zero samples reports 0.
void IXNonZeroMeans(TIXBitmap* Bitmap, TIXArrayOfDouble& Means) {
  Means.assign(3, 0.0);
  if (!Bitmap || Bitmap->PixelFormat() != ix24RGB) return;
  double sum[3] = {0, 0, 0};
  std::int64_t count[3] = {0, 0, 0};
  for (int y = 0; y < Bitmap->Height(); ++y) {
    const std::uint8_t* p = Bitmap->GetScanLine(y);
    for (int i = 0; i < Bitmap->Width() * 3; ++i)
      if (p[i]) {
        sum[i % 3] += p[i];
        ++count[i % 3];
      }
  }
  for (int c = 0; c < 3; ++c)
    if (count[c]) Means[std::size_t(c)] = sum[c] / double(count[c]);
}

bool IXChannelRange(TIXBitmap* Bitmap, std::array<int, 3>& Min, std::array<int, 3>& Max) {
  // Starting from the opposite extremes lets the first sample set both ends. An image without
  // pixels keeps Min above Max although the result is true.
  Min.fill(65535);
  Max.fill(0);
  if (!Bitmap) return false;
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  if (pf != ix24RGB && pf != ix48RGB) return false;
  const int n = Bitmap->Width() * 3;
  for (int y = 0; y < Bitmap->Height(); ++y) {
    const std::uint8_t* row = Bitmap->GetScanLine(y);
    const auto* wide = reinterpret_cast<const std::uint16_t*>(row);
    for (int i = 0; i < n; ++i) {
      const int v = pf == ix48RGB ? wide[i] : row[i];
      // The index follows the sample order in memory, which differs between the formats: blue
      // first in ix24RGB, red first in ix48RGB. Callers have to index the result in the same way.
      Min[std::size_t(i % 3)] = std::min(Min[std::size_t(i % 3)], v);
      Max[std::size_t(i % 3)] = std::max(Max[std::size_t(i % 3)], v);
    }
  }
  return true;
}

void IXMatchHistogramToReference(TIXBitmap* Reference, TIXBitmap* Image) {
  if (!Reference || !Image || Reference->PixelFormat() != ix24RGB) return;
  if (Reference->Width() <= 0 || Reference->Height() <= 0 || Image->Width() <= 0 || Image->Height() <= 0) return;
  const TIXPixelFormat pf = Image->PixelFormat();
  if (pf != ix24RGB && pf != ix48RGB) return;
  // The reference is counted completely before Image is written, so its histogram does not depend
  // on the changes made below.
  THist ref[3] = {};
  for (int y = 0; y < Reference->Height(); ++y) {
    const std::uint8_t* p = Reference->GetScanLine(y);
    for (int x = 0; x < Reference->Width(); ++x, p += 3)
      for (int c = 0; c < 3; ++c) ref[c][p[c]] += 1;
  }
  // The factors are multiplied as double, so large images do not overflow an int.
  const double n = double(Reference->Width()) * Reference->Height();
  const double pixels = double(Image->Width()) * Image->Height();
  for (int c = 0; c < 3; ++c) {
    THist h{};
    // This pass only counts, but each sample is still written back. In ix48RGB that changes the
    // low byte and leaves the high byte alone, so the second pass finds the same levels.
    ForChannelLevels(Image, c, [&](int v) {
      h[std::size_t(v)] += 1;
      return v;
    });
    THist e{}, r{};
    double cum = 0, refCum = 0;
    for (int i = 0; i < 256; ++i) {
      cum += h[std::size_t(i)];
      // The share of pixels at or below level i, scaled to 0..255: 40 percent gives 102. The
      // mapping below then takes the reference level whose own share lies nearest to 102. The last
      // entry is 255, so the value stays a valid index.
      e[std::size_t(i)] = cum * 255 / pixels;
      refCum += ref[c][std::size_t(i)];
      r[std::size_t(i)] = (255 / n) * refCum;
    }
    const auto s = InverseCurve(r);
    // Equalise, then map through the reference's inverse curve.
    ForChannelLevels(Image, c, [&](int v) { return int(s[std::size_t(int(e[std::size_t(v)]))]); });
  }
}

// Fills the connected region around the seed run by run, using a stack of row segments instead of
// recursion. Each pixel is compared with the seed and not with its neighbour, so a slow gradient
// stops once it has drifted past Tolerance in any channel. The mask is written only after the fill
// is complete, and its pixels outside the region are not cleared.
void IXMagicWandMask(TIXBitmap* Bitmap, int x, int y, int Value, TIXMask* Mask, int Tolerance, bool MaxFilter) {
  if (!Bitmap || !Mask) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  const TRGB seed = Bitmap->GetPixels(x, y);
  const bool rgb = Bitmap->PixelFormat() == ix24RGB;
  TIXHeldRows rows(Bitmap);
  auto inRegion = [&](int px, int py) {
    const TRGB c = rgb ? reinterpret_cast<const TRGB*>(rows[py])[px] : Bitmap->GetPixels(px, py);
    return std::abs(c.r - seed.r) <= Tolerance && std::abs(c.g - seed.g) <= Tolerance &&
           std::abs(c.b - seed.b) <= Tolerance;
  };
  // Visited bits: the fill marks only region pixels, so they are the region.
  const std::size_t rowBytes = std::size_t(w / 8 + 1);
  // One bit per pixel in rows of w / 8 + 1 bytes; column 13 is bit 5 of byte 1. Keeping this apart
  // from Mask means that earlier mask content cannot stop the fill.
  std::vector<std::uint8_t> visited(rowBytes * std::size_t(h));
  auto seen = [&](int px, int py) { return (visited[std::size_t(py) * rowBytes + std::size_t(px >> 3)] >> (px & 7)) & 1; };
  auto mark = [&](int px, int py) { visited[std::size_t(py) * rowBytes + std::size_t(px >> 3)] |= std::uint8_t(1 << (px & 7)); };
  int bx1 = x, by1 = y, bx2 = x, by2 = y;

  // A segment (row, left, right, dir): scan columns left..right of row, which
  // lies next to an already filled run in direction dir.
  struct TSegment {
    int row, left, right, dir;
  };
  std::vector<TSegment> stack;
  stack.reserve(std::size_t(w) * 2);
  // Fills the run through (px, row) and pushes its neighbours; the run's end.
  auto fillRun = [&](int px, int row, int pl, int pr, int dir) {
    // The run grows from px in both directions until it meets the image edge, a visited pixel or
    // one outside the tolerance.
    int l = px, r = px;
    while (l > 0 && !seen(l - 1, row) && inRegion(l - 1, row)) --l;
    while (r < w - 1 && !seen(r + 1, row) && inRegion(r + 1, row)) ++r;
    for (int i = l; i <= r; ++i) mark(i, row);
    bx1 = std::min(bx1, l);
    bx2 = std::max(bx2, r);
    by1 = std::min(by1, row);
    by2 = std::max(by2, row);
    // The whole run is carried on in direction dir. Going back, only the overhang needs a scan, as
    // the parent lies behind the rest: a run 8..25 under a parent 10..20 sends back 8..9 and
    // 21..25.
    stack.push_back({row + dir, l, r, dir});
    // Parts of the run that stick out beyond its parent also reach back.
    if (l < pl) stack.push_back({row - dir, l, pl - 1, -dir});
    if (r > pr) stack.push_back({row - dir, pr + 1, r, -dir});
    // The caller continues its scan behind this column, so the run is not tested again.
    return r;
  };
  // The seed run is given column x as its parent, so its overhang already covers the row above to
  // the left and right of x. The next push adds x itself. For a run 3..9 with x at 5, the row
  // above gets 3..4, 6..9 and 5.
  fillRun(x, y, x, x, 1);
  stack.push_back({y - 1, x, x, -1});
  while (!stack.empty()) {
    const TSegment s = stack.back();
    stack.pop_back();
    // Segments are pushed without a row check, so those above or below the image are dropped here.
    if (s.row < 0 || s.row >= h) continue;
    for (int px = std::max(0, s.left); px <= std::min(w - 1, s.right); ++px)
      if (!seen(px, s.row) && inRegion(px, s.row)) px = fillRun(px, s.row, s.left, s.right, s.dir);
  }

  // The box of all filled runs limits the scan, so a small region in a large image costs little.
  for (int py = by1; py <= by2; ++py)
    for (int px = bx1; px <= bx2; ++px) {
      if (!seen(px, py)) continue;
      if (!MaxFilter) {
        Mask->SetPixel(px, py, Value);
        continue;
      }
      // Each region pixel also sets its eight neighbours, cut at the image edge, so a single pixel
      // becomes a 3 by 3 block. The test reads the visited bits and not the mask, so the added rim
      // does not grow further.
      for (int dy = std::max(0, py - 1); dy <= std::min(h - 1, py + 1); ++dy)
        for (int dx = std::max(0, px - 1); dx <= std::min(w - 1, px + 1); ++dx) Mask->SetPixel(dx, dy, Value);
    }
}

// ---- operations of the processing object ----

void TImageProc::WhiteBalance_coef(double Red, double Green, double Blue) {
  // The parameters arrive as red, green, blue and are turned round into the blue, green, red order
  // of the coefficients.
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("WhiteBalance_coef %f, %f, %f", Red, Green, Blue),
              [&](TIXBitmap* bmp, auto...) { IXApplyRGBCoefficients(bmp, {Blue, Green, Red}, this, fOnProgress); });
}

void TImageProc::WhiteBalance_GrayWorld() {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "WhiteBalance_GrayWorld", [&](TIXBitmap* bmp, auto...) {
    TIXArrayOfDouble means;
    IXNonZeroMeans(bmp, means);
    // The largest mean is the target, so no channel is darkened: means of 100, 120 and 150 give
    // the factors 1.5, 1.25 and 1.
    const double m = *std::max_element(means.begin(), means.end());
    // Only an image without any non-zero sample gets here with 0.
    if (m <= 0) return;
    // A channel that is 0 everywhere has no mean; it is left as it is.
    TIXChannelCoefs coef;
    for (std::size_t c = 0; c < 3; ++c) coef[c] = means[c] > 0 ? m / means[c] : 1.0;
    IXApplyRGBCoefficients(bmp, coef, this, fOnProgress);
  });
}

void TImageProc::WhiteBalance_WhiteAt(int WhiteX, int WhiteY) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("WhiteBalance_WhiteAt %d, %d", WhiteX, WhiteY),
              [&](TIXBitmap* bmp, auto...) {
                // A point outside the image leaves it unchanged.
                if (WhiteX < 0 || WhiteY < 0 || WhiteX >= bmp->Width() || WhiteY >= bmp->Height()) return;
                std::array<int, 3> mn, mx;
                IXChannelRange(bmp, mn, mx);
                const TRGB w = bmp->GetPixels(WhiteX, WhiteY);
                const int white[3] = {w.b, w.g, w.r};
                TIXChannelCoefs coef;
                // The chosen pixel is raised to the maximum of each channel: a blue of 200 in a
                // channel that reaches 250 gives the factor 1.25. The lower bound of 1 avoids a
                // division by zero when the pixel has none of that colour.
                for (std::size_t c = 0; c < 3; ++c) coef[c] = double(mx[c]) / std::max(1, white[c]);
                IXApplyRGBCoefficients(bmp, coef, this, fOnProgress);
              });
}

void TImageProc::WhiteBalance_AutoWhite() {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "WhiteBalance_AutoWhite", [&](TIXBitmap* bmp, auto...) {
    auto inBand = [](double H, double lo, double hi) { return H >= lo && H <= hi; };
    double sum[3] = {0, 0, 0};
    std::int64_t count = 0;
    for (int y = 0; y < bmp->Height(); ++y) {
      const auto* p = reinterpret_cast<const TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < bmp->Width(); ++x) {
        double H, S, L;
        IXRGBToHSL(p[x], H, S, L);
        // Only pale, bright pixels count as near white: saturation below 0.3 and lightness above
        // 0.7, with three hue bands left out.
        if (S >= 0.3 || L <= 0.7 || inBand(H, 0.01, 0.04) || inBand(H, 0.35, 0.5) || inBand(H, 0.57, 0.59)) continue;
        sum[0] += p[x].b;
        sum[1] += p[x].g;
        sum[2] += p[x].r;
        ++count;
      }
    }
    TIXChannelCoefs coef;
    // The average of the accepted pixels is moved to 255 in each channel; an average of 204 gives
    // the factor 1.25. When no pixel was accepted the factors are 1 and the image keeps its
    // values.
    for (std::size_t c = 0; c < 3; ++c) coef[c] = count ? 255 / (sum[c] / double(count)) : 1.0;
    IXApplyRGBCoefficients(bmp, coef, this, fOnProgress);
  });
}

void TImageProc::AdjustGainOffset() {
  IXRunFramed(*this, IXPixelFormats({ix24RGB, ix48RGB}), "AdjustGainOffset", [&](TIXBitmap* bmp, auto...) {
    std::array<int, 3> mn, mx;
    IXChannelRange(bmp, mn, mx);
    const bool wide = bmp->PixelFormat() == ix48RGB;
    const double M = wide ? 65535 : 255;
    // A channel with one value everywhere has no range to stretch: it stays.
    // The factor is a Double but the product is taken in extended precision, so
    // 0..9 ends at 254 (255 / 9 lies just below 28 1/3), as stored results expect.
    double factor[3];
    for (std::size_t c = 0; c < 3; ++c) factor[c] = mx[c] > mn[c] ? M / (mx[c] - mn[c]) : 1.0;
    int lo[3];
    // An offset of 0 goes with the factor 1 for a flat channel; subtracting its minimum would turn
    // it black.
    for (std::size_t c = 0; c < 3; ++c) lo[c] = mx[c] > mn[c] ? mn[c] : 0;
    TIXProgressSender progress(fOnProgress, this);
    const int n = bmp->Width() * 3, h = bmp->Height();
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = bmp->GetScanLine(y);
      auto* words = reinterpret_cast<std::uint16_t*>(row);
      for (int i = 0; i < n; ++i) {
        const int c = i % 3;
        // The channel index matches the order in which IXChannelRange filled mn and mx, for both
        // formats. With a range of 50..101 the factor is 5, so 60 becomes 50. No sample lies below
        // lo, so the result is not negative before the fraction is cut off.
        const long double v = (long double)((wide ? words[i] : row[i]) - lo[c]) * factor[c];
        if (wide) words[i] = std::uint16_t(v);
        else row[i] = std::uint8_t(v);
      }
      progress.Send(IXRowProgress(y, h, true));
    }
  });
}

void TImageProc::CastColor(int x, int y, TRGB newColor, int tolerance) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "CastColor", [&](TIXBitmap* bmp, auto...) {
    TIXMask mask;
    // The region is complete before the first pixel is recoloured, so the new colour cannot
    // influence which pixels belong to it.
    if (!WandRegion(bmp, x, y, tolerance, mask)) return;
    TIXProgressSender progress(fOnProgress, this);
    ForMaskPixels(mask, progress,
                  [&](int px, int py) { reinterpret_cast<TRGB*>(bmp->GetScanLine(py))[px] = newColor; });
  });
}

void TImageProc::CastAlpha(int x, int y, int newAlpha, int tolerance) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("CastAlpha %d, %d, %d, %d", x, y, newAlpha, tolerance),
              [&](TIXBitmap* bmp, auto...) {
                TIXMask mask;
                if (!WandRegion(bmp, x, y, tolerance, mask)) return;
                // The alpha channel is requested only once a region exists, so a seed outside the
                // image ends the call before this point.
                TIXBitmap* alpha = bmp->GetAlphaChannel();
                if (!alpha) return;
                TIXProgressSender progress(fOnProgress, this);
                // Limited before the narrowing to a byte, which would otherwise wrap: 300 is
                // stored as 255 and not as 44.
                const auto a = std::uint8_t(std::clamp(newAlpha, 0, 255));
                ForMaskPixels(mask, progress, [&](int px, int py) { alpha->GetScanLine(py)[px] = a; });
                alpha->SyncFull();
              });
}

void TImageProc::Colorize(int hue, int saturation, double luminosity) {
  // The selection's copy of a palette image is written back by index only, so a
  // recoloured palette would not show: with a selection the pixels are recoloured.
  const bool paletteSel = fIXBitmap && fIXBitmap->PixelFormat() == ix8p && HasSelectionMask(*this);
  const TIXPixelFormatSet allowed = paletteSel ? IXPixelFormats({ix24RGB}) : IXPixelFormats({ix8p, ix24RGB});
  IXRunFramed(*this, allowed, IXCaption("Colorize %d, %d, %f", hue, saturation, luminosity),
              [&](TIXBitmap* bmp, auto...) {
                const TIXGrayCoefs k;
                auto recolour = [&](const TRGB& c) {
                  // The weighted sum is divided by 256 through the shift, which gives one grey
                  // level from the three channels.
                  const int sum = (c.r * k.r + c.g * k.g + c.b * k.b) >> 8;
                  double v = luminosity * sum;
                  if (!(v >= 0)) v = 0;  // negative or not a number
                  TRGB out;
                  // The value is capped at 99 before the conversion to int, so even an infinite
                  // product is harmless. A grey of 200 gives 50 with luminosity 0.25, and 99 with
                  // luminosity 1.
                  IXHSVToRGB(out, hue, saturation, int(std::min(v, 99.0)));
                  return out;
                };
                if (bmp->PixelFormat() == ix8p) {
                  // Only the palette entries are recoloured; the pixel indices stay, so the work
                  // depends on the palette's length and not on the image size.
                  for (int i = 0; i < bmp->GetPaletteLength(); ++i) bmp->SetPalette(i, recolour(bmp->GetPalette(i)));
                  return;
                }
                TIXProgressSender progress(fOnProgress, this);
                const int w = bmp->Width(), h = bmp->Height();
                for (int py = 0; py < h; ++py) {
                  auto* p = reinterpret_cast<TRGB*>(bmp->GetScanLine(py));
                  for (int px = 0; px < w; ++px) p[px] = recolour(p[px]);
                  progress.Send(IXRowProgress(py, h, true));
                }
              });
}
