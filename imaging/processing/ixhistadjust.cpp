// Histogram equalisations, the combined brightness, contrast and saturation
// adjustment, value and saturation equalisation, tint and colour temperature.
#include "imaging/processing/ixhistadjust.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"

namespace {

using TTable = std::array<std::uint8_t, 256>;

// Needed before every narrowing to a byte, since the cast alone would wrap: 256 would become 0
// instead of 255.
int Clamp255(int v) { return std::clamp(v, 0, 255); }

/// Rows 1000 K, 1100 K, ... 40000 K of black-body colours, largest channel 255.
constexpr std::uint8_t kBlackBody[391][3] = {
#include "imaging/processing/ixblackbody_table.inc"
};

/// Weights h[i] ^ Exponent in single precision (an empty level weighs 1 at the
/// exponent 0 and 0 otherwise, so that negative exponents stay finite), and the
/// curve 255 / total x cumulative weight.
std::array<int, 256> EqualisingCurve(const std::array<std::uint32_t, 256>& h, double Exponent) {
  // Holds the running sum, not the separate weights, so the second loop needs one multiplication a
  // level. At the exponent 1 the weights are the plain counts, the usual equalisation. At the
  // exponent 0 each level weighs 1 and the curve is the identity: level 100 gives 255 / 256 x 101
  // = 100.6, truncated to 100.
  std::array<float, 256> c{};
  float total = 0;
  for (int i = 0; i < 256; ++i) {
    const float w = h[std::size_t(i)] ? std::pow(float(h[std::size_t(i)]), float(Exponent)) : (Exponent == 0 ? 1.0f : 0.0f);
    total += w;
    c[std::size_t(i)] = total;
  }
  std::array<int, 256> curve{};
  for (int i = 0; i < 256; ++i) {
    // With no weight at all the level maps to itself. A total that overflows to infinity makes v
    // NAN, and the next line then falls back to the level as well, so the cast to int sees finite
    // values only.
    const double v = total > 0 ? 255.0 / total * c[std::size_t(i)] : i;
    curve[std::size_t(i)] = std::isfinite(v) ? Clamp255(int(v)) : i;
  }
  return curve;
}

/// Saturation and value equalised with the given exponents; a SatExponent of
/// NAN leaves the saturation as it is.
void EqualiseHSV(TIXBitmap* b, TIXProgressSender& Progress, double SatExponent, double ValExponent) {
  // The first pass only counts. Both curves must be complete before the second pass changes a
  // pixel, as each entry depends on the whole image.
  std::array<std::uint32_t, 256> hs{}, hv{};
  const int w = b->Width(), ht = b->Height();
  for (int y = 0; y < ht; ++y) {
    const auto* p = reinterpret_cast<const TRGB*>(b->GetScanLine(y));
    for (int x = 0; x < w; ++x) {
      std::uint16_t H, S, V;
      IXRGBToHSV255(p[x].r, p[x].g, p[x].b, H, S, V);
      ++hs[S];
      ++hv[V];
    }
  }
  // NAN compares unequal even to itself, so only isnan can detect the marker.
  const bool doSat = !std::isnan(SatExponent);
  // When saturation is left alone, its curve is still built with the harmless exponent 1 but never
  // read.
  const auto cs = EqualisingCurve(hs, doSat ? SatExponent : 1), cv = EqualisingCurve(hv, ValExponent);
  IXForEachRGB(b, Progress, true, [&](TRGB& p) {
    std::uint16_t H, S, V;
    IXRGBToHSV255(p.r, p.g, p.b, H, S, V);
    // The outputs are passed as blue, green, red, the parameter order of IXHSV255ToRGB. Hue is
    // never remapped.
    IXHSV255ToRGB(H, doSat ? cs[S] : S, cv[V], p.b, p.g, p.r);
  });
}

/// Tint with the pixels for which Spared(pixel) holds left alone.
template <class F>
void Tint(TIXBitmap* b, int Amount, TIXProgressSender& Progress, F&& Spared) {
  // Amount is an angle in degrees. The colour differences blue minus luma and red minus luma are
  // rotated by it as a vector while luma stays fixed, so a gray pixel, whose differences are both
  // 0, does not change.
  const float angle = float(Amount * 3.14159 / 180);
  const float C = std::cos(angle) * 256, S = std::sin(angle) * 256;
  IXForEachRGB(b, Progress, true, [&](TRGB& p) {
    if (Spared(p)) return;
    const int R = p.r, G = p.g, B = p.b;
    // At 90 degrees the pixel (200, 100, 0) has Y = 119, cb = -119 and cr = 81. The rotation gives
    // cb2 = -81 and cr2 = -119, and the result is (0, 195, 38).
    const int Y = IXRound((30 * R + 59 * G + 11 * B) / 100.0);
    const int cb = IXRound((-30 * R - 59 * G + 89 * B) / 100.0);
    const int cr = IXRound((70 * R - 59 * G - 11 * B) / 100.0);
    // The division by 256 undoes the scale given to C and S above.
    const int cb2 = IXRound((cb * double(C) - cr * double(S)) / 256);
    const int cr2 = IXRound((cb * double(S) + cr * double(C)) / 256);
    p.r = std::uint8_t(Clamp255(Y + cr2));
    // The green difference is not rotated but derived from the other two: the luma weights 0.30,
    // 0.59 and 0.11 require the weighted differences to sum to 0, which gives about -0.51 of red
    // and -0.19 of blue.
    p.g = std::uint8_t(Clamp255(Y + IXRound((-51 * cr2 - 19 * cb2) / 100.0)));
    p.b = std::uint8_t(Clamp255(Y + cb2));
  });
}

}  // namespace

