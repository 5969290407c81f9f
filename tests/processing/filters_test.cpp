// Convolution, the 3 x 3 presets, Gaussian blur, sharpening and the Shen-Castan
// edges: known answers on small synthetic images, ImageMagick as the blur's peer.
#include <cmath>
#include <numeric>

#include "imaging/container/ixsettings.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixfilters.h"
#include "proc_fixture.h"
#include "proc_ops.h"
#include "proc_peer.h"

namespace {
/// A busy but smooth test picture: three different gradients with a ripple.
std::unique_ptr<TIXBitmap> Picture(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) {
    return IXMakeRGB(std::uint8_t((x * 7 + y * 3) % 256), std::uint8_t(128 + 100 * std::sin(x * 0.3 + y * 0.2)),
                     std::uint8_t((x * y) % 251));
  });
}

}  // namespace

using Filters = ProcTest;

TEST_F(Filters, BlurOfAnImpulseGivesTheKernelWeights) {
  // Radius 2: W(0) = Round(65536 / (2 sqrt(2 pi))) = 13072, W(1) = 11536, W(2) = 7929,
  // so a level of 255 spreads to (32768 + 255 W) >> 16 = 51, 45, 31 on a single row.
  auto row = MakeGray8(41, 1, [](int x, int) { return x == 20 ? 255 : 0; });
  IXGaussianBlur(row.get(), nullptr, nullptr, 2);
  EXPECT_EQ(row->GetPixels_ix8(20, 0), 51);
  EXPECT_EQ(row->GetPixels_ix8(19, 0), 45);
  EXPECT_EQ(row->GetPixels_ix8(21, 0), 45);
  EXPECT_EQ(row->GetPixels_ix8(18, 0), 31);
  EXPECT_EQ(row->GetPixels_ix8(22, 0), 31);
  int sum = 0;
  for (int x = 0; x < 41; ++x) {
    sum += row->GetPixels_ix8(x, 0);
    EXPECT_EQ(row->GetPixels_ix8(x, 0), row->GetPixels_ix8(40 - x, 0));
  }
  // Each of the 19 taps rounds on its own.
  EXPECT_NEAR(sum, 255, 10);
  // In two dimensions the impulse spreads the same way in both directions.
  auto img = MakeGrayRGB(41, 41, [](int x, int y) { return x == 20 && y == 20 ? 255 : 0; });
  IXGaussianBlur(img.get(), nullptr, nullptr, 2);
  for (int d = 0; d < 10; ++d) EXPECT_EQ(img->GetPixels(20 + d, 20).g, img->GetPixels(20, 20 - d).r) << d;
  // A tiny radius cuts the kernel to 0, 65536, 0: nothing changes.
  auto same = Picture(20, 10);
  const auto before = Bytes(same.get());
  IXGaussianBlur(same.get(), nullptr, nullptr, 0.1);
  EXPECT_EQ(Bytes(same.get()), before);
}

TEST_F(Filters, BlurMatchesImageMagick) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  for (TIXPixelFormat pf : {ix24RGB, ix8g}) {
    auto b = Picture(64, 48);
    if (pf == ix8g) b->SetPixelFormat(ix8g);
    const std::string map = pf == ix24RGB ? "rgb" : "gray";
    const std::string peer = proctest::MagickRaw(b.get(), map, {"-gaussian-blur", "0x2"});
    Apply(b.get(), [](TImageProc& p) { p.Blur(2); });
    const std::string ours = proctest::RawPixels(b.get(), map);
    ASSERT_EQ(ours.size(), peer.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(int(std::uint8_t(ours[i])) - int(std::uint8_t(peer[i]))));
    // Fixed-point weights against ImageMagick's floating kernel of its own width.
    EXPECT_LE(worst, 2) << map;
  }
}

