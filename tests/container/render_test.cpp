// Rendering one image into another: the blend operations against formulas written
// out here, the weighted merge, clipping, the source formats, StretchRectTo and
// MergeWithAlpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcoloradjust.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/processing/ixcolordepth.h"

namespace {

// ---- reference formulas --------------------------------------------------------------

int C(int v) { return std::clamp(v, 0, 255); }

// One channel of the per-channel operations, as the operation table defines them.
int RefChannel(int op, int s, int d) {
  const double a = s / 255.0, b = d / 255.0;
  const int T[2] = {int(std::lround(64 - 64 * std::cos(s * M_PI / 255))), int(std::lround(64 - 64 * std::cos(d * M_PI / 255)))};
  switch (op) {
    case ixlNormal: return s;
    case ixlAdd: return C(d + s);
    case ixlSub: return std::abs(d - s);
    case ixlDiv: return d / std::max(s, 1);
    case ixlMul: return d * s / 256;
    case ixlOR: return d | s;
    case ixlAND: return d & s;
    case ixlXOR: return d ^ s;
    case ixlMAX: return std::max(d, s);
    case ixlMIN: return std::min(d, s);
    case ixlAverage: return (d + s) / 2;
    case ixlScreen: return int(255 - (255 - d) * (255 - s) / 255.0);
    case ixlNegation: return (255 - std::abs(255 - s - d)) & 255;
    case ixlExclusion: return (s + d - s * d / 128) & 255;
    case ixlOverlay: return d < 128 ? s * d / 128 : 255 - (255 - s) * (255 - d) / 128;
    case ixlHardLight: return s < 128 ? s * d / 128 : 255 - (255 - s) * (255 - d) / 128;
    case ixlSoftLight: return int((a < 0.5 ? b * b * (1 - 2 * a) + 2 * a * b : std::sqrt(b) * (2 * a - 1) + 2 * b * (1 - a)) * 255);
    case ixlXFader: {
      const int c = d * s / 256, e = (255 - d) * (255 - s) / 256;
      return c + (255 - e - c) * d / 256;
    }
    case ixlColorEdge: return s == 255 ? 255 : std::min(d * 256 / (255 - s), 255);
    case ixlColorBurn: return s == 0 ? 0 : std::max(255 - (255 - d) * 256 / s, 0);
    case ixlInverseColorDodge: return d == 255 ? 255 : std::min(s * 256 / (255 - d), 255);
    case ixlInverseColorBurn: return d == 0 ? 0 : std::max(255 - (255 - s) * 256 / d, 0);
    case ixlSoftDodge:
      return s + d < 256 ? (s == 255 ? 255 : std::min(d * 128 / (255 - s), 255)) : std::max(255 - (255 - s) * 128 / d, 0);
    case ixlSoftBurn:
      return s + d < 256 ? (d == 255 ? 255 : std::min(s * 128 / (255 - d), 255)) : std::max(255 - (255 - d) * 128 / s, 0);
    case ixlReflect: return s == 255 ? 255 : std::min(d * d / (255 - s), 255);
    case ixlGlow: return d == 255 ? 255 : std::min(s * s / (255 - d), 255);
    case ixlFreeze: return s == 0 ? 0 : std::max(255 - (255 - d) * (255 - d) / s, 0);
    case ixlEat: return d == 0 ? 0 : std::max(255 - (255 - s) * (255 - s) / d, 0);
    case ixlSubtractive: return C(d + s - 256);
    case ixlInterpolation: return std::min(T[0] + T[1], 255);
    case ixlStamp: return C(2 * s + d - 256);
  }
  return -1;
}

struct HSL { double h, s, l; };
HSL ToHSL(TRGB c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), l = (mx + mn) / 2;
  if (mx == mn) return {0, 0, l};
  const double d = mx - mn, s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  double h = mx == r ? (g - b) / d + (g < b ? 6 : 0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
  return {h / 6, s, l};
}
TRGB FromHSL(HSL x) {
  auto ch = [](double p, double q, double t) {
    t -= std::floor(t);
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  auto byte = [](double v) { return std::uint8_t(C(int(std::lround(v * 255)))); };
  if (x.s == 0) return TRGB{byte(x.l), byte(x.l), byte(x.l)};
  const double q = x.l < 0.5 ? x.l * (1 + x.s) : x.l + x.s - x.l * x.s, p = 2 * x.l - q;
  return TRGB{byte(ch(p, q, x.h - 1.0 / 3)), byte(ch(p, q, x.h)), byte(ch(p, q, x.h + 1.0 / 3))};
}

// The whole-pixel operations.
TRGB RefPixel(int op, TRGB s, TRGB d, int row) {
  const int gs = (s.r * 21 + s.g * 71 + s.b * 8) / 100, gd = (d.r * 21 + d.g * 71 + d.b * 8) / 100;
  auto rnd = [](double v) { return std::uint8_t(C(int(std::nearbyint(v)))); };
  switch (op) {
    case ixlRed: return TRGB{d.b, d.g, s.r};
    case ixlGreen: return TRGB{d.b, s.g, d.r};
    case ixlBlue: return TRGB{s.b, d.g, d.r};
    case ixlHue: return FromHSL({ToHSL(s).h, ToHSL(d).s, ToHSL(d).l});
    case ixlSaturation: return FromHSL({ToHSL(d).h, ToHSL(s).s, ToHSL(d).l});
    case ixlColor: return FromHSL({ToHSL(s).h, ToHSL(s).s, ToHSL(d).l});
    case ixlLuminosity: return FromHSL({ToHSL(d).h, ToHSL(d).s, ToHSL(s).l});
    case ixlStereoBW: return TRGB{std::uint8_t(gs), std::uint8_t(gs), std::uint8_t(gd)};
    case ixlStereoColor: return TRGB{s.b, s.g, d.r};
    case ixlStereoColorDubois:
      return TRGB{rnd(-0.0152161 * d.r - 0.0205971 * d.g - 0.00546856 * d.b - 0.0721527 * s.r - 0.112961 * s.g + 1.2264 * s.b),
                  rnd(-0.0400822 * d.r - 0.0378246 * d.g - 0.0157589 * d.b + 0.378476 * s.r + 0.73364 * s.g - 0.0184503 * s.b),
                  rnd(0.4561 * d.r + 0.500484 * d.g + 0.176381 * d.b - 0.0434706 * s.r - 0.0879388 * s.g - 0.00155529 * s.b)};
    case ixlStereoEven: return row % 2 == 0 ? s : d;
    case ixlStereoOdd: return row % 2 == 1 ? s : d;
    case ixlLuminosity2: {
      int ys, cbs, crs, yd, cbd, crd;
      IXRGBToYCbCr(s, ys, cbs, crs);
      IXRGBToYCbCr(d, yd, cbd, crd);
      TRGB out;
      IXYCbCrToRGB(out, ys, cbd, crd);
      return out;
    }
  }
  return TRGB{std::uint8_t(RefChannel(op, s.b, d.b)), std::uint8_t(RefChannel(op, s.g, d.g)),
              std::uint8_t(RefChannel(op, s.r, d.r))};
}

bool Same(TRGB a, TRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// ---- images ------------------------------------------------------------------------------

// Pixel (x, y) = (x, y, x + y): a wrong pixel tells where it came from.
std::unique_ptr<TIXBitmap> CodedRGB(int w, int h) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixels_ix24RGB(x, y, IXMakeRGB(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)));
  return b;
}

std::unique_ptr<TIXBitmap> Solid(int w, int h, TRGB c) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  b->SetLocation(ixMemory);
  b->Fill(IXRGBToColor(c));
  return b;
}

