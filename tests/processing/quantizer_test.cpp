// The quantiser's strategies, palettes and lookups.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/container/ixquantizer.h"
#include "imaging/container/neurquant.h"
#include "proc_fixture.h"

namespace {
const TRGB kSentinel{1, 2, 3};

std::array<TRGB, 1024> Map() {
  std::array<TRGB, 1024> m;
  m.fill(kSentinel);
  return m;
}

// A smooth colour plane with many distinct colours.
std::unique_ptr<TIXBitmap> Field(int w, int h) {
  return MakeRGB(w, h, [&](int x, int y) {
    const int r = x * 255 / (w - 1), g = y * 255 / (h - 1);
    return IXMakeRGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t((r + g) / 2));
  });
}

// Mean of |r - r'| + |g - g'| + |b - b'| between each pixel and its palette colour.
double MeanError(TIXBitmap* b, TIXQuantizer& q, const TRGB* map) {
  double sum = 0;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const TRGB c = b->GetPixels(x, y), m = map[q.GetRGBIndex(c)];
      sum += std::abs(c.r - m.r) + std::abs(c.g - m.g) + std::abs(c.b - m.b);
    }
  return sum / (double(b->Width()) * b->Height());
}
}  // namespace

using Quantizer = ProcTest;

TEST_F(Quantizer, FewColoursAreKeptExactlyInOrderOfFirstAppearance) {
  const TRGB a = IXMakeRGB(10, 200, 30), b = IXMakeRGB(250, 0, 0), c = IXMakeRGB(0, 0, 255);
  auto img = MakeRGB(5, 3, [&](int x, int y) { return (x + y) % 3 == 0 ? a : (x + y) % 3 == 1 ? b : c; });
  auto map = Map();
  TIXQuantizer q(img.get(), map.data(), 256);
  EXPECT_EQ(q.Method(), -1);
  EXPECT_TRUE(IXSameRGB(map[0], a));
  EXPECT_TRUE(IXSameRGB(map[1], b));
  EXPECT_TRUE(IXSameRGB(map[2], c));
  EXPECT_TRUE(IXSameRGB(map[3], kSentinel)) << "entries past the list keep their values";
  EXPECT_EQ(q.GetRGBIndex(a), 0);
  EXPECT_EQ(q.GetRGBIndex(b), 1);
  EXPECT_EQ(q.GetRGBIndex(c), 2);
  // A colour outside the list gets its nearest entry, never -1.
  EXPECT_EQ(q.GetRGBIndex(IXMakeRGB(240, 10, 5)), 1);
  EXPECT_EQ(q.GetRGBIndex(IXMakeRGB(240, 10, 5)), 1) << "the memoised answer is the same";
}

TEST_F(Quantizer, GrayImagesKeepTheirLevelsOrGetARampFromBlackToWhite) {
  // 64 levels into 16 entries: a ramp whose steps are 17, ending at white.
  auto img = MakeGrayRGB(16, 4, [](int x, int y) { return x * 16 + y; });
  auto map = Map();
  TIXQuantizer q(img.get(), map.data(), 16);
  EXPECT_TRUE(q.GrayScale());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map[std::size_t(i)].g, 17 * i) << i;
  EXPECT_TRUE(IXSameRGB(map[16], kSentinel));
  EXPECT_EQ(q.GetRGBIndex(IXMakeRGB(200, 200, 200)), 12);
  EXPECT_EQ(q.GetRGBIndex(IXMakeRGB(17, 17, 17)), 1) << "a 4-bit level keeps its place";

  // All 256 levels into 255 entries: every level but one keeps its value.
  auto all = MakeGrayRGB(16, 16, [](int x, int y) { return y * 16 + x; });
  TIXQuantizer q255(all.get(), map.data(), 255);
  int moved = 0;
  for (int v = 0; v < 256; ++v) {
    const TRGB c = map[std::size_t(q255.GetRGBIndex(IXMakeRGB(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v))))];
    moved += std::abs(c.g - v);
  }
  EXPECT_EQ(moved, 1);

  // Levels that fit are kept as they are, darkest first, in 8-bit gray too.
  struct Case {
    TIXPixelFormat format;
    int ncol;
  } cases[] = {{ix8g, 3}, {ix24RGB, 3}, {ix24RGB, 255}, {ix8g, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.ncol));
    const auto level = [](int x, int) { return 200 - x * 100 + (x == 1 ? 34 : 0); };  // 200, 134, 0
    auto g = c.format == ix8g ? MakeGray8(3, 3, level) : MakeGrayRGB(3, 3, level);
    auto m = Map();
    TIXQuantizer gq(g.get(), m.data(), c.ncol);
    EXPECT_EQ(m[0].r, 0);
    EXPECT_EQ(m[1].r, 134);
    EXPECT_EQ(m[2].r, 200);
    EXPECT_TRUE(IXSameRGB(m[3], kSentinel));
    EXPECT_EQ(gq.GetRGBIndex(IXMakeRGB(134, 134, 134)), 1);
  }
}

