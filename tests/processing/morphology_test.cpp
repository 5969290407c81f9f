// Morphology against ImageMagick, motion blur directions and the Sobel magnitude.
#include <cstdint>
#include <random>

#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixfilters.h"
#include "imaging/processing/ixneighbour.h"
#include "proc_fixture.h"
#include "proc_ops.h"
#include "proc_peer.h"

namespace {
/// Random gray levels in blobs, so that dilation and erosion have work to do.
std::vector<int> Levels(int w, int h, unsigned seed, bool binary) {
  std::mt19937 rng(seed);
  std::vector<int> v(std::size_t(w * h));
  for (int& x : v) x = binary ? (rng() % 5 == 0 ? 255 : 0) : int(rng() % 256);
  return v;
}

std::unique_ptr<TIXBitmap> Bits(int w, int h, const std::vector<int>& v) {
  auto b = MakeImage(w, h, ix1g);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b->GetScanLine(y);
    for (int x = 0; x < w; ++x) {
      const auto m = std::uint8_t(0x80 >> (x & 7));
      p[x >> 3] = std::uint8_t(v[std::size_t(y * w + x)] ? p[x >> 3] | m : p[x >> 3] & ~m);
    }
  }
  return b;
}
}  // namespace

using Morphology = ProcTest;

TEST_F(Morphology, MaximumAndMinimumEqualImageMagick) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const int w = 37, h = 23;
  for (bool binary : {false, true})
    for (int n : {1, 2, 3})
      for (bool dilate : {true, false}) {
        const auto v = Levels(w, h, unsigned(n * 7 + binary), binary);
        auto peer = MakeGray8(w, h, [&](int x, int y) { return v[std::size_t(y * w + x)]; });
        const std::string want = proctest::MagickRaw(
            peer.get(), "gray", {"-morphology", dilate ? "Dilate" : "Erode", "Square:" + std::to_string(n)});
        auto ours = binary ? Bits(w, h, v) : MakeGrayRGB(w, h, [&](int x, int y) { return v[std::size_t(y * w + x)]; });
        Apply(ours.get(), [&](TImageProc& p) { dilate ? p.Maximum(n) : p.Minimum(n); });
        ASSERT_EQ(want.size(), std::size_t(w * h));
        int wrong = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const int got = binary ? BitRow(ours.get(), y)[std::size_t(x)] * 255 : ours->GetPixels(x, y).g;
            wrong += got != std::uint8_t(want[std::size_t(y * w + x)]);
          }
        EXPECT_EQ(wrong, 0) << (binary ? "1-bit " : "gray ") << (dilate ? "Dilate " : "Erode ") << n;
      }
}

TEST_F(Morphology, ColoursFollowTheirGrayLevel) {
  // The window's first brightest pixel gives its whole colour; 0 changes nothing.
  auto b = MakeRGB(5, 1, [](int x, int) {
    return x == 2 ? IXMakeRGB(250, 10, 10) : (x == 3 ? IXMakeRGB(10, 200, 10) : IXMakeRGB(20, 20, 20));
  });
  auto kept = Copy(b.get());
  Apply(b.get(), [](TImageProc& p) { p.Maximum(0); });
  EXPECT_EQ(Bytes(b.get()), Bytes(kept.get()));
  Apply(b.get(), [](TImageProc& p) { p.Maximum(1); });
  const TRGB green = IXMakeRGB(10, 200, 10), red = IXMakeRGB(250, 10, 10);
  EXPECT_TRUE(IXSameRGB(b->GetPixels(0, 0), IXMakeRGB(20, 20, 20)));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(1, 0), red));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(2, 0), green));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(4, 0), green));
  // Opening removes a speck narrower than the window, closing fills a hole.
  auto speck = MakeGrayRGB(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 200 : 50; });
  Apply(speck.get(), [](TImageProc& p) { p.Opening(1); });
  EXPECT_TRUE(Uniform(speck.get(), IXMakeRGB(50, 50, 50)));
  auto hole = MakeGrayRGB(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 0 : 90; });
  Apply(hole.get(), [](TImageProc& p) { p.Closing(2); });
  EXPECT_TRUE(Uniform(hole.get(), IXMakeRGB(90, 90, 90)));
}