TRGB Px(TIXBitmap& b, int x, int y) { return b.GetPixels_ix24RGB(x, y); }

}  // namespace

TEST(BlendPixel, EveryOperationOverAGridMatchesItsFormula) {
  IXBuildInterpolationTable();
  const int grid[] = {0, 1, 2, 63, 127, 128, 129, 200, 254, 255};
  int checked = 0;
  for (int op = 0; op < IXRenderOperationCount; ++op)
    for (int s : grid)
      for (int d : grid)
        for (int row = 0; row < 2; ++row) {
          // Three different pairs in the three channels.
          const TRGB sp = IXMakeRGB(std::uint8_t(s), std::uint8_t(255 - s), std::uint8_t((s * 7) & 255));
          const TRGB dp = IXMakeRGB(std::uint8_t(d), std::uint8_t((d * 3) & 255), std::uint8_t(255 - d));
          TRGB got = dp;
          BlendPixel(&sp, &got, TIXRenderOperation(op), row);
          const TRGB want = RefPixel(op, sp, dp, row);
          ASSERT_TRUE(Same(got, want)) << "op " << op << " s " << s << " d " << d << " row " << row << ": got ("
                                       << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") want ("
                                       << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
          ++checked;
        }
  EXPECT_EQ(checked, 44 * 10 * 10 * 2);
  // Values outside the 44 change nothing.
  const TRGB s{1, 2, 3};
  TRGB d{9, 8, 7};
  BlendPixel(&s, &d, TIXRenderOperation(44), 0);
  EXPECT_TRUE(Same(d, TRGB{9, 8, 7}));
}

