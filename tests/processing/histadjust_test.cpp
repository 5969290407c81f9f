// Histogram and perceptual adjustments: byte HSV, equalisations, the combined
// brightness, contrast and saturation adjustment, tint and colour temperature.
#include <cstdint>

#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixhistadjust.h"
#include "proc_fixture.h"
#include "proc_ops.h"

namespace {
/// A picture that covers every level in each channel.
std::unique_ptr<TIXBitmap> Levels() {
  return MakeRGB(64, 16, [](int x, int y) {
    const int i = y * 64 + x;
    return IXMakeRGB(std::uint8_t(i % 256), std::uint8_t((i * 7) % 256), std::uint8_t((i * 13 + 5) % 256));
  });
}

TRGB After(TRGB c, const std::function<void(TImageProc&)>& op) {
  auto b = MakeRGB(1, 1, [&](int, int) { return c; });
  Apply(b.get(), op);
  return b->GetPixels(0, 0);
}

#define EXPECT_RGB(c, R, G, B)                                                      \
  do {                                                                              \
    const TRGB c_ = (c);                                                            \
    EXPECT_EQ((std::vector<int>{c_.r, c_.g, c_.b}), (std::vector<int>{R, G, B})); \
  } while (0)
}  // namespace

using HistAdjust = ProcTest;

TEST_F(HistAdjust, ByteHsv) {
  struct Case {
    TRGB rgb;
    int h, s, v;
  } cases[] = {{IXMakeRGB(255, 0, 0), 0, 255, 255}, {IXMakeRGB(0, 255, 0), 120, 255, 255},
               {IXMakeRGB(0, 0, 128), 240, 255, 128}, {IXMakeRGB(255, 0, 128), 330, 255, 255},
               {IXMakeRGB(77, 77, 77), 0, 0, 77},    {IXMakeRGB(0, 0, 0), 0, 0, 0}};
  for (const Case& c : cases) {
    std::uint16_t h, s, v;
    IXRGBToHSV255(c.rgb.r, c.rgb.g, c.rgb.b, h, s, v);
    EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{c.h, c.s, c.v}));
    TRGB back;
    IXHSV255ToRGB(h, s, v, back.b, back.g, back.r);
    EXPECT_RGB(back, c.rgb.r, c.rgb.g, c.rgb.b);
  }
}

TEST_F(HistAdjust, IdentitiesAndKnownAnswers) {
  const std::function<void(TImageProc&)> identities[] = {
      [](TImageProc& p) { p.HistEqualize(IXMakeRGB(0, 0, 0), IXMakeRGB(255, 255, 255)); },
      [](TImageProc& p) { p.AdjustBrightnessContrastSaturation(0, 0, 0); },
      [](TImageProc& p) { p.AdjustSaturation(0); },
  };
  for (const auto& op : identities) {
    auto b = Levels();
    auto before = Copy(b.get());
    Apply(b.get(), op);
    EXPECT_EQ(Bytes(b.get()), Bytes(before.get()));
  }
  // The raised HiThresh of (0, 0, 0) maps every non-zero level to 255.
  EXPECT_RGB(After(IXMakeRGB(0, 1, 200), [](TImageProc& p) { p.HistEqualize(TRGB{}, TRGB{}); }), 0, 255, 255);
  EXPECT_RGB(After(IXMakeRGB(100, 150, 128),
                   [](TImageProc& p) { p.HistEqualize(IXMakeRGB(100, 50, 0), IXMakeRGB(255, 255, 128)); }),
             0, 124, 255);
  // Saturation -100: gray of (R + G + B) div 3 in the brightness-contrast form,
  // Round(0.3 R + 0.59 G + 0.11 B) in the plain one.
  EXPECT_RGB(After(IXMakeRGB(200, 10, 91), [](TImageProc& p) { p.AdjustBrightnessContrastSaturation(0, 0, -100); }),
             100, 100, 100);
  EXPECT_RGB(After(IXMakeRGB(200, 10, 91), [](TImageProc& p) { p.AdjustSaturation(-100); }), 76, 76, 76);
  // Contrast 100 acts as 99 around the pivot 170.
  EXPECT_RGB(After(IXMakeRGB(170, 168, 172), [](TImageProc& p) { p.AdjustBrightnessContrastSaturation(0, 100, 0); }),
             170, 43, 255);
  // Brightness 50: (256 + 384 x 99) div 256.
  EXPECT_RGB(After(IXMakeRGB(100, 100, 100), [](TImageProc& p) { p.AdjustBrightnessContrastSaturation(50, 0, 0); }),
             149, 149, 149);
}