// Integer arithmetic throughout, truncating. For example (200, 100, 50) has v = 200 and d = 150,
// so S = 150 x 255 / 200 = 191 and H = 50 x 60 / 150 = 20.
void IXRGBToHSV255(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint16_t& H, std::uint16_t& S,
                   std::uint16_t& V) {
  const int v = std::max({R, G, B}), d = v - std::min({R, G, B});
  V = std::uint16_t(v);
  S = std::uint16_t(v > 0 ? d * 255 / v : 0);
  // As v is at most 255, S is 0 exactly when d is 0. This return therefore also protects the
  // divisions by d below, and grays get hue 0.
  if (S == 0) {
    H = 0;
    return;
  }
  int h;
  // On a tie for the largest channel red is taken before green and green before blue. Only the red
  // case can go negative (blue above green), which the last line wraps by adding 360.
  if (R == v) h = (G - B) * 60 / d;
  else if (G == v) h = (B - R) * 60 / d + 120;
  else h = (R - G) * 60 / d + 240;
  H = std::uint16_t(h < 0 ? h + 360 : h);
}

// Inverse of IXRGBToHSV255 up to truncation: H = 20, S = 191, V = 200 comes back as (200, 101, 51)
// where the source was (200, 100, 50). Saturation 0 skips the hue and gives the gray V.
void IXHSV255ToRGB(int H, int S, int V, std::uint8_t& Blue, std::uint8_t& Green, std::uint8_t& Red) {
  int r = V, g = V, b = V;
  if (S != 0) {
    // Hue 360 is the same colour as 0; without this it would reach sextant 6.
    const int h = H == 360 ? 0 : H;
    const int f = h % 60, i = h / 60;
    // 15300 is 255 x 60, so the saturation scale and the position f within the 60-degree sextant
    // are divided out in one step, which loses less than two truncations.
    const int p = V - S * V / 255, q = V - S * V * f / 15300, t = V - S * V * (60 - f) / 15300;
    IXHueSextant(i, V, p, q, t, r, g, b);
  }
  Red = std::uint8_t(r);
  Green = std::uint8_t(g);
  Blue = std::uint8_t(b);
}

