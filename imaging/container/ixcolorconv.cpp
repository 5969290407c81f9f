/*
 * Converts colours between inverted CMYK and RGB, singly or by the row, and between RGB and HSL.
 * The CMYK calls first ask ProfileOn: with the setting on and the shared profile pair usable,
 * bytes are widened to 16 bits and sent through an lcms transform, otherwise plain integer
 * arithmetic does the work. The pair is built on the first request that needs it and then kept for
 * the life of the process. The HSL functions use no shared state.
 */
#include "imaging/container/ixcolorconv.h"

#include <lcms2.h>

#include <algorithm>

#include <memory>
#include <mutex>
#include <vector>

#include "imaging/container/ixclamp.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixsettings.h"

#ifndef TERVALON_CMYK_PROFILE
#define TERVALON_CMYK_PROFILE "/usr/share/color/icc/ghostscript/default_cmyk.icc"
#endif

namespace {

// The process-wide pair: the CMYK profile keeps its CMYK -> sRGB transform, the
// sRGB profile its sRGB -> CMYK transform. Both are prepared once and then only
// read, so every thread may convert through them.
struct TCMYKProfilePair {
  std::unique_ptr<TIXICC> CMYK;
  std::unique_ptr<TIXICC> SRGB;
  bool Usable = false;
};

// A function-local static is constructed on first use, whichever thread comes first.
// IXInitCMYKProfiles fills it, so other code reads it only after ProfileOn has returned true.
TCMYKProfilePair& Pair() {
  static TCMYKProfilePair p;
  return p;
}

// The setting is tested first, so the profile file is not read while the option is off.
bool ProfileOn() { return IXGetGlobalSettings()->UseCMYKProfile() && IXInitCMYKProfiles(); }

// Both buffers hold four 16-bit words per pixel, also on the RGB side, where the fourth word is
// only padding. From must already hold its transform.
void Translate(TIXICC* From, const std::uint16_t* In, std::uint16_t* Out, int Count) {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(From->MSTransform()), In, Out, cmsUInt32Number(Count));
}

// Inverted bytes say how much light is left, so colour and black simply multiply. With c = 128 and
// k = 200, red is 25600 / 255 = 100; k = 0 gives black whatever the other three are.
void ArithmeticCMYKToRGB(const TCMYK& v, TRGB& r) {
  r.r = std::uint8_t(unsigned(v.c) * v.k / 255u);
  r.g = std::uint8_t(unsigned(v.m) * v.k / 255u);
  r.b = std::uint8_t(unsigned(v.y) * v.k / 255u);
}

}  // namespace

const char* IXCMYKProfileFileName() { return TERVALON_CMYK_PROFILE; }

bool IXInitCMYKProfiles() {
  static std::once_flag once;
  // An early return from the lambda counts as done, so a profile that failed to load is not tried
  // again and Usable stays false.
  std::call_once(once, [] {
    TCMYKProfilePair& p = Pair();
    p.CMYK = std::make_unique<TIXICC>();
    try {
      p.CMYK->LoadFromFile(IXCMYKProfileFileName());
    } catch (const EStreamError&) {
      // The stream error has to be caught here: an exception leaving the lambda would keep the
      // flag unset, and the next call would read the file again.
      p.CMYK->Clear();
    }
    if (!p.CMYK->IsValid()) return;
    p.SRGB = std::make_unique<TIXICC>();
    p.SRGB->Assign_sRGBProfile();
    const TCMYK noInk{0, 0, 0, 0};
    TRGB rgb{};
    // This one-pixel conversion and the reverse one below are run to make each profile build and
    // keep its transform; the converted colours are dropped.
    p.CMYK->Transform(p.SRGB.get(), ixcmsCMYK, ixcmsBGR, 0, 0, &noInk, &rgb, 1);
    const TRGB black{0, 0, 0};
    TCMYK cmyk{};
    p.SRGB->Transform(p.CMYK.get(), ixcmsBGR, ixcmsCMYK, 0, 0, &black, &cmyk, 1);
    // Without both transforms the conversions could not use the pair.
    p.Usable = p.CMYK->IsTransforming() && p.SRGB->IsTransforming();
  });
  return Pair().Usable;
}

void IXConvertCMYKToRGB(const TCMYK& Value, TRGB& Result) {
  if (!ProfileOn()) {
    ArithmeticCMYKToRGB(Value, Result);
    return;
  }
  // 255 - x turns the stored byte into an ink amount, and 257 stretches it over the full word
  // range: 255 * 257 = 65535. A stored 255, no ink, becomes 0.
  const std::uint16_t in[4] = {std::uint16_t((255 - Value.c) * 257), std::uint16_t((255 - Value.m) * 257),
                               std::uint16_t((255 - Value.y) * 257), std::uint16_t((255 - Value.k) * 257)};
  std::uint16_t out[4] = {};
  Translate(Pair().CMYK.get(), in, out, 1);
  // The high byte undoes the factor 257: 128 * 257 = 32896, and 32896 >> 8 is 128 again.
  Result.r = std::uint8_t(out[0] >> 8);
  Result.g = std::uint8_t(out[1] >> 8);
  Result.b = std::uint8_t(out[2] >> 8);
}