TEST(BlendPixel, KnownAnswers) {
  struct Case { TIXRenderOperation op; TRGB s, d, want; };
  const Case cases[] = {
      {ixlAdd, IXMakeRGB(200, 10, 0), IXMakeRGB(100, 10, 255), IXMakeRGB(255, 20, 255)},
      {ixlSub, IXMakeRGB(10, 10, 10), IXMakeRGB(3, 3, 3), IXMakeRGB(7, 7, 7)},
      {ixlDiv, IXMakeRGB(0, 0, 0), IXMakeRGB(200, 200, 200), IXMakeRGB(200, 200, 200)},
      {ixlScreen, IXMakeRGB(255, 255, 255), IXMakeRGB(3, 90, 200), IXMakeRGB(255, 255, 255)},
      {ixlNegation, IXMakeRGB(0, 255, 0), IXMakeRGB(0, 255, 0), IXMakeRGB(0, 0, 0)},
      {ixlExclusion, IXMakeRGB(255, 255, 255), IXMakeRGB(255, 255, 255), IXMakeRGB(2, 2, 2)},
  };
  for (const Case& c : cases) {
    TRGB d = c.d;
    BlendPixel(&c.s, &d, c.op, 0);
    EXPECT_TRUE(Same(d, c.want)) << "op " << int(c.op);
  }
}

TEST(RenderToTIXBitmap, WeightsOfTheMerge) {
  // src value over dst value with a weight set by transparency, opacity and alpha.
  struct Case { int transparency; double opacity; int alpha; std::uint8_t s, d, want; };
  const Case cases[] = {
      {255, 1.0, 255, 255, 0, 254},  // W = 255 stops one level below a higher value
      {255, 1.0, 255, 0, 255, 0},    // ... and reaches a lower one
      {128, 1.0, -1, 255, 0, 127},   // no alpha channel: W = 128 everywhere
      {255, 0.5, -1, 255, 0, 126},   // W = 127
      {255, 0.5, 200, 255, 0, 99},   // W = 100
      {255, 1.0, 0, 255, 0, 0},      // a transparent pixel leaves the canvas alone
  };
  for (const Case& c : cases) {
    auto src = Solid(4, 4, IXMakeRGB(c.s, c.s, c.s));
    if (c.alpha >= 0) {
      src->AlphaChannel()->Fill(c.alpha);
      src->SetAlpha(3, 3, 17);  // so that the channel is never Full
    }
    auto dst = Solid(4, 4, IXMakeRGB(c.d, c.d, c.d));
    src->RenderToTIXBitmapEx(dst.get(), 0, 0, 4, 4, 0, 0, 4, 4, c.transparency, rfNone, ixlNormal, c.opacity);
    EXPECT_EQ(Px(*dst, 1, 2).g, c.want) << "T " << c.transparency << " O " << c.opacity << " a " << c.alpha;
  }
}