void IXAdjustSaturation(TIXBitmap* Bitmap, int Amount, const TIXProgressEvent& OnProgress, void* Sender, int Base,
                        double Scale) {
  if (!Bitmap || Bitmap->PixelFormat() != ix24RGB) return;
  // The factor on each channel's distance from luma: 0 gives gray, 1 keeps the pixel, 2 doubles
  // the distance.
  const double s = Amount / 100.0;
  TIXProgressSender progress(OnProgress, Sender);
  const int w = Bitmap->Width(), h = Bitmap->Height();
  for (int y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<TRGB*>(Bitmap->GetScanLine(y));
    for (int x = 0; x < w; ++x) {
      const double R = p[x].r, G = p[x].g, B = p[x].b;
      const double Y = 0.3 * R + 0.59 * G + 0.11 * B;
      // 0.7 R - 0.59 G - 0.11 B is R - Y written out; the next two lines do the same for green and
      // blue.
      p[x].r = std::uint8_t(Clamp255(IXRound((0.7 * R - 0.59 * G - 0.11 * B) * s + Y)));
      p[x].g = std::uint8_t(Clamp255(IXRound(Y + s * (-0.3 * R + 0.41 * G - 0.11 * B))));
      p[x].b = std::uint8_t(Clamp255(IXRound(Y + s * (-0.3 * R - 0.59 * G + 0.89 * B))));
    }
    // Base and Scale let a caller give this step a part of a longer operation: Base 50 and Scale
    // 0.5 report from 50 up to just below 100.
    progress.Send(Base + int(double(y) / h * Scale * 100));
  }
}

// ---- operations of the processing object ----

void TImageProc::HistEqualize(TRGB LoThresh, TRGB HiThresh) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "HistEqualize", [&](TIXBitmap* bmp, auto...) {
    const int lo[3] = {LoThresh.r, LoThresh.g, LoThresh.b};
    // The upper threshold is a divisor below, so it is kept at 1 or more.
    const int hi[3] = {std::max<int>(1, HiThresh.r), std::max<int>(1, HiThresh.g), std::max<int>(1, HiThresh.b)};
    if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) return;
    TTable t[3];
    for (int c = 0; c < 3; ++c) {
      // A lower threshold of 255 would make the divisor 0.
      const double D = lo[c] == 255 ? 1 : 255 - lo[c];
      for (int k = 0; k < 256; ++k) {
        // Two stretches in sequence: first lo .. 255 is spread over 0 .. 255, then the result is
        // divided by hi. With lo = 51 and hi = 200, level 102 gives 51 / 204 x 255 = 64 after
        // rounding, then 64 / 200 x 255 = 82.
        const int t1 = Clamp255(IXRound((k - lo[c]) / D * 255));
        t[c][std::size_t(k)] = std::uint8_t(Clamp255(IXRound(t1 / double(hi[c]) * 255)));
      }
    }
    TIXProgressSender progress(fOnProgress, this);
    IXForEachRGB(bmp, progress, false, [&](TRGB& p) {
      p.r = t[0][p.r];
      p.g = t[1][p.g];
      p.b = t[2][p.b];
    });
  });
}