TEST_F(Quantizer, PixelsThatAreNotOpaqueTakeNoPartInTheExactColours) {
  // 255 colours and, behind transparent pixels, a 256th: 255 entries hold the
  // visible ones exactly. The same for gray levels.
  for (const bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "gray" : "colour");
    auto img = gray ? MakeGrayRGB(16, 16, [](int x, int y) { return y * 16 + x; })
                      : MakeRGB(16, 16, [](int x, int y) {
                          const int i = y * 16 + x;
                          return IXMakeRGB(std::uint8_t(i), std::uint8_t(i * 7), std::uint8_t(255 - i));
                        });
    std::vector<std::uint8_t> alpha(16 * 16, 255);
    alpha[0] = 0;  // the first pixel, whose colour no other pixel has
    auto map = Map();
    TIXQuantizer q(img.get(), map.data(), 255, [&](int y) { return alpha.data() + 16 * y; });
    EXPECT_EQ(q.Method(), -1) << "no quantising";
    for (int i = 1; i < 256; ++i) {
      const TRGB want = img->GetPixels(i % 16, i / 16);
      EXPECT_TRUE(IXSameRGB(map[std::size_t(q.GetRGBIndex(want))], want)) << i;
    }
  }
}

TEST_F(Quantizer, PaletteSourcesKeepTheirEntriesAndAbsentColoursGetTheNearest) {
  auto img = MakeImage(4, 1, ix8p);
  for (int i = 0; i < 256; ++i) img->SetPalette(i, IXMakeRGB(std::uint8_t(i), 0, std::uint8_t(255 - i)));
  auto map = Map();
  TIXQuantizer q(img.get(), map.data(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(IXSameRGB(map[std::size_t(i)], img->GetPalette(i)));
  EXPECT_TRUE(IXSameRGB(map[8], kSentinel));
  EXPECT_EQ(q.GetRGBIndex(IXMakeRGB(3, 0, 252)), 3);
  EXPECT_EQ(q.GetRGBIndex(IXMakeRGB(100, 0, 155)), 7) << "nearest of the 8 entries, not the palette length";
  // A gray palette is looked up by colour in the same entries.
  for (int i = 0; i < 256; ++i) img->SetPalette(i, IXMakeRGB(std::uint8_t(255 - i), std::uint8_t(255 - i), std::uint8_t(255 - i)));
  TIXQuantizer g(img.get(), map.data(), 4);
  EXPECT_EQ(g.GetRGBIndex(IXMakeRGB(253, 253, 253)), 2);
}

TEST_F(Quantizer, StrategyFollowsTheColourCountAndTheSettings) {
  // 64 distinct colours on a 4 x 4 x 4 grid.
  auto grid = MakeRGB(8, 8, [](int x, int y) {
    const int i = y * 8 + x;
    return IXMakeRGB(std::uint8_t((i & 3) * 80), std::uint8_t(((i >> 2) & 3) * 80), std::uint8_t((i >> 4) * 80));
  });
  struct Case {
    int algorithm, ncol, method;
  } cases[] = {{-1, 16, 1}, {-1, 127, -1}, {-1, 32, 1}, {0, 16, 0}, {1, 16, 1}, {7, 16, 0}};
  for (const Case& c : cases) {
    IXGetGlobalSettings()->SetColorReductionAlgorithm(c.algorithm);
    auto map = Map();
    TIXQuantizer q(grid.get(), map.data(), c.ncol);
    EXPECT_EQ(q.Method(), c.method) << c.algorithm << " " << c.ncol;
  }
  IXGetGlobalSettings()->SetColorReductionAlgorithm(-1);
  auto field = Field(64, 64);
  auto map = Map();
  TIXQuantizer big(field.get(), map.data(), 128);
  EXPECT_EQ(big.Method(), 0);
}

TEST_F(Quantizer, BoxSplitFindsClustersAndKeepsOneCellWhole) {
  // Two clusters: dark blue-ish and light orange-ish, a few shades each.
  auto img = MakeRGB(20, 10, [](int x, int y) {
    const int s = (x + y) % 5;
    return x < 10 ? IXMakeRGB(std::uint8_t(16 + s), 16, std::uint8_t(200 + s)) : IXMakeRGB(240, std::uint8_t(160 + s), 16);
  });
  auto map = Map();
  TIXQuantizer q(img.get(), map.data(), 2);
  ASSERT_EQ(q.Method(), 1);
  const TRGB left = map[q.GetRGBIndex(img->GetPixels(0, 0))], right = map[q.GetRGBIndex(img->GetPixels(19, 0))];
  EXPECT_NE(q.GetRGBIndex(img->GetPixels(0, 0)), q.GetRGBIndex(img->GetPixels(19, 0)));
  // Each box takes the mean of its pixels (shades 0..4 average 2).
  EXPECT_TRUE(IXSameRGB(left, IXMakeRGB(18, 16, 202)));
  EXPECT_TRUE(IXSameRGB(right, IXMakeRGB(240, 162, 16)));
  // Three colours of one 5-bit cell: the box has no spread and is never cut.
  auto cell = MakeRGB(3, 1, [](int x, int) { return IXMakeRGB(std::uint8_t(x), std::uint8_t(2 * x), 0); });
  auto m2 = Map();
  TIXQuantizer one(cell.get(), m2.data(), 2);
  EXPECT_TRUE(IXSameRGB(m2[0], IXMakeRGB(1, 2, 0)));
  EXPECT_TRUE(IXSameRGB(m2[1], kSentinel)) << "fewer colours than asked for";
  // White stays white (a 5-bit level times 8 could reach only 248).
  auto page = MakeRGB(20, 20, [](int x, int y) {
    return x < 15 ? IXMakeRGB(255, 255, 255) : IXMakeRGB(std::uint8_t(x * 3), std::uint8_t(y * 9), 40);
  });
  auto m3 = Map();
  TIXQuantizer q3(page.get(), m3.data(), 4);
  EXPECT_TRUE(IXSameRGB(m3[q3.GetRGBIndex(IXMakeRGB(255, 255, 255))], IXMakeRGB(255, 255, 255)));
}

TEST_F(Quantizer, NeuQuantSamplingFactors) {
  struct Case {
    std::int64_t pixels;
    int quality, factor;
  } cases[] = {{1500, -1, 1}, {640 * 480, -1, 29}, {1000000, -1, 30}, {2000, -1, 2}, {640 * 480, 100, 1},
               {640 * 480, 0, 30}, {640 * 480, 50, 15}};
  for (const Case& c : cases) EXPECT_EQ(TNeuQuant::SamplingFactor(c.pixels, c.quality), c.factor) << c.pixels << " " << c.quality;
}

TEST_F(Quantizer, QuantisedColoursStayCloseToTheImage) {
  auto field = Field(160, 120);
  struct Case {
    int algorithm, ncol;
    // Mean absolute error summed over the channels. ImageMagick's 256 colours
    // give 11.9: the refined palettes stay below that.
    double limit;
  } cases[] = {{-1, 256, 11.9}, {-1, 1024, 8}, {-1, 64, 24}, {1, 256, 11.9}, {0, 16, 44}};
  for (const Case& c : cases) {
    IXGetGlobalSettings()->SetColorReductionAlgorithm(c.algorithm);
    auto map = Map();
    TIXQuantizer q(field.get(), map.data(), c.ncol);
    EXPECT_LT(MeanError(field.get(), q, map.data()), c.limit) << c.algorithm << " " << c.ncol;
    for (int i = 0; i < c.ncol; ++i) ASSERT_LT(q.GetRGBIndex(map[std::size_t(i)]), c.ncol);
  }
}

TEST_F(Quantizer, TinyAndEmptyImages) {
  auto two = MakeRGB(1, 2, [](int, int y) { return y ? IXMakeRGB(255, 0, 0) : IXMakeRGB(0, 255, 0); });
  IXGetGlobalSettings()->SetColorReductionAlgorithm(0);
  auto map = Map();
  TIXQuantizer n(two.get(), map.data(), 1);  // a network of one neuron
  EXPECT_EQ(n.Method(), 0);
  EXPECT_EQ(n.GetRGBIndex(IXMakeRGB(255, 0, 0)), 0);
  TIXBitmap empty;
  TIXQuantizer e(&empty, map.data(), 16);
  EXPECT_EQ(e.GetRGBIndex(IXMakeRGB(9, 9, 9)), 0);
}