TEST(RenderToTIXBitmap, ClipsAgainstDestinationAndSource) {
  auto src = CodedRGB(100, 100);
  {
    // xDst = -50 at the same size: source columns 50..99 land in columns 0..49.
    auto dst = Solid(100, 100, IXMakeRGB(7, 7, 7));
    src->RenderToTIXBitmapEx(dst.get(), -50, 0, 100, 100, 0, 0, 100, 100);
    for (int y = 0; y < 100; y += 9)
      for (int x = 0; x < 100; ++x)
        ASSERT_TRUE(Same(Px(*dst, x, y), x < 50 ? Px(*src, x + 50, y) : IXMakeRGB(7, 7, 7))) << x << "," << y;
  }
  {
    // A 1:1 source rectangle that passes the source's right and bottom edges copies
    // only what the source has; nothing is read past its rows (sanitizer build).
    auto dst = Solid(100, 100, IXMakeRGB(7, 7, 7));
    src->RenderToTIXBitmapEx(dst.get(), 0, 0, 100, 100, 60, 70, 100, 100);
    for (int y = 0; y < 100; y += 3)
      for (int x = 0; x < 100; x += 3)
        ASSERT_TRUE(Same(Px(*dst, x, y), (x < 40 && y < 30) ? Px(*src, x + 60, y + 70) : IXMakeRGB(7, 7, 7)))
            << x << "," << y;
  }
  {
    // An update rectangle limits the rows and columns drawn.
    auto dst = Solid(20, 20, IXMakeRGB(7, 7, 7));
    std::vector<std::uint8_t*> s;
    std::vector<int> xl, yl;
    const TRect upd{5, 6, 8, 9};
    src->RenderToTIXBitmap(dst.get(), s, xl, yl, &upd, 0, 0, 20, 20, 0, 0, 20, 20, true, false, 255, rfNone, true,
                           ixlNormal, 1);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool in = x >= 5 && x <= 8 && y >= 6 && y <= 9;
        ASSERT_TRUE(Same(Px(*dst, x, y), in ? Px(*src, x, y) : IXMakeRGB(7, 7, 7))) << x << "," << y;
      }
  }
}

TEST(RenderToTIXBitmap, ScaledTablesAreHandedBackAndReused) {
  auto src = CodedRGB(10, 10);
  auto a = Solid(20, 20, IXMakeRGB(0, 0, 0)), b = Solid(20, 20, IXMakeRGB(0, 0, 0));
  std::vector<std::uint8_t*> s;
  std::vector<int> xl, yl;
  src->RenderToTIXBitmap(a.get(), s, xl, yl, nullptr, 0, 0, 20, 20, 0, 0, 10, 10, true, true, 255, rfNone, false,
                         ixlNormal, 1);
  ASSERT_EQ(xl.size(), 20u);
  ASSERT_EQ(yl.size(), 20u);
  EXPECT_EQ(xl[13], 6);
  std::vector<std::uint8_t*> s2;
  src->RenderToTIXBitmap(b.get(), s2, xl, yl, nullptr, 0, 0, 20, 20, 0, 0, 10, 10, true, true, 255, rfNone, true,
                         ixlNormal, 1);
  EXPECT_EQ(xl.size(), 20u);  // tables passed in stay the caller's
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      ASSERT_TRUE(Same(Px(*a, x, y), Px(*src, x / 2, y / 2))) << x << "," << y;
      ASSERT_TRUE(Same(Px(*b, x, y), Px(*a, x, y)));
    }
}

