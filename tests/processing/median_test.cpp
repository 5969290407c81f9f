// The median filter's three modes on small images with known answers.
#include <algorithm>
#include <cstdint>
#include <random>

#include "imaging/processing/imageproc.h"
#include "proc_fixture.h"
#include "proc_ops.h"

using Median = ProcTest;

TEST_F(Median, UniformAndDegenerateWindowsKeepTheImage) {
  const std::function<void(TImageProc&)> ops[] = {
      [](TImageProc& p) { p.MedianFilter(3, 3, 50, 0, 0, 0, mfMedianFilter); },
      [](TImageProc& p) { p.MedianFilter(5, 3, 50, 0, 0, 50, mfMedianFilter); },
  };
  for (const auto& op : ops) {
    auto b = MakeRGB(9, 7, [](int, int) { return IXMakeRGB(70, 140, 210); });
    Apply(b.get(), op);
    EXPECT_TRUE(Uniform(b.get(), IXMakeRGB(70, 140, 210)));
  }
  // A 1-pixel window, even windows, or a sharpening multiplier of 109 (NN = N): nothing.
  std::mt19937 rng(5);
  auto noisy = MakeRGB(9, 7, [&](int, int) { return IXMakeRGB(std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())); });
  auto before = Copy(noisy.get());
  for (auto [wx, wy, mult, mode] : {std::tuple{1, 1, 0, mfMedianFilter}, std::tuple{4, 3, 0, mfMedianFilter},
                                    std::tuple{3, 3, 109, mfSharpen}}) {
    Apply(noisy.get(), [&](TImageProc& p) { p.MedianFilter(wx, wy, 50, 0, mult, 0, mode); });
    EXPECT_EQ(Bytes(noisy.get()), Bytes(before.get())) << wx << "x" << wy << " " << mult;
  }
}

TEST_F(Median, NoiseGoesToTheNearestToMean) {
  // A white speck on gray takes the gray of its neighbours; the border stays.
  auto b = MakeGrayRGB(7, 7, [](int x, int y) { return x == 3 && y == 3 ? 255 : 80 + x; });
  Apply(b.get(), [](TImageProc& p) { p.MedianFilter(3, 3, 50, 0, 0, 0, mfMedianFilter); });
  EXPECT_LE(b->GetPixels(3, 3).g, 84);
  EXPECT_EQ(b->GetPixels(0, 0).g, 80);
  // Sharpening pushes a pixel away from the one nearest the mean: (200 NN - 100 N) k.
  auto s = MakeGrayRGB(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 200 : 100; });
  Apply(s.get(), [](TImageProc& p) { p.MedianFilter(3, 3, 50, 0, 50, 0, mfSharpen); });
  EXPECT_EQ(s->GetPixels(2, 2).g, 247);
  EXPECT_EQ(s->GetPixels(1, 2).g, 100);
}

TEST_F(Median, EdgeExtractUsesTheSlidingMedian) {
  // Black where the centre lies enough above the window's median key; the
  // sliding histogram must find the same median a sort does.
  const int w = 23, h = 17, wx = 5, wy = 3, n = wx * wy;
  std::mt19937 rng(11);
  auto b = MakeGrayRGB(w, h, [&](int, int) { return int(rng() % 256); });
  auto src = Copy(b.get());
  Apply(b.get(), [](TImageProc& p) { p.MedianFilter(5, 3, 50, 100, 0, 50, mfEdgeExtract); });
  const double k = 100 * 0.5 / (n - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int want = 255;
      if (x >= 2 && x < w - 2 && y >= 1 && y < h - 1) {
        std::vector<int> keys;
        for (int yy = y - 1; yy <= y + 1; ++yy)
          for (int xx = x - 2; xx <= x + 2; ++xx) keys.push_back(src->GetPixels(xx, yy).g);
        std::sort(keys.begin(), keys.end());
        const double v = std::clamp((src->GetPixels(x, y).g - keys[std::size_t(n / 2)]) * n * k, 0.0, 255.0);
        want = 255 - int(v) < 128 ? 0 : 255;
      }
      ASSERT_EQ(b->GetPixels(x, y).g, want) << x << "," << y;
    }
}

TEST_F(Median, WallisFilter) {
  // Without edge weight a flat image keeps its lightness.
  auto flat = MakeRGB(30, 20, [](int, int) { return IXMakeRGB(120, 60, 30); });
  Apply(flat.get(), [](TImageProc& p) { p.WallisFilter(10, 10, 50, 50, 2, 0, 100, false); });
  EXPECT_TRUE(Uniform(flat.get(), IXMakeRGB(120, 60, 30)));
  // Thresholding gives black and white: dark text on a light, uneven page.
  auto page = MakeGrayRGB(40, 30, [](int x, int y) { return (x % 10 < 2 && y > 5 && y < 25) ? 40 : 150 + x; });
  Apply(page.get(), [](TImageProc& p) { p.WallisFilter(40, 40, 50, 60, 3, 20, 100, true); });
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const int v = page->GetPixels(x, y).g;
      ASSERT_TRUE(v == 0 || v == 255);
    }
  EXPECT_EQ(page->GetPixels(10, 15).g, 0);
  EXPECT_EQ(page->GetPixels(15, 15).g, 255);
  // Tiny images do not fail.
  auto dot = MakeRGB(1, 1, [](int, int) { return IXMakeRGB(1, 2, 3); });
  Apply(dot.get(), [](TImageProc& p) { p.WallisFilter(50, 50, 50, 50, 1, 50, 50, false); });
}
