// The measuring operations: histograms, colour counts, averages, channels, skew
// and orientation, density profiles, comparisons and the dominant colour.
#include <cmath>
#include <cstring>

#include "imaging/processing/imageproc.h"
#include "proc_fixture.h"
#include "proc_ops.h"
#include "proc_peer.h"

namespace {
std::unique_ptr<TIXBitmap> Picture(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) {
    return IXMakeRGB(std::uint8_t(x * 9 + y), std::uint8_t((x * y * 5) % 256), std::uint8_t(255 - y * 11 - x));
  });
}

/// A page of text lines: rows of black "words" of varying width on white.
std::unique_ptr<TIXBitmap> TextPage(int w, int h) {
  auto b = MakeGrayRGB(w, h, [](int, int) { return 255; });
  std::uint32_t seed = 12345;
  auto next = [&](int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + int((seed >> 16) % std::uint32_t(hi - lo + 1));
  };
  for (int top = 80; top + 11 < h - 80; top += 30)
    for (int x = 70; x < w - 70;) {
      const int len = next(15, 70);
      for (int y = top; y < top + 11; ++y)
        for (int i = x; i < std::min(x + len, w - 70); ++i) b->SetPixels_ix24RGB(i, y, IXMakeRGB(0, 0, 0));
      x += len + next(8, 14);
    }
  return b;
}

/// ImageMagick turns a gray ix24RGB page clockwise by each angle over white,
/// keeping its size (one call, the pages one after another).
std::vector<std::unique_ptr<TIXBitmap>> TurnedByMagick(TIXBitmap* page, const std::vector<double>& Angles) {
  const int w = page->Width(), h = page->Height();
  TIXBitmap gray;
  gray.Allocate(w, h, ix8g);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gray.SetPixels_ix8(x, y, page->GetPixels(x, y).g);
  std::vector<std::string> args = {"-background", "white", "-gravity", "center"};
  for (double a : Angles)
    args.insert(args.end(), {"(", "-clone", "0", "-rotate", std::to_string(a), "-extent",
                             std::to_string(w) + "x" + std::to_string(h), ")"});
  args.insert(args.end(), {"-delete", "0"});
  const std::string raw = proctest::MagickRaw(&gray, "gray", args);
  std::vector<std::unique_ptr<TIXBitmap>> pages;
  const std::size_t n = std::size_t(w) * std::size_t(h);
  if (raw.size() != n * Angles.size()) return pages;
  for (std::size_t i = 0; i < Angles.size(); ++i)
    pages.push_back(MakeGrayRGB(w, h, [&](int x, int y) {
      return std::uint8_t(raw[i * n + std::size_t(y) * std::size_t(w) + std::size_t(x)]);
    }));
  return pages;
}
}  // namespace

using Analysis = ProcTest;

TEST_F(Analysis, HistogramCountsEveryOrTheSelectedPixel) {
  auto white = MakeGrayRGB(7, 5, [](int, int) { return 255; });
  auto proc = TImageProc::CreateFromBitmap(white.get());
  TIXHistogram h;
  proc->GetHistogram(&h);
  EXPECT_EQ(h[255].r, 35u);
  EXPECT_EQ(h[255].g, 35u);
  EXPECT_EQ(h[255].b, 35u);
  EXPECT_EQ(h[255].Gray, 35u);
  EXPECT_EQ(h[0].r, 0u);
  // Through a view's selection only the selected pixels count.
  auto pic = Picture(10, 8);
  TSelectionView view(pic.get());
  view.Mask.SetRectangle(2, 1, 4, 3, 255);
  auto vp = std::make_unique<TImageProc>();
  vp->SetAttachedImageView(&view);
  vp->GetHistogram(&h);
  std::uint32_t total = 0;
  for (const auto& item : h) total += item.Gray;
  EXPECT_EQ(total, 9u);
  // The average colour of the selection, truncated: (2..4, 1..3) of the picture.
  double r = 0;
  for (int y = 1; y <= 3; ++y)
    for (int x = 2; x <= 4; ++x) r += pic->GetPixels(x, y).r;
  EXPECT_EQ(vp->CalcAverageRGB().r, int(r / 9));
  // Gray weights summing above 100 still count within the levels.
  IXGetGlobalSettings()->SetRedToGrayCoef(90);
  proc->GetHistogram(&h);
  EXPECT_EQ(h[255].Gray, 35u);
}