TEST(RenderToTIXBitmap, EverySourceFormatDrawsItsColours) {
  const int w = 13, h = 5;
  for (TIXPixelFormat f : {ix1g, ix8p, ix8g, ix16g, ix32f, ixCMYK, ixCIELab, ix48RGB, ix32RGB, ix24RGB}) {
    TIXBitmap src(w, h, f);
    src.SetLocation(ixMemory);
    if (f == ix8p)
      for (int i = 0; i < 256; ++i) src.SetPalette(i, IXMakeRGB(std::uint8_t(i), std::uint8_t(255 - i), 9));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto v = std::uint8_t((x * 37 + y * 11) & 255);
        switch (f) {
          case ix1g: src.SetPixels_ix1g(x, y, (x + y) % 3 == 0); break;
          case ix8p:
          case ix8g: src.SetPixels_ix8(x, y, v); break;
          case ix16g: src.SetPixels_ix16g(x, y, std::uint16_t(v * 257 + x)); break;
          case ix32f: src.SetPixels_ix32f(x, y, v / 255.0f); break;
          case ixCMYK: src.SetPixels_ixCMYK(x, y, IXMakeCMYK(v, std::uint8_t(255 - v), 40, std::uint8_t(y * 30))); break;
          case ixCIELab: src.SetPixels_ixCIELab(x, y, TCIELab{v, std::int8_t(x * 5 - 30), std::int8_t(20 - y * 7)}); break;
          case ix48RGB: src.SetPixels_ix48RGB(x, y, IXMakeRGB48(std::uint16_t(v * 257), std::uint16_t(x * 4000), 65535)); break;
          default: src.SetPixels(x, y, IXMakeRGB(v, std::uint8_t(y * 40), std::uint8_t(x * 9))); break;
        }
      }
    for (bool weighted : {false, true}) {
      auto dst = Solid(w, h, IXMakeRGB(1, 2, 3));
      // Transparency 254 takes the weighted renderer; over black with W = 254 it
      // gives floor(v * 254 / 256), which the plain value must explain.
      if (weighted) dst->Fill(0);
      src.RenderToTIXBitmapEx(dst.get(), 0, 0, w, h, 0, 0, w, h, weighted ? 254 : 255);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          TRGB want = src.GetPixels(x, y);
          if (weighted) want = IXMakeRGB(std::uint8_t(want.r * 254 / 256), std::uint8_t(want.g * 254 / 256),
                                         std::uint8_t(want.b * 254 / 256));
          ASSERT_TRUE(Same(Px(*dst, x, y), want)) << "format " << int(f) << (weighted ? " weighted " : " plain ") << x
                                                  << "," << y;
        }
    }
  }
}

TEST(RenderToTIXBitmap, DisplayAdjustmentsAndOperations) {
  {
    // The black and white stretch of an ix8g source: 5 -> 0, 15 -> 127, 30 -> 255.
    TIXBitmap g(3, 1, ix8g);
    g.SetPixels_ix8(0, 0, 5);
    g.SetPixels_ix8(1, 0, 15);
    g.SetPixels_ix8(2, 0, 30);
    g.SetBlackValue(10);
    g.SetWhiteValue(20);
    auto dst = Solid(3, 1, IXMakeRGB(9, 9, 9));
    g.RenderToTIXBitmapEx(dst.get(), 0, 0, 3, 1, 0, 0, 3, 1);
    EXPECT_EQ(Px(*dst, 0, 0).g, 0);
    EXPECT_EQ(Px(*dst, 1, 0).g, 127);
    EXPECT_EQ(Px(*dst, 2, 0).g, 255);
  }
  {
    // Contrast -100 turns every channel to 128; the operation then applies to that.
    auto src = CodedRGB(8, 8);
    src->SetContrast(-100);
    auto dst = Solid(8, 8, IXMakeRGB(10, 10, 10));
    src->RenderToTIXBitmapEx(dst.get(), 0, 0, 8, 8, 0, 0, 8, 8, 255, rfNone, ixlAdd);
    EXPECT_TRUE(Same(Px(*dst, 5, 3), IXMakeRGB(138, 138, 138)));
  }
  {
    // An operation through the weighted renderer: BlendPixel first, then the merge.
    auto src = Solid(2, 2, IXMakeRGB(100, 100, 100));
    auto dst = Solid(2, 2, IXMakeRGB(50, 50, 50));
    src->RenderToTIXBitmapEx(dst.get(), 0, 0, 2, 2, 0, 0, 2, 2, 128, rfNone, ixlAdd);
    EXPECT_EQ(Px(*dst, 1, 1).r, 50 + (100 * 128) / 256);
  }
}

