// White balance, channel stretching, histogram matching, the magic-wand region
// and colourising, on small images with known answers.
#include <cstdint>
#include <queue>
#include <random>

#include "imaging/container/ixmask.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixwhitebalance.h"
#include "proc_fixture.h"
#include "proc_ops.h"

namespace {
/// Every channel rising to the right and down: the last pixel holds the maxima.
std::unique_ptr<TIXBitmap> Ramp(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) { return IXMakeRGB(std::uint8_t(200 + x), std::uint8_t(100 + y), std::uint8_t(50 + x + y)); });
}
}  // namespace

using WhiteBalance = ProcTest;

TEST_F(WhiteBalance, CoefficientsGoThroughTruncatedTables) {
  struct Case {
    TIXChannelCoefs coef;  // blue, green, red
    TRGB in, out;
  } cases[] = {
      {{1, 1, 1}, IXMakeRGB(255, 17, 0), IXMakeRGB(255, 17, 0)},
      {{1, 1, 0.5}, IXMakeRGB(255, 255, 255), IXMakeRGB(127, 255, 255)},
      {{2, 1, 1}, IXMakeRGB(9, 9, 128), IXMakeRGB(9, 9, 255)},
      {{2, 1, 1}, IXMakeRGB(9, 9, 127), IXMakeRGB(9, 9, 254)},
      {{0.5, -1, 3}, IXMakeRGB(7, 200, 101), IXMakeRGB(21, 0, 50)},
  };
  for (const Case& c : cases) {
    auto b = MakeRGB(3, 2, [&](int, int) { return c.in; });
    IXApplyRGBCoefficients(b.get(), c.coef, nullptr, nullptr);  // no progress event: every row still done
    EXPECT_TRUE(Uniform(b.get(), c.out)) << int(c.in.r) << " " << int(c.in.g) << " " << int(c.in.b);
  }
  // The operation takes red, green, blue.
  auto b = MakeRGB(2, 2, [](int, int) { return IXMakeRGB(100, 50, 60); });
  Apply(b.get(), [](TImageProc& p) { p.WhiteBalance_coef(2, 1, 1); });
  EXPECT_TRUE(Uniform(b.get(), IXMakeRGB(200, 50, 60)));
}

TEST_F(WhiteBalance, ChoosingTheWhitePoint) {
  // Gray world: the largest non-zero mean wins; a channel that is 0 everywhere stays 0.
  auto b = MakeRGB(2, 1, [](int x, int) { return IXMakeRGB(0, std::uint8_t(x ? 100 : 0), std::uint8_t(x ? 100 : 50)); });
  TIXArrayOfDouble means;
  IXNonZeroMeans(b.get(), means);
  EXPECT_EQ(means, (TIXArrayOfDouble{75, 100, 0}));
  Apply(b.get(), [](TImageProc& p) { p.WhiteBalance_GrayWorld(); });
  EXPECT_TRUE(IXSameRGB(b->GetPixels(0, 0), IXMakeRGB(0, 0, 66)));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(1, 0), IXMakeRGB(0, 100, 133)));

  // White at a pixel holding every channel's maximum: no change; elsewhere its
  // channels are scaled to the maxima (a 0 taken as 1).
  auto ramp = Ramp(6, 4);
  auto before = Copy(ramp.get());
  Apply(ramp.get(), [](TImageProc& p) { p.WhiteBalance_WhiteAt(5, 3); });
  EXPECT_EQ(Bytes(ramp.get()), Bytes(before.get()));
  auto dark = MakeRGB(2, 1, [](int x, int) { return x ? IXMakeRGB(0, 40, 80) : IXMakeRGB(100, 80, 40); });
  Apply(dark.get(), [](TImageProc& p) { p.WhiteBalance_WhiteAt(1, 0); });
  EXPECT_TRUE(IXSameRGB(dark->GetPixels(0, 0), IXMakeRGB(255, 160, 40)));
  auto outside = Copy(dark.get());
  Apply(dark.get(), [](TImageProc& p) { p.WhiteBalance_WhiteAt(2, 0); });
  EXPECT_EQ(Bytes(dark.get()), Bytes(outside.get()));

  // Auto white: pure white as the only candidate keeps the colours; a bright
  // bluish gray becomes white.
  auto colours = MakeRGB(3, 1, [](int x, int) {
    return x == 0 ? IXMakeRGB(255, 255, 255) : (x == 1 ? IXMakeRGB(200, 30, 40) : IXMakeRGB(10, 90, 30));
  });
  auto kept = Copy(colours.get());
  Apply(colours.get(), [](TImageProc& p) { p.WhiteBalance_AutoWhite(); });
  EXPECT_EQ(Bytes(colours.get()), Bytes(kept.get()));
  auto bluish = MakeRGB(2, 1, [](int x, int) { return x ? IXMakeRGB(220, 225, 235) : IXMakeRGB(100, 100, 100); });
  Apply(bluish.get(), [](TImageProc& p) { p.WhiteBalance_AutoWhite(); });
  // 235 x (255 / 235) may truncate to 254.
  const TRGB white = bluish->GetPixels(1, 0);
  EXPECT_GE(int(white.r) + white.g + white.b, 3 * 254);
  EXPECT_TRUE(IXSameRGB(bluish->GetPixels(0, 0), IXMakeRGB(115, 113, 108)));
}

