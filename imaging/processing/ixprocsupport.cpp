// Plain forms of the processing routines that rendering, blending and printing
// rely on: the HSL conversion and the gamma correction of a packed DIB.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/container/ixdib.h"
#include "imaging/processing/ixproc.h"

namespace {
// One channel's level at hue position t: it climbs from p to q over the first sixth, holds q up to
// one half, and falls back to p at two thirds. t is wrapped only once, so it must lie within one
// turn of 0..1.
double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

std::uint8_t UnitToByte(double v) { return std::uint8_t(std::clamp<long>(std::lround(v * 255.0), 0, 255)); }

}  // namespace

void IXRGBToHSL(const TRGB& RGB, double& H, double& S, double& L) {
  const double r = RGB.r / 255.0, g = RGB.g / 255.0, b = RGB.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  L = (mx + mn) / 2;
  // A gray has no hue, and the divisions by d below would divide by zero.
  if (mx == mn) {
    H = 0;
    S = 0;
    return;
  }
  const double d = mx - mn;
  S = L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  // Adding 6 keeps the hue from going negative: r 1, g 0, b 0.2 gives -0.2 + 6 = 5.8, which ends
  // as about 0.967.
  if (mx == r) H = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g) H = (b - r) / d + 2;
  else H = (r - g) / d + 4;
  H /= 6;
}

void IXHSLToRGB(TRGB& RGB, double H, double S, double L) {
  // Hue is cyclic, so it wraps instead of being clamped: -0.25 becomes 0.75.
  H -= std::floor(H);
  S = std::clamp(S, 0.0, 1.0);
  L = std::clamp(L, 0.0, 1.0);
  if (S == 0) {
    RGB.r = RGB.g = RGB.b = UnitToByte(L);
    return;
  }
  // q is the highest channel level and p the lowest, with L midway. H 0, S 1, L 0.5 gives q 1 and
  // p 0, hence pure red.
  const double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double p = 2 * L - q;
  RGB.r = UnitToByte(HueToChannel(p, q, H + 1.0 / 3));
  RGB.g = UnitToByte(HueToChannel(p, q, H));
  RGB.b = UnitToByte(HueToChannel(p, q, H - 1.0 / 3));
}

void IXGammaCorrectDIB(std::vector<std::uint8_t>& DIB, double Gamma) {
  if (Gamma <= 0 || DIB.size() < sizeof(TBitmapInfoHeader)) return;
  TBitmapInfoHeader h;
  std::memcpy(&h, DIB.data(), sizeof h);
  if (h.biBitCount != 24 || h.biCompression != 0) return;
  std::array<std::uint8_t, 256> t;
  // Gamma above 1 brightens the middle tones and leaves 0 and 255 fixed: with Gamma 2, 64 becomes
  // 128.
  for (int i = 0; i < 256; ++i) t[std::size_t(i)] = UnitToByte(std::pow(i / 255.0, 1.0 / Gamma));
  for (std::size_t i = h.biSize; i < DIB.size(); ++i) DIB[i] = t[DIB[i]];
}