void TImageProc::HistAutoEqualize() {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "HistAutoEqualize", [&](TIXBitmap* bmp, auto...) {
    const int w = bmp->Width(), h = bmp->Height();
    if (w <= 0 || h <= 0) return;
    const TIXGrayCoefs gray;
    std::array<std::uint32_t, 256> count{};
    for (int y = 0; y < h; ++y) {
      const auto* p = reinterpret_cast<const TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < w; ++x) ++count[std::size_t(Clamp255(gray(p[x])))];
    }
    // The number of pixels each of the 256 output levels would hold if the histogram were flat.
    const double share = double(w) * h / 256;
    TTable left, right;
    int level = 0;
    double a = 0;
    for (int k = 0; k < 256; ++k) {
      // Each gray level k gets a range of output levels, left to right, as wide as its count
      // demands; the remainder in a carries on to the next level. In an image of 256 pixels share
      // is 1, so 4 pixels at the first occupied level give left 0 and right 3, with 1 carried
      // over.
      left[std::size_t(k)] = std::uint8_t(Clamp255(level));
      a += count[std::size_t(k)];
      while (a > share) {
        a -= share;
        ++level;
      }
      right[std::size_t(k)] = std::uint8_t(Clamp255(level));
    }
    // Copies of the rows above, at and below the current one, so that the means
    // see unchanged pixels while the result is written in place.
    const auto n = static_cast<std::size_t>(w);
    std::vector<TRGB> prev(n), cur(n), next(n);
    auto load = [&](std::vector<TRGB>& row, int y) {
      // Clamping the row repeats the first and last rows beyond the edges, so y + 1 is valid on
      // the last row too.
      std::memcpy(row.data(), bmp->GetScanLine(std::clamp(y, 0, h - 1)), n * sizeof(TRGB));
    };
    load(cur, 0);
    prev = cur;
    TIXProgressSender progress(fOnProgress, this);
    for (int y = 0; y < h; ++y) {
      load(next, y + 1);
      auto* out = reinterpret_cast<TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < w; ++x) {
        int s[3] = {0, 0, 0};
        for (const std::vector<TRGB>* row : {&prev, &cur, &next})
          for (int dx = -1; dx <= 1; ++dx) {
            const TRGB& c = (*row)[std::size_t(std::clamp(x + dx, 0, w - 1))];
            s[0] += c.r;
            s[1] += c.g;
            s[2] += c.b;
          }
        const TRGB mean = IXMakeRGB(std::uint8_t(s[0] / 9), std::uint8_t(s[1] / 9), std::uint8_t(s[2] / 9));
        const TRGB c = cur[std::size_t(x)];
        const int g = Clamp255(gray(c)), J = gray(mean);
        const TTable* t = nullptr;
        // The neighbourhood mean selects the end of the range: the upper table when it is brighter
        // than the range, the lower when darker. If it lies inside the range no table is chosen,
        // and the pixel becomes the mean itself.
        if (left[std::size_t(g)] == right[std::size_t(g)]) t = &left;
        else if (J > right[std::size_t(g)]) t = &right;
        else if (J < left[std::size_t(g)]) t = &left;
        out[x] = t ? IXMakeRGB((*t)[c.r], (*t)[c.g], (*t)[c.b]) : mean;
      }
      // Rotates the buffers without copying: cur becomes prev, next becomes cur, and the old prev
      // is left to be overwritten by the next load. The order of the two swaps matters.
      std::swap(prev, cur);
      std::swap(cur, next);
      progress.Send(IXRowProgress(y, h, false));
    }
  });
}

void TImageProc::AdjustBrightnessContrastSaturation(int Brightness, int Contrast, int Saturation) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}),
              IXCaption("AdjustBrightnessContrastSaturation %d, %d, %d", Brightness, Contrast, Saturation),
              [&](TIXBitmap* bmp, auto...) {
                // Fixed-point factors in which 256 means unchanged; a setting of 50 gives 384.
                const int bri = int((Brightness / 100.0 + 1) * 256), sat = int((Saturation / 100.0 + 1) * 256);
                // At 100 the cosine below is practically 0 and the slope would explode.
                const int contrast = Contrast == 100 ? 99 : Contrast;
                // The slope of the contrast line: 1 at contrast 0, about 1.41 at 50 and 0.71 at
                // -50.
                const double k =
                    contrast > 0 ? 1 / std::cos(contrast * M_PI / 200) : std::cos(contrast * 0.015708);
                TTable tc, bt;
                for (int i = 0; i < 256; ++i) tc[std::size_t(i)] = std::uint8_t(Clamp255(IXRound((i - 170) * k + 170)));
                // Brightness is applied first and its result looked up in the contrast table, so
                // one lookup does both. At brightness 50, level 101 becomes (256 + 384 x 100) /
                // 256 = 151 before contrast.
                for (int j = 0; j < 256; ++j) bt[std::size_t(j)] = tc[std::size_t(Clamp255((256 + bri * (j - 1)) / 256))];
                std::array<int, 256> S;
                for (int v = 0; v < 256; ++v) S[std::size_t(v)] = (sat * (v + 1)) >> 8;
                std::array<int, 768> base;
                // Indexed by the channel sum, at most 765, and holds the part shared by all three
                // channels. With sat = 256, S[v] is v + 1 and base is -1, so each channel returns
                // to v; with sat = 0 only the mean remains, a gray.
                for (int s = 0; s < 768; ++s) base[std::size_t(s)] = s / 3 - S[std::size_t(s / 3)];
                TIXProgressSender progress(fOnProgress, this);
                IXForEachRGB(bmp, progress, true, [&](TRGB& p) {
                  const int b = base[std::size_t(p.r + p.g + p.b)];
                  p.r = bt[std::size_t(Clamp255(b + S[p.r]))];
                  p.g = bt[std::size_t(Clamp255(b + S[p.g]))];
                  p.b = bt[std::size_t(Clamp255(b + S[p.b]))];
                });
              });
}