TEST(RenderToTIXBitmap, ResamplingBranchAndContractGuards) {
  // A 1-bit source shrunk without alpha: the box average of 0 and 255.
  TIXBitmap bw(4, 4, ix1g);
  bw.Fill(0);
  bw.SetPixels_ix1g(0, 0, true);
  auto dst = Solid(2, 2, IXMakeRGB(9, 9, 9));
  bw.RenderToTIXBitmapEx(dst.get(), 0, 0, 2, 2, 0, 0, 4, 4, 255, rfTriangle);
  EXPECT_EQ(Px(*dst, 0, 0).r, 63);
  EXPECT_EQ(Px(*dst, 1, 1).r, 0);
  // A destination that is not ix24RGB, or sizes of 0, are left alone.
  TIXBitmap gray(4, 4, ix8g);
  gray.Fill(3);
  auto src = CodedRGB(4, 4);
  src->RenderToTIXBitmapEx(&gray, 0, 0, 4, 4, 0, 0, 4, 4);
  EXPECT_EQ(gray.GetPixels_ix8(2, 2), 3);
  src->RenderToTIXBitmapEx(dst.get(), 0, 0, 0, 2, 0, 0, 4, 4);
  EXPECT_EQ(Px(*dst, 1, 1).r, 0);
}

TEST(StretchRectTo, CopiesPixelsAndAlphaInsideBothImages) {
  {
    // An ix8g source writes only Dest's alpha rectangle.
    TIXBitmap g(4, 4, ix8g);
    g.Fill(77);
    auto dst = Solid(6, 6, IXMakeRGB(5, 5, 5));
    g.StretchRectTo(dst.get(), 1, 1, 4, 4, 0, 0, 4, 4, rfNone, 200, 0.5);
    EXPECT_TRUE(Same(Px(*dst, 2, 2), IXMakeRGB(5, 5, 5)));
    EXPECT_EQ(dst->GetAlpha(2, 2), 100);
    EXPECT_EQ(dst->GetAlpha(0, 0), 255);
  }
  {
    // A source rectangle past the source's corner is cut to the source.
    auto src = CodedRGB(10, 10);
    src->SetAlpha(9, 9, 40);
    auto dst = Solid(10, 10, IXMakeRGB(5, 5, 5));
    src->StretchRectTo(dst.get(), 0, 0, 10, 10, 5, 5, 10, 10, rfNone, 255, 1.0);
    EXPECT_TRUE(Same(Px(*dst, 4, 4), Px(*src, 9, 9)));
    EXPECT_EQ(dst->GetAlpha(4, 4), 40);
    EXPECT_TRUE(Same(Px(*dst, 5, 5), IXMakeRGB(5, 5, 5)));
    // Enlarged by the table: column x reads (x * step) >> 14 + xSrc.
    auto big = Solid(20, 20, IXMakeRGB(5, 5, 5));
    src->StretchRectTo(big.get(), 0, 0, 20, 20, 0, 0, 10, 10, rfNone, 255, 1.0);
    EXPECT_TRUE(Same(Px(*big, 13, 7), Px(*src, 6, 3)));
  }
}