TEST_F(WhiteBalance, GainOffsetStretchesEachChannel) {
  // Blue spans 1..52 (factor exactly 5), green 0..9 (255 / 9 just below 28 1/3),
  // red is constant and stays.
  auto b = MakeRGB(52, 1, [](int x, int) { return IXMakeRGB(77, std::uint8_t(x % 10), std::uint8_t(x + 1)); });
  Apply(b.get(), [](TImageProc& p) { p.AdjustGainOffset(); });
  EXPECT_EQ(ByteRow(b.get(), 0, 3, 0)[0], 0);
  EXPECT_EQ(ByteRow(b.get(), 0, 3, 0)[51], 255);
  EXPECT_EQ(ByteRow(b.get(), 0, 3, 0)[10], 50);
  std::vector<int> green;
  for (int x = 0; x < 10; ++x) green.push_back(ByteRow(b.get(), 0, 3, 1)[std::size_t(x)]);
  EXPECT_EQ(green, (std::vector<int>{0, 28, 56, 84, 113, 141, 169, 198, 226, 254}));
  EXPECT_EQ(ByteRow(b.get(), 0, 3, 2), std::vector<int>(52, 77));

  auto w = MakeImage(2, 1, ix48RGB);
  auto* p = reinterpret_cast<TRGB48*>(w->GetScanLine(0));
  p[0] = {1000, 5, 9};
  p[1] = {1005, 5, 10};
  Apply(w.get(), [](TImageProc& proc) { proc.AdjustGainOffset(); });
  EXPECT_EQ(p[0].r, 0);
  EXPECT_EQ(p[1].r, 65535);
  EXPECT_EQ(p[1].g, 5);
  EXPECT_EQ(p[1].b, 65535);
}