TEST_F(Filters, UniformImagesStayUniform) {
  const TRGB c = IXMakeRGB(90, 160, 230);
  struct Case {
    const char* name;
    std::function<void(TImageProc&)> op;
  } cases[] = {
      {"Blur", [](TImageProc& p) { p.Blur(3.5); }},
      {"UnsharpMask", [](TImageProc& p) { p.UnsharpMask(2, 1.5, 0); }},
      {"Sharpen 3", [](TImageProc& p) { p.Sharpen(8, 3); }},
      {"Sharpen 7", [](TImageProc& p) { p.Sharpen(20, 7); }},
      {"Low Pass 2", [](TImageProc& p) { p.ApplyFilterPreset(8); }},
      {"Blur preset", [](TImageProc& p) { p.ApplyFilterPreset(1); }},
      {"Emboss", [](TImageProc& p) { p.ApplyFilterPreset(3); }},
      {"None", [](TImageProc& p) { p.ApplyFilterPreset(0); }},
      {"AutoSharp", [](TImageProc& p) { p.AutoSharp(5, 0.99); }},
      {"Convolve 3x3 mean", [](TImageProc& p) { p.Convolve(std::vector<double>(9, 1.0), 3, 3, 1.0 / 9); }},
  };
  for (const auto& k : cases)
    for (const auto& size : {std::pair{23, 17}, {2, 2}, {1, 1}, {1, 9}, {9, 1}}) {
      // One pixel wide or high, the sharpen window has no pixel outside the own row
      // and column: its mean is 0 and the image brightens, as with neighbourhood 1.
      if (std::string(k.name).rfind("Sharpen", 0) == 0 && (size.first == 1 || size.second == 1)) continue;
      auto b = MakeRGB(size.first, size.second, [&](int, int) { return c; });
      Apply(b.get(), k.op);
      EXPECT_TRUE(Uniform(b.get(), c)) << k.name << " " << size.first << "x" << size.second;
    }
}

TEST_F(Filters, PresetsOnKnownPixels) {
  ASSERT_EQ(IXFilterPresetCount(), 9);
  EXPECT_EQ(IXFilterPresetName(5), "High Pass 2");
  EXPECT_EQ(IXFilterPreset(9), nullptr);
  // Low Pass 1 darkens a plain image: 9 v div 10.
  auto b = MakeGrayRGB(6, 5, [](int, int) { return 201; });
  Apply(b.get(), [](TImageProc& p) { p.ApplyFilterPreset(7); });
  EXPECT_TRUE(Uniform(b.get(), IXMakeRGB(180, 180, 180)));
  // Edges turns a plain image black.
  auto e = MakeGrayRGB(6, 5, [](int, int) { return 77; });
  Apply(e.get(), [](TImageProc& p) { p.ApplyFilterPreset(2); });
  EXPECT_TRUE(Uniform(e.get(), IXMakeRGB(0, 0, 0)));
  // A dark dot on light gives the same response as a light dot on dark (the
  // absolute value of the sum), and a divisor of 0 counts as 1.
  auto dark = MakeGrayRGB(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 100 : 120; });
  auto light = MakeGrayRGB(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 120 : 100; });
  TGraphFilter edges = *IXFilterPreset(2);
  edges.Divisor = 0;
  Apply(dark.get(), [&](TImageProc& p) { p.ApplyFilter(edges); });
  Apply(light.get(), [&](TImageProc& p) { p.ApplyFilter(edges); });
  EXPECT_EQ(dark->GetPixels(2, 2).g, 160);
  EXPECT_EQ(Bytes(dark.get()), Bytes(light.get()));
  // An index outside the list does nothing.
  auto keep = Picture(8, 8);
  const auto before = Bytes(keep.get());
  Apply(keep.get(), [](TImageProc& p) { p.ApplyFilterPreset(12); });
  EXPECT_EQ(Bytes(keep.get()), before);
}