TEST(MergeWithAlpha, CompositesWithTheBlendAndStaysInsideTheSource) {
  {
    // A fully transparent source over a fully transparent destination: the pixel is
    // the BlendPixel result, the alpha stays 0.
    auto src = Solid(4, 4, IXMakeRGB(100, 0, 0));
    src->AlphaChannel()->Fill(0);
    auto dst = Solid(4, 4, IXMakeRGB(50, 60, 70));
    dst->AlphaChannel()->Fill(0);
    dst->MergeWithAlpha(src.get(), 0, 0, -1, -1, 255, rfNone, ixlAdd);
    EXPECT_TRUE(Same(Px(*dst, 1, 1), IXMakeRGB(150, 60, 70)));
    EXPECT_EQ(dst->GetAlpha(1, 1), 0);
  }
  {
    // Opaque over half-transparent: the source wins and the alpha becomes 255; with
    // SrcX and SrcY the source is entered further and never read past (sanitizer).
    auto src = CodedRGB(10, 10);
    src->SetAlpha(0, 0, 255);
    auto dst = Solid(10, 10, IXMakeRGB(1, 1, 1));
    dst->AlphaChannel()->Fill(128);
    dst->MergeWithAlpha(src.get(), 0, 0, -1, -1, 255, rfNone, ixlNormal, false, 6, 7);
    EXPECT_TRUE(Same(Px(*dst, 3, 2), Px(*src, 9, 9)));
    EXPECT_EQ(dst->GetAlpha(3, 2), 255);
    EXPECT_TRUE(Same(Px(*dst, 4, 2), IXMakeRGB(1, 1, 1)));
    EXPECT_EQ(dst->GetAlpha(4, 3), 128);
  }
  {
    // Half-transparent source over an opaque destination: Round((t h + d l) / m).
    auto src = Solid(2, 2, IXMakeRGB(200, 200, 200));
    src->AlphaChannel()->Fill(128);
    auto dst = Solid(2, 2, IXMakeRGB(0, 0, 0));
    dst->MergeWithAlpha(src.get(), -1, -1);
    const double h = 128 / 255.0, l = 1 - h;
    EXPECT_EQ(Px(*dst, 0, 0).r, int(std::nearbyint(200 * h / (h + l))));
    EXPECT_TRUE(Same(Px(*dst, 1, 1), IXMakeRGB(0, 0, 0)));
  }
}

TEST(RenderToTIXBitmap, FloatSamplesNoIntegerHoldsGiveDefinedValues) {
  // Float images come from files: a NaN, an infinity or a value far past 1 must
  // come out as one defined value on every path to 8 bits (under the sanitizer
  // a plain conversion of any of them is undefined), and a sound sample as usual.
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float f;
    int want;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0}, {inf, 0}, {-inf, 0}, {1e30f, 0}, {-1e30f, 0},
               {0.5f, 127}};
  const int n = int(std::size(cases));
  TIXBitmap src(n, 1, ix32f);
  src.SetLocation(ixMemory);
  for (int x = 0; x < n; ++x) src.SetPixels_ix32f(x, 0, cases[x].f);
  std::int64_t histogram[256] = {};
  IXGrayHistogram(&src, histogram);
  // The histogram limits samples to 0 .. 1 first: NaN and the low ones count
  // as black, the high ones as white.
  EXPECT_EQ(histogram[0], 3);
  EXPECT_EQ(histogram[255], 2);
  EXPECT_EQ(histogram[127], 1);
  int r = 0, g = 0, b = 0;
  IXAverageRGB(&src, r, g, b);
  auto plain = Solid(n, 1, IXMakeRGB(9, 9, 9));
  src.RenderToTIXBitmapEx(plain.get(), 0, 0, n, 1, 0, 0, n, 1);
  TIXBitmap stretchedSrc(&src);
  stretchedSrc.SetBlackValue(0);
  stretchedSrc.SetWhiteValue(1);
  auto stretched = Solid(n, 1, IXMakeRGB(9, 9, 9));
  stretchedSrc.RenderToTIXBitmapEx(stretched.get(), 0, 0, n, 1, 0, 0, n, 1);
  TIXBitmap converted(&src);
  converted.SetPixelFormat(ix24RGB);
  for (int x = 0; x < n; ++x) {
    SCOPED_TRACE(cases[x].f);
    EXPECT_EQ(src.GetPixels(x, 0).r, cases[x].want);
    EXPECT_EQ(Px(*plain, x, 0).r, cases[x].want);
    EXPECT_EQ(Px(converted, x, 0).r, cases[x].want);
  }
  // The stretch holds samples to black .. white, NaN to black.
  EXPECT_EQ(Px(*stretched, 0, 0).r, 0);
  EXPECT_EQ(Px(*stretched, 1, 0).r, 255);
  EXPECT_EQ(Px(*stretched, 2, 0).r, 0);
  EXPECT_EQ(Px(*stretched, 5, 0).r, 127);
}