TEST_F(WhiteBalance, HistogramMatching) {
  // The image as its own reference stays close; a darker image takes the
  // reference's levels.
  auto ref = MakeRGB(16, 16, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 16), std::uint8_t(y * 16), std::uint8_t(x * y)); });
  auto self = Copy(ref.get());
  IXMatchHistogramToReference(ref.get(), self.get());
  const auto a = Bytes(ref.get()), s = Bytes(self.get());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(s[i], a[i], 16) << i;
  auto dark = MakeRGB(16, 16, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 4), std::uint8_t(y * 4), std::uint8_t(x * y / 4)); });
  IXMatchHistogramToReference(ref.get(), dark.get());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(Bytes(dark.get())[i], a[i], 16) << i;
  // 16-bit images are matched by their high byte.
  auto wide = MakeImage(16, 16, ix48RGB);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      reinterpret_cast<TRGB48*>(wide->GetScanLine(y))[x] = {std::uint16_t(x * 16 * 257), std::uint16_t(y * 16 * 257),
                                                             std::uint16_t(x * y * 257)};
  IXMatchHistogramToReference(ref.get(), wide.get());
  EXPECT_EQ(reinterpret_cast<TRGB48*>(wide->GetScanLine(3))[5].g % 257, 0);
  EXPECT_NEAR(reinterpret_cast<TRGB48*>(wide->GetScanLine(3))[5].r / 257, 5 * 16, 16);
  EXPECT_NEAR(reinterpret_cast<TRGB48*>(wide->GetScanLine(3))[5].b / 257, 5 * 3, 16);
  // A reference that is not ix24RGB changes nothing.
  auto gray = MakeGray8(4, 4, [](int x, int) { return x * 60; });
  auto kept = Copy(dark.get());
  IXMatchHistogramToReference(gray.get(), dark.get());
  EXPECT_EQ(Bytes(dark.get()), Bytes(kept.get()));
}

TEST_F(WhiteBalance, MagicWandEqualsAFloodFill) {
  // Random levels in few steps give many winding regions; the span fill must find
  // exactly the 4-connected set a plain flood fill finds.
  std::mt19937 rng(7);
  const int w = 61, h = 47;
  auto b = MakeRGB(w, h, [&](int, int) {
    const auto v = std::uint8_t(rng() % 3 * 20);
    return IXMakeRGB(v, v, std::uint8_t(v / 2));
  });
  for (int tolerance : {0, 20})
    for (auto [sx, sy] : {std::pair{0, 0}, std::pair{30, 20}, std::pair{60, 46}}) {
      TIXMask mask;
      mask.AllocateBits(w, h, 8);
      IXMagicWandMask(b.get(), sx, sy, 200, &mask, tolerance, false);
      std::vector<char> want(std::size_t(w * h), 0);
      const TRGB seed = b->GetPixels(sx, sy);
      std::queue<std::pair<int, int>> q;
      q.push({sx, sy});
      want[std::size_t(sy * w + sx)] = 1;
      while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop();
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || want[std::size_t(ny * w + nx)]) continue;
          const TRGB c = b->GetPixels(nx, ny);
          if (std::abs(c.r - seed.r) > tolerance || std::abs(c.g - seed.g) > tolerance ||
              std::abs(c.b - seed.b) > tolerance)
            continue;
          want[std::size_t(ny * w + nx)] = 1;
          q.push({nx, ny});
        }
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(mask.GetPixel(x, y), want[std::size_t(y * w + x)] ? 200 : 0)
              << x << "," << y << " tolerance " << tolerance;
    }
  // The max filter widens a single pixel to its 3 x 3 neighbourhood, limited to the image.
  auto dot = MakeRGB(4, 4, [](int x, int y) { return x == 0 && y == 1 ? IXMakeRGB(9, 9, 9) : IXMakeRGB(0, 0, 0); });
  TIXMask mask;
  mask.AllocateBits(4, 4, 8);
  IXMagicWandMask(dot.get(), 0, 1, 255, &mask, 0, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mask.GetPixel(x, y), x <= 1 && y <= 2 ? 255 : 0) << x << "," << y;
  IXMagicWandMask(dot.get(), 4, 0, 255, &mask, 0, true);  // seed outside: nothing
}