TEST_F(Analysis, ColourCountsAndAverages) {
  auto two = MakeRGB(2, 1, [](int x, int) { return x ? IXMakeRGB(11, 21, 31) : IXMakeRGB(10, 20, 30); });
  auto proc = TImageProc::CreateFromBitmap(two.get());
  const TRGB avg = proc->CalcAverageRGB();
  EXPECT_EQ(avg.r, 10);
  EXPECT_EQ(avg.g, 20);
  EXPECT_EQ(avg.b, 30);
  EXPECT_EQ(proc->CalcImageNumColors(), 2);
  for (TIXPixelFormat pf : {ix8g, ix8p, ix48RGB}) {
    auto b = MakeImage(3, 3, pf);
    b->Fill(0);
    EXPECT_EQ(TImageProc::CreateFromBitmap(b.get())->CalcImageNumColors(), 0) << int(pf);
  }
  auto bw = MakeImage(5, 5, ix1g);
  bw->Fill(0);
  EXPECT_EQ(TImageProc::CreateFromBitmap(bw.get())->CalcImageNumColors(), 2);
  // Standard deviation: 0 for a plain image and for a channel that is 0 everywhere.
  auto plain = MakeRGB(4, 4, [](int, int) { return IXMakeRGB(0, 80, 200); });
  EXPECT_EQ(TImageProc::CreateFromBitmap(plain.get())->CalcStdDev(), 0);
  auto black = MakeRGB(4, 4, [](int, int) { return IXMakeRGB(0, 0, 0); });
  EXPECT_EQ(TImageProc::CreateFromBitmap(black.get())->CalcStdDev(), 0);
}

TEST_F(Analysis, ColourCountMatchesImageMagick) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  auto pic = Picture(61, 47);
  proctest::TTempFile raw(".rgb");
  {
    std::ofstream f(raw.Path(), std::ios::binary);
    f << proctest::RawPixels(pic.get(), "rgb");
  }
  const std::string k = tvtest::run_capture({tvtest::kIdentify, "-size", "61x47", "-depth", "8", "-format", "%k",
                                             "rgb:" + raw.Path()});
  EXPECT_EQ(std::to_string(TImageProc::CreateFromBitmap(pic.get())->CalcImageNumColors()), k);
}

TEST_F(Analysis, ChannelImages) {
  auto pic = MakeRGB(3, 2, [](int x, int) { return IXMakeRGB(std::uint8_t(200 + x), 100, 50); });
  auto proc = TImageProc::CreateFromBitmap(pic.get());
  auto red = proc->GetRGBChannel(5);  // above 2: red
  ASSERT_TRUE(red);
  EXPECT_TRUE(IXSameRGB(red->GetPixels(1, 1), IXMakeRGB(201, 201, 201)));
  auto hue = proc->GetHSVChannel(7);  // unknown: hue
  int h, s, v;
  IXRGBToHSV(pic->GetPixels(0, 0), h, s, v);
  EXPECT_EQ(hue->GetPixels(0, 0).r, int(h / 359.0 * 255));
  TIXBitmap R, G, B, H, S, V;
  proc->GetRGBChannelAll(&R, &G, &B);
  proc->GetHSVChannelAll(&H, &S, &V);
  EXPECT_EQ(G.GetPixels(2, 0).b, 100);
  EXPECT_EQ(B.GetPixels(2, 0).g, 50);
  EXPECT_EQ(V.GetPixels(2, 0).r, int(std::trunc(v / 99.0 * 255)));
  EXPECT_EQ(S.Width(), 3);
}

TEST_F(Analysis, SkewDetectionFindsTheAngleOfTextLines) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  auto page = TextPage(640, 800);
  const std::vector<double> angles = {-7.0, -2.7, 0.0, 4.3, 7.0, 3.0};
  auto turned = TurnedByMagick(page.get(), angles);
  ASSERT_EQ(turned.size(), angles.size());
  for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
    // ImageMagick's positive angle turns clockwise: the lines fall to the right.
    const double found = TImageProc::CreateFromBitmap(turned[i].get())->SkewDetection(500, 50, 0.1, true);
    EXPECT_NEAR(found, angles[i], 0.2) << angles[i];
  }
  // The fine search refines a rough angle on the same kind of page.
  EXPECT_NEAR(TImageProc::CreateFromBitmap(turned.back().get())->SkewDetectionFine(2.5, 0.1, 2, false), 3, 0.2);
}

