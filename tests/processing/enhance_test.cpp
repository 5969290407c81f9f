// Automatic enhancements: known answers on tiny images, what each keeps, and
// degenerate arguments and sizes.
#include <cmath>
#include <cstdint>

#include "imaging/container/ixstreams.h"
#include "imaging/processing/imageproc.h"
#include "proc_fixture.h"
#include "proc_ops.h"

namespace {
std::unique_ptr<TIXBitmap> Photo(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) {
    return IXMakeRGB(std::uint8_t(40 + (x * 3 + y) % 60), std::uint8_t(30 + (x * y) % 50), std::uint8_t(20 + (y * 5) % 40));
  });
}

double MeanLevel(TIXBitmap* b) {
  double s = 0;
  for (std::uint8_t v : Bytes(b)) s += v;
  return s / double(Bytes(b).size());
}
}  // namespace

using Enhance = ProcTest;

TEST_F(Enhance, ColourEqualisationOnASmallCopy) {
  // Narrower than the subsampled size: step 1. Two grays become black and white.
  auto two = MakeGrayRGB(2, 1, [](int x, int) { return x ? 150 : 100; });
  Apply(two.get(), [](TImageProc& p) { p.AutoImageEnhance1(64, 45, 100, 1); });
  EXPECT_EQ(ByteRow(two.get(), 0, 3, 1), (std::vector<int>{0, 255}));
  // A dull picture is stretched over most of the range.
  auto dull = Photo(60, 40);
  Apply(dull.get(), [](TImageProc& p) { p.AutoImageEnhance1(20, 60, 50, 2); });
  const auto v = Bytes(dull.get());
  EXPECT_LT(*std::min_element(v.begin(), v.end()), 30);
  EXPECT_GT(*std::max_element(v.begin(), v.end()), 220);
  // No subsampled width: nothing; lower than the step: one small row.
  auto kept = Photo(50, 3);
  auto before = Copy(kept.get());
  Apply(kept.get(), [](TImageProc& p) { p.AutoImageEnhance1(0, 45, 50, 1); });
  EXPECT_EQ(Bytes(kept.get()), Bytes(before.get()));
  Apply(kept.get(), [](TImageProc& p) { p.AutoImageEnhance1(5, 45, 50, 1); });
  EXPECT_NE(Bytes(kept.get()), Bytes(before.get()));
}

TEST_F(Enhance, RetinexScalesAndLuminance) {
  // With one or two scales the curve plays no part.
  auto base = Photo(30, 20);
  for (int count : {1, 2}) {
    std::vector<std::vector<std::uint8_t>> results;
    for (int curve : {0, 1, 2}) {
      auto b = Copy(base.get());
      Apply(b.get(), [&](TImageProc& p) { p.AutoImageEnhance2(count, curve, 1.5, 40, false); });
      results.push_back(Bytes(b.get()));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_NE(results[0], Bytes(base.get()));
  }
  // Luminance only: the chroma stays up to the conversion's rounding.
  auto lum = Copy(base.get());
  Apply(lum.get(), [](TImageProc& p) { p.AutoImageEnhance2(3, 2, 2, 30, true); });
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      int Y0, Cb0, Cr0, Y1, Cb1, Cr1;
      IXRGBToYCbCr(base->GetPixels(x, y), Y0, Cb0, Cr0);
      IXRGBToYCbCr(lum->GetPixels(x, y), Y1, Cb1, Cr1);
      const TRGB c = lum->GetPixels(x, y);
      if (std::min({c.r, c.g, c.b}) == 0 || std::max({c.r, c.g, c.b}) == 255) continue;  // clipped: the chroma moves
      EXPECT_NEAR(Cb1, Cb0, 3) << x << "," << y;
      EXPECT_NEAR(Cr1, Cr0, 3) << x << "," << y;
    }
  // Variance 0: a range of 1 from the mean up, so every sample below the mean is 0.
  auto hard = Copy(base.get());
  Apply(hard.get(), [](TImageProc& p) { p.AutoImageEnhance2(2, 0, 0, 20, false); });
  const auto h = Bytes(hard.get());
  const auto zeros = std::count(h.begin(), h.end(), 0);
  EXPECT_GT(zeros, std::ptrdiff_t(h.size() / 4));
  EXPECT_LT(zeros, std::ptrdiff_t(h.size()));
  // Arguments without a scale list: nothing.
  for (auto [count, curve, high] : {std::tuple{0, 0, 20}, std::tuple{3, 5, 20}, std::tuple{4, 0, 2}}) {
    auto b = Copy(base.get());
    Apply(b.get(), [&](TImageProc& p) { p.AutoImageEnhance2(count, curve, 1, high, false); });
    EXPECT_EQ(Bytes(b.get()), Bytes(base.get()));
  }
}

TEST_F(Enhance, LocalAdaptationKeepsTheSize) {
  auto dark = MakeRGB(40, 30, [](int x, int y) {
    return IXMakeRGB(std::uint8_t(10 + x), std::uint8_t(5 + y), std::uint8_t((x + y) % 20));
  });
  const double before = MeanLevel(dark.get());
  Apply(dark.get(), [](TImageProc& p) { p.AutoImageEnhance3(1.0, 100); });
  EXPECT_EQ(dark->Width(), 40);
  EXPECT_EQ(dark->Height(), 30);
  EXPECT_GT(MeanLevel(dark.get()), before + 20) << "dark areas are lifted";
  // Gamma 0: nothing, no margins left.
  auto kept = Photo(12, 9);
  auto copy = Copy(kept.get());
  Apply(kept.get(), [](TImageProc& p) { p.AutoImageEnhance3(0, 120); });
  EXPECT_EQ(kept->Width(), 12);
  EXPECT_EQ(Bytes(kept.get()), Bytes(copy.get()));
  // More saturation after the tone mapping spreads the channels.
  auto plain = Photo(12, 9), vivid = Photo(12, 9);
  Apply(plain.get(), [](TImageProc& p) { p.AutoImageEnhance3(1.5, 100); });
  Apply(vivid.get(), [](TImageProc& p) { p.AutoImageEnhance3(1.5, 180); });
  auto spread = [](TIXBitmap* b) {
    double s = 0;
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) {
        const TRGB c = b->GetPixels(x, y);
        s += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
      }
    return s;
  };
  EXPECT_GT(spread(vivid.get()), spread(plain.get()));
}

TEST_F(Enhance, TinyAndConstantImages) {
  const std::function<void(TImageProc&)> ops[] = {
      [](TImageProc& p) { p.AutoImageEnhance1(10, 45, 50, 1); },
      [](TImageProc& p) { p.AutoImageEnhance2(3, 0, 1.5, 30, false); },
      [](TImageProc& p) { p.AutoImageEnhance2(2, 0, 1.5, 30, true); },
      [](TImageProc& p) { p.AutoImageEnhance3(2.2, 130); },
  };
  for (TRGB c : {IXMakeRGB(0, 0, 0), IXMakeRGB(255, 255, 255), IXMakeRGB(90, 20, 200)})
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 5}, std::pair{7, 2}})
      for (const auto& op : ops) {
        auto b = MakeRGB(w, h, [&](int, int) { return c; });
        Apply(b.get(), op);
        EXPECT_EQ(b->Width(), w);
        EXPECT_EQ(b->Height(), h);
      }
}