TEST_F(WhiteBalance, CastColorAndAlphaFollowFourConnectivity) {
  // Two white squares touching at a corner: only the seed's square changes.
  auto pattern = [](int x, int y) { return ((x < 2) == (y < 2)) ? IXMakeRGB(255, 255, 255) : IXMakeRGB(0, 0, 0); };
  auto b = MakeRGB(4, 4, pattern);
  Apply(b.get(), [](TImageProc& p) { p.CastColor(0, 0, IXMakeRGB(255, 0, 0), 0); });
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_TRUE(IXSameRGB(b->GetPixels(x, y), x < 2 && y < 2 ? IXMakeRGB(255, 0, 0) : pattern(x, y))) << x << "," << y;

  auto a = MakeRGB(4, 4, pattern);
  ASSERT_FALSE(a->HasAlphaChannel());
  Apply(a.get(), [](TImageProc& p) { p.CastAlpha(3, 3, 40, 0); });
  ASSERT_TRUE(a->HasAlphaChannel());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a->GetAlpha(x, y), x >= 2 && y >= 2 ? 40 : 255) << x << "," << y;
  EXPECT_FALSE(a->AlphaChannel()->Full());
  auto kept = Copy(a.get());
  Apply(a.get(), [](TImageProc& p) { p.CastColor(-1, 0, IXMakeRGB(1, 2, 3), 255); });
  EXPECT_EQ(Bytes(a.get()), Bytes(kept.get()));
}

TEST_F(WhiteBalance, Colorize) {
  auto b = MakeRGB(2, 1, [](int x, int) { return x ? IXMakeRGB(255, 255, 255) : IXMakeRGB(0, 0, 0); });
  Apply(b.get(), [](TImageProc& p) { p.Colorize(0, 99, 1.0); });
  EXPECT_TRUE(IXSameRGB(b->GetPixels(1, 0), IXMakeRGB(255, 0, 0)));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(0, 0), IXMakeRGB(0, 0, 0)));
  // A palette image recolours its palette, not its indexes.
  auto pal = MakeImage(2, 1, ix8p);
  pal->SetPalette(3, IXMakeRGB(255, 255, 255));
  pal->GetScanLine(0)[0] = 3;
  Apply(pal.get(), [](TImageProc& p) { p.Colorize(120, 99, 1.0); });
  EXPECT_EQ(pal->GetScanLine(0)[0], 3);
  EXPECT_TRUE(IXSameRGB(pal->GetPalette(3), IXMakeRGB(0, 255, 0)));
}

TEST_F(WhiteBalance, TinyAndConstantImagesThroughEveryOperation) {
  const std::function<void(TImageProc&)> ops[] = {
      [](TImageProc& p) { p.WhiteBalance_coef(1.5, 0.5, 2); }, [](TImageProc& p) { p.WhiteBalance_GrayWorld(); },
      [](TImageProc& p) { p.WhiteBalance_WhiteAt(0, 0); },     [](TImageProc& p) { p.WhiteBalance_AutoWhite(); },
      [](TImageProc& p) { p.AdjustGainOffset(); },             [](TImageProc& p) { p.CastColor(0, 0, TRGB{1, 2, 3}, 5); },
      [](TImageProc& p) { p.CastAlpha(0, 0, 9, 5); },          [](TImageProc& p) { p.Colorize(10, 50, 1e300); },
  };
  for (TRGB c : {IXMakeRGB(0, 0, 0), IXMakeRGB(255, 255, 255), IXMakeRGB(0, 128, 0)})
    for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}})
      for (const auto& op : ops) {
        auto b = MakeRGB(w, h, [&](int, int) { return c; });
        Apply(b.get(), op);
        EXPECT_EQ(b->Width(), w);
      }
  // Black stays black under gray world and gain/offset: no channel has a range or a mean.
  auto black = MakeRGB(3, 3, [](int, int) { return IXMakeRGB(0, 0, 0); });
  Apply(black.get(), [](TImageProc& p) {
    p.WhiteBalance_GrayWorld();
    p.AdjustGainOffset();
  });
  EXPECT_TRUE(Uniform(black.get(), IXMakeRGB(0, 0, 0)));
}