TEST_F(Analysis, SkewDetectionLimits) {
  auto page = TextPage(400, 300);
  auto proc = TImageProc::CreateFromBitmap(page.get());
  EXPECT_EQ(proc->SkewDetection(200, 50, 0.05, true), 0);   // precision below 0.1
  EXPECT_EQ(proc->SkewDetection(200, 181, 0.1, true), 0);   // range above 180
  EXPECT_EQ(page->PixelFormat(), ix24RGB);
  // Precision 0.45 works with 0.4, two steps per degree: the result is a half degree.
  const double half = proc->SkewDetection(200, 50, 0.45, true);
  EXPECT_EQ(half * 2, std::trunc(half * 2));
  EXPECT_NEAR(half, 0, 0.5);
  // A blank page has no votes, and no skew.
  auto blank = MakeGrayRGB(300, 200, [](int, int) { return 255; });
  EXPECT_EQ(TImageProc::CreateFromBitmap(blank.get())->SkewDetection(500, 50, 0.1, true), 0);
  auto bw = MakeImage(64, 40, ix1g);
  bw->Fill(1);
  EXPECT_EQ(TImageProc::CreateFromBitmap(bw.get())->SkewDetection(0, 50, 0.1, false), 0);
  // A 1-bit page of lines, voted as it is.
  // A 1-bit page of long lines (a short line looks alike over a few tenths of a
  // degree, and the first of equal counts wins), voted as it is.
  auto lines = MakeImage(1000, 120, ix1g);
  lines->Fill(1);
  for (int y = 20; y < 120; y += 20)
    for (int x = 10; x < 990; ++x) lines->SetPixels_ix1g(x, y, false);
  EXPECT_EQ(TImageProc::CreateFromBitmap(lines.get())->SkewDetection(0, 50, 0.1, false), 0);
}

TEST_F(Analysis, OrientationAndDensityProfiles) {
  // Vertical stripes change from column to column: 90; a plain image: 0.
  auto stripes = MakeGrayRGB(40, 40, [](int x, int) { return x % 4 < 2 ? 0 : 255; });
  EXPECT_EQ(TImageProc::CreateFromBitmap(stripes.get())->CalcOrientation(), 90);
  auto bands = MakeGrayRGB(40, 40, [](int, int y) { return y % 4 < 2 ? 0 : 255; });
  EXPECT_EQ(TImageProc::CreateFromBitmap(bands.get())->CalcOrientation(), 0);
  auto plain = MakeGrayRGB(10, 10, [](int, int) { return 7; });
  EXPECT_EQ(TImageProc::CreateFromBitmap(plain.get())->CalcOrientation(), 0);
  // Profiles: row sums and column sums of gray levels, scaled to the largest.
  auto b = MakeGrayRGB(4, 3, [](int x, int y) { return (x + 1) * (y + 1) * 10; });
  std::int32_t rows[3], cols[4];
  TImageProc::CreateFromBitmap(b.get())->CalcDensityHistogram(rows, cols, 100, 1000);
  EXPECT_EQ(rows[0], 33);  // 100 / 300 x 100
  EXPECT_EQ(rows[2], 100);
  EXPECT_EQ(cols[0], 250);  // 60 / 240 x 1000
  EXPECT_EQ(cols[3], 1000);
  // 1 bit: the set bits are counted.
  auto one = MakeImage(8, 2, ix1g);
  one->Fill(0);
  one->SetPixels_ix1g(3, 1, true);
  std::int32_t rows1[2], cols1[8];
  TImageProc::CreateFromBitmap(one.get())->CalcDensityHistogram(rows1, cols1, 10, 10);
  EXPECT_EQ(rows1[0], 0);
  EXPECT_EQ(rows1[1], 10);
  EXPECT_EQ(cols1[3], 10);
}