TEST_F(Morphology, MotionBlurDirectionsAndSobel) {
  // One bright pixel: at 0 degrees it smears to the four pixels on its left (each
  // takes from the five taps to its right), at 90 to those above.
  auto dot = [] { return MakeGrayRGB(9, 9, [](int x, int y) { return x == 6 && y == 6 ? 255 : 0; }); };
  auto h = dot();
  Apply(h.get(), [](TImageProc& p) { p.MotionBlur(0, 2, 2); });
  for (int x = 0; x < 9; ++x) EXPECT_EQ(h->GetPixels(x, 6).g > 0, x >= 2 && x <= 6) << x;
  for (int y : {5, 7}) EXPECT_EQ(h->GetPixels(5, y).g, 0);
  auto v = dot();
  Apply(v.get(), [](TImageProc& p) { p.MotionBlur(90, 2, 2); });
  for (int y = 0; y < 9; ++y) EXPECT_EQ(v->GetPixels(6, y).g > 0, y >= 2 && y <= 6) << y;
  auto kept = dot();
  Apply(kept.get(), [](TImageProc& p) { p.MotionBlur(30, 3, 0); });
  EXPECT_EQ(Bytes(kept.get()), Bytes(dot().get()));
  auto row = MakeGrayRGB(6, 1, [](int x, int) { return x * 40; });
  Apply(row.get(), [](TImageProc& p) { p.MotionBlur(45, 1, 1); });  // one row: no failure

  auto flat = MakeRGB(6, 5, [](int, int) { return IXMakeRGB(90, 30, 200); });
  Apply(flat.get(), [](TImageProc& p) { p.EdgeDetect_Sobel(); });
  ASSERT_EQ(flat->PixelFormat(), ix8g);
  EXPECT_EQ(ByteRow(flat.get(), 2), std::vector<int>(6, 0));
  auto checker = MakeGrayRGB(6, 6, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
  Apply(checker.get(), [](TImageProc& p) { p.EdgeDetect_Sobel(); });
  EXPECT_EQ(ByteRow(checker.get(), 0), std::vector<int>(6, 0));
  EXPECT_EQ(ByteRow(checker.get(), 2), (std::vector<int>{0, 0, 0, 0, 0, 0})) << "opposite neighbours cancel";
  auto edge = MakeGrayRGB(6, 5, [](int x, int) { return x < 3 ? 0 : 255; });
  Apply(edge.get(), [](TImageProc& p) { p.EdgeDetect_Sobel(); });
  EXPECT_EQ(ByteRow(edge.get(), 2), (std::vector<int>{0, 0, 255, 255, 0, 0}));
}

TEST_F(Morphology, GrayFilterAndRectangleBlur) {
  // The gray 3 x 3 filter gives what the colour one gives on each channel.
  std::mt19937 rng(2);
  std::vector<int> v(std::size_t(12 * 9));
  for (int& x : v) x = int(rng() % 256);
  auto gray = MakeGray8(12, 9, [&](int x, int y) { return v[std::size_t(y * 12 + x)]; });
  auto rgb = MakeGrayRGB(12, 9, [&](int x, int y) { return v[std::size_t(y * 12 + x)]; });
  for (int preset : {1, 2, 4}) {
    IXApplyFilterGray(gray.get(), *IXFilterPreset(preset), 2, 1, 10, 8);
    IXApplyFilter(rgb.get(), *IXFilterPreset(preset), 2, 1, 10, 8);
    for (int y = 0; y < 9; ++y) ASSERT_EQ(ByteRow(gray.get(), y), ByteRow(rgb.get(), y, 3, 1)) << preset << " " << y;
  }
  // The rectangle blur keeps everything outside and treats its border as an edge:
  // a flat rectangle inside a contrasting image stays flat.
  auto b = MakeGray8(10, 8, [](int x, int y) { return x >= 2 && x <= 6 && y >= 1 && y <= 5 ? 100 : (x + y) * 20; });
  auto before = Copy(b.get());
  IXGaussianBlurRect(b.get(), 2, 1, 6, 5, 3.0);
  IXGaussianBlurRect(b.get(), 6, 5, 2, 1, 3.0);  // an empty rectangle: nothing
  EXPECT_EQ(Bytes(b.get()), Bytes(before.get()));
  auto ramp = MakeGray8(10, 8, [](int x, int) { return x * 25; });
  auto rampBefore = Copy(ramp.get());
  IXGaussianBlurRect(ramp.get(), -3, 2, 4, 20, 1.5);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      if (x <= 4 && y >= 2) continue;  // inside the rectangle
      EXPECT_EQ(ramp->GetScanLine(y)[x], rampBefore->GetScanLine(y)[x]) << x << "," << y;
    }
  EXPECT_NE(Bytes(ramp.get()), Bytes(rampBefore.get()));
}