TEST_F(HistAdjust, ValueEqualisation) {
  // At exponent 0 every level weighs 1: V' = Trunc(255 / 256 x (V + 1)).
  auto grays = MakeGrayRGB(4, 1, [](int x, int) { return std::vector<int>{0, 128, 255, 10}[std::size_t(x)]; });
  Apply(grays.get(), [](TImageProc& p) { p.Contrast2(0); });
  EXPECT_EQ(ByteRow(grays.get(), 0, 3, 0), (std::vector<int>{0, 128, 255, 10}));
  // At exponent 1 a plain equalisation: two dark levels spread to the top.
  auto dark = MakeGrayRGB(4, 1, [](int x, int) { return x < 2 ? 10 : 20; });
  Apply(dark.get(), [](TImageProc& p) { p.Contrast2(1); });
  EXPECT_EQ(ByteRow(dark.get(), 0, 3, 1), (std::vector<int>{127, 127, 255, 255}));
  // Saturation and value together; a negative exponent stays finite.
  auto c = MakeRGB(4, 1, [](int x, int) { return IXMakeRGB(std::uint8_t(100 + x), 90, 90); });
  Apply(c.get(), [](TImageProc& p) { p.AdjustLumSatHistogram(1, 1); });
  EXPECT_RGB(c->GetPixels(3, 0), 255, 0, 0);
  EXPECT_RGB(c->GetPixels(0, 0), 63, 48, 48);
  for (double e : {-2.0, 0.5}) {
    auto b = Levels();
    Apply(b.get(), [&](TImageProc& p) {
      p.Contrast2(e);
      p.AdjustLumSatHistogram(e, e);
    });
  }
}

TEST_F(HistAdjust, AutoEqualizeKeepsAFlatImage) {
  auto flat = MakeRGB(5, 4, [](int, int) { return IXMakeRGB(90, 140, 30); });
  Apply(flat.get(), [](TImageProc& p) { p.HistAutoEqualize(); });
  EXPECT_TRUE(Uniform(flat.get(), IXMakeRGB(90, 140, 30)));
  // Two levels: the dark one spans the outputs 0 .. 127, so its pixels take their
  // neighbourhood mean; the light one spans 127 .. 255 and its means lie below,
  // so its pixels go to 127.
  auto split = MakeGrayRGB(8, 8, [](int x, int) { return x < 4 ? 100 : 110; });
  Apply(split.get(), [](TImageProc& p) { p.HistAutoEqualize(); });
  for (int y : {0, 4, 7}) EXPECT_EQ(ByteRow(split.get(), y, 3, 1), (std::vector<int>{100, 100, 100, 103, 127, 127, 127, 127}));
}

TEST_F(HistAdjust, TintSparesItsColours) {
  auto b = Levels();
  auto before = Copy(b.get());
  Apply(b.get(), [](TImageProc& p) { p.AdjustTint(0); });
  const auto a = Bytes(before.get()), t = Bytes(b.get());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(t[i], a[i], 2) << i;  // rounding through luma and chroma

  const TRGB keep = before->GetPixels(5, 3);
  auto range = Copy(before.get());
  Apply(range.get(), [&](TImageProc& p) { p.AdjustTint(120, keep, keep); });
  auto pos = Copy(before.get());
  Apply(pos.get(), [&](TImageProc& p) { p.AdjustTint(120, TPoint{5, 3}); });
  int changed = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const TRGB c = before->GetPixels(x, y);
      if (IXSameRGB(c, keep)) {
        EXPECT_TRUE(IXSameRGB(range->GetPixels(x, y), keep));
        EXPECT_TRUE(IXSameRGB(pos->GetPixels(x, y), keep));
      } else {
        changed += !IXSameRGB(range->GetPixels(x, y), c);
        EXPECT_TRUE(IXSameRGB(range->GetPixels(x, y), pos->GetPixels(x, y)));
      }
    }
  EXPECT_GT(changed, 900);
}

TEST_F(HistAdjust, TemperatureFollowsTheBlackBody) {
  const TRGB white = IXMakeRGB(255, 255, 255);
  struct Row {
    int kelvin, r, g, b;
  } rows[] = {{1000, 255, 56, 0},    {1900, 255, 131, 0},   {2000, 255, 137, 18},  {3000, 255, 180, 107},
              {4000, 255, 209, 163}, {5000, 255, 228, 206}, {6000, 255, 243, 239}, {6500, 255, 249, 253},
              {6600, 254, 249, 255}, {7000, 245, 243, 255}, {8000, 227, 233, 255}, {10000, 204, 219, 255},
              {20000, 168, 197, 255}, {30000, 159, 191, 255}, {40000, 155, 188, 255}, {500, 255, 56, 0},
              {99999, 155, 188, 255}, {6549, 255, 249, 253}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kelvin);
    EXPECT_RGB(After(white, [&](TImageProc& p) { p.AdjustTemperature(r.kelvin); }), r.r, r.g, r.b);
  }
  EXPECT_RGB(After(IXMakeRGB(200, 100, 51), [](TImageProc& p) { p.AdjustTemperature(6500); }), 200, 97, 50);
  // Between the rows above the colour moves steadily from red towards blue.
  TRGB last = IXMakeRGB(255, 0, 0);
  for (int k = 1000; k <= 40000; k += 100) {
    const TRGB c = After(white, [&](TImageProc& p) { p.AdjustTemperature(k); });
    EXPECT_LE(c.r, last.r) << k;
    EXPECT_GE(c.b, last.b) << k;
    EXPECT_EQ(std::max({c.r, c.g, c.b}), 255) << k;
    last = c;
  }
}