void TImageProc::Contrast2(double Amount) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("Contrast2 %f", Amount), [&](TIXBitmap* bmp, auto...) {
    TIXProgressSender progress(fOnProgress, this);
    // Amount is the exponent of the value equalisation; 0 keeps the value levels.
    EqualiseHSV(bmp, progress, NAN, Amount);
  });
}

void TImageProc::AdjustLumSatHistogram(double Saturation, double Luminance) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("AdjustLumSatHistogram %f, %f", Saturation, Luminance),
              [&](TIXBitmap* bmp, auto...) {
                TIXProgressSender progress(fOnProgress, this);
                EqualiseHSV(bmp, progress, Saturation, Luminance);
              });
}

void TImageProc::AdjustSaturation(int Amount) {
  // The kernel takes 100 as no change, while Amount here counts from 0.
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("AdjustSaturation %d", Amount),
              [&](TIXBitmap* bmp, auto...) { IXAdjustSaturation(bmp, Amount + 100, fOnProgress, this, 0, 1); });
}

void TImageProc::AdjustTint(int Amount) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("AdjustTint %d", Amount), [&](TIXBitmap* bmp, auto...) {
    TIXProgressSender progress(fOnProgress, this);
    Tint(bmp, Amount, progress, [](const TRGB&) { return false; });
  });
}

void TImageProc::AdjustTint(int Amount, TRGB FixedColorStart, TRGB FixedColorEnd) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("AdjustTint %d", Amount), [&](TIXBitmap* bmp, auto...) {
    TIXProgressSender progress(fOnProgress, this);
    // A pixel is spared only if all three channels lie within the bounds, both ends included.
    Tint(bmp, Amount, progress, [&](const TRGB& p) {
      return p.r >= FixedColorStart.r && p.r <= FixedColorEnd.r && p.g >= FixedColorStart.g &&
             p.g <= FixedColorEnd.g && p.b >= FixedColorStart.b && p.b <= FixedColorEnd.b;
    });
  });
}

void TImageProc::AdjustTint(int Amount, TPoint FixedColorPos) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("AdjustTint %d", Amount), [&](TIXBitmap* bmp, auto...) {
    // A position outside the processed area spares nothing.
    const bool inside = FixedColorPos.X >= 0 && FixedColorPos.Y >= 0 && FixedColorPos.X < bmp->Width() &&
                        FixedColorPos.Y < bmp->Height();
    // Copied before Tint starts, because the pixel at this position is in the bitmap being
    // changed.
    const TRGB fixed = inside ? bmp->GetPixels(FixedColorPos.X, FixedColorPos.Y) : TRGB{};
    TIXProgressSender progress(fOnProgress, this);
    Tint(bmp, Amount, progress, [&](const TRGB& p) { return inside && IXSameRGB(p, fixed); });
  });
}

void TImageProc::AdjustTemperature(int temperature) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "AdjustTemperature", [&](TIXBitmap* bmp, auto...) {
    const int t = std::clamp(temperature, 1000, 40000);
    // Truncates to the 100 K step below: 6599 gives row 55, the 6500 K colour.
    const std::uint8_t* row = kBlackBody[std::min(t / 100 - 10, 390)];
    TTable tr, tg, tb;
    for (int i = 0; i < 256; ++i) {
      // A table entry of 255 keeps its channel and a smaller one scales it down, so no channel
      // ever gets brighter.
      tr[std::size_t(i)] = std::uint8_t(row[0] * i / 255);
      tg[std::size_t(i)] = std::uint8_t(row[1] * i / 255);
      tb[std::size_t(i)] = std::uint8_t(row[2] * i / 255);
    }
    TIXProgressSender progress(fOnProgress, this);
    const int w = bmp->Width(), h = bmp->Height();
    for (int y = 0; y < h; ++y) {
      auto* p = reinterpret_cast<TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < w; ++x) p[x] = IXMakeRGB(tr[p[x].r], tg[p[x].g], tb[p[x].b]);
      if (h > 1) progress.Send(y * 100 / (h - 1));  // one row has no defined percentage
    }
  });
}