TEST_F(Analysis, Comparisons) {
  auto pic = Picture(20, 12);
  auto same = MakeImage(20, 12, ix24RGB);
  same->Assign(pic.get());
  auto proc = TImageProc::CreateFromBitmap(pic.get());
  double v[10];
  EXPECT_TRUE(proc->ComputeImageEquality(same.get(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
  for (double x : v) EXPECT_EQ(x, 0);
  auto darker = MakeImage(20, 12, ix24RGB);
  darker->Assign(pic.get());
  Apply(darker.get(), [](TImageProc& p) { p.IntensityRGBAll(-10, -10, -10); });
  EXPECT_FALSE(proc->ComputeImageEquality(darker.get(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
  EXPECT_GT(v[3], 0);  // mse_max
  auto other = MakeImage(5, 5, ix24RGB);
  v[0] = -1;
  EXPECT_FALSE(proc->ComputeImageEquality(other.get(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
  EXPECT_EQ(v[0], -1);  // outputs untouched

  EXPECT_EQ(proc->CompareWith(same.get()), 1);
  auto black = MakeGrayRGB(6, 4, [](int, int) { return 0; });
  auto white = MakeGrayRGB(6, 4, [](int, int) { return 255; });
  EXPECT_EQ(TImageProc::CreateFromBitmap(black.get())->CompareWith(white.get()), 0);
  // Different sizes: the common top-left area only; the difference image takes it.
  auto big = MakeGrayRGB(9, 9, [](int x, int y) { return x < 6 && y < 4 ? 255 : 0; });
  TIXBitmap diff(1, 1, ix8g);
  EXPECT_EQ(TImageProc::CreateFromBitmap(white.get())->CompareWith(big.get(), &diff), 1);
  EXPECT_EQ(diff.Width(), 6);
  EXPECT_EQ(diff.GetPixels_ix8(5, 3), 0);
  EXPECT_EQ(TImageProc::CreateFromBitmap(black.get())->CompareWith(big.get(), &diff), 0);
  EXPECT_EQ(diff.GetPixels_ix8(0, 0), 255);

  for (TIXCmpMode mode : {ixcmpHamming, ixcmpRMSE})
    for (bool gray : {false, true}) EXPECT_EQ(proc->CompareHistogramWith(same.get(), mode, gray), 1) << int(mode);
  EXPECT_LT(proc->CompareHistogramWith(darker.get(), ixcmpHamming, false), 1);
}

TEST_F(Analysis, DominantColour) {
  auto bw = MakeImage(4, 2, ix1g);
  bw->Fill(0);
  for (int x = 0; x < 4; ++x) bw->SetPixels_ix1g(x, 0, true);
  TRGB c{1, 2, 3};
  EXPECT_EQ(TImageProc::CreateFromBitmap(bw.get())->GetDominantColor(c), 50);
  EXPECT_TRUE(IXSameRGB(c, IXMakeRGB(255, 255, 255)));
  auto pic = MakeRGB(4, 4, [](int x, int y) { return x + y < 5 ? IXMakeRGB(9, 8, 7) : IXMakeRGB(1, 1, 1); });
  EXPECT_EQ(TImageProc::CreateFromBitmap(pic.get())->GetDominantColor(c), 13 / 16.0 * 100);
  EXPECT_TRUE(IXSameRGB(c, IXMakeRGB(9, 8, 7)));
  auto g16 = MakeImage(2, 2, ix16g);
  c = TRGB{1, 2, 3};
  EXPECT_EQ(TImageProc::CreateFromBitmap(g16.get())->GetDominantColor(c), -1);
  EXPECT_TRUE(IXSameRGB(c, TRGB{1, 2, 3}));
}

TEST_F(Analysis, RefusedFormatsGiveNeutralValues) {
  auto g16 = MakeImage(6, 6, ix16g);
  g16->Fill(500);
  auto proc = TImageProc::CreateFromBitmap(g16.get());
  proc->SetAutoConvertFormat(false);
  EXPECT_EQ(proc->CalcStdDev(), 0);
  EXPECT_TRUE(IXSameRGB(proc->CalcAverageRGB(), IXMakeRGB(0, 0, 0)));
  EXPECT_EQ(proc->SkewDetection(500, 50, 0.1, true), 0);
  EXPECT_EQ(proc->SkewDetectionFine(0, 0.1, 2, true), 0);
  EXPECT_EQ(proc->GetRGBChannel(0), nullptr);
  EXPECT_EQ(proc->CompareWith(g16.get()), 0);
  EXPECT_EQ(g16->PixelFormat(), ix16g);
  // Tiny images measure without reading outside them.
  for (const auto& size : {std::pair{1, 1}, {1, 5}, {5, 1}}) {
    auto b = Picture(size.first, size.second);
    auto p = TImageProc::CreateFromBitmap(b.get());
    p->SkewDetection(500, 50, 0.1, true);
    p->SkewDetection(0, 180, 1, true);
    p->SkewDetectionFine(0, 0.5, 3, false);
    EXPECT_GE(p->CalcStdDev(), 0);
  }
}