TEST_F(Filters, ConvolveIsTheSameOnOneAndManyThreads) {
  const std::vector<double> kernel = {1, 2, 1, 0, 0, 0, -1, -2, -1, 0.5, 3, 0.5, 1, 1, 1};  // 3 wide, 5 high
  auto one = Picture(57, 41);
  auto many = Picture(57, 41);
  IXGetGlobalSettings()->SetDefaultCoresCount(1);
  Apply(one.get(), [&](TImageProc& p) { p.Convolve(kernel, 3, 5, 0.25); });
  std::vector<int> progress;
  for (int cores : {4, 7, 64}) {  // 64: more bands than rows
    IXGetGlobalSettings()->SetDefaultCoresCount(cores);
    auto b = Picture(57, 41);
    auto proc = TImageProc::CreateFromBitmap(b.get());
    proc->SetOnProgress([&](void*, int p) { progress.push_back(p); });
    proc->Convolve(kernel, 3, 5, 0.25);
    EXPECT_EQ(Bytes(b.get()), Bytes(one.get())) << cores;
  }
  EXPECT_FALSE(progress.empty());
  // The identity kernel and a factor of 0 change nothing.
  auto keep = Picture(9, 9);
  const auto before = Bytes(keep.get());
  Apply(keep.get(), [](TImageProc& p) {
    p.Convolve({1.0}, 1, 1, 1);
    p.Convolve({1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 3, 0);
  });
  EXPECT_EQ(Bytes(keep.get()), before);
}

TEST_F(Filters, ConvolveKnownSumsAndEdges) {
  // A horizontal difference kernel: right minus left, edges repeat the border pixel.
  auto b = MakeGrayRGB(5, 2, [](int x, int) { return x * 10; });
  Apply(b.get(), [](TImageProc& p) { p.Convolve({-1, 0, 1}, 3, 1, 2); });
  EXPECT_EQ(ByteRow(b.get(), 0, 3, 1), (std::vector<int>{20, 40, 40, 40, 20}));
  // A kernel far larger than the image only meets clamped neighbours.
  auto tiny = MakeGrayRGB(2, 2, [](int x, int y) { return 10 + x * 20 + y * 40; });
  Apply(tiny.get(), [](TImageProc& p) { p.Convolve(std::vector<double>(81, 1.0), 9, 9, 1.0 / 81); });
  EXPECT_EQ(tiny->GetPixels(0, 0).r, 37);  // (25 x 10 + 20 x 30 + 20 x 50 + 16 x 70) / 81
}

TEST_F(Filters, SharpenAndUnsharpKnownValues) {
  // Neighbourhood 0 or 1: no window, so each channel grows by Intensity / 10.
  auto b = MakeGrayRGB(4, 4, [](int, int) { return 100; });
  Apply(b.get(), [](TImageProc& p) { p.Sharpen(5, 1); });
  EXPECT_TRUE(Uniform(b.get(), IXMakeRGB(150, 150, 150)));
  // Neighbourhood 3 averages the four diagonal neighbours only.
  auto d = MakeGrayRGB(3, 3, [](int x, int y) { return (x + y) % 2 ? 200 : (x == 1 && y == 1 ? 100 : 60); });
  Apply(d.get(), [](TImageProc& p) { p.Sharpen(10, 3); });
  EXPECT_EQ(d->GetPixels(1, 1).r, 140);  // m = 60: (100 - 60) x 1 + 100
  // The unsharp mask leaves detail alone when the threshold is above 2.
  auto u = Picture(30, 20);
  const auto before = Bytes(u.get());
  Apply(u.get(), [](TImageProc& p) {
    p.UnsharpMask(2, 3, 2.5);
    p.UnsharpMask(0, 3, 0);
    p.AutoSharp(0, 0.9);
  });
  EXPECT_EQ(Bytes(u.get()), before);
  // With threshold 0 it raises the contrast of a step.
  auto step = MakeGrayRGB(20, 3, [](int x, int) { return x < 10 ? 80 : 160; });
  Apply(step.get(), [](TImageProc& p) { p.UnsharpMask(2, 1, 0); });
  EXPECT_LT(step->GetPixels(9, 1).r, 80);
  EXPECT_GT(step->GetPixels(10, 1).r, 160);
  EXPECT_EQ(step->GetPixels(0, 1).r, 80);
}

TEST_F(Filters, ShenCastanFindsTheEdgesOfASquare) {
  auto b = MakeGrayRGB(60, 50, [](int x, int y) { return x >= 20 && x < 40 && y >= 15 && y < 35 ? 0 : 255; });
  Apply(b.get(), [](TImageProc& p) { p.EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true); });
  ASSERT_EQ(b->PixelFormat(), ix1g);
  ASSERT_EQ(b->Width(), 60);
  auto black = [&](int x, int y) { return !b->GetPixels_ix1g(x, y); };
  // Edges near the square's outline, nothing far inside or far outside it.
  int nearEdges = 0, farEdges = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      if (!black(x, y)) continue;
      const int dx = std::min(std::abs(x - 20), std::abs(x - 39)), dy = std::min(std::abs(y - 15), std::abs(y - 34));
      const bool inX = x >= 17 && x <= 42, inY = y >= 12 && y <= 37;
      if ((inX && dy <= 3) || (inY && dx <= 3)) ++nearEdges;
      else ++farEdges;
    }
  EXPECT_GT(nearEdges, 40);
  EXPECT_EQ(farEdges, 0);
  // The first column and the last row are always white.
  for (int y = 0; y < 50; ++y) EXPECT_FALSE(black(0, y));
  for (int x = 0; x < 60; ++x) EXPECT_FALSE(black(x, 49));
}

