// The Wallis local-contrast filter: each pixel's lightness is pulled towards a
// target mean and spread measured over a large window around it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixprocframe.h"
#include "imaging/processing/ixtone.h"

// Works from a copy of the pixels. Two summed tables give the mean and spread of lightness in any
// window with four lookups each, whatever the window's size, and the new lightness goes back with
// the pixel's own hue and saturation. With Thresholding the result is black or white instead.
// InGain is used as it stands; the other numbers are percentages.
void TImageProc::WallisFilter(int WinWidth, int WinHeight, int Mean, int StDev, int InGain, int Edge, int Limit,
                              bool Thresholding) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "WallisFilter", [&](TIXBitmap* bmp, auto...) {
    const int W = bmp->Width(), H = bmp->Height();
    if (W <= 0 || H <= 0) return;
    // The image is seen padded by 15 replicated pixels on every side.
    constexpr int pad = 15;
    const int PW = W + 2 * pad, PH = H + 2 * pad;
    const int m0 = PH - 1 < PW - 1 ? PH - 1 : PW - 1;
    // Both window sides are a percentage of the shorter padded side less one, and at least 21. For
    // a 471 by 371 image m0 is 400, so 25 gives 100 pixels.
    const int ww = std::max(int(WinWidth / 100.0 * m0), 21), wh = std::max(int(WinHeight / 100.0 * m0), 21);
    const int hw = (ww + 1) / 2, hh = (wh + 1) / 2;
    const double tMean = Mean / 100.0, tStd = StDev * 3 / 100.0, gain = InGain, alpha = Edge / 100.0,
                 sMax = Limit * 6 / 100.0;
    const auto w = static_cast<std::size_t>(W);
    std::vector<TRGB> src(w * std::size_t(H));
    for (int y = 0; y < H; ++y) std::memcpy(&src[std::size_t(y) * w], bmp->GetScanLine(y), w * sizeof(TRGB));
    auto pixel = [&](int px, int py) -> const TRGB& {
      return src[std::size_t(std::clamp(py - pad, 0, H - 1)) * w + std::size_t(std::clamp(px - pad, 0, W - 1))];
    };
    // Summed tables of L and L^2 over the padded grid (one extra row and column of 0).
    const auto sw = static_cast<std::size_t>(PW + 1);
    std::vector<double> s1(sw * std::size_t(PH + 1), 0.0), s2(s1.size(), 0.0);
    for (int py = 0; py < PH; ++py)
      for (int px = 0; px < PW; ++px) {
        double hue, sat, L;
        IXRGBToHSL(pixel(px, py), hue, sat, L);
        const std::size_t i = std::size_t(py + 1) * sw + std::size_t(px + 1);
        s1[i] = L + s1[i - 1] + s1[i - sw] - s1[i - sw - 1];
        s2[i] = L * L + s2[i - 1] + s2[i - sw] - s2[i - sw - 1];
      }
    auto box = [&](const std::vector<double>& s, int x0, int y0) {
      const std::size_t a = std::size_t(y0) * sw + std::size_t(x0), b = a + std::size_t(ww),
                        c = a + std::size_t(wh) * sw, d = c + std::size_t(ww);
      // The part above and to the left is subtracted twice, so s[a] is added back.
      return s[d] - s[b] - s[c] + s[a];
    };
    std::vector<TRGB> out = src;
    const TRGB white = IXMakeRGB(255, 255, 255), black = IXMakeRGB(0, 0, 0);
    const double area = double(ww) * wh;
    TIXProgressSender progress(fOnProgress, this);
    for (int py = 0; py < PH; ++py) {
      for (int px = 0; px < PW; ++px) {
        // Padding positions land on the nearest edge pixel, so an edge pixel is written several
        // times and the last write in scan order stays.
        TRGB& o = out[std::size_t(std::clamp(py - pad, 0, H - 1)) * w + std::size_t(std::clamp(px - pad, 0, W - 1))];
        const TRGB c = pixel(px, py);
        // Closer to the border than this the window would reach outside the tables.
        if (px < hw || px > PW - 1 - hw || py < hh || py > PH - 1 - hh) {
          o = Thresholding ? white : c;
          continue;
        }
        const int x0 = px - ww / 2, y0 = py - wh / 2;
        const double m = box(s1, x0, y0) / area;
        // The 1 added to the variance keeps the root away from 0 in flat areas; max absorbs
        // rounding below 0.
        const double s = std::min(std::sqrt(std::max(0.0, box(s2, x0, y0) / area - m * m + 1)), sMax);
        double hue, sat, L;
        IXRGBToHSL(c, hue, sat, L);
        // Edge blends the local mean with the target: m 0.4, Mean 60 and Edge 50 give a base of
        // 0.5.
        double Ln = (L - m) * gain * tStd / (gain * s + tStd + 0.00001) + (1 - alpha) * m + alpha * tMean;
        // clamp would let a NaN through, hence the separate test.
        Ln = std::isfinite(Ln) ? std::clamp(Ln, 0.0, 1.0) : 0.0;
        if (Thresholding) o = Ln > 0.5 ? white : black;
        else IXHSLToRGB(o, hue, sat, Ln);
      }
      progress.Send(int(double(py) / PH * 100) + 1);
    }
    for (int y = 0; y < H; ++y) std::memcpy(bmp->GetScanLine(y), &out[std::size_t(y) * w], w * sizeof(TRGB));
  });
}