TCMYK IXConvertRGBToCMYK(const TRGB& Value) {
  if (ProfileOn()) {
    const std::uint16_t in[4] = {std::uint16_t(Value.r * 257), std::uint16_t(Value.g * 257),
                                 std::uint16_t(Value.b * 257), 0};
    std::uint16_t out[4] = {};
    Translate(Pair().SRGB.get(), in, out, 1);
    return TCMYK{std::uint8_t(255 - (out[0] >> 8)), std::uint8_t(255 - (out[1] >> 8)),
                 std::uint8_t(255 - (out[2] >> 8)), std::uint8_t(255 - (out[3] >> 8))};
  }
  // Without a profile the brightest channel becomes k and the others are scaled against it. RGB
  // 200, 100, 50 gives k = 200 and c, m, y = 255, 127, 63. The divisions truncate, so converting
  // back can lose a level: 127 * 200 / 255 = 99.
  unsigned k = Value.r;
  if (Value.g > k) k = Value.g;
  if (Value.b > k) k = Value.b;
  // Black would divide by zero below; it is written as black ink alone.
  if (k == 0) return TCMYK{255, 255, 255, 0};
  return TCMYK{std::uint8_t(Value.r * 255u / k), std::uint8_t(Value.g * 255u / k), std::uint8_t(Value.b * 255u / k),
               std::uint8_t(k)};
}

void IXConvertCMYKRowToRGB(const TCMYK* CMYKRow, TRGB* BGRRow, int Count, const std::int32_t* Weights) {
  if (Count <= 0) return;
  auto store = [&](int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    TRGB& o = BGRRow[i];
    if (!Weights) {
      o.r = r;
      o.g = g;
      o.b = b;
      return;
    }
    // 262144 is 1 << 18, the weight that replaces the old value entirely. Old 100, new 200 and
    // weight 65536 give 100 + (100 * 65536 >> 18) = 125. The 64-bit product has room for any
    // 32-bit weight.
    const std::int64_t w = Weights[i];
    // Arithmetic shift: floor also for a negative difference.
    o.r = std::uint8_t(o.r + ((std::int64_t(r) - o.r) * w >> 18));
    o.g = std::uint8_t(o.g + ((std::int64_t(g) - o.g) * w >> 18));
    o.b = std::uint8_t(o.b + ((std::int64_t(b) - o.b) * w >> 18));
  };
  // Asked once per row, so a row is never converted partly by profile and partly by arithmetic.
  if (ProfileOn()) {
    std::vector<std::uint16_t> in(std::size_t(Count) * 4), out(std::size_t(Count) * 4);
    for (int i = 0; i < Count; ++i) {
      in[4 * i] = std::uint16_t((255 - CMYKRow[i].c) * 257);
      in[4 * i + 1] = std::uint16_t((255 - CMYKRow[i].m) * 257);
      in[4 * i + 2] = std::uint16_t((255 - CMYKRow[i].y) * 257);
      in[4 * i + 3] = std::uint16_t((255 - CMYKRow[i].k) * 257);
    }
    Translate(Pair().CMYK.get(), in.data(), out.data(), Count);
    for (int i = 0; i < Count; ++i)
      store(i, std::uint8_t(out[4 * i] >> 8), std::uint8_t(out[4 * i + 1] >> 8), std::uint8_t(out[4 * i + 2] >> 8));
    return;
  }
  for (int i = 0; i < Count; ++i) {
    TRGB v;
    ArithmeticCMYKToRGB(CMYKRow[i], v);
    store(i, v.r, v.g, v.b);
  }
}

void IXRGBToHSL(const TRGB& Color, double& H, double& S, double& L) {
  const double r = Color.r / 255.0, g = Color.g / 255.0, b = Color.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  L = (mx + mn) / 2;
  // Grays have no hue; leaving here also keeps d, the divisor below, above zero.
  if (mx == mn) {
    H = S = 0;
    return;
  }
  const double d = mx - mn;
  S = L >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  // The largest channel picks the third of the colour circle (red 0, green 2, blue 4, in sixths)
  // and the difference of the other two shifts within it. Pure blue gives 0 + 4, and 4 / 6 =
  // 0.667.
  if (mx == r) H = (g - b) / d;
  else if (mx != g) H = (r - g) / d + 4;
  else H = (b - r) / d + 2;
  H /= 6;
  // Red with more blue than green comes out negative and wraps to the upper end of the circle.
  if (H < 0) H += 1;
}

void IXHSLToRGB(TRGB& RGB, double H, double S, double L) {
  if (H < 0) H += 1;
  else if (H > 1) H -= 1;
  S = std::clamp(S, 0.0, 1.0);
  L = std::clamp(L, 0.0, 1.0);
  double r = L, g = L, b = L;
  if (S != 0) {
    // q is the highest and p the lowest channel value, with L midway between them. Each channel
    // reads the same curve f, a third of the circle apart: H = 0, S = 1, L = 0.5 gives q = 1, p =
    // 0 and therefore pure red.
    const double q = L <= 0.5 ? L * (1 + S) : L + S - L * S, p = 2 * L - q;
    auto f = [&](double t) {
      if (t < 0) t += 1;
      else if (t > 1) t -= 1;
      if (6 * t < 1) return p + (q - p) * 6 * t;
      if (2 * t < 1) return q;
      if (3 * t < 2) return p + (q - p) * (2.0 / 3 - t) * 6;
      return p;
    };
    r = f(H + 1.0 / 3);
    g = f(H);
    b = f(H - 1.0 / 3);
  }
  auto out = [](double v) { return std::uint8_t(IXClampByte(IXRound(v * 255))); };
  RGB = IXMakeRGB(out(r), out(g), out(b));
}