// Tiny, plain and odd inputs: the Part's result or no change, and no read outside
// the image (the sanitized run checks that).
TEST_F(Filters, BadInputChangesNothingOrGivesTheResult) {
  for (const auto& size : {std::pair{1, 1}, {1, 6}, {6, 1}, {3, 2}}) {
    auto b = Picture(size.first, size.second);
    TIXBitmap edges;
    IXShenCastan(b.get(), &edges, 75, 0.99, 0.9, 2, true);  // window above 51
    EXPECT_EQ(edges.Width(), size.first);
    EXPECT_EQ(edges.PixelFormat(), ix1g);
    Apply(b.get(), [](TImageProc& p) {
      p.Blur(50);
      p.Sharpen(10, 99);
      p.UnsharpMask(5, 2, 0);
      p.ApplyFilterPreset(5);
      p.Convolve(std::vector<double>(25, 0.04), 5, 5, 1);
      p.AutoSharp(8, 0.5);
    });
    EXPECT_EQ(b->Width(), size.first);
  }
  // A plain image has no edges.
  auto plain = MakeGrayRGB(30, 30, [](int, int) { return 128; });
  TIXBitmap edges;
  IXShenCastan(plain.get(), &edges, 7, 0.99, 0.9, 0, true);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_TRUE(edges.GetPixels_ix1g(x, y));
  // Empty images and refused formats are left alone.
  TIXBitmap empty;
  IXGaussianBlur(&empty, nullptr, nullptr, 2);
  IXConvolve(&empty, std::vector<double>(9, 1).data(), 3, 3, 1, 0, 0, 0, 0);
  IXShenCastan(&empty, &edges, 7, 0.99, 0.9, 0, true);
  auto g16 = MakeImage(4, 4, ix16g);
  g16->Fill(1000);
  IXGaussianBlur(g16.get(), nullptr, nullptr, 2);
  EXPECT_EQ(g16->GetPixels_ix16g(1, 1), 1000);
  auto proc = TImageProc::CreateFromBitmap(g16.get());
  proc->SetAutoConvertFormat(false);
  proc->EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
  EXPECT_EQ(g16->PixelFormat(), ix16g);
}
